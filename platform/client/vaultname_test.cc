/*
 * Tests vault-name composition and extraction, local file-name parts, pattern matching and name
 * shortening, the vault file masks, bounded copies into a connection definition, selection-list
 * ordering and the access whitelist. Most tests build their input in memory and use the platform
 * name space from sidf_get_ns(). The mask test creates files in a temporary directory and lists
 * them through DiskSearchContext.
 */
#include <gtest/gtest.h>

#include "platform/client/accesscontrol.h"
#include "platform/client/disksearch.h"
#include "platform/client/filetypes.h"
#include "platform/client/sysfile.h"
#include "platform/client/testutil_test.h"
#include "platform/client/vault_records.h"

namespace {

TEST(VaultName, PartsRoundTripWithSeparatorsAndPercentInValues) {
  std::string name;
  // The values hold separators and "%" so that the expected name shows what is escaped: "/"
  // becomes %2F and "%" becomes %25, while ";", ":" and spaces stay as they are.
  const std::string parts[] = {"vault1; vault2:2546", "ACME/East", "backup%user", "web01/daily", "00000012"};
  for (int p = 1; p <= 5; ++p) ASSERT_EQ(nam_fmtincl(name, p, parts[p - 1], sidf_get_ns()), 1);
  EXPECT_EQ(name, "//vault1; vault2:2546/ACME%2FEast/backup%25user/web01%2Fdaily/00000012");
  for (int p = 1; p <= 5; ++p) {
    std::string out;
    // The result is the length of the unescaped value, not of the stored part: "ACME/East" gives
    // 9, although its escaped form is 11 characters long.
    EXPECT_EQ(nam_fmtextr(out, p, name, sidf_get_ns()), static_cast<int>(parts[p - 1].size()));
    EXPECT_EQ(out, parts[p - 1]) << p;
  }
  // Part 1 is the host that VFileName sees; parts 1-4 end with "/" so a file
  // name appended completes the name.
  EXPECT_EQ(std::string(VFileName(name).GetPart(1)), "vault1; vault2:2546");
  // Emptying part 5 leaves the name ending with the "/" that closes part 4.
  ASSERT_EQ(nam_fmtincl(name, 5, "", sidf_get_ns()), 1);
  EXPECT_EQ(name.back(), '/');
  std::string out;
  // A file name appended after that trailing slash reads back as part 5.
  EXPECT_EQ(nam_fmtextr(out, 5, name + "00000007", sidf_get_ns()), 8);
  EXPECT_EQ(out, "00000007");
}

TEST(VaultName, LocalPartsAndFailures) {
  struct Case {
    std::string name;
    int part;
    int result;
    std::string value;
  } cases[] = {
      {"/var/data/job.tqc", 14, 7, "job.tqc"},
      {"/var/data/job.tqc", 8, 3, "job"},
      {"/var/data/", 14, 0, ""},
      {"/var/data/job.tqc", 2, -1, ""},  // a local name has no vault parts
      {"/var/data/job.tqc", 15, -1, ""},
      {"//n/a/u/t/00000003", 14, 8, "00000003"},
  };
  for (const Case& c : cases) {
    // out starts as "x", so a successful call must overwrite it; "/var/data/" with part 14 has to
    // give "" and not keep "x".
    std::string out = "x";
    EXPECT_EQ(nam_fmtextr(out, c.part, c.name, sidf_get_ns()), c.result) << c.name << " " << c.part;
    if (c.result >= 0) {
      EXPECT_EQ(out, c.value);
    }
  }
  std::string dir = "/var/data/";
  // Setting part 7 on a local directory name adds a level, giving "/var/data/JOB1/".
  EXPECT_EQ(nam_fmtincl(dir, 7, "JOB1", sidf_get_ns()), 1);
  EXPECT_EQ(dir, "/var/data/JOB1/");
  // Parts 0 and 15 fall outside both accepted ranges, so the calls return 0.
  EXPECT_EQ(nam_fmtincl(dir, 0, "x", sidf_get_ns()), 0);
  EXPECT_EQ(nam_fmtincl(dir, 15, "x", sidf_get_ns()), 0);
}

TEST(VaultName, MatchesRecurseMarkerFileNameAndFormat) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"/data/a/b/x.txt", "/data/**/*.txt", true},
      {"/data/x.txt", "/data/**/*.txt", true},  // "**" may stand for no level
      {"/data/a/x.doc", "/data/**/*.txt", false},
      {"/data/a/x.txt", "/data/*.txt", false},  // '*' stays within a level
      {"/data/a/x.txt", "*.txt", true},          // no directory: the file name
      {"/data/a/x.TXT", "*.txt", false},
      {"/other/x.txt", "/data/**/*.txt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VFileName(c.name).Matches(VFileName(c.pattern, sidf_get_ns(), false), 6), c.match)
        << c.name << " " << c.pattern;
  }
  VFileName longName("/very/long/directory/name/that/goes/on/and/on/file.txt");
  // The shortened form keeps the start of the name and the file name and is exactly 40 characters
  // long; a name shorter than the width comes back unchanged.
  std::string shown = longName.Format(40, true);
  EXPECT_EQ(shown.size(), 40u);
  EXPECT_EQ(shown.substr(0, 5), "/very");
  EXPECT_EQ(shown.substr(shown.size() - 8), "file.txt");
  EXPECT_EQ(std::string(VFileName("/a/b").Format(40, true)), "/a/b");

  // After conversion from the listing's backslash form, the directory reads "/dir/sub" in the
  // platform name space; converting to name space 77 gives 0.
  VFileName listed("C:\\dir\\sub\\f.txt", kVaultListingNameSpace);
  EXPECT_EQ(listed.Convert(sidf_get_ns()), 1);
  EXPECT_EQ(listed.GetNameSpace(), sidf_get_ns());
  EXPECT_EQ(std::string(listed.GetPart(VFileName::FILENAME)), "f.txt");
  EXPECT_EQ(std::string(listed.GetPart(VFileName::DIRECTORY)), "/dir/sub");
  EXPECT_EQ(listed.Convert(77), 0);
}

TEST(FileTypes, MasksSelectOnlyPerVaultFiles) {
  clienttest::TempDir dir;
  // The .SYN mask has to skip SYNCH.DAT and the .CAT file, while the .MIR mask picks up both
  // SYNCH.MIR and v1.MIR.
  for (const char* f : {"SYNCH.DAT", "SYNCH.MIR", "v1.SYN", "v1.MIR", "v2.SYN", "00000001.CAT"}) {
    clienttest::WriteFile(dir / f, "x");
  }
  auto list = [&](const char* mask) {
    std::vector<std::string> out;
    DiskSearchContext search(dir / mask, 3, false, false, nullptr);
    std::string path;
    while (search.GetNextFile(path)) out.push_back(path.substr(path.rfind('/') + 1));
    return out;
  };
  EXPECT_EQ(list(FileTypes::VAULT_SYNCH_FILE_MASK_ALL), (std::vector<std::string>{"v1.SYN", "v2.SYN"}));
  EXPECT_EQ(list(FileTypes::VAULT_MIR_FILE_MASK_ALL), (std::vector<std::string>{"SYNCH.MIR", "v1.MIR"}));
  EXPECT_EQ(GenerateRestoreOptionFileName("JOB1", 12), "JOB1_00000012.RPO");
}

TEST(Records, BoundedCopiesIntoConnectionDefinition) {
  condef def;
  // Set returns the number of characters copied: 200 characters give 127, and the 40-character id
  // gives 38.
  EXPECT_EQ(condef::Set(def.nodename, std::string(200, 'n')), 127u);
  EXPECT_EQ(condef::Get(def.nodename), std::string(127, 'n'));
  EXPECT_EQ(condef::Set(def.taskId, "0123456789012345678901234567890123456789"), 38u);
  EXPECT_EQ(condef::Get(def.taskId).size(), 38u);
  EXPECT_EQ(condef::Set(def.account, "acme"), 4u);
  EXPECT_EQ(condef::Get(def.account), "acme");
  // A copy of a request carries its own definition.
  req a;
  condef::Set(a.conn.vmVaultIdString, "V1");
  // b is copied before a changes, so b still holds "V1".
  req b = a;
  condef::Set(a.conn.vmVaultIdString, "V2");
  EXPECT_EQ(condef::Get(b.conn.vmVaultIdString), "V1");
  EXPECT_FALSE(b.suppress_LVR());
  b.suppressLVR = 1;
  EXPECT_TRUE(b.suppress_LVR());

  bckreq backup;
  backup.SetAccessControl(new csl::AccessControl("/a", ','));
  // The second call deletes the first whitelist, so only "/b" is in force.
  backup.SetAccessControl(new csl::AccessControl("/b", ','));  // the first is deleted
  EXPECT_TRUE(backup.accessControl->IsAccessible("/b/x", false));
  VSelectionList& list = backup.selection;
  // The items are added with orders 2, 0, 2 and read back as order 0 first, then the two 2s in the
  // order added, so their types are 3, 1, 2.
  list.Add(VSelectionItem(VFileName("/x"), 1), 2);
  list.Add(VSelectionItem(VFileName("/cat"), 3), 0);
  list.Add(VSelectionItem(VFileName("/y"), 2), 2);
  ASSERT_EQ(list.GetSize(), 3);
  EXPECT_EQ(list.GetAt(0).type, 3);
  EXPECT_EQ(list.GetAt(1).type, 1);
  EXPECT_EQ(list.GetAt(2).type, 2);
}

TEST(AccessControl, WhitelistTable) {
  struct Case {
    const char* list;
    const char* path;
    bool isDir;
    bool accessible;
  } cases[] = {
      {"", "/etc/passwd", false, true},  // no list: nothing in force
      {" , ", "/etc/passwd", false, true},
      {"/home/u,/srv", "/home/u/doc.txt", false, true},
      {"/home/u,/srv", "/home/u", true, true},
      {"/home/u,/srv", "/home", true, true},       // above an allowed directory
      {"/home/u,/srv", "/home/other.txt", false, false},
      {"/home/u,/srv", "/home/uv/x", false, false},  // a level, not a prefix
      {"/home/u/,/srv", "//home/./u/x", false, true},
      {"/srv", "/", true, true},
      {"/srv", "/etc", true, false},
  };
  for (const Case& c : cases) {
    // Each row builds its own control from a comma-separated list; the cases show that directories
    // above an allowed one stay reachable and that "/u" does not match "/uv".
    csl::AccessControl control(c.list, ',');
    EXPECT_EQ(control.IsAccessible(c.path, c.isDir), c.accessible) << c.list << " " << c.path;
  }
  // An empty list leaves the control disabled.
  EXPECT_FALSE(csl::AccessControl("", ',').m_enabled);
  EXPECT_TRUE(csl::AccessControl("/x", ',').m_enabled);
}

}  // namespace
