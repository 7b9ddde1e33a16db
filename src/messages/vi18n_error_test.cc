/*
 * Tests VI18NError and VI18NConnError: construction, copying, both thrown forms and logging. The
 * fixture redirects the default logger to CapturingLogger, which records each record and severity
 * and returns 1. This makes LogShow's return value and output comparable with golden records
 * stamped with the fixed timestamp T. SetUp enables logging and installs the logger; TearDown
 * undoes both, because these are process-wide statics. The last test exercises the shared
 * last-connection-error state and clears it on both ends.
 */
#include "messages/vi18n_error.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "messages/logger.h"
#include "messages/test_clock.h"
#include "messages/vi18n_conn_error.h"
#include "platform/client/logwriter.h"
#include "platform/client/sysinfo.h"

using namespace I18NMessage;

namespace {

class CapturingLogger : public Logger {
 public:
  // Returns 1 per record, which is the value LogShow is expected to pass back.
  int Log(std::string* record, MessageSeverity severity, bool) override {
    records.push_back(*record);
    severities.push_back(severity);
    return 1;
  }
  std::vector<std::string> records;
  std::vector<MessageSeverity> severities;
};

class VI18NErrorTest : public FixedClockTest {
 protected:
  void SetUp() override {
    FixedClockTest::SetUp();
    Message::s_defaultLogger = &logger;
    Logger::s_loggingEnabled = true;
  }
  void TearDown() override {
    // Resets the static pointer so no later test logs through this fixture's destroyed logger.
    Message::s_defaultLogger = nullptr;
    Logger::s_loggingEnabled = false;
    FixedClockTest::TearDown();
  }
  CapturingLogger logger;
};

const std::string T = "2023-11-14T22:13:20.123456Z";

TEST_F(VI18NErrorTest, CarriesAMessageOfTheModule) {
  struct Row {
    const char* name;
    VI18NError error;
    std::string record;
  };
  // Module 3 appears as component AGENT and 60 as UTILITY. Strings get parameter type 0, ints 3
  // and unsigned longs 7. In the third row the int 4 cannot convert implicitly to the severity
  // enum. It therefore becomes parameter 0, and the severity stays I.
  const Row rows[] = {
      {"module and number", VI18NError(3, 7507), "<M ID=\"7507\" C=\"AGENT\" S=\"I\" T=\"" + T + "\"></M>\n"},
      {"severity", VI18NError(60, 7959, SEVERITY_FATAL, "dir/"),
       "<M ID=\"7959\" C=\"UTILITY\" S=\"F\" T=\"" + T + "\"><PS><P T=\"0\">dir/</P></PS></M>\n"},
      {"parameters without severity", VI18NError(60, 8377, 4, "lock"),
       "<M ID=\"8377\" C=\"UTILITY\" S=\"I\" T=\"" + T + "\"><PS><P T=\"3\">4</P><P T=\"0\">lock</P></PS></M>\n"},
      {"four parameters", VI18NError(3, 10082, "a", "b", "c", "ToEventRecord"),
       "<M ID=\"10082\" C=\"AGENT\" S=\"I\" T=\"" + T +
           "\"><PS><P T=\"0\">a</P><P T=\"0\">b</P><P T=\"0\">c</P><P T=\"0\">ToEventRecord</P></PS></M>\n"},
      {"severity and three", VI18NError(3, 6085, SEVERITY_INFO, "path", 12, "line"),
       "<M ID=\"6085\" C=\"AGENT\" S=\"I\" T=\"" + T +
           "\"><PS><P T=\"0\">path</P><P T=\"3\">12</P><P T=\"0\">line</P></PS></M>\n"},
      {"64-bit", VI18NError(60, 10393, 5UL, 4UL),
       "<M ID=\"10393\" C=\"UTILITY\" S=\"I\" T=\"" + T + "\"><PS><P T=\"7\">5</P><P T=\"7\">4</P></PS></M>\n"},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(r.error.IsError()) << r.name;
    ASSERT_NE(r.error.GetMessage(), nullptr) << r.name;
    EXPECT_EQ(r.error.GetMessage()->GetString(), r.record) << r.name;
    EXPECT_EQ(r.error.GetNumber(), r.error.GetMessage()->GetId()) << r.name;
  }
  EXPECT_EQ(rows[1].error.GetModule(), 60);
}

TEST_F(VI18NErrorTest, NoErrorState) {
  VI18NError none;
  EXPECT_FALSE(none.IsError());
  EXPECT_EQ(none.GetMessage(), nullptr);
  EXPECT_EQ(none.GetNumber(), 0);
  // Without an error, LogShow logs nothing and returns 0.
  EXPECT_EQ(none.LogShow(), 0);
  EXPECT_TRUE(logger.records.empty());
  // Assigning an error makes it one (the tool's caught error).
  none = VI18NError(60, 7958, SEVERITY_ERROR);
  EXPECT_TRUE(none.IsError());
  EXPECT_EQ(none.GetNumber(), 7958);
}

TEST_F(VI18NErrorTest, ThrownByValueAndByPointer) {
  // The lambda copies the caught error out before the pointer is deleted. The copy must therefore
  // own its message.
  auto catchBoth = [](auto thrower) -> VI18NError {
    VI18NError caught;
    try {
      thrower();
    } catch (VI18NError* e) {
      caught = *e;
      delete e;
    } catch (VI18NError& e) {
      caught = e;
    }
    return caught;
  };
  VI18NError byValue = catchBoth([] { throw VI18NError(60, 7959, SEVERITY_FATAL, "x"); });
  VI18NError byPointer = catchBoth([] { throw new VI18NError(60, 7947, SEVERITY_ERROR, "upgrade"); });
  EXPECT_EQ(byValue.GetNumber(), 7959);
  EXPECT_EQ(byPointer.GetNumber(), 7947);
  EXPECT_EQ(byPointer.GetMessage()->GetParameters()[0].GetValue(), "upgrade");

  // Caught through the base, as callers of the vault library do.
  try {
    // Caught as VError*, the wrapping constructor still recovers module 96 and number 1 through
    // the dynamic type.
    throw static_cast<VError*>(new VI18NError(96, 1, "f"));
  } catch (VError* e) {
    VI18NError wrapped(*e);
    EXPECT_EQ(wrapped.GetNumber(), 1);
    EXPECT_EQ(wrapped.GetModule(), 96);
    delete e;
  }
}

TEST_F(VI18NErrorTest, CopiesOwnTheirMessage) {
  // The original is deleted before the copy is read, and the error is then assigned to itself
  // through a reference. The final check shows the copies hold distinct messages.
  auto* original = new VI18NError(60, 8222, "source", "piece");
  VI18NError copy(*original);
  delete original;
  EXPECT_EQ(copy.GetMessage()->GetParameters()[1].GetValue(), "piece");
  VI18NError assigned;
  assigned = copy;
  const VI18NError& same = assigned;
  assigned = same;
  EXPECT_EQ(assigned.GetMessage()->GetString(), copy.GetMessage()->GetString());
  EXPECT_NE(assigned.GetMessage(), copy.GetMessage());
}

TEST_F(VI18NErrorTest, LogShowThroughTheDefaultLogger) {
  VI18NError e(3, 10082, "s", "b", "a", "ToEventRecord");
  // An empty origin leaves the record as it is; "scheduler" adds an O attribute. The last call
  // overrides the severity, and the checks after it show the stored message keeps its own origin
  // and severity.
  EXPECT_EQ(e.LogShow(nullptr, ""), 1);
  EXPECT_EQ(e.LogShow(), 1);
  EXPECT_EQ(e.LogShow(nullptr, "scheduler"), 1);
  EXPECT_EQ(e.LogShow(SEVERITY_WARNING), 1);
  ASSERT_EQ(logger.records.size(), 4u);
  EXPECT_EQ(logger.records[0], e.GetMessage()->GetString());
  EXPECT_EQ(logger.records[1], e.GetMessage()->GetString());
  EXPECT_NE(logger.records[2].find(" O=\"scheduler\""), std::string::npos);
  EXPECT_EQ(logger.severities[3], SEVERITY_WARNING);
  // Showing does not change the error.
  EXPECT_EQ(e.GetMessage()->GetOrigin(), "");
  EXPECT_EQ(e.GetMessage()->GetSeverity(), SEVERITY_INFO);
}

TEST_F(VI18NErrorTest, LogShowToLogOptions) {
  TestLog log("vi18n.log");
  ASSERT_NE(log.options.handle, nullptr);
  VI18NError e(79, 4145, "/etc/pins");
  // With log options given, the record goes to the log file and never to the default logger.
  EXPECT_EQ(e.LogShow(&log.options, ""), 1);
  log.Close();
  EXPECT_EQ(log.Text(), e.GetMessage()->GetString());
  EXPECT_TRUE(logger.records.empty());
}

TEST_F(VI18NErrorTest, TextOnlyErrorIsShownWithItsText) {
  // A VError with text and code 28 carries no message. It is logged as message 0 of "NONE" with
  // severity E, and "<" and ">" are escaped in the record.
  VI18NError wrapped{VError(VString("no <space>"), 28)};
  EXPECT_TRUE(wrapped.IsError());
  EXPECT_EQ(wrapped.GetMessage(), nullptr);
  EXPECT_EQ(wrapped.LogShow(), 1);
  ASSERT_EQ(logger.records.size(), 1u);
  EXPECT_EQ(logger.records[0],
            "<M ID=\"0\" C=\"NONE\" S=\"E\" T=\"" + T + "\"><PS><P T=\"0\">no &lt;space&gt;</P></PS></M>\n");
}

TEST_F(VI18NErrorTest, LogShowNeverThrows) {
  class Throwing : public Logger {
   public:
    // This logger throws on every record, and LogShow must turn that into a result of 0.
    int Log(std::string*, MessageSeverity, bool) override { throw 1; }
  } throwing;
  Message::s_defaultLogger = &throwing;
  testing::internal::CaptureStderr();
  EXPECT_EQ(VI18NError(3, 1).LogShow(), 0);
  EXPECT_EQ(VI18NError(3, 1).LogShow(SEVERITY_ERROR), 0);
  testing::internal::GetCapturedStderr();
}

// Handlers of the client library's errors catch its connection error, in
// both thrown forms, and log its catalog message.
TEST_F(VI18NErrorTest, ConnectionErrorIsAClientLibraryError) {
  // The record has no parameter list because the error was built without parameters.
  const std::string record = "<M ID=\"8155\" C=\"CERTIFICATE\" S=\"E\" T=\"" + T + "\"></M>\n";
  try {
    throw VI18NConnError(99999, 79, 8155, SEVERITY_ERROR);
  } catch (VI18NError& e) {
    EXPECT_EQ(e.GetNumber(), 8155);
    EXPECT_EQ(e.GetModule(), 79);
    EXPECT_EQ(e.GetMessage()->GetString(), record);
    EXPECT_EQ(e.LogShow(), 1);
    auto* conn = dynamic_cast<VI18NConnError*>(&e);
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(conn->GetConnectionCode(), 99999);
  }
  try {
    throw VI18NConnError(99999, 79, 8155);
  } catch (VError& e) {
    EXPECT_TRUE(e.IsError());
    EXPECT_EQ(e.LogShow(), 1);
  }
  try {
    throw static_cast<VI18NError*>(new VI18NConnError(7, 21, 4103, SEVERITY_WARNING));
  } catch (VI18NError* e) {
    EXPECT_EQ(e->LogShow(), 1);
    // The implicit copy of VI18NConnError keeps the connection code 7.
    EXPECT_EQ(VI18NConnError(*dynamic_cast<VI18NConnError*>(e)).GetConnectionCode(), 7);
    delete e;
  }
  // All three catches logged through the default logger, and the pointer-thrown error kept its
  // warning severity.
  ASSERT_EQ(logger.records.size(), 3u);
  EXPECT_EQ(logger.records[0], record);
  EXPECT_EQ(logger.records[1], record);
  EXPECT_EQ(logger.severities[2], SEVERITY_WARNING);
}

TEST_F(VI18NErrorTest, LastConnectionErrorAsAParameter) {
  I18N_clntxxx_clear_error();
  EXPECT_EQ(I18N_clntxxx_error().GetValue(), kNoConnectionErrorText);
  I18N_clntxxx_set_error(111, "Connection refused by vault 10.0.0.5:2546");
  // The second call replaces the first, so only code 104 and its description are reported.
  I18N_clntxxx_set_error(104, "Connection reset by peer <vault>");
  // The last recorded error, escaped in the record like any text.
  Message::LogMsg(4103, msg_mod2str(21), SEVERITY_ERROR, I18N_clntxxx_error());
  ASSERT_EQ(logger.records.size(), 1u);
  EXPECT_NE(logger.records[0].find("<P T=\"0\">Connection reset by peer &lt;vault&gt; (104)</P>"), std::string::npos)
      << logger.records[0];
  // The recorded error is process-wide, so it is cleared again to leave no state for other tests.
  I18N_clntxxx_clear_error();
  EXPECT_EQ(I18N_clntxxx_error().GetValue(), kNoConnectionErrorText);
}

}  // namespace
