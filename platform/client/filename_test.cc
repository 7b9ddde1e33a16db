/*
 * Checks VFileName against fixed expectations: the numbered parts of sample paths, a reparse with
 * Set over a run of earlier names, the inventory name space, levels and parent paths, names built
 * with SetPart, and wildcard matching through nam_fmtmatch and Matches. Each test builds its names
 * from literal texts, and two anonymous namespaces hold the tests.
 */
#include "platform/client/filename.h"

#include <iterator>
#include <string>

#include "gtest/gtest.h"

namespace {

// Each case parses one path and checks one part together with the length that GetPart reports for
// it.
TEST(FileNameTest, PartTable) {
  struct Case {
    const char* path;
    int part;
    const char* expected;
  };
  // Some cases check edge shapes. "///a/b" has a separator as its third character, so it names no
  // server: it is rooted, with level a and file b. "//" is too short for a UNC name and parses as
  // the bare root, so its folder is "/".
  const Case cases[] = {
      {"/u01/oradata/ORCL/system01.dbf", 13, "/u01/oradata/ORCL"},
      {"/u01/oradata/ORCL/system01.dbf", 7, "/u01/oradata/ORCL"},
      {"/u01/oradata/ORCL/system01.dbf", 14, "system01.dbf"},
      {"/u01/oradata/ORCL/system01.dbf", 8, "system01"},
      {"/u01/oradata/ORCL/system01.dbf", 9, "dbf"},
      {"/u01/oradata/ORCL/system01.dbf", 12, ""},
      {"system01.dbf", 13, "."},
      {"/arch.1.log", 13, "/"},
      {"/arch.1.log", 8, "arch.1"},
      {"/home/a/.profile", 8, ".profile"},
      {"/home/a/.profile", 9, ""},
      {"/opt/lng/default.lng", 8, "default"},
      {"$EXCH$:/First Storage Group/Mailbox", 6, "$EXCH$"},
      {"$EXCH$:/First Storage Group/Mailbox", 12, "$EXCH$"},
      {"C:/Tmp/x.txt", 12, "C"},
      {"C:/Tmp/x.txt", 6, ""},
      {"C:/Tmp/x.txt", 13, "C:/Tmp"},
      {"C:/Tmp/x.txt", 7, "/Tmp"},
      {"//Server1/share/dir/f.txt", 12, "Server1"},
      {"//Server1/share/dir/f.txt", 1, "Server1"},
      {"\\\\Server2\\share\\f.txt", 12, "Server2"},
      {"//Server1/share/dir/f.txt", 13, "//Server1/share/dir"},
      {"/var/agent/", 14, ""},
      {"/var/agent/", 13, "/var/agent"},
      {"///a/b", 12, ""},
      {"///a/b", 13, "/a"},
      {"//", 13, "/"},
  };
  for (const Case& c : cases) {
    // The length starts at -1, so the check below shows that GetPart wrote it.
    int length = -1;
    EXPECT_EQ(VFileName(c.path, -1, false).GetPart(c.part, &length, false, false, false), c.expected)
        << c.path << " part " << c.part;
    EXPECT_EQ(length, static_cast<int>(std::string(c.expected).size()));
  }
}

// A name parsed again over another keeps nothing of it: every part, the
// levels, the name space and the whole name are those of a fresh parse,
// whichever name came before.
TEST(FileNameTest, SetParsesAnewOverAnyEarlierName) {
  // The names cover each kind of device, an empty text, both special name spaces, and runs of more
  // and fewer levels, so leftovers of a longer name would show.
  const struct {
    const char* path;
    int nameSpace;
  } names[] = {
      {"//Server1/share/dir/f.txt", -1},
      {"C:/Tmp/x.txt", -1},
      {"/var/agent/", -1},
      {"relative/a/b", -1},
      {"", -1},
      {"$EXCH$:/First Storage Group/Mailbox", -1},
      {"dc:1/vm:7", kVsphereInventoryNameSpace},
      {"\\\\Server2\\share\\f.txt", -1},
      {"//vault/a\\b\\c.txt", kVaultListingNameSpace},
      {"/x", -1},
      {"///a/b", -1},
      {"//", -1},
      {"/d000001/f0000123", -1},
  };
  const int parts[] = {1, 6, 7, 8, 9, 12, 13, 14};
  // The first name has four levels, more than most names that follow, so levels not trimmed by
  // Parse would show up in the counts.
  VFileName reused("/some/deep/old/path/name.ext");
  // The text starts non-empty, so the out form of GetFullName must clear it before writing.
  std::string full = "left over";
  // The second round goes through the names in reverse. Each name is then parsed once after the
  // name before it and once after the name after it.
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < std::size(names); ++i) {
      const auto& n = names[round == 0 ? i : std::size(names) - 1 - i];
      reused.Set(n.path, n.nameSpace);
      // A fresh parse serves as the reference for every comparison below.
      const VFileName fresh(n.path, n.nameSpace, false);
      EXPECT_EQ(reused.GetFullName(), fresh.GetFullName()) << n.path;
      reused.GetFullName(full);
      EXPECT_EQ(full, fresh.GetFullName()) << n.path;
      EXPECT_EQ(reused.GetNbOfLevels(), fresh.GetNbOfLevels()) << n.path;
      EXPECT_EQ(reused.GetNameSpace(), fresh.GetNameSpace()) << n.path;
      // Only settable part numbers are compared.
      for (int part : parts) EXPECT_EQ(reused.GetPart(part), fresh.GetPart(part)) << n.path << " part " << part;
      for (int level = 1; level <= fresh.GetNbOfLevels(); ++level) {
        EXPECT_EQ(reused.GetPathPart(level, true, false, false), fresh.GetPathPart(level, true, false, false))
            << n.path << " level " << level;
      }
    }
  }
}

// In the inventory name space, ':' and a leading "//" are part of the names. "//dc/vm" loses its
// empty first component when split, so its full name is "/dc/vm". The local name space turns the
// same "dc:" into a drive.
TEST(FileNameTest, InventoryPathsHaveNoDevice) {
  const VFileName inventory("dc:1/vm:7", kVsphereInventoryNameSpace, false);
  EXPECT_EQ(inventory.GetPart(12), "");
  EXPECT_EQ(inventory.GetPart(13), "dc:1");
  EXPECT_EQ(inventory.GetPart(14), "vm:7");
  EXPECT_EQ(VFileName("//dc/vm", kVsphereInventoryNameSpace, false).GetPart(1), "");
  EXPECT_EQ(VFileName("//dc/vm", kVsphereInventoryNameSpace, false).GetFullName(), "/dc/vm");
  EXPECT_EQ(VFileName("dc:1/vm", -1, false).GetPart(12), "dc");
}

TEST(FileNameTest, LevelsAndParents) {
  VFileName f("/u01/oradata/ORCL/system01.dbf", -1);
  ASSERT_EQ(f.GetNbOfLevels(), 3);
  EXPECT_EQ(f.GetPathPart(1, true, false, false), "/u01");
  EXPECT_EQ(f.GetPathPart(2, true, false, false), "/u01/oradata");
  EXPECT_EQ(f.GetPathPart(2, false, false, false), "oradata");
  EXPECT_EQ(f.GetPathPart(2, false, false, true), "oradata/ORCL");
  EXPECT_EQ(f.GetPathPart(3, true, true, false), "/u01/oradata/ORCL/");
  // There are three levels, so level 4 is out of range and gives an empty text.
  EXPECT_EQ(f.GetPathPart(4, true, false, false), "");
  EXPECT_EQ(f.GetParentPath(false, false), "/u01/oradata/ORCL");  // for sys_isemptydir
  EXPECT_EQ(f.GetParentPath(false, true), "/u01/oradata/ORCL/");  // directory with separator
  // "$VM30$" has no colon after it, so it stays a level rather than becoming a marker.
  EXPECT_EQ(VFileName("/$VM30$/vm1/disk").GetPathPart(1, false, false, false), "$VM30$");
}

TEST(FileNameTest, BuildingNames) {
  // Every directory above a file, as the backup walk names them.
  VFileName f("/u01/oradata/ORCL/system01.dbf", -1);
  // An empty file name leaves the directory with its trailing separator.
  f.SetPart(14, "");
  EXPECT_EQ(f.GetFullName(), "/u01/oradata/ORCL/");
  std::vector<std::string> dirs;
  for (int i = 1; i <= f.GetNbOfLevels(); ++i) {
    VFileName copy = f;
    // A text like "/u01/" replaces the folder. The file name is already empty, so the full name
    // ends with '/', which is dropped before the result is collected.
    copy.SetPart(13, copy.GetPathPart(i, true, false, false) + copy.GetPathSeparator());
    std::string text = copy.GetFullName();
    if (!text.empty() && text.back() == '/') text.pop_back();
    dirs.push_back(text);
  }
  EXPECT_EQ(dirs, (std::vector<std::string>{"/u01", "/u01/oradata", "/u01/oradata/ORCL"}));

  VFileName job("/var/agent/");
  // A relative directory text goes below "/var/agent/".
  job.SetPart(7, "TASK");
  job.SetPart(14, "*.*");
  EXPECT_EQ(job.GetFullName(), "/var/agent/TASK/*.*");

  VFileName scripts("/var/agent/");
  scripts.SetPart(7, "ScheduleScripts");
  // The file name is empty and so has no extension. Setting the base name then gives just "*".
  scripts.SetPart(8, "*");
  EXPECT_EQ(scripts.GetFullName(), "/var/agent/ScheduleScripts/*");

  VFileName sts("/work/");
  // "TASK" becomes the file name. Reparsing with "/BACKUP" appended turns TASK into a level, and
  // setting the extension adds ".STS" to the base "BACKUP".
  sts.SetPart(14, "TASK");
  VFileName status(sts.GetFullName() + sts.GetPathSeparator() + "BACKUP");
  status.SetPart(9, "STS");
  EXPECT_EQ(status.GetFullName(), "/work/TASK/BACKUP.STS");

  VFileName tqc("/var/agent/Global.tqc");
  tqc.SetPart(8, "JOB1");
  EXPECT_EQ(tqc.GetFullName(), "/var/agent/JOB1.tqc");

  VFileName exch("/First Storage Group/Mailbox");
  // The marker is stored as a drive device. Parsing the full name again finds it as part 6.
  exch.SetPart(6, "$EXCH$");
  EXPECT_EQ(exch.GetFullName(), "$EXCH$:/First Storage Group/Mailbox");
  EXPECT_EQ(VFileName(exch.GetFullName()).GetPart(6), "$EXCH$");
}

TEST(FileNameTest, FmtMatchUsesLastComponent) {
  // The name-space and flag arguments are passed but ignored. The comparison is case-sensitive and
  // covers the whole last component, so "initORCL.ora" does not match "initORCL.ora.bak".
  EXPECT_EQ(nam_fmtmatch("orapwORCL", 4, "/u01/app/dbs/orapwORCL", 4, 22), 1);
  EXPECT_EQ(nam_fmtmatch("orapworcl", 4, "/u01/app/dbs/orapwORCL", 4, 22), 0);
  EXPECT_EQ(nam_fmtmatch("initORCL.ora", 4, "/dbs/initORCL.ora.bak", 4, 22), 0);
  EXPECT_EQ(nam_fmtmatch("spfile*.ora", 4, "/dbs/spfileORCL.ora", 4, 22), 1);
}

}  // namespace

namespace {

// These patterns contain '/', so they are compared level by level. '*' stays within a level, and
// case matters.
TEST(FileNameTest, MatchesWholeName) {
  EXPECT_TRUE(VFileName("/home/u/doc.txt").Matches(VFileName("/home/*/*.txt"), 6));
  EXPECT_FALSE(VFileName("/home/u/doc.txt").Matches(VFileName("/home/*/*.TXT"), 6));
  EXPECT_TRUE(VFileName("/a/b").Matches(VFileName("/a/b"), 4));
}

}  // namespace
