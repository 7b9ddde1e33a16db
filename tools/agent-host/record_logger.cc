/*
 * Appends each record to a file opened by Open, adding a newline when the record lacks one and
 * flushing after each write. Warnings and errors go to the echo first. Log returns 0 for a null
 * record or a failed write, and 1 otherwise, including when no file is open.
 */
#include "record_logger.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

namespace agenthost {

RecordFileLogger::~RecordFileLogger() {
  if (m_file) fclose(m_file);
}

bool RecordFileLogger::Open(const std::string& path, std::string* error) {
  // O_APPEND keeps the records of earlier runs, O_CLOEXEC closes the descriptor across exec, and
  // the 0600 mode applies only when the file is created.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0 || !(m_file = fdopen(fd, "a"))) {
    *error = "cannot open log file " + path + ": " + strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  return true;
}

int RecordFileLogger::Log(std::string* record, I18NMessage::MessageSeverity severity, bool) {
  if (!record) return 0;
  if (m_echo && severity >= I18NMessage::SEVERITY_WARNING) m_echo(*record);
  if (!m_file) return 1;
  std::string line = *record;
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  if (fwrite(line.data(), 1, line.size(), m_file) != line.size() || fflush(m_file) != 0) return 0;
  return 1;
}

int RecordFileLogger::MergeLog(const std::string& text) {
  std::string copy = text;
  // A value-initialized severity is passed, and it is below warning, so merged text is not echoed.
  return Log(&copy, I18NMessage::MessageSeverity{}, false);
}

}  // namespace agenthost
