/*
 * Tests of CatalogBrowser reading catalog files directly: which safesets get opened, what a browse
 * or a search lists and in what order, how the request becomes a start location, search patterns
 * and a read option, and which error codes result. Each test writes V5 catalogs into a temporary
 * agent data directory with WriteCatalog and opens a Probe with Open. Probe exposes the fields the
 * browser parsed from the request. Tests drain the browser with All, and Failure opens and drains
 * in one step, returning the VAZurarException either step throws.
 */
#include "catalogs/catalog_browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "catalogs/browse_request_test.h"
#include "platform/ccl/encoding.h"
#include "platform/client/testutil_test.h"

namespace zoze {
namespace {

using Browser = Safeset::CatalogBrowser;
using catalogtest::Filter;

// Reads what the browser decided from the request.
class Probe : public Browser {
 public:
  using Browser::Browser;
  using Browser::m_readOption;
  using Browser::m_searchPatterns;
  using Browser::m_startLocation;
  using Browser::m_universal;
};

// One catalog entry: its directory, its name and its type code (D, F or CATALOG_DEVICE).
struct Item {
  std::string directory, name;
  uint8_t type;
};
// Short aliases, so that the catalogs in the tests read like tables.
constexpr uint8_t D = CATALOG_DIRECTORY, F = CATALOG_FILE;

class CatalogBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override { agent_ = std::make_unique<AgentInfo>(dir_.path() + "/", nullptr); }

  std::string CatalogPath(unsigned number) { return Safeset::Catalog::catalogFile("Job", number, agent_.get()); }
  // Entries are written in the given order, including duplicates and unsorted names.
  // DirectoriesBeforeFilesEachOnce relies on this to check the browser's own ordering. Every entry
  // shares one date.
  void WriteCatalog(unsigned number, const std::vector<Item>& items) {
    std::filesystem::create_directories(dir_ / "Job");
    VCatalogStreamV5 out;
    ASSERT_EQ(out.OpenNew(CatalogPath(number)), 1);
    isotime date = clienttest::MakeIsotime(2024, 6, 1, 8, 0, 0);
    for (const Item& i : items) ASSERT_EQ(out.WriteEntry(i.directory, i.name, i.type, date, 7), 1);
    ASSERT_EQ(out.Close(), 1);
  }

  // A non-search request with one filter built by catalogtest::Filter from a start location and
  // object patterns.
  static agentdata__ObjectBrowseInfo Browse(const std::string& start, std::vector<std::string> specs = {}) {
    agentdata__ObjectBrowseInfo r;
    r.search = false;
    r.pageSize = 50;
    r.filters.push_back(Filter(start, specs));
    return r;
  }
  // A search request; its filters are taken as given.
  static agentdata__ObjectBrowseInfo Search(std::vector<agentdata__ObjectSelector> filters) {
    agentdata__ObjectBrowseInfo r;
    r.search = true;
    r.pageSize = 50;
    r.filters = filters;
    return r;
  }

  std::unique_ptr<Probe> Open(const agentdata__ObjectBrowseInfo& request, std::vector<unsigned long> ids,
                              JobTypeName::values type = JobTypeName::LOCAL_FILE,
                              NameEncodingType::values encoding = NameEncodingType::UTF8, const std::string& job = "Job:guid") {
    // The browse type DEFAULT reads the catalog file. No configuration service is passed. The job
    // string defaults to "Job:guid".
    return std::make_unique<Probe>(agent_.get(), &request, job, ids, type, nullptr, encoding,
                                   RestoreBrowseType::DEFAULT);
  }
  // "name@safeset" of every entry, read in batches of three.
  static std::vector<std::string> All(Browser& browser) {
    std::vector<std::string> out;
    std::vector<agentdata__SafesetEntryInfo> items;
    // Each call asks for three more than the entries already held. The loop ends when getNextItem
    // returns false or when the count held is no longer a multiple of three, which a short read
    // leaves.
    while (browser.getNextItem(items, items.size() + 3)) {
      if (items.size() % 3 != 0) break;
    }
    // Listed by display name; the other checks in the tests read spec.name.
    for (const auto& e : items) out.push_back(e.spec.displayName + "@" + std::to_string(e.safesetId));
    return out;
  }
  // Returns the exception from the constructor or from draining. If neither throws, the test is
  // marked failed and an exception with code 0 is returned.
  VAZurarException Failure(const agentdata__ObjectBrowseInfo& request, std::vector<unsigned long> ids,
                           const std::string& job = "Job:guid") {
    try {
      auto b = Open(request, ids, JobTypeName::LOCAL_FILE, NameEncodingType::UTF8, job);
      All(*b);
    } catch (const VAZurarException& e) {
      return e;
    }
    ADD_FAILURE() << "no exception";
    return VAZurarException(0);
  }

  clienttest::TempDir dir_;
  std::unique_ptr<AgentInfo> agent_;
};

using Names = std::vector<std::string>;

TEST_F(CatalogBrowserTest, OnlySafesetsWithACatalogAreBrowsed) {
  WriteCatalog(3, {{"/", "data", D}, {"/data", "f", F}});
  // Safeset 5 has no catalog and is passed over, so the entries come from 3 alone.
  auto b = Open(Browse("/data"), {5, 3, 5});
  EXPECT_EQ(All(*b), (Names{"/data/f@3"}));

  // With both catalogs missing, the outer error names safeset 5 and nests exactly one error, which
  // names 6. Each carries the job string as given.
  VAZurarException none = Failure(Browse("/data"), {6, 5});
  EXPECT_EQ(none.code, -701);
  EXPECT_EQ(none.arguments, (Names{"Job:guid", "5"}));
  ASSERT_EQ(none.nested.size(), 1u);
  EXPECT_EQ(none.nested[0].code, -701);
  EXPECT_EQ(none.nested[0].arguments, (Names{"Job:guid", "6"}));
  EXPECT_TRUE(none.nested[0].nested.empty());

  // One number missing twice: nothing is left to open.
  EXPECT_EQ(Failure(Browse("/data"), {5, 5}).code, -307);
  EXPECT_EQ(Failure(Browse("/data"), {}).code, -307);
  // Catalog files take 32 bits: 3 + 2^32 is not safeset 3.
  EXPECT_EQ(Failure(Browse("/data"), {3, 0x100000003ul}).code, -307);
  // A job name that would lead out of the data directory.
  std::filesystem::copy_file(CatalogPath(3), dir_ / "00000003.CAT");
  for (const char* job : {"", "x/..", "..:guid", "a/"}) EXPECT_EQ(Failure(Browse("/"), {3}, job).code, -307) << job;
  // A damaged catalog cannot be opened.
  clienttest::WriteFile(CatalogPath(4), "VCAT damaged");
  EXPECT_EQ(Failure(Browse("/data"), {4}).code, -307);
}

TEST_F(CatalogBrowserTest, DirectoriesBeforeFilesEachOnce) {
  // Unsorted input with a duplicate "a". It also has a file one level down and a file at the root,
  // neither of which belongs in a browse of /data.
  WriteCatalog(1, {{"/data", "z.txt", F},
                   {"/data", "b", D},
                   {"/data", "a", D},
                   {"/data", "a", D},
                   {"/data", "a.txt", F},
                   {"/data", "dev", CATALOG_DEVICE},
                   {"/data/a", "inner", F},
                   {"/", "top.txt", F}});
  auto b = Open(Browse("/data/"), {1});
  // Directories a and b come first, then the device, then the files a.txt and z.txt, and "a"
  // appears once. /data/a/inner and /top.txt are not listed.
  EXPECT_EQ(All(*b), (Names{"/data/a@1", "/data/b@1", "/data/dev@1", "/data/a.txt@1", "/data/z.txt@1"}));
  // Exhausted, and stays so.
  std::vector<agentdata__SafesetEntryInfo> more;
  EXPECT_FALSE(b->getNextItem(more, 5));
  // A second read past the end is still false.
  EXPECT_FALSE(b->getNextItem(more, 5));

  // Browse entries carry no location parts; the browse's start location is
  // squeezed and ends with one separator.
  auto again = Open(Browse("//data/./"), {1});
  std::vector<agentdata__SafesetEntryInfo> items;
  ASSERT_TRUE(again->getNextItem(items, 1));
  EXPECT_EQ(again->m_startLocation, "/data/");
  EXPECT_TRUE(items[0].locationParts.empty());
  // The type and the data source are filled in as text.
  EXPECT_EQ(items[0].type, "DIRECTORY");
  EXPECT_EQ(items[0].dataSource, "LOCAL_FILE");

  // Object patterns select files; containers are listed whatever the patterns.
  auto some = Open(Browse("/data", {"/data/z*"}), {1});
  // The pattern drops a.txt, while the directories and the device stay listed.
  EXPECT_EQ(All(*some), (Names{"/data/a@1", "/data/b@1", "/data/dev@1", "/data/z.txt@1"}));
}

TEST_F(CatalogBrowserTest, LaterSafesetsAddTheirFilesOnly) {
  WriteCatalog(1, {{"/data", "d1", D}, {"/data", "f1", F}});
  WriteCatalog(2, {{"/data", "d1", D}, {"/data", "d2", D}, {"/data", "f1", F}, {"/data", "f2", F}});
  // The ids are given as {2, 1}, but the listing runs safeset 1 then 2. f1 appears once for each
  // safeset.
  auto b = Open(Browse("/data"), {2, 1});
  // d2, which only the later safeset holds, is not listed.
  EXPECT_EQ(All(*b), (Names{"/data/d1@1", "/data/f1@1", "/data/f1@2", "/data/f2@2"}));
}

TEST_F(CatalogBrowserTest, InternalMarkersNeverAppear) {
  WriteCatalog(1, {{"/", "data", D},
                   {"/data", "f.txt", F},
                   {"$SYSST$:/", "state", D},
                   {"$SYSST$:/state", "s.dat", F},
                   {"$CAT$:/", "c.dat", F},
                   {"$RSM$:/", "r.dat", F},
                   {"", "$CAT$", F}});
  // The search covers /, $SYSST$:/, the empty location and $CAT$:/, and only /data/f.txt comes
  // out. A browse of $SYSST$:/state lists nothing, even though the catalog holds s.dat there.
  auto all = Open(Search({Filter("/", {}, true), Filter("$SYSST$:/", {}, true), Filter("", {"*"}),
                          Filter("$CAT$:/", {"*"})}),
                  {1});
  EXPECT_EQ(All(*all), (Names{"/data/f.txt@1"}));
  auto state = Open(Browse("$SYSST$:/state"), {1});
  EXPECT_EQ(All(*state), Names{});
}

TEST_F(CatalogBrowserTest, SearchPatternsAndReadOptions) {
  WriteCatalog(1, {{"/data", "a.txt", F},
                   {"/data", "b.doc", F},
                   {"/data", "c.bin", F},
                   {"/data", "sub", D},
                   {"/data/sub", "d.txt", F},
                   {"/other", "e.txt", F}});
  auto two = Open(Search({Filter("/data", {}), Filter("/other", {"e*"})}), {1});
  EXPECT_TRUE(two->m_universal);
  EXPECT_EQ(two->m_readOption, 9u);
  EXPECT_EQ(two->m_startLocation, "*");
  EXPECT_EQ(two->m_searchPatterns, (Names{"/data/*", "/other/e*"}));
  EXPECT_EQ(All(*two), (Names{"/data/a.txt@1", "/data/b.doc@1", "/data/c.bin@1", "/other/e.txt@1"}));

  auto specs = Open(Search({Filter("/data", {"*.txt", "*.doc"})}), {1});
  EXPECT_FALSE(specs->m_universal);
  EXPECT_EQ(specs->m_readOption, 1u);
  EXPECT_EQ(specs->m_startLocation, "/data/*");
  EXPECT_EQ(specs->m_searchPatterns, (Names{"/data/*.txt", "/data/*.doc"}));
  std::vector<agentdata__SafesetEntryInfo> items;
  ASSERT_TRUE(specs->getNextItem(items, 10));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].spec.name, "/data/a.txt");
  EXPECT_EQ(items[1].spec.name, "/data/b.doc");
  // Search entries carry their own location parts.
  ASSERT_EQ(items[0].locationParts.size(), 2u);
  EXPECT_EQ(items[0].locationParts[1].name, "data");

  auto one = Open(Search({Filter("/data", {"*.txt"}, true)}), {1});
  EXPECT_EQ(one->m_startLocation, "/data/**/*.txt");
  EXPECT_EQ(All(*one), (Names{"/data/a.txt@1", "/data/sub/d.txt@1"}));

  auto none = Open(Search({Filter("/data", {"*.xls"})}), {1});
  EXPECT_EQ(All(*none), Names{});
}

TEST_F(CatalogBrowserTest, VMwareJobsListTheirMachineFilesAtTheRoot) {
  WriteCatalog(1, {{"/", "web.$VM30$", F},
                   {"/", "web.$VM30$-disk1", F},
                   {"/", "notes.txt", F},
                   {"/", "$VM30$", D},
                   {"/$VM30$", "web", D}});
  WriteCatalog(2, {{"/", "db.$VM30$", F}, {"/", "other.txt", F}});
  // A browse of the empty location for a VMWARE job, over safesets 1 and 2.
  auto root = Open(Browse(""), {1, 2}, JobTypeName::VMWARE);
  std::vector<agentdata__SafesetEntryInfo> items;
  ASSERT_TRUE(root->getNextItem(items, 10));
  std::vector<std::string> names;
  for (const auto& e : items) {
    names.push_back(e.spec.name + "@" + std::to_string(e.safesetId));
    EXPECT_EQ(e.dataSource, "VMWARE");
  }
  // Only the root files whose names hold "$VM30$" are listed, from safeset 1 and then 2.
  // notes.txt, other.txt and the directory $VM30$ are left out.
  EXPECT_EQ(names, (Names{"/web.$VM30$@1", "/web.$VM30$-disk1@1", "/db.$VM30$@2"}));

  auto below = Open(Browse("/$VM30$"), {1, 2}, JobTypeName::VMWARE);
  // Nothing is listed below /$VM30$, even though the catalog holds the directory web there.
  EXPECT_EQ(All(*below), Names{});
  // A catalog without machine files lists nothing of its root.
  WriteCatalog(3, {{"/", "notes.txt", F}});
  auto empty = Open(Browse(""), {3}, JobTypeName::VMWARE);
  EXPECT_EQ(All(*empty), Names{});
}

TEST_F(CatalogBrowserTest, ExchangeStoresListContainersOnly) {
  WriteCatalog(1, {{"$EXCH$:/Server", "Store", D}, {"$EXCH$:/Server", "log.edb", F}});
  WriteCatalog(2, {{"$EXCH$:/Server", "Store2", D}, {"$EXCH$:/Server", "log2.edb", F}});
  // Under $EXCH$:/Server only the directories Store and Store2 are listed, one from each safeset.
  // The .edb files are dropped, and the data source is "EXCH".
  auto b = Open(Browse("$EXCH$:/Server"), {1, 2});
  std::vector<agentdata__SafesetEntryInfo> items;
  ASSERT_TRUE(b->getNextItem(items, 10));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].spec.name, "$EXCH$:/Server/Store");
  EXPECT_EQ(items[1].spec.name, "$EXCH$:/Server/Store2");
  EXPECT_EQ(items[0].dataSource, "EXCH");
}

TEST_F(CatalogBrowserTest, AnsiCatalogsAreBrowsedInUtf8) {
  // Names are written to the catalog as single bytes. With ANSI encoding the request gives its
  // start location in UTF-8, and the entries come back in UTF-8, as the expected names show.
  WriteCatalog(1, {{"/caf\xe9", "men\xfa.txt", F}});
  auto b = Open(Browse("/café"), {1}, JobTypeName::LOCAL_FILE, NameEncodingType::ANSI);
  EXPECT_EQ(All(*b), (Names{"/café/menú.txt@1"}));
  qvccl::Encoding::SetSystemCodePage("ASCII");
  try {
    // With an ASCII system code page the constructor itself fails with -1. The code page is then
    // set back to "" so later tests keep the default.
    Open(Browse("/café"), {1}, JobTypeName::LOCAL_FILE, NameEncodingType::ANSI);
    ADD_FAILURE() << "no exception";
  } catch (const VAZurarException& e) {
    EXPECT_EQ(e.code, -1);
  }
  qvccl::Encoding::SetSystemCodePage("");
}

// Flips one byte inside page n (0-based) of a catalog file.
void DamagePage(const std::string& path, int n) {
  // The file begins with 8 bytes. Each page then has an 8-byte header whose bytes 4 to 7 hold the
  // payload length, low byte first, followed by the payload and 4 more bytes. For n = 1 with a
  // first payload of L bytes, page 1 starts at 8 + 8 + L + 4, and byte 0x7f is written 20 bytes
  // past that start.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  uint64_t offset = 8;
  for (int i = 0; i < n; ++i) {
    unsigned char header[8];
    f.seekg(static_cast<std::streamoff>(offset));
    f.read(reinterpret_cast<char*>(header), 8);
    uint32_t length = header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
    offset += 8 + length + 4;
  }
  f.seekp(static_cast<std::streamoff>(offset + 20));
  f.put('\x7f');
}

TEST_F(CatalogBrowserTest, ReadErrors) {
  std::vector<Item> many;
  // Enough entries for each catalog to have a second page, for DamagePage to reach in catalog 2.
  for (int i = 0; i < 1500; ++i) many.push_back({"/data", "f" + std::to_string(10000 + i), F});
  WriteCatalog(1, many);
  WriteCatalog(2, many);
  DamagePage(CatalogPath(1), 0);
  DamagePage(CatalogPath(2), 1);
  const struct {
    agentdata__ObjectBrowseInfo request;
    unsigned long safeset;
    int code;
  } cases[] = {
      {Browse("/data"), 1, 304},  // the first read of the catalog fails
      {Browse("/data"), 2, -305},
      {Search({Filter("/data", {"f1*"})}), 1, -305},  // a search reports it too
      {Search({Filter("/data", {"f1*"})}), 2, -305},
      {Search({Filter("/data"), Filter("/x")}), 2, -305},
  };
  for (const auto& c : cases) EXPECT_EQ(Failure(c.request, {c.safeset}).code, c.code) << c.safeset;
}

}  // namespace
}  // namespace zoze
