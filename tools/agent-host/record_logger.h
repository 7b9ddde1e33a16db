// The host's message logger: appends every message record the plug-in logs
// to a file, one record a line, as the message parser reads them back, and
// hands each warning or error to an echo (the host prints it translated), so
// the cause of a failure shows even without a log file.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "messages/logger.h"

namespace agenthost {

class RecordFileLogger : public I18NMessage::Logger {
 public:
  RecordFileLogger() = default;
  ~RecordFileLogger() override;
  // Opens (creates or appends to) the file; false with *error set.
  bool Open(const std::string& path, std::string* error);
  // Called with each record of severity warning or above.
  void SetEcho(std::function<void(const std::string& record)> echo) { m_echo = std::move(echo); }
  // Writes every record, whatever its severity: the agent's log keeps all.
  int Log(std::string* record, I18NMessage::MessageSeverity severity, bool flag) override;
  int MergeLog(const std::string& text) override;

 private:
  FILE* m_file = nullptr;
  std::function<void(const std::string& record)> m_echo;
};

}  // namespace agenthost
