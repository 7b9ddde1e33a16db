/*
 * Tests the browse adapter against the simulated database. Each case writes connection slots into
 * a token-file configuration, runs initialize, and then checks either the simulator's journal of
 * sessions and log-offs or the exception thrown. SetUp adds a TEST service to the local listener
 * so that a second database can be reached. Logins counts the journal's session entries with code
 * 0.
 */
#include "oracle/browse_adapter.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "oracle/plugin_exception.h"
#include "oracle/test_support.h"
#include "platform/plugins/agent_services.h"

using OraclePlugin::OracleBrowseAdapter;
using oci::sim::JournalEntry;

namespace {

class BrowseTest : public oracle_test::SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // A second service on the local listener.
    auto st = BaseState();
    st.listeners[0].services.push_back("TEST");
    Install(st);
  }
  void Configure(int k, const std::string& database, const std::string& user, const std::string& password) {
    // Slot k uses the database, user and password tokens 12120+k, 12130+k and 12140+k, the same
    // numbers the adapter reads.
    config.Set(12120 + k, database);
    config.Set(12130 + k, user);
    config.Set(12140 + k, password, true);
  }
  // Successful SYSDBA sessions begun.
  size_t Logins() const {
    size_t n = 0;
    // Failed logins carry a non-zero code and are not counted.
    for (const auto& e : db->Journal()) n += e.kind == JournalEntry::Session && e.code == 0;
    return n;
  }
  Plugins::TokenFileConfig config;
};

TEST_F(BrowseTest, TwoDatabasesGiveFourLogins) {
  Configure(0, "ORCL", "SYS", "s3cret");
  Configure(1, "TEST:1521", "SYS", "s3cret");
  Configure(3, "ORCL", "SYS", "wrong");  // after the gap: never looked at
  OracleBrowseAdapter browse;
  browse.initialize(&config, nullptr, BackupBrowseType::values{});
  // Two slots tested twice each give four logins. Slot 3 sits after the empty slot 2, so its wrong
  // password is never tried.
  EXPECT_EQ(Logins(), 4u);
  size_t logoffs = 0;
  for (const auto& e : db->Journal()) logoffs += e.kind == JournalEntry::Logoff;
  EXPECT_EQ(logoffs, 4u);
  EXPECT_FALSE(browse.HasCachedError());
  // Each test's connector switches NLS_LANG off again.
  const char* nls = std::getenv("NLS_LANG");
  EXPECT_TRUE(nls == nullptr || *nls == '\0');
}

TEST_F(BrowseTest, GapAtTheStartTestsNothing) {
  Configure(1, "ORCL", "SYS", "s3cret");
  OracleBrowseAdapter browse;
  browse.initialize(&config, nullptr, BackupBrowseType::values{});
  // The first call stops at the empty slot 0 and the second at the null configuration; neither
  // reaches the database.
  browse.initialize(nullptr, nullptr, BackupBrowseType::values{});
  EXPECT_TRUE(db->Journal().empty());
}

TEST_F(BrowseTest, WrongPasswordThrowsTheOracleMessage) {
  Configure(0, "ORCL", "SYS", "wrong");
  OracleBrowseAdapter browse;
  try {
    browse.initialize(&config, nullptr, BackupBrowseType::values{});
    FAIL() << "no exception";
  } catch (const Plugins::I18NPluginException& e) {
    EXPECT_EQ(e.GetSeverity(), Plugins::PluginException::SEVERITY_ERROR);
    // A failure in the first test passes on the Oracle layer's own message instead of the
    // adapter's backup-failed message.
    EXPECT_EQ(e.GetMessage().GetId(), 6390);  // the Oracle layer's message
    EXPECT_EQ(e.GetMessage().GetSeverity(), I18NMessage::SEVERITY_ERROR);
    EXPECT_NE(e.GetMessage().GetString().find("ORA-01017"), std::string::npos);
  }
  EXPECT_FALSE(browse.HasCachedError());
}

TEST_F(BrowseTest, FailureOfTheSecondTestIsCached) {
  Configure(0, "ORCL", "SYS", "s3cret");
  // Version query of the second connection fails.
  db->InjectFault({"SELECT version FROM v$instance", false, 2, false, 1034});
  OracleBrowseAdapter browse;
  try {
    browse.initialize(&config, nullptr, BackupBrowseType::values{});
    FAIL() << "no exception";
  } catch (const Plugins::I18NPluginException& e) {
    EXPECT_EQ(e.GetMessage().GetId(), 6387);
    EXPECT_EQ(e.GetSeverity(), Plugins::PluginException::SEVERITY_FATAL);
    EXPECT_EQ(e.GetMessage().GetSeverity(), I18NMessage::SEVERITY_FATAL);
  }
  EXPECT_TRUE(browse.HasCachedError());
  EXPECT_EQ(browse.cached_error_message_id(), 6387);
  EXPECT_EQ(browse.cached_error_module(), 86);
  EXPECT_EQ(browse.cached_error_severity(), 2);
  // ClearErrorCache resets the flag and all three cached values to zero.
  browse.ClearErrorCache();
  EXPECT_FALSE(browse.HasCachedError());
  EXPECT_EQ(browse.cached_error_message_id(), 0);
}

TEST_F(BrowseTest, NothingToBrowseAndLoggerRules) {
  OracleBrowseAdapter browse;
  Plugins::SERVER_INFO server{};
  EXPECT_FALSE(browse.getNextServer(true, &server));
  EXPECT_EQ(browse.getNextObject(true, "/"), nullptr);
  EXPECT_EQ(browse.getNextObject(false, nullptr), nullptr);

  oracle_test::RecordingLogger other;
  Plugins::SimpleLogService service(&other);
  browse.setLogService(&service);
  EXPECT_EQ(I18NMessage::Message::s_defaultLogger, &other);
  // The null service is stored, but the default logger keeps its earlier value.
  browse.setLogService(nullptr);  // does not switch logging off
  EXPECT_EQ(I18NMessage::Message::s_defaultLogger, &other);
}

}  // namespace
