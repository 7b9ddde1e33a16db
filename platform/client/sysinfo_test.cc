/*
 * Checks the sysinfo queries and their seams, plus a few client value types. Tests change
 * process-wide state (the node name, the system root, the directory overrides, the
 * operating-system code and environment variables), and each resets what it set before ending so
 * that later tests see the defaults.
 */
#include "platform/client/sysinfo.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "platform/client/sysconfig.h"
#include "platform/client/sysfile.h"
#include "platform/client/testutil_test.h"
#include "platform/client/verror.h"
#include "platform/client/vstring.h"

namespace {

TEST(SysInfo, ModuleNamesAreStableAndDistinct) {
  EXPECT_STREQ(msg_mod2str(86), "ORACLE");
  EXPECT_STREQ(msg_mod2str(60), "UTILITY");
  EXPECT_STREQ(msg_mod2str(3), "AGENT");
  EXPECT_STREQ(msg_mod2str(100), "VAULT");
  std::set<std::string> names;
  for (int m : {0, 1, 2, 3, 11, 21, 27, 30, 45, 49, 60, 79, 86, 96, 100, 123}) names.insert(msg_mod2str(m));
  // Sixteen known numbers must give sixteen different texts.
  EXPECT_EQ(names.size(), 16u);
  EXPECT_STREQ(msg_mod2str(4242), "MODULE4242");
  // EXPECT_EQ on two const char* compares addresses, so an unnamed module returns the same pointer
  // on each call.
  EXPECT_EQ(msg_mod2str(4242), msg_mod2str(4242));
}

TEST(SysInfo, NodeNameSeamAndBufferBounds) {
  sys_setnodename("test-host.example");
  char buf[80];
  ASSERT_GT(sys_getnodename(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "test-host.example");
  char tiny[5];
  ASSERT_GT(sys_getnodename(tiny, sizeof tiny), 0);
  // Five bytes hold four characters and the terminator.
  EXPECT_STREQ(tiny, "test");
  EXPECT_EQ(sys_getnodename(nullptr, 10), 0);
  sys_setnodename(nullptr);
  ASSERT_GT(sys_getnodename(buf, sizeof buf), 0);
  // Once the seam is cleared, the real host's name comes back and is not empty.
  EXPECT_GT(std::strlen(buf), 0u);
}

// The release of a machine laid out below a root: the leading number, the
// number after the first dot and the whole first line.
TEST(SysInfo, ReleaseAndNameBelowASystemRoot) {
  clienttest::TempDir dir;
  std::filesystem::create_directories(dir / "proc/sys/kernel");
  prs_setsystemroot(dir.path());
  const struct {
    const char* release;  // null: no file
    int result;
    short major, minor;
    const char* version;
  } cases[] = {
      {"6.1.0-18-amd64\n", 1, 6, 1, "6.1.0-18-amd64"},
      {"5\r\n", 1, 5, 0, "5"},
      {"4.19", 1, 4, 19, "4.19"},
      {"Linux 6.1\n", 0, -1, -1, "-"},
      {"", 0, -1, -1, "-"},
      {nullptr, 0, -1, -1, "-"},
  };
  for (const auto& c : cases) {
    // Removing first gives the null row no file; removing a missing file returns false without
    // throwing.
    std::filesystem::remove(dir / "proc/sys/kernel/osrelease");
    if (c.release) clienttest::WriteFile(dir / "proc/sys/kernel/osrelease", c.release);
    short major = -1, minor = -1;
    char version[80] = "-";
    EXPECT_EQ(sys_getosmajor(&major), c.result) << (c.release ? c.release : "none");
    EXPECT_EQ(sys_getosminor(&minor), c.result);
    EXPECT_EQ(sys_getosversion(version, sizeof version), c.result);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_STREQ(version, c.version);
  }

  char name[80];
  // Below the root and with no hostname file there, the call fails and leaves an empty buffer.
  EXPECT_EQ(sys_getnodename(name, sizeof name), 0);
  EXPECT_STREQ(name, "");
  clienttest::WriteFile(dir / "proc/sys/kernel/hostname", "fixture-host\n");
  ASSERT_GT(sys_getnodename(name, sizeof name), 0);
  EXPECT_STREQ(name, "fixture-host");
  sys_setnodename("seam-host");
  // A fixed name wins over the file below the root.
  ASSERT_GT(sys_getnodename(name, sizeof name), 0);
  EXPECT_STREQ(name, "seam-host");
  sys_setnodename(nullptr);

  // The running machine: what uname says.
  prs_setsystemroot("");
  struct utsname u {};
  ASSERT_EQ(uname(&u), 0);
  char release[80] = {};
  ASSERT_GT(sys_getosversion(release, sizeof release), 0);
  EXPECT_STREQ(release, u.release);
}

TEST(SysInfo, OperatingSystemCodeSeam) {
  // Without an override the code is 4; setting -1 returns to it, while 0 is a valid override.
  EXPECT_EQ(sidf_get_sos(), 4);
  for (int code : {11, 15, 17, 99, 0}) {
    sidf_set_sos(code);
    EXPECT_EQ(sidf_get_sos(), code);
  }
  sidf_set_sos(-1);
  EXPECT_EQ(sidf_get_sos(), 4);
}

TEST(SysInfo, ErrorText) {
  char buf[1024] = {};
  EXPECT_GT(sys_getmsg(ENOENT, buf, sizeof buf, nullptr), 0);
  EXPECT_STREQ(buf, std::strerror(ENOENT));
  char tiny[4];
  sys_getmsg(ENOENT, tiny, sizeof tiny, nullptr);
  // Four bytes take three characters and the terminator.
  EXPECT_EQ(std::strlen(tiny), 3u);
}

TEST(SysInfo, Directories) {
  prs_setprogramsdir("");
  prs_setdatadir("");
  // The variables are cleared so that the built-in defaults are what gets checked.
  unsetenv("AGENT_PROGRAMS_DIR");
  unsetenv("AGENT_DATA_DIR");
  EXPECT_EQ(prs_getprogramsdir(), AGENT_DEFAULT_PROGRAMS_DIR);
  setenv("AGENT_DATA_DIR", "/srv/agent/data", 1);
  EXPECT_EQ(prs_getdatadir(false), "/srv/agent/data");
  EXPECT_EQ(prs_getdatadir(true), "/srv/agent/data/");
  // Both trailing slashes are trimmed when no separator is asked for.
  prs_setdatadir("/tmp/d//");
  prs_setprogramsdir("/tmp/p");
  EXPECT_EQ(prs_getdatadir(false), "/tmp/d");
  // The programs directory always ends in "/", so a name can be appended directly.
  EXPECT_EQ(prs_getprogramsdir() + "Languages", "/tmp/p/Languages");
  prs_setdatadir("");
  prs_setprogramsdir("");
  unsetenv("AGENT_DATA_DIR");
}

TEST(ClientValues, StringBigIntError) {
  VString s("Daily_2-A x");
  // SpanIncluding takes the leading run of characters drawn from the given set, stopping at the
  // space.
  EXPECT_EQ(s.SpanIncluding("Daily_2-A"), "Daily_2-A");
  EXPECT_EQ(VString("abc /param=1").MakeUpper(), "ABC /PARAM=1");
  // "x" sits at index 10 of "Daily_2-A x", after the nine characters and the space; a text not
  // found gives -1.
  EXPECT_EQ(s.Find("x"), 10);
  EXPECT_EQ(s.Find("q"), -1);
  const VBigInt big(0xFFFFFFFFFFFFFFFFull);
  // The largest unsigned 64-bit value must print whole, with no sign or overflow.
  EXPECT_EQ(big.ToString(), "18446744073709551615");
  VError* e = new VError("disk gone", 5);
  EXPECT_STREQ(e->what(), "disk gone");
  EXPECT_TRUE(e->IsError());
  delete e;
  EXPECT_FALSE(VError().IsError());
}

}  // namespace
