// Feeds arbitrary bytes as the only catalog (read from memory, so no file is
// written per input), then looks up messages and formats one with the
// catalog's templates and named formats.
#include <cstddef>
#include <cstdint>
#include <string>

#include "messages/catalog.h"
#include "messages/formatter.h"
#include "messages/message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  I18NTranslation::MessageAccess access;
  access.InitializeFromMemory("default.lng", std::string(reinterpret_cast<const char*>(data), size));
  for (unsigned short n : {0, 1, 2, 7393, 9999, 10000, 65535}) {
    I18NMessage::Message m(n, "FUZZ", I18NMessage::SEVERITY_INFO, I18NMessage::Parameter("text"),
                           I18NMessage::Parameter(1234567), I18NMessage::Parameter(2.5),
                           I18NMessage::Parameter(5000000000L));
    m.SetTranslatedText(access.GetMessageById(n));
    m.SetResolved(true);
    I18NTranslation::MessageFormatter(&m).Format(&access);
  }
  return 0;
}
