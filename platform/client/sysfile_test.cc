/*
 * Exercises the client's file helpers through gtest cases, each building its files in a fresh
 * TempDir: wildcard matching and deletion, directory creation, config preparation, hex conversion,
 * the stream and fopen wrappers and atomic writes. Fault cases open a csl::ScopedFileFault for one
 * file name, which makes the wrapped open, write-out or rename of that file fail in a chosen way
 * while the scope lives. Counting cases install a hook through the static FileFaults::SetHook and
 * clear it with SetHook(nullptr) before leaving, since it stays set for later tests otherwise.
 */
#include "platform/client/sysfile.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "gtest/gtest.h"
#include "platform/client/atomicfile.h"
#include "platform/client/files_constants.h"
#include "platform/client/stale_files.h"
#include "platform/client/testutil_test.h"

namespace {

using clienttest::Names;
using clienttest::TempDir;
using clienttest::WriteFile;

// '*' spans any run of characters, dots included, or none, while '?' takes exactly one, and case
// counts. "*.*" also matches a name with no dot at all, and "x.*" matches "x" but not "xy", so a
// trailing ".*" may match nothing.
TEST(WildcardTest, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "orapwORCL", true},   {"*.*", "initORCL.ora", true}, {"*.*", ".hidden", true},
      {"job.t??", "job.tqc", true}, {"job.t??", "job.t", false},   {"job.t??", "job.tqcx", false},
      {"job.t??", "JOB.tqc", false}, {"*", "a.b.c", true},          {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},   {"x.*", "x", true},            {"x.*", "xy", false},
  };
  // Pattern and name are streamed on failure so that the failing row can be told from the others.
  for (const Case& c : cases) EXPECT_EQ(sys_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(SysDeleteTest, WildcardDeletesOnlyMatchingNames) {
  TempDir dir;
  for (const char* n : {"job.tqc", "job.tmp", "job.t", "jobx.tqc", "job.cst", "job_12345678.vpr", "job_12345678.vpb",
                        "job_1234567.vpr", "other_12345678.vpr"}) {
    WriteFile(dir / n, "x");
  }
  std::filesystem::create_directory(dir / "job.tdr");
  EXPECT_EQ(sys_delete(dir / "job.t??", false), 2);  // the directory stays without recursion
  // The eight '?' need exactly eight characters, so job_1234567.vpr with seven digits stays, as
  // does other_12345678.vpr with another prefix.
  EXPECT_EQ(sys_delete(dir / "job_????????.vp?", false), 2);
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"job.t", "jobx.tqc", "job.cst", "job_1234567.vpr",
                                                      "other_12345678.vpr", "job.tdr"}));
  // A pattern that matches nothing and a plain name that does not exist both give 0, not an error.
  EXPECT_EQ(sys_delete(dir / "nothing*", false), 0);
  EXPECT_EQ(sys_delete(dir / "missing.tqc", false), 0);
  EXPECT_EQ(sys_delete(dir / "job.cst", false), 1);
}

TEST(SysDeleteTest, FolderContentsThenFolder) {
  TempDir dir;
  std::string job = dir / "JOB1";
  std::filesystem::create_directories(job + "/sub/deeper");
  WriteFile(job + "/BACKUP.STS", "x");
  WriteFile(job + "/noextension", "x");
  WriteFile(job + "/sub/deeper/f", "x");
  // The count of 3 is the three entries directly in JOB1 (two files and "sub"), so a removed tree
  // counts once rather than per nested file; "noextension" matching "*.*" shows again that the
  // pattern needs no dot.
  EXPECT_EQ(sys_delete(job + "/*.*", true), 3);
  // sys_isemptydir gives 1 for an empty directory, 0 for one with entries and a value below zero
  // for a missing path, as the later checks show.
  EXPECT_EQ(sys_isemptydir(job), 1);
  EXPECT_EQ(sys_delete(job, false), 1);
  EXPECT_FALSE(doesFileExist(job.c_str()));
  // A plain directory path goes with everything in it.
  std::filesystem::create_directories(dir / "bak/node");
  WriteFile(dir / "bak/node/Global.tqc", "x");
  // Recursion is off here, yet the directory goes with its contents and counts as one entry.
  EXPECT_EQ(sys_delete(dir / "bak", false), 1);
  EXPECT_LT(sys_isemptydir(dir / "bak"), 0);
  // A link inside the tree goes as a link; what it points at stays.
  std::filesystem::create_directories(dir / "outside");
  WriteFile(dir / "outside/keep", "x");
  std::filesystem::create_directories(dir / "bak/node");
  std::filesystem::create_directory_symlink(dir / "outside", dir / "bak/node/link");
  // The link counts with the tree as one deleted entry; only the link itself is removed.
  EXPECT_EQ(sys_delete(dir / "bak", false), 1);
  EXPECT_FALSE(doesFileExist((dir / "bak").c_str()));
  EXPECT_TRUE(doesFileExist((dir / "outside/keep").c_str()));
}

TEST(SysFileTest, CredirMakesParentsWithMode) {
  TempDir dir;
  std::string deep = dir / "a/b/c";
  // Every missing parent is created and the call returns 1; asking again for the same path, even
  // with a trailing "/", returns 0, and a path naming an existing file gives a value below zero.
  EXPECT_EQ(dsk_credir(nullptr, deep, 0700, 0, nullptr), 1);
  EXPECT_EQ(dsk_credir(nullptr, deep + "/", 0, 0, nullptr), 0);
  struct stat st;
  ASSERT_EQ(stat((dir / "a/b").c_str(), &st), 0);
  // The intermediate directory a/b carries 0700, so the mode applies to each created parent and
  // not only to the leaf.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  WriteFile(dir / "file", "x");
  EXPECT_LT(dsk_credir(nullptr, dir / "file", 0, 0, nullptr), 0);
  EXPECT_EQ(sys_isemptydir(dir / "a/b/c"), 1);
  EXPECT_EQ(sys_isemptydir(dir / "a"), 0);
}

TEST(SysFileTest, CfgFilePrepareClearsLeftTemporaries) {
  TempDir dir;
  // csl::Files::GLOBAL is "Global.tqc", so the leftover written below carries the name of this
  // very file between its dot prefix and ".tmp".
  std::string path = dir / csl::Files::GLOBAL;
  EXPECT_TRUE(CfgFilePrepare(path, CFG_GLOBAL));  // no file yet
  WriteFile(path, "x");
  WriteFile(dir / ".Global.tqc.tmp123_456", "partial");
  // Prepare succeeds with the file present and removes the partial temporary beside it, leaving
  // only the file itself.
  EXPECT_TRUE(CfgFilePrepare(path, CFG_GLOBAL));
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"Global.tqc"}));
  std::filesystem::create_directory(dir / "dir.tqc");
  // A directory at the path is refused.
  EXPECT_FALSE(CfgFilePrepare(dir / "dir.tqc", CFG_GLOBAL));
}

TEST(SysFileTest, SmallHelpers) {
  EXPECT_EQ(tq_stricmp("-R", "-r"), 0);
  // The result is below zero only if case is folded first: compared as raw bytes, 'a' (97) would
  // come after 'B' (66).
  EXPECT_LT(tq_stricmp("a", "B"), 0);
  EXPECT_NE(tq_stricmp("ab", "a"), 0);
  EXPECT_EQ(std::string(csl::Files::GLOBAL), "Global.tqc");
  EXPECT_EQ(std::string(csl::Files::SCHEDULE), "Schedule.Cfg");
  EXPECT_EQ(std::string(csl::Files::SCHEDULE_HISTORY), "Schedule.Ran");
  VPtrArray a;
  int x = 1;
  a.Add(&x);
  EXPECT_EQ(a.GetSize(), 1);
  EXPECT_EQ(a[0], &x);
  // An index past the end gives nullptr rather than failing.
  EXPECT_EQ(a[1], nullptr);
}

TEST(SysFileTest, HexDigits) {
  const unsigned char bytes[] = {0x00, 0xAB, 0x7f, 0xff};
  char text[9];
  // Two lowercase digits per byte plus a terminating zero, so four bytes need the nine chars of
  // text.
  tq_hexify(bytes, sizeof bytes, text);
  EXPECT_STREQ(text, "00ab7fff");
  unsigned char out[4] = {1, 1, 1, 1};
  // Decoding accepts digits of either case and returns how many bytes it wrote.
  EXPECT_EQ(tq_dehexify("00AB7fFF", out, 4), 4u);
  EXPECT_EQ(std::memcmp(out, bytes, 4), 0);
  // Stops at the first pair that is not two digits, at the terminating zero
  // and when the output is full; bytes beyond are left alone.
  const struct {
    const char* text;
    size_t room;
    size_t decoded;
  } cases[] = {{"12g4", 4, 1}, {"123", 4, 1}, {"", 4, 0}, {"x1", 4, 0}, {"1 23", 4, 0}, {"010203", 2, 2}};
  for (const auto& c : cases) {
    unsigned char o[4] = {9, 9, 9, 9};
    EXPECT_EQ(tq_dehexify(c.text, o, c.room), c.decoded) << c.text;
    // The byte just after the last decoded one must still hold its 9; decoded is at most 2 here,
    // so the index stays inside o.
    EXPECT_EQ(o[c.decoded], 9) << c.text;
  }
}

}  // namespace

#include <cerrno>

#include "platform/client/filefaults.h"

namespace {

TEST(SysFileTest, StreamsAndErrorTexts) {
  TempDir dir;
  std::fstream s;
  // Opening a missing file for input fails, and the check that follows reports that failed stream
  // as not good.
  EXPECT_FALSE(csl::OpenFileStream(s, dir / "missing", std::ios::in));
  EXPECT_FALSE(csl::IsFileStreamGood("ReadHeader", dir / "missing", s));
  {
    csl::ScopedFileFault fault(csl::FileFaults::kOpenError, "events");
    // The fault given "events" also makes the open of "events.rec" fail, although trunc would
    // otherwise create the file.
    EXPECT_FALSE(csl::OpenFileStream(s, dir / "events.rec", std::ios::in | std::ios::out | std::ios::trunc));
  }
  std::fstream t;
  // With the fault scope ended, the same open on a new stream succeeds.
  EXPECT_TRUE(csl::OpenFileStream(t, dir / "events.rec", std::ios::in | std::ios::out | std::ios::trunc));
  EXPECT_TRUE(csl::IsFileStreamGood("ReadHeader", dir / "events.rec", t));
  errno = ENOENT;
  EXPECT_EQ(GetSysError("", false), "No such file or directory");
  // errno is set again before the second call, so that it does not rest on what the first call
  // left in it.
  errno = ENOENT;
  // With the label and true the text gains "label: " in front and the errno number in brackets;
  // without them it is the bare system text.
  EXPECT_EQ(GetSysError("Initialize", true), "Initialize: No such file or directory (2)");
}

}  // namespace

namespace {

TEST(SysFopenTest, ModesReadWriteAppend) {
  TempDir dir;
  const std::string path = dir / "Schedule.Ran";
  // Failures return null and set errno: ENOENT for a missing file read with "r", EINVAL for the
  // unknown mode "q" and EEXIST for "wx" on an existing file.
  EXPECT_EQ(sys_fopen((dir / "missing").c_str(), "r", 0), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(sys_fopen(path.c_str(), "q", 0), nullptr);
  EXPECT_EQ(errno, EINVAL);

  FILE* w = sys_fopen(path.c_str(), "w", 0);
  ASSERT_NE(w, nullptr);
  EXPECT_GT(std::fprintf(w, "SCHEDULE_COMMAND=%s\n", "TQ backup x"), 0);
  EXPECT_EQ(std::fclose(w), 0);
  FILE* a = sys_fopen(path.c_str(), "a", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_GE(std::fputs("ADHOC=1\n", a), 0);
  EXPECT_EQ(std::fclose(a), 0);
  EXPECT_EQ(clienttest::ReadFile(path), "SCHEDULE_COMMAND=TQ backup x\nADHOC=1\n");

  FILE* r = sys_fopen(path.c_str(), "r", 0);
  ASSERT_NE(r, nullptr);
  char line[256];
  ASSERT_NE(std::fgets(line, sizeof line, r), nullptr);
  EXPECT_STREQ(line, "SCHEDULE_COMMAND=TQ backup x\n");
  EXPECT_EQ(std::fclose(r), 0);

  // Read and write through one stream, seeking between them.
  FILE* rw = sys_fopen(path.c_str(), "r+", 0);
  ASSERT_NE(rw, nullptr);
  // Offset 17 is the length of "SCHEDULE_COMMAND=" (8 + 1 + 7 + 1), so "tq" overwrites "TQ".
  ASSERT_EQ(std::fseek(rw, 17, SEEK_SET), 0);
  EXPECT_GE(std::fputs("tq", rw), 0);
  // C stdio needs a seek or flush between output and input on an update stream; this seek both
  // meets that and goes back to the start.
  ASSERT_EQ(std::fseek(rw, 0, SEEK_SET), 0);
  ASSERT_NE(std::fgets(line, sizeof line, rw), nullptr);
  EXPECT_STREQ(line, "SCHEDULE_COMMAND=tq backup x\n");
  EXPECT_EQ(std::fclose(rw), 0);

  EXPECT_EQ(sys_fopen(path.c_str(), "wx", 0), nullptr);
  EXPECT_EQ(errno, EEXIST);
  // "w" truncates.
  FILE* t = sys_fopen(path.c_str(), "wb", 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::fclose(t), 0);
  EXPECT_EQ(clienttest::ReadFile(path), "");
}

// A fault shows where the disk would report it: at the open, or at the write
// that reaches the file (the flush at fclose for buffered text).
TEST(SysFopenTest, WritesPassTheFaultSeam) {
  // kOpenError refuses only opens for writing, with EACCES; kDiskFull and kIoError let the open
  // succeed and fail the write-out instead.
  TempDir dir;
  const std::string path = dir / "Schedule.Ran";
  WriteFile(path, "old\n");
  {
    csl::ScopedFileFault fault(csl::FileFaults::kOpenError, "Schedule.Ran");
    EXPECT_EQ(sys_fopen(path.c_str(), "w", 0), nullptr);
    EXPECT_EQ(errno, EACCES);
    // Reading is not a write.
    FILE* r = sys_fopen(path.c_str(), "r", 0);
    ASSERT_NE(r, nullptr);
    std::fclose(r);
  }
  // The refused "w" open did not truncate, so the fault stops the open before it touches the file.
  EXPECT_EQ(clienttest::ReadFile(path), "old\n");
  {
    csl::ScopedFileFault fault(csl::FileFaults::kDiskFull, "Schedule.Ran");
    FILE* w = sys_fopen(path.c_str(), "w", 0);
    ASSERT_NE(w, nullptr);
    std::fputs("entry\n", w);
    // errno is cleared so that the ENOSPC seen afterwards comes from this close, whose flush is
    // the first write-out of the buffered line.
    errno = 0;
    EXPECT_EQ(std::fclose(w), EOF);
    EXPECT_EQ(errno, ENOSPC);
  }
  {
    csl::ScopedFileFault fault(csl::FileFaults::kIoError, "Schedule.Ran");
    FILE* w = sys_fopen(path.c_str(), "w", 0);
    ASSERT_NE(w, nullptr);
    std::fputs("entry\n", w);
    EXPECT_NE(std::fflush(w), 0);
    EXPECT_TRUE(std::ferror(w));
    std::fclose(w);
  }
  {
    // Another path is not touched by the fault.
    csl::ScopedFileFault fault(csl::FileFaults::kDiskFull, "other");
    FILE* w = sys_fopen(path.c_str(), "w", 0);
    ASSERT_NE(w, nullptr);
    std::fputs("entry\n", w);
    EXPECT_EQ(std::fclose(w), 0);
  }
  // Only the write under the unrelated "other" fault went through and left this text.
  EXPECT_EQ(clienttest::ReadFile(path), "entry\n");
}

}  // namespace

// The failed step of an atomic write is told apart, and the old file stays.
TEST(WriteFileAtomicallyTest, TellsTheFailedStep) {
  // Each fault ends the write with its own code, and disk full (-3) is told apart from another
  // write error (-2) although both report the kWrite step.
  TempDir dir;
  const std::string path = dir / "steps.txt";
  WriteFile(path, "old\n");
  struct Row {
    csl::FileFaults::Kind fault;
    int result;
    csl::AtomicStep step;
  };
  const Row rows[] = {
      {csl::FileFaults::kOpenError, -1, csl::AtomicStep::kOpen},
      {csl::FileFaults::kDiskFull, -3, csl::AtomicStep::kWrite},
      {csl::FileFaults::kIoError, -2, csl::AtomicStep::kWrite},
      {csl::FileFaults::kRenameError, -4, csl::AtomicStep::kRename},
  };
  for (const Row& r : rows) {
    csl::ScopedFileFault fault(r.fault, "steps.txt");
    csl::AtomicStep step = csl::AtomicStep::kNone;
    EXPECT_EQ(csl::WriteFileAtomically(path, "new\n", 0644, &step), r.result);
    EXPECT_EQ(step, r.step);
    EXPECT_EQ(clienttest::ReadFile(path), "old\n");
  }
  // step is preset to kOpen to show that a successful write sets it back to kNone rather than
  // leaving it as it was.
  csl::AtomicStep step = csl::AtomicStep::kOpen;
  EXPECT_GT(csl::WriteFileAtomically(path, "new\n", 0644, &step), 0);
  EXPECT_EQ(step, csl::AtomicStep::kNone);
  EXPECT_EQ(clienttest::ReadFile(path), "new\n");
}

// Pieces of any size give the same file and the same write-outs (one per
// 64 KiB, counted by the fault seam), and a failed write-out at any of them
// leaves the old file.
TEST(AtomicFileWriterTest, PiecesOfAnySizeWriteTheSameBytesAndWriteOuts) {
  TempDir dir;
  const std::string path = dir / "pieces.dat";
  // Totals and their write-outs, one per started 64 KiB: 200000 gives 4, 335547 gives 6, 131072
  // gives exactly 2, 262145 (four blocks and one byte) gives 5 and 3 gives 1. The empty piece and
  // the sizes just below and above a block test the edges.
  const std::vector<std::vector<size_t>> shapes = {
      {200000},
      {10, 70000, 200000, 65536, 1},
      {65536, 65536},
      {0, 65535, 1, 65536, 131073},
      {3},
  };
  for (const std::vector<size_t>& pieces : shapes) {
    std::string bytes;
    for (size_t n : pieces) {
      // Each byte comes from its position in the whole buffer, (i * 131 + 7) & 0xff, so byte 1 is
      // 138, and a block written out of place changes the file.
      for (size_t i = 0; i < n; ++i) bytes += static_cast<char>((bytes.size() * 131 + 7) & 0xff);
    }
    auto save = [&] {
      csl::AtomicFileWriter writer;
      if (writer.Open(path) < 0) return -1;
      size_t at = 0;
      for (size_t n : pieces) {
        if (writer.Write(bytes.data() + at, n) < 0) return -2;
        at += n;
      }
      return writer.Commit();
    };
    const size_t writeOuts = (bytes.size() + 65535) / 65536;
    for (size_t skip = 0; skip < writeOuts; ++skip) {
      WriteFile(path, "old");
      // The third argument lets that many write-outs pass before the fault, so the loop fails each
      // write-out in turn, from the first to the last.
      csl::ScopedFileFault fault(csl::FileFaults::kIoError, "pieces.dat", static_cast<int>(skip));
      EXPECT_LT(save(), 0) << bytes.size() << " " << skip;
      EXPECT_EQ(clienttest::ReadFile(path), "old");
    }
    size_t counted = 0;
    // The hook counts kWrite operations for any path and holds counted by reference, so it is
    // cleared before counted goes out of scope.
    csl::FileFaults::SetHook([&counted](csl::FileFaults::Op op, const std::string&) {
      if (op == csl::FileFaults::kWrite) ++counted;
    });
    EXPECT_GT(save(), 0) << bytes.size();
    csl::FileFaults::SetHook(nullptr);
    EXPECT_EQ(counted, writeOuts) << bytes.size();
    EXPECT_EQ(clienttest::ReadFile(path), bytes);
  }
}

// Pieces of any size reach the file in order, written out in whole 64 KB
// blocks (each asking the fault seam) and a last partial one; a fault in
// the middle of a large piece keeps the old file.
TEST(AtomicFileWriterTest, LargePiecesGoOutInBlocks) {
  TempDir dir;
  const std::string path = dir / "blocks.bin";
  WriteFile(path, "old\n");
  constexpr size_t kBlock = 1 << 16;
  std::string data(6 * kBlock + 123, '\0');
  // The values vary with position, so a block that lands out of order or twice changes the
  // compared file.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + i / 7);
  // Piece sizes: a small header, several whole blocks from a part-filled
  // buffer, two blocks from an empty one, then the rest.
  const size_t pieces[] = {40, 2 * kBlock + 5, kBlock - 45, 2 * kBlock, data.size() - (5 * kBlock)};
  int writeOuts = 0;
  csl::FileFaults::SetHook([&](csl::FileFaults::Op op, const std::string&) { writeOuts += op == csl::FileFaults::kWrite; });
  {
    csl::AtomicFileWriter file;
    ASSERT_EQ(file.Open(path), 1);
    size_t at = 0;
    for (size_t piece : pieces) {
      ASSERT_EQ(file.Write(data.data() + at, piece), 1);
      at += piece;
    }
    ASSERT_EQ(at, data.size());
    // Size reports every byte accepted so far, before Commit.
    EXPECT_EQ(file.Size(), data.size());
    ASSERT_EQ(file.Commit(), 1);
  }
  EXPECT_EQ(writeOuts, 7);
  EXPECT_EQ(clienttest::ReadFile(path), data);

  // The fault at the third block: after a buffered first one, and within
  // a piece written from an empty buffer.
  for (const char* head : {"new\n", ""}) {
    writeOuts = 0;
    // The fault lets two write-outs pass and fails the third; with the four-byte head, the first
    // block holds the head and 65532 bytes of data.
    csl::ScopedFileFault fault(csl::FileFaults::kDiskFull, "blocks.bin", 2);
    csl::AtomicFileWriter file;
    ASSERT_EQ(file.Open(path), 1);
    EXPECT_EQ(file.Write(head, std::strlen(head)), 1);
    EXPECT_EQ(file.Write(data), -3);
    EXPECT_EQ(file.FailedStep(), csl::AtomicStep::kWrite);
    // Commit after a failed write repeats the write's code and does not replace the file.
    EXPECT_EQ(file.Commit(), -3);
    // Two passed write-outs and the failing one make three.
    EXPECT_EQ(writeOuts, 3) << head;
  }
  csl::FileFaults::SetHook(nullptr);
  EXPECT_EQ(clienttest::ReadFile(path), data);
  // The file still holds the data of the first commit, and the failed writers leave no temporary
  // file beside it.
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"blocks.bin"}));
}

// A save through a symbolic link leaves its temporary file beside the file
// the link ends at: the folder sweeps look there too, for the temporary
// files of that file whose writer ended only.
TEST(AtomicFileWriterTest, FolderSweepsFindLeftoversBesideLinkTargets) {
  // The child exits at once and is reaped, so its pid names a writer that has ended, while
  // getpid() names one still running.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string gone = ".target.tmp" + std::to_string(ended) + "_1";
  const std::string running = ".target.tmp" + std::to_string(getpid()) + "_2";
  // This leftover's writer has ended too, but it belongs to "other", at which no link in the swept
  // folder ends, so both sweeps must keep it.
  const std::string unlinked = ".other.tmp" + std::to_string(ended) + "_3";
  const std::pair<const char*, std::function<void(const std::string&)>> sweeps[] = {
      {"ended writers", [](const std::string& folder) { csl::RemoveEndedWritersLeftovers(folder); }},
      {"stale temporaries", [](const std::string& folder) { csl::RemoveStaleTemporaries(folder, ".download"); }},
  };
  for (const auto& [what, sweep] : sweeps) {
    TempDir folder, elsewhere;
    for (const std::string& name : {std::string("target"), gone, running, unlinked}) WriteFile(elsewhere / name, "x");
    const std::string link = folder / "link";
    // The link target is relative, "../<elsewhere>/target", so it resolves only if both TempDirs
    // share one parent directory.
    const std::string to = "../" + std::filesystem::path(elsewhere.path()).filename().string() + "/target";
    std::filesystem::create_symlink(to, link);
    sweep(folder.path());
    EXPECT_EQ(Names(elsewhere.path()), (std::set<std::string>{"target", running, unlinked})) << what;
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << what;
  }
}

// An existing file keeps its permissions unless the write forces a mode.
TEST(WriteFileAtomicallyTest, ForcedModeReplacesTheOldOne) {
  TempDir dir;
  const std::string path = dir / "mode.txt";
  // chmod sets a known starting mode, independent of whatever mode WriteFile created the file
  // with.
  WriteFile(path, "old\n");
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  const auto mode = [&] {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    // The mask 07777 keeps the setuid, setgid and sticky bits in the comparison too.
    return st.st_mode & 07777;
  };
  // Without the forcing argument the requested 0600 is ignored for an existing file, and it keeps
  // its 0644.
  EXPECT_GT(csl::WriteFileAtomically(path, "kept\n", 0600), 0);
  EXPECT_EQ(mode(), 0644u);
  EXPECT_GT(csl::WriteFileAtomically(path, "forced\n", 0600, nullptr, true), 0);
  EXPECT_EQ(mode(), 0600u);
  EXPECT_EQ(clienttest::ReadFile(path), "forced\n");
}

TEST(SysFileTest, ReadWholeFileReadsEveryByteOrFails) {
  TempDir dir;
  std::string large(300000, '\0');
  // The byte values are computed in size_t and then cast, so NUL bytes and high values both
  // appear.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{"empty", ""}, {"one", "x"}, {"nul inside", std::string("a\0b\n", 4)}, {"large", large}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    WriteFile(dir / f.name, f.bytes);
    // The output starts with other text, so a match shows that it is replaced rather than appended
    // to.
    std::string got = "left over";
    ASSERT_TRUE(csl::ReadWholeFile(dir / f.name, &got));
    EXPECT_EQ(got, f.bytes);
  }
  // A missing file or a folder is no text: the output stays as it was.
  std::filesystem::create_directory(dir / "folder");
  for (const std::string& path : {dir / "missing", dir / "folder"}) {
    std::string got = "kept";
    EXPECT_FALSE(csl::ReadWholeFile(path, &got)) << path;
    EXPECT_EQ(got, "kept");
  }
}
