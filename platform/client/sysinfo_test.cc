#include "platform/client/sysinfo.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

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
  EXPECT_EQ(names.size(), 16u);
  EXPECT_STREQ(msg_mod2str(4242), "MODULE4242");
  EXPECT_EQ(msg_mod2str(4242), msg_mod2str(4242));
}

TEST(SysInfo, NodeNameSeamAndBufferBounds) {
  sys_setnodename("test-host.example");
  char buf[80];
  ASSERT_GT(sys_getnodename(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "test-host.example");
  char tiny[5];
  ASSERT_GT(sys_getnodename(tiny, sizeof tiny), 0);
  EXPECT_STREQ(tiny, "test");
  EXPECT_EQ(sys_getnodename(nullptr, 10), 0);
  sys_setnodename(nullptr);
  ASSERT_GT(sys_getnodename(buf, sizeof buf), 0);
  EXPECT_GT(std::strlen(buf), 0u);
}

TEST(SysInfo, ErrorText) {
  char buf[1024] = {};
  EXPECT_GT(sys_getmsg(ENOENT, buf, sizeof buf, nullptr), 0);
  EXPECT_STREQ(buf, std::strerror(ENOENT));
  char tiny[4];
  sys_getmsg(ENOENT, tiny, sizeof tiny, nullptr);
  EXPECT_EQ(std::strlen(tiny), 3u);
}

TEST(SysInfo, Directories) {
  prs_setprogramsdir("");
  prs_setdatadir("");
  unsetenv("AGENT_PROGRAMS_DIR");
  unsetenv("AGENT_DATA_DIR");
  EXPECT_EQ(prs_getprogramsdir(), AGENT_DEFAULT_PROGRAMS_DIR);
  setenv("AGENT_DATA_DIR", "/srv/agent/data", 1);
  EXPECT_EQ(prs_getdatadir(false), "/srv/agent/data");
  EXPECT_EQ(prs_getdatadir(true), "/srv/agent/data/");
  prs_setdatadir("/tmp/d//");
  prs_setprogramsdir("/tmp/p");
  EXPECT_EQ(prs_getdatadir(false), "/tmp/d");
  EXPECT_EQ(prs_getprogramsdir() + "Languages", "/tmp/p/Languages");
  prs_setdatadir("");
  prs_setprogramsdir("");
  unsetenv("AGENT_DATA_DIR");
}

TEST(ClientValues, StringBigIntError) {
  VString s("Daily_2-A x");
  EXPECT_EQ(s.SpanIncluding("Daily_2-A"), "Daily_2-A");
  EXPECT_EQ(VString("abc /param=1").MakeUpper(), "ABC /PARAM=1");
  EXPECT_EQ(s.Find("x"), 10);
  EXPECT_EQ(s.Find("q"), -1);
  const VBigInt big(0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(big.ToString(), "18446744073709551615");
  VError* e = new VError("disk gone", 5);
  EXPECT_STREQ(e->what(), "disk gone");
  EXPECT_TRUE(e->IsError());
  delete e;
  EXPECT_FALSE(VError().IsError());
}

}  // namespace
