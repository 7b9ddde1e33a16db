// A logger for tests that keeps every record logged while it is installed.
#pragma once

#include <string>
#include <vector>

#include "messages/logger.h"
#include "messages/message.h"

namespace messagetest {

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
  // The records of message id, in order.
  std::vector<std::string> Of(int id) const {
    const std::string tag = "<M ID=\"" + std::to_string(id) + "\"";
    std::vector<std::string> found;
    for (const auto& r : records) {
      if (r.rfind(tag, 0) == 0) found.push_back(r);
    }
    return found;
  }
  size_t Count(int id) const { return Of(id).size(); }
  // Every record, one a line.
  std::string All() const {
    std::string text;
    for (const auto& r : records) text += r + "\n";
    return text;
  }
  std::vector<std::string> records;

 private:
  I18NMessage::Logger* m_previous;
};

}  // namespace messagetest
