/*
 * Tests FileUtil against real files in temporary folders: line splitting, byte-exact loads, logged
 * failures with their message numbers, and saves that keep the old file and its mode. A
 * RecordingLogger collects each logged record, so its category, severity and parameters can be
 * checked. ScopedFileFault injects faults only for its scope. The last test runs four writers
 * through a symbolic link to a FIFO, device, socket or folder, and checks that each fails at its
 * open, traces what the link ends at, and leaves both folders unchanged.
 */
#include "records/textfile.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "platform/client/atomicfile.h"
#include "platform/client/filefaults.h"
#include "platform/client/sysfile.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "platform/trace/trace_capture_test.h"
#include "records/testkit_test.h"

namespace {

using csl::FileUtil;

TEST(FileUtil, LoadTextFileAppendsLines) {
  clienttest::TempDir dir;
  struct Row {
    const char* name;
    std::string bytes;
    std::vector<std::string> added;
  };
  // Each row's added lines are what a load appends; carriage returns and NUL bytes stay inside
  // lines because only LF splits.
  const Row rows[] = {
      {"two lines", "a\nb", {"a", "b"}},
      {"final line feed", "a\nb\n", {"a", "b", ""}},
      {"empty file", "", {""}},
      {"carriage returns stay", "a\r\n\r\n", {"a\r", "\r", ""}},
      {"NUL inside a line", std::string("a\0b\nc", 5), {std::string("a\0b", 3), "c"}},
  };
  for (const Row& r : rows) {
    recordtest::RecordingLogger logger;
    clienttest::WriteFile(dir / "f.txt", r.bytes);
    // The pre-filled entries show that loading appends rather than replaces.
    std::vector<std::string> lines = {"kept", "also kept"};
    EXPECT_TRUE(FileUtil(dir / "f.txt").LoadTextFile(lines)) << r.name;
    std::vector<std::string> wanted = {"kept", "also kept"};
    wanted.insert(wanted.end(), r.added.begin(), r.added.end());
    EXPECT_EQ(lines, wanted) << r.name;
    EXPECT_TRUE(logger.records.empty()) << r.name;
  }
}

TEST(FileUtil, LoadFileReadsEveryByte) {
  clienttest::TempDir dir;
  // The NUL and 0xff bytes show that LoadFile reads in binary with no text handling; content
  // starts as "old" to show it is replaced.
  const std::string bytes("x\0y\n\0\xff", 6);
  clienttest::WriteFile(dir / "bin", bytes);
  std::string content = "old";
  EXPECT_TRUE(FileUtil(dir / "bin").LoadFile(content));
  EXPECT_EQ(content, bytes);
  clienttest::WriteFile(dir / "empty", "");
  EXPECT_TRUE(FileUtil(dir / "empty").LoadFile(content));
  EXPECT_EQ(content, "");
}

TEST(FileUtil, LoadFailuresAreLogged) {
  clienttest::TempDir dir;
  struct Row {
    const char* name;
    std::string path;
    int number;
  };
  // A directory exists, so it passes Exists and fails at reading, which gives 9832 instead of
  // 4553.
  const Row rows[] = {
      {"missing file", dir / "missing", 4553},
      {"missing directory", dir / "no/such/file", 4553},
      {"a directory", dir.path(), 9832},
  };
  for (const Row& r : rows) {
    recordtest::RecordingLogger logger;
    std::vector<std::string> lines = {"kept"};
    std::string content = "unchanged";
    EXPECT_FALSE(FileUtil(r.path).LoadTextFile(lines)) << r.name;
    EXPECT_FALSE(FileUtil(r.path).LoadFile(content)) << r.name;
    EXPECT_EQ(content, "unchanged") << r.name;
    EXPECT_EQ(lines.front(), "kept") << r.name;
    // Each row gives exactly two records with the same number: one from LoadTextFile and one from
    // LoadFile.
    ASSERT_EQ(logger.Of(r.number).size(), 2u) << r.name;
    EXPECT_EQ(logger.records.size(), 2u) << r.name;
    // The first record must carry the UTILITY category, warning severity and the path as a tagged
    // parameter.
    EXPECT_NE(logger.records[0].find("C=\"UTILITY\" S=\"W\""), std::string::npos) << logger.records[0];
    EXPECT_NE(logger.records[0].find(">" + r.path + "<"), std::string::npos) << logger.records[0];
  }
}

TEST(FileUtil, SaveFileWritesTheWholeFile) {
  clienttest::TempDir dir;
  recordtest::RecordingLogger logger;
  const std::string path = dir / "s.txt";
  EXPECT_TRUE(FileUtil(path).SaveFile(""));
  EXPECT_EQ(clienttest::ReadFile(path), "");
  clienttest::WriteFile(path, "a much longer old content\n");
  // Mode 0600 differs from the 0644 that the save passes, so the later mode check proves an
  // existing file keeps its permissions.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  // Shorter content holding a NUL shows the longer old file is fully replaced and not overwritten
  // in place.
  EXPECT_TRUE(FileUtil(path).SaveFile(std::string("ne\0w", 4)));
  EXPECT_EQ(clienttest::ReadFile(path), std::string("ne\0w", 4));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_TRUE(logger.records.empty());
}

TEST(FileUtil, SaveFailuresKeepTheOldFile) {
  clienttest::TempDir dir;
  const std::string path = dir / "s.txt";
  struct Row {
    const char* name;
    std::string path;
    csl::FileFaults::Kind fault;
  };
  const Row rows[] = {
      {"disk full", path, csl::FileFaults::kDiskFull},
      {"i/o error", path, csl::FileFaults::kIoError},
      {"open refused", path, csl::FileFaults::kOpenError},
      {"rename fails", path, csl::FileFaults::kRenameError},
      {"a directory", dir.path(), csl::FileFaults::kNone},
      {"missing directory", dir / "no/s.txt", csl::FileFaults::kNone},
  };
  for (const Row& r : rows) {
    clienttest::WriteFile(path, "old content");
    recordtest::RecordingLogger logger;
    {
      // The fault lasts only for this block, so the read below sees the file as the failed save
      // left it.
      csl::ScopedFileFault fault(r.fault, r.fault == csl::FileFaults::kNone ? "\x01never" : "s.txt");
      EXPECT_FALSE(FileUtil(r.path).SaveFile("new")) << r.name;
    }
    EXPECT_EQ(clienttest::ReadFile(path), "old content") << r.name;
    const std::vector<std::string> logged = logger.Of(9387);
    ASSERT_EQ(logged.size(), 1u) << r.name;
    EXPECT_NE(logged[0].find("C=\"UTILITY\" S=\"W\""), std::string::npos) << logged[0];
    // Every reason from SaveFailure starts with "the", so this matches the path parameter followed
    // by any reason.
    EXPECT_NE(logged[0].find("<PS><P T=\"0\">" + r.path + "</P><P T=\"0\">the "), std::string::npos) << logged[0];
    // Nothing is left beside the file.
    int entries = 0;
    // Counts any temporary file that a failed save left beside s.txt.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.path().filename() != "s.txt";
    EXPECT_EQ(entries, 0) << r.name;
  }
}

// A save follows a symbolic link only to a regular file: a link to a
// device, a FIFO, a socket or a folder fails every writer at its open, with
// a trace line that says what the link ends at, and leaves the end, the link
// and both folders as they were.
TEST(SaveThroughLink, OnlyARegularFileIsReplaced) {
  namespace fs = std::filesystem;
  struct End {
    const char* kind;  // as the trace names it
    // Makes the end at path; the reason when this test may not.
    std::function<std::string(const std::string&)> make;
  };
  // Each maker returns an empty string on success or a reason otherwise, so a system that forbids
  // such a node skips the pair instead of failing it.
  const End ends[] = {
      {"a FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0 ? "" : std::strerror(errno); }},
      {"a character device",
       [](const std::string& path) {
         // The numbers of /dev/null, made in the test's folder.
         return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0
                    ? std::string()
                    : std::string("no device node may be made here: ") + std::strerror(errno);
       }},
      {"a socket",
       [](const std::string& path) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // sun_path is a fixed array and strcpy also copies the terminating NUL, hence the >=
         // check.
         if (path.size() >= sizeof address.sun_path) return std::string("the folder's path is too long for a socket");
         std::strcpy(address.sun_path, path.c_str());
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         const std::string why = bound ? "" : std::strerror(errno);
         // Closing the socket leaves its file in place, which is what the link must end at.
         if (fd >= 0) close(fd);
         return why;
       }},
      {"a folder", [](const std::string& path) { return mkdir(path.c_str(), 0700) == 0 ? "" : std::strerror(errno); }},
  };
  struct Writer {
    const char* name;
    std::function<bool(const std::string&)> save;  // true when it failed at its open
  };
  const Writer writers[] = {
      {"WriteFileAtomically",
       [](const std::string& path) {
         csl::AtomicStep step = csl::AtomicStep::kNone;
         // Only -1 with the open step recorded counts, so a failure at any later step fails the
         // test.
         return csl::WriteFileAtomically(path, "new\n", 0644, &step) == -1 && step == csl::AtomicStep::kOpen;
       }},
      {"AtomicFileWriter",
       [](const std::string& path) {
         csl::AtomicFileWriter file;
         // After a failed Open no temporary file exists, and Write and Commit must keep failing.
         return file.Open(path) == -1 && file.FailedStep() == csl::AtomicStep::kOpen && file.TempPath().empty() &&
                file.Write("new\n") < 0 && file.Commit() == -1;
       }},
      {"FileUtil::SaveFile", [](const std::string& path) { return !FileUtil(path).SaveFile("new\n"); }},
      {"VTaskData::SaveToFile",
       [](const std::string& path) {
         VTaskData data(path, true);
         data.SetString(100, "new");
         return data.SaveToFile("") == -1;
       }},
  };
  using clienttest::Names;
  for (const End& end : ends) {
    for (const Writer& writer : writers) {
      SCOPED_TRACE(std::string(writer.name) + " through a link to " + end.kind);
      clienttest::TempDir dir, elsewhere;
      const std::string target = elsewhere / "end";
      // Ends that cannot be made are reported rather than failed, since some systems forbid device
      // nodes or long socket paths.
      if (const std::string why = end.make(target); !why.empty()) {
        // Shown in the test's output and its report.
        std::cout << "skipped: " << end.kind << " through " << writer.name << ": " << why << "\n";
        ::testing::Test::RecordProperty(std::string("skipped ") + end.kind + " " + writer.name, why);
        continue;
      }
      struct stat before {};
      // lstat describes the end itself and not a link, so its kind, device numbers and inode can
      // be compared after the save.
      ASSERT_EQ(lstat(target.c_str(), &before), 0);
      const std::string link = dir / "saved.cfg";
      fs::create_symlink(target, link);
      // Folder listings taken before the save reveal any temporary file left behind on either
      // side.
      const std::set<std::string> here = Names(dir.path()), there = Names(elsewhere.path());
      recordtest::RecordingLogger logger;
      tracetest::TraceCapture trace;
      csl::QVTrace::EnableAll(true);
      EXPECT_TRUE(writer.save(link));
      csl::QVTrace::EnableAll(false);
      std::string traced;
      for (const auto& line : trace.lines) traced += line.second + "\n";
      EXPECT_NE(traced.find(std::string("ends at ") + end.kind + ", not at a regular file"), std::string::npos)
          << traced;
      struct stat after {};
      ASSERT_EQ(lstat(target.c_str(), &after), 0);
      // The same kind, device numbers and inode prove the end was neither replaced nor recreated.
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
      EXPECT_EQ(after.st_rdev, before.st_rdev);
      EXPECT_EQ(after.st_ino, before.st_ino);
      // The link must still exist and point at the same target, rather than being replaced by a
      // regular file.
      EXPECT_TRUE(fs::is_symlink(link) && fs::read_symlink(link) == target);
      EXPECT_EQ(Names(dir.path()), here);
      EXPECT_EQ(Names(elsewhere.path()), there);
      // A folder end must also stay empty, which shows nothing was written into it.
      if (S_ISDIR(after.st_mode)) {
        EXPECT_TRUE(fs::is_empty(target));
      }
    }
  }
}

}  // namespace
