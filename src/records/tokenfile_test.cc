/*
 * Checks SchedulerToken against real files in a temporary work directory. It covers the path it
 * builds, how file text decides held, process id and status, which messages are logged, and when
 * deleteTokenFile and csl::RemoveTokenEntry remove the file. Each test starts with an empty job
 * folder, and RecordingLogger counts messages by number.
 */
#include "records/tokenfile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ccl/filename_helper.h"
#include "platform/client/filefaults.h"
#include "records/lastrun.h"
#include "records/testkit_test.h"

namespace {

using recordtest::RecordingLogger;
using recordtest::TempDir;
using recordtest::WriteFile;

constexpr const char* kToken = "ABCDEFGHIJKLMN";

class TokenFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir((dir / "job").c_str(), 0700), 0); }
  std::string File() const { return dir / "job/BACKUP.STS"; }
  // The default process id 99 never appears in a file, so a result of 99 shows that no line
  // matched and processId kept its seed.
  SchedulerToken Token(const std::string& task = "job", int32_t pid = 99) const {
    SchedulerToken token;
    token.SetWorkDir(dir.path() + "/");
    token.SetTaskName(task);
    token.SetToken(kToken);
    token.SetProcessId(pid);
    return token;
  }
  TempDir dir;
};

TEST_F(TokenFileTest, FileName) {
  EXPECT_EQ(Token().setFilename(), File());
  SchedulerToken plain = Token();
  plain.SetWorkDir(dir.path());  // without its separator
  EXPECT_EQ(plain.setFilename(), File());
  for (const char* bad : {"", ".", "..", "../x", "a/b"}) {
    RecordingLogger logger;
    SchedulerToken token = Token(bad);
    EXPECT_EQ(token.setFilename(), "") << bad;
    // Each rejected name logs 4742 exactly once and builds no path.
    EXPECT_EQ(logger.Count(4742), 1u) << bad;
  }
}

struct ReadRow {
  const char* name;
  const char* text;
  bool held;
  unsigned pid;
  const char* status;
  size_t badLineMessages;  // 9402 and 4743 each
};

TEST_F(TokenFileTest, ReadingTable) {
  // The rows follow ParseTokenText. "last line decides" ends not held yet reports 2 and "b" from
  // the last matching line. "two fields end the reading" stays held from the line before the
  // break.
  const ReadRow rows[] = {
      {"one line", "1,ABCDEFGHIJKLMN,4711,Running\n", true, 4711, "Running", 0},
      {"without status", "1,ABCDEFGHIJKLMN,4711\n", true, 4711, "Unknown", 0},
      {"empty lines skipped", "\n\n1,ABCDEFGHIJKLMN,4711,Done\n\n", true, 4711, "Done", 0},
      {"other token", "1,ABCDEFGHIJKLMX,4711,Running\n", false, 99, "", 0},
      {"13 characters", "1,ABCDEFGHIJKLM,4711,Running\n", false, 99, "", 0},
      {"15 characters", "1,ABCDEFGHIJKLMNO,4711,Running\n", false, 99, "", 0},
      {"other version", "2,ABCDEFGHIJKLMN,4711,Running\n", false, 99, "", 0},
      {"last line decides", "1,ABCDEFGHIJKLMN,1,a\n1,ABCDEFGHIJKLMN,2,b\n1,OTHERTOKEN0000,3,c\n", false, 2, "b", 0},
      {"two fields end the reading", "1,ABCDEFGHIJKLMN,4711,Running\n1,ABCDEFGHIJKLMN\n2,x,y,z\n", true, 4711,
       "Running", 1},
      {"five fields end the reading", "1,ABCDEFGHIJKLMN,7,a,b\n1,ABCDEFGHIJKLMN,4711,Running\n", false, 99, "", 1},
      {"last line without line feed", "1,ABCDEFGHIJKLMN,4711,Run", true, 4711, "Run", 0},
  };
  for (const ReadRow& r : rows) {
    SCOPED_TRACE(r.name);
    WriteFile(File(), r.text);
    RecordingLogger logger;
    SchedulerToken token = Token();
    unsigned pid = 0;
    std::string status;
    EXPECT_EQ(token.getTokenInfo(kToken, pid, status), r.held);
    EXPECT_EQ(pid, r.pid);
    EXPECT_EQ(status, r.status);
    EXPECT_EQ(logger.Count(9402), r.badLineMessages);
    EXPECT_EQ(logger.Count(4743), r.badLineMessages);
  }
  // With no file at all the answer is kTokenAbsent, not kTokenUnknown.
  std::remove(File().c_str());
  SchedulerToken token = Token();
  unsigned pid = 0;
  std::string status;
  EXPECT_EQ(token.LookupToken(kToken, pid, status), SchedulerToken::kTokenAbsent);
}

// Reading never needs the right to write: a read-only file and an injected
// refusal to open it for writing still read.
TEST_F(TokenFileTest, ReadOnlyAccess) {
  WriteFile(File(), "1,ABCDEFGHIJKLMN,4711,Running\n");
  ASSERT_EQ(chmod(File().c_str(), 0400), 0);
  csl::ScopedFileFault fault(csl::FileFaults::kOpenError, "BACKUP.STS");
  SchedulerToken token = Token();
  unsigned pid = 0;
  std::string status;
  EXPECT_TRUE(token.getTokenInfo(kToken, pid, status));
  // 4711 comes from the file, not from the object's 99.
  EXPECT_EQ(pid, 4711u);
}

// A token path that exists but cannot be read gives no answer.
TEST_F(TokenFileTest, UnreadableIsNoAnswer) {
  // A folder at the token path exists but fails the regular-file check in the reader.
  ASSERT_EQ(mkdir(File().c_str(), 0700), 0);
  RecordingLogger logger;
  SchedulerToken token = Token();
  unsigned pid = 0;
  std::string status;
  EXPECT_EQ(token.LookupToken(kToken, pid, status), SchedulerToken::kTokenUnknown);
  EXPECT_FALSE(token.getTokenInfo(kToken, pid, status));
  // The count is two because LookupToken and getTokenInfo each read and each log once.
  EXPECT_EQ(logger.Count(4743), 2u);
  // Even a forced delete refuses a folder and reports -1.
  EXPECT_EQ(token.deleteTokenFile(true), -1);
  EXPECT_TRUE(qvccl::File::exists(File()));
}

TEST_F(TokenFileTest, Deleting) {
  WriteFile(File(), "1,ABCDEFGHIJKLMN,4711,Running\n");
  // Process id 12 does not match the file's 4711, so nothing is deleted and the result is 1.
  EXPECT_EQ(Token("job", 12).deleteTokenFile(false), 1);
  EXPECT_TRUE(qvccl::File::exists(File()));
  EXPECT_GT(Token("job", 4711).deleteTokenFile(false), 0);
  EXPECT_FALSE(qvccl::File::exists(File()));
  WriteFile(File(), "garbage\n");
  // A forced delete skips the lookup, so content that cannot be parsed is still removed.
  EXPECT_GT(Token("job", 12).deleteTokenFile(true), 0);
  EXPECT_FALSE(qvccl::File::exists(File()));

  // The token file of a last-run entry goes only with its own token and
  // process id.
  struct Row {
    const char* name;
    std::string workDir;
    const char* task;
    const char* token;
    int32_t pid;
    bool deleted;
  };
  // The last row reaches the same file through "../job" from the job folder. setFilename rejects
  // that task name, so the file stays.
  const Row rows[] = {
      {"its own", dir.path() + "/", "job", kToken, 4711, true},
      {"process id -1", dir.path() + "/", "job", kToken, -1, false},
      {"other process", dir.path() + "/", "job", kToken, 4712, false},
      {"one-character token", dir.path() + "/", "job", "A", 4711, false},
      {"no work directory", "", "job", kToken, 4711, false},
      {"task outside the work directory", dir.path() + "/job/", "../job", kToken, 4711, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    WriteFile(File(), "1,ABCDEFGHIJKLMN,4711,Running\n");
    csl::VScheduleLastRunItem entry(dir.path() + "/");
    entry.m_workDir = r.workDir;
    entry.m_taskName = r.task;
    entry.m_token = r.token;
    entry.m_processId = r.pid;
    csl::RemoveTokenEntry(&entry);
    EXPECT_EQ(qvccl::File::exists(File()), !r.deleted);
  }
  // A null entry changes nothing.
  csl::RemoveTokenEntry(nullptr);
  EXPECT_TRUE(qvccl::File::exists(File()));
}

}  // namespace
