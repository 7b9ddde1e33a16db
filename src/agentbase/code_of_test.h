// Test helper shared by the tests above the agent library's exception.
#pragma once

#include <string>

#include "agentbase/exception.h"

namespace agentbasetest {

// The code of the zoze::VAZurarException that f throws, 0 when none; the
// first argument goes to argument when there is one.
template <class F>
int CodeOf(F f, std::string* argument = nullptr) {
  try {
    f();
  } catch (const zoze::VAZurarException& e) {
    if (argument != nullptr && !e.arguments.empty()) *argument = e.arguments[0];
    return e.code;
  }
  return 0;
}

}  // namespace agentbasetest
