/*
 * Tests the conversion of names between the system code page and UTF-8 through FilenameHelper,
 * changing the process-wide system code page for single blocks, and a few of the string-only path
 * helpers.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/ccl/encoding.h"
#include "platform/ccl/filename_helper.h"

namespace {

using qvccl::Encoding;
using qvccl::FilenameHelper;

// Sets the system code page for one block and hands it back to the environment or default on
// leaving it, so a failing expectation cannot carry the page into later tests.
struct SystemPageScope {
  explicit SystemPageScope(const char* name) { Encoding::SetSystemCodePage(name); }
  ~SystemPageScope() { Encoding::SetSystemCodePage(""); }
};

TEST(Encoding, ConversionsBetweenTheSystemCodePageAndUtf8) {
  // Holds only while AGENT_SYSTEM_CODEPAGE is not set for the test run, since the variable comes
  // before the default.
  EXPECT_EQ(Encoding::SystemCodePage(), "ISO-8859-1");  // the default
  EXPECT_EQ(FilenameHelper::CodePage_UTF8("caf\xe9"), "caf\xc3\xa9");
  EXPECT_EQ(FilenameHelper::UTF8_CodePage("caf\xc3\xa9"), "caf\xe9");
  EXPECT_EQ(FilenameHelper::CodePage_UTF8(""), "");
  // Each 0xe9 becomes two UTF-8 bytes, so 10000 bytes give 20000.
  EXPECT_EQ(FilenameHelper::CodePage_UTF8(std::string(10000, '\xe9')).size(), 20000u);  // beyond one buffer
  EXPECT_THROW(FilenameHelper::UTF8_CodePage("\xe2\x82\xac"), std::invalid_argument);  // no euro sign in Latin-1
  {
    SystemPageScope page("UTF-8");
    EXPECT_EQ(FilenameHelper::CodePage_UTF8("caf\xc3\xa9"), "caf\xc3\xa9");
    // Under UTF-8 a lone 0xe9 is not a valid sequence, so the text is refused rather than passed
    // through.
    EXPECT_THROW(FilenameHelper::CodePage_UTF8("caf\xe9"), std::invalid_argument);
    EXPECT_THROW(FilenameHelper::UTF8_CodePage("\xc0\xaf"), std::invalid_argument);  // overlong '/'
    EXPECT_THROW(FilenameHelper::UTF8_CodePage("\xe2\x82"), std::invalid_argument);  // cut short
  }
  {
    SystemPageScope page("CP1252");
    // CP1252 holds the euro sign at 0x80, which Latin-1 cannot.
    EXPECT_EQ(FilenameHelper::UTF8_CodePage("\xe2\x82\xac"), "\x80");
  }
  {
    // A page name iconv does not know makes every conversion throw.
    SystemPageScope page("NO-SUCH-PAGE");
    EXPECT_THROW(FilenameHelper::CodePage_UTF8("x"), std::invalid_argument);
  }
}

TEST(FilenameHelperConstants, RecurseMarkerAndUnipath) {
  EXPECT_EQ(FilenameHelper::join("/data", FilenameHelper::POSIX_RECURSE_MARKER, ""), "/data/**");
  EXPECT_EQ(FilenameHelper::removeUnipathMarker("\\\\?\\C:\\x"), "C:\\x");
  EXPECT_EQ(FilenameHelper::removeUnipathMarker("\\\\?\\UNC\\srv\\share"), "\\\\srv\\share");
  EXPECT_EQ(FilenameHelper::removeUnipathMarker("/plain/path"), "/plain/path");
  EXPECT_TRUE(FilenameHelper::isRelative("job1"));
  EXPECT_FALSE(FilenameHelper::isRelative("/job1"));
}

}  // namespace
