#include "platform/client/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/client/filefaults.h"
#include "platform/client/progress.h"
#include "platform/client/testutil_test.h"
#include "platform/client/verror.h"

namespace {

using clienttest::ReadFile;
using clienttest::TempDir;
using clienttest::WriteFile;

const isotime kDate = {0, 2026, 12, 14, 9, 8, 7, 6, 5, 4, {}};

VCatalogEntry Entry(const std::string& name, uint8_t type, uint64_t size) {
  VCatalogEntry e;
  e.m_name = VFileName(name);
  e.m_type = type;
  e.m_date = kDate;
  e.m_date.second = static_cast<uint8_t>(size % 60);
  e.m_size = VBigInt(size);
  return e;
}

// Reads every entry for a pattern and option; the full names in order.
std::vector<std::string> ReadAll(VCatalogStream& s, const std::string& pattern, unsigned option) {
  std::vector<std::string> out;
  VCatalogEntry e;
  for (bool first = true; s.Read(pattern, 4, option, first, e); first = false) out.push_back(e.m_name.GetFullName());
  return out;
}

// Throws of the library come as pointers; this runs f and tells whether a
// VError pointer came out.
template <class F>
bool ThrowsVErrorPointer(F f) {
  try {
    f();
  } catch (VError* e) {
    delete e;
    return true;
  }
  return false;
}

class CatalogTest : public ::testing::Test {
 protected:
  std::string Write(const std::vector<VCatalogEntry>& entries) {
    std::string path = VCatalogStream::buildCatalogName(dir_.path(), "", 12);
    VCatalogStreamV5 out;
    EXPECT_EQ(out.OpenNew(path), 1);
    for (const VCatalogEntry& e : entries) EXPECT_EQ(out.WriteEntry(e), 1);
    EXPECT_EQ(out.Close(ProgressMgr::Instance()), 1);
    return path;
  }
  TempDir dir_;
};

TEST_F(CatalogTest, RoundTripAndTheThreeReadOptions) {
  // Given out of order: the writer sorts by directory, then name.
  std::string path = Write({Entry("/home/u/b.txt", CATALOG_FILE, 20), Entry("/home/u", CATALOG_DIRECTORY, 0),
                            Entry("/home/u/a.txt", CATALOG_FILE, uint64_t{5} << 33),
                            Entry("/home/u/sub", CATALOG_DIRECTORY, 0), Entry("/home/u/sub/c.doc", CATALOG_FILE, 7),
                            Entry("/home", CATALOG_DIRECTORY, 0), Entry("/x.$VM30$1", CATALOG_FILE, 9)});
  EXPECT_EQ(path, dir_ / "00000012.CAT");
  std::unique_ptr<VCatalogStream> s(VCatalogStream::OpenExisting(path, false, false));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->NumEntries(), 7u);
  EXPECT_EQ(ReadAll(*s, "*", 9), (std::vector<std::string>{"/home", "/x.$VM30$1", "/home/u", "/home/u/a.txt",
                                                           "/home/u/b.txt", "/home/u/sub", "/home/u/sub/c.doc"}));
  EXPECT_EQ(ReadAll(*s, "/home/u/", 2), (std::vector<std::string>{"/home/u/a.txt", "/home/u/b.txt", "/home/u/sub"}));
  EXPECT_EQ(ReadAll(*s, "/home/u", 2), ReadAll(*s, "//home/./u/", 2));
  EXPECT_EQ(ReadAll(*s, "", 2), (std::vector<std::string>{"/home", "/x.$VM30$1"}));
  EXPECT_EQ(ReadAll(*s, "/nowhere/", 2), std::vector<std::string>{});
  EXPECT_EQ(ReadAll(*s, "/home/u/*.txt", 1), (std::vector<std::string>{"/home/u/a.txt", "/home/u/b.txt"}));
  EXPECT_EQ(ReadAll(*s, "/./*.$VM30$*", 1), std::vector<std::string>{"/x.$VM30$1"});
  EXPECT_EQ(ReadAll(*s, "/home/**/*.doc", 1), std::vector<std::string>{"/home/u/sub/c.doc"});
  // A wildcard in the directory part matches whole names over every entry:
  // the last level of the pattern against the entry's own name, "**" last
  // taking any name.
  EXPECT_EQ(ReadAll(*s, "/*/**", 1), ReadAll(*s, "*", 9));
  EXPECT_EQ(ReadAll(*s, "/*/u/?.txt", 1), (std::vector<std::string>{"/home/u/a.txt", "/home/u/b.txt"}));
  EXPECT_EQ(ReadAll(*s, "/**/sub", 1), std::vector<std::string>{"/home/u/sub"});
  EXPECT_EQ(ReadAll(*s, "/**/sub/", 1), std::vector<std::string>{"/home/u/sub"});
  EXPECT_EQ(ReadAll(*s, "/home/u/*", 7), std::vector<std::string>{});  // unknown option

  // Every field comes back.
  VCatalogEntry e;
  ASSERT_TRUE(s->Read("/home/u/a*", 4, 1, true, e));
  EXPECT_EQ(e.m_type, CATALOG_FILE);
  EXPECT_EQ(e.m_size.Value(), uint64_t{5} << 33);
  const VCatalogEntry want = Entry("/a", 3, uint64_t{5} << 33);
  EXPECT_EQ(std::memcmp(&e.m_date, &want.m_date, sizeof e.m_date), 0);
  // A read without the first flag goes on; with it, starts over.
  ASSERT_TRUE(s->Read("/home/u/", 4, 2, true, e));
  ASSERT_TRUE(s->Read("/home/u/", 4, 2, false, e));
  EXPECT_EQ(std::string(e.m_name.GetFullName()), "/home/u/b.txt");
  ASSERT_TRUE(s->Read("/home/u/", 4, 2, true, e));
  EXPECT_EQ(std::string(e.m_name.GetFullName()), "/home/u/a.txt");
  EXPECT_EQ(s->Close(), 1);
  EXPECT_FALSE(s->Read("/home/u/", 4, 2, true, e));

  EXPECT_EQ(VCatalogStream::OpenExisting(dir_ / "none.CAT", false, true), nullptr);
  EXPECT_EQ(VCatalogStream::buildCatalogName(7), "00000007.CAT");
  fileret_args batch;
  EXPECT_EQ(sizeof batch.ent / sizeof batch.ent[0], 24u);
}

TEST_F(CatalogTest, EmptyCatalogAndDamagedTrailerOrIndex) {
  std::string path = Write({});
  std::unique_ptr<VCatalogStream> s(VCatalogStream::OpenExisting(path, false, false));
  ASSERT_TRUE(s);
  EXPECT_EQ(ReadAll(*s, "*", 9), std::vector<std::string>{});

  path = Write({Entry("/a/b", CATALOG_FILE, 1), Entry("/a/c", CATALOG_FILE, 2)});
  const std::string good = ReadFile(path);
  // Damage anywhere after the pages (index, trailer) and the prologue: every
  // open throws, lazy or not; never a null stream.
  for (size_t at : {size_t{0}, good.size() - 1, good.size() - 20, good.size() - 45}) {
    std::string bad = good;
    bad[at] ^= 0x01;
    WriteFile(path, bad);
    EXPECT_TRUE(ThrowsVErrorPointer([&] { delete VCatalogStream::OpenExisting(path, false, true); })) << at;
  }
  WriteFile(path, good.substr(0, good.size() / 2));
  EXPECT_TRUE(ThrowsVErrorPointer([&] { delete VCatalogStream::OpenExisting(path, false, false); }));
}

TEST_F(CatalogTest, FailedWriteLeavesThePreviousCatalogByteIdentical) {
  std::string path = Write({Entry("/old", CATALOG_FILE, 1)});
  const std::string before = ReadFile(path);
  for (csl::FileFaults::Kind kind : {csl::FileFaults::kDiskFull, csl::FileFaults::kIoError,
                                     csl::FileFaults::kOpenError, csl::FileFaults::kRenameError}) {
    for (int skip = 0;; ++skip) {
      ASSERT_LT(skip, 10);
      csl::ScopedFileFault fault(kind, "00000012", skip);
      VCatalogStreamV5 out;
      int r = out.OpenNew(path);
      for (int i = 0; r > 0 && i < 3000; ++i) r = out.WriteEntry("/new", "f" + std::to_string(i), 3, kDate, 1);
      if (r > 0) r = out.Close();
      if (r == 1) {
        WriteFile(path, before);
        break;
      }
      EXPECT_LT(r, 0);
      EXPECT_EQ(ReadFile(path), before) << kind << " " << skip;
    }
  }
  // Cancelled through the progress object: no new catalog either.
  RecordingProgress cancel(0);
  VCatalogStreamV5 out;
  ASSERT_EQ(out.OpenNew(path), 1);
  out.WriteEntry("/new", "f", 3, kDate, 1);
  EXPECT_EQ(out.Close(&cancel), -5);
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(CatalogTest, MillionEntriesDirectoryReadAndOneDamagedPage) {
  // 20000 directories of 50 entries.
  std::string path = dir_ / "big.CAT";
  {
    VCatalogStreamV5 out;
    ASSERT_EQ(out.OpenNew(path), 1);
    char dir[16], name[8];
    for (unsigned d = 0; d < 20000; ++d) {
      std::snprintf(dir, sizeof dir, "/d%05u", d);
      for (unsigned f = 0; f < 50; ++f) {
        std::snprintf(name, sizeof name, "f%02u", f);
        out.WriteEntry(dir, name, CATALOG_FILE, kDate, f);
      }
    }
    ASSERT_EQ(out.Close(), 1);
  }
  std::unique_ptr<VCatalogStream> s(VCatalogStream::OpenExisting(path, false, false));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->NumEntries(), 1000000u);
  std::vector<std::string> children = ReadAll(*s, "/d12345/", 2);
  ASSERT_EQ(children.size(), 50u);
  for (unsigned f = 0; f < 50; ++f) {
    char want[32];
    std::snprintf(want, sizeof want, "/d12345/f%02u", f);
    EXPECT_EQ(children[f], want);
  }
  s.reset();

  // Flip one byte of an entry's name in the fourth page.
  std::string data = ReadFile(path);
  size_t at = data.find("f07", data.find("f49", 4 * 30 * 1024));  // somewhere in a later page
  ASSERT_NE(at, std::string::npos);
  size_t hit = data.rfind("f00", at);
  data[hit + 1] ^= 0x40;
  WriteFile(path, data);

  EXPECT_TRUE(ThrowsVErrorPointer([&] { delete VCatalogStream::OpenExisting(path, false, false); }));
  s.reset(VCatalogStream::OpenExisting(path, false, true));
  ASSERT_TRUE(s);
  EXPECT_EQ(ReadAll(*s, "/d12345/", 2).size(), 50u);  // other pages read fine
  VCatalogEntry e;
  bool threw = false;
  for (bool first = true; !threw;) {
    try {
      if (!s->Read("*", 4, 9, first, e)) break;
      first = false;
    } catch (VError* error) {
      delete error;
      threw = true;
    }
  }
  EXPECT_TRUE(threw);
}

}  // namespace

namespace {

// A catalog opened again lazily keeps the index of its earlier open only
// while the file is unchanged; a directory read reads that directory's
// pages only.
TEST_F(CatalogTest, ReopenedCatalogsAndThePagesOfADirectoryRead) {
  std::vector<VCatalogEntry> first, second, third;
  for (int i = 0; i < 3; ++i) {
    first.push_back(Entry("/a/x" + std::to_string(i), CATALOG_FILE, 1));
    second.push_back(Entry("/a/y" + std::to_string(i), CATALOG_FILE, 1));  // the same index
    third.push_back(Entry("/b/y" + std::to_string(i), CATALOG_FILE, 1));
  }
  auto open = [&](const std::string& path) {
    return std::unique_ptr<VCatalogStream>(VCatalogStream::OpenExisting(path, false, true));
  };
  std::string path = Write(first);
  EXPECT_EQ(ReadAll(*open(path), "/a", 2), (std::vector<std::string>{"/a/x0", "/a/x1", "/a/x2"}));
  Write(second);
  EXPECT_EQ(ReadAll(*open(path), "/a", 2), (std::vector<std::string>{"/a/y0", "/a/y1", "/a/y2"}));
  Write(third);
  EXPECT_TRUE(ReadAll(*open(path), "/a", 2).empty());
  EXPECT_EQ(ReadAll(*open(path), "/b", 2).size(), 3u);

  // 3 x 1500 entries in five pages of at most 1024 entries: those of /r,
  // 3000 to 4499, lie in the last three.
  std::vector<VCatalogEntry> many;
  for (const char* dir : {"/p", "/q", "/r"}) {
    for (int i = 0; i < 1500; ++i) many.push_back(Entry(std::string(dir) + "/f" + std::to_string(10000 + i), 3, 1));
  }
  path = Write(many);
  auto s = open(path);
  uint64_t before = VCatalogStream::PagesRead();
  EXPECT_EQ(ReadAll(*s, "/r", 2).size(), 1500u);
  EXPECT_EQ(VCatalogStream::PagesRead() - before, 3u);
  // Back to the first pages, then on to /q, which begins on the page /p
  // ends on: that page is not read again.
  for (const char* dir : {"/p", "/q"}) {
    before = VCatalogStream::PagesRead();
    const std::vector<std::string> names = ReadAll(*s, dir, 2);
    ASSERT_EQ(names.size(), 1500u) << dir;
    EXPECT_EQ(names.front(), std::string(dir) + "/f10000");
    EXPECT_EQ(names[1023], std::string(dir) + "/f11023");
    EXPECT_EQ(names.back(), std::string(dir) + "/f11499");
    EXPECT_EQ(VCatalogStream::PagesRead() - before, dir[1] == 'p' ? 2u : 1u) << dir;
  }
}

// Entries of the nameless type come back with their type alone, the name,
// date and size left as the entry held them; the others whole, in order.
TEST_F(CatalogTest, EntriesOfTheNamelessTypeComeBackWithTheirTypeAlone) {
  std::string path = Write({Entry("/home/u/a.txt", CATALOG_FILE, 5), Entry("/home/u/sub", CATALOG_DIRECTORY, 0),
                            Entry("/home/u/b.txt", CATALOG_FILE, 20), Entry("/home/u/sub2", CATALOG_CONTAINER, 3),
                            Entry("/home/u/z.txt", CATALOG_FILE, 8)});
  std::unique_ptr<VCatalogStream> s(VCatalogStream::OpenExisting(path, false, true));
  ASSERT_TRUE(s);
  const VCatalogEntry kept = Entry("/kept", 0, 99);
  VCatalogEntry e = kept;
  std::vector<std::string> got;
  for (bool first = true; s->Read("/home/u", 4, 2, first, e, CATALOG_FILE); first = false) {
    got.push_back(std::to_string(e.m_type) + " " + std::string(e.m_name.GetFullName()) + " " +
                  std::to_string(e.m_size.Value()) + " " + std::to_string(e.m_date.second));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"3 /kept 99 39", "3 /kept 99 39", "2 /home/u/sub 0 0",
                                           "4 /home/u/sub2 3 3", "3 /home/u/sub2 3 3"}));
  // No nameless type: every entry whole.
  std::vector<std::string> names;
  for (bool first = true; s->Read("/home/u", 4, 2, first, e, -1); first = false) names.push_back(e.m_name.GetFullName());
  EXPECT_EQ(names, ReadAll(*s, "/home/u", 2));
  EXPECT_EQ(names.size(), 5u);
}

// Each entry's name, read from its folder's parsed form or parsed whole,
// has the parts that parsing its whole name gives.
TEST_F(CatalogTest, NamesReadHaveThePartsOfTheirWholeName) {
  const struct {
    const char* dir;
    const char* name;
  } rows[] = {{"/", "top"},         {"/a/b", "f1"},        {"/a/b", "f2:x"},         {"/a/b", "sub\\x"},
              {"C:", "f"},          {"C:/w", "f"},         {"$EXCH$:/store", "box"}, {"//server/share", "f"},
              {"/a//b", "f"},       {"\\\\srv\\d", "f"}, {"d:x", "y"},            {"rel/dir", "f"},
              {"/a/b", ""},         {"/a/b", "s/t"},       {"//", "f"}};
  std::string path = VCatalogStream::buildCatalogName(dir_.path(), "", 12);
  VCatalogStreamV5 out;
  ASSERT_EQ(out.OpenNew(path), 1);
  for (const auto& r : rows) ASSERT_EQ(out.WriteEntry(r.dir, r.name, CATALOG_FILE, kDate, 1), 1);
  ASSERT_EQ(out.Close(), 1);
  std::unique_ptr<VCatalogStream> s(VCatalogStream::OpenExisting(path, false, true));
  ASSERT_TRUE(s);
  auto parts = [](const VFileName& n) {
    std::string text = std::string(n.GetFullName()) + "|" + std::string(n.GetPart(VFileName::DEVICE)) + "|" +
                       std::string(n.GetPart(VFileName::HOST)) + "|" + std::string(n.GetPart(VFileName::FILENAME)) +
                       "|" + std::to_string(n.GetNbOfLevels()) + "|" + std::to_string(n.GetNameSpace());
    for (int level = 1; level <= n.GetNbOfLevels(); ++level) {
      text += "|" + std::string(n.GetPathPart(level, false, false, false));
    }
    return text;
  };
  std::vector<std::string> got, want;
  VCatalogEntry e;
  for (bool first = true; s->Read("*", 4, 9, first, e); first = false) got.push_back(parts(e.m_name));
  // The writer keeps entries by folder, then name.
  std::vector<std::pair<std::string, std::string>> sorted;
  for (const auto& r : rows) sorted.emplace_back(r.dir, r.name);
  std::sort(sorted.begin(), sorted.end());
  for (const auto& [dir, name] : sorted) {
    const std::string whole = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + name;
    want.push_back(parts(VFileName(whole)));
  }
  EXPECT_EQ(got, want);
}

}  // namespace
