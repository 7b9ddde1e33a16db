/*
 * Builds the agent exception from a status code and its message arguments. Each constructor ends
 * in check_args, which compares the argument count with Status::argument_count only while tAMP
 * tracing is on, and traces a mismatch. TraceDescription gives the throw trace the code's table
 * name.
 */
#include "agentbase/exception.h"

#include "agentbase/status.h"

namespace zoze {

VAZurarException::VAZurarException(int c) : code(c) { check_args(); }

VAZurarException::VAZurarException(int c, const std::string& argument)
    : code(c), arguments{argument.empty() ? std::string("(EMPTY)") : argument} {
  check_args();
}

VAZurarException::VAZurarException(int c, const std::vector<std::string>& args) : code(c), arguments(args) {
  check_args();
}

VAZurarException::~VAZurarException() = default;

void VAZurarException::check_args() {
  // Returning early while tAMP is off skips the table lookup entirely.
  if (!csl::QVTrace::IsOn(csl::tAMP)) return;
  const int expected = Status::argument_count(code);
  // Codes outside the table expect 0 arguments, so -34 with none passes silently.
  if (arguments.size() == static_cast<size_t>(expected)) return;
  try {
    QVTRACE(csl::tAMP, "***** Invalid exception arguments [%s] ([%d]). Have [%zu] args, and should have [%d] ******",
            Status::to_str(code).c_str(), static_cast<int>(code), arguments.size(), expected);
  } catch (...) {
    // A diagnostic must not stop the exception from being built.
  }
}

std::string TraceDescription(const VAZurarException& e) { return Status::message_for(e.code); }

}  // namespace zoze
