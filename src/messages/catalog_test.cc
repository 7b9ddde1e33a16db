/*
 * Checks how the message table grows and looks texts up, how catalog headers and records are read,
 * how damaged files degrade, and how MessageAccess chooses languages. Catalog files are built byte
 * by byte with CatalogBytes and written to a scratch directory. The damage cases are read both
 * from disk and from memory, and the two readings must agree. The last test reads the catalog
 * found at CATALOG_DIR.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "messages/catalog.h"
#include "messages/catalog_test_util.h"

using namespace I18NTranslation;

namespace {

// Trace: adding 12000 grows the capacity to 13000; 12999 lies within the capacity but has no slot.
// Adding 65535 reaches the 66000 cap, after which reallocate does nothing. A second add for 7
// replaces the first, and clear empties the texts but keeps the capacity.
TEST(MessageArray, GrowsInStepsUpToTheCap) {
  MessageArray table;
  EXPECT_EQ(table[5], "");
  table.add(12000, "x");
  EXPECT_EQ(table.capacity(), 13000u);
  EXPECT_EQ(table[12000], "x");
  EXPECT_EQ(table[12999], "");
  EXPECT_EQ(table[13000], "");  // beyond the table
  table.add(65535, "last");
  EXPECT_EQ(table.capacity(), 66000u);
  EXPECT_EQ(table[65535], "last");
  table.reallocate();
  EXPECT_EQ(table.capacity(), MessageArray::kMaxCapacity);
  table.add(7, "a");
  table.add(7, "b");
  EXPECT_EQ(table[7], "b");
  table.clear();
  EXPECT_EQ(table[7], "");
  EXPECT_EQ(table.capacity(), 66000u);
}

// 9999 is below the initial 10000, so the growth loop in add never runs.
TEST(MessageArray, SmallNumbersNeverGrowTheTable) {
  MessageArray table;
  table.add(9999, "x");
  EXPECT_EQ(table.capacity(), 10000u);
}

class CatalogTest : public ::testing::Test {
 protected:
  // Each test gets its own directory, created empty and removed afterwards.
  ScratchDir dir{"catalogs"};
};

TEST_F(CatalogTest, HeadersOfBothVersions) {
  // A hand-built version 1 header: the third text, then the reserved word, and no format list.
  dir.Write("one.lng", CatalogBytes().U32(1).Text("fr-FR").Text("Francais").Text("third").U16(0).Record(1, "un").bytes);
  dir.Write("two.lng", CatalogBytes::Header("de-DE", "Deutsch", {{"BriefDate", "%d.%m"}, {"BriefDate", "%H"}})
                           .Record(1, "eins").bytes);
  MessageLoader loader(dir.path);
  MessageFileHeader one = loader.ReadHeader(dir.path + "/one.lng");
  EXPECT_EQ(one.version, 1u);
  EXPECT_EQ(one.info.thirdText, "third");
  EXPECT_TRUE(one.info.formats.empty());
  MessageFileHeader two = loader.ReadHeader(dir.path + "/two.lng");
  EXPECT_EQ(two.version, 2u);
  EXPECT_EQ(two.info.languageId, "de-DE");
  EXPECT_EQ(two.info.thirdText, "");
  EXPECT_EQ(two.info.formats.at("BriefDate"), "%H");  // a later pair replaces
  // The base name "two" is not "default".
  EXPECT_FALSE(two.info.isDefault);
  // An empty path never opens a file.
  EXPECT_EQ(loader.ReadHeader("").version, 0u);
}

TEST_F(CatalogTest, CountedTextStopsAtAZeroByte) {
  // Record 3 first holds "ab\0cd", and a second record 3 then replaces it.
  const std::string path = dir.Write(
      "a.lng", CatalogBytes::Header("en-US", "E").U16(3).Text(std::string("ab\0cd", 5)).Record(3, "later").bytes);
  MessageArray table;
  MessageLoader("").ReadMessages(path, &table);
  EXPECT_EQ(table[3], "later");
  table.clear();
  dir.Write("b.lng", CatalogBytes::Header("en-US", "E").U16(4).Text(std::string("ab\0cd", 5)).bytes);
  MessageLoader("").ReadMessages(dir.path + "/b.lng", &table);
  // All 5 counted bytes are consumed, but the text stops at the zero byte.
  EXPECT_EQ(table[4], "ab");
}

// Damaged files: what lies before the damage is read, nothing past the end.
TEST_F(CatalogTest, DamagedCatalogs) {
  // Record 2 takes 7 bytes (number 2, length 3, "two"), so cutting 1 byte leaves its text short,
  // and cutting 6 leaves only one byte of its number.
  const std::string good = CatalogBytes::Header("en-US", "E").Record(1, "one").Record(2, "two").bytes;
  // Each case gives the header version expected (0 drops the catalog from the list) and the texts
  // of messages 1 and 2. Cut at 9 bytes, the id's length of 5 exceeds the 3 bytes left.
  struct Case {
    const char* name;
    std::string bytes;
    unsigned int version;
    std::vector<std::string> texts;  // of messages 1 and 2
  } cases[] = {
      {"whole", good, 2, {"one", "two"}},
      {"cut inside the last text", good.substr(0, good.size() - 1), 2, {"one", ""}},
      {"cut inside a number", good.substr(0, good.size() - 6), 2, {"one", ""}},
      {"length beyond the end", CatalogBytes::Header("en-US", "E").Record(1, "one").U16(2).U16(60000).Raw("xy").bytes,
       2, {"one", ""}},
      {"empty file", "", 0, {"", ""}},
      {"version 0", CatalogBytes().U32(0).Text("en-US").Text("E").Text("t").U16(0).Record(1, "one").bytes, 0, {"", ""}},
      {"header cut", good.substr(0, 9), 0, {"", ""}},
      {"format list never ends", CatalogBytes().U32(2).Text("en-US").Text("E").Text("k").Text("v").bytes, 0, {"", ""}},
      {"language id longer than the file", CatalogBytes().U32(2).U16(65535).Raw("en").bytes, 0, {"", ""}},
      {"no reserved word", CatalogBytes().U32(2).Text("en-US").Text("E").Text("EndOfFormat").bytes, 0, {"", ""}},
  };
  for (const Case& c : cases) {
    // The directory is emptied for each case, so default.lng is the only catalog found.
    std::filesystem::remove_all(dir.path);
    std::filesystem::create_directories(dir.path);
    dir.Write("default.lng", c.bytes);
    // The same bytes read from the file and from memory.
    MessageAccess file, memory;
    file.Initialize(dir.path);
    // The same bytes are given from memory under the same name, so isDefault and the default
    // language agree with the file.
    memory.InitializeFromMemory("default.lng", c.bytes);
    for (const MessageAccess* access : {&file, &memory}) {
      const char* from = access == &file ? " (file)" : " (memory)";
      // One language is listed only when the header could be read; otherwise the fallback language
      // has no table and both messages are empty.
      EXPECT_EQ(access->GetLanguageList().size(), c.version ? 1u : 0u) << c.name << from;
      EXPECT_EQ(access->GetMessageById(1), c.texts[0]) << c.name << from;
      EXPECT_EQ(access->GetMessageById(2), c.texts[1]) << c.name << from;
    }
  }
}

TEST_F(CatalogTest, ChoosingLanguages) {
  dir.Write("a-english.lng", CatalogBytes::Header("en-US", "English", {{"BriefDate", "%H:%M"}}).Record(1, "one").bytes);
  // The id "FR-fr" later in the list matches "fr-fr" too, but loses to "fr-FR".
  dir.Write("b-french.lng", CatalogBytes::Header("fr-FR", "Francais").Record(1, "un").bytes);
  dir.Write("c-french2.lng", CatalogBytes::Header("FR-fr", "Autre").Record(1, "une").bytes);
  dir.Write("DeFault.lng", CatalogBytes::Header("de-DE", "Deutsch").Record(1, "eins").bytes);
  dir.Write("default.lng", CatalogBytes::Header("es-ES", "Espanol").Record(1, "uno").bytes);
  // notes.txt does not match "*.lng", and dir.lng is a directory, so neither is listed.
  dir.Write("notes.txt", "x");
  std::filesystem::create_directories(dir.path + "/dir.lng");

  MessageAccess access;
  EXPECT_EQ(access.GetMessageById(1), "");  // before Initialize
  access.Initialize(dir.path);
  ASSERT_EQ(access.GetLanguageList().size(), 5u);
  // Byte order of names: "DeFault" before "a-english"; both defaults marked.
  EXPECT_EQ(access.CurrentLanguage(), "de-DE");
  // The last entry, from default.lng, is marked default too, but the first default wins.
  EXPECT_TRUE(access.GetLanguageList().back().isDefault);
  EXPECT_EQ(access.GetMessageById(1), "eins");

  access.CurrentLanguage("fr-fr");  // ids match without regard to case; the first wins
  EXPECT_EQ(access.GetMessageById(1), "un");
  // The display name comes from the matched fr-FR entry.
  EXPECT_EQ(access.GetCurrentLanguageDisplayName(), "Francais");

  access.CurrentLanguage("EN-us");
  // en-US's named format is reached after matching "EN-us".
  EXPECT_EQ(access.GetLanguageDependentFormat("BriefDate"), "%H:%M");
  EXPECT_EQ(access.GetLanguageDependentFormat("briefdate"), "");  // keys match with case

  // The display name matches without regard to case.
  access.SetCurrentLanguageByDisplayName("ESPANOL");
  EXPECT_EQ(access.CurrentLanguage(), "es-ES");
  EXPECT_EQ(access.GetMessageById(1), "uno");
  access.SetCurrentLanguageByDisplayName("Klingon");  // nothing changes
  EXPECT_EQ(access.CurrentLanguage(), "es-ES");

  access.CurrentLanguage("xx-XX");  // kept, but no table
  EXPECT_EQ(access.CurrentLanguage(), "xx-XX");
  EXPECT_EQ(access.GetMessageById(1), "");
  EXPECT_EQ(access.GetLanguageDependentFormat("BriefDate"), "");
  EXPECT_EQ(access.GetCurrentLanguageDisplayName(), "");
}

TEST_F(CatalogTest, WithoutCatalogsTheLanguageIsEnglish) {
  // These bytes do not form a whole header, so the file is dropped.
  dir.Write("default.lng", "not a catalog");
  MessageAccess access;
  access.Initialize(dir.path);
  EXPECT_TRUE(access.GetLanguageList().empty());
  // With no default catalog, "en-US" is current but no catalog holds it, so there is no table.
  EXPECT_EQ(access.CurrentLanguage(), LNG_DEFAULT_NAME);
  EXPECT_EQ(access.GetMessageById(1), "");
  // A missing directory yields no files and again an empty list.
  access.Initialize(dir.path + "/missing");
  EXPECT_TRUE(access.GetLanguageList().empty());
}

// The catalog at CATALOG_DIR must be one default en-US catalog that holds these messages and a
// BriefDate format.
TEST(CompiledCatalog, HoldsTheFallbacks) {
  MessageAccess access;
  access.Initialize(CATALOG_DIR);
  ASSERT_EQ(access.GetLanguageList().size(), 1u);
  EXPECT_EQ(access.CurrentLanguage(), "en-US");
  EXPECT_TRUE(access.GetLanguageList()[0].isDefault);
  for (unsigned short n : {4101, 7393, 7394, 7395, 7931, 6390, 7962}) EXPECT_NE(access.GetMessageById(n), "") << n;
  EXPECT_NE(access.GetLanguageDependentFormat("BriefDate"), "");
}

}  // namespace
