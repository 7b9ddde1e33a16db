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
    {6392, 3}, {6393, 3}, {6394, 3}, {6395, 3}, {6396, 3}, {6397, 2}, {7097, 2}, {7102, 2}, {8277, 0}, {8376, 0},
    {8898, 1}, {8899, 1}, {8900, 0}, {8901, 0}, {8902, 0}, {8903, 0}, {8904, 0}, {8905, 0}, {8906, 0},
    {8907, 2}, {8909, 0}, {8937, 0}, {8940, 0}, {8941, 0}, {10437, 0}, {10438, 1}, {10439, 1},
    // registration tool (module 60)
    {4145, 1}, {4341, 1}, {7943, 3}, {7945, 0}, {7947, 1}, {7948, 1}, {7949, 1}, {7951, 1}, {7952, 1},
    {7953, 1}, {7954, 1}, {7955, 1}, {7958, 0}, {7959, 1}, {7960, 0}, {7961, 0}, {7962, 1}, {7963, 3}, {7964, 2},
    {7965, 2},
    // scheduling support, file utilities and run manager (modules 3, 21, 60, 79;
    // 8821 of the retry settings is listed with the record files)
    {4103, 1}, {4290, 1}, {4553, 1}, {8155, 0}, {9387, 2}, {9832, 1},
    // schedule last-run file, job token files and run decisions (modules 1 and 3)
    {4742, 0}, {4743, 0}, {4744, 0}, {6050, 1}, {6051, 0}, {6053, 0}, {6054, 0}, {6084, 1}, {6085, 3},
    {6086, 1}, {6087, 1}, {6088, 1}, {8383, 1}, {9402, 1},
    // agent status codes (module 3)
    {7415, 0}, {7422, 0}, {7424, 1}, {7425, 1}, {7426, 1}, {7427, 1}, {7428, 0}, {7429, 0}, {7430, 0}, {7431, 1},
    {7432, 1}, {7507, 0}, {7525, 0}, {7526, 1}, {7527, 0}, {7528, 0}, {7529, 0}, {7530, 1}, {7531, 1}, {7532, 1}, {7533, 1},
    {7534, 0}, {7535, 0}, {7536, 0}, {7537, 0}, {7540, 0}, {7541, 0}, {7542, 0}, {7543, 0}, {7544, 0}, {7545, 0},
    {7546, 0}, {7547, 1}, {7548, 1}, {7549, 1}, {7550, 0}, {7551, 0}, {7552, 0}, {7553, 0}, {7554, 0}, {7555, 0},
    {7556, 0}, {7557, 0}, {7558, 0}, {7559, 0}, {7560, 1}, {7561, 1}, {7562, 0}, {7563, 1}, {7564, 1}, {7565, 0},
    {7566, 1}, {7567, 1}, {7568, 1}, {7569, 0}, {7570, 0}, {7571, 1}, {7572, 0}, {7573, 1}, {7574, 1}, {7575, 0},
    {7576, 0}, {7577, 0}, {7578, 1}, {7579, 0}, {7580, 0}, {7581, 1}, {7582, 1}, {7583, 2}, {7584, 0}, {7585, 0},
    {7586, 2}, {7587, 1}, {7588, 2}, {7591, 1}, {7592, 0}, {7593, 1}, {7598, 0}, {7599, 2}, {7600, 2}, {7602, 0},
    {7603, 1}, {7604, 1}, {7605, 1}, {7606, 1}, {7607, 0}, {7608, 0}, {7610, 0}, {7611, 0}, {7613, 0}, {7614, 0},
    {7615, 0}, {7619, 0}, {7620, 0}, {7621, 1}, {7622, 1}, {7623, 1}, {7624, 0}, {7625, 3}, {7626, 0}, {7627, 2},
    {7628, 2}, {7629, 0}, {7630, 0}, {7631, 0}, {7632, 0}, {7636, 1}, {7637, 1}, {7638, 1}, {7639, 0}, {7640, 0},
    {7641, 0}, {7642, 0}, {7643, 0}, {7644, 0}, {7660, 1}, {7661, 0}, {7662, 0}, {8085, 2}, {8086, 3}, {8087, 3},
    {8189, 1}, {8269, 0}, {8270, 0}, {8271, 1}, {8273, 1}, {8274, 0}, {8275, 1}, {8283, 1}, {8284, 2}, {8285, 1},
    {8286, 0}, {8287, 0}, {8416, 2}, {8437, 0}, {8440, 3}, {8575, 0}, {8576, 0}, {9038, 0}, {9040, 0}, {9041, 0},
    {9042, 0}, {9043, 0}, {9094, 0}, {9095, 0}, {9096, 0}, {9097, 0}, {9098, 0}, {9323, 0}, {9349, 0}, {9366, 0},
    {9735, 0}, {9744, 0}, {9793, 0}, {10046, 0}, {10089, 0}, {10358, 0}, {10388, 3}, {10392, 3}, {10442, 1},
    {10443, 1}, {10500, 2}, {10501, 0}, {10778, 0}, {10783, 0},
    // record files, event records and locks (modules 3, 27 and 60); 8821 is
    // shared with modules that pass only the operation (the vSphere plug-in
    // helper's too)
    {4151, 1}, {4152, 1}, {4521, 1}, {5732, 0}, {8222, 2}, {8377, 2}, {8821, 1}, {9487, 3}, {9488, 2},
    {9489, 1}, {9490, 2}, {9491, 1}, {10086, 2}, {10088, 1}, {10114, 0},
    // events as event records (module 3): three values of the event, then
    // the operation
    {10082, 4},
    // certificate verification results and pinned keys (module 79; 4145 and
    // 4151 are listed above)
    {4146, 1},
    // block padding and the on-disk hash table (modules 30 and 60)
    {5240, 0}, {10393, 2}, {10394, 0}, {10395, 1},
    // vault synchronisation, catalog recovery and clean-up (modules 30, 49, 60)
    {4140, 1}, {4148, 1}, {4180, 1}, {4183, 1}, {4206, 0}, {4217, 0}, {5727, 1}, {6060, 1},
    {7206, 1}, {7207, 1}, {7708, 0}, {7710, 0}, {9118, 1},
    // LVR vault connection and the alternate-vault cache (module 49; 8377
    // and 8821 are listed above)
    {7711, 1}, {7712, 0}, {7714, 1}, {7721, 1}, {7722, 1}, {7728, 0}, {8864, 1}, {8868, 1}, {8869, 1},
    {8870, 1}, {10025, 0}, {10026, 1},
    // resynchronisation with a vault and LVR vault processing (module 49)
    {4110, 0}, {4111, 0}, {4126, 1}, {4127, 1}, {4128, 1}, {4181, 1}, {4314, 1}, {4730, 1}, {7713, 0},
    {7715, 0}, {7716, 0}, {7718, 0}, {9446, 0},
    // LVR processor (module 49)
    {7723, 0}, {7724, 0}, {7725, 0}, {7726, 1}, {7727, 0}, {7730, 0}, {7731, 1}, {10722, 0},
    // file filters (module 96; 5732 is listed above)
    {5730, 0}, {5731, 0}, {5733, 0}, {5734, 1},
    // backup request preparation (modules 45 and 11)
    {4374, 1}, {4727, 0}, {5155, 0}, {5156, 0}, {5157, 0}, {5158, 1}, {10108, 3}, {10109, 1}, {10118, 0},
    // schedule cycles (module 100; 7602 is listed above)
    {10658, 2}, {10659, 0}, {10660, 0}, {10661, 1},
    // vault connection (module 100)
    {10359, 1}, {10390, 1}, {10757, 0}, {10758, 0},
    // vSphere application-aware settings in job files (module 100)
    {10502, 1},
    // agent configuration file (modules 0, 3 and 45)
    {4495, 1}, {6196, 1}, {8263, 1},
    // system inventory (module 3)
    {8914, 1},
    // job registration and removal (module 3; 8377 is listed above)
    {8877, 2}, {8878, 2}, {9768, 1}, {9956, 1},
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
