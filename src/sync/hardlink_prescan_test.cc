/*
 * Tests the hard-link prescan on a fixed tree. The tree holds a file "a" with extra links "b" and
 * "sub/c", a single-link file, and "sub/deep/d" with a second link "e". Scan appends the empty
 * entry that ends a list and calls the process-wide manager. Paths lists each recorded group with
 * the root prefix removed. The manager keeps its settings whenever a request is null, so SetUp
 * clears them before each test.
 */
#include "sync/hardlink_prescan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "messages/vi18n_error.h"
#include "platform/client/accesscontrol.h"
#include "platform/client/params.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/progress.h"
#include "platform/client/testutil_test.h"
#include "platform/client/vault_records.h"
#include "sync/backup_request.h"

namespace {

using clienttest::WriteFile;

class PrescanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path() + "/t";
    std::filesystem::create_directories(root + "/sub/deep");
    WriteFile(root + "/a", "a");
    ASSERT_EQ(link((root + "/a").c_str(), (root + "/b").c_str()), 0);
    ASSERT_EQ(link((root + "/a").c_str(), (root + "/sub/c").c_str()), 0);
    WriteFile(root + "/single", "1");  // one link: never recorded
    WriteFile(root + "/sub/deep/d", "d");
    ASSERT_EQ(link((root + "/sub/deep/d").c_str(), (root + "/sub/deep/e").c_str()), 0);
    // These members outlive each test in the shared manager, so a scan without a request would
    // otherwise use the previous test's progress or whitelist.
    thePhlMgr->progress = nullptr;
    thePhlMgr->accessControl = nullptr;
    thePhlMgr->bNFS = false;
  }

  // The recorded paths of every entry, in map order.
  std::vector<std::vector<std::string>> Paths() const {
    std::vector<std::vector<std::string>> all;
    for (const auto& [key, entry] : thePhlMgr->inodeMap) {
      std::vector<std::string> paths;
      // Adding root.size() drops the root prefix; every recorded path here starts with root.
      for (const auto& p : entry.paths) paths.push_back(p.get() + root.size());
      all.push_back(paths);
      EXPECT_EQ(entry.state, 1);
    }
    return all;
  }
  int Scan(std::vector<filelst> list, const bckreq* request = nullptr) {
    // An empty filelst ends the list the manager reads.
    list.push_back(filelst{});
    return thePhlMgr->scan(request, list.data());
  }

  clienttest::TempDir dir;
  std::string root;
  using Lists = std::vector<std::vector<std::string>>;
};

TEST_F(PrescanTest, GroupsTheLinksOfEachFileSorted) {
  // "x" does not exist; only its directory, root, is scanned, and recursively.
  ASSERT_EQ(Scan({{root + "/x", 1}}), 1);
  Lists got = Paths();
  // Two groups: a's inode and d's inode. The single-link file is not recorded.
  ASSERT_EQ(got.size(), 2u);
  // Map order is by device and inode: compare as a set of sorted lists.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Lists{{"/a", "/b", "/sub/c"}, {"/sub/deep/d", "/sub/deep/e"}}));
  struct stat st {};
  ASSERT_EQ(lstat((root + "/a").c_str(), &st), 0);
  // The key is built from lstat exactly as the scan builds it, so the lookup finds a's group.
  auto entry = thePhlMgr->inodeMap.find(fsinodetype::of(st.st_dev, st.st_ino));
  ASSERT_NE(entry, thePhlMgr->inodeMap.end());
  EXPECT_EQ(entry->second.paths.size(), 3u);
}

TEST_F(PrescanTest, SelectionPathsChooseTheScannedDirectory) {
  // "/t/./x" and "/t/x" scan /t; "/t/sub/" scans /t/sub.
  for (const std::string& path : {root + "/./x", root + "/x"}) {
    ASSERT_EQ(Scan({{path, 1}}), 1) << path;
    // Both spellings scan root, giving the same two groups.
    EXPECT_EQ(thePhlMgr->inodeMap.size(), 2u) << path;
  }
  ASSERT_EQ(Scan({{root + "/sub/", 1}}), 1);
  Lists got = Paths();
  std::sort(got.begin(), got.end());
  // Scanning /t/sub still records /sub/c, because the file as a whole has three links.
  EXPECT_EQ(got, (Lists{{"/sub/c"}, {"/sub/deep/d", "/sub/deep/e"}}));
}

TEST_F(PrescanTest, BareNamesScanTheRoot) {
  // Only the way down to the tree is allowed, so the walk from / stays short.
  csl::AccessControl allowed(root, ',');
  thePhlMgr->accessControl = &allowed;
  for (const std::string& path : {std::string("name"), std::string("/name")}) {
    ASSERT_EQ(Scan({{path, 1}}), 1) << path;
    EXPECT_EQ(thePhlMgr->inodeMap.size(), 2u) << path;
  }
}

TEST_F(PrescanTest, NonRecursiveSelectionsStayInTheirDirectory) {
  ASSERT_EQ(Scan({{root + "/x", 0}}), 1);
  // Non-recursive: root is entered but sub is not, so only a and b are recorded.
  EXPECT_EQ(Paths(), (Lists{{"/a", "/b"}}));
}

TEST_F(PrescanTest, TwoSelectionsInOneDirectoryListEachPathTwice) {
  ASSERT_EQ(Scan({{root + "/sub/deep/d", 0}, {root + "/sub/deep/e", 0}}), 1);
  // Each non-recursive entry scans sub/deep once, so each path is recorded twice and then sorted.
  EXPECT_EQ(Paths(), (Lists{{"/sub/deep/d", "/sub/deep/d", "/sub/deep/e", "/sub/deep/e"}}));
}

TEST_F(PrescanTest, SymbolicLinksAreNotFollowed) {
  std::filesystem::create_directories(dir.path() + "/other");
  ASSERT_EQ(symlink((root + "/sub").c_str(), (dir.path() + "/other/to_sub").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir.path() + "/other/lone").c_str()), 0);
  ASSERT_EQ(Scan({{dir.path() + "/other/x", 1}}), 1);
  // to_sub is a link to a directory and is not entered, and the dangling link has only one link,
  // so nothing is recorded.
  EXPECT_TRUE(thePhlMgr->inodeMap.empty());
  // A symbolic link with a second hard link is recorded as itself.
  ASSERT_EQ(link((dir.path() + "/other/lone").c_str(), (dir.path() + "/other/lone2").c_str()), 0);
  ASSERT_EQ(Scan({{dir.path() + "/other/x", 1}}), 1);
  ASSERT_EQ(thePhlMgr->inodeMap.size(), 1u);
  EXPECT_EQ(thePhlMgr->inodeMap.begin()->second.paths.size(), 2u);
}

TEST_F(PrescanTest, TheWhitelistKeepsRefusedPathsOut) {
  bckreq request;
  request.SetAccessControl(new csl::AccessControl(root + "/sub/deep", ','));
  ASSERT_EQ(Scan({{root + "/x", 1}}, &request), 1);
  // Only paths under sub/deep pass the whitelist.
  EXPECT_EQ(Paths(), (Lists{{"/sub/deep/d", "/sub/deep/e"}}));
  // A null request keeps the members of the last one.
  ASSERT_EQ(Scan({{root + "/x", 1}}), 1);
  EXPECT_EQ(thePhlMgr->inodeMap.size(), 1u);
  thePhlMgr->accessControl = nullptr;
}

TEST_F(PrescanTest, NullListAndUnlinkedFiles) {
  ASSERT_EQ(Scan({{root + "/x", 1}}), 1);
  // A null request and a null list return 1 and still empty the map.
  EXPECT_EQ(thePhlMgr->scan(nullptr, nullptr), 1);
  EXPECT_TRUE(thePhlMgr->inodeMap.empty());
  // A directory that does not exist fails lstat; it is skipped and the scan still succeeds.
  ASSERT_EQ(Scan({{root + "/sub/deep/missing/x", 1}}), 1);  // lstat fails: skipped
  EXPECT_TRUE(thePhlMgr->inodeMap.empty());
}

TEST_F(PrescanTest, CancellationStopsAndLeavesPathsUnsorted) {
  // Two passes over one directory record [d, e, d, e] (or [e, d, e, d]);
  // the sort at the end would make it [d, d, e, e].
  std::vector<filelst> twice = {{root + "/sub/deep/d", 0}, {root + "/sub/deep/e", 0}};
  RecordingProgress counter;
  thePhlMgr->progress = &counter;
  ASSERT_EQ(Scan(twice), 1);
  // Counts the cancellation queries made by an uncancelled run of the two entries.
  int queries = counter.Queries();
  // Each pass enters one directory, sub/deep, which has no subdirectories.
  EXPECT_EQ(counter.Calls().size(), 2u);  // one directory notification a pass
  EXPECT_EQ(counter.Calls()[0].code, 8246);

  std::vector<filelst> more = twice;
  more.push_back({root + "/x", 1});
  // queries + 3 places the cancellation beyond what the two passes use, inside the walk of the
  // third entry.
  RecordingProgress cancel(queries + 3);  // inside the third selection
  thePhlMgr->progress = &cancel;
  // The cancelled scan returns 0 and skips the sort.
  EXPECT_EQ(Scan(more), 0);
  auto paths = Paths();
  thePhlMgr->progress = nullptr;
  ASSERT_FALSE(paths.empty());
  bool found = false;
  for (const auto& p : paths) {
    // The four-path group from sub/deep keeps the interleaved order of its two passes. Equal first
    // and third paths that differ from the second could not survive the sort.
    if (p.size() == 4 && p[0].find("/sub/deep/") == 0) {
      found = true;
      EXPECT_EQ(p[0], p[2]);
      EXPECT_NE(p[0], p[1]);
    }
  }
  EXPECT_TRUE(found);
}

// A request prepared from a job file, then the prescan of its selections.
TEST_F(PrescanTest, RequestFromAJobFileThenItsPrescan) {
  const std::string data = dir.path() + "/data/";
  std::filesystem::create_directories(data);
  // The 20 files are spread over gen/0 to gen/3 by i % 4. Files 0, 5, 10 and 15 get a second link,
  // l<i>, directly in gen, giving four linked pairs.
  for (int i = 0; i < 20; ++i) {
    std::string sub = root + "/gen/" + std::to_string(i % 4);
    std::filesystem::create_directories(sub);
    std::string file = sub + "/f" + std::to_string(i);
    WriteFile(file, "x");
    if (i % 5 == 0) {
      ASSERT_EQ(link(file.c_str(), (root + "/gen/l" + std::to_string(i)).c_str()), 0);
    }
  }
  VTaskData job;
  job.SetString(1001, "/backups/");
  job.SetString(1002, "INCREMENTAL");
  // Two wildcard selections, so their scan directories are gen and sub/deep.
  job.SetRaw(1003, "\"" + root + "/gen/*\", \"" + root + "/sub/deep/*\"");
  job.SetNumeric(1012, 0);
  job.SetBool(1035, true);
  ASSERT_GT(job.SaveToFile(data + "Daily.job"), 0);
  VTaskData loaded;
  ASSERT_EQ(loaded.LoadFromFile(data + "Daily.job"), 1);
  prs_setdatadir(data);
  // prs_bckreq reads the data directory and job set here; both are reset right after it runs.
  prs_setjob(&loaded, "Daily");
  bckreq request;
  try {
    prs_bckreq(&request);
  } catch (VI18NError* e) {
    ADD_FAILURE() << e->GetNumber() << " " << e->GetText().c_str();
    delete e;
  }
  prs_setjob(nullptr, "");
  prs_setdatadir("");
  EXPECT_TRUE(std::filesystem::is_directory(data + "Daily"));

  std::vector<filelst> list;
  for (int i = 0; i < request.selection.GetSize(); ++i) {
    const VSelectionItem& item = request.selection.GetAt(i);
    // Only items of type 1 become list entries; exactly two are expected.
    if (item.type == 1) list.push_back(filelst{item.name.GetFullName(), 1});
  }
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(Scan(list, &request), 1);
  // scan takes bNFS from the request built from the job.
  EXPECT_TRUE(thePhlMgr->bNFS);
  Lists got = Paths();
  std::sort(got.begin(), got.end());
  // Four pairs from gen and d/e from sub/deep. The a group is absent because root itself is not
  // scanned.
  EXPECT_EQ(got, (Lists{{"/gen/0/f0", "/gen/l0"},
                        {"/gen/1/f5", "/gen/l5"},
                        {"/gen/2/f10", "/gen/l10"},
                        {"/gen/3/f15", "/gen/l15"},
                        {"/sub/deep/d", "/sub/deep/e"}}));
}

TEST(PrescanKey, OrderAndEqualityUseTheLow32BitsOfTheDevice) {
  // 0x100000005 keeps only its low 32 bits, 5, so the two keys are equal.
  EXPECT_EQ(fsinodetype::of(0x100000005ull, 7), fsinodetype::of(5, 7));
  EXPECT_TRUE(fsinodetype::of(1, 9) < fsinodetype::of(2, 1));
  EXPECT_TRUE(fsinodetype::of(2, 1) < fsinodetype::of(2, 0x100000000ull));
  EXPECT_FALSE(fsinodetype::of(2, 1) < fsinodetype::of(2, 1));
  // 0xFFFFFFFF compares unsigned, so it is larger than 1.
  EXPECT_FALSE(fsinodetype::of(0xFFFFFFFFull, 1) < fsinodetype::of(1, 1));  // unsigned
}

}  // namespace
