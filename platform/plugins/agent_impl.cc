/*
 * Implements the agent's configuration service, which loads a saved keyed-file buffer, and a
 * process-wide hook that tests set to hear when service objects are destroyed. initialize decodes
 * the buffer into a VTaskData and copies each item into the inherited token store.
 */
#include "platform/plugins/agent_impl.h"

#include "platform/client/membuf.h"
#include "platform/client/taskdata.h"

namespace Plugins::testing {

namespace {
// A function-local static, so the observer exists on first use whatever the order of static
// initialization.
LifetimeObserver& Observer() {
  static LifetimeObserver observer;
  return observer;
}
}  // namespace

void SetLifetimeObserver(LifetimeObserver observer) { Observer() = std::move(observer); }

void NoteDestroyed(const char* what) {
  if (Observer()) Observer()(what);
}

}  // namespace Plugins::testing

CfgServiceAgentImpl::~CfgServiceAgentImpl() { Plugins::testing::NoteDestroyed("CfgServiceAgentImpl"); }

int CfgServiceAgentImpl::initialize(const VMemoryBuffer* buffer, Passwords passwords) {
  if (!buffer) return 0;
  VTaskData data;
  int loaded = data.LoadFromBuffer(buffer->bytes);
  // Returns before any Set call, so a buffer that fails to load leaves the earlier values
  // untouched.
  if (loaded <= 0) return loaded;
  for (const auto& [token, item] : data.Items()) {
    if (item.type == VTaskData::kPassword && passwords == Passwords::kAsStored) {
      Set(token, item.value, true);
    } else if (item.type == VTaskData::kPassword) {
      std::string clear;
      // A password that GetPassword cannot decipher (result <= 0) erases any value set earlier
      // under that token instead of keeping it.
      if (data.GetPassword(token, &clear) > 0)
        Set(token, clear, true);
      else
        Erase(token);
    } else {
      Set(token, item.value, false);
    }
  }
  return 1;
}

