/*
 * Runs TriggersReader against a fresh data directory. It checks which schedule lines become
 * triggers, in what order, what is logged or traced, and how repeated reads, a missing file and an
 * unopenable path affect the map.
 */
#include "records/trigger_reader.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/client/sysinfo.h"
#include "platform/client/testutil_test.h"
#include "platform/trace/trace_capture_test.h"
#include "records/testkit_test.h"

namespace {

using csl::TriggersReader;

// The agent's data directory is a fresh folder while the test runs.
class TriggersReaderTest : public ::testing::Test {
 protected:
  // The reader's constructor takes its path from this data directory.
  void SetUp() override { prs_setdatadir(dir.path()); }
  // Resets the data directory so that later tests do not see this folder.
  void TearDown() override { prs_setdatadir(""); }
  std::string SchedulePath() const { return dir / "Schedule.Cfg"; }

  static std::vector<std::pair<unsigned, std::string>> Entries(const TriggersReader& reader,
                                                               ScheduleTriggerType::values type) {
    std::vector<std::pair<unsigned, std::string>> out;
    for (const TriggersReader::TriggerInfo& info : reader.GetTriggersForEvent(type)) out.emplace_back(info.count, info.line);
    return out;
  }

  clienttest::TempDir dir;
};

using EntryList = std::vector<std::pair<unsigned, std::string>>;

TEST_F(TriggersReaderTest, ReadsTheScheduleFile) {
  std::filesystem::copy_file(std::string(TESTDATA_DIR) + "/Schedule.Cfg", SchedulePath());
  recordtest::RecordingLogger logger;
  tracetest::TraceCapture trace;
  csl::QVTrace::Enable(csl::tEVENT_TRIGGERS, true);

  TriggersReader reader;
  EXPECT_EQ(reader.GetScheduleFilePath(), SchedulePath());
  // Constructing the reader does not read the file; only LoadTriggers does.
  EXPECT_FALSE(reader.HasTriggers());
  ASSERT_TRUE(reader.LoadTriggers());
  EXPECT_TRUE(reader.HasTriggers());
  // Keeps file order within a type, including a line with a cycle before its trigger word.
  EXPECT_EQ(Entries(reader, ScheduleTriggerType::LOGON),
            (EntryList{{60, "Trigger:LOGON/60 TQ backup mytask"}, {1, "0/8/*/*/* Trigger:LOGON/1 TQ backup second"}}));
  // The disabled line is skipped; the lower-case type is read.
  EXPECT_EQ(Entries(reader, ScheduleTriggerType::SHUTDOWN), (EntryList{{2, "trigger:shutdown/2 TQ backup other"}}));
  EXPECT_TRUE(Entries(reader, ScheduleTriggerType::NONE).empty());

  // The line that is no schedule line is logged; the unknown type traced.
  ASSERT_EQ(logger.Of(4290).size(), 1u);
  EXPECT_NE(logger.Of(4290)[0].find(">not a schedule line<"), std::string::npos);
  // The bad line is the only logged message, and the unknown type is only traced.
  EXPECT_EQ(logger.records.size(), 1u);
  bool traced = false;
  for (const auto& [category, line] : trace.lines) {
    traced |= category == csl::tEVENT_TRIGGERS && line.find("Read invalid trigger REBOOT") != std::string::npos &&
              line.find(SchedulePath()) != std::string::npos;
  }
  EXPECT_TRUE(traced);

  // Loading again starts from an empty map.
  ASSERT_TRUE(reader.LoadTriggers());
  // The count is two, not four, because loading clears the map first.
  EXPECT_EQ(Entries(reader, ScheduleTriggerType::LOGON).size(), 2u);
}

TEST_F(TriggersReaderTest, ReadingTheSameLinesTwiceDoublesThem) {
  recordtest::RecordingLogger logger;
  TriggersReader reader;
  // A line starting with "#" counts as a comment, and a cycle-only line has no trigger type, so
  // none of these adds an entry.
  const std::vector<std::string> disabledOnly = {"#!!Trigger:LOGON/60 TQ backup mytask",
                                                 "30/19/*/*/1-6 TQ backup mytask", "# comment", " \t", "\r"};
  EXPECT_TRUE(reader.ReadTriggersFromSchedule(disabledOnly));
  EXPECT_FALSE(reader.HasTriggers());

  const std::vector<std::string> lines = {"Trigger:LOGON/60 TQ backup a", "Trigger:LOGON/5 TQ backup b"};
  EXPECT_TRUE(reader.ReadTriggersFromSchedule(lines));
  EXPECT_TRUE(reader.ReadTriggersFromSchedule(lines));
  // ReadTriggersFromSchedule appends without clearing, so the same lines appear twice, in order.
  EXPECT_EQ(Entries(reader, ScheduleTriggerType::LOGON), (EntryList{{60, "Trigger:LOGON/60 TQ backup a"},
                                                                 {5, "Trigger:LOGON/5 TQ backup b"},
                                                                 {60, "Trigger:LOGON/60 TQ backup a"},
                                                                 {5, "Trigger:LOGON/5 TQ backup b"}}));
  EXPECT_TRUE(logger.records.empty());
}

TEST_F(TriggersReaderTest, MissingAndUnreadableFiles) {
  recordtest::RecordingLogger logger;
  TriggersReader reader;
  ASSERT_TRUE(reader.ReadTriggersFromSchedule({"Trigger:LOGON/60 TQ backup a"}));
  // Missing: true, and the map is emptied.
  EXPECT_TRUE(reader.LoadTriggers());
  // The line added just before is gone, and a missing file logs nothing.
  EXPECT_FALSE(reader.HasTriggers());
  EXPECT_TRUE(logger.records.empty());

  // A socket at the path exists but cannot be opened (whoever runs the test).
  const std::string path = SchedulePath();
  // Zeroed, so the copied path ends with a NUL.
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // sun_path is small, so a long temporary path would not fit; the test stops instead of binding a
  // cut-off name.
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_TRUE(reader.ReadTriggersFromSchedule({"Trigger:LOGON/60 TQ backup a"}));
  // The path exists, so the file loader is reached and fails. The lines added just before are gone
  // because the map was cleared first.
  EXPECT_FALSE(reader.LoadTriggers());
  EXPECT_FALSE(reader.HasTriggers());
  // The failed load logs 9832 exactly once.
  EXPECT_EQ(logger.Of(9832).size(), 1u);
  close(fd);
}

}  // namespace
