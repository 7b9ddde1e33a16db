#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "messages/catalog.h"
#include "platform/client/filefaults.h"
#include "tools/lngc/catalog_source.h"

namespace {

std::string TempPath(const std::string& name) {
  return std::string(TEST_BINARY_DIR) + "/" + name + "." + std::to_string(::getpid());
}

TEST(CatalogSource, MalformedSourcesAreRefused) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"1\tx\n", "no @language"},
      {"@language\ten\n70000\tx\n", "line 2: expected a number 0 to 65535, a tab and a template"},
      {"@language\ten\n12 x\n", "line 2: expected a number 0 to 65535, a tab and a template"},
      {"@language\ten\n1\ta\n1\tb\n", "line 3: message 1 given twice"},
      {"@language\ten\n1\tbad \\q escape\n", "line 2: bad escape, zero byte or template too long"},
      {"@language\ten\n@format\tK\ta\n@format\tK\tb\n", "line 3: format key K given twice"},
      {"@language\ten\n@format\tEndOfFormat\tx\n", "line 2: bad format key"},
      {"@language\ten\n@colour\tred\n", "line 2: unknown header @colour"},
      {"@version\t1\n@language\ten\n@format\tK\tv\n", "formats need version 2 or later"},
      {"@version\t0\n", "line 1: version must be a number above 0"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    lngc::CatalogSource source;
    std::string error;
    EXPECT_FALSE(lngc::ParseSource(in, source, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(CatalogSource, CompileAndDumpRoundTrip) {
  const std::string text =
      "# comment\r\n"
      "@language\tfr-FR\n"
      "@name\tFran\\tcais\n"
      "@format\tNUMBER\t |,\n"
      "@format\tBriefDate\t%d/%m\n"
      "\n"
      "65535\tlast\n"
      "2\tdeux {0}\\nligne\\\\\n"
      "0\tzero\n";
  std::istringstream in(text);
  lngc::CatalogSource source;
  std::string error;
  ASSERT_TRUE(lngc::ParseSource(in, source, error)) << error;
  const std::string path = TempPath("roundtrip.lng");
  ASSERT_TRUE(lngc::WriteCatalog(source, path, error)) << error;
  std::string dumped;
  ASSERT_TRUE(lngc::DumpCatalog(path, dumped, error)) << error;
  EXPECT_EQ(dumped,
            "@version\t2\n@language\tfr-FR\n@name\tFran\\tcais\n@format\tBriefDate\t%d/%m\n@format\tNUMBER\t |,\n"
            "0\tzero\n2\tdeux {0}\\nligne\\\\\n65535\tlast\n");
  // The dump compiles back to the same catalog.
  std::istringstream again(dumped);
  lngc::CatalogSource second;
  ASSERT_TRUE(lngc::ParseSource(again, second, error)) << error;
  std::string redumped;
  const std::string path2 = TempPath("roundtrip2.lng");
  ASSERT_TRUE(lngc::WriteCatalog(second, path2, error));
  ASSERT_TRUE(lngc::DumpCatalog(path2, redumped, error));
  EXPECT_EQ(redumped, dumped);

  lngc::CatalogSource old;
  old.version = 1;
  old.languageId = "xx";
  old.thirdText = "third";
  old.messages = {{1, "one"}};
  ASSERT_TRUE(lngc::WriteCatalog(old, path2, error));
  ASSERT_TRUE(lngc::DumpCatalog(path2, redumped, error));
  EXPECT_EQ(redumped, "@version\t1\n@language\txx\n@name\t\n@text\tthird\n1\tone\n");
  std::remove(path.c_str());
  std::remove(path2.c_str());
  EXPECT_FALSE(lngc::DumpCatalog(path, dumped, error));
  EXPECT_FALSE(lngc::WriteCatalog(source, "/nonexistent-dir/x.lng", error));
}

TEST(CatalogSource, AFailedWriteLeavesNoCatalog) {
  lngc::CatalogSource source;
  source.languageId = "en-US";
  source.messages = {{1, "one"}, {2, "two"}, {3, "three"}};
  const std::string path = TempPath("diskfull.lng");
  std::string error;
  {
    csl::ScopedFileFault full(csl::FileFaults::kDiskFull, path, 4);  // the header gets written
    EXPECT_FALSE(lngc::WriteCatalog(source, path, error));
  }
  EXPECT_FALSE(error.empty());
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

// Every message number the system uses, with the number of parameters its
// callers pass. Templates must name exactly parameters 0 to n-1.
const std::map<int, int> kUsedMessages = {
    // message library
    {4101, 1}, {7393, 1}, {7394, 0}, {7395, 1}, {7931, 1},
    // Oracle plug-in (module 86); connector failures carry the statement
    // and the variable information after their own parameters
    {6179, 1}, {6181, 0}, {6182, 0}, {6361, 2}, {6362, 2}, {6363, 2}, {6364, 2}, {6365, 2}, {6368, 2},
    {6369, 2}, {6370, 2}, {6371, 2}, {6372, 2}, {6373, 2}, {6374, 2}, {6375, 2}, {6376, 2}, {6378, 0},
    {6379, 0}, {6380, 0}, {6384, 0}, {6385, 0}, {6386, 0}, {6387, 0}, {6388, 0}, {6390, 3}, {6391, 3},
    {6392, 3}, {6393, 3}, {6394, 3}, {6395, 3}, {7097, 2}, {7102, 2}, {8277, 0}, {8376, 0}, {8898, 1},
    {8899, 1}, {8900, 0}, {8901, 0}, {8902, 0}, {8903, 0}, {8904, 0}, {8905, 0}, {8906, 0}, {8907, 2},
    {8909, 0}, {8937, 0}, {8940, 0}, {8941, 0}, {10437, 0}, {10438, 1}, {10439, 1},
    // registration tool (module 60)
    {4145, 1}, {4341, 1}, {7943, 3}, {7945, 0}, {7947, 1}, {7948, 1}, {7949, 1}, {7951, 1}, {7952, 1},
    {7953, 1}, {7954, 1}, {7955, 1}, {7958, 0}, {7959, 1}, {7960, 0}, {7961, 0}, {7962, 1},
};

std::set<int> PlaceholderIndexes(const std::string& text) {
  std::set<int> found;
  for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
    size_t end = at + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > at + 1 && end < text.size() && (text[end] == '}' || text[end] == ':')) {
      found.insert(std::stoi(text.substr(at + 1, end - at - 1)));
    }
  }
  return found;
}

TEST(EnglishCatalog, HasATemplateForEveryUsedNumber) {
  std::ifstream in(CATALOG_SOURCE);
  lngc::CatalogSource source;
  std::string error;
  ASSERT_TRUE(lngc::ParseSource(in, source, error)) << error;
  EXPECT_EQ(source.languageId, "en-US");
  std::map<int, std::string> templates(source.messages.begin(), source.messages.end());
  for (const auto& [number, count] : kUsedMessages) {
    auto found = templates.find(number);
    ASSERT_NE(found, templates.end()) << number;
    std::set<int> wanted;
    for (int i = 0; i < count; ++i) wanted.insert(i);
    EXPECT_EQ(PlaceholderIndexes(found->second), wanted) << number << ": " << found->second;
  }
  // The compiled catalog in the build tree is this source.
  I18NTranslation::MessageAccess access;
  access.Initialize(CATALOG_DIR);
  for (const auto& [number, text] : source.messages) EXPECT_EQ(access.GetMessageById(number), text) << number;
}

TEST(Lngc, CommandLine) {
  const std::string out = TempPath("cli.lng");
  const std::string program = LNGC_PROGRAM;
  EXPECT_EQ(std::system((program + " " + CATALOG_SOURCE + " " + out).c_str()), 0);
  EXPECT_EQ(std::system((program + " --dump " + out + " > /dev/null").c_str()), 0);
  EXPECT_NE(std::system((program + " --dump " + CATALOG_SOURCE + " 2> /dev/null").c_str()), 0);
  EXPECT_NE(std::system((program + " 2> /dev/null").c_str()), 0);
  std::remove(out.c_str());
}

}  // namespace
