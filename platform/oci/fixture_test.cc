/*
 * Tests the fixture format and the tools built on it: loading every keyword from a sample file and
 * writing it back, error messages that name the bad line, choosing the fixture through an
 * environment variable when no instance is installed, writing the demo tree, and saving with
 * owner-only permissions. Paths come from TESTDATA_DIR and TEST_BINARY_DIR, which the build
 * supplies. Tests that install an instance or set the variable restore the empty state at the end
 * so later tests start without one.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/oci/oci.h"
#include "platform/oci/simulator.h"

namespace fs = std::filesystem;
using oci::sim::State;

TEST(FixtureTest, ReadsEveryKeyword) {
  State st = oci::sim::LoadFixture(TESTDATA_DIR "/small.fixture");
  const std::string d = TESTDATA_DIR;
  EXPECT_EQ(st.version, "11.2.0.4.0");
  EXPECT_EQ(st.instanceName, "orcl1");
  EXPECT_EQ(st.openMode, "READ WRITE");
  // A relative path in the file is resolved against the fixture's own directory.
  EXPECT_EQ(st.userDumpDest, d + "/udump");
  EXPECT_EQ(st.tracefileIdentifier.value_or(""), "NIGHTLY");
  EXPECT_EQ(st.archiveFormat, "arch_%t_%s.log");
  EXPECT_EQ(st.nextSpid, 7000);
  EXPECT_EQ(st.oracleHome, "/u01/app/oracle/product/11.2.0/dbhome_1");
  ASSERT_EQ(st.listeners.size(), 2u);
  EXPECT_EQ(st.listeners[0].services, (std::vector<std::string>{"ORCL", "orcl.example.com"}));
  EXPECT_EQ(st.listeners[1].host, "db host");
  EXPECT_EQ(st.listeners[1].port, 1600);
  ASSERT_EQ(st.users.size(), 2u);
  EXPECT_EQ(st.users[0].password, "pass word");
  EXPECT_TRUE(st.users[0].sysdba);
  EXPECT_FALSE(st.users[0].dba);
  EXPECT_TRUE(st.users[1].dba);
  EXPECT_EQ(st.sessions[0].traceid, "TRACEX");
  ASSERT_EQ(st.tablespaces.size(), 2u);
  EXPECT_EQ(st.tablespaces[0].datafiles[0].path, d + "/data/users01.dbf");
  EXPECT_TRUE(st.tablespaces[0].datafiles[0].inBackup);
  EXPECT_EQ(st.tablespaces[0].datafiles[1].path, "/abs/with space.dbf");
  EXPECT_EQ(st.tablespaces[1].name, "Sales \"Q1\"");
  EXPECT_EQ(st.tablespaces[1].status, "READ ONLY");
  EXPECT_EQ(st.logGroups[0].members[0], d + "/log/redo01.log");
  ASSERT_EQ(st.archivedLogs.size(), 3u);
  EXPECT_EQ(st.archivedLogs[0].completion, 1796083199);
  EXPECT_FALSE(st.archivedLogs[1].name);
  // A relative age is resolved against load time, so a minute of slack absorbs the time between
  // loading and this check.
  EXPECT_NEAR(static_cast<double>(st.archivedLogs[1].completion), std::time(nullptr) - 3 * 86400.0, 60);
  EXPECT_EQ(st.archivedLogs[2].completion, 86400);
  ASSERT_EQ(st.faults.size(), 2u);
  EXPECT_EQ(st.faults[0].statement, "ALTER TABLESPACE USERS BEGIN BACKUP");
  EXPECT_EQ(st.faults[0].nth, 2);
  EXPECT_TRUE(st.faults[0].andLater);
  EXPECT_EQ(st.faults[0].code, 1146);
  // The trailing blank survives because blanks are trimmed before the '*' marking a prefix is
  // removed.
  EXPECT_EQ(st.faults[1].statement, "SELECT COUNT(*) FROM ");
  EXPECT_TRUE(st.faults[1].prefix);

  // Written back, it reads the same.
  State again = oci::sim::ParseFixture(oci::sim::FormatFixture(st), "/elsewhere");
  EXPECT_EQ(oci::sim::FormatFixture(again), oci::sim::FormatFixture(st));
}

TEST(FixtureTest, ErrorsNameTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"version 19.0.0.0.0\nbogus 1\n", "line 2: unknown keyword: bogus"},
      {"datafile /x.dbf\n", "line 1: datafile before any tablespace"},
      {"listener host notaport ORCL\n", "line 1: not a number: notaport"},
      {"user SYS \"unterminated\n", "line 1: unterminated quoted field"},
      {"archived 1 1 yesterday -\n", "line 1: bad completion time: yesterday"},
      {"archived 1 1 -999999999999999d -\n", "line 1: bad completion time: -999999999999999d"},
      {"fault 0 ORA-00001 SELECT\n", "line 1: fault count must be 1 or more"},
      {"fault 1 00001 SELECT\n", "line 1: bad error code: 00001"},
      {"instance\n", "line 1: wrong number of fields for instance"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      // The base directory plays no part in these errors.
      oci::sim::ParseFixture(text, "/");
      ADD_FAILURE() << "accepted";
    } catch (const oci::sim::FixtureError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

TEST(FixtureTest, TheSettingSelectsTheFixture) {
  oci::sim::Install(nullptr);
  // With nothing installed, attaching loads the fixture named by this variable.
  setenv(oci::sim::kFixtureVariable, TESTDATA_DIR "/small.fixture", 1);
  {
    oci::Connection c;
    c.attach("//localhost/orcl.example.com");
    c.beginSession("sys", "pass word", oci::Privilege::Sysdba);
    oci::Stream s(c, "SELECT instance_name FROM v$instance");
    EXPECT_EQ(s.readText(), "orcl1");
    // The fixture injects a failure into the first COUNT(*) query.
    EXPECT_THROW(c.execute("SELECT COUNT(*) FROM v$instance"), oci::Error);
  }
  auto db = oci::sim::Current();
  ASSERT_TRUE(db);
  // The loaded instance stays installed as Current after the connection ends, so its statement log
  // holds both the SELECT and the failed COUNT(*).
  EXPECT_EQ(db->Statements().size(), 2u);  // the same instance is seen by the host
  oci::sim::Install(nullptr);

  setenv(oci::sim::kFixtureVariable, TESTDATA_DIR "/missing.fixture", 1);
  try {
    oci::Connection c;
    c.attach("//localhost/ORCL");
    ADD_FAILURE();
  } catch (const oci::Error& e) {
    // Load failures surface as code 0 with the loader's message inside.
    EXPECT_EQ(e.code(), 0);
    EXPECT_NE(e.message().find("missing.fixture: cannot be read"), std::string::npos);
  }
  unsetenv(oci::sim::kFixtureVariable);
}

TEST(DemoFixtureTest, WritesAUsableTree) {
  std::string pattern = (fs::temp_directory_path() / "orasim-demo-XXXXXX").string();
  // mkdtemp replaces the X's in place and creates a fresh directory; the tree is removed at the
  // end.
  const std::string dir = mkdtemp(pattern.data());
  oci::sim::DemoOptions options;
  options.sysPassword = "demo-pw";
  const std::string fixture = oci::sim::WriteDemoFixture(dir, options);
  EXPECT_EQ(fixture, dir + "/orasim.fixture");
  EXPECT_TRUE(fs::is_symlink(dir + "/oracle/product/home/dbs/spfileORCL.ora"));
  // is_regular_file follows the link, so this checks that the relative target resolves.
  EXPECT_TRUE(fs::is_regular_file(dir + "/oracle/product/home/dbs/spfileORCL.ora"));  // the link resolves
  EXPECT_TRUE(fs::is_regular_file(dir + "/oracle/product/home/dbs/orapwORCL"));
  EXPECT_TRUE(fs::is_regular_file(dir + "/oradata/ORCL/appdata01.dbf"));
  std::ifstream oratab(dir + "/etc/oratab");
  std::string all((std::istreambuf_iterator<char>(oratab)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("ORCL:" + dir + "/oracle/product/home:Y\n"), std::string::npos);

  State st = oci::sim::LoadFixture(fixture);
  for (const auto& t : st.tablespaces)
    for (const auto& d : t.datafiles) EXPECT_TRUE(fs::is_regular_file(d.path)) << d.path;
  for (const auto& g : st.logGroups)
    for (const auto& m : g.members) EXPECT_TRUE(fs::is_regular_file(m)) << m;
  for (const auto& a : st.archivedLogs)
    if (a.name) {
      EXPECT_TRUE(fs::is_regular_file(*a.name)) << *a.name;
    }

  auto db = std::make_shared<oci::sim::Instance>(st);
  oci::sim::Install(db);
  {
    oci::Connection c;
    c.attach("//localhost/ORCL");
    c.beginSession("SYS", "demo-pw", oci::Privilege::Sysdba);
    oci::Stream s(c,
                  "SELECT DISTINCT t.tablespace_name  FROM dba_tablespaces t WHERE t.contents <> 'TEMPORARY' ORDER "
                  "BY t.tablespace_name");
    std::vector<std::string> names;
    while (!s.eof()) names.push_back(s.readText());
    EXPECT_EQ(names, (std::vector<std::string>{"AppData", "HISTORY", "SYSAUX", "SYSTEM", "UNDOTBS1", "USERS"}));
    // The quoted mixed-case tablespace name must be accepted as written.
    c.execute("ALTER TABLESPACE \"AppData\" BEGIN BACKUP");
    c.execute("ALTER SYSTEM ARCHIVE LOG CURRENT");
    c.execute("ALTER DATABASE BACKUP CONTROLFILE TO TRACE");
    // Extra blanks between the words must be tolerated.
    c.execute("ALTER DATABASE      BACKUP CONTROLFILE      TO '" + st.oracleHome +
              "/BACKUP_ORCL_CONTROLFILE_S1.CTL'      REUSE");
    EXPECT_TRUE(fs::is_regular_file(st.oracleHome + "/BACKUP_ORCL_CONTROLFILE_S1.CTL"));
    // Archiving the current log, sequence 45 in the demo, yields a file named with the demo's
    // resetlogs id.
    EXPECT_TRUE(fs::is_regular_file(st.archiveDest + "/1_45_1000000000.arc"));
  }
  oci::sim::Install(nullptr);
  fs::remove_all(dir);
}

TEST(FixtureTest, SavedFileIsOwnerOnly) {
  const std::string path = std::string(TEST_BINARY_DIR) + "/saved.fixture";
  oci::sim::SaveFixture(State(), path);
  // Masking with perms::all drops special bits, leaving exactly read and write for the owner.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(path);

  // A link planted at the path is not written through.
  const std::string target = std::string(TEST_BINARY_DIR) + "/link-target";
  { std::ofstream(target) << "keep"; }
  fs::create_symlink(target, path);
  // With a link already at the path, SaveFixture must throw and leave the link's target untouched.
  EXPECT_THROW(oci::sim::SaveFixture(State(), path), oci::sim::FixtureError);
  std::ifstream in(target);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
  fs::remove(path);
  fs::remove(target);
}
