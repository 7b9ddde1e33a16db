// A job resynchronised from the simulated vault, its catalogs made from the
// vault's file listings, then browsed page by page and searched: the pages
// hold what a listing of the vault's fixture says.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "agent/agent_info.h"
#include "catalogs/browse_request_test.h"
#include "catalogs/catalog.h"
#include "platform/client/catalog.h"
#include "platform/client/synchset.h"
#include "platform/client/sysinfo.h"
#include "platform/client/testutil_test.h"
#include "platform/vault/session.h"
#include "platform/vault/simvault.h"
#include "platform/vault/test_keys_test.h"
#include "sync/resync.h"
#include "sync/sync_test_support.h"
#include "sync/synchreq.h"

namespace zoze {
namespace {

using catalogtest::Filter;
using Names = std::vector<std::string>;

// The identities the simulated vault registers. Resync passes the same ones in its request, so
// they must match.
const char* kVaultId = "11111111-2222-3333-4444-555555555555";
const char* kCid = "c0000000-0000-0000-0000-000000000001";
const char* kTid = "t0000000-0000-0000-0000-000000000001";
const char* kJob = "Daily";

class CatalogResyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The job's catalogs are written under data_, while the vault keeps its own state under
    // state_.
    prs_setdatadir(data_.path());
    vaultsession::SetTrustFile(vaulttest::Keys() + "/ca.pem");
    vaultsession::SetTimeoutMs(5000);
    vault_ = std::make_unique<vaultsim::Vault>(state_.path());
    vault_->SetIdentity(kVaultId);
    vault_->SetLogin("acme", "backup", "pass word");
    vault_->AddComputer(kCid, "srv1");
    vault_->AddTask(kCid, kTid, kJob);
    // Port 0 is passed to Start; Resync reads the port actually used from server_->port().
    server_ = std::make_unique<vaultsim::VaultServer>(vault_.get(), vaultsim::KeyFiles::In(vaulttest::Keys()));
    std::string error;
    ASSERT_TRUE(server_->Start(0, &error)) << error;
  }
  void TearDown() override {
    // The session trust file and timeout are reset so later tests do not inherit them.
    server_->Stop();
    vaultsession::SetTimeoutMs(0);
    vaultsession::SetTrustFile("");
  }

  // Safeset 3 on the vault: files f0.. spread over four directories.
  void AddSafeset(uint32_t number, int files) {
    vault_->AddSafeset(kCid, kTid, number);
    // File i goes to /srv/d(i % 4) with size i. For 130 files, /srv/d1 gets i = 1, 5, ..., 129,
    // which is 33 files.
    for (int i = 0; i < files; ++i) {
      VCatalogEntry e;
      e.m_type = CATALOG_FILE;
      e.m_size = VBigInt(static_cast<uint64_t>(i));
      const std::string dir = "/srv/d" + std::to_string(i % 4), name = "f" + std::to_string(i);
      e.m_name = VFileName(dir + "/" + name);
      vault_->AddListingEntry(kCid, kTid, number, e);
      fixture_.emplace_back(dir, name);
    }
    // Sorting (dir, name) pairs compares the strings character by character, so "f10" comes before
    // "f2". Listing relies on this sorted order being the catalog's order.
    std::sort(fixture_.begin(), fixture_.end());
  }
  // The job's catalogs made again from the vault.
  void Resync() {
    // Creates the job directory and an empty vault sync set before the sync. The sync must return
    // 1 and leave the catalog file of safeset 3.
    std::filesystem::create_directories(data_ / kJob);
    VSynchSet set;
    ASSERT_GT(set.OpenVaultSynchSet(data_.path(), kJob, "", true), 0);
    ASSERT_GT(set.Close(true), 0);
    synchreq request = synctest::VaultRequest(data_.path(), kJob, kVaultId, kCid, kTid, server_->port());
    std::set<unsigned> all;
    request.synchFlags = 2;
    request.catalogSafesets = &all;
    request.recatalog = true;
    ASSERT_EQ(synch_with_server(&request), 1);
    ASSERT_TRUE(std::filesystem::exists(VCatalogStream::buildCatalogName(data_.path(), kJob, 3)));
  }
  // Full names of the fixture's files that one of the filters selects, in
  // catalog order.
  Names Listing(const std::vector<std::pair<std::string, std::string>>& filters) const {
    Names out;
    // Each fixture file is kept once, when some filter's location equals its directory and fnmatch
    // matches its name. The break stops a second matching filter from adding it again.
    for (const auto& [dir, name] : fixture_) {
      for (const auto& [location, pattern] : filters) {
        if (dir == location && fnmatch(pattern.c_str(), name.c_str(), 0) == 0) {
          out.push_back(dir + "/" + name);
          break;
        }
      }
    }
    return out;
  }

  clienttest::TempDir data_, state_;
  std::unique_ptr<vaultsim::Vault> vault_;
  std::unique_ptr<vaultsim::VaultServer> server_;
  std::vector<std::pair<std::string, std::string>> fixture_;
};

TEST_F(CatalogResyncTest, AResynchronisedJobIsBrowsedPageByPageAndSearched) {
  // 130 files give /srv/d1 33 entries, which at 7 a page makes 4 full pages and a fifth of 5.
  AddSafeset(3, 130);
  Resync();
  AgentInfo agent(data_.path() + "/", nullptr);
  Safeset safesets(&agent);
  const std::string job = std::string(kJob) + ":0123-guid";

  // Browse /srv/d1 page by page, 7 entries a page.
  Names browsed;
  std::shared_ptr<Safeset::Catalog> first;
  // The loop stops when more is false. The page < 10 assertion keeps a response that never clears
  // more from looping forever.
  for (unsigned page = 1;; ++page) {
    agentdata__ObjectBrowseInfo request;
    request.search = false;
    request.loadTypeValue = BrowseLoadType::GOTO;
    request.page = page;
    request.pageSize = 7;
    request.filters.push_back(Filter("/srv/d1"));
    auto catalog = safesets.getCatalog(request, job, {3}, JobTypeName::LOCAL_FILE, NameEncodingType::UTF8,
                                       RestoreBrowseType::DEFAULT, nullptr, false);
    if (!first) first = catalog;
    // Only the page changes between requests, so every page must come from the first catalog
    // handed out.
    EXPECT_EQ(catalog, first);
    zoze__browseSafesetCatalogResponse response;
    ASSERT_EQ(catalog->browse(request, "/srv/d1", response), 0);
    for (const auto& e : response.entryList.entries) {
      EXPECT_EQ(e.safesetId, 3u);
      EXPECT_EQ(e.type, "FILE");
      browsed.push_back(e.spec.displayName);
    }
    if (!response.position.more) break;
    ASSERT_EQ(response.position.pageNumber, page);
    ASSERT_LT(page, 10u);
  }
  EXPECT_EQ(browsed, Listing({{"/srv/d1", "*"}}));
  EXPECT_EQ(browsed.size(), 33u);

  // Searches with one and with two filters, the whole result as the last
  // page of a page size that holds it.
  const struct {
    std::vector<agentdata__ObjectSelector> filters;
    std::vector<std::pair<std::string, std::string>> expected;
  } searches[] = {
      {{Filter("/srv/d2", {"f1*"})}, {{"/srv/d2", "f1*"}}},
      {{Filter("/srv/d0", {"f2*"}), Filter("/srv/d3", {"*5"})}, {{"/srv/d0", "f2*"}, {"/srv/d3", "*5"}}},
  };
  // A page size of 500 holds the whole result, so LAST gives every match in one page. With two
  // filters, the matches come in catalog order, not in filter order.
  for (const auto& s : searches) {
    agentdata__ObjectBrowseInfo request;
    request.search = true;
    request.loadTypeValue = BrowseLoadType::LAST;
    request.pageSize = 500;
    request.filters = s.filters;
    auto catalog = safesets.getCatalog(request, job, {3}, JobTypeName::LOCAL_FILE, NameEncodingType::UTF8,
                                       RestoreBrowseType::DEFAULT, nullptr, false);
    zoze__browseSafesetCatalogResponse response;
    ASSERT_EQ(catalog->search(request, response), 0);
    Names found;
    for (const auto& e : response.entryList.entries) found.push_back(e.spec.displayName);
    const Names expected = Listing(s.expected);
    // Checking that expected is not empty keeps the comparison from passing with two empty lists.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(found, expected) << s.filters.size() << " filters";
  }
}

}  // namespace
}  // namespace zoze
