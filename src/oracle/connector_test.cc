/*
 * Covers connect-string building, the alias list, login and connect, and the connector's
 * single-value and list readers, mostly against the simulated database from SimTest. HostName
 * replaces the reader that the connector uses for the local host name, so alias expansion can be
 * checked with a known name or with an unreadable one. ReaderTest connects once in SetUp and
 * clears the journal and logger, so each test sees only its own statements and log records. Error
 * tests inject a fault by statement prefix and check the inner message id, the code kept in
 * m_lastError and the exception's text.
 */
#include "oracle/oracle_connector.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "oracle/test_support.h"

using namespace OraclePlugin;
using oci::sim::JournalEntry;
using oracle_test::SimTest;

namespace {

// A null name installs a reader that fails. Otherwise the name is copied into the lambda, so it
// outlives the argument.
void HostName(const char* name) {
  if (name == nullptr) {
    OraclePlugin::testing::SetHostNameReader([](std::string&) { return false; });
  } else {
    std::string n = name;
    OraclePlugin::testing::SetHostNameReader([n](std::string& out) {
      out = n;
      return true;
    });
  }
}

// The C string "\\\\db1" is two backslashes before db1, and that form becomes "//db1". A bare
// name, or a name with only a port, gets localhost as its host. An empty name still yields
// "//localhost/".
TEST(ConnectStringTest, Table) {
  struct Case {
    const char* database;
    const char* connect;
  } cases[] = {
      {"ORCL", "//localhost/ORCL"},
      {"ORCL:1522", "//localhost:1522/ORCL"},
      {"\\\\db1:1521/ORCL", "//db1:1521/ORCL"},
      {"\\\\dbhost/svc", "//dbhost/svc"},
      {"", "//localhost/"},
  };
  for (const auto& c : cases) EXPECT_EQ(OracleConnector::ConnectString(c.database), c.connect) << c.database;
  // An empty host becomes localhost, and an empty port is left out along with its colon.
  EXPECT_EQ(OracleConnector::EasyConnectURI("ORCL", "", ""), "//localhost/ORCL");
  EXPECT_EQ(OracleConnector::EasyConnectURI("ORCL", "db1", "1521"), "//db1:1521/ORCL");
  EXPECT_EQ(OracleConnector::EasyConnectURI("", "db1", ""), "//db1/");
}

TEST(ConnectStringTest, Aliases) {
  struct Case {
    const char* host;  // null: the host name cannot be read
    const char* connect;
    std::vector<std::string> aliases;
  } cases[] = {
      {nullptr, "//localhost/ORCL", {"//localhost/ORCL"}},
      {"dbsrv", "//localhost/ORCL", {"//localhost/ORCL", "//dbsrv/ORCL"}},
      {"dbsrv", "//LOCALHOST/ORCL", {"//LOCALHOST/ORCL", "//localhost/ORCL", "//dbsrv/ORCL"}},
      {"dbsrv", "//dbsrv:1522/ORCL", {"//dbsrv:1522/ORCL", "//localhost:1522/ORCL"}},
      {"dbsrv", "//127.0.0.1:1521/ORCL", {"//127.0.0.1:1521/ORCL", "//localhost:1521/ORCL", "//dbsrv:1521/ORCL"}},
      // A remote database never falls back to a local listener.
      {"dbsrv", "//db1:1521/ORCL", {"//db1:1521/ORCL"}},
      {"dbsrv", "//db1/", {"//db1/"}},
      {"dbsrv", "//db1:1521", {"//db1:1521/"}},
      {"dbsrv", "//:1521/ORCL", {"//localhost:1521/ORCL", "//dbsrv:1521/ORCL"}},
  };
  OracleConnector c(nullptr);
  for (const auto& k : cases) {
    HostName(k.host);
    std::vector<std::string> list{"stale"};
    c.getAliases(k.connect, list);
    EXPECT_EQ(list, k.aliases) << k.connect;
  }
  // Restores the default host name reader so that later tests are unaffected.
  OraclePlugin::testing::SetHostNameReader(nullptr);
  EXPECT_TRUE(c.isSysdbaPrivGranted());
}

class ConnectorTest : public SimTest {};

// Each version maps to a number built from its first four fields as a*10000 + b*1000 + c*100 +
// d*10, so 11.2.0.4.0 gives 110000 + 2000 + 0 + 40 = 112040.
TEST_F(ConnectorTest, ConnectReadsVersionSidAndMode) {
  struct Case {
    const char* version;
    int number;
  } cases[] = {{"19.0.0.0.0", 190000}, {"11.2.0.4.0", 112040}, {"10.2.0.5.0", 102050}};
  for (const auto& k : cases) {
    db->Update([&](oci::sim::State& st) { st.version = k.version; });
    logger.records.clear();
    {
      OracleConnector c(nullptr);
      // NLS_LANG is set to .AL32UTF8 while the connector lives and is empty again after it is
      // destroyed.
      EXPECT_STREQ(getenv("NLS_LANG"), ".AL32UTF8");
      EXPECT_TRUE(c.connect("SYS", "s3cret", "//localhost/ORCL", ORA_PRIV_SYSDBA));
      EXPECT_EQ(c.dbVersion, k.number);
      EXPECT_EQ(c.m_sid, "ORCL");
      EXPECT_FALSE(c.readOnly);
      EXPECT_TRUE(c.m_connected);
      // One 8898 record carries the version number and the ORACLE component, and one 8899 record
      // follows.
      ASSERT_EQ(logger.Count(8898), 1u);
      EXPECT_NE(logger.records[0].find(">" + std::to_string(k.number) + "<"), std::string::npos);
      EXPECT_NE(logger.records[0].find("C=\"ORACLE\""), std::string::npos);
      EXPECT_EQ(logger.Count(8899), 1u);
      c.disconnect();
      EXPECT_FALSE(c.m_connected);
      EXPECT_FALSE(c.m_loggedIn);
      // Disconnecting an already disconnected connector throws oci::Error.
      EXPECT_THROW(c.disconnect(), oci::Error);
    }
    EXPECT_STREQ(getenv("NLS_LANG"), "");
  }
}

TEST_F(ConnectorTest, ReadOnlyStaysOnceSeen) {
  db->Update([](oci::sim::State& st) { st.openMode = "READ ONLY"; });
  OracleConnector c(nullptr);
  c.connect(std::string("SYS"), std::string("s3cret"), std::string("//localhost/ORCL"), ORA_PRIV_SYSDBA);
  EXPECT_TRUE(c.readOnly);
  db->Update([](oci::sim::State& st) { st.openMode = "READ WRITE"; });
  // Once readOnly is set, a later connect does not clear it. A connect while logged in opens no
  // second session, so the journal holds a single Session entry.
  c.connect("SYS", "s3cret", "//localhost/ORCL", ORA_PRIV_SYSDBA);  // logged in: reads again only
  EXPECT_TRUE(c.readOnly);
  size_t sessions = 0;
  for (const auto& e : db->Journal()) sessions += e.kind == JournalEntry::Session ? 1 : 0;
  EXPECT_EQ(sessions, 1u);
}

TEST_F(ConnectorTest, SecondVariantAttaches) {
  db->Update([](oci::sim::State& st) { st.listeners = {{"localhost", 1522, {"ORCL"}}}; });
  HostName("dbsrv");
  OracleConnector c(nullptr);
  EXPECT_TRUE(c.login("SYS", "s3cret", "//127.0.0.1:1522/ORCL", ORA_PRIV_SYSDBA));
  // The login succeeds, yet m_lastError still holds the first attach's ORA-12541, with the connect
  // string as its statement and the user as its variable.
  EXPECT_EQ(c.m_lastError.code(), 12541);
  EXPECT_EQ(c.m_lastError.statement(), "//127.0.0.1:1522/ORCL");
  EXPECT_EQ(c.m_lastError.variable(), "SYS");
  std::vector<std::string> attaches;
  for (const auto& e : db->Journal())
    if (e.kind == JournalEntry::Attach) attaches.push_back(e.text);
  EXPECT_EQ(attaches, (std::vector<std::string>{"//127.0.0.1:1522/ORCL", "//localhost:1522/ORCL"}));
}

TEST_F(ConnectorTest, RefusedLogins) {
  HostName("dbsrv");
  struct Case {
    const char* user;
    const char* password;
    const char* connect;
    _eOraPriv priv;
    int code;
  } cases[] = {
      {"SYS", "wrong", "//localhost/ORCL", ORA_PRIV_SYSDBA, 1017},
      {"SCOTT", "tiger", "//localhost/ORCL", ORA_PRIV_SYSDBA, 1031},
      {"SYS", "s3cret", "//localhost:1599/ORCL", ORA_PRIV_SYSDBA, 12541},
      {"SYS", "s3cret", "//db1:1521/ORCL", ORA_PRIV_SYSDBA, 12541},
      {"", "", "//localhost/ORCL", ORA_PRIV_SYSDBA, 1017},
  };
  for (const auto& k : cases) {
    OracleConnector c(nullptr);
    // login only reports false. connect raises 6390 wrapping 6364, and its errorText starts with
    // the five-digit code, so 1017 appears as "ORA-01017".
    EXPECT_FALSE(c.login(k.user, k.password, k.connect, k.priv)) << k.user;
    EXPECT_EQ(c.m_lastError.code(), k.code) << k.user;
    try {
      c.connect(k.user, k.password, k.connect, k.priv);
      ADD_FAILURE() << "connect did not throw";
    } catch (const OracleException& e) {
      I18NMessage::Message m = e.getI18NExMessage();
      EXPECT_EQ(m.GetId(), 6390);
      ASSERT_NE(m.GetParameters()[0].GetMessage(), nullptr);
      EXPECT_EQ(m.GetParameters()[0].GetMessage()->GetId(), 6364);
      EXPECT_EQ(e.errorText.find("ORA-" + std::string(5 - std::to_string(k.code).size(), '0') +
                                 std::to_string(k.code)), 0u) << e.errorText;
      // The password never travels with the error.
      if (*k.password) {
        EXPECT_EQ(e.getExMessage().find(k.password), std::string::npos);
      }
    }
  }
  // The empty user never reached the database.
  for (const auto& e : db->Journal()) EXPECT_NE(e.text, " AS SYSDBA");
  // An ordinary session of SCOTT is allowed.
  OracleConnector c(nullptr);
  // Without SYSDBA, the same user that was refused above can connect.
  EXPECT_TRUE(c.connect("SCOTT", "tiger", "//localhost/ORCL", ORA_PRIV_NONE));
}

TEST_F(ConnectorTest, FailedFirstReadsKeepTheSession) {
  struct Case {
    const char* statement;
    int message;
  } cases[] = {{"SELECT version FROM v$instance", 6362},
               {"SELECT instance_name FROM v$instance", 6361},
               {"SELECT open_mode FROM v$database", 6363}};
  // When a first read after logon fails, its own message and statement are raised. The connector
  // is left logged in but not connected.
  for (const auto& k : cases) {
    db->InjectFault({k.statement, false, 1, false, 3113});
    OracleConnector c(nullptr);
    try {
      c.connect("SYS", "s3cret", "//localhost/ORCL", ORA_PRIV_SYSDBA);
      ADD_FAILURE();
    } catch (const OracleException& e) {
      EXPECT_EQ(e.getI18NExMessage().GetParameters()[0].GetMessage()->GetId(), k.message);
      EXPECT_EQ(e.sqlText, k.statement);
    }
    EXPECT_FALSE(c.m_connected);
    EXPECT_TRUE(c.m_loggedIn);
  }  // the destructor logs off quietly
}

TEST_F(ConnectorTest, DestructorSwallowsLogoffFailure) {
  auto c = std::make_unique<OracleConnector>(nullptr);
  c->connect("SYS", "s3cret", "//localhost/ORCL", ORA_PRIV_SYSDBA);
  // Removing the simulated instance makes the logoff fail, and the destructor must not let that
  // escape.
  oci::sim::Install(nullptr);  // the instance goes away under the session
  EXPECT_NO_THROW(c.reset());
}

class ReaderTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    c = std::make_unique<OracleConnector>(nullptr);
    c->connect("SYS", "s3cret", "//localhost/ORCL", ORA_PRIV_SYSDBA);
    db->ClearJournal();
    logger.records.clear();
  }
  std::unique_ptr<OracleConnector> c;
};

// The tablespace list comes back sorted, and a quoted name reaches its data file through the
// doubled-quote literal. An unknown tablespace yields an empty list, and a name that is not an
// object name throws instead of being sent.
TEST_F(ReaderTest, CatalogueQueries) {
  std::string name;
  EXPECT_TRUE(c->getDbName(name));
  EXPECT_EQ(name, "ORCL");
  EXPECT_TRUE(c->isDbArchiveLogModeSet());
  EXPECT_EQ(c->getLowestArchiveSequence(), "11");
  EXPECT_EQ(c->getTablespaceList(),
            (std::vector<std::string>{"A'B", "HISTORY", "MixedCase", "OLD", "SYSTEM", "USERS"}));
  std::string users = "USERS";
  EXPECT_EQ(c->getDatafileList(users),
            (std::vector<std::string>{dir.path() + "/data/users01.dbf", dir.path() + "/data/users02.dbf"}));
  std::string quoted = "A'B";
  EXPECT_EQ(c->getDatafileList(quoted), std::vector<std::string>{dir.path() + "/data/ab01.dbf"});
  EXPECT_EQ(db->Statements().back(),
            "SELECT f.name  FROM v$tablespace t, v$datafile f WHERE t.ts# = f.ts#   AND t.name = 'A''B'");
  std::string none = "NONE";
  EXPECT_TRUE(c->getDatafileList(none).empty());

  std::vector<std::string> online{"kept"};
  EXPECT_TRUE(c->getOnlineLogList(online));
  EXPECT_EQ(online, (std::vector<std::string>{"kept", dir.path() + "/log/redo2a.log", dir.path() + "/log/redo2b.log"}));
  EXPECT_TRUE(c->isObjectVisible("v$instance"));
  EXPECT_THROW(c->isObjectVisible("dual; drop table x"), OracleException);
}

TEST_F(ReaderTest, LogModesAndSequences) {
  for (const char* mode : {"NOARCHIVELOG", "MANUAL"}) {
    db->Update([&](oci::sim::State& st) { st.logMode = mode; });
    EXPECT_FALSE(c->isDbArchiveLogModeSet()) << mode;
  }
  db->Update([](oci::sim::State& st) {
    for (auto& g : st.logGroups) g.status = "UNUSED";
  });
  EXPECT_EQ(c->getLowestArchiveSequence(), "");
}

// The archived log for 10 has no name, so it is skipped and one warning with severity W is logged.
// The earlier "kept" entry stays in the list.
TEST_F(ReaderTest, ArchivedLogsSkipNullNamesWithOneWarning) {
  std::vector<std::string> logs{"kept"};
  std::string seq = "9";
  EXPECT_TRUE(c->getArchiveLogList(logs, seq));
  EXPECT_EQ(logs, (std::vector<std::string>{"kept", dir.path() + "/arch/1_9.arc", dir.path() + "/arch/1_11.arc"}));
  EXPECT_EQ(logger.Count(8277), 1u);
  EXPECT_NE(logger.records[0].find("S=\"W\""), std::string::npos);

  logger.records.clear();
  std::vector<std::string> old;
  EXPECT_TRUE(c->getArchiveLogsToDelete(old, 7));
  EXPECT_EQ(old, (std::vector<std::string>{dir.path() + "/arch/1_9.arc"}));
  EXPECT_EQ(db->Statements().back(), "SELECT name from v$archived_log WHERE completion_time < sysdate - 7");
  EXPECT_EQ(logger.Count(8277), 1u);

  // A sequence with no archived logs still returns true with an empty list. The number appears in
  // both places in the statement.
  std::string missing = "120";
  std::vector<std::string> none;
  EXPECT_TRUE(c->getArchiveLogList(none, missing));
  EXPECT_TRUE(none.empty());
  EXPECT_NE(db->Statements().back().find(">= 120   AND"), std::string::npos);
  EXPECT_NE(db->Statements().back().find("sequence# = 120)"), std::string::npos);

  // A non-numeric sequence throws 6370 before any statement is sent, so the journal size stays the
  // same.
  size_t sent = db->Statements().size();
  std::string hostile = "1) OR (1=1";
  try {
    c->getArchiveLogList(none, hostile);
    ADD_FAILURE();
  } catch (const OracleException& e) {
    EXPECT_EQ(e.getI18NExMessage().GetParameters()[0].GetMessage()->GetId(), 6370);
  }
  EXPECT_EQ(db->Statements().size(), sent);
}

TEST_F(ReaderTest, ErrorsCarryTheirMessages) {
  struct Case {
    std::string prefix;
    int message;
    std::function<void()> call;
  } cases[] = {
      {"SELECT name FROM v$database", 6365, [&] { std::string n; c->getDbName(n); }},
      {"SELECT log_mode", 6376, [&] { c->isDbArchiveLogModeSet(); }},
      {"SELECT NVL(", 6368, [&] { c->getLowestArchiveSequence(); }},
      {"SELECT DISTINCT", 6369, [&] { c->getTablespaceList(); }},
      {"SELECT f.name", 6392, [&] { std::string t = "USERS"; c->getDatafileList(t); }},
      {"SELECT member", 6375, [&] { std::vector<std::string> l; c->getOnlineLogList(l); }},
      {"SELECT arch.name", 6370, [&] { std::vector<std::string> l; std::string s = "9"; c->getArchiveLogList(l, s); }},
      {"SELECT name from v$archived_log", 6370, [&] { std::vector<std::string> l; c->getArchiveLogsToDelete(l, 1); }},
  };
  // Each reader wraps the injected ORA-01219 in its own message id, and m_lastError keeps the
  // code.
  for (auto& k : cases) {
    db->InjectFault({k.prefix, true, 1, false, 1219});
    try {
      k.call();
      ADD_FAILURE() << k.prefix;
    } catch (const OracleException& e) {
      EXPECT_EQ(e.getI18NExMessage().GetParameters()[0].GetMessage()->GetId(), k.message) << k.prefix;
      EXPECT_EQ(c->m_lastError.code(), 1219);
    }
  }
  // The text form of the generic list reader.
  std::vector<std::string> l;
  // The text overload of getList throws with the given text and an empty message.
  db->InjectFault({"SELECT member", true, 1, false, 942});
  try {
    c->getList(l, "SELECT member  FROM v$logfile logfile, v$log log WHERE logfile.group# = log.group#   AND "
                  "log.status = 'CURRENT'", std::string("listing failed"));
    ADD_FAILURE();
  } catch (const OracleException& e) {
    EXPECT_EQ(e.text, "listing failed");
    EXPECT_EQ(e.getI18NExMessage(), I18NMessage::Message());
  }
}

// Both helpers accept null. Closing a stream that was never opened still deletes it and sets the
// pointer to null.
TEST(StreamHelpersTest, NullAndClose) {
  EXPECT_EQ(OracleConnector::getOtlElementSize(nullptr, 1), 0u);
  oci::Stream closed;
  EXPECT_EQ(OracleConnector::getOtlElementSize(&closed, 0), 0u);
  oci::Stream** none = nullptr;
  OracleConnector::otlClose(none);
  oci::Stream* s = nullptr;
  OracleConnector::otlClose(&s);
  EXPECT_EQ(s, nullptr);
  s = new oci::Stream();
  OracleConnector::otlClose(&s);
  EXPECT_EQ(s, nullptr);
}

}  // namespace
