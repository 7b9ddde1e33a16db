// Parameter readers of the current job: typed reads of the job's parameter
// set (a VTaskData) by integer key, under the process's parameter lock.
//
// Readers answer a count: > 0 the key is present, 0 it is missing. A value
// that cannot be read as the asked kind throws through
// ThrowInvalidValueError. The Throw... calls throw a VError pointer (the
// catcher deletes it) whose text names the key or the parameter and, for
// value errors, the value; code -10 missing, -11 not allowed, -12
// ambiguous.
//
// Enumerations (prs_getenum): a value is looked up in the key's list of
// allowed values without regard to case; a value equal to one entry, or the
// start of exactly one entry, gives that entry's index. The lists:
//   1002 BackupType   FULL, INCREMENTAL, DIFFERENTIAL, DELTA, DELTA_RESEED
//   1005 Compression  DEFAULT, FASTEST, FAST, MEDIUM, NORMAL, GOOD, BETTER,
//                     BEST, NONE
//   1080 CodePage     UTF8, LATIN1
//   1083 ThreadModel  DEFAULT, SINGLE, MULTI, BLOCKPROCESSOR,
//                     MAXBLOCKPROCESSOR, MANUAL
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/client/vstring.h"

class VTaskData;

// Test seam (and the agent's job start): the current job's parameters (not
// owned; null: no job) and its task name.
void prs_setjob(VTaskData* parameters, const std::string& taskName);

// The parameter lock, recursive: 1 taken. Each taken lock is released by
// one prs_releaselock.
int prs_getlock();
void prs_releaselock();
// Test seam: takes of the lock not yet released (by any thread).
int prs_lockdepth();

// The current task's name ("" when no job is set).
std::string prs_gettask();

// The flag, or def when the key is missing; found (when given) gets the
// count. Texts 1/0, true/false, yes/no, on/off (any case) are flags.
bool prs_getboolean(int key, bool def, int* found);
int prs_getstring(int key, std::string& out);
int prs_getstring(int key, VString& out);
// Into a field of size bytes (bounded, terminated; emptied when missing).
int prs_getstring(int key, char* field, size_t size);
// A password (protected values deciphered); < 0 when it cannot be read.
int prs_getpassword(int key, std::string& out);
// Decimal numbers; out is left alone when the key is missing.
int prs_getnumber(int key, uint32_t& out);
int prs_getnumber(int key, int32_t& out);
// > 0 index set; 0 missing; -1 not allowed (or no list for the key);
// -2 ambiguous. name and value receive the parameter's name and the value.
int prs_getenum(int key, int& index, std::string& name, std::string& value);
// The allowed values of an enumeration key (empty for other keys).
const std::vector<std::string>& prs_enumvalues(int key);
// Test seam: replaces the allowed values of one of the keys above (an
// empty list restores them); other keys are ignored.
void prs_setenumvalues(int key, const std::vector<std::string>& values);

[[noreturn]] void ThrowMissingValueError(int key);
[[noreturn]] void ThrowInvalidValueError(int key, const std::string& value);
[[noreturn]] void ThrowInvalidValueError(const std::string& name, const std::string& value);
[[noreturn]] void ThrowAmbiguousValueError(const std::string& name, const std::string& value);
