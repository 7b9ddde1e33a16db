// The token file of a running job, "<work directory>/<task>/BACKUP.STS":
// written by the process that runs the job, only read and deleted here.
// One record a line, fields separated by ",":
//
//   1,<run token of 14 characters>,<process id>[,<status>]
//
// A line without its status reads as status "Unknown". The last line of
// three or four fields decides whether the file holds a run token; a line
// of other than three or four fields ends the reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SchedulerToken {
 public:
  // What a look at the token file found.
  enum Lookup {
    kTokenAbsent,   // the file is missing or does not hold the run token
    kTokenHeld,     // the file holds the run token
    kTokenUnknown,  // no answer: no usable file name, or the file cannot be read
  };
  // Largest token file read; a larger one counts as unreadable.
  static constexpr size_t kMaxFileSize = 1024 * 1024;

  SchedulerToken() = default;
  virtual ~SchedulerToken();

  void SetWorkDir(const std::string& workDir) { m_workDir = workDir; }
  void SetTaskName(const std::string& taskName) { m_taskName = taskName; }
  void SetToken(const std::string& token) { m_token = token; }
  void SetProcessId(int32_t processId) { m_processId = processId; }

  // The token file's path, computed once. A task name that is not one path
  // component (empty, ".", "..", holding "/") logs 4742 (module 1) and gives
  // an empty text.
  std::string setFilename();
  // Whether the token file holds token; processId starts as the object's
  // process id and, with status, receives the matching line's values. A file
  // that cannot be read logs 4743 (module 1) and gives false.
  bool getTokenInfo(std::string token, unsigned& processId, std::string& status);
  // The same with the three outcomes told apart.
  Lookup LookupToken(const std::string& token, unsigned& processId, std::string& status);
  // Tests one line's fields: version "1", token equal and 14 characters long.
  bool RetriveTokens(unsigned& processId, std::string& status, std::string token,
                     const std::vector<std::string>& fields);
  // force: deletes the file. Otherwise deletes it only when it holds the
  // object's token with the object's process id, else returns 1. The result
  // of the deletion (sys_delete); -1 and 4744 (module 1) on a failure.
  int deleteTokenFile(bool force);

  // Reads the text of a token file (the lines after the reading).
  bool ParseTokenText(const std::string& text, const std::string& token, unsigned& processId,
                      std::string& status);

  const std::string& GetFileName() const { return m_fileName; }

 private:
  std::string m_workDir;
  std::string m_taskName;
  std::string m_token;
  int32_t m_processId = 0;
  std::string m_fileName;
};

namespace csl {
class VScheduleLastRunItem;

// Deletes the token file of a last-run entry when it still holds the
// entry's run token and process id. Entries without a work directory, task
// name, run token (two characters at least) or process id keep theirs, as
// does a null entry.
void RemoveTokenEntry(VScheduleLastRunItem* entry);
// The same for an entry's work directory, task name, run token and process id.
void RemoveTokenEntry(const std::string& workDir, const std::string& taskName, const std::string& runToken,
                      int32_t processId);
}  // namespace csl
