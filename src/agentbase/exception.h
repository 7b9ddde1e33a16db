// The agent library's own exception: a status code (agentbase/status.h), the
// text arguments of the code's catalog message in placeholder order, and
// further exceptions that belong to this one. Thrown by value, caught by
// reference; it does not derive from std::exception. Throw it through the
// throw trace so that the trace names the code:
//
//   throw QVTRACE_THROW(zoze::VAZurarException(-Status::VAULT_NOT_FOUND, name));
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/trace/trace.h"

namespace zoze {

class VAZurarException {
 public:
  explicit VAZurarException(int code);
  // An empty argument is held as "(EMPTY)", so that the message shows one.
  VAZurarException(int code, const std::string& argument);
  // The arguments as given; empty texts stay empty.
  VAZurarException(int code, const std::vector<std::string>& arguments);
  VAZurarException(const VAZurarException&) = default;
  VAZurarException(VAZurarException&&) = default;
  VAZurarException& operator=(const VAZurarException&) = default;
  VAZurarException& operator=(VAZurarException&&) = default;
  virtual ~VAZurarException();

  // Traces (category tAMP) an argument count that does not match the code's
  // message. Never throws and never changes the exception.
  void check_args();

  int32_t code;
  std::vector<std::string> arguments;
  std::vector<VAZurarException> nested;
};

// What the throw trace writes for the exception: the code's name.
std::string TraceDescription(const VAZurarException& e);

}  // namespace zoze
