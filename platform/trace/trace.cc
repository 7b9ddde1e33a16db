/*
 * Keeps one process-wide trace state, reached through state(): per-category switches, an optional
 * output file, an optional capture hook and the program name. Switches are atomics read without
 * the lock; the file, hook and name change only under the mutex. A line passes IsOn, then Emit
 * hands it to the hook when one is set, else writes it with the process id, program name and
 * category name to the file or standard error. The environment is read when the state is created
 * and again by ConfigureFromEnvironment.
 */
#include "platform/trace/trace.h"

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace csl {
namespace {

// Indexed by TraceCategory, so the order must match the enum.
constexpr std::array<const char*, tCATEGORY_COUNT> kNames = {
    "tORACLE", "tSELECTION", "tENTER", "tEXIT",  "tTHROW", "tMESSAGE",        "tSYSERR",
    "tMAIN",   "tLVR",       "tFILE",  "tUTIL",  "tENC",   "tEVENT_TRIGGERS", "tZOZE",
    "tAMP",    "tSOAP",      "tRECORD", "tCERT", "tVAULT", "tJOB", "tHARDLINK",
    "tVSPHERE"};

struct State {
  std::mutex mutex;
  std::array<std::atomic<bool>, tCATEGORY_COUNT> on{};
  FILE* out = nullptr;  // null: standard error
  QVTrace::Sink sink;
  std::string program;
  State() { Configure(); }
  void Configure() {
    const char* list = std::getenv("AGENT_TRACE");
    // Every switch is reset first, so categories not named end up off, including ones switched on
    // by Enable before.
    for (auto& c : on) c = false;
    if (list) {
      std::string text(list);
      // Commas, semicolons and tabs become spaces, so "ORACLE,tFILE;vault" yields three words;
      // empty words from doubled separators are skipped and unknown words ignored.
      for (char& ch : text)
        if (ch == ',' || ch == ';' || ch == '\t') ch = ' ';
      size_t pos = 0;
      while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(pos, end - pos);
        pos = end + 1;
        if (word.empty()) continue;
        TraceCategory c;
        if (word == "all" || word == "ALL") {
          for (auto& x : on) x = true;
        } else if (QVTrace::CategoryFromName(word, &c)) {
          on[c] = true;
        }
      }
    }
    // The previous trace file is closed before the variable is re-read; an unset or empty
    // AGENT_TRACE_FILE, or a failed open, leaves output on standard error.
    if (out) std::fclose(out);
    out = nullptr;
    if (const char* file = std::getenv("AGENT_TRACE_FILE"); file && *file) out = std::fopen(file, "a");
  }
};

State& state() {
  static State* s = new State;  // never destroyed: traces may run during exit
  return *s;
}

}  // namespace

// The bound check keeps out-of-range values from indexing the array; the load takes no mutex.
bool QVTrace::IsOn(TraceCategory c) { return c < tCATEGORY_COUNT && state().on[c].load(std::memory_order_relaxed); }

void QVTrace::Enable(TraceCategory c, bool on) {
  if (c < tCATEGORY_COUNT) state().on[c] = on;
}

void QVTrace::EnableAll(bool on) {
  for (auto& c : state().on) c = on;
}

void QVTrace::ConfigureFromEnvironment() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.Configure();
}

const char* QVTrace::CategoryName(TraceCategory c) { return c < tCATEGORY_COUNT ? kNames[c] : "t?"; }

bool QVTrace::CategoryFromName(const std::string& name, TraceCategory* out) {
  for (unsigned i = 0; i < tCATEGORY_COUNT; ++i) {
    const char* n = kNames[i];
    // Matches with or without the leading t, in any case: "oracle" equals kNames[0] + 1 ignoring
    // case.
    if (strcasecmp(name.c_str(), n) == 0 || strcasecmp(name.c_str(), n + 1) == 0) {
      *out = static_cast<TraceCategory>(i);
      return true;
    }
  }
  return false;
}

void QVTrace::Write(TraceCategory c, const std::string& line) { Emit(c, line); }

// Returns false only when writing to the file or standard error fails; a switched-off category or
// a hook counts as success. The stream's error flag is cleared so later lines can try again.
bool QVTrace::Emit(TraceCategory c, const std::string& line) {
  if (!IsOn(c)) return true;
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.sink) {
    s.sink(c, line);
    return true;
  }
  FILE* f = s.out ? s.out : stderr;
  // Example line: "4711 backup tORACLE sid[ORCL]"; without a program name the space after it is
  // dropped.
  const int written = std::fprintf(f, "%ld %s%s%s %s\n", static_cast<long>(::getpid()), s.program.c_str(),
                                   s.program.empty() ? "" : " ", kNames[c], line.c_str());
  const bool flushed = std::fflush(f) == 0;
  if (written < 0 || !flushed) {
    std::clearerr(f);
    return false;
  }
  return true;
}

void QVTrace::Printf(TraceCategory c, const char* fmt, ...) {
  if (!IsOn(c)) return;
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  // The first vsnprintf only measures and uses a copy, because a va_list cannot be reused once
  // read. A negative count or zero gives an empty line, which is still written.
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, ap);
    text.resize(static_cast<size_t>(n));
  }
  va_end(ap);
  Write(c, text);
}

QVTrace::Sink QVTrace::SetSink(Sink sink) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  std::swap(s.sink, sink);
  return sink;
}

bool QVTrace::WriteThrow(const char* file, const char* function, unsigned line, const std::string& what) {
  const char* base = file ? std::strrchr(file, '/') : nullptr;
  std::string text = "throw at ";
  text += base ? base + 1 : (file ? file : "?");
  text += ":" + std::to_string(line) + " " + (function ? function : "?") + ": " + what;
  return Emit(tTHROW, text);
}

void QVTrace::ReportSkippedThrow() { std::fputs("Exception tracing has been skipped\n", stderr); }

ScopeTrace::ScopeTrace(TraceCategory category, const char* function) : category_(category), function_(function) {
  // Entry lines need both tENTER and the scope's own category on; the destructor mirrors this with
  // tEXIT.
  if (QVTrace::IsOn(tENTER) && QVTrace::IsOn(category_)) QVTrace::Printf(tENTER, "> %s", function_);
}

ScopeTrace::~ScopeTrace() {
  if (QVTrace::IsOn(tEXIT) && QVTrace::IsOn(category_)) QVTrace::Printf(tEXIT, "< %s", function_);
}

// Only the program name shown in each line is set here.
void TraceData::Initialize(Plugins::ITrace*, Plugins::ICfgService*, const char* name) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.program = name ? name : "";
}

TraceData::Cleaner::~Cleaner() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.out) std::fflush(s.out);
}

QVAppTracer::QVAppTracer(const char* programName) {
  QVTrace::ConfigureFromEnvironment();
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.program = programName ? programName : "";
}

QVAppTracer::~QVAppTracer() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.out) std::fflush(s.out);
}

namespace Unix {
// Up to 64 frames; frame 0, this function itself, is left out. backtrace_symbols returns one
// allocation, freed once; when it fails the list is empty.
std::vector<std::string> getStackTrace() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  std::vector<std::string> lines;
  char** symbols = ::backtrace_symbols(frames, n);
  if (symbols == nullptr) return lines;
  for (int i = 1; i < n; ++i) lines.emplace_back(symbols[i]);
  std::free(symbols);
  return lines;
}
}  // namespace Unix

}  // namespace csl
