/*
 * These tests run the built agent host as a child process through std::system, with standard
 * output and standard error sent to files in a per-test folder, and then check the exit status,
 * the report text, the error lines and the journal that the test plug-in writes, one line per
 * call. SetUp makes three files that every token file names. Each RunHost call runs one command,
 * and the Tokens helper rewrites the token file each time it is called. One test calls Run
 * in-process instead, so its check can be a lambda that sees the state file at the moment each
 * file is read.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Reads the whole file in binary mode, so embedded zero bytes survive the comparison of a copy
// with its source.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines come back without their newline characters, so the journal entries compare as plain
// strings.
std::vector<std::string> Lines(const fs::path& p) {
  std::vector<std::string> lines;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A status of -1 means the child did not exit normally.
struct Result {
  int status = -1;
  std::string out, err;
};

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the folder after the test keeps tests from sharing files, and remove_all clears what
    // an earlier run left behind.
    dir_ = fs::path(TEST_BINARY_DIR) / ("host_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data" / "sub");
    std::string big;
    // The multiplier varies the bytes, so a copy that drops or shifts any of them fails the
    // comparison. For example, i = 1 gives 7919 & 0xff = 239.
    for (int i = 0; i < 200000; ++i) big.push_back(static_cast<char>((i * 7919) & 0xff));
    files_ = {dir_ / "data" / "a.dbf", dir_ / "data" / "sub" / "b.log", dir_ / "data" / "empty"};
    std::ofstream(files_[0], std::ios::binary) << big;
    // The length argument of 15 keeps the zero byte and the text after it, which a plain string
    // literal would cut off at the zero.
    std::ofstream(files_[1], std::ios::binary) << std::string("line\0with zero\n", 15);
    // The temporary stream creates a file of zero bytes.
    std::ofstream(files_[2], std::ios::binary);
  }

  // Token file naming the three files, the data folder, the journal and
  // the state file, plus extra lines.
  fs::path Tokens(const std::string& extra = "") {
    // This rewrites tokens.txt on every call, so the most recent call decides what the next run
    // reads.
    fs::path p = dir_ / "tokens.txt";
    std::ofstream t(p);
    // The selection keeps its surrounding spaces, and the tests expect them back unchanged in the
    // report and the journal.
    t << "9001 = " << (dir_ / "journal").string() << "\n"
      << "9005 = " << State() << "\n"
      << "1201 = \"  SEL:test  \"\n";
    // The files get tokens 9011, 9012 and 9013, in the order the plug-in hands them out.
    for (size_t i = 0; i < files_.size(); ++i) t << 9011 + i << " = " << files_[i].string() << "\n";
    t << "9020 = " << (dir_ / "data").string() << "\n" << extra;
    return p;
  }
  std::string State() const { return (dir_ / "state").string(); }
  std::vector<std::string> Journal() const { return Lines(dir_ / "journal"); }

  Result RunHost(const std::string& args) {
    Result r;
    fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    // Both output streams go to files, which are read back after the child exits.
    std::string cmd = std::string(AGENT_HOST_PROGRAM) + " " + args + " >" + out.string() + " 2>" + err.string();
    int raw = std::system(cmd.c_str());
    // A host killed by a signal fails the test but still yields a Result with status -1.
    EXPECT_TRUE(WIFEXITED(raw)) << "the host died: " << cmd;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    return r;
  }
  // No phase flag is given, so the run covers selection, backup and browse.
  std::string Base() { return std::string("--plugin ") + TEST_PLUGIN + " --tokens " + Tokens().string(); }
  // The hook's argument is the plug-in's state file, which the hook reads to learn which object
  // the plug-in holds.
  std::string WithHook() { return std::string(" --hook ") + TEST_HOOK + " --hook-arg " + State(); }

  fs::path dir_;
  std::vector<fs::path> files_;
};

// Each copy sits below the output folder at the source's path without its root. The running totals
// add up as 200000, then +15, then +0, giving 200015. The four objects are the three files plus
// the data folder.
TEST_F(HostTest, CopiesEveryObjectAndDrivesTheAdapterInTheAgentsOrder) {
  fs::path output = dir_ / "out";
  Result r = RunHost(Base() + " --output " + output.string() + WithHook());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  for (const fs::path& f : files_) {
    fs::path copy = output / f.relative_path();
    ASSERT_TRUE(fs::exists(copy)) << copy;
    EXPECT_EQ(Slurp(copy), Slurp(f)) << f;
  }
  EXPECT_TRUE(fs::is_directory(output / (dir_ / "data").relative_path()));
  EXPECT_THAT(r.out, HasSubstr("selection: include \"  SEL:test  \""));
  EXPECT_THAT(r.out, HasSubstr(files_[0].string() + "  200000 bytes  total 200000\n"));
  EXPECT_THAT(r.out, HasSubstr(files_[2].string() + "  0 bytes  total 200015\n"));
  EXPECT_THAT(r.out, HasSubstr("backup: 4 objects (3 files, 1 directories), 200015 bytes"));
  EXPECT_THAT(r.out, HasSubstr("final check: nothing held"));
  EXPECT_THAT(r.out, HasSubstr("browse: object only-object"));
  // The selection from the selection list reaches the backup as its filespec, and the adapter is
  // torn down through terminate, then deleteBackup, then its destructor, before the browse phase
  // runs.
  EXPECT_THAT(Journal(), ElementsAre("initializeTrace logger=set", "selection initialize", "newBackup", "initialize",
                                     "backupInit HOSTSET", "getNextBackupObject first   SEL:test  ", "end", "backupEnd",
                                     "terminate", "deleteBackup", "~TestBackup", "browse initialize",
                                     "factory terminate"));
}

TEST_F(HostTest, FailureOnRequestShowsAsCachedErrorAndExitStatus) {
  // With token 9003 set to 2, the plug-in hands out two objects and fails on the third request.
  Result r = RunHost(std::string("--plugin ") + TEST_PLUGIN + " --tokens " + Tokens("9003 = 2\n").string() +
                     " --backup --spec X --saveset NIGHTLY");
  EXPECT_EQ(r.status, 1);
  // The module, severity and message number come from the plug-in's cached_error accessors.
  EXPECT_THAT(r.err, HasSubstr("agent-host: backup: cached error (module 108, severity 2): message 9999: No text is available for message 9999.\n"));
  EXPECT_THAT(r.out, HasSubstr("backup: 2 objects (2 files, 0 directories)"));
  EXPECT_THAT(Journal(), ElementsAre("initializeTrace logger=set", "newBackup", "initialize", "backupInit NIGHTLY",
                                     "getNextBackupObject first X", "fail", "backupEnd", "terminate", "deleteBackup",
                                     "~TestBackup", "factory terminate"));
}

// A backup that fails before its first object with no cause logged names
// the selection it was handed; one that failed later says nothing more.
TEST_F(HostTest, FailureAtTheStartWithoutALoggedCauseNamesTheSelection) {
  const std::string said = "agent-host: backup: the selection handed out, \"X\", failed before its first object and "
                           "the plug-in logged no cause\n";
  // With token 9003 set to 0, the plug-in fails on the first request, before it has handed out any
  // object.
  Result r = RunHost(std::string("--plugin ") + TEST_PLUGIN + " --tokens " + Tokens("9003 = 0\n").string() +
                     " --backup --spec X");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("agent-host: backup: cached error (module 108, severity 2): message 9999: "
                               "No text is available for message 9999.\n" + said));
  // With token 9003 set to 1, one object comes back before the failure, so the note about the
  // selection must not appear.
  Result later = RunHost(std::string("--plugin ") + TEST_PLUGIN + " --tokens " + Tokens("9003 = 1\n").string() +
                         " --backup --spec X");
  EXPECT_EQ(later.status, 1);
  EXPECT_THAT(later.err, Not(HasSubstr("selection handed out")));
}

TEST_F(HostTest, AbortAndDeleteWithoutAbort) {
  // Aborting after two objects means neither "end" nor "backupEnd" is ever journaled.
  Result aborted = RunHost(Base() + " --backup --abort-after 2" + WithHook());
  EXPECT_EQ(aborted.status, 0) << aborted.err;
  EXPECT_THAT(aborted.out, HasSubstr("backup: aborting after 2 objects"));
  EXPECT_THAT(Journal(), ElementsAre("initializeTrace logger=set", "selection initialize", "newBackup", "initialize",
                                     "backupInit HOSTSET", "getNextBackupObject first   SEL:test  ", "backupAbort",
                                     "terminate", "deleteBackup", "~TestBackup", "factory terminate"));

  // backupAbort emptied the state file, so the check made before deletion finds nothing held.
  EXPECT_THAT(aborted.out, HasSubstr("before deleting the adapter: nothing held\n"));

  fs::remove(dir_ / "journal");
  // Dropping the adapter after one object leaves the first file's name in the state file until
  // ~TestBackup clears it.
  Result dropped = RunHost(Base() + " --backup --drop-after 1" + WithHook());
  EXPECT_EQ(dropped.status, 0) << dropped.err;
  EXPECT_THAT(dropped.out, HasSubstr("without backupAbort"));
  // Only the adapter's destructor can have released what it held.
  EXPECT_THAT(dropped.out, HasSubstr("before deleting the adapter: not yet: still held: " + files_[0].string()));
  EXPECT_THAT(dropped.out, HasSubstr("final check: nothing held"));
  EXPECT_THAT(Journal(), ElementsAre("initializeTrace logger=set", "selection initialize", "newBackup", "initialize",
                                     "backupInit HOSTSET", "getNextBackupObject first   SEL:test  ", "deleteBackup",
                                     "~TestBackup", "factory terminate"));
}

TEST_F(HostTest, PluginExceptionIsPrintedWithItsMessage) {
  // Token 9004 makes backupAbort throw, and --abort-after 1 makes sure backupAbort is called.
  Result r = RunHost(std::string("--plugin ") + TEST_PLUGIN + " --tokens " + Tokens("9004 = 1\n").string() +
                     " --backup --spec X --abort-after 1");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("agent-host: backup failed: a plug-in exception: message 6385, severity E: "));
  EXPECT_THAT(r.err, Not(HasSubstr("does not know")));
}

TEST_F(HostTest, HookChecksEachFileWhileThePluginHoldsIt) {
  // The check passes only when the state file names the object being read.
  Result ok = RunHost(Base() + " --backup" + WithHook());
  EXPECT_EQ(ok.status, 0) << ok.err;

  // check_never refuses every file, so the run exits with status 1 but still goes through all four
  // objects.
  Result refused = RunHost(Base() + " --backup" + WithHook() + " --check-function check_never");
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("agent-host: check failed for " + files_[0].string() + ": refused on purpose\n"));
  EXPECT_THAT(refused.out, HasSubstr("backup: 4 objects")) << "a failed check does not stop the backup";

}

TEST_F(HostTest, LogServiceHandsOutTheHostsOrTheHooksLogger) {
  // The host's own logger appends each record the plug-in logs.
  fs::path log = dir_ / "records.xlog";
  // With no hook, the host's own logger receives the one record that the plug-in logs in
  // initializeTrace and adds a newline to it.
  Result own = RunHost(Base() + " --browse --log " + log.string());
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(Journal().at(0), "initializeTrace logger=set");
  EXPECT_EQ(Slurp(log), "<test record/>\n");

  // A hook's logger takes its place.
  fs::path hooked = dir_ / "hook.xlog";
  // The hook's logger marks each record with "hook: ", which shows that it, and not the host's
  // logger, was handed to the plug-in.
  Result hook = RunHost(Base() + " --browse" + WithHook() + " --log " + hooked.string());
  EXPECT_EQ(hook.status, 0) << hook.err;
  EXPECT_EQ(Slurp(hooked), "hook: <test record/>\n");

  // The folder does not exist, so opening the log file fails and the run ends with status 1.
  Result bad = RunHost(Base() + " --browse --log " + (dir_ / "no" / "such" / "dir").string());
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, HasSubstr("agent-host: cannot open log file "));
}

// The records of a message log, as --log writes them, come back as the
// catalogs' lines; blank lines are skipped.
TEST_F(HostTest, RenderLogPrintsEachRecordWithItsText) {
  Result r = RunHost("--render-log " + (fs::path(TESTDATA_DIR) / "messages.log").string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Dec 15 17:39:41 +00:00 ORACLE-I-06179 Oracle plug-in version 9.41.1020 starting.\n"
            "Dec 15 17:39:41 +00:00 ORACLE-E-06387 The Oracle backup failed; see the messages before this one.\n"
            "Dec 15 17:39:41 +00:00 ORACLE-I-08907 Backing up database ORCL as user SYS.\n");
}

TEST_F(HostTest, CutNameIsReadThroughTheRecordsPath) {
  fs::path output = dir_ / "out";
  // The plug-in cuts the name it hands out to 12 characters. The copy still matches the whole
  // source file, which shows the data was read through the record's full path.
  Result r = RunHost(Base() + " --backup --max-name 12 --output " + output.string());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("note: name cut to 12 characters: " + files_[0].string().substr(0, 12) + "\n"));
  EXPECT_EQ(Slurp(output / files_[0].relative_path()), Slurp(files_[0]));
}

TEST_F(HostTest, InProcessCheckSeesTheConditionAtReadTime) {
  // No hook is set, so the check in Options is what gets called for each object.
  agenthost::Options o;
  o.plugin = TEST_PLUGIN;
  o.tokens = Tokens().string();
  o.backup = true;
  o.spec = "S";
  std::vector<std::string> seen;
  o.check = [&](const std::string& path, uint64_t size, std::string* why) {
    seen.push_back(path + ":" + std::to_string(size));
    // The check passes only while the state file holds exactly the path being read.
    if (Slurp(State()) == path) return true;
    *why = "not held";
    return false;
  };
  std::ostringstream out, err;
  EXPECT_EQ(agenthost::Run(o, out, err), 0) << err.str();
  // The data folder comes last and is reported with size 0.
  EXPECT_THAT(seen, ElementsAre(files_[0].string() + ":200000", files_[1].string() + ":15",
                                files_[2].string() + ":0", (dir_ / "data").string() + ":0"));
}

TEST_F(HostTest, ObjectsTheHostWillNotReadAreErrorsNotHangs) {
  // A device, a name that climbs out of the output folder and a missing file.
  fs::path tokens = dir_ / "odd.txt";
  // The three names are a character device, a path that goes through "..", and a file that does
  // not exist. The token file has no 9005 and no 9020, so there is no state file and no folder
  // object.
  std::ofstream(tokens) << "9001 = " << (dir_ / "journal").string() << "\n9011 = /dev/zero\n9012 = "
                        << (dir_ / "data" / ".." / "data" / "a.dbf").string() << "\n9013 = " << (dir_ / "nope").string()
                        << "\n";
  Result r = RunHost(std::string("--plugin ") + TEST_PLUGIN + " --tokens " + tokens.string() + " --backup --spec S" +
                     " --output " + (dir_ / "out").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("agent-host: cannot read /dev/zero: not a regular file\n"));
  EXPECT_THAT(r.err, HasSubstr("contains \"..\""));
  EXPECT_THAT(r.err, HasSubstr("cannot read " + (dir_ / "nope").string() + ": No such file or directory"));
  std::vector<std::string> j = Journal();
  // rfind with position 0 tests whether the line begins with the string. One backupStreamError is
  // expected for each of the three names.
  EXPECT_EQ(std::count_if(j.begin(), j.end(), [](const std::string& l) { return l.rfind("backupStreamError", 0) == 0; }),
            3);
}

TEST_F(HostTest, BadInputGivesOneLineAndNonZeroExit) {
  fs::path tokens = Tokens();
  fs::path notPlugin = dir_ / "data" / "a.dbf";
  // Status 1 marks failures found by Run, and status 2 marks command-line errors found by
  // ParseCommandLine.
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"--plugin " + (dir_ / "missing.so").string() + " --tokens " + tokens.string(), 1,
       "agent-host: cannot load plug-in " + (dir_ / "missing.so").string() + ": "},
      {"--plugin " + notPlugin.string() + " --tokens " + tokens.string(), 1, "agent-host: cannot load plug-in"},
      {std::string("--plugin ") + TEST_HOOK + " --tokens " + tokens.string(), 1,
       std::string("agent-host: plug-in ") + TEST_HOOK + " does not export getFactory2"},
      {std::string("--plugin ") + TEST_PLUGIN + " --tokens " + tokens.string() + " --agent-version 8.0.1", 1,
       "refuses agent version 8.0.1"},
      {std::string("--plugin ") + TEST_PLUGIN + " --tokens " + (dir_ / "none.txt").string(), 1,
       "agent-host: cannot read token file " + (dir_ / "none.txt").string() + ": No such file or directory"},
      {std::string("--plugin ") + TEST_PLUGIN + " --tokens " + dir_.string(), 1, "agent-host: cannot read token file"},
      {std::string("--plugin ") + TEST_PLUGIN + " --tokens " + tokens.string() + " --hook " + TEST_HOOK +
           " --check-function nothing",
       1, std::string("does not export nothing")},
      {"--render-log " + (dir_ / "none.log").string(), 1,
       "agent-host: cannot read message log " + (dir_ / "none.log").string() + ": No such file or directory"},
      {"--render-log " + dir_.string(), 1, "agent-host: cannot read message log " + dir_.string() + ": Is a directory"},
      {"--render-log " + (dir_ / "none.log").string() + " --backup", 2, "--render-log takes no other argument"},
      {std::string("--plugin ") + TEST_PLUGIN, 2, "agent-host: --tokens is required"},
      {std::string("--plugin ") + TEST_PLUGIN + " --tokens t --abort-after x", 2, "--abort-after needs a number"},
      {std::string("--plugin ") + TEST_PLUGIN + " --tokens t --bogus", 2, "unknown argument \"--bogus\""},
  };
  for (const Case& c : cases) {
    Result r = RunHost(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.args;
    // Every error begins with the prefix. Only status-1 errors are checked for being a single
    // line, since usage errors are followed by the usage text.
    EXPECT_EQ(r.err.substr(0, 12), "agent-host: ") << r.err;
    if (c.status == 1) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
}

}  // namespace
