// Test helpers of the record tests: a test-only event kind and its factory,
// a logger that keeps every record, and lock names that are removed again.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/logger.h"
#include "messages/message.h"
#include "messages/recording_logger_test.h"
#include "messages/vi18n_error.h"
#include "platform/client/testutil_test.h"
#include "records/event_record.h"
#include "records/interprocess_mutex.h"
#include "records/record_file.h"

namespace recordtest {

using clienttest::ReadFile;
using clienttest::TempDir;
using clienttest::WriteFile;

// A fresh directory in memory (/dev/shm) when there is one, else beside the
// test: for tests of many processes that sync after every append, where the
// disk's sync time would only slow them down.
class MemoryTempDir {
 public:
  MemoryTempDir() {
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm/recordtest_XXXXXX" : std::string(TEST_BINARY_DIR) + "/tmp_XXXXXX";
    m_path = mkdtemp(base.data());
  }
  ~MemoryTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  std::string operator/(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// An event of the tests: one item "TestEvent" = "<id> <ISO date and time>".
class TestEventRecord : public csl::EventRecord {
 public:
  static constexpr char kKey[] = "TestEvent";

  TestEventRecord() = default;
  TestEventRecord(const std::string& id, const std::string& when) { InsertItem(kKey, id + " " + when); }

  std::string Id() const {
    const std::string value = GetValueStringIfExist(kKey).value_or("");
    return value.substr(0, value.find(' '));
  }
  bool isValid() const override { return !Id().empty(); }
  std::string toLogStr() const override { return "TestEvent=" + Id() + "|"; }
  std::string GetDateTime() const override {
    const std::string value = GetValueStringIfExist(kKey).value_or("");
    const size_t blank = value.find(' ');
    return blank == std::string::npos ? std::string() : value.substr(blank + 1);
  }
  int UploadEvent(vazurar_notificationProxy*, int&) override { return 1; }
  bool IsMyRecord(const std::string& line) const override { return EventRecord::IsMyRecord(kKey, line); }
  using EventRecord::IsMyRecord;
};

class TestEventFactory : public csl::RecordFactory {
 public:
  boost::shared_ptr<csl::Record> BuildNewRecord(std::string line, std::string source) override {
    boost::shared_ptr<TestEventRecord> record(new TestEventRecord());
    if (record->IsMyRecord(line) && record->fromString(line, source)) return record;
    VI18NError(3, 10088, line).LogShow();
    return boost::shared_ptr<csl::Record>();
  }
};

inline boost::shared_ptr<TestEventRecord> Event(const std::string& id,
                                                const std::string& when = "2026-01-01T00:00:00.00+00:00") {
  return boost::shared_ptr<TestEventRecord>(new TestEventRecord(id, when));
}

inline boost::shared_ptr<csl::RecordFactory> Factory() {
  return boost::shared_ptr<csl::RecordFactory>(new TestEventFactory());
}

using RecordingLogger = messagetest::RecordingLogger;

// The lock of a record file, removed from the system before and after.
class LockName {
 public:
  explicit LockName(const std::string& name) : m_name(name) { csl::InterprocessMutex::Remove(m_name); }
  ~LockName() { csl::InterprocessMutex::Remove(m_name); }
  const std::string& name() const { return m_name; }

 private:
  std::string m_name;
};

// A process-unique lock name for tests of the lock alone.
inline std::string UniqueLockName(const std::string& tag) {
  static std::atomic<int> counter{0};
  return "/recordtest." + tag + "." + std::to_string(getpid()) + "." + std::to_string(counter++);
}

// A short wait bound for the test's scope.
class ShortWait {
 public:
  explicit ShortWait(std::chrono::milliseconds bound) { csl::InterprocessMutex::SetWaitTimeout(bound); }
  ~ShortWait() { csl::InterprocessMutex::SetWaitTimeout(std::chrono::milliseconds(-1)); }
};

// Forks n children that run body(index) and end with its result as their
// exit status; gives their process ids.
template <class Body>
std::vector<pid_t> ForkChildren(int n, Body body) {
  std::vector<pid_t> children;
  for (int c = 0; c < n; ++c) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body(c));
    EXPECT_GT(pid, 0);
    if (pid > 0) children.push_back(pid);
  }
  return children;
}

// Waits for every child; each must have exited with 0.
inline void WaitAll(const std::vector<pid_t>& children) {
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

// The parameters of a thrown error as texts.
inline std::vector<std::string> Parameters(const VI18NError& error) {
  std::vector<std::string> texts;
  if (error.GetMessage() != nullptr) {
    for (const auto& p : error.GetMessage()->GetParameters()) texts.push_back(p.GetValue());
  }
  return texts;
}

}  // namespace recordtest
