/*
 * Finds, reads and deletes the token file of one task run. SchedulerToken gets its work directory,
 * task name, token and process id through setters. setFilename builds the path once and caches it.
 * LookupToken reads the file through ReadTokenFile, which limits its size and type, and then
 * checks each line with ParseTokenText and RetriveTokens. getTokenInfo, deleteTokenFile and
 * csl::RemoveTokenEntry all rest on that lookup. Failures are traced and logged as module 1
 * messages.
 */
#include "records/tokenfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "messages/message.h"
#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/filename.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"

namespace {

constexpr int kModule = 1;
constexpr size_t kTokenLength = 14;
constexpr const char* kFieldCountError = "getTokenInfo sscanf did not read expected number of arguments.";

void LogInfo(int number) {
  I18NMessage::Message::LogMsg(number, msg_mod2str(kModule), I18NMessage::SEVERITY_INFO);
}

// The task name becomes a folder below the work directory: it must stay one
// path component.
bool IsOneComponent(const std::string& name) {
  // Rejects any name that would leave the task folder or add levels. "../job" and "a/b" fail on
  // the slash, and "." and ".." fail on their own. An embedded NUL would cut the path short at the
  // system call.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The file's bytes; false when it is no regular file or cannot be read.
// Opened for reading only, without waiting on a pipe put in its place.
bool ReadTokenFile(const std::string& path, std::string* text) {
  // O_NONBLOCK keeps open from hanging when a FIFO sits at the path, and fstat then rejects
  // anything that is not a regular file, such as a folder.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
            static_cast<size_t>(st.st_size) <= SchedulerToken::kMaxFileSize;
  std::string data;
  char buffer[4096];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
    // A file that grows while it is read is cut at the limit.
    if (data.size() > SchedulerToken::kMaxFileSize) ok = false;
  }
  ::close(fd);
  if (ok) *text = std::move(data);
  return ok;
}

}  // namespace

SchedulerToken::~SchedulerToken() = default;

std::string SchedulerToken::setFilename() {
  // The path is kept only when it was built. An empty result is not cached, so each later call
  // retries and logs 4742 again.
  if (!m_fileName.empty()) return m_fileName;
  try {
    if (!IsOneComponent(m_taskName)) throw std::invalid_argument("task name is not one path component");
    // The task's folder inside the work directory.
    VFileName folder(m_workDir.empty() || m_workDir.back() == '/' ? m_workDir : m_workDir + "/");
    folder.SetPart(VFileName::FILENAME, m_taskName);
    // The file is BACKUP with extension STS inside the task folder. For example, work directory
    // "/w" or "/w/" with task "job" gives "/w/job/BACKUP.STS".
    VFileName file(folder.GetFullName() + folder.GetPathSeparator() + "BACKUP");
    file.SetPart(VFileName::EXTENSION, "STS");
    m_fileName = file.GetFullName();
  } catch (const std::exception& e) {
    QVTRACE(csl::tMAIN, "no token file name for task [%s]: %s", m_taskName.c_str(), e.what());
    LogInfo(4742);
    m_fileName.clear();
  }
  return m_fileName;
}

bool SchedulerToken::RetriveTokens(unsigned& processId, std::string& status, std::string token,
                                   const std::vector<std::string>& fields) {
  // Field 0 is the record version. processId and status are written only on a match, so a line
  // that does not match leaves the earlier values in place.
  if (fields.size() < 4 || fields[0] != "1") return false;
  if (fields[1].size() != kTokenLength || token.size() != kTokenLength || fields[1] != token) return false;
  processId = static_cast<unsigned>(safe::StringToInt32(fields[2]));
  status = fields[3];
  return true;
}

bool SchedulerToken::ParseTokenText(const std::string& text, const std::string& token, unsigned& processId,
                                    std::string& status) {
  bool held = false;
  size_t start = 0;
  // held follows the last line of three or four fields, while processId and status keep the last
  // matching line. For example, lines with ids 1 and 2 followed by a line with another token give
  // false, 2 and "b".
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    std::vector<std::string> fields = qvccl::string::tokenize(line, ",");
    if (fields.size() == 3) fields.push_back("Unknown");
    // Any other field count stops the reading. held keeps its value from the lines before, so a
    // good line followed by a two-field line still counts as held.
    if (fields.size() != 4) {
      I18NMessage::Message::LogMsg(9402, msg_mod2str(kModule), I18NMessage::SEVERITY_INFO,
                                   I18NMessage::Parameter(std::string(kFieldCountError)));
      LogInfo(4743);
      break;
    }
    held = RetriveTokens(processId, status, token, fields);
  }
  return held;
}

SchedulerToken::Lookup SchedulerToken::LookupToken(const std::string& token, unsigned& processId,
                                                   std::string& status) {
  processId = static_cast<unsigned>(m_processId);
  const std::string path = setFilename();
  if (path.empty()) return kTokenUnknown;
  if (!qvccl::File::exists(path)) return kTokenAbsent;
  std::string text;
  if (!ReadTokenFile(path, &text)) {
    QVTRACE(csl::tMAIN, "token file %s cannot be read", path.c_str());
    LogInfo(4743);
    return kTokenUnknown;
  }
  return ParseTokenText(text, token, processId, status) ? kTokenHeld : kTokenAbsent;
}

bool SchedulerToken::getTokenInfo(std::string token, unsigned& processId, std::string& status) {
  return LookupToken(token, processId, status) == kTokenHeld;
}

int SchedulerToken::deleteTokenFile(bool force) {
  try {
    const std::string path = setFilename();
    if (path.empty()) return 1;
    if (!force) {
      unsigned pid = 0;
      std::string status;
      // Uses the object's own token, so SetToken is needed before an unforced delete. Any result
      // other than kTokenHeld keeps the file.
      if (!getTokenInfo(m_token, pid, status) || pid != static_cast<unsigned>(m_processId)) return 1;
    }
    // Never a folder put where the token file belongs.
    struct stat st;
    // lstat checks the path itself. A folder there throws and ends in -1 and message 4744, even
    // when forced.
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw std::runtime_error("a folder at the token path");
    return sys_delete(path, false);
  } catch (const std::exception& e) {
    QVTRACE(csl::tMAIN, "token file of [%s] not deleted: %s", m_taskName.c_str(), e.what());
    LogInfo(4744);
    return -1;
  }
}

namespace csl {

void RemoveTokenEntry(const std::string& workDir, const std::string& taskName, const std::string& runToken,
                      int32_t processId) {
  // Returns without any message when there is no work directory or task name, when the token has
  // one character or fewer, or when the process id is -1.
  if (workDir.empty() || taskName.empty() || runToken.size() <= 1 || processId == -1) return;
  try {
    SchedulerToken token;
    token.SetWorkDir(workDir);
    token.SetTaskName(taskName);
    token.SetToken(runToken);
    token.SetProcessId(processId);
    if (token.setFilename().empty()) return;
    unsigned pid = 0;
    std::string status;
    if (token.getTokenInfo(runToken, pid, status) && pid == static_cast<unsigned>(processId)) {
      const int result = sys_delete(token.GetFileName(), false);
      if (result < 0) QVTRACE(tMAIN, "token file %s not deleted (%d)", token.GetFileName().c_str(), result);
    }
  } catch (const std::exception& e) {
    QVTRACE(tMAIN, "token file of [%s] not removed: %s", taskName.c_str(), e.what());
    LogInfo(4744);
  }
}

}  // namespace csl
