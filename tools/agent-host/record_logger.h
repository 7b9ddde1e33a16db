// The host's message logger: appends every message record the plug-in logs
// to a file, one record a line, as the message parser reads them back.
#pragma once

#include <cstdio>
#include <string>

#include "messages/logger.h"

namespace agenthost {

class RecordFileLogger : public I18NMessage::Logger {
 public:
  RecordFileLogger() = default;
  ~RecordFileLogger() override;
  // Opens (creates or appends to) the file; false with *error set.
  bool Open(const std::string& path, std::string* error);
  // Writes every record, whatever its severity: the agent's log keeps all.
  int Log(std::string* record, I18NMessage::MessageSeverity severity, bool flag) override;
  int MergeLog(const std::string& text) override;

 private:
  FILE* m_file = nullptr;
};

}  // namespace agenthost
