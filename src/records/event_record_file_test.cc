/*
 * Tests EventRecordFile against files in a temporary directory, with the agent clock pinned so
 * that each event's age is exact. Each helper opens its own EventRecordFile on the same path, so a
 * read-back sees the file on disk rather than a list left in memory. Drops are counted by the
 * 10086 messages that a RecordingLogger saw.
 */
#include "records/event_record_file.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agentbase/convert.h"
#include "platform/client/isotime.h"
#include "platform/client/sysfile.h"
#include "records/testkit_test.h"

namespace {

using namespace recordtest;

// Clock values are in microseconds: one day here, and the fixed now below.
constexpr int64_t kDay = 86400LL * 1000000;
// 2026-06-15T12:00:00Z
constexpr int64_t kNow = 1781524800LL * 1000000;

// The ISO text (the form events carry) of now moved by microseconds.
std::string At(int64_t offset) {
  // The clock is moved only while the local time is read, then put back, so the fixed now holds
  // for the code under test.
  isotime t = NULL_ISOTIME;
  agent_clock::SetNow(kNow + offset);
  dat_lcltime(&t);
  agent_clock::SetNow(kNow);
  return zoze::to_str(t, false);
}

class EventRecordFileTest : public ::testing::Test {
 protected:
  EventRecordFileTest() : path(dir / "unsent.rec"), lock(csl::RecordFile::GetLockName(path)) {
    agent_clock::SetNow(kNow);
  }
  // Unpins the clock so that later tests see the real time.
  ~EventRecordFileTest() override { agent_clock::SetNow(std::nullopt); }

  // Writes events (id, age) in this order.
  void Store(const std::vector<std::pair<std::string, std::string>>& events) {
    // A fresh object that saves, so the file holds exactly these events in this order and replaces
    // whatever an earlier case stored.
    csl::EventRecordFile file(path, Factory());
    ASSERT_TRUE(file.InitializeLock());
    for (const auto& [id, when] : events) ASSERT_TRUE(file.push_back(Event(id, when)));
    ASSERT_TRUE(file.Save());
  }

  std::vector<std::string> Ids(const csl::EventRecordFile& file) {
    std::vector<std::string> ids;
    // Reads Id from each record as a TestEventRecord, in file order.
    for (const auto& r : file.GetRecordFile().GetRecords()) ids.push_back(static_cast<TestEventRecord&>(*r).Id());
    return ids;
  }

  // Loads with the period (0: left at its default) and gives what stayed.
  std::vector<std::string> LoadWith(uint32_t period, size_t* dropped = nullptr) {
    RecordingLogger logger;
    csl::EventRecordFile file(path, Factory());
    // 0 is left out here, though SetExpirationPeriod would ignore it anyway.
    if (period != 0) file.SetExpirationPeriod(period);
    EXPECT_TRUE(file.InitializeLock());
    EXPECT_TRUE(file.Load());
    // One 10086 message is logged per dropped event, so the count is the number dropped.
    if (dropped != nullptr) *dropped = logger.Count(10086);
    return Ids(file);
  }

  TempDir dir;
  std::string path;
  LockName lock;
};

TEST_F(EventRecordFileTest, PeriodIs30DaysUnlessSetAndZeroIsIgnored) {
  csl::EventRecordFile file(path, Factory());
  EXPECT_EQ(file.GetExpirationPeriod(), 30u);
  file.SetExpirationPeriod(0);
  EXPECT_EQ(file.GetExpirationPeriod(), 30u);
  file.SetExpirationPeriod(7);
  EXPECT_EQ(file.GetExpirationPeriod(), 7u);
}

TEST_F(EventRecordFileTest, ExpiryCases) {
  struct Case {
    const char* name;
    uint32_t period;
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<std::string> kept;
  };
  // Events are listed oldest first, as the file keeps them, and only a leading run past the period
  // goes. A younger event at the front keeps an older one behind it, and a future event counts as
  // 0 days old and stops the scan. In the time zone case, the first event names an instant an hour
  // before the second, although its clock text reads later.
  const std::vector<Case> cases = {
      {"older than 30 days go", 0,
       {{"a", At(-40 * kDay)}, {"b", At(-31 * kDay)}, {"c", At(-29 * kDay)}}, {"c"}},
      {"exactly the period stays", 0, {{"a", At(-30 * kDay)}, {"b", At(-1)}}, {"a", "b"}},
      {"one second more than 31 days goes", 0, {{"a", At(-31 * kDay - 1000000)}}, {}},
      {"period 7", 7, {{"a", At(-8 * kDay)}, {"b", At(-7 * kDay)}}, {"b"}},
      {"older events behind a younger one stay", 0,
       {{"a", At(-1 * kDay)}, {"b", At(-90 * kDay)}}, {"a", "b"}},
      {"future events stay", 0, {{"a", At(400 * kDay)}, {"b", At(-90 * kDay)}}, {"a", "b"}},
      {"unreadable dates go", 0,
       {{"a", "yesterday"}, {"b", "2026-06-14T12:00:00.000000Z"}, {"c", At(-2 * kDay)}}, {"c"}},
      {"other time zones count by instant", 0,
       {{"a", "2026-05-15T12:30:00.00+01:00"}, {"b", "2026-05-15T11:30:00.00-01:00"}}, {"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second load, with 365 days, drops none of these ages, so it shows what the first load
    // saved.
    Store(c.events);
    size_t dropped = 0;
    EXPECT_EQ(LoadWith(c.period, &dropped), c.kept);
    EXPECT_EQ(dropped, c.events.size() - c.kept.size());
    // The file lost them too.
    EXPECT_EQ(LoadWith(365), c.kept);
  }
}

TEST_F(EventRecordFileTest, ALoadThatDropsNothingDoesNotRewriteTheFile) {
  Store({{"a", At(-kDay)}});
  struct stat before, after;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  EXPECT_EQ(LoadWith(0), std::vector<std::string>{"a"});
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  // An unchanged inode and modification time show that Load did not save.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST_F(EventRecordFileTest, AMissingFileLoadsEmptyAndIsNotCreated) {
  csl::EventRecordFile file(path, Factory());
  ASSERT_TRUE(file.InitializeLock());
  // A missing file is a successful load of nothing, reported as last error 1 with a size of -1.
  EXPECT_TRUE(file.Load());
  EXPECT_EQ(file.GetLastError(), 1);
  EXPECT_TRUE(file.empty());
  EXPECT_EQ(file.GetFileSize(), -1);
  EXPECT_FALSE(doesFileExist(path.c_str()));
}

TEST_F(EventRecordFileTest, QueueOperations) {
  csl::EventRecordFile producer(path, Factory());
  // An invalid record is refused before anything is written.
  EXPECT_FALSE(producer.push_back(Event("")));  // not valid
  ASSERT_TRUE(producer.push_back(Event("a", At(-kDay))));
  ASSERT_TRUE(producer.InitializeLock());
  // Two objects append one event each, so the file then holds a before b.
  ASSERT_TRUE(producer.Append());
  csl::EventRecordFile second(path, Factory());
  ASSERT_TRUE(second.push_back(Event("b", At(-kDay))));
  ASSERT_TRUE(second.InitializeLock());
  ASSERT_TRUE(second.Append());

  csl::EventRecordFile consumer(path, Factory());
  ASSERT_TRUE(consumer.InitializeLock());
  // The consumer holds the lock itself, so its load, removal and save form one step.
  csl::InterprocessMutexScopedLock hold(consumer.GetLock());
  ASSERT_TRUE(consumer.LoadWithoutLock());
  ASSERT_EQ(consumer.GetNumberOfEvents(), 2u);
  auto oldest = consumer.GetOldestEvent();
  ASSERT_TRUE(oldest);
  EXPECT_EQ(oldest->toLogStr(), "TestEvent=a|");
  consumer.RemoveOldestEvent();
  ASSERT_TRUE(consumer.SaveWithoutLock());
  // After a is removed, the file is 256 bytes, plus b's line, plus one byte after it.
  EXPECT_EQ(consumer.GetFileSize(), static_cast<int64_t>(256 + Event("b", At(-kDay))->toString().size() + 1));
  // Released before LoadWith, whose Load takes the same file's lock.
  hold.unlock();
  EXPECT_EQ(LoadWith(0), std::vector<std::string>{"b"});
}

TEST_F(EventRecordFileTest, ALoadThatFailsDropsAndSavesNothing) {
  const std::string content = "not a record file";
  WriteFile(path, content);
  csl::EventRecordFile file(path, Factory());
  ASSERT_TRUE(file.InitializeLock());
  RecordingLogger logger;
  // A file that is not a record file fails with last error 2, and the content check shows that
  // nothing was saved over it.
  EXPECT_FALSE(file.Load());
  EXPECT_EQ(file.GetLastError(), 2);
  EXPECT_EQ(ReadFile(path), content);
}

}  // namespace
