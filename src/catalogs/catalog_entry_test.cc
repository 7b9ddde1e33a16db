/*
 * Checks the catalog-entry conversions of Safeset::CatalogBrowser. It covers which data source a
 * path's markers select and how a path splits into location parts. It covers what convert writes
 * in a search and in a browse, and what it leaves alone. It covers how Exchange MAPI names become
 * hex and how names in the local code page are recoded or rejected. It covers how a reset entry
 * reads as null, testing each member that makes an entry non-null on its own.
 */
#include <gtest/gtest.h>

#include <functional>

#include "agentbase/convert.h"
#include "agentbase/exception.h"
#include "catalogs/catalog_browser.h"
#include "platform/ccl/encoding.h"
#include "platform/client/testutil_test.h"

namespace zoze {
namespace {

using Browser = Safeset::CatalogBrowser;

// Covers each device marker and the VMware level, plus near misses: wrong case, extra characters
// after a marker, and the VMware marker below the first level.
TEST(CatalogEntry, DataSourceOfPathMarkers) {
  const struct {
    const char* path;
    int source;
  } cases[] = {
      {"", 32},
      {"$EXCH$:/Server/Store/", 7},
      {"$EXCHMAPI$:/Mailbox/Inbox/item", 8},
      {"$EXCHANGEVSS$:/db", 16},
      {"$EXCHANGE2010$:/db", 18},
      {"/$VM30$/vm1/disk", 13},
      {"/$VM30$/", 13},
      {"/$vm30$/vm1", 0},      // markers compare exactly
      {"$exch$:/Server", 0},
      {"$EXCH$X:/Server", 0},
      {"/data/$VM30$/x", 0},   // the VMware marker only as the first level
      {"/home/user/file", 0},
      {"C:/file", 0},
  };
  // The path is streamed with each failure so a failing row can be told apart.
  for (const auto& c : cases) EXPECT_EQ(Browser::DataSourceForPath(c.path), c.source) << c.path;

  // isVMwareCatalogEntry goes through the entry's full name, so the lower-case marker must not
  // count.
  VCatalogEntry vm, local;
  vm.m_name = VFileName("/$VM30$/vm1/disk.vmdk");
  local.m_name = VFileName("/$vm30$/vm1/disk.vmdk");
  EXPECT_TRUE(Browser::isVMwareCatalogEntry(vm));
  EXPECT_FALSE(Browser::isVMwareCatalogEntry(local));
  EXPECT_EQ(Browser::getPathSeparator(), "/");
}

// A comparable, printable copy of the three members getLocationParts sets, so a whole list of
// parts compares in one EXPECT_EQ.
struct Part {
  std::string name, displayName;
  bool localize;
  bool operator==(const Part&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Part& p) {
  return os << "{" << p.name << "|" << p.displayName << "|" << p.localize << "}";
}
// Also checks that no part carries a type or alternates, since AddLocationPart sets only the name,
// the display name and the localize flag.
std::vector<Part> Parts(const std::vector<agentdata__ObjectSpec>& specs) {
  std::vector<Part> out;
  for (const auto& s : specs) {
    out.push_back({s.name, s.displayName, s.localize});
    EXPECT_EQ(s.typeValue, ObjectType::unknown_value);
    EXPECT_TRUE(s.alternates.empty());
  }
  return out;
}

TEST(CatalogEntry, LocationPartsOfAPath) {
  // Starts with three stale parts to show that getLocationParts clears before appending.
  std::vector<agentdata__ObjectSpec> parts(3);  // replaced, not appended to
  Browser::getLocationParts("/home/user/", parts);
  EXPECT_EQ(Parts(parts), (std::vector<Part>{{"", "/", false}, {"home", "home", false}, {"user", "user", false}}));

  // The name after the last separator is not a level, so a file path gives the same parts as its
  // folder.
  Browser::getLocationParts("/home/user/file.txt", parts);
  EXPECT_EQ(Parts(parts), (std::vector<Part>{{"", "/", false}, {"home", "home", false}, {"user", "user", false}}));

  // Levels are localised only below the two Exchange store markers.
  Browser::getLocationParts("$EXCH$:/First Storage Group/Mailbox Store/", parts);
  EXPECT_EQ(Parts(parts), (std::vector<Part>{{"$EXCH$", "$EXCH$/", false},
                                             {"First Storage Group", "First Storage Group", true},
                                             {"Mailbox Store", "Mailbox Store", true}}));
  Browser::getLocationParts("$EXCHMAPI$:/Mailbox/", parts);
  EXPECT_EQ(Parts(parts), (std::vector<Part>{{"$EXCHMAPI$", "$EXCHMAPI$/", false}, {"Mailbox", "Mailbox", true}}));
  // EXCHANGE_VSS has a device marker, but its levels are not flagged for localisation.
  Browser::getLocationParts("$EXCHANGEVSS$:/db/", parts);
  EXPECT_EQ(Parts(parts), (std::vector<Part>{{"$EXCHANGEVSS$", "$EXCHANGEVSS$/", false}, {"db", "db", false}}));

  // An empty path still yields the root part, with an empty name and the separator as its display
  // name.
  Browser::getLocationParts("", parts);
  EXPECT_EQ(Parts(parts), (std::vector<Part>{{"", "/", false}}));
}

VCatalogEntry Entry(const std::string& name, uint8_t type) {
  VCatalogEntry e;
  e.m_name = VFileName(name);
  e.m_type = type;
  e.m_date = clienttest::MakeIsotime(2023, 11, 2, 13, 14, 15, 16);
  // The size is past 32 bits, so the test sees the whole 64-bit value reach out.size.
  e.m_size = VBigInt(5000000000ull);
  return e;
}

TEST(CatalogEntry, ConvertInASearchAndInABrowse) {
  agentdata__SafesetEntryInfo out;
  out.attributes = {"kept"};
  out.spec.typeValue = ObjectType::DEVICE;
  VCatalogEntry file = Entry("/home/user/a.txt", 3);
  // A search (browseMode false) with an unknown browser data source: the source comes from the
  // path, and the location parts are filled.
  Browser::convert(file, 12, DataSourceType::unknown_value, false, NameEncodingType::UTF8, out);
  EXPECT_EQ(out.safesetId, 12u);
  EXPECT_EQ(out.dataSourceValue, DataSourceType::LOCAL_FILE);
  EXPECT_EQ(out.dataSource, "LOCAL_FILE");
  EXPECT_EQ(out.spec.name, "/home/user/a.txt");
  EXPECT_EQ(out.spec.displayName, "/home/user/a.txt");
  EXPECT_FALSE(out.spec.localize);
  EXPECT_EQ(out.date, "2023-11-02T13:14:15.16+00:00");
  EXPECT_EQ(out.size, 5000000000ll);
  EXPECT_EQ(out.typeValue, ObjectType::FILE);
  EXPECT_EQ(out.type, "FILE");
  EXPECT_EQ(Parts(out.locationParts),
            (std::vector<Part>{{"", "/", false}, {"home", "home", false}, {"user", "user", false}}));
  // What convert does not write keeps its value.
  EXPECT_EQ(out.attributes, std::vector<std::string>{"kept"});
  // convert writes neither attributes nor the spec's type, so the values set before the call
  // survive.
  EXPECT_EQ(out.spec.typeValue, ObjectType::DEVICE);

  // A browse leaves the location parts alone; the browser's data source wins.
  agentdata__SafesetEntryInfo browsed;
  VCatalogEntry dir = Entry("/$VM30$/vm1", 4);
  // In a browse no location parts are made, and the given VMWARE is kept without looking at the
  // path.
  Browser::convert(dir, 3, DataSourceType::VMWARE, true, NameEncodingType::UTF8, browsed);
  EXPECT_TRUE(browsed.locationParts.empty());
  EXPECT_EQ(browsed.dataSource, "VMWARE");
  EXPECT_EQ(browsed.type, "DIRECTORY");
  VCatalogEntry odd = Entry("/x", 5);
  // A browser data source that no marker in the path implies still wins, and a type byte with no
  // object type gives unknown_value and its UNKNOWN text.
  Browser::convert(odd, 3, DataSourceType::NFS_FILE, true, NameEncodingType::UTF8, browsed);
  EXPECT_EQ(browsed.dataSource, "NFS_FILE");
  EXPECT_EQ(browsed.typeValue, ObjectType::unknown_value);
  EXPECT_EQ(browsed.type, "UNKNOWN");
}

TEST(CatalogEntry, ExchangeMapiNamesTravelAsHex) {
  agentdata__SafesetEntryInfo out;
  // The browser gives no data source, so EXCHMAPI comes from the device marker, which also makes
  // the name travel as hex.
  VCatalogEntry item = Entry("$EXCHMAPI$:/Mailbox/Inbox/Réunion", 3);
  Browser::convert(item, 1, DataSourceType::unknown_value, false, NameEncodingType::UTF8, out);
  EXPECT_EQ(out.dataSource, "EXCHMAPI");
  EXPECT_EQ(out.spec.displayName, "$EXCHMAPI$:/Mailbox/Inbox/Réunion");
  EXPECT_EQ(out.spec.name, hexify("$EXCHMAPI$:/Mailbox/Inbox/Réunion"));
  // The parts come from the name as it travels, which has no levels.
  EXPECT_EQ(Parts(out.locationParts), (std::vector<Part>{{"", "/", false}}));
}

TEST(CatalogEntry, NamesInTheLocalCodePage) {
  agentdata__SafesetEntryInfo out;
  // The name holds single bytes of the current code page; with ANSI encoding, both name fields
  // must come back as UTF-8.
  VCatalogEntry latin = Entry("/caf\xe9/men\xfa", 3);
  Browser::convert(latin, 1, DataSourceType::unknown_value, true, NameEncodingType::ANSI, out);
  EXPECT_EQ(out.spec.name, "/café/menú");
  EXPECT_EQ(out.spec.displayName, "/café/menú");

  // With an ASCII code page the byte above 127 cannot convert, so convert must throw
  // VAZurarException rather than return.
  qvccl::Encoding::SetSystemCodePage("ASCII");
  VCatalogEntry bad = Entry("/caf\xe9", 3);
  try {
    Browser::convert(bad, 1, DataSourceType::unknown_value, true, NameEncodingType::ANSI, out);
    ADD_FAILURE() << "no exception";
  } catch (const VAZurarException& e) {
    EXPECT_EQ(e.code, -1);
  }
  // Restores the code page for later tests; ADD_FAILURE does not end the test, so this also runs
  // when no exception came.
  qvccl::Encoding::SetSystemCodePage("");
}

// Fills members of every kind, resets the entry, and then checks both the null state and what the
// reset keeps.
TEST(CatalogEntry, ResetEntriesAreNull) {
  agentdata__SafesetEntryInfo entry;
  entry.safesetId = 4;
  entry.size = 10;
  entry.spec.localize = true;
  entry.spec.name = "/a";
  entry.spec.displayName = "/a";
  entry.date = "d";
  entry.attributes = {"x"};
  entry.locationParts.resize(1);
  entry.dataSourceValue = DataSourceType::LOCAL_FILE;
  entry.typeValue = ObjectType::FILE;
  EXPECT_FALSE(Browser::IsNullEntry(entry));
  Browser::InitSafesetEntryInfo(entry);
  EXPECT_TRUE(Browser::IsNullEntry(entry));
  EXPECT_EQ(entry.dataSource, "UNKNOWN");
  EXPECT_EQ(entry.type, "UNKNOWN");
  EXPECT_EQ(entry.spec.type, "UNKNOWN");
  // InitSafesetEntryInfo does not touch safesetId, size or spec.localize, and IsNullEntry does not
  // look at them.
  EXPECT_EQ(entry.safesetId, 4u);  // left as they were
  EXPECT_EQ(entry.size, 10);
  EXPECT_TRUE(entry.spec.localize);

  // Each member alone makes an entry non-null.
  const std::function<void(agentdata__SafesetEntryInfo&)> setters[] = {
      [](auto& e) { e.spec.name = "n"; },
      [](auto& e) { e.spec.displayName = "n"; },
      [](auto& e) { e.date = "d"; },
      [](auto& e) { e.attributes.push_back("a"); },
      [](auto& e) { e.customInfo.resize(1); },
      [](auto& e) { e.spec.customInfo.resize(1); },
      [](auto& e) { e.locationParts.resize(1); },
      [](auto& e) { e.dataSourceValue = DataSourceType::LOCAL_FILE; },
      [](auto& e) { e.typeValue = ObjectType::FILE; },
      [](auto& e) { e.spec.typeValue = ObjectType::FILE; },
  };
  // Each entry starts reset and gets exactly one setter, so a member missing from IsNullEntry's
  // checks shows up by its index.
  for (size_t i = 0; i < std::size(setters); ++i) {
    agentdata__SafesetEntryInfo e;
    Browser::InitSafesetEntryInfo(e);
    setters[i](e);
    EXPECT_FALSE(Browser::IsNullEntry(e)) << i;
  }
}

}  // namespace
}  // namespace zoze
