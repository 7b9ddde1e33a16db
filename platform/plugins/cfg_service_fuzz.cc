// The configuration service a plug-in is handed reads a saved keyed file:
// any bytes must load or be refused cleanly, and what loads is readable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/client/membuf.h"
#include "platform/client/taskdata.h"
#include "platform/plugins/agent_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Protected values need the installation key; none exists here, so they
  // fail to decipher and are left out.
  static const bool keyless = [] {
    TaskDataKeyFile::SetPath("/nonexistent/cfg_service_fuzz.key");
    return true;
  }();
  (void)keyless;
  VMemoryBuffer* buffer = buf_create(data, size);
  if (!buffer) return 0;
  CfgServiceAgentImpl cfg;
  cfg.setText(1080, "UTF8");
  int loaded = cfg.initialize(buffer);
  buf_remove(buffer);
  std::string text;
  if (loaded <= 0 && cfg.getString(1080, text) <= 0) abort();  // a refused buffer changes nothing
  char small[8];
  for (int token : {0, 14, 101, 1080, 1201, 3502}) {
    int length = sizeof small;
    cfg.getText(token, small, &length);
    length = sizeof small;
    cfg.getProtectedText(token, small, &length);
    int n = 0;
    bool b = false;
    cfg.getInt(token, &n, 0, 0);
    cfg.getBool(token, &b, 0, 0);
    cfg.getString(token, text);
  }
  return 0;
}
