/*
 * Runs the built Addonset binary as a child process against a temporary installation tree,
 * optionally with an injected AGENT_FILE_FAULT. It checks the exit status, standard output and
 * error, the ids in the installation log and what is left on disk. ToolTest provides
 * inst/Global.tqc, another installed file and owner files in bak that every run must leave
 * untouched. The run's own work folder is bak/ followed by the node name. The node-name test calls
 * AddonsetMain in process after sys_setnodename. CanonicalPath and CheckDirectories are tested
 * directly.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "addonset/addonset.h"
#include "addonset/helpers_test.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"

// The parent's environment is copied from environ so the child starts with it, apart from the
// fault variable.
extern char** environ;

namespace {

using addonset::CanonicalPath;
using addonset::CheckDirectories;
using addonset::DirectoryConflict;
using addonsettest::Exists;
using addonsettest::Fixture;
using addonsettest::LoggedIds;
using addonsettest::ReadFile;
using addonsettest::TempDir;
using addonsettest::WriteFile;

// status stays -1 when a pipe cannot be made or the child does not exit normally.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads until end of file or a read error, then closes the descriptor.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Runs the built program with args; fault (when not empty) is its
// AGENT_FILE_FAULT.
Result RunTool(const std::vector<std::string>& args, const std::string& fault = "") {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    // "AGENT_FILE_FAULT=" is 17 characters, so any inherited fault is dropped and only the fault
    // argument reaches the child.
    if (std::strncmp(*e, "AGENT_FILE_FAULT=", 17) != 0) env.emplace_back(*e);
  }
  if (!fault.empty()) env.push_back("AGENT_FILE_FAULT=" + fault);
  std::vector<char*> argv{const_cast<char*>(ADDONSET_BINARY)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // The pointers into env stay valid because env is not changed after this loop.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The tool writes a few lines at most: reading one pipe to its end before
  // the other cannot block.
  int out[2], err[2];
  // A pipe failure gives a default Result, whose status -1 fails the callers' checks.
  if (pipe(out) != 0) return {};
  if (pipe(err) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Once dup2 has copied them, the child closes every pipe end so that only descriptors 1 and 2
    // hold the write ends.
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    execve(ADDONSET_BINARY, argv.data(), envp.data());
    // 127 is the exit status when execve fails.
    _exit(127);
  }
  // The parent must close its write ends; otherwise ReadAll would never see end of file.
  close(out[1]);
  close(err[1]);
  Result r;
  r.out = ReadAll(out[0]);
  r.err = ReadAll(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// kUsage must match PrintUsage byte for byte, including the blank lines and the backslashes.
const char kUsage[] =
    "To be used from installation only\n"
    "Usage: Addonset [-r|-u] \"name\" \"installationDir\" \"backupDir\" \"logFileName\"\n"
    "\n\nExample: \n     Addonset.exe -r \"CLUSTER\" \"C:\\Quorva\" \"C:\\Tmp\" \"install.xlog\"\n";

// An installation tree: inst/Global.tqc and a backup directory that holds
// files of its owner's, which the tool never touches.
class ToolTest : public ::testing::Test {
 protected:
  // Tests that loop call SetUp again, so it rebuilds the tree after a pass has removed bak or
  // Global.tqc.
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "inst");
    std::filesystem::create_directories(dir_ / "bak/old");
    WriteFile(global(), Fixture("global_slots.tqc"));
    WriteFile(dir_ / "inst/keep.txt", "installed");
    WriteFile(dir_ / "bak/old/leftover", "x");
    WriteFile(dir_ / "bak/mine", "mine");
    sys_getnodename(node_, sizeof node_);
  }
  void ExpectOwnFilesKept() {
    EXPECT_EQ(ReadFile(dir_ / "bak/old/leftover"), "x");
    EXPECT_EQ(ReadFile(dir_ / "bak/mine"), "mine");
  }
  std::string work() const { return dir_ / "bak/" + node_; }
  std::string global() const { return dir_ / "inst/Global.tqc"; }
  std::string log() const { return dir_ / "inst/install.xlog"; }
  // The log name is relative, so the tool writes it into the installation directory.
  Result Register(const std::string& fault = "", const std::string& mode = "-r") {
    return RunTool({mode, "ORACLE", dir_ / "inst", dir_ / "bak", "install.xlog"}, fault);
  }

  TempDir dir_;
  char node_[64] = {};
};

TEST_F(ToolTest, RegisterThenUnregister) {
  Result r = Register();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // A successful run logs 7953, then 7960, and leaves neither the work folder nor any change to
  // the owner's files.
  EXPECT_EQ(LoggedIds(log()), (std::vector<int>{7953, 7960}));
  EXPECT_FALSE(Exists(work()));
  ExpectOwnFilesKept();
  VTaskData data(global().c_str());
  ASSERT_EQ(data.LoadFromFile(), 1);
  std::string value;
  EXPECT_EQ(data.GetString(13110, &value), 1);
  EXPECT_EQ(value, "ORACLE");
  EXPECT_FALSE(data.HasKey(15));

  // An upper-case -U, a lower-case name, a trailing slash and a sixth argument are all accepted;
  // the ids are added to the same log.
  r = RunTool({"-U", "oracle", dir_ / "inst/", dir_ / "bak", "install.xlog", "extra"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(LoggedIds(log()), (std::vector<int>{7953, 7960, 7953, 7960}));
  // After unregistering, the file equals the fixture less key 15.
  VTaskData before(std::string(TESTDATA_DIR) + "/global_slots.tqc");
  ASSERT_EQ(before.LoadFromFile(), 1);
  before.DeleteKey(15);
  ASSERT_EQ(data.LoadFromFile(), 1);
  EXPECT_EQ(data.signatureText(), before.signatureText());
  EXPECT_EQ(ReadFile(dir_ / "inst/keep.txt"), "installed");
  EXPECT_FALSE(Exists(work()));
  ExpectOwnFilesKept();
}

TEST_F(ToolTest, CommandLineErrorsTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{"-v"}, " Addonset version: 9.41.1020\n        TQC version: 920\n", 0},
      {{}, kUsage, 1},
      {{"-V"}, kUsage, 1},
      {{"-v", "x"}, kUsage, 1},
      {{"-r", "ORACLE", dir_ / "inst", dir_ / "bak"}, kUsage, 1},
      {{"-x", "ORACLE", dir_ / "inst", dir_ / "bak", "install.xlog"}, kUsage, 1},
      {{"-r", "Oracle9", dir_ / "inst", dir_ / "bak", "install.xlog"}, "ERROR: invalid Plug-in Name Oracle9\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + " " + std::to_string(c.args.size()));
    Result r = RunTool(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
  }
  // No log exists afterwards, which shows that no run got past the argument checks.
  EXPECT_EQ(ReadFile(global()), Fixture("global_slots.tqc"));
  EXPECT_TRUE(Exists(dir_ / "bak/old/leftover"));
  EXPECT_FALSE(Exists(log()));
}

// The first eleven cases name one tree twice, or nest one inside the other. They do so through
// case, a trailing separator or backslash, "..", a link, or a parent of inst, so each is refused
// with the same message.
TEST_F(ToolTest, OverlappingDirectoriesAreRefused) {
  std::filesystem::create_symlink(dir_ / "inst", dir_ / "link");
  std::filesystem::create_directories(dir_ / "other");
  const std::string same = "ERROR: backup directory cannot be the same as the installation directory - ";
  struct Case {
    std::string install;
    std::string backup;
    std::string out;
  } cases[] = {
      {dir_ / "inst", dir_ / "INST", same},
      {dir_ / "inst", dir_ / "inst/", same},
      {dir_ / "inst\\", dir_ / "inst", same},
      {dir_ / "inst", dir_ / "other/../inst", same},
      {dir_ / "inst", dir_ / "link", same},
      {dir_ / "inst", dir_ / "inst/bak", same},
      {dir_ / "inst", dir_ / "Inst/new/../bak", same},
      {dir_ / "inst", dir_ / "link/bak", same},
      {dir_ / "inst", dir_.path(), same},
      {dir_ / "inst/../inst/sub", dir_ / "other/../inst", same},
      {dir_ / "inst", "/", "ERROR: invalid backup directory - /"},
      {dir_ / "inst", "", "ERROR: invalid backup directory - /"},
      {dir_ / "inst", dir_ / "inst/../..", same},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.install + " | " + c.backup);
    Result r = RunTool({"-r", "ORACLE", c.install, c.backup, "install.xlog"});
    EXPECT_EQ(r.status, 1);
    // Only the prefix is compared, because the message ends with the installation directory.
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
    EXPECT_EQ(ReadFile(global()), Fixture("global_slots.tqc"));
    EXPECT_EQ(ReadFile(dir_ / "inst/keep.txt"), "installed");
    EXPECT_TRUE(Exists(dir_ / "bak/old/leftover"));
    EXPECT_FALSE(Exists(log()));
  }
}

TEST_F(ToolTest, EveryFailingStepRollsBackAndExitsWithOne) {
  struct Case {
    const char* name;
    std::string fault;                 // AGENT_FILE_FAULT of the run
    std::function<void()> arrange;
    // Every failing run ends with 7961 and 7962, after 7945 when the roll-back worked or after
    // 7943 when it did not.
    std::vector<int> logged;           // 7963 gives the system's reason
    bool keepsBackup;                  // roll-back failed: the copy stays
  } cases[] = {
      {"copy: open", "openerror:/bak/", [] {}, {7963, 7947, 7945, 7961, 7962}, false},
      {"copy: full", "diskfull:/bak/", [] {}, {7963, 7947, 7945, 7961, 7962}, false},
      // A full or failing disk in the installation directory fails the
      // roll-back's replacement too; the file is still untouched.
      {"save and roll-back: full", "diskfull:inst/Global.tqc", [] {}, {7963, 7947, 7963, 7943, 7961, 7962}, true},
      {"save and roll-back: write", "ioerror:inst/Global.tqc", [] {}, {7963, 7947, 7963, 7943, 7961, 7962}, true},
      {"save: open", "openerror:inst/Global.tqc", [] {}, {7963, 7947, 7945, 7961, 7962}, false},
      {"save and roll-back: rename", "renameerror:inst/Global.tqc", [] {}, {7963, 7947, 7963, 7943, 7961, 7962},
       true},
      {"load", "", [&] { WriteFile(global(), Fixture("global_corrupt.tqc")); }, {7948, 7945, 7961, 7962}, false},
      {"prepare",
       "",
       [&] {
         std::filesystem::remove(global());
         // Replacing Global.tqc with a directory makes the prepare step fail with 4145.
         std::filesystem::create_directories(global());
       },
       {4145, 7945, 7961, 7962},
       false},
  };
  // Each case runs once for registering and once for unregistering.
  for (const char* mode : {"-r", "-u"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode) + " " + c.name);
      SetUp();
      c.arrange();
      const std::string before = ReadFile(global());
      Result r = Register(c.fault, mode);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(ReadFile(global()), before);
      EXPECT_EQ(LoggedIds(log()), c.logged);
      const std::string text = ReadFile(log());
      // The quoted command line is written into 7962 with its quotes escaped as &quot;.
      EXPECT_NE(text.find(" &quot;install.xlog&quot;</P>"), std::string::npos) << text;  // command line of 7962
      // When the first id is 7963, its text must name the Global.tqc path involved.
      if (c.logged[0] == 7963) {
        EXPECT_NE(text.find("Global.tqc"), std::string::npos) << text;
      }
      if (c.keepsBackup) {
        EXPECT_EQ(ReadFile(work() + "/Global.tqc"), before);
      } else {
        EXPECT_FALSE(Exists(work()));
      }
      ExpectOwnFilesKept();
      // Removing bak, Global.tqc and the log lets the next pass start from SetUp alone.
      std::filesystem::remove_all(dir_ / "bak");
      std::filesystem::remove_all(global());
      std::filesystem::remove(log());
    }
  }
}

// The work folder that a failed roll-back kept holds the only good copy:
// the next run moves it aside and names it, and never deletes it.
TEST_F(ToolTest, WorkFolderKeptByAFailedRollBackSurvivesTheNextRun) {
  const std::string good = ReadFile(global());
  // The rename fault also fails the roll-back, so the work folder keeps the only good copy.
  ASSERT_EQ(Register("renameerror:inst/Global.tqc").status, 1);
  ASSERT_EQ(ReadFile(work() + "/Global.tqc"), good);
  std::filesystem::remove(log());

  Result r = Register();
  EXPECT_EQ(r.status, 0);
  // The next run logs 7964 first, when it moves the folder aside, and then succeeds as usual.
  EXPECT_EQ(LoggedIds(log()), (std::vector<int>{7964, 7953, 7960}));
  EXPECT_FALSE(Exists(work()));
  std::vector<std::string> aside;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "bak")) {
    const std::string name = entry.path().filename();
    // The folder moved aside is named after the node plus "." and a time stamp, and it must be the
    // only such entry.
    if (name.rfind(std::string(node_) + ".", 0) == 0) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadFile(aside[0] + "/Global.tqc"), good);
  EXPECT_NE(ReadFile(log()).find(aside[0]), std::string::npos);
  ExpectOwnFilesKept();

  // A link in place of the work folder is moved aside too, not followed.
  std::filesystem::create_directories(dir_ / "elsewhere");
  WriteFile(dir_ / "elsewhere/precious", "p");
  // A link in place of the work folder is renamed, not followed, so the target's file survives.
  std::filesystem::create_symlink(dir_ / "elsewhere", work());
  EXPECT_EQ(Register().status, 0);
  EXPECT_EQ(ReadFile(dir_ / "elsewhere/precious"), "p");
  EXPECT_FALSE(Exists(work()));
}

TEST_F(ToolTest, LogThatCannotBeWrittenIsReportedOnStandardError) {
  struct Case {
    std::string fault;
    std::string logName;
    std::string reason;
  } cases[] = {
      {"openerror:install.xlog", "install.xlog", std::strerror(EACCES)},
      {"diskfull:install.xlog", "install.xlog", std::strerror(ENOSPC)},
      {"ioerror:install.xlog", "install.xlog", std::strerror(EIO)},
      {"", "missing/install.xlog", std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault + " " + c.logName);
    SetUp();
    Result r = RunTool({"-r", "ORACLE", dir_ / "inst", dir_ / "bak", c.logName}, c.fault);
    // An unwritable log does not fail the run: the exit status stays 0 and nothing goes to
    // standard output.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // The relative log name is joined to the installation directory, which by then ends in a
    // separator, so "install.xlog" becomes inst/install.xlog.
    EXPECT_EQ(r.err, "Addonset: cannot write the installation log " + (dir_ / "inst/") + c.logName + ": " +
                         c.reason + "\n");
    ExpectOwnFilesKept();
    std::filesystem::remove(log());
  }
}

TEST_F(ToolTest, BackupDirectoryThatCannotBeMadeFailsTheRun) {
  WriteFile(dir_ / "plain", "file");
  // The backup path lies under a plain file, so it cannot be created; the plain file is left as it
  // was.
  Result r = RunTool({"-r", "ORACLE", dir_ / "inst", dir_ / "plain/bak", "install.xlog"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(ReadFile(global()), Fixture("global_slots.tqc"));
  // 7963 gives the system's reason and 4341 the failure; the roll-back then logs 7945, followed by
  // 7961 and 7962.
  EXPECT_EQ(LoggedIds(log()), (std::vector<int>{7963, 4341, 7945, 7961, 7962}));
  EXPECT_EQ(ReadFile(dir_ / "plain"), "file");
}

TEST_F(ToolTest, MissingInstallationDirectoryIsMadeAndMissingFileWarned) {
  // A backup directory that the run made is gone again when it is empty.
  Result r = RunTool({"-r", "ORACLE", dir_ / "new/inst", dir_ / "new/bak", "install.xlog"});
  EXPECT_EQ(r.status, 0);
  // The missing installation directory is created, so the log can be written; a missing Global.tqc
  // only logs the 7955 warning.
  EXPECT_EQ(LoggedIds(dir_ / "new/inst/install.xlog"), (std::vector<int>{7955, 7960}));
  EXPECT_FALSE(Exists(dir_ / "new/inst/Global.tqc"));
  EXPECT_FALSE(Exists(dir_ / "new/bak"));
}

// The node name names the work directory that the run deletes at its end:
// whatever the host is called, that directory stays inside the backup one.
TEST(NodeName, WorkDirectoryStaysInsideTheBackupDirectory) {
  TempDir dir;
  std::filesystem::create_directories(dir / "inst");
  std::filesystem::create_directories(dir / "x");
  WriteFile(dir / "x/keep", "x");
  // Each node name is made harmless before use: "/" becomes "_", "a/../.." becomes "a_.._..", ".."
  // becomes "__", and "." and "" become "_".
  for (const char* node : {"..", ".", "", "a/../..", "/"}) {
    SCOPED_TRACE(node);
    WriteFile(dir / "inst/Global.tqc", Fixture("global_slots.tqc"));
    sys_setnodename(node);
    std::vector<std::string> args{"Addonset", "-r", "ORACLE", dir / "inst", dir / "x/bak", "install.xlog"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // AddonsetMain is called in this process, because the sys_setnodename override applies here
    // and not to a separate binary.
    EXPECT_EQ(addonset::AddonsetMain(static_cast<int>(argv.size()), argv.data()), 0);
    EXPECT_EQ(ReadFile(dir / "x/keep"), "x");
    // x/bak is created and, being empty at the end, removed again; x/keep beside it survives.
    EXPECT_FALSE(Exists(dir / "x/bak"));
    EXPECT_FALSE(Exists(dir / "x/Global.tqc"));
  }
  sys_setnodename(nullptr);
}

TEST(CanonicalPath, ResolvesLinksDotsAndMissingParts) {
  TempDir dir;
  std::filesystem::create_directories(dir / "a/b");
  std::filesystem::create_symlink(dir / "a/b", dir / "l");
  // The temporary directory may sit under a link itself, so the expected paths are built from its
  // canonical form.
  const std::string base = CanonicalPath(dir.path());
  struct Case {
    std::string in, out;
  } cases[] = {
      {dir / "a/b/", base + "/a/b"},
      {dir / "l", base + "/a/b"},
      {dir / "l/../x", base + "/a/x"},  // ".." of a link leaves its target
      {dir / "a/missing/../b/./c", base + "/a/b/c"},
      {dir / "a/m1/m2/../../..", base},
      {"/", "/"},
      {"/..", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(CanonicalPath(c.in), c.out) << c.in;
  EXPECT_EQ(CheckDirectories(dir / "a/", dir / "l/"), DirectoryConflict::kNested);
  // a/b and a/bb share a prefix, but the character that follows it is not '/', so neither is
  // inside the other.
  EXPECT_EQ(CheckDirectories(dir / "a/b/", dir / "a/bb/"), DirectoryConflict::kNone);
  EXPECT_EQ(CheckDirectories(dir / "a/bb/", dir / "a/b/"), DirectoryConflict::kNone);
}

}  // namespace
