/*
 * Keeps one process-wide job, its parameter set and task name, and reads typed values from it by
 * integer key. Every read goes through Value, which holds the job's state mutex during the lookup,
 * so prs_setjob may swap the set between reads; the separate recursive lock with its depth counter
 * lets callers group several reads. Numbers, flags and enumerations are parsed from the stored
 * text, and text that does not fit throws a heap-allocated VError. Enumeration lists start from
 * fixed defaults that tests can replace per key.
 */
#include "platform/client/params.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/ccl/ccl_string.h"
#include "platform/client/taskdata.h"
#include "platform/client/verror.h"
#include "platform/safe/safe.h"

namespace {

struct Job {
  std::recursive_mutex lock;
  // Raised after the lock is taken and lowered before it is released, so a thread still waiting is
  // not counted.
  std::atomic<int> depth{0};  // takes not yet released
  // Guards parameters and task, apart from the recursive lock, so a single read needs no
  // prs_getlock.
  std::mutex state;
  VTaskData* parameters = nullptr;
  std::string task;
};

Job& TheJob() {
  // A function-local static, so the job exists on first use whatever order static objects start
  // in.
  static Job job;
  return job;
}

struct EnumKey {
  const char* name;
  std::vector<std::string> values;
};

const std::map<int, EnumKey>& DefaultEnumKeys() {
  // A key absent here has no list: prs_getenum answers -1 for it and prs_setenumvalues ignores it.
  static const std::map<int, EnumKey> keys = {
      {1002, {"BackupType", {"FULL", "INCREMENTAL", "DIFFERENTIAL", "DELTA", "DELTA_RESEED"}}},
      {1005, {"Compression", {"DEFAULT", "FASTEST", "FAST", "MEDIUM", "NORMAL", "GOOD", "BETTER", "BEST", "NONE"}}},
      {1080, {"CodePage", {"UTF8", "LATIN1"}}},
      {1083, {"ThreadModel", {"DEFAULT", "SINGLE", "MULTI", "BLOCKPROCESSOR", "MAXBLOCKPROCESSOR", "MANUAL"}}},
  };
  return keys;
}

// The lists in force (tests may replace one, prs_setenumvalues).
std::map<int, EnumKey>& EnumKeys() {
  // Copied from the defaults on first use; prs_setenumvalues edits this copy, while the defaults
  // stay the source an empty list restores from.
  static std::map<int, EnumKey> keys = DefaultEnumKeys();
  return keys;
}

// The stored text of a key (passwords deciphered); count as the readers'.
int Value(int key, std::string* out) {
  Job& job = TheJob();
  std::lock_guard<std::mutex> guard(job.state);
  out->clear();
  if (job.parameters == nullptr) return 0;
  auto it = job.parameters->Items().find(key);
  if (it == job.parameters->Items().end()) return 0;
  // Passwords are read through GetPassword, and its count is passed on as it is.
  if (it->second.type == VTaskData::kPassword) return job.parameters->GetPassword(key, out);
  *out = it->second.value;
  return 1;
}

// Strict decimal: optional sign, digits, nothing else.
bool ParseNumber(const std::string& text, long long min, long long max, long long* out) {
  // Blanks around the text are trimmed first, so " 42 " reads as 42, while "4 2", "0x10" or a lone
  // "-" fail.
  std::string t = qvccl::string::trim_both(text);
  if (t.empty()) return false;
  size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
  if (i == t.size()) return false;
  for (size_t k = i; k < t.size(); ++k) {
    if (!safe::IsDigit(t[k])) return false;
  }
  errno = 0;
  // strtoll sets ERANGE only past long long; the caller's bounds come from min and max, so for
  // uint32_t "-1" and "4294967296" both fail.
  long long v = std::strtoll(t.c_str(), nullptr, 10);
  if (errno == ERANGE || v < min || v > max) return false;
  *out = v;
  return true;
}

// The VError is heap-allocated and thrown as a pointer, so whoever catches it owns it.
[[noreturn]] void Throw(const std::string& text, int code) { throw new VError(VString(text), code); }

}  // namespace

void prs_setjob(VTaskData* parameters, const std::string& taskName) {
  Job& job = TheJob();
  std::lock_guard<std::mutex> guard(job.state);
  job.parameters = parameters;
  job.task = taskName;
}

int prs_getlock() {
  TheJob().lock.lock();
  ++TheJob().depth;
  return 1;
}

void prs_releaselock() {
  --TheJob().depth;
  TheJob().lock.unlock();
}

int prs_lockdepth() { return TheJob().depth.load(); }

std::string prs_gettask() {
  Job& job = TheJob();
  std::lock_guard<std::mutex> guard(job.state);
  return job.task;
}

bool prs_getboolean(int key, bool def, int* found) {
  std::string v;
  int n = Value(key, &v);
  // found gets 0 both for a missing key and for a negative count, so a caller sees only present or
  // not.
  if (found != nullptr) *found = n > 0 ? n : 0;
  if (n <= 0) return def;
  std::string t = qvccl::string::trim_both(v);
  for (const char* yes : {"1", "true", "yes", "on"}) {
    if (qvccl::string::icompare(t, yes) == 0) return true;
  }
  for (const char* no : {"0", "false", "no", "off"}) {
    if (qvccl::string::icompare(t, no) == 0) return false;
  }
  // Text that is none of the eight words, such as "maybe" or "2", throws instead of falling back
  // to def.
  ThrowInvalidValueError(key, v);
}

int prs_getstring(int key, std::string& out) { return Value(key, &out); }

int prs_getstring(int key, VString& out) {
  std::string v;
  int n = Value(key, &v);
  // out is assigned even for a missing key, so it then becomes empty.
  out = v;
  return n;
}

int prs_getstring(int key, char* field, size_t size) {
  std::string v;
  int n = Value(key, &v);
  // A null field or size 0 skips the copy but still reports the count.
  if (field != nullptr && size > 0) safe::StringCopy(field, v.c_str(), size);
  return n;
}

int prs_getpassword(int key, std::string& out) { return Value(key, &out); }

int prs_getnumber(int key, uint32_t& out) {
  std::string v;
  int n = Value(key, &v);
  // A missing key returns before out is touched, keeping the caller's default.
  if (n <= 0) return n;
  long long number;
  // Bounds 0 to UINT32_MAX: "-5" or "5000000000" throw instead of wrapping.
  if (!ParseNumber(v, 0, UINT32_MAX, &number)) ThrowInvalidValueError(key, v);
  out = static_cast<uint32_t>(number);
  return n;
}

int prs_getnumber(int key, int32_t& out) {
  std::string v;
  int n = Value(key, &v);
  if (n <= 0) return n;
  long long number;
  if (!ParseNumber(v, INT32_MIN, INT32_MAX, &number)) ThrowInvalidValueError(key, v);
  out = static_cast<int32_t>(number);
  return n;
}

void prs_setenumvalues(int key, const std::vector<std::string>& values) {
  auto standard = DefaultEnumKeys().find(key);
  if (standard == DefaultEnumKeys().end()) return;
  // Only known keys are changed, so operator[] never adds an entry without a name; an empty list
  // copies back the defaults.
  EnumKeys()[key].values = values.empty() ? standard->second.values : values;
}

const std::vector<std::string>& prs_enumvalues(int key) {
  static const std::vector<std::string> none;
  auto it = EnumKeys().find(key);
  return it == EnumKeys().end() ? none : it->second.values;
}

int prs_getenum(int key, int& index, std::string& name, std::string& value) {
  auto it = EnumKeys().find(key);
  // name is filled before the value is read, so a caller can name the parameter in its error even
  // when the value is missing or rejected.
  name = it == EnumKeys().end() ? "key " + std::to_string(key) : it->second.name;
  int n = Value(key, &value);
  if (n <= 0) return 0;
  if (it == EnumKeys().end()) return -1;
  std::string t = qvccl::string::trim_both(value);
  if (t.empty()) return -1;
  const std::vector<std::string>& values = it->second.values;
  int match = -1, matches = 0;
  // An exact match returns at once; otherwise only an entry longer than the text whose start
  // matches counts. For Compression, "fa" starts FASTEST and FAST and gives -2; "fast" equals FAST
  // and gives index 2 although it also starts FASTEST; "bes" starts only BEST and gives 7.
  for (size_t i = 0; i < values.size(); ++i) {
    if (qvccl::string::icompare(values[i], t) == 0) {
      index = static_cast<int>(i);
      return 1;
    }
    if (values[i].size() > t.size() && qvccl::string::icompare(values[i].substr(0, t.size()), t) == 0) {
      match = static_cast<int>(i);
      ++matches;
    }
  }
  if (matches > 1) return -2;
  if (matches == 0) return -1;
  index = match;
  return 1;
}

void ThrowMissingValueError(int key) { Throw("parameter " + std::to_string(key) + " is missing", -10); }

void ThrowInvalidValueError(int key, const std::string& value) {
  Throw("parameter " + std::to_string(key) + ": value \"" + value + "\" is not allowed", -11);
}

// The name form serves callers that know the parameter's name, such as the name prs_getenum
// returns.
void ThrowInvalidValueError(const std::string& name, const std::string& value) {
  Throw("parameter " + name + ": value \"" + value + "\" is not allowed", -11);
}

void ThrowAmbiguousValueError(const std::string& name, const std::string& value) {
  Throw("parameter " + name + ": value \"" + value + "\" is ambiguous", -12);
}
