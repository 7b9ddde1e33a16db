/*
 * Tests the link.cc helpers against real files in temporary directories and against the oratab
 * file under TESTDATA_DIR. The oratab and host-name seams are set for each test and reset
 * afterwards, by OratabTest's TearDown or at the end of the test itself, so later tests see the
 * system defaults again.
 */
#include "oracle/link.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "oracle/test_support.h"

using namespace OraclePlugin;
using oracle_test::TempDir;
using oracle_test::WriteText;

namespace {

class OratabTest : public ::testing::Test {
 protected:
  // An empty path makes later lookups use the environment or /etc/oratab again.
  void TearDown() override { OraclePlugin::testing::SetOratabPath(""); }
};

TEST_F(OratabTest, HomesBySid) {
  OraclePlugin::testing::SetOratabPath(std::string(TESTDATA_DIR) + "/oratab");
  struct Case {
    const char* sid;
    const char* home;
  } cases[] = {
      {"ORCL", "/u02/orcl"},            // a SID line wins over the wildcards, comment cut off
      {"ORCLX", "/u03/orclx"},
      {"ORC", "/u04/later-wild"},       // no substring match; the later wildcard serves
      {"orcl", "/u04/later-wild"},      // the first field is compared exactly
      {"NOCOLON", "/u05/rest of line"}, // no second colon: the rest of the line
      {"LAST", "/u07/last"},            // last line without a line feed
      {"", "/u04/later-wild"},
  };
  // The failure message names the SID that gave the wrong home.
  for (const auto& c : cases) EXPECT_EQ(oracleHomeBySID(c.sid), c.home) << c.sid;
}

TEST_F(OratabTest, MissingFileOrNoEntryGivesEmpty) {
  TempDir dir;
  OraclePlugin::testing::SetOratabPath(dir.path() + "/none");
  EXPECT_EQ(oracleHomeBySID("ORCL"), "");
  // The only wildcard line is commented out, so an unknown SID has no fallback and gets empty
  // text; blank and whitespace-only lines are skipped.
  WriteText(dir.path() + "/oratab", "ORCL:/u02/orcl:Y\n\n   \t\n#*:/wild:N\n");
  OraclePlugin::testing::SetOratabPath(dir.path() + "/oratab");
  EXPECT_EQ(oracleHomeBySID("OTHER"), "");
  EXPECT_EQ(oracleHomeBySID("ORCL"), "/u02/orcl");
}

TEST(LinkTest, FilesAndLinks) {
  TempDir dir;
  std::string d = dir.path();
  WriteText(d + "/dbs/initORCL.ora", "x");
  // A relative, an absolute and a dangling link, all made inside the temporary directory.
  ASSERT_EQ(symlink("initORCL.ora", (d + "/dbs/spfileORCL.ora").c_str()), 0);
  ASSERT_EQ(symlink("/abs/target", (d + "/dbs/abs.ora").c_str()), 0);
  ASSERT_EQ(symlink("missing", (d + "/dbs/dangling").c_str()), 0);

  EXPECT_TRUE(doesFileExist(d + "/dbs/initORCL.ora"));
  EXPECT_TRUE(doesFileExist(d + "/dbs/dangling"));
  EXPECT_FALSE(doesFileExist(d + "/dbs/nothing"));

  std::string link = d + "/dbs/spfileORCL.ora", file = "unchanged";
  EXPECT_TRUE(resolveLink(link, file));
  EXPECT_EQ(file, d + "/dbs/initORCL.ora");  // relative to the link's directory
  link = d + "/dbs/abs.ora";
  EXPECT_TRUE(resolveLink(link, file));
  EXPECT_EQ(file, "/abs/target");
  link = d + "/dbs/initORCL.ora";
  file = "unchanged";
  // A regular file is not a link: false, and file keeps its old value.
  EXPECT_FALSE(resolveLink(link, file));
  EXPECT_EQ(file, "unchanged");

  // A relative link name resolves against the working directory.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The working directory is changed so the relative link name resolves, then changed back.
  ASSERT_EQ(chdir(d.c_str()), 0);
  link = "dbs/spfileORCL.ora";
  EXPECT_TRUE(resolveLink(link, file));
  EXPECT_EQ(file, d + "/dbs/initORCL.ora");
  ASSERT_EQ(chdir(cwd), 0);
}

TEST(LinkTest, NlsLang) {
  EXPECT_EQ(nls_utf8(true), 0);
  EXPECT_STREQ(getenv("NLS_LANG"), ".AL32UTF8");
  EXPECT_EQ(nls_utf8(false), 0);
  // Off leaves NLS_LANG set but empty, not unset.
  EXPECT_STREQ(getenv("NLS_LANG"), "");
}

TEST(LinkTest, HostAddressesAndLocality) {
  // A reader that fails leaves only localhost in the list.
  OraclePlugin::testing::SetHostNameReader([](std::string&) { return false; });
  EXPECT_EQ(host_addresses(), std::vector<std::string>{"localhost"});
  OraclePlugin::testing::SetHostNameReader([](std::string& n) {
    n = "dbsrv";
    return true;
  });
  EXPECT_EQ(host_addresses(), (std::vector<std::string>{"localhost", "dbsrv"}));
  for (const char* local : {"", "localhost", "LOCALHOST", "127.0.0.1", "127.1.2.3", "::1", "dbsrv", "DBSRV"})
    EXPECT_TRUE(isLocalHost(local)) << local;
  // "dbsrv2" only begins with the host name, and whole-name comparison rejects it.
  for (const char* remote : {"db1", "127.0.0.1.evil.example", "10.0.0.1", "dbsrv2"})
    EXPECT_FALSE(isLocalHost(remote)) << remote;
  // A null reader restores the system call for later tests.
  OraclePlugin::testing::SetHostNameReader(nullptr);
}

}  // namespace
