// Token files are written by hand: any text must load or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/plugins/agent_services.h"

// Any bytes are parsed as a token file. Only when parsing succeeds are a few tokens read back,
// through every kind of read and into a 16-byte buffer, so that reads too long for the buffer are
// exercised as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Plugins::TokenFileConfig cfg;
  std::string error;
  if (cfg.Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz", &error)) {
    char buffer[16];
    int length = sizeof buffer;
    int n = 0;
    bool b = false;
    std::string s;
    for (int token : {0, 1, 1201, 12140}) {
      cfg.getText(token, buffer, &length);
      // getText writes the result length back into length, so length is reset to the buffer size
      // before each buffered read.
      length = sizeof buffer;
      cfg.getProtectedText(token, buffer, &length);
      length = sizeof buffer;
      cfg.getInt(token, &n, 0, 0);
      cfg.getBool(token, &b, 0, 0);
      cfg.getString(token, s);
    }
  }
  return 0;
}
