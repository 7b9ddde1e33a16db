#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/ccl/encoding.h"
#include "platform/ccl/filename_helper.h"

namespace {

using qvccl::Encoding;
using qvccl::FilenameHelper;

struct CodePageScope {
  explicit CodePageScope(int value) { Encoding::s_toCodePage = Encoding::CodePage(value); }
  ~CodePageScope() { Encoding::s_toCodePage = Encoding::CodePage(Encoding::UTF8); }
};

TEST(Encoding, ConversionsBetweenLocalPagesAndUtf8) {
  {
    CodePageScope page(Encoding::UTF8);
    EXPECT_EQ(FilenameHelper::CodePage_UTF8("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_THROW(FilenameHelper::CodePage_UTF8("caf\xe9"), std::invalid_argument);
    EXPECT_THROW(FilenameHelper::UTF8_CodePage("\xc0\xaf"), std::invalid_argument);  // overlong '/'
    EXPECT_THROW(FilenameHelper::UTF8_CodePage("\xed\xa0\x80"), std::invalid_argument);  // surrogate
    EXPECT_THROW(FilenameHelper::UTF8_CodePage("\xe2\x82"), std::invalid_argument);  // cut short
  }
  {
    CodePageScope page(Encoding::LATIN1);
    EXPECT_EQ(FilenameHelper::CodePage_UTF8("caf\xe9"), "caf\xc3\xa9");
    EXPECT_EQ(FilenameHelper::UTF8_CodePage("caf\xc3\xa9"), "caf\xe9");
    EXPECT_THROW(FilenameHelper::UTF8_CodePage("\xe2\x82\xac"), std::invalid_argument);  // euro sign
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
