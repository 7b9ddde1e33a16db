/*
 * Drives ConsoleTesterMain end to end against the simulated database of oracle_test::SimTest, with
 * in-memory streams in place of stdin, stdout and stderr. Each test goes through the fixture's Run
 * helper. It checks the exit status, the exact text printed, and the journal of sessions and
 * attaches that the simulation keeps. TearDown clears the unlock pause seam so that a replaced
 * pause cannot carry over into the next test. One extra test, built only with ORACLE_HAS_CONSOLE,
 * loads the plug-in and calls its exported main directly.
 */
#include "oracle/console_tester.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "oracle/test_support.h"
#include "platform/oci/oci.h"

using oci::sim::JournalEntry;

namespace {

// The exit status plus everything written to the output and error streams.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class ConsoleTesterTest : public oracle_test::SimTest {
 protected:
  void TearDown() override {
    OraclePlugin::testing::SetUnlockPause(nullptr);
    SimTest::TearDown();
  }

  // Puts "oratest" in front as argv[0] and ends argv with a null; the pointers point into args,
  // which outlives the call.
  Outcome Run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "oratest");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0, errSize = 0;
    FILE* out = open_memstream(&outText, &outSize);
    FILE* err = open_memstream(&errText, &errSize);
    std::string inCopy = input + " ";  // fmemopen needs a non-empty buffer
    // The stream's size is input.size(), so the added space is never read, and empty input reads
    // as immediate end of file.
    FILE* in = fmemopen(inCopy.data(), input.size(), "r");
    Outcome o;
    o.status = OraclePlugin::ConsoleTesterMain(static_cast<int>(args.size()), argv.data(), in, out, err);
    // Streams are closed before the buffers are read, because open_memstream fixes the final
    // pointer and size only on flush or close.
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    o.out.assign(outText, outSize);
    o.err.assign(errText, errSize);
    // The memstream buffers belong to the caller and are released with free.
    std::free(outText);
    std::free(errText);
    return o;
  }

  // Session entries record the user plus any privilege, e.g. "SYS AS SYSDBA", in the order the
  // sessions opened.
  std::vector<JournalEntry> Sessions() const {
    std::vector<JournalEntry> s;
    for (const auto& e : db->Journal())
      if (e.kind == JournalEntry::Session) s.push_back(e);
    return s;
  }
  // The connect strings the simulation was attached with, in order.
  std::vector<std::string> Attaches() const {
    std::vector<std::string> s;
    for (const auto& e : db->Journal())
      if (e.kind == JournalEntry::Attach) s.push_back(e.text);
    return s;
  }
};

// With "%s" as the name the template comes back unchanged, so 934 is the raw text's length; the
// other checks pin its opening line, an escaped-quote phrase and the 20-space indent of the last
// line.
TEST(ConsoleTesterUsageTest, UsageIsExact) {
  std::string usage = OraclePlugin::ConsoleTesterUsage("%s");
  EXPECT_EQ(usage.size(), 934u);
  EXPECT_EQ(usage.rfind("usage: %s CONNECT-STRING USER PASSWORD [command]\n\n", 0), 0u);
  EXPECT_NE(usage.find("Oracle Instant Client \"Easy Connect\" string:\n"), std::string::npos);
  std::string tail = std::string(20, ' ') + "Implies \"tablespaces\".\n";
  EXPECT_EQ(usage.substr(usage.size() - tail.size()), tail);
}

// "--help" and "-h" are single arguments, so argc stays below 4 and they get the plain usage.
TEST_F(ConsoleTesterTest, TooFewArgumentsAndUnknownCommands) {
  // The exported main answers a help option as any short command line: the
  // usage on standard error and status 1.
  for (auto args : std::vector<std::vector<std::string>>{{}, {"//localhost/ORCL", "SYS"}, {"--help"}, {"-h"}}) {
    Outcome o = Run(args);
    EXPECT_EQ(o.status, 1) << args.size();
    EXPECT_EQ(o.err, OraclePlugin::ConsoleTesterUsage("oratest"));
    EXPECT_EQ(o.out, "");
  }
  // "bogus" is rejected after "archivelog" was accepted; no connection has been made by then, so
  // the journal stays empty.
  Outcome o = Run({"//localhost/ORCL", "SYS", "s3cret", "archivelog", "bogus"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "Unknown command: bogus\n" + OraclePlugin::ConsoleTesterUsage("oratest"));
  EXPECT_TRUE(db->Journal().empty());
}

// Without commands the session carries the bare user name, with no SYSDBA suffix.
TEST_F(ConsoleTesterTest, DiscoveryWithoutCommandsIsAnOrdinarySession) {
  Outcome o = Run({"//localhost/ORCL", "SCOTT", "tiger"});
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "Successful discovery and connection.\n");
  ASSERT_EQ(Sessions().size(), 1u);
  EXPECT_EQ(Sessions()[0].text, "SCOTT");
}

// Two runs against one simulation; the attaches are checked in order, the first with no port and
// the second with 1522.
TEST_F(ConsoleTesterTest, AtServiceConnectsOnThisMachine) {
  Run({"@ORCL", "SYS", "s3cret"});
  Run({"@ORCL:1522", "SYS", "s3cret"});
  auto attaches = Attaches();
  ASSERT_GE(attaches.size(), 2u);
  EXPECT_EQ(attaches[0], "//localhost/ORCL");
  EXPECT_EQ(attaches[1], "//localhost:1522/ORCL");
}

TEST_F(ConsoleTesterTest, PasswordFromStandardInput) {
  // The in stream is not a terminal, so the password is read with no prompt; archivelog makes the
  // session SYSDBA.
  Outcome o = Run({"//localhost/ORCL", "SYS", "-", "archivelog"}, "s3cret\n");
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, "ARCHIVELOG      yes\n");
  ASSERT_EQ(Sessions().size(), 1u);
  EXPECT_EQ(Sessions()[0].text, "SYS AS SYSDBA");
}

TEST_F(ConsoleTesterTest, CommandsRunOnceInTheirOwnOrder) {
  // "datafilesX" prefix-matches datafiles, "locked" appears twice and the order is scrambled, yet
  // the output has one block per check in Run's fixed order.
  Outcome o = Run({"//localhost/ORCL", "SYS", "s3cret", "datafilesX", "tablespaces", "locked", "archivelog",
                   "locked"});
  EXPECT_EQ(o.status, 0) << o.out;
  const std::string& d = dir.path();
  std::string expected = "ARCHIVELOG      yes\nLOCKED          no\n";
  for (auto [ts, files] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"A'B", {"ab01.dbf"}},
           {"HISTORY", {"hist01.dbf"}},
           {"MixedCase", {"mixed01.dbf"}},
           {"OLD", {"old01.dbf"}},
           {"SYSTEM", {"system01.dbf"}},
           {"USERS", {"users01.dbf", "users02.dbf"}}}) {
    expected += "TABLESPACE      " + ts + "\n";
    // Datafile paths lie under the fixture's temporary directory.
    for (auto& f : files) expected += "    DATAFILE    " + d + "/data/" + f + "\n";
  }
  EXPECT_EQ(o.out, expected);
}

TEST_F(ConsoleTesterTest, UnlockWithNothingLockedDoesNotWait) {
  int pauses = 0;
  // The pause seam counts calls instead of sleeping, so any wait would show as a nonzero count.
  OraclePlugin::testing::SetUnlockPause([&](unsigned) { ++pauses; });
  Outcome o = Run({"//localhost/ORCL", "SYS", "s3cret", "unlock"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "No tablespaces locked.\n");
  EXPECT_EQ(pauses, 0);
}

TEST_F(ConsoleTesterTest, UnlockTakesEveryTablespaceOutOfBackupMode) {
  auto st = BaseState();
  // One datafile in each of two tablespaces is put in backup mode so that Unlock has work to do.
  st.tablespaces[1].datafiles[0].inBackup = true;  // USERS
  st.tablespaces[4].datafiles[0].inBackup = true;  // MixedCase
  Install(st);
  std::vector<unsigned> pauses;
  OraclePlugin::testing::SetUnlockPause([&](unsigned s) { pauses.push_back(s); });
  Outcome o = Run({"//localhost/ORCL", "SYS", "s3cret", "unlock"});
  EXPECT_EQ(o.status, 0) << o.out;
  // The seam receives kUnlockPauseSeconds once, in place of the real sleep.
  EXPECT_EQ(pauses, std::vector<unsigned>{30});
  std::string warning = std::string(26, ' ') +
                        "***WARNING***\n\nUnlocking all tablespaces. This is very dangerous if a backup is in "
                        "progress.\n\nPlease ensure that no backup is ongoing.\n\nPress Ctrl-C or Ctrl-Break to "
                        "cancel.\n\nThe unlock will occur in 30 seconds...\n";
  // One dot for each of the six tablespaces.
  EXPECT_EQ(o.out, warning + "Unlocking..." + std::string(6, '.') + "unlocked.\n");
  // After the run the simulation must report no tablespace in backup mode.
  EXPECT_TRUE(db->TablespacesInBackup().empty());
}

TEST_F(ConsoleTesterTest, FailureStatuses) {
  // A wrong password fails at login and gives status 249.
  Outcome o = Run({"//localhost/ORCL", "SYS", "wrong"});
  EXPECT_EQ(o.status, 249);
  // One line: the database's own line feed is not kept inside the brackets.
  EXPECT_EQ(o.out, "Could not connect to //localhost/ORCL. [ORA-01017: invalid username/password; logon denied]\n");

  // SCOTT has no SYSDBA grant: a command asks for it.
  o = Run({"//localhost/ORCL", "SCOTT", "tiger", "locked"});
  EXPECT_EQ(o.status, 249);

  // The injected fault surfaces as an OracleException carrying ORA-01034, reported with the
  // "Connection error: " prefix and status 251.
  db->InjectFault({"SELECT version FROM v$instance", false, 1, false, 1034});
  o = Run({"//localhost/ORCL", "SYS", "s3cret"});
  EXPECT_EQ(o.status, 251);
  EXPECT_EQ(o.out.rfind("Connection error: ", 0), 0u) << o.out;
  EXPECT_NE(o.out.find("ORA-01034"), std::string::npos) << o.out;

  auto st = BaseState();
  st.tablespaces[1].datafiles[0].inBackup = true;
  Install(st);
  // A throwing pause raises an exception that is not an OracleException, so the catch-all gives
  // 250; the last 26 characters are exactly its line, printed after the warning.
  OraclePlugin::testing::SetUnlockPause([](unsigned) { throw std::runtime_error("interrupted"); });
  o = Run({"//localhost/ORCL", "SYS", "s3cret", "unlock"});
  EXPECT_EQ(o.status, 250);
  EXPECT_EQ(o.out.substr(o.out.size() - 26), "Unknown connection error.\n");
}

#ifdef ORACLE_HAS_CONSOLE
// The shared object's exported main is the same tester.
TEST(ConsoleTesterExportTest, SharedObjectMainIsTheTester) {
  // RTLD_LOCAL keeps the plug-in's symbols private, and main is then found by its unmangled name.
  void* so = dlopen(ORACLE_SO, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(so, nullptr) << dlerror();
  auto entry = reinterpret_cast<int (*)(int, char**)>(dlsym(so, "main"));
  ASSERT_NE(entry, nullptr);
  std::string name = "oratest";
  char* argv[] = {name.data(), nullptr};
  ::testing::internal::CaptureStderr();
  // argc 1 is below the minimum, so the exported main writes the usage to the real stderr,
  // captured here.
  int status = entry(1, argv);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, OraclePlugin::ConsoleTesterUsage("oratest"));
  dlclose(so);
}
#endif

}  // namespace
