/*
 * Tests for Message's logging entry points, the base Logger and FileLogger, run against shared
 * global state: the default logger, the master switch and the trace. LoggerTest clears the default
 * logger and turns the switch on before each test, then turns the switch and tracing off
 * afterwards. RecordingLogger lets the base class accept or refuse a message and keeps the records
 * it accepted. ThrowingLogger fails on every call to show how failures are contained. Each
 * expected record carries the same time stamp, which comes from the fixture's clock.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "messages/logger.h"
#include "messages/test_clock.h"
#include "platform/client/logwriter.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"

using namespace I18NMessage;

namespace {

// Remembers what it is handed; the base class decides.
class RecordingLogger : public Logger {
 public:
  using Logger::Logger;
  int Log(std::string* record, MessageSeverity severity, bool flag) override {
    int result = Logger::Log(record, severity, flag);
    // Only accepted records are kept, but every severity is stored, so the two vectors can differ
    // in length.
    if (result) records.push_back(*record);
    severities.push_back(severity);
    return result;
  }
  std::vector<std::string> records;
  std::vector<MessageSeverity> severities;
};

class ThrowingLogger : public Logger {
 public:
  // Throws on every call, to check that LogMsg contains the failure while a direct Message::Log
  // lets it through.
  int Log(std::string*, MessageSeverity, bool) override { throw std::runtime_error("log down"); }
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LoggerTest : public FixedClockTest {
 protected:
  void SetUp() override {
    FixedClockTest::SetUp();
    Message::s_defaultLogger = nullptr;
    Logger::s_loggingEnabled = true;
  }
  void TearDown() override {
    Message::s_defaultLogger = nullptr;
    Logger::s_loggingEnabled = false;
    csl::QVTrace::EnableAll(false);
    csl::QVTrace::SetSink(nullptr);
    FixedClockTest::TearDown();
  }
  // The process id suffix keeps test processes running at the same time from sharing a log file.
  std::string TempPath(const std::string& name) {
    return std::string(TEST_BINARY_DIR) + "/" + name + "." + std::to_string(::getpid());
  }
};

// Checks the start-up state that SetUp changes and TearDown partly restores: the switch is off,
// there is no default logger, and the global FileLogger's minimum is INFO.
TEST(LoggerDefaults, LoggingStartsDisabledWithoutADefaultLogger) {
  EXPECT_FALSE(Logger::s_loggingEnabled);
  EXPECT_EQ(Message::s_defaultLogger, nullptr);
  EXPECT_EQ(FileLogger::GetGlobalLogger()->GetMinimumSeverity(), SEVERITY_INFO);
}

TEST_F(LoggerTest, LogMsgWithZeroToFiveParameters) {
  RecordingLogger logger;
  Message::s_defaultLogger = &logger;
  const std::string c = "UTILITY";
  // Each extra argument adds a P element with its type code: "a" gives 0, 2 gives 3, 3.5 gives 4,
  // 4UL gives 7 and DBParameter(9) gives 5.
  EXPECT_EQ(Message::LogMsg(1, c, SEVERITY_ERROR), 1);
  EXPECT_EQ(Message::LogMsg(2, c, SEVERITY_ERROR, "a"), 1);
  EXPECT_EQ(Message::LogMsg(3, c, SEVERITY_ERROR, "a", 2), 1);
  EXPECT_EQ(Message::LogMsg(4, c, SEVERITY_ERROR, "a", 2, 3.5), 1);
  EXPECT_EQ(Message::LogMsg(5, c, SEVERITY_ERROR, "a", 2, 3.5, 4UL), 1);
  EXPECT_EQ(Message::LogMsg(6, c, SEVERITY_ERROR, "a", 2, 3.5, 4UL, DBParameter(9)), 1);
  // The origin is written as O directly after ID. User and function follow T as U and F.
  EXPECT_EQ(Message::LogMsg(7, "origin", c, SEVERITY_WARNING), 1);
  EXPECT_EQ(Message::LogMsg(8, c, "user", "func", SEVERITY_WARNING), 1);
  Message ready(9, c, SEVERITY_INFO, "ready");
  EXPECT_EQ(Message::LogMsg(ready), 1);

  const std::string T = "2023-11-14T22:13:20.123456Z";
  const std::vector<std::string> expected = {
      "<M ID=\"1\" C=\"UTILITY\" S=\"E\" T=\"" + T + "\"></M>\n",
      "<M ID=\"2\" C=\"UTILITY\" S=\"E\" T=\"" + T + "\"><PS><P T=\"0\">a</P></PS></M>\n",
      "<M ID=\"3\" C=\"UTILITY\" S=\"E\" T=\"" + T + "\"><PS><P T=\"0\">a</P><P T=\"3\">2</P></PS></M>\n",
      "<M ID=\"4\" C=\"UTILITY\" S=\"E\" T=\"" + T +
          "\"><PS><P T=\"0\">a</P><P T=\"3\">2</P><P T=\"4\">3.5</P></PS></M>\n",
      "<M ID=\"5\" C=\"UTILITY\" S=\"E\" T=\"" + T +
          "\"><PS><P T=\"0\">a</P><P T=\"3\">2</P><P T=\"4\">3.5</P><P T=\"7\">4</P></PS></M>\n",
      "<M ID=\"6\" C=\"UTILITY\" S=\"E\" T=\"" + T +
          "\"><PS><P T=\"0\">a</P><P T=\"3\">2</P><P T=\"4\">3.5</P><P T=\"7\">4</P><P T=\"5\">9</P></PS></M>\n",
      "<M ID=\"7\" O=\"origin\" C=\"UTILITY\" S=\"W\" T=\"" + T + "\"></M>\n",
      "<M ID=\"8\" C=\"UTILITY\" S=\"W\" T=\"" + T + "\" U=\"user\" F=\"func\"></M>\n",
      "<M ID=\"9\" C=\"UTILITY\" S=\"I\" T=\"" + T + "\"><PS><P T=\"0\">ready</P></PS></M>\n",
  };
  // The comparison is exact, so every record must end in its line feed.
  EXPECT_EQ(logger.records, expected);
}

TEST_F(LoggerTest, NoDefaultLoggerLogsNothing) {
  std::vector<std::string> traced;
  csl::QVTrace::SetSink([&](csl::TraceCategory, const std::string& line) { traced.push_back(line); });
  csl::QVTrace::Enable(csl::tMESSAGE, true);
  // With no default logger nothing is written and 0 is returned. The record still appears in the
  // tMESSAGE trace, after "Message not logged: ".
  EXPECT_EQ(Message::LogMsg(7958, "UTILITY", SEVERITY_ERROR), 0);
  ASSERT_FALSE(traced.empty());
  EXPECT_NE(traced.back().find("Message not logged: <M ID=\"7958\""), std::string::npos);
}

TEST_F(LoggerTest, MinimumSeverityAndMasterSwitch) {
  RecordingLogger logger(SEVERITY_WARNING);
  Message::s_defaultLogger = &logger;
  // Severities are compared as numbers against the minimum. With WARNING (2), INFO (1) is refused,
  // while WARNING and SIXTH (5) pass.
  EXPECT_EQ(Message::LogMsg(1, "C", SEVERITY_INFO), 0);
  EXPECT_EQ(Message::LogMsg(2, "C", SEVERITY_WARNING), 1);
  EXPECT_EQ(Message::LogMsg(3, "C", SEVERITY_SIXTH), 1);
  Logger::s_loggingEnabled = false;
  EXPECT_EQ(Message::LogMsg(4, "C", SEVERITY_FATAL), 0);
  ASSERT_EQ(logger.records.size(), 2u);
  EXPECT_EQ(logger.records[0].substr(0, 11), "<M ID=\"2\" C");

  Logger base;
  std::string record = "x";
  // The switch is still off here, so even FATAL is refused.
  EXPECT_EQ(base.Log(&record, SEVERITY_FATAL, false), 0);
  Logger::s_loggingEnabled = true;
  // The default minimum is INFO, so DEBUG (0) is refused and INFO (1) is accepted.
  EXPECT_EQ(base.Log(&record, SEVERITY_DEBUG, false), 0);
  EXPECT_EQ(base.Log(&record, SEVERITY_INFO, false), 1);
  EXPECT_EQ(base.MergeLog("x"), 0);
}

TEST_F(LoggerTest, FileLoggerWritesThroughTheLogWriter) {
  TestLog log("filelogger.log");
  ASSERT_NE(log.options.handle, nullptr);

  FileLogger logger(SEVERITY_WARNING);
  logger.AttachLogFile(&log.options);
  Message::s_defaultLogger = &logger;
  // FileLogger returns 1 for a refusal as well as for a write, so its return value cannot tell the
  // two apart.
  EXPECT_EQ(Message::LogMsg(1, "C", SEVERITY_INFO), 1);  // refused: 1, nothing written
  EXPECT_EQ(Message::LogMsg(2, "C", SEVERITY_WARNING, "w"), 1);
  // MergeLog writes the text exactly as given, with no record around it.
  EXPECT_EQ(logger.MergeLog("merged\n"), 1);
  Logger::s_loggingEnabled = false;
  EXPECT_EQ(Message::LogMsg(3, "C", SEVERITY_FATAL), 1);
  // Detaching hands back the attached options once and then null. It never frees them.
  EXPECT_EQ(logger.DetachLogFile(), &log.options);
  EXPECT_EQ(logger.DetachLogFile(), nullptr);
  // The log is closed before its text is read.
  log.Close();

  EXPECT_EQ(log.Text(),
            "<M ID=\"2\" C=\"C\" S=\"W\" T=\"2023-11-14T22:13:20.123456Z\"><PS><P T=\"0\">w</P></PS></M>\nmerged\n");
}

TEST_F(LoggerTest, LogWithoutAnyLoggerUsesATemporaryFileLogger) {
  // The temporary logger has no log options: the record goes to the open
  // installation log.
  const std::string path = TempPath("install.log");
  std::remove(path.c_str());
  // Opening the installation log also installs a default logger. Clearing it at the next line
  // makes Log(nullptr) fall back to a temporary FileLogger.
  ASSERT_EQ(batutil_LogOpen(TEST_BINARY_DIR, path.c_str(), 0, false), 1);
  Message::s_defaultLogger = nullptr;  // opening the log installed one
  Message m(10, "C", SEVERITY_INFO);
  EXPECT_EQ(m.Log(nullptr), 1);
  batutil_LogClose();
  // The file must hold exactly one record.
  EXPECT_EQ(ReadFile(path), m.GetString());
  std::remove(path.c_str());
}

TEST_F(LoggerTest, InstallationLogReceivesLogMsgWhileOpen) {
  Logger::s_loggingEnabled = false;
  const std::string path = TempPath("tool.log");
  std::remove(path.c_str());
  ASSERT_EQ(batutil_LogOpen(TEST_BINARY_DIR, path.c_str(), 0, false), 1);
  // Opening the installation log turns the switch on. Closing it clears the default logger and
  // turns the switch off again, so the later LogMsg returns 0 and writes nothing.
  EXPECT_TRUE(Logger::s_loggingEnabled);
  EXPECT_EQ(Message::LogMsg(7960, msg_mod2str(60), SEVERITY_INFO), 1);
  batutil_LogClose();
  EXPECT_EQ(Message::s_defaultLogger, nullptr);
  EXPECT_FALSE(Logger::s_loggingEnabled);
  EXPECT_EQ(Message::LogMsg(7961, msg_mod2str(60), SEVERITY_FATAL), 0);
  // Module 60 is written as the component UTILITY.
  EXPECT_EQ(ReadFile(path), "<M ID=\"7960\" C=\"UTILITY\" S=\"I\" T=\"2023-11-14T22:13:20.123456Z\"></M>\n");

  // An installed logger stays the default while the log is open.
  RecordingLogger mine;
  Message::s_defaultLogger = &mine;
  // A logger that was already installed is neither replaced on open nor cleared on close.
  ASSERT_EQ(batutil_LogOpen(TEST_BINARY_DIR, path.c_str(), 0, false), 1);
  EXPECT_EQ(Message::s_defaultLogger, &mine);
  batutil_LogClose();
  EXPECT_EQ(Message::s_defaultLogger, &mine);
  std::remove(path.c_str());
}

TEST_F(LoggerTest, LogSysMsgLogsTheSystemText) {
  RecordingLogger logger;
  Message::s_defaultLogger = &logger;
  std::vector<std::string> traced;
  csl::QVTrace::SetSink([&](csl::TraceCategory c, const std::string& line) {
    if (c == csl::tSYSERR) traced.push_back(line);
  });
  csl::QVTrace::Enable(csl::tSYSERR, true);
  // A system error becomes message 4101 with severity E, and the text of the code as its only
  // string parameter.
  EXPECT_EQ(Message::LogSysMsg("ORACLE", ENOENT), 1);
  ASSERT_EQ(logger.records.size(), 1u);
  EXPECT_EQ(logger.records[0], "<M ID=\"4101\" C=\"ORACLE\" S=\"E\" T=\"2023-11-14T22:13:20.123456Z\"><PS><P T=\"0\">" +
                                   std::string(std::strerror(ENOENT)) + "</P></PS></M>\n");
  ASSERT_FALSE(traced.empty());
  // The first tSYSERR trace line starts with a stack dump.
  EXPECT_EQ(traced.front().rfind("Stack: ", 0), 0u);
}

TEST_F(LoggerTest, AThrowingLoggerNeverEscapes) {
  ThrowingLogger logger;
  Message::s_defaultLogger = &logger;
  testing::internal::CaptureStderr();
  // LogMsg catches the logger's exception and returns 0. It writes "Message cannot be logged"
  // followed by the record to stderr.
  EXPECT_EQ(Message::LogMsg(7958, "UTILITY", SEVERITY_ERROR, "p"), 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Message cannot be logged<M ID=\"7958\" C=\"UTILITY\" S=\"E\" T=\"2023-11-14T22:13:20.123456Z\">"
                 "<PS><P T=\"0\">p</P></PS></M>\n");

  // With the message trace on, the line goes to the trace instead.
  std::vector<std::string> traced;
  csl::QVTrace::SetSink([&](csl::TraceCategory, const std::string& line) { traced.push_back(line); });
  csl::QVTrace::Enable(csl::tMESSAGE, true);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Message::LogMsg(7958, "UTILITY", SEVERITY_ERROR), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  bool found = false;
  for (const std::string& line : traced) found |= line.rfind("Message cannot be logged<M ID=\"7958\"", 0) == 0;
  EXPECT_TRUE(found);

  // Called directly, Log lets the failure through.
  Message m(1);
  // Only the static LogMsg path contains the failure. Message::Log rethrows.
  EXPECT_THROW(m.Log(&logger), std::runtime_error);
}

TEST_F(LoggerTest, MessageWithLoggerInstallsIt) {
  RecordingLogger logger;
  // Constructing with a logger replaces the global default, and Log() without an argument then
  // uses it.
  Message m(&logger);
  EXPECT_EQ(Message::s_defaultLogger, &logger);
  EXPECT_EQ(m.Log(), 1);
}

}  // namespace
