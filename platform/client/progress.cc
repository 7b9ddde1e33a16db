/*
 * Implements the recording progress used by tests and the process-wide progress slot, which falls
 * back to a silent object.
 */
#include "platform/client/progress.h"

#include <atomic>

bool RecordingProgress::IsCancelled() {
  ++queries_;
  // With cancelAfter 2, the first two queries return false and the third returns true; -1 never
  // cancels.
  return cancelAfter_ >= 0 && queries_ > cancelAfter_;
}

void RecordingProgress::Notify(int code, int64_t value) { calls_.push_back({code, std::string(), value}); }

void RecordingProgress::Notify(const std::string& text, int64_t value) { calls_.push_back({0, text, value}); }

namespace {
VProgress g_silent;
std::atomic<VProgress*> g_current{nullptr};
}  // namespace

VProgress* ProgressMgr::Instance() {
  VProgress* p = g_current.load();
  return p != nullptr ? p : &g_silent;
}

void ProgressMgr::Set(VProgress* progress) { g_current.store(progress); }
