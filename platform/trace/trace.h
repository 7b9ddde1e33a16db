// Diagnostic tracing by category.
//
// Categories are switched on by the environment variable AGENT_TRACE, a list
// of category names separated by commas or blanks ("all" switches every
// category on), or by QVTrace::Enable. Lines go to the file named by
// AGENT_TRACE_FILE, else to standard error; a test can capture them instead.
// Values are traced as name[value]. Never trace passwords or keys.
#pragma once

#include <cstdarg>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace Plugins {
class ITrace;
class ICfgService;
}  // namespace Plugins

namespace csl {

enum TraceCategory : unsigned {
  tORACLE,
  tSELECTION,
  tENTER,
  tEXIT,
  tTHROW,
  tMESSAGE,
  tSYSERR,
  tMAIN,
  tLVR,
  tFILE,
  tUTIL,
  tENC,
  tEVENT_TRIGGERS,
  tZOZE,
  tAMP,
  tSOAP,
  tRECORD,
  tCERT,
  tVAULT,
  tJOB,
  tHARDLINK,
  tVSPHERE,
  tCATEGORY_COUNT
};

class QVTrace {
 public:
  using Sink = std::function<void(TraceCategory, const std::string&)>;

  static bool IsOn(TraceCategory c);
  static void Enable(TraceCategory c, bool on);
  static void EnableAll(bool on);
  // Re-reads AGENT_TRACE and AGENT_TRACE_FILE.
  static void ConfigureFromEnvironment();
  static const char* CategoryName(TraceCategory c);
  // Category by name ("tORACLE" or "ORACLE", any case); false when unknown.
  static bool CategoryFromName(const std::string& name, TraceCategory* out);

  // Writes one line when the category is on.
  static void Write(TraceCategory c, const std::string& line);
  static void Printf(TraceCategory c, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // Replaces the output with a hook (null restores it); returns the old hook.
  static Sink SetSink(Sink sink);

  // Throw trace: when tTHROW is on, writes the source place and a text for
  // the error: TraceDescription(error) where argument-dependent lookup finds
  // one (for types without what()), else its what(). Returns the error for the
  // caller to throw, also when the line cannot be written (a note then goes to
  // standard error).
  template <class E>
  static E TraceObject(const char* file, const char* function, unsigned line, E error) {
    TraceThrow(file, function, line, error);
    return error;
  }

 private:
  // The throw trace's line, for TraceObject and its specialisations.
  template <class E>
  static void TraceThrow(const char* file, const char* function, unsigned line, const E& error) {
    if (!IsOn(tTHROW)) return;
    bool written = false;
    try {
      written = WriteThrow(file, function, line, DescribeError(error));
    } catch (...) {
    }
    if (!written) ReportSkippedThrow();
  }

  // False when the line could not be written.
  static bool Emit(TraceCategory c, const std::string& line);
  static bool WriteThrow(const char* file, const char* function, unsigned line, const std::string& what);
  static void ReportSkippedThrow();
  template <class E>
  static std::string DescribeError(const E& e) {
    if constexpr (requires { TraceDescription(e); }) {
      return std::string(TraceDescription(e));
    } else if constexpr (requires { e.what(); }) {
      return std::string(e.what());
    } else if constexpr (requires { e->what(); }) {
      return e ? std::string(e->what()) : std::string();
    } else {
      return std::string();
    }
  }
};

// name[value]
template <class T>
std::string TraceValue(const char* name, const T& value) {
  std::ostringstream out;
  out << name << '[' << value << ']';
  return out.str();
}

// Writes an entry line on construction and an exit line on destruction.
class ScopeTrace {
 public:
  ScopeTrace(TraceCategory category, const char* function);
  ~ScopeTrace();
  ScopeTrace(const ScopeTrace&) = delete;
  ScopeTrace& operator=(const ScopeTrace&) = delete;

 private:
  TraceCategory category_;
  const char* function_;
};

// Connects the trace library to a plug-in's host. The host's trace sink is
// remembered; categories come from the environment.
class TraceData {
 public:
  void Initialize(Plugins::ITrace* trace, Plugins::ICfgService* config, const char* name);
  // Destroying a Cleaner flushes and closes the trace output.
  class Cleaner {
   public:
    ~Cleaner();
  };
};

// Trace setup for a program: names the program in the trace output and reads
// the environment.
class QVAppTracer {
 public:
  explicit QVAppTracer(const char* programName);
  ~QVAppTracer();
};

namespace Unix {
// The current call stack, one line a frame (best effort).
std::vector<std::string> getStackTrace();
}  // namespace Unix

}  // namespace csl

// The categories under the names the agent's sources use: qvtrace::tVAULT.
namespace qvtrace {
using enum ::csl::TraceCategory;
}  // namespace qvtrace

#define QVTRACE(category, ...)                                   \
  do {                                                           \
    if (::csl::QVTrace::IsOn(category)) ::csl::QVTrace::Printf(category, __VA_ARGS__); \
  } while (0)

#define QVTRACE_CONCAT2(a, b) a##b
#define QVTRACE_CONCAT(a, b) QVTRACE_CONCAT2(a, b)
// Entry and exit lines for the enclosing function, under the given category.
#define QVTRACE_SCOPE(category) ::csl::ScopeTrace QVTRACE_CONCAT(qvtrace_scope_, __LINE__)(category, __func__)
// Builds an error through the throw trace: throw QVTRACE_THROW(SomeError(...));
#define QVTRACE_THROW(error) ::csl::QVTrace::TraceObject(__FILE__, __func__, __LINE__, error)
