/*
 * Tests the catalog page cache, the browse context that decides catalog reuse, and the VSS filter
 * and spec helpers. A CatalogCache is filled by batches: add moves the entries out of the batch,
 * addCopy leaves the batch as it was, and addRecords keeps raw catalog records that are converted
 * only when a page is read. retrieve(page, out) appends one page's entries to out and returns
 * false when the page is out of range. PageSize can change between reads, so the same entries are
 * served again cut into other pages. The tests compare pages through EntryTexts, so every member
 * of an entry must survive storage and paging.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogs/browse_request_test.h"
#include "catalogs/catalog_browser.h"
#include "catalogs/catalog_cache.h"
#include "catalogs/catalog.h"
#include "catalogs/catalog_pages.h"

namespace zoze {
namespace {

// Builds to - from + 1 entries named by their own numbers; for example, entries(51, 100) gives 50
// entries named "51" to "100".
std::vector<agentdata__SafesetEntryInfo> entries(int from, int to) {
  std::vector<agentdata__SafesetEntryInfo> out(to - from + 1);
  for (int i = from; i <= to; ++i) out[i - from].spec.name = std::to_string(i);
  return out;
}

// An empty page gives "", so a page that came back empty compares unequal to any expected span.
std::string names(const std::vector<agentdata__SafesetEntryInfo>& items) {
  return items.empty() ? "" : items.front().spec.name + ".." + items.back().spec.name + "#" + std::to_string(items.size());
}

TEST(CatalogCache, PagesOfTheItemsReadSoFar) {
  // The constructor argument is the page size, so 50 entries a page until PageSize is called.
  CatalogCache cache(50);
  EXPECT_TRUE(cache.empty());
  EXPECT_EQ(cache.PageCount(), 0u);
  auto batch = entries(1, 50);
  cache.add(batch);
  batch = entries(51, 100);
  cache.add(batch);
  batch = entries(101, 120);
  cache.add(batch);
  EXPECT_EQ(cache.size(), 120u);
  // 120 entries at 50 a page make pages of 50, 50 and 20, so the count rounds up to 3.
  EXPECT_EQ(cache.PageCount(), 3u);

  struct {
    unsigned long page;
    bool found;
    std::string got;
  } cases[] = {{1, true, "1..50#50"},     {2, true, "51..100#50"}, {3, true, "101..120#20"},
               {4, false, "kept"},        {0, false, "kept"},      {0xFFFFFFFFul, false, "kept"}};
  // Page 0, page 4 (one past the last) and 0xFFFFFFFF must all fail and leave out untouched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    // out starts with one entry named "kept" so the test can tell whether retrieve appends after
    // it or replaces it, and whether a failed call touches it at all.
    std::vector<agentdata__SafesetEntryInfo> out = entries(0, 0);
    out.front().spec.name = "kept";
    EXPECT_EQ(cache.retrieve(c.page, out), c.found);
    // What was in out stays in front of the page.
    EXPECT_EQ(out.front().spec.name, "kept");
    if (c.found) {
      // Drops the leading "kept" entry so only the page's own entries are compared.
      out.erase(out.begin());
      EXPECT_EQ(names(out), c.got);
    } else {
      EXPECT_EQ(out.size(), 1u);
    }
  }
  // 120 divides evenly by 40, so there are still 3 pages.
  cache.PageSize(40);
  EXPECT_EQ(cache.PageCount(), 3u);
  // 120 / 7 is 17 with 1 left over, so there are 18 pages and the last one holds only entry 120.
  cache.PageSize(7);
  EXPECT_EQ(cache.PageCount(), 18u);
  // Pages that do not line up with the batches added: a page spans two or
  // three of them, or ends inside the last.
  struct {
    unsigned long pageSize, page;
    std::string got;
  } spans[] = {{40, 2, "41..80#40"}, {40, 3, "81..120#40"}, {60, 2, "61..120#60"},
               {110, 1, "1..110#110"}, {7, 15, "99..105#7"}, {7, 18, "120..120#1"}};
  // For example, page 15 at 7 a page starts at entry 14 * 7 + 1 = 99, which gives "99..105". Page
  // 2 at 60 a page covers 61 to 120, so it takes the end of the batch 51..100 and the whole of
  // 101..120.
  for (const auto& c : spans) {
    SCOPED_TRACE(c.pageSize * 1000 + c.page);
    cache.PageSize(c.pageSize);
    std::vector<agentdata__SafesetEntryInfo> out;
    ASSERT_TRUE(cache.retrieve(c.page, out));
    EXPECT_EQ(names(out), c.got);
  }
  // The cache takes the entries of a batch it is given.
  batch = entries(121, 125);
  // The batch is moved into the cache, so it must be empty afterwards, while the cache grows from
  // 120 to 125.
  cache.add(batch);
  EXPECT_TRUE(batch.empty());
  EXPECT_EQ(cache.size(), 125u);
}

using catalogtest::EntryTexts;
using Entries = std::vector<agentdata__SafesetEntryInfo>;

// Entries as a browse, a search and a plug-in fill them, and odd ones: each
// member of an entry and of its specs takes values unlike the others'.
Entries Varied() {
  // Entries 0 to 5 are the plain ones and entries 6 to 10 the plug-in ones. The tests below split
  // them at index 6.
  Entries out(11);
  agentdata__SafesetEntryInfo& file = out[0];  // a browse's file
  file.safesetId = 3;
  file.dataSourceValue = DataSourceType::LOCAL_FILE;
  file.dataSource = DataSourceType::to_str(file.dataSourceValue);
  file.spec.name = file.spec.displayName = "/data/f001";
  file.size = 7;
  file.date = "2024-06-01T08:00:00";
  file.typeValue = ObjectType::FILE;
  file.type = ObjectType::to_str(file.typeValue);
  agentdata__SafesetEntryInfo& found = out[1];  // a search's match
  found = file;
  found.spec.name = found.spec.displayName = "/mix/sub/deep.txt";
  found.date = "2024-06-01T09:30:00";
  // at(1) needs at least two location parts, so it throws if getLocationParts splits the name into
  // fewer.
  Safeset::CatalogBrowser::getLocationParts(found.spec.name, found.locationParts);
  found.locationParts.at(1).localize = true;
  agentdata__SafesetEntryInfo& shorter = out[2];  // name and date the start of those before
  shorter.spec.name = "/mix/sub";
  shorter.date = "2024-06";
  agentdata__SafesetEntryInfo& hex = out[3];  // a name sent as hex, texts of other spellings
  // 4294967295 is the largest 32-bit safeset id. The type text names FILE while typeValue is
  // DIRECTORY, and the data-source text is lower case, so a cache that rebuilt the texts from the
  // values would not give this entry back as it was added.
  hex.safesetId = 4294967295u;
  hex.dataSourceValue = DataSourceType::EXCHMAPI;
  hex.dataSource = "exchmapi";
  hex.spec.name = "2f6d";
  hex.spec.displayName = "/m";
  hex.typeValue = ObjectType::DIRECTORY;
  hex.type = ObjectType::to_str(ObjectType::FILE);
  hex.size = -1;
  agentdata__SafesetEntryInfo& odd = out[4];  // values of no member, long names with any byte
  // -5 and 1000 are values outside both enums, so they must be stored as plain numbers.
  odd.dataSourceValue = static_cast<DataSourceType::values>(-5);
  odd.dataSource = DataSourceType::to_str(odd.dataSourceValue);
  odd.typeValue = static_cast<ObjectType::values>(1000);
  // The NUL byte is added with std::string(1, '\0') because a string literal would end there. The
  // bytes after it check that names are kept as raw bytes.
  odd.spec.name = std::string(300, 'n') + std::string(1, '\0') + "\xff\x80";
  odd.spec.displayName = std::string(200, 'd');
  odd.spec.localize = true;
  odd.spec.typeValue = ObjectType::FILE;
  odd.spec.type = "own type";
  odd.size = INT64_MAX;
  Safeset::CatalogBrowser::getLocationParts("/" + std::string(130, 'p') + "/x", odd.locationParts);
  // Clearing one part's display name and retyping it makes that part differ from what
  // getLocationParts produced.
  odd.locationParts.at(1).displayName.clear();
  odd.locationParts.at(1).typeValue = ObjectType::DIRECTORY;
  odd.locationParts.at(1).type = ObjectType::to_str(ObjectType::DIRECTORY);
  agentdata__SafesetEntryInfo& blank = out[5];  // the empty entry
  blank.spec.displayName = "shown only";
  agentdata__SafesetEntryInfo& attributes = out[6];  // a plug-in's
  attributes = file;
  attributes.attributes = {"read-only"};
  // One member each that the compact form cannot hold.
  for (size_t i = 7; i < out.size(); ++i) out[i] = found;
  out[7].customInfo.emplace_back(CustomObjectTypes::NamedList, "<list/>");
  out[8].spec.alternates.emplace_back("field", "value");
  out[9].spec.customInfo.emplace_back(CustomObjectTypes::NamedList, "<spec/>");
  out[10].locationParts.at(1).alternates.emplace_back("part", "alternate");
  return out;
}

// The texts of every entry of every page, in order.
std::vector<std::string> AllPages(CatalogCache& cache) {
  // Reads pages 1 through PageCount in order and joins their texts. A page that fails to retrieve
  // is reported with its number.
  std::vector<std::string> got;
  for (unsigned long page = 1; page <= cache.PageCount(); ++page) {
    Entries out;
    EXPECT_TRUE(cache.retrieve(page, out)) << page;
    const std::vector<std::string> texts = EntryTexts(out);
    got.insert(got.end(), texts.begin(), texts.end());
  }
  return got;
}

TEST(CatalogCache, EntriesComeBackAsTheyWereAdded) {
  const Entries varied = Varied();
  // plain is entries 0 to 5 and pluginOnly is entries 6 to 10, split at the same index as in
  // Varied.
  const Entries plain(varied.begin(), varied.begin() + 6);
  const Entries pluginOnly(varied.begin() + 6, varied.end());
  // Each entry the compact form cannot hold, alone among entries it can.
  std::vector<Entries> mixed(varied.size() - 6, plain);
  // Five mixed batches, each the six plain entries with one plug-in entry inserted at position 2,
  // so the odd entry sits inside a batch and not at its edge.
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i].insert(mixed[i].begin() + 2, varied[6 + i]);
  struct Added {
    const Entries* batch;
    bool copy;
  };
  // Order: plain moved, plain copied, five mixed batches moved, pluginOnly copied, pluginOnly
  // moved, plain moved. That is 6 + 6 + 35 + 5 + 5 + 6 = 63 entries.
  std::vector<Added> batches = {{&plain, false}, {&plain, true}};
  for (const Entries& m : mixed) batches.push_back({&m, false});
  batches.insert(batches.end(), {{&pluginOnly, true}, {&pluginOnly, false}, {&plain, false}});
  CatalogCache cache(5);
  std::vector<std::string> expected;
  for (const auto& b : batches) {
    // The expected texts are taken from a local copy before adding, because add empties the batch
    // it is given.
    Entries batch = *b.batch;
    const std::vector<std::string> texts = EntryTexts(batch);
    expected.insert(expected.end(), texts.begin(), texts.end());
    if (b.copy) {
      cache.addCopy(batch);
      EXPECT_EQ(EntryTexts(batch), texts);
    } else {
      cache.add(batch);
      EXPECT_TRUE(batch.empty());
    }
  }
  ASSERT_EQ(cache.size(), expected.size());
  // At 1000 a page, all 63 entries fit on one page; at 7 a page there are 9 full pages.
  for (unsigned long pageSize : {1ul, 3ul, 5ul, 7ul, 1000ul}) {
    SCOPED_TRACE(pageSize);
    cache.PageSize(pageSize);
    EXPECT_EQ(AllPages(cache), expected);
  }
}

// The baseline request: page 1 of 50, with one filter at /home holding two specs in a fixed order.
agentdata__ObjectBrowseInfo request() {
  agentdata__ObjectBrowseInfo r;
  r.pageSize = 50;
  r.page = 1;
  r.filters.resize(1);
  r.filters[0].startLocation = "/home";
  r.filters[0].returnTypeValue = ObjectReturnType::ALL;
  r.filters[0].specs.resize(2);
  r.filters[0].specs[0].name = "*.txt";
  r.filters[0].specs[1].name = "a*";
  return r;
}

// Names and dates that shrink and grow again against the one before, share
// all or none of it, or are empty: every page, wherever it starts in the
// batch, gives them back whole.
TEST(CatalogCache, NamesAndDatesThatShrinkAndGrowComeBackWhole) {
  const struct {
    const char* name;
    const char* date;
  } rows[] = {{"/a/bcd/efgh", "2026-12-14T09:08:07.00+00:00"},
              {"/a/b", "2026-12-14T09:08:07.00+00:00"},
              {"/a/bzz/long-name-beyond-any-before", "2026-12-14T09:08:07.50+00:00"},
              {"/a/bzz/long-name-beyond-any-before", "2026-12-14"},
              {"", ""},
              {"/a/bcd/efgh", "2026-01-01T00:00:00.00+00:00"},
              {"/a/bcd/efg", "2026-01-01T00:00:00.00+01:00"},
              {"x", "2"}};
  // Consecutive rows share prefixes of varying length; for example, "/a/b" keeps only the first 4
  // characters of "/a/bcd/efgh" and is shorter than it. The empty row shares nothing with the rows
  // around it.
  Entries batch;
  for (const auto& r : rows) {
    agentdata__SafesetEntryInfo& e = batch.emplace_back();
    e.spec.name = e.spec.displayName = r.name;
    e.date = r.date;
  }
  const std::vector<std::string> expected = EntryTexts(batch);
  // All rows go in as one batch. Page sizes 1 to 8 then make pages start at every position inside
  // it.
  CatalogCache cache(1);
  cache.add(batch);
  for (unsigned long pageSize = 1; pageSize <= expected.size(); ++pageSize) {
    SCOPED_TRACE(pageSize);
    cache.PageSize(pageSize);
    EXPECT_EQ(AllPages(cache), expected);
  }
}

TEST(BrowserContext, ReuseDependsOnlyOnFirstFilterPageSizeAndSearch) {
  const agentdata__ObjectBrowseInfo base = request();
  const Safeset::BrowserContext context(&base);
  EXPECT_EQ(context.m_startLocation, "/home");
  EXPECT_EQ(context.m_specNames, (std::vector<std::string>{"*.txt", "a*"}));

  struct {
    const char* what;
    void (*change)(agentdata__ObjectBrowseInfo&);
    bool same;
  } cases[] = {
      {"page", [](auto& r) { r.page = 7; }, true},
      {"load type", [](auto& r) { r.loadTypeValue = BrowseLoadType::RELOAD; }, true},
      {"sorting", [](auto& r) { r.sortKey = "size"; r.sortDescending = true; }, true},
      {"job id", [](auto& r) { r.jobId = "other"; }, true},
      {"a second filter", [](auto& r) { r.filters.emplace_back(); }, true},
      {"a spec's display name", [](auto& r) { r.filters[0].specs[0].displayName = "x"; }, true},
      {"page size", [](auto& r) { r.pageSize = 51; }, false},
      {"search", [](auto& r) { r.search = true; }, false},
      {"start location", [](auto& r) { r.filters[0].startLocation = "/home/"; }, false},
      {"return type", [](auto& r) { r.filters[0].returnTypeValue = ObjectReturnType::OBJECTS; }, false},
      {"recursive", [](auto& r) { r.filters[0].recursive = true; }, false},
      {"spec order", [](auto& r) { std::swap(r.filters[0].specs[0], r.filters[0].specs[1]); }, false},
      {"one spec fewer", [](auto& r) { r.filters[0].specs.pop_back(); }, false},
      {"no filter", [](auto& r) { r.filters.clear(); }, false},
  };
  // Each case starts again from request(), so exactly one change is tested at a time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    agentdata__ObjectBrowseInfo changed = request();
    c.change(changed);
    // A trailing slash on the start location, or specs in another order, make the contexts
    // unequal, because the strings and spec names are compared exactly and in order. Removing the
    // filters leaves the defaults, which differ from "/home".
    EXPECT_EQ(Safeset::BrowserContext(&changed) == context, c.same);
  }
}

TEST(BrowserContext, NullRequestAndNoFilterKeepDefaults) {
  const Safeset::BrowserContext none(nullptr);
  EXPECT_EQ(none.m_pageSize, 0u);
  EXPECT_FALSE(none.m_search);
  EXPECT_EQ(none.m_returnType, ObjectReturnType::ALL);
  // A default request has no filters. With page size 0 and no search, it matches the context built
  // from null.
  agentdata__ObjectBrowseInfo r;
  r.pageSize = 0;
  r.search = false;
  EXPECT_TRUE(Safeset::BrowserContext(&r) == none);
}

TEST(CatalogSpecs, VssFilterDecodeAndColon) {
  // Writer and Component are placed between the fixed "**" wildcards, joined by a dot.
  EXPECT_EQ(vssSubcomponentFilter("Writer", "Component"), "$SS$:\\VSS\\**\\Writer.Component\\**\\*.*");
  agentdata__ObjectSpec spec;
  spec.displayName = "C%3A%5Cdata%25x";
  // DecodeObjectSpec turns %3A, %5C and %25 back into ':', '\' and '%', both in the spec it is
  // given and in the copy it returns.
  const agentdata__ObjectSpec copy = Safeset::Catalog::DecodeObjectSpec()(spec);
  EXPECT_EQ(spec.displayName, "C:\\data%x");
  EXPECT_EQ(copy.displayName, "C:\\data%x");
  // Only a display name that is exactly ":" counts; an empty name, "::" and "C:" do not.
  for (auto [text, colon] : {std::pair{":", true}, {"", false}, {"::", false}, {"C:", false}}) {
    spec.displayName = text;
    EXPECT_EQ(Safeset::Catalog::IsDisplayNameColon()(spec), colon) << text;
  }
}

// Catalog entries kept as read: each page gives the entries that converting
// them at once gives, whatever the batch, the page size, and the changes of
// name, date and conversion from one record to the next.
TEST(CatalogCache, CatalogRecordsComeBackAsConvertedAtOnce) {
  const isotime date = {0, 2026, 12, 14, 9, 8, 7, 0, 0, 0, {}};
  // later, and zoned, each differ from date in one field so that a date change between records
  // must also come back unchanged.
  isotime later = date;
  later.centiseconds = 50;
  isotime zoned = date;
  zoned.typeAndZone = 0x1000 | 60;
  zoned.reserved[3] = 9;
  // Three conversions that differ in safeset id, data source and the third flag, so the records of
  // one batch switch conversion from one record to the next.
  const CatalogConversion browse{3, DataSourceType::LOCAL_FILE, true, NameEncodingType::UTF8};
  const CatalogConversion search{3, DataSourceType::unknown_value, false, NameEncodingType::UTF8};
  const CatalogConversion otherSafeset{4294967295u, DataSourceType::LOCAL_FILE, true, NameEncodingType::UTF8};
  const struct {
    const char* name;
    uint8_t type;
    isotime date;
    uint64_t size;
    const CatalogConversion& conversion;
  } rows[] = {{"/d/f001", CATALOG_FILE, date, 7, browse},
              {"/d/f0", CATALOG_FILE, date, 0, browse},
              {"/d/f0010-longer-than-any-before", CATALOG_DIRECTORY, later, 1ull << 40, browse},
              {"", 0, {}, UINT64_MAX, browse},
              {"/d/f001", 200, zoned, 300, otherSafeset},
              {"$EXCHMAPI$:/store/box", CATALOG_CONTAINER, date, 1, search},
              {"/mix/sub/deep.txt", CATALOG_FILE, later, 2, search},
              {"/mix/sub/deep.txt", CATALOG_FILE, later, 2, browse}};
  // The reference result: each row converted immediately by the browser's own convert.
  Entries expected;
  for (const auto& r : rows) {
    Safeset::CatalogBrowser::convert(r.name, r.type, r.date, r.size, r.conversion, expected.emplace_back());
  }
  // Batches of 3, 1 and 4 records, an ordinary batch between them.
  CatalogCache cache(1);
  CatalogCache::Records records;
  Entries direct;
  size_t next = 0;
  // Batches of 3, 1 and 4 take all 8 rows. After the single-record batch, an ordinary batch of
  // expected[0] and expected[1] is added, so cache positions 4 and 5 hold ordinary entries.
  for (size_t count : {3, 1, 4}) {
    records.clear();
    for (size_t i = 0; i < count; ++i, ++next) {
      records.add(rows[next].name, rows[next].type, rows[next].date, rows[next].size, rows[next].conversion);
    }
    // direct receives the same conversions in the same order the cache gets them, so it is what
    // the cache must give back page by page.
    records.convert(direct);
    cache.addRecords(records);
    if (count == 1) {
      Entries ordinary(expected.begin(), expected.begin() + 2);
      cache.add(ordinary);
      direct.insert(direct.end(), expected.begin(), expected.begin() + 2);
    }
  }
  const std::vector<std::string> texts = EntryTexts(direct);
  Entries all = expected;
  // Two ordinary entries at index 4, after the first 3 + 1 records, make 10 entries, the same
  // order as direct.
  all.insert(all.begin() + 4, expected.begin(), expected.begin() + 2);
  ASSERT_EQ(texts, EntryTexts(all));
  ASSERT_EQ(cache.size(), texts.size());
  for (unsigned long pageSize = 1; pageSize <= texts.size(); ++pageSize) {
    SCOPED_TRACE(pageSize);
    cache.PageSize(pageSize);
    EXPECT_EQ(AllPages(cache), texts);
  }
}

}  // namespace
}  // namespace zoze
