/*
 * Tests the simulated OCI client end to end: login, reading through streams, statement execution,
 * logoff, the journal the instance keeps, refused logins, fetch batching and the bounds of error
 * texts. Each test in ConnectionTest gets a fresh Instance built from TwoListeners and installed
 * through oci::sim::Install before the test body runs. TearDown installs nullptr so no later test
 * sees it. Tests that need other data call Install again with their own State, which replaces db_
 * and the installed instance together. CodeOf turns an expected oci::Error into its code so
 * refusals can be compared as numbers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/oci/oci.h"
#include "platform/oci/simulator.h"

namespace fs = std::filesystem;
using oci::sim::Instance;
using oci::sim::State;

namespace {

// Holds one listener at dbhost:1521 serving ORCL, a SYS user with both privilege flags, an APP
// user with neither, and a USERS tablespace with one datafile, so COUNT(*) over v$datafile gives
// 1.
State TwoListeners() {
  State st;
  st.listeners.push_back({"dbhost", 1521, {"ORCL"}});
  st.users.push_back({"SYS", "pw", true, true});
  st.users.push_back({"APP", "pw", false, false});
  oci::sim::Tablespace t{"USERS", "PERMANENT", "ONLINE", {{0, "/data/users01.dbf", false}}};
  st.tablespaces.push_back(t);
  return st;
}

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { Install(TwoListeners()); }
  void TearDown() override { oci::sim::Install(nullptr); }
  // Keeps db_ and the installed instance the same object, so tests can read the journal, fetch
  // count and backup state of the instance the Connection talks to.
  void Install(State st) {
    db_ = std::make_shared<Instance>(std::move(st));
    oci::sim::Install(db_);
  }
  std::shared_ptr<Instance> db_;
};

// Returns -1 when fn does not throw, so a missing refusal fails the comparison instead of passing;
// exceptions other than oci::Error are not caught and fail the test.
int CodeOf(const std::function<void()>& fn) {
  try {
    fn();
    return -1;
  } catch (const oci::Error& e) {
    return e.code();
  }
}

}  // namespace

TEST_F(ConnectionTest, LoginReadAndLogoff) {
  oci::Connection c;
  EXPECT_FALSE(c.attached());
  c.attach("//dbhost:1521/ORCL");
  EXPECT_TRUE(c.attached());
  // The lower-case user name is accepted and is journalled as written, followed by the privilege
  // (see journal[1] below).
  c.beginSession("sys", "pw", oci::Privilege::Sysdba);
  EXPECT_TRUE(c.inSession());
  {
    oci::Stream s(c, "SELECT version FROM v$instance");
    char buffer[32];
    ASSERT_FALSE(s.eof());
    s.readText(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "19.0.0.0.0");
    EXPECT_TRUE(s.eof());
    // Column indices start at 1; for this one-column result both 0 and 2 are out of range and
    // report size 0 instead of throwing.
    EXPECT_EQ(s.elementSize(1), 18u);
    EXPECT_EQ(s.elementSize(0), 0u);
    EXPECT_EQ(s.elementSize(2), 0u);
  }
  {
    oci::Stream s(c, "SELECT COUNT(*) FROM v$datafile");
    int32_t n = -1;
    s >> n;
    EXPECT_EQ(n, 1);
  }
  c.execute("ALTER TABLESPACE USERS BEGIN BACKUP");
  EXPECT_EQ(db_->TablespacesInBackup(), std::vector<std::string>{"USERS"});
  c.logoff();
  EXPECT_FALSE(c.attached());
  EXPECT_FALSE(c.inSession());
  // After logoff the connection is neither attached nor in session, so both a second logoff and
  // any statement fail with 3114.
  EXPECT_EQ(CodeOf([&] { c.logoff(); }), 3114);
  EXPECT_EQ(CodeOf([&] { c.execute("SELECT name FROM v$database"); }), 3114);

  auto journal = db_->Journal();
  // Six entries cover attach, session start, the two queries, the ALTER and the logoff; the failed
  // calls after logoff add nothing.
  ASSERT_EQ(journal.size(), 6u);
  EXPECT_EQ(journal[0].kind, oci::sim::JournalEntry::Attach);
  EXPECT_EQ(journal[0].text, "//dbhost:1521/ORCL");
  EXPECT_EQ(journal[1].text, "sys AS SYSDBA");
  EXPECT_EQ(journal[5].kind, oci::sim::JournalEntry::Logoff);
}

TEST_F(ConnectionTest, RefusedLoginsLeaveTheRightState) {
  oci::Connection c;
  // An unknown host fails with 12541 and leaves the connection detached, so beginSession then
  // fails with 3114, the not-attached code.
  EXPECT_EQ(CodeOf([&] { c.attach("//db1:1521/ORCL"); }), 12541);
  EXPECT_FALSE(c.attached());
  EXPECT_EQ(CodeOf([&] { c.beginSession("SYS", "pw", oci::Privilege::Sysdba); }), 3114);
  c.attach("//dbhost/ORCL");
  // A wrong password gives 1017; a user without the SYSDBA flag asking for SYSDBA gives 1031.
  EXPECT_EQ(CodeOf([&] { c.beginSession("SYS", "bad", oci::Privilege::Sysdba); }), 1017);
  EXPECT_EQ(CodeOf([&] { c.beginSession("APP", "pw", oci::Privilege::Sysdba); }), 1031);
  EXPECT_TRUE(c.attached());  // the server stays attached after a refusal
  EXPECT_FALSE(c.inSession());
  c.beginSession("APP", "pw", oci::Privilege::Default);
  // A session opened with Default privilege is refused the ALTER SYSTEM statement with the same
  // 1031 code.
  EXPECT_EQ(CodeOf([&] { c.execute("ALTER SYSTEM ARCHIVE LOG CURRENT"); }), 1031);
}

TEST_F(ConnectionTest, NoInstanceMeansNoListener) {
  oci::sim::Install(nullptr);
  // Without an installed instance the simulator would otherwise load the fixture named by this
  // variable, so it is cleared to reach the no-instance case.
  unsetenv(oci::sim::kFixtureVariable);
  oci::Connection c;
  EXPECT_EQ(CodeOf([&] { c.attach("//dbhost/ORCL"); }), 12541);
}

// Leaving the scope without logoff must still end the session, seen as Logoff being the last
// journal entry.
TEST_F(ConnectionTest, DestructorEndsTheSession) {
  {
    oci::Connection c;
    c.attach("//dbhost/ORCL");
    c.beginSession("SYS", "pw", oci::Privilege::Sysdba);
  }
  EXPECT_EQ(db_->Journal().back().kind, oci::sim::JournalEntry::Logoff);
}

TEST_F(ConnectionTest, StreamsFetchFiftyRowsAtATime) {
  for (size_t rows : {0u, 1u, 50u, 51u, 10000u}) {
    SCOPED_TRACE(rows);
    State st = TwoListeners();
    for (size_t i = 0; i < rows; ++i)
      st.archivedLogs.push_back({"/arch/1_" + std::to_string(i + 1) + ".arc", static_cast<int64_t>(i + 1), 1000,
                                 std::time(nullptr) - 86400});
    Install(st);
    oci::Connection c;
    c.attach("//dbhost/ORCL");
    c.beginSession("SYS", "pw", oci::Privilege::Sysdba);
    oci::Stream s(c, "SELECT name from v$archived_log WHERE completion_time < sysdate - 0");
    EXPECT_EQ(s.elementSize(1), 514u);
    // One byte more than the column size leaves room for the terminating NUL.
    std::vector<char> buffer(s.elementSize(1) + 1);
    size_t read = 0;
    while (!s.eof()) {
      s.readText(buffer.data(), buffer.size());
      ++read;
    }
    EXPECT_EQ(read, rows);
    // Fetches are ceil(rows / 50) with a minimum of one: 0 rows gives 1, 50 gives 1, 51 gives 2
    // and 10000 gives 200.
    EXPECT_EQ(db_->Fetches(), rows == 0 ? 1u : (rows + 49) / 50);
  }
}

TEST_F(ConnectionTest, StreamReadsAreChecked) {
  oci::Connection c;
  c.attach("//dbhost/ORCL");
  c.beginSession("SYS", "pw", oci::Privilege::Sysdba);
  oci::Stream s(c, "SELECT instance_name FROM v$instance");
  // A failed numeric read throws code 0 and does not consume the row, so the text read below still
  // sees it.
  EXPECT_EQ(CodeOf([&] { s.readInt(); }), 0);  // text read as a number
  char small[3];
  // A three-byte buffer keeps two characters plus the NUL, and the read still consumes the whole
  // row, so the stream reaches eof.
  s.readText(small, sizeof small);
  EXPECT_STREQ(small, "OR");
  EXPECT_TRUE(s.eof());
  EXPECT_EQ(CodeOf([&] { s.readText(); }), 0);
  // A closed stream reports eof and size 0 for every column rather than throwing.
  s.close();
  EXPECT_FALSE(s.isOpen());
  EXPECT_TRUE(s.eof());
  EXPECT_EQ(s.elementSize(1), 0u);

  oci::Stream n(c, "SELECT value  FROM v$parameter WHERE name = 'tracefile_identifier'");
  // A NULL value reads as the empty string; only lastWasNull tells it apart from an empty value.
  EXPECT_EQ(n.readText(), "");
  EXPECT_TRUE(n.lastWasNull());

  oci::Stream alter(c, "ALTER TABLESPACE USERS BEGIN BACKUP");
  EXPECT_EQ(alter.columnCount(), 0);
  EXPECT_TRUE(alter.eof());

  // A trailing semicolon makes the constructor itself throw 900.
  EXPECT_EQ(CodeOf([&] { oci::Stream bad(c, "SELECT name FROM v$database;"); }), 900);
}

// Each text is cut to a fixed length: 999 for the message, 2047 for the statement and 255 for the
// variable; setters replace earlier values.
TEST(ErrorTest, TextsAreBoundedLikeTheClientBuffers) {
  oci::Error e(1017, std::string(5000, 'm'), std::string(5000, 's'), std::string(5000, 'v'));
  EXPECT_EQ(e.message().size(), 999u);
  EXPECT_EQ(e.statement().size(), 2047u);
  EXPECT_EQ(e.variable().size(), 255u);
  e.setStatement("//db1/ORCL");
  e.setVariable("SYS");
  EXPECT_EQ(e.statement(), "//db1/ORCL");
  EXPECT_EQ(e.variable(), "SYS");
  oci::Error empty;
  EXPECT_EQ(empty.code(), 0);
  EXPECT_STREQ(empty.what(), "");
  EXPECT_EQ(oci::OracleMessage(12514),
            "ORA-12514: TNS:listener does not currently know of service requested in connect descriptor\n");
  // A code without a known text still gets the "ORA-" prefix with a five-digit number.
  EXPECT_EQ(oci::OracleMessage(20999).rfind("ORA-20999: ", 0), 0u);
}
