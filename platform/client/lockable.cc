/*
 * Counts armed lock failures; each failing lock() uses one up with a compare-exchange, so
 * concurrent lockers never use more than FailLocks armed.
 */
#include "platform/client/lockable.h"

#include <atomic>

namespace OS {
namespace testing {
namespace {
std::atomic<int> g_failures{0};
}  // namespace

void FailLocks(int count) { g_failures.store(count < 0 ? 0 : count); }

bool TakeLockFailure() {
  int n = g_failures.load();
  while (n > 0) {
    if (g_failures.compare_exchange_weak(n, n - 1)) return true;
  }
  return false;
}

}  // namespace testing
}  // namespace OS
