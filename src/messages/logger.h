// Loggers: decide whether a message is written and hand its record to the
// client library's log writer.
#pragma once

#include <string>

#include "messages/message.h"

struct logopt;

namespace I18NMessage {

class Logger {
 public:
  // Master switch of all logging; while false every logger refuses.
  static bool s_loggingEnabled;

  Logger();
  explicit Logger(MessageSeverity minimum);
  virtual ~Logger();
  // 1 when logging is on and severity reaches the minimum, else 0. Writes
  // nothing.
  virtual int Log(std::string* record, MessageSeverity severity, bool flag);
  virtual int MergeLog(const std::string& text);

  MessageSeverity GetMinimumSeverity() const { return m_minimum; }

 private:
  MessageSeverity m_minimum;
};

// Writes records through I18N_log_show to the attached log-file options
// (none: the writer's default destination).
class FileLogger : public Logger {
 public:
  FileLogger();
  explicit FileLogger(MessageSeverity minimum);
  // 1 when refused (nothing written); else the log writer's result.
  int Log(std::string* record, MessageSeverity severity, bool flag) override;
  int MergeLog(const std::string& text) override;

  // Not owned: attaching and detaching never frees the options.
  void AttachLogFile(logopt* options);
  logopt* DetachLogFile();

  static FileLogger* GetGlobalLogger();

 private:
  static FileLogger m_logger;
  logopt* m_logFile;
};

}  // namespace I18NMessage
