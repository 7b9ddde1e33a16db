// Shared pieces of the sync tests.
#pragma once

#include <string>
#include <vector>

#include "messages/logger.h"
#include "messages/message.h"

namespace synctest {

// Keeps every logged record while installed.
class RecordingLogger : public I18NMessage::Logger {
 public:
  RecordingLogger() : Logger(I18NMessage::SEVERITY_DEBUG), m_previous(I18NMessage::Message::s_defaultLogger) {
    I18NMessage::Message::s_defaultLogger = this;
  }
  ~RecordingLogger() override { I18NMessage::Message::s_defaultLogger = m_previous; }
  int Log(std::string* record, I18NMessage::MessageSeverity, bool) override {
    records.push_back(*record);
    return 1;
  }
  size_t Count(int id) const {
    const std::string tag = "<M ID=\"" + std::to_string(id) + "\"";
    size_t n = 0;
    for (const auto& r : records) n += r.rfind(tag, 0) == 0 ? 1 : 0;
    return n;
  }
  std::string All() const {
    std::string text;
    for (const auto& r : records) text += r + "\n";
    return text;
  }
  std::vector<std::string> records;

 private:
  I18NMessage::Logger* m_previous;
};

}  // namespace synctest
