/*
 * Tests the plug-in framework through its public headers: the code and name tables, the token-file
 * configuration service, and the default answers of IBrowse, ISelectionList and BROWSE_INFO.
 * Token-file tests go through a fixture that writes each input to its own file under
 * TEST_BINARY_DIR, with chosen permission bits, and loads it into that test's TokenFileConfig.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/plugins/agent_services.h"
#include "platform/plugins/plugins.h"

namespace {

using namespace Plugins;

// Steps through the codes with the increment operator until PLUGIN_NONE. The ASSERT bound stops
// the loop if the increment never reaches PLUGIN_NONE.
TEST(PluginCodes, NamesRoundTripAndUnknownIsNone) {
  int count = 0;
  for (PluginCode c = PLUGIN_EXCH; c != PLUGIN_NONE; ++c) {
    ASSERT_LT(count++, PLUGIN_CODE_COUNT);
    const Descriptor* d = Info(c);
    ASSERT_NE(d, nullptr);
    // Each descriptor's name must equal its code's table entry and map back to the same code.
    EXPECT_STREQ(d->name, plugin_names[c]);
    EXPECT_EQ(string2code(d->name), c);
    EXPECT_NE(std::string(d->dll_name()), "");
  }
  EXPECT_EQ(count, 25);
  EXPECT_EQ(Info(PLUGIN_NONE), nullptr);
  PluginCode none = PLUGIN_NONE;
  // Incrementing PLUGIN_NONE stays at PLUGIN_NONE instead of running past the table.
  EXPECT_EQ(++none, PLUGIN_NONE);

  // Name lookup ignores letter case. The mixed-case spelling is checked against the number 3
  // directly.
  EXPECT_EQ(string2code("oracle"), PLUGIN_ORACLE);
  EXPECT_EQ(string2code("Oracle"), 3);
  EXPECT_STREQ(Info(PLUGIN_ORACLE)->dll_name(), "oracle.so");
  EXPECT_STREQ(plugin_names[1], "EXCHMAPI");
  EXPECT_EQ(log_codes[PLUGIN_ORACLE], 86);
  // Near misses, a trailing space and other spellings do not match and give 25.
  for (const char* unknown : {"", "ORACL", "ORACLE ", "oracle8i", "ORACLE_8I"}) EXPECT_EQ(string2code(unknown), 25) << unknown;
  // The whole std::string length counts, so a name followed by an embedded zero byte does not
  // match.
  EXPECT_EQ(string2code(std::string("ORACLE\0x", 8)), PLUGIN_NONE);
  // The further plug-in has a description but no code.
  EXPECT_EQ(string2code(oracle_8i_solaris_name), PLUGIN_NONE);
  EXPECT_NE(std::string(plugin_description[ORACLE_8I_SOLARIS]), "");
  EXPECT_STREQ(oracle_8i_solaris_dll, "oracle8i.so");
}

class TokenFileTest : public ::testing::Test {
 protected:
  // The file is named after the running test so tests never share an input. The temporary ofstream
  // flushes and closes at the end of its statement, before chmod sets the exact permission bits.
  std::string Write(const std::string& text, mode_t mode = 0600) {
    std::string path = std::string(TEST_BINARY_DIR) + "/tokens_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
    return path;
  }
  TokenFileConfig cfg;
  std::string error;
};

TEST_F(TokenFileTest, ReadsEveryKindOfValue) {
  // The input mixes a comment, a blank line, a CRLF line, spaces around "=", a quoted value, a
  // protected token and an empty value. Results show trailing spaces and the CR are trimmed while
  // quotes keep the inner spaces.
  ASSERT_TRUE(cfg.Load(Write("# tokens\n\n1201 = $ORA$:ORCL \n402=2\r\n1203 = Yes\n1204 = -7\n"
                             "1202 = \"  kept  \"\n12140 protected = s3cr=t\n1300 =\n1301 = x1\n"),
                       &error))
      << error;
  std::string s;
  EXPECT_EQ(cfg.getString(1201, s), 1);
  EXPECT_EQ(s, "$ORA$:ORCL");
  EXPECT_EQ(cfg.getString(1202, s), 1);
  EXPECT_EQ(s, "  kept  ");
  EXPECT_EQ(cfg.getString(1300, s), 1);
  EXPECT_EQ(s, "");
  // A token that is absent answers 0.
  EXPECT_EQ(cfg.getString(9999, s), 0);

  int n = 0;
  EXPECT_EQ(cfg.getInt(402, &n, 0, 0), 1);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(cfg.getInteger(1204, &n, 0, 0), 1);
  EXPECT_EQ(n, -7);
  // n is set first to show that failed conversions leave the output untouched.
  n = 5;
  EXPECT_EQ(cfg.getInt(1301, &n, 0, 0), 0);  // not a number
  EXPECT_EQ(cfg.getInt(1300, &n, 0, 0), 0);
  EXPECT_EQ(n, 5);
  bool b = false;
  EXPECT_EQ(cfg.getBool(1203, &b, 0, 0), 1);
  EXPECT_TRUE(b);
  // "$ORA$:ORCL" is not a boolean, so the call answers 0.
  EXPECT_EQ(cfg.getBool(1201, &b, 0, 0), 0);

  // Protected values: only getProtectedText hands them out.
  char buf[512];
  int len = sizeof buf;
  // getText and getString both refuse a protected token with 0.
  EXPECT_EQ(cfg.getText(12140, buf, &len), 0);
  EXPECT_EQ(cfg.getString(12140, s), 0);
  len = sizeof buf;
  EXPECT_EQ(cfg.getProtectedText(12140, buf, &len), 1);
  EXPECT_STREQ(buf, "s3cr=t");
  // On success len gives the text length without the terminator: 6 for "s3cr=t".
  EXPECT_EQ(len, 6);
  EXPECT_TRUE(cfg.Warnings().empty());
}

TEST_F(TokenFileTest, BufferTooSmallGivesNegativeAndEmptyText) {
  ASSERT_TRUE(cfg.Load(Write("1 = abcdef\n"), &error));
  char buf[6] = "xxxxx";
  int len = 6;  // needs 7 with the zero
  // A buffer that is too small answers negative and empties the buffer instead of truncating it.
  // len reports the size needed with the zero, 7 for "abcdef", so a caller can retry.
  EXPECT_LT(cfg.getText(1, buf, &len), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(len, 7);
  len = 7;
  char fits[7];
  EXPECT_EQ(cfg.getText(1, fits, &len), 1);
  EXPECT_STREQ(fits, "abcdef");
}

TEST_F(TokenFileTest, BadFilesFailWithOneLine) {
  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {"1201 $ORA$\n", "line 1: expected TOKEN = VALUE"},
      {"# c\nabc = 1\n", "line 2: bad token \"abc\""},
      {"-5 = 1\n", "bad token"},
      {"99999999999 = 1\n", "bad token"},
      {"7 = a\n7 = b\n", "line 2: token 7 given twice"},
      {"7 secret = a\n", "expected TOKEN [protected] = VALUE"},
  };
  for (const Case& c : cases) {
    // Token 1 is set before each load so the check below shows that a failed load keeps the old
    // table.
    cfg.Set(1, "kept");
    EXPECT_FALSE(cfg.Load(Write(c.text), &error)) << c.text;
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    std::string s;
    EXPECT_EQ(cfg.getString(1, s), 1) << "a failed load keeps the old values";
  }
  // A missing path and a directory both fail with "cannot read token file".
  EXPECT_FALSE(cfg.Load("/nonexistent/tokens.txt", &error));
  EXPECT_NE(error.find("cannot read token file /nonexistent/tokens.txt"), std::string::npos) << error;
  EXPECT_FALSE(cfg.Load(TEST_BINARY_DIR, &error));
  EXPECT_NE(error.find("cannot read token file"), std::string::npos) << error;
}

// A successful load replaces every value: token 5, set before, is gone after loading an empty
// file.
TEST_F(TokenFileTest, EmptyFileLoadsNothing) {
  cfg.Set(5, "old");
  ASSERT_TRUE(cfg.Load(Write(""), &error)) << error;
  std::string s;
  EXPECT_EQ(cfg.getString(5, s), 0);
}

// At mode 0644 others can read the file, so a protected value gives exactly one warning, and that
// warning must not contain the value. Loading a file with no protected values clears the warnings
// even at 0644.
TEST_F(TokenFileTest, WarnsWhenOthersCanReadProtectedValues) {
  ASSERT_TRUE(cfg.Load(Write("1 protected = pw\n", 0644), &error));
  ASSERT_EQ(cfg.Warnings().size(), 1u);
  EXPECT_EQ(cfg.Warnings()[0].find("pw"), std::string::npos);
  ASSERT_TRUE(cfg.Load(Write("1 = public\n", 0644), &error));
  EXPECT_TRUE(cfg.Warnings().empty());
}

// An adapter that overrides nothing but what it must.
class MinimalBrowse : public IBrowse {
 public:
  void initialize(ICfgService*, ILogService*, BackupBrowseType::values) override {}
  BROWSE_INFO* getNextObject(bool, const char*) override { return nullptr; }
  // Exposes IBrowse's m_request so the test can read back what setRequest stored.
  const req* request() const { return m_request; }
};

// Every method MinimalBrowse does not override answers its framework default. generalCall gives 1
// and nulls the out pointer, and getKeyedValue gives 0 with an empty value. The credential,
// configuration and live-object calls give -1, while BrowseLiveObjects gives 0.
TEST(Interfaces, FrameworkDefaults) {
  MinimalBrowse b;
  void* out = &b;
  EXPECT_EQ(b.generalCall(7, nullptr, &out), 1);
  EXPECT_EQ(out, nullptr);
  std::string v = "x";
  EXPECT_EQ(b.getKeyedValue("k", v), 0);
  EXPECT_EQ(v, "");
  EXPECT_FALSE(b.HasCachedError());
  EXPECT_EQ(b.HasCachedMessage(), 0);
  EXPECT_EQ(b.CachedMessageXML(), "");
  EXPECT_FALSE(b.getNextServer(true, nullptr));
  EXPECT_EQ(b.VerifyCredentials(nullptr, nullptr), -1);
  std::string value;
  EXPECT_EQ(b.GetExtendedAgentConfiguration("p", value, nullptr, nullptr), -1);
  EXPECT_EQ(b.LiveObjects("q", {}, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(b.BrowseLiveObjects(nullptr, nullptr), 0);
  // The cast only supplies a distinct non-null address to store and read back.
  const req* r = reinterpret_cast<const req*>(&b);
  b.setRequest(r);
  EXPECT_EQ(b.request(), r);

  // The base ISelectionList gives no items in either direction.
  ISelectionList list;
  SelectionItem item{};
  EXPECT_FALSE(list.getNextIncludeItem(true, &item, nullptr));
  EXPECT_FALSE(list.getNextExcludeItem(true, &item, nullptr));

  BROWSE_INFO info;
  EXPECT_EQ(info.getName(), "");
  // getName takes the first part of kind 0 and skips the kind-1 part, so the answer is "self", not
  // "other".
  info.nameParts = {{1, "parent"}, {0, "self"}, {0, "other"}};
  EXPECT_EQ(info.getName(), "self");
}

}  // namespace
