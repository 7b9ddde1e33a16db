// Feeds arbitrary text to the record parser, then writes the message back
// and formats it as a translation would.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "messages/formatter.h"
#include "messages/message_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static I18NMessage::MessageParser parser;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<I18NMessage::Message> m(parser.FromString(text));
  // Once written, a message reads back to the same record (the first write
  // may still drop line breaks and white space the input held).
  std::unique_ptr<I18NMessage::Message> once(parser.FromString(m->GetString()));
  const std::string record = once->GetString();
  std::unique_ptr<I18NMessage::Message> twice(parser.FromString(record));
  if (once->GetId() != 0 && twice->GetString() != record) __builtin_trap();
  // Its parameters in a template that names each with a few formats.
  std::string tmpl;
  for (size_t i = 0; i < m->GetParameters().size() && i < 16; ++i) {
    const std::string n = std::to_string(i);
    tmpl += "{" + n + "} {" + n + ":NUMBER:,|.} {" + n + ":MEMORY:,|.|B|K|M|G|T} {" + n + ":C:%8s}";
  }
  m->SetTranslatedText(tmpl);
  m->SetResolved(true);
  I18NTranslation::MessageFormatter(m.get()).Format(nullptr);
  return 0;
}
