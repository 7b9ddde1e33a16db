#include "records/textfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/client/filefaults.h"
#include "platform/client/testutil_test.h"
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
    ASSERT_EQ(logger.Of(r.number).size(), 2u) << r.name;
    EXPECT_EQ(logger.records.size(), 2u) << r.name;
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
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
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
      csl::ScopedFileFault fault(r.fault, r.fault == csl::FileFaults::kNone ? "\x01never" : "s.txt");
      EXPECT_FALSE(FileUtil(r.path).SaveFile("new")) << r.name;
    }
    EXPECT_EQ(clienttest::ReadFile(path), "old content") << r.name;
    const std::vector<std::string> logged = logger.Of(9387);
    ASSERT_EQ(logged.size(), 1u) << r.name;
    EXPECT_NE(logged[0].find("C=\"UTILITY\" S=\"W\""), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("<PS><P T=\"0\">" + r.path + "</P><P T=\"0\">the "), std::string::npos) << logged[0];
    // Nothing is left beside the file.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.path().filename() != "s.txt";
    EXPECT_EQ(entries, 0) << r.name;
  }
}

}  // namespace
