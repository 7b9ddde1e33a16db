/*
 * Logs messages through a chain where the base Logger decides whether a record passes (a
 * process-wide switch and a minimum severity) and FileLogger writes passing records to an attached
 * log file. A listener registered at static initialization installs a file logger as the default
 * logger, and turns logging on, while an installation log is open. Message::Log picks the given
 * logger, else the default one, else a temporary file logger. The LogMsg overloads build a message
 * and pass it to log_if_set with the default logger, catching every exception there.
 */
#include "messages/logger.h"

#include <cstdio>
#include <memory>

#include "platform/client/logwriter.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"

namespace I18NMessage {

// Logging starts disabled, so nothing passes the base filter until this is set.
bool Logger::s_loggingEnabled = false;
FileLogger FileLogger::m_logger;

namespace {
// The id LogSysMsg logs under; a message with it also writes a stack trace when system-error
// tracing is on.
const int kSystemMessage = 4101;
}  // namespace

// ---- Loggers ----

Logger::Logger() : m_minimum(SEVERITY_INFO) {}

Logger::Logger(MessageSeverity minimum) : m_minimum(minimum) {}

Logger::~Logger() = default;

int Logger::Log(std::string*, MessageSeverity severity, bool) {
  // Gives 1 only when logging is on and the severity is at least the minimum, comparing the enum
  // values as integers.
  return s_loggingEnabled && static_cast<int>(severity) >= static_cast<int>(m_minimum) ? 1 : 0;
}

int Logger::MergeLog(const std::string&) { return 0; }

FileLogger::FileLogger() : m_logFile(nullptr) {}

FileLogger::FileLogger(MessageSeverity minimum) : Logger(minimum), m_logFile(nullptr) {}

int FileLogger::Log(std::string* record, MessageSeverity severity, bool flag) {
  // A record the filter rejects is not written, and the call still returns 1.
  if (!Logger::Log(record, severity, flag)) return 1;
  static const std::string kEmpty;
  // A null record is written as the empty text.
  return I18N_log_show(record ? *record : kEmpty, m_logFile, Message::ToSeverityChar(severity), flag);
}

int FileLogger::MergeLog(const std::string& text) { return log_merge(text, m_logFile); }

// The logger only holds the pointer; the caller keeps ownership of the options.
void FileLogger::AttachLogFile(logopt* options) { m_logFile = options; }

logopt* FileLogger::DetachLogFile() {
  logopt* options = m_logFile;
  m_logFile = nullptr;
  return options;
}

FileLogger* FileLogger::GetGlobalLogger() { return &m_logger; }

// ---- The installation log ----
//
// A program that opens an installation log (batutil_LogOpen) and installs no
// logger of its own gets its messages written there: while the log is open a
// file logger on it is the default logger and logging is enabled.

namespace {

FileLogger* InstallationLogger() {
  // Never deleted, so the logger still exists if the log is closed during process exit.
  static FileLogger* logger = new FileLogger();  // lives as long as the process
  return logger;
}

// The switch as it was before the installation logger took over, restored when the log closes.
bool s_enabledBeforeLog = false;

// On open the file is always attached, but the logger becomes the default only if none is set. On
// close the default and the switch are restored only if this logger is still the default.
void OnInstallationLog(logopt* log) {
  FileLogger* logger = InstallationLogger();
  if (log) {
    logger->AttachLogFile(log);
    if (!Message::s_defaultLogger) {
      s_enabledBeforeLog = Logger::s_loggingEnabled;
      Message::s_defaultLogger = logger;
      Logger::s_loggingEnabled = true;
    }
  } else {
    logger->DetachLogFile();
    if (Message::s_defaultLogger == logger) {
      Message::s_defaultLogger = nullptr;
      Logger::s_loggingEnabled = s_enabledBeforeLog;
    }
  }
}

// The comma expression registers the listener while static objects are initialized.
[[maybe_unused]] const bool s_listening = (batutil_SetLogListener(&OnInstallationLog), true);

}  // namespace

// ---- Logging a message ----

int Message::Log(Logger* logger) {
  QVTRACE_SCOPE(csl::tMESSAGE);
  // Holds the temporary file logger, if one is made, and frees it when Log returns.
  std::unique_ptr<FileLogger> temporary;
  Logger* chosen = logger;
  if (!chosen && s_defaultLogger) {
    QVTRACE(csl::tMESSAGE, "Logging to default logger");
    chosen = s_defaultLogger;
  } else if (!chosen) {
    QVTRACE(csl::tMESSAGE, "Logging to new file logger");
    temporary = std::make_unique<FileLogger>();
    chosen = temporary.get();
  }
  std::string record(GetStringBuffer());
  QVTRACE(csl::tMESSAGE, "Logging message:  [%s]", record.c_str());
  int result = chosen->Log(&record, m_severity, false);
  QVTRACE(csl::tMESSAGE, "Log: exit %s", csl::TraceValue("result", result).c_str());
  return result;
}

// Never throws: a failure to log must not become a failure of the caller.
static int log_if_set(Logger* logger, Message& message) {
  try {
    if (logger) {
      if (message.GetId() == kSystemMessage && csl::QVTrace::IsOn(csl::tSYSERR)) {
        for (const std::string& line : csl::Unix::getStackTrace()) {
          csl::QVTrace::Write(csl::tSYSERR, "Stack: " + line);
        }
      }
      return message.Log(logger);
    }
    if (csl::QVTrace::IsOn(csl::tMESSAGE)) {
      csl::QVTrace::Write(csl::tMESSAGE, "Message not logged: " + message.GetString());
    }
    return 0;
  } catch (...) {
    try {
      std::string text = "Message cannot be logged" + message.GetString();
      if (csl::QVTrace::IsOn(csl::tMESSAGE)) {
        csl::QVTrace::Write(csl::tMESSAGE, text);
      } else {
        // Without message tracing, the failure is printed to stderr.
        std::fputs(text.c_str(), stderr);
      }
    } catch (...) {
    }
    return 0;
  }
}

// Unlike Message::Log(nullptr), no temporary file logger is made when no default logger is set;
// the message is then dropped.
int Message::LogMsg(Message& message) { return log_if_set(s_defaultLogger, message); }

int Message::LogMsg(int id, const std::string& component, MessageSeverity severity) {
  Message message(id, component, severity);
  return log_if_set(s_defaultLogger, message);
}

int Message::LogMsg(int id, const std::string& origin, const std::string& component, MessageSeverity severity) {
  Message message(id, origin, component, severity);
  return log_if_set(s_defaultLogger, message);
}

int Message::LogMsg(int id, const std::string& component, const std::string& user, const std::string& function,
                    MessageSeverity severity) {
  Message message(id, component, user, function, severity);
  return log_if_set(s_defaultLogger, message);
}

int Message::LogMsg(int id, const std::string& component, MessageSeverity severity, Parameter p1) {
  Message message(id, component, severity, std::move(p1));
  return log_if_set(s_defaultLogger, message);
}

int Message::LogMsg(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2) {
  Message message(id, component, severity, std::move(p1), std::move(p2));
  return log_if_set(s_defaultLogger, message);
}

int Message::LogMsg(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2,
                    Parameter p3) {
  Message message(id, component, severity, std::move(p1), std::move(p2), std::move(p3));
  return log_if_set(s_defaultLogger, message);
}

int Message::LogMsg(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2,
                    Parameter p3, Parameter p4) {
  Message message(id, component, severity, std::move(p1), std::move(p2), std::move(p3), std::move(p4));
  return log_if_set(s_defaultLogger, message);
}

int Message::LogMsg(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2,
                    Parameter p3, Parameter p4, Parameter p5) {
  Message message(id, component, severity, std::move(p1), std::move(p2), std::move(p3), std::move(p4),
                  std::move(p5));
  return log_if_set(s_defaultLogger, message);
}

int Message::LogSysMsg(const std::string& component, unsigned int code) {
  // The buffer is zeroed first, so it holds an empty text if sys_getmsg writes nothing.
  char buffer[1024] = {0};
  sys_getmsg(static_cast<int>(code), buffer, static_cast<int>(sizeof buffer), nullptr);
  // Makes sure the text ends inside the buffer even if sys_getmsg fills all 1024 bytes.
  buffer[sizeof buffer - 1] = '\0';
  return LogMsg(kSystemMessage, component, SEVERITY_ERROR, Parameter(buffer));
}

}  // namespace I18NMessage
