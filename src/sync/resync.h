// Resynchronisation of a job with a vault: the vault's list of the task's
// safesets replaces the job's synch set (or the vault's per-vault synch
// file), and missing catalog files are recovered (catalog_recovery.h).
//
// The synch file is only ever replaced whole: the new one is built in
// memory and written beside the old file and its mirror, each renamed over
// its old one once written, so a failure or a crash at any point leaves
// each of them either the old or the new file.
#pragma once

#include <vector>

#include "platform/client/synchset.h"

struct ss;
class synchreq;

// A whole resynchronisation with the request's session (left open) or one
// of its own. 1 done, 0 cancelled, -1 failed.
int synch_with_server(synchreq* request);
// Appends the vault's entries of the request's task to serverList (kept
// on failure). 1 done, -1 failed.
int RetrieveServerSynchList(synchreq* request, ss* session, std::vector<VSynchEntry>& serverList);
// Rebuilds the synch file (perVault: the vault's file of the request's
// vault id; else the job's own set) from localSet and serverList, whose
// locations become vault names; then recovers missing catalogs when bit 2
// of synchFlags asks. 1 done, -1 failed.
int SynchFileToMatchServer(synchreq* request, ss** session, VSynchSet& localSet, std::vector<VSynchEntry>& serverList,
                           bool perVault);
// idx: the set's index of synchnum (negative when absent). True when that
// entry is active and has every bit of flags (0xFFFFFFFF: any).
bool FindSafesetIndexInSynchList(VSynchSet& set, unsigned synchnum, unsigned flags, int& idx);
// True when list holds an entry with entry's safeset number.
bool _FindEntry(std::vector<VSynchEntry>& list, const VSynchEntry* entry);

namespace resynctest {
// Test seam: called at the named points of a resynchronisation
// ("listed": the vault's list is in; "saving": the new synch file is about
// to be written). Null: none.
using StageHook = void (*)(const char* stage);
void SetStageHook(StageHook hook);
}  // namespace resynctest
