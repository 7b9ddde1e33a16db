/*
 * Tests Safeset catalog sessions over a V5 catalog file written into a temporary data directory.
 * getCatalog keeps catalogs in a cache keyed by the browse context, the safesets and the browse
 * types. browse and search then read pages, and catalog file reads are counted through
 * VCatalogStream::EntriesRead to prove that pages already read come from memory. Other tests drive
 * idle ageing and an entry limit with a settable clock, inject lock failures, damage the file, and
 * use catalogs built without a browser. Replacing safesets_ starts again with an empty cache, and
 * TearDown resets the clock and the lock failures.
 */
#include "catalogs/catalog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "catalogs/browse_request_test.h"
#include "platform/client/catalog.h"
#include "platform/client/lockable.h"
#include "platform/client/testutil_test.h"
#include "platform/plugins/agent_impl.h"

namespace zoze {
namespace {

using catalogtest::Filter;
using Entries = std::vector<agentdata__SafesetEntryInfo>;
using Names = std::vector<std::string>;
// Shorthand for the entry types written by WriteCatalog.
constexpr uint8_t D = CATALOG_DIRECTORY, F = CATALOG_FILE;

std::string Numbered(const char* prefix, int n) {
  char text[32];
  // Pads numbers to three digits, so string order matches number order: "f099" comes before
  // "f100".
  std::snprintf(text, sizeof text, "%s%03d", prefix, n);
  return text;
}

// "first..last#count" of a page's display names.
std::string Span(const Entries& entries) {
  if (entries.empty()) return "";
  return entries.front().spec.displayName + ".." + entries.back().spec.displayName + "#" +
         std::to_string(entries.size());
}

class CatalogSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    agent_ = std::make_unique<AgentInfo>(dir_.path() + "/", nullptr);
    safesets_ = std::make_unique<Safeset>(agent_.get());
  }
  void TearDown() override {
    // Resets the clock and lock failures so a test that sets them does not affect the next one.
    agent_clock::SetNow(std::nullopt);
    OS::testing::FailLocks(0);
  }

  std::string CatalogPath(unsigned number) { return Safeset::Catalog::catalogFile("Job", number, agent_.get()); }
  // Safeset 1: /data with two directories and files f001.., /empty with
  // nothing, /full with exactly 100 files, /mix with text and other files.
  void WriteCatalog(unsigned number, int files) {
    // The catalog holds 4 top-level directories, the /data files, 100 /full files, 10 /mix files
    // and /mix/sub with one file: 236 entries for 120 files. Every entry has the same date and
    // size 7.
    std::filesystem::create_directories(dir_ / "Job");
    VCatalogStreamV5 out;
    ASSERT_EQ(out.OpenNew(CatalogPath(number)), 1);
    isotime date = clienttest::MakeIsotime(2024, 6, 1, 8, 0, 0);
    auto put = [&](const std::string& dir, const std::string& name, uint8_t type) {
      ASSERT_EQ(out.WriteEntry(dir, name, type, date, 7), 1);
    };
    put("/", "data", D);
    put("/", "empty", D);
    put("/", "full", D);
    put("/", "mix", D);
    for (int i = 1; i <= files; ++i) put("/data", Numbered("f", i), F);
    for (int i = 1; i <= 100; ++i) put("/full", Numbered("g", i), F);
    // Odd i gives "t001.txt" and even i gives "o002.bin", so /mix holds five of each.
    for (int i = 1; i <= 10; ++i) put("/mix", Numbered(i % 2 ? "t" : "o", i) + (i % 2 ? ".txt" : ".bin"), F);
    put("/mix", "sub", D);
    put("/mix/sub", "deep.txt", F);
    ASSERT_EQ(out.Close(), 1);
  }

  static agentdata__ObjectBrowseInfo Request(BrowseLoadType::values load, unsigned page,
                                             const std::string& start = "/data", bool search = false) {
    agentdata__ObjectBrowseInfo r;
    r.search = search;
    r.loadTypeValue = load;
    r.page = page;
    r.pageSize = 50;
    r.filters.push_back(Filter(start));
    return r;
  }

  // Every call uses job "Job:guid" and, by default, safeset 1 only. The order of ids counts in the
  // cache key.
  std::shared_ptr<Safeset::Catalog> Get(const agentdata__ObjectBrowseInfo& request, std::vector<unsigned long> ids = {1},
                                        JobTypeName::values type = JobTypeName::LOCAL_FILE,
                                        NameEncodingType::values encoding = NameEncodingType::UTF8,
                                        bool jobsSearch = false) {
    return safesets_->getCatalog(request, "Job:guid", ids, type, encoding, RestoreBrowseType::DEFAULT, nullptr,
                                 jobsSearch);
  }
  struct Page {
    int status;
    zoze__browseSafesetCatalogResponse response;
  };
  Page Browse(const agentdata__ObjectBrowseInfo& request) {
    Page p;
    // A browse starts at the start location of the request's first filter.
    p.status = Get(request)->browse(request, request.filters[0].startLocation, p.response);
    return p;
  }
  Page Search(const agentdata__ObjectBrowseInfo& request, bool jobsSearch = false) {
    Page p;
    p.status = Get(request, {1}, JobTypeName::LOCAL_FILE, NameEncodingType::UTF8, jobsSearch)->search(request, p.response);
    return p;
  }

  clienttest::TempDir dir_;
  std::unique_ptr<AgentInfo> agent_;
  std::unique_ptr<Safeset> safesets_;
};

// The cached column is how many entries a catalog has read. Going to page 2 reads 100, while LAST
// and any page beyond the end read all 120. The /full case shows that a last page of exactly 50
// still reports more.
TEST_F(CatalogSessionTest, PagesOfABrowse) {
  WriteCatalog(1, 120);
  const struct {
    const char* what;
    BrowseLoadType::values load;
    unsigned page;
    const char* start;
    int status;
    unsigned pageNumber;
    std::string span;
    bool more;
    unsigned long cached;  // entries read into the page cache
  } cases[] = {
      {"last, nothing there", BrowseLoadType::LAST, 0, "/empty", 306, 0, "", false, 0},
      {"last of 120 by 50", BrowseLoadType::LAST, 0, "/data", 0, 3, "/data/f101../data/f120#20", false, 120},
      {"goto 2 reads two batches", BrowseLoadType::GOTO, 2, "/data", 0, 2, "/data/f051../data/f100#50", true, 100},
      {"goto beyond the end", BrowseLoadType::GOTO, 4, "/data", 0, 0, "", false, 120},
      {"goto 0", BrowseLoadType::GOTO, 0, "/data", 0, 0, "", false, 120},
      // Nothing follows, yet a full page says there may be more.
      {"goto a last page of exactly 50", BrowseLoadType::GOTO, 2, "/full", 0, 2, "/full/g051../full/g100#50", true, 100},
      {"reload", BrowseLoadType::RELOAD, 1, "/data", 0, 1, "/data/f001../data/f050#50", true, 50},
      // No page is read and the position's page and more flag stay as they were.
      {"load type 7", static_cast<BrowseLoadType::values>(7), 1, "/data", 0, 0, "", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new Safeset, so no catalog or cached page carries over from the case
    // before.
    safesets_ = std::make_unique<Safeset>(agent_.get());
    const agentdata__ObjectBrowseInfo request = Request(c.load, c.page, c.start);
    auto catalog = Get(request);
    zoze__browseSafesetCatalogResponse response;
    // more is preset to true so the test can see when browse leaves it unchanged, as it does for
    // load type 7.
    response.position.more = true;
    EXPECT_EQ(catalog->browse(request, c.start, response), c.status);
    EXPECT_EQ(response.position.pageNumber, c.pageNumber);
    EXPECT_EQ(Span(response.entryList.entries), c.span);
    EXPECT_EQ(response.position.more, c.more);
    EXPECT_EQ(catalog->cachedEntries(), c.cached);
    // Location parts and separator always.
    EXPECT_FALSE(response.position.locationParts.empty());
    EXPECT_EQ(response.position.separator, "/");
  }
}

TEST_F(CatalogSessionTest, ABrowseWithAnotherPageReusesTheCatalogAndReadsNothingTwice) {
  WriteCatalog(1, 120);
  const uint64_t before = VCatalogStream::EntriesRead();
  auto fresh = Get(Request(BrowseLoadType::GOTO, 2));
  zoze__browseSafesetCatalogResponse response;
  fresh->browse(Request(BrowseLoadType::GOTO, 2), "/data", response);
  // The reads needed for page 2 on a fresh catalog. Reading pages 1 and then 2 from one catalog
  // must cost exactly the same, which proves page 1 is not read twice.
  const uint64_t pageTwoAlone = VCatalogStream::EntriesRead() - before;

  safesets_ = std::make_unique<Safeset>(agent_.get());
  const uint64_t start = VCatalogStream::EntriesRead();
  Page one = Browse(Request(BrowseLoadType::GOTO, 1));
  Page two = Browse(Request(BrowseLoadType::GOTO, 2));
  EXPECT_EQ(Span(one.response.entryList.entries), "/data/f001../data/f050#50");
  EXPECT_EQ(Span(two.response.entryList.entries), "/data/f051../data/f100#50");
  EXPECT_EQ(VCatalogStream::EntriesRead() - start, pageTwoAlone);
  EXPECT_EQ(safesets_->cachedCatalogs(), 1u);

  // Pages already read come from memory; the last page reads the rest once.
  const uint64_t read = VCatalogStream::EntriesRead();
  Browse(Request(BrowseLoadType::GOTO, 1));
  Browse(Request(BrowseLoadType::GOTO, 2));
  EXPECT_EQ(VCatalogStream::EntriesRead(), read);
  Page last = Browse(Request(BrowseLoadType::LAST, 0));
  EXPECT_EQ(last.response.position.pageNumber, 3u);
  const uint64_t afterLast = VCatalogStream::EntriesRead();
  EXPECT_GT(afterLast, read);
  // After LAST has read everything, going to any page or asking for LAST again must read no more
  // entries.
  for (unsigned page : {3u, 1u, 2u, 3u}) Browse(Request(BrowseLoadType::GOTO, page));
  Browse(Request(BrowseLoadType::LAST, 0));
  EXPECT_EQ(VCatalogStream::EntriesRead(), afterLast);
}

TEST_F(CatalogSessionTest, PagesServedFromTheCacheEqualTheirFirstRead) {
  WriteCatalog(1, 120);
  // A browse, and a search whose entries carry their location parts.
  for (bool search : {false, true}) {
    SCOPED_TRACE(search);
    agentdata__ObjectBrowseInfo request = Request(BrowseLoadType::GOTO, 1, "/data", search);
    auto read = [&](Safeset::Catalog& catalog) {
      zoze__browseSafesetCatalogResponse response;
      if (search) {
        EXPECT_EQ(catalog.search(request, response), 0);
      } else {
        EXPECT_EQ(catalog.browse(request, "/data", response), 0);
      }
      return catalogtest::EntryTexts(response.entryList.entries);
    };
    std::vector<std::vector<std::string>> first;
    // The reference pages: each page is read from a new Safeset, so it comes from a catalog that
    // reads it for the first time.
    for (unsigned page = 1; page <= 3; ++page) {
      safesets_ = std::make_unique<Safeset>(agent_.get());
      request.page = page;
      first.push_back(read(*Get(request)));
    }
    ASSERT_EQ(first[2].size(), 20u);
    EXPECT_NE(first[0][0].find(search ? "|part " : "/data/f001"), std::string::npos);

    safesets_ = std::make_unique<Safeset>(agent_.get());
    request.loadTypeValue = BrowseLoadType::LAST;
    auto catalog = Get(request);
    EXPECT_EQ(read(*catalog), first[2]);
    const uint64_t entriesRead = VCatalogStream::EntriesRead();
    request.loadTypeValue = BrowseLoadType::GOTO;
    // After LAST, pages 2, 1 and 3 are served from memory in a changed order. They must equal the
    // first reads and cost no reads.
    for (unsigned page : {2u, 1u, 3u}) {
      request.page = page;
      EXPECT_EQ(read(*catalog), first[page - 1]) << page;
    }
    EXPECT_EQ(VCatalogStream::EntriesRead(), entriesRead);
  }
}

TEST_F(CatalogSessionTest, WhatDecidesReuse) {
  WriteCatalog(1, 120);
  WriteCatalog(2, 10);
  // The cases below are built in order when the array is initialised, so each Get runs there
  // against the growing cache.
  const agentdata__ObjectBrowseInfo base = Request(BrowseLoadType::GOTO, 1);
  auto first = Get(base);
  auto objects = base;
  objects.filters[0].returnTypeValue = ObjectReturnType::OBJECTS;
  const struct {
    const char* what;
    std::shared_ptr<Safeset::Catalog> got;
    bool same;
  } cases[] = {
      {"same context", Get(base), true},
      {"another page and load type", Get(Request(BrowseLoadType::LAST, 0)), true},
      // Job type and name encoding are not compared.
      {"another job type", Get(base, {1}, JobTypeName::VMWARE), true},
      {"another name encoding", Get(base, {1}, JobTypeName::LOCAL_FILE, NameEncodingType::ANSI), true},
      {"another return type", Get(objects), false},
      {"another location", Get(Request(BrowseLoadType::GOTO, 1, "/full")), false},
      {"safesets in another order", Get(base, {2, 1}), false},
      {"more safesets", Get(base, {1, 2}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got == first, c.same) << c.what;
  const size_t cached = safesets_->cachedCatalogs();
  // Five cached catalogs: the first one, plus new ones for OBJECTS, for /full, for {2, 1} and for
  // {1, 2}. Every other case reused the first.
  EXPECT_EQ(cached, 5u);

  // A search is never cached and always new.
  auto search = Request(BrowseLoadType::GOTO, 1, "/data", true);
  auto s1 = Get(search);
  EXPECT_NE(s1, Get(search));
  EXPECT_EQ(safesets_->cachedCatalogs(), cached);

  // RELOAD appends a fresh catalog; a later request of that context still
  // gets the older one.
  auto reloaded = Get(Request(BrowseLoadType::RELOAD, 1));
  EXPECT_NE(reloaded, first);
  EXPECT_EQ(safesets_->cachedCatalogs(), cached + 1);
  EXPECT_EQ(Get(base), first);

  // A catalog that cannot be made is not cached.
  EXPECT_THROW(Get(base, {9}), VAZurarException);
  EXPECT_EQ(safesets_->cachedCatalogs(), cached + 1);

  // The restore browse type and the object browse type (without regard to
  // case) are compared.
  auto typed = [&](const char* type, RestoreBrowseType::values restore = RestoreBrowseType::DEFAULT) {
    auto cfg = std::make_shared<CfgServiceAgentImpl>();
    cfg->setText(1425, type);
    return safesets_->getCatalog(base, "Job:guid", {1}, JobTypeName::VSPHERE, NameEncodingType::UTF8, restore, cfg,
                                 false);
  };
  auto vmdk = typed("VMDK");
  EXPECT_NE(vmdk, first);
  EXPECT_EQ(typed("vmdk"), vmdk);
  EXPECT_NE(typed("FILES"), vmdk);
  EXPECT_NE(safesets_->getCatalog(base, "Job:guid", {1}, JobTypeName::LOCAL_FILE, NameEncodingType::UTF8,
                                  RestoreBrowseType::unknown_value, nullptr, false),
            first);
}

TEST_F(CatalogSessionTest, CacheLockThatCannotBeTakenIsAnError) {
  WriteCatalog(1, 10);
  // The exception carries code -1, and nothing is left in the cache after either kind of request.
  for (auto load : {BrowseLoadType::GOTO, BrowseLoadType::RELOAD}) {  // the look-up, then the append
    OS::testing::FailLocks(1);
    try {
      Get(Request(load, 1));
      ADD_FAILURE() << "no exception";
    } catch (const VAZurarException& e) {
      EXPECT_EQ(e.code, -1);
    }
    OS::testing::FailLocks(0);
    EXPECT_EQ(safesets_->cachedCatalogs(), 0u);
  }
  // A search takes no lock.
  OS::testing::FailLocks(1);
  // Even with a lock failure set, a search still gets a catalog.
  EXPECT_NE(Get(Request(BrowseLoadType::GOTO, 1, "/data", true)), nullptr);
}

TEST_F(CatalogSessionTest, IdleCatalogsAgeOutAndTheLeastRecentlyUsedGoFirst) {
  WriteCatalog(1, 120);
  agent_clock::SetNow(int64_t{1700000000} * 1000000);
  // The clock counts in microseconds, so a minute is 60,000,000.
  const int64_t minute = 60 * 1000000;
  EXPECT_EQ(safesets_->cacheLimits().idleSeconds, 30 * 60);

  const auto data = Request(BrowseLoadType::GOTO, 2), full = Request(BrowseLoadType::GOTO, 2, "/full");
  auto a = Get(data);
  agent_clock::Advance(30 * minute);  // idle exactly the limit: kept
  // Going back to the catalog at exactly 30 idle minutes keeps it and also resets its idle time.
  // The next advance is therefore measured from here: 30 minutes and 1 second, which is over the
  // limit.
  EXPECT_EQ(Get(data), a);
  agent_clock::Advance(30 * minute + 1000000);
  auto b = Get(full);
  EXPECT_EQ(safesets_->cachedCatalogs(), 1u);  // a went
  EXPECT_NE(Get(data), a);
  EXPECT_EQ(Get(full), b);

  // Entries over every catalog: beyond the limit the least recently used
  // go, never the one handed out.
  safesets_ = std::make_unique<Safeset>(agent_.get());
  // Limits of 30 idle minutes and 150 entries in total. Going to page 2 makes each catalog read
  // 100 entries, so two of them, 200 entries, exceed the limit.
  safesets_->setCacheLimits({30 * 60, 150});
  zoze__browseSafesetCatalogResponse response;
  a = Get(data);
  a->browse(data, "/data", response);  // 100 entries
  b = Get(full);
  b->browse(full, "/full", response);  // 100 entries
  EXPECT_EQ(safesets_->cachedCatalogs(), 2u);
  EXPECT_EQ(Get(data), a);  // a is used again, b is the older: b goes
  EXPECT_EQ(safesets_->cachedCatalogs(), 1u);
  auto b2 = Get(full);
  EXPECT_NE(b2, b);
  // b itself is still whole for whoever holds it.
  EXPECT_EQ(b->browse(Request(BrowseLoadType::GOTO, 1, "/full"), "/full", response), 0);
  EXPECT_EQ(Span(response.entryList.entries), "/full/g001../full/g050#50");

  // A single catalog beyond the limit stays while it is the one in use.
  safesets_->setCacheLimits({30 * 60, 10});
  // a alone holds 100 entries, more than the limit of 10, yet it stays because it is the catalog
  // being handed out.
  EXPECT_EQ(Get(data), a);
  EXPECT_EQ(safesets_->cachedCatalogs(), 1u);
}

TEST_F(CatalogSessionTest, ACatalogDroppedWhileItsBrowseRunsLivesUntilTheBrowseEnds) {
  WriteCatalog(1, 120);
  safesets_->setCacheLimits({30 * 60, 0});  // every catalog but the newest goes
  std::atomic<bool> done{false};
  // The reader browses all three pages of each catalog it gets, 50, 50 and 20 entries, while the
  // main thread's Gets for /full push that catalog out of the cache at the 0-entry limit.
  std::thread reader([&] {
    for (int round = 0; round < 20; ++round) {
      const auto request = Request(BrowseLoadType::GOTO, 1);
      auto catalog = Get(request);
      for (unsigned page = 1; page <= 3; ++page) {
        auto r = Request(BrowseLoadType::GOTO, page);
        zoze__browseSafesetCatalogResponse response;
        EXPECT_EQ(catalog->browse(r, "/data", response), 0);
        EXPECT_EQ(response.entryList.entries.size(), page < 3 ? 50u : 20u);
      }
    }
    done = true;
  });
  // Meanwhile other browses push it out of the cache.
  while (!done) Get(Request(BrowseLoadType::GOTO, 1, "/full"));
  reader.join();
}

TEST_F(CatalogSessionTest, Searches) {
  WriteCatalog(1, 120);
  const auto request = [](BrowseLoadType::values load, unsigned page, std::vector<agentdata__ObjectSelector> filters) {
    agentdata__ObjectBrowseInfo r = Request(load, page, "", true);
    r.filters = filters;
    return r;
  };
  const struct {
    const char* what;
    agentdata__ObjectBrowseInfo request;
    int status;
    unsigned pageNumber;
    std::string span;
    bool more;
  } cases[] = {
      {"no match", request(BrowseLoadType::LAST, 0, {Filter("/data", {"*.none"})}), 306, 0, "", false},
      {"goto beyond the matches", request(BrowseLoadType::GOTO, 4, {Filter("/data")}), 0, 0, "", false},
      {"last of the matches", request(BrowseLoadType::LAST, 0, {Filter("/data")}), 0, 3, "f101..f120#20", false},
      {"one filter, one pattern", request(BrowseLoadType::GOTO, 1, {Filter("/mix", {"*.txt"})}), 0, 1,
       "t001.txt..t009.txt#5", false},
      {"two filters", request(BrowseLoadType::GOTO, 1, {Filter("/mix", {"*.bin"}), Filter("/data", {"f11*"})}), 0,
       1, "f110..o010.bin#15", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Page p = Search(c.request);
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.response.position.pageNumber, c.pageNumber);
    EXPECT_EQ(p.response.position.more, c.more);
    EXPECT_EQ(p.response.position.separator, "/");
    // Unlike a browse, a search's position has no location parts; the location is carried on each
    // entry instead.
    EXPECT_TRUE(p.response.position.locationParts.empty());
    Entries& e = p.response.entryList.entries;
    EXPECT_EQ(e.empty() ? "" : e.front().spec.displayName.substr(e.front().spec.displayName.rfind('/') + 1) + ".." +
                                  e.back().spec.displayName.substr(e.back().spec.displayName.rfind('/') + 1) + "#" +
                                  std::to_string(e.size()),
              c.span);
    // Each entry of a search carries its own location.
    if (!e.empty()) {
      EXPECT_FALSE(e.front().locationParts.empty());
    }
  }
  // No search catalog was ever cached.
  EXPECT_EQ(safesets_->cachedCatalogs(), 0u);
}

TEST_F(CatalogSessionTest, AJobsSearchReadsEveryEntryAndKeepsOnlyMatchingFiles) {
  WriteCatalog(1, 120);
  agentdata__ObjectBrowseInfo r = Request(BrowseLoadType::LAST, 0, "/mix", true);
  r.filters[0] = Filter("/mix", {"*.txt"});
  r.filters[0].recursive = true;
  const uint64_t before = VCatalogStream::EntriesRead();
  Page p = Search(r, true);
  EXPECT_EQ(p.status, 0);
  Names names;
  for (const auto& e : p.response.entryList.entries) names.push_back(e.spec.displayName);
  // Recursion adds /mix/sub/deep.txt after the five .txt files of /mix; the .bin files and the
  // directory sub are left out.
  EXPECT_EQ(names, (Names{"/mix/t001.txt", "/mix/t003.txt", "/mix/t005.txt", "/mix/t007.txt", "/mix/t009.txt",
                          "/mix/sub/deep.txt"}));
  // Every entry of the catalog is read, whatever the start location.
  const uint64_t all = 4 + 120 + 100 + 10 + 2;
  EXPECT_EQ(VCatalogStream::EntriesRead() - before, all);
}

void DamageFirstPage(const std::string& path) {
  // Opening for both reading and writing changes the file in place without truncating it. One byte
  // at offset 20 is overwritten.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(20);
  f.put('\x7f');
}

TEST_F(CatalogSessionTest, ADamagedCatalogIsNotReportedAsNoMatch) {
  WriteCatalog(1, 120);
  DamageFirstPage(CatalogPath(1));
  agentdata__ObjectBrowseInfo r = Request(BrowseLoadType::LAST, 0, "/data", true);
  r.filters[0] = Filter("/data", {"f1*"});
  try {
    Search(r);
    ADD_FAILURE() << "no exception";
  } catch (const VAZurarException& e) {
    // The damage is raised as -305, not returned as the no-match status 306 that the Searches test
    // expects.
    EXPECT_EQ(e.code, -305);
  }
}

TEST_F(CatalogSessionTest, SystemStateAndCatalogsWithoutBrowser) {
  WriteCatalog(1, 3);
  std::vector<std::string> components{"kept"};
  // With safeset 1 present, systemState returns 0 and leaves the "kept" item in the list.
  EXPECT_EQ(safesets_->createCatalog("Job:guid", 1)->systemState(components), 0);
  EXPECT_EQ(components, Names{"kept"});
  auto missing = safesets_->createCatalog("Job:guid", 2);
  try {
    // Safeset 2 has no catalog file, so systemState throws -307.
    missing->systemState(components);
    ADD_FAILURE() << "no exception";
  } catch (const VAZurarException& e) {
    EXPECT_EQ(e.code, -307);
  }
  // It has no browser: nothing to browse.
  zoze__browseSafesetCatalogResponse response;
  try {
    safesets_->createCatalog("Job:guid", 1)->browse(Request(BrowseLoadType::LAST, 0), "/data", response);
    ADD_FAILURE() << "no exception";
  } catch (const VAZurarException& e) {
    EXPECT_EQ(e.code, -307);
  }
  // Catalogs made by createCatalog are never added to the cache.
  EXPECT_EQ(safesets_->cachedCatalogs(), 0u);
}

}  // namespace
}  // namespace zoze
