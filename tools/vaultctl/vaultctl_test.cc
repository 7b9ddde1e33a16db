// End to end: vaultsim in a process of its own, driven by vaultctl and by
// the client library in this process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "agent/agent_configuration_file.h"
#include "agent/agent_info.h"
#include "agent/agent_keys_test.h"
#include "diduvazurar_notificationProxy.h"
#include "messages/recording_logger_test.h"
#include "platform/client/catalog.h"
#include "platform/client/logwriter.h"
#include "platform/client/synchset.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "platform/vault/registration.h"
#include "platform/vault/session.h"
#include "platform/vault/simvault.h"
#include "platform/trace/trace_capture_test.h"
#include "platform/vault/tls.h"
#include "sync/lvr_helper.h"
#include "sync/lvr_processor.h"
#include "vaultconn/takeover_state_test.h"

namespace {

using clienttest::ReadFile;
using clienttest::TempDir;

// A text that no output, trace or record may carry.
const char* kPassword = "Vq8-secret-pw";

// A program with its standard input and output on pipes.
class Child {
 public:
  // mergeStderr: standard error goes to the same pipe as standard output.
  explicit Child(const std::vector<std::string>& argv, bool mergeStderr = false) {
    // Two pipes: in carries the parent's writes to the child's standard input and out carries the
    // child's output back. If either pipe fails, the object keeps pid_ and both descriptors at -1
    // and no program is started.
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    // fork returns 0 in the child, which sets up its descriptors and runs argv; the parent gets
    // the child's pid and goes on below.
    pid_ = fork();
    if (pid_ == 0) {
      // The read end of in becomes descriptor 0 and the write end of out becomes descriptor 1, so
      // the program reads and writes through the pipes without knowing it.
      dup2(in[0], 0);
      dup2(out[1], 1);
      // With mergeStderr, error messages land in the same buffer as normal output, so tests can
      // search one string for both.
      if (mergeStderr) dup2(out[1], 2);
      // The child has no use for the parent's ends of the pipes, so it closes them.
      close(in[1]);
      close(out[0]);
      // execv wants a null-terminated array of mutable char pointers. The strings of argv outlive
      // the call, so their c_str() pointers stay valid until exec replaces the process.
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      // execv takes args[0] as a path and does no PATH search, so argv[0] must be the program's
      // path, as the VAULTCTL_PROGRAM and VAULTSIM_PROGRAM macros give.
      execv(args[0], args.data());
      // Reached only if exec failed. _exit skips the atexit handlers and stdio flushing the child
      // inherited from the test process, and the parent sees exit status 127.
      _exit(127);
    }
    // The parent must close the child's ends, above all out[1]. While the parent holds a write end
    // open, read never sees end of file, and ReadAll would wait out its full time-out instead of
    // returning when the program ends.
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  // Kills the program if it is still running and reaps it, so a failed test never leaves a live
  // vaultsim or vaultctl or a zombie behind. After Wait, pid_ is -1 and only the descriptors are
  // closed.
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (stdin_ >= 0) close(stdin_);
    if (stdout_ >= 0) close(stdout_);
  }
  // The next line that starts with prefix ("" when none comes in time).
  std::string LineStartingWith(const std::string& prefix, int timeoutMs = 20000) {
    for (;;) {
      size_t nl;
      while ((nl = buffer_.find('\n')) != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        // rfind with position 0 matches only at the start of the line, so this tests "starts
        // with"; an empty prefix matches every line.
        if (line.rfind(prefix, 0) == 0) return line;
      }
      pollfd p{stdout_, POLLIN, 0};
      // The time-out applies to each wait for more data, not to the whole call. Output that keeps
      // trickling in without a match can keep the loop going longer than timeoutMs. A time-out or
      // a poll error gives an empty string.
      if (poll(&p, 1, timeoutMs) <= 0) return std::string();
      char buf[4096];
      ssize_t n = read(stdout_, buf, sizeof buf);
      // A read of 0 bytes means the program closed its output, usually because it ended; then no
      // line can match any more.
      if (n <= 0) return std::string();
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }
  // Everything up to the end of its output (bounded by a safety time-out).
  std::string ReadAll(int timeoutMs = 20000) {
    for (;;) {
      pollfd p{stdout_, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) break;
      char buf[4096];
      ssize_t n = read(stdout_, buf, sizeof buf);
      if (n <= 0) break;
      buffer_.append(buf, static_cast<size_t>(n));
    }
    std::string all;
    // swap hands over the buffer and leaves buffer_ empty, so a later call starts fresh.
    all.swap(buffer_);
    return all;
  }
  // Returns the raw waitpid status for the caller to decode. A second call, or a call on a Child
  // that never started, waits for nothing and returns 0.
  int Wait() {
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
  std::string buffer_;
};

// Runs a program to its end; its exit status and standard output.
int RunProgram(const std::vector<std::string>& argv, std::string* out, bool mergeStderr = false) {
  Child child(argv, mergeStderr);
  *out = child.ReadAll();
  int status = child.Wait();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// vaultctl on the vault at address:port, with the agent data directory
// data and the password in its environment.
int RunVaultctl(const std::string& address, const std::string& port, const TempDir& keys, const TempDir& data,
                const std::vector<std::string>& args, std::string* out, bool mergeStderr) {
  // Every vault command gets the same connection options and the test CA's certificate as trust
  // file; the test's own arguments come after them.
  std::vector<std::string> argv{VAULTCTL_PROGRAM, "--vault", address, "--port", port, "--account", "acme",
                                "--user", "backup", "--trust", keys / "ca.pem"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The password and the data directory reach vaultctl through its environment, inherited at fork.
  // They also stay set in this process after the call returns.
  setenv("VAULTCTL_PASSWORD", kPassword, 1);
  setenv("AGENT_DATA_DIR", data.path().c_str(), 1);
  return RunProgram(argv, out, mergeStderr);
}

// Vault one has computer C1 with task T1 named Daily, safeset 12 holding one file entry, and a
// 70000-byte Daily.tqc. Vault two has only its identity and login. Both logins read their password
// from VAULTSIM_TEST_PASSWORD, which SetUp sets before building the fixture.
const char* kDescription =
    "vault one\n"
    "id V-1\n"
    "login acme backup env:VAULTSIM_TEST_PASSWORD\n"
    "feature CertificatePinning 1\n"
    "computer C1 name=srv1\n"
    "task C1 T1 Daily\n"
    "safeset C1 T1 12\n"
    "entry C1 T1 12 3 5 /etc/hosts\n"
    "filebytes C1 T1 Daily.tqc 70000\n"
    "vault two\n"
    "id V-2\n"
    "login acme backup env:VAULTSIM_TEST_PASSWORD\n";

// Starts one vaultsim process serving both vaults of Description on ports it picks itself, and
// points the in-process client library at the same trust file and data directory. Subclasses
// change the vault contents by overriding Faults and Description.
class VaultProcess : public ::testing::Test {
 protected:
  // Fault lines of the fixture.
  virtual std::string Faults() const { return "fault Download drop at=5 value=10\n"; }
  virtual std::string Description() const { return kDescription; }

  // The order matters: the password must be in the environment before make-fixture reads it, the
  // fixture must exist before the faults are appended, and both must be on disk before serve loads
  // them.
  void SetUp() override {
    setenv("VAULTSIM_TEST_PASSWORD", kPassword, 1);
    std::string error;
    ASSERT_TRUE(vaultnet::MakeTestPki(keys_.path(), &error)) << error;
    clienttest::WriteFile(state_ / "fixture.txt", Description());
    std::string out;
    // make-fixture turns the description into state folders named one and two under state_. An
    // ASSERT that fails in SetUp ends the test before its body runs.
    ASSERT_EQ(RunProgram({VAULTSIM_PROGRAM, "make-fixture", state_ / "fixture.txt", state_.path()}, &out), 0);
    // Faults go to the first vault only.
    std::ofstream(state_ / "one/vault.txt", std::ios::app) << Faults();
    sim_ = std::make_unique<Child>(
        std::vector<std::string>{VAULTSIM_PROGRAM, "serve", keys_.path(), state_ / "one", state_ / "two"});
    // vaultsim prints one LISTEN line per vault, in the order of its folder arguments. The first
    // gives vault one's port and the second vault two's.
    std::string listen = sim_->LineStartingWith("LISTEN ");
    std::string listen2 = sim_->LineStartingWith("LISTEN ");
    ASSERT_FALSE(listen2.empty());
    // The port is the text after the last space of the line: a line ending in " 40123" gives
    // "40123".
    port_ = listen.substr(listen.rfind(' ') + 1);
    port2_ = listen2.substr(listen2.rfind(' ') + 1);
    // The client library running in this process uses data_, the same directory the vaultctl
    // children get through AGENT_DATA_DIR, so both sides see the same pinned keys and
    // configuration.
    prs_setdatadir(data_.path());
    vaultsession::SetTrustFile(keys_ / "ca.pem");
    vaultsession::SetTimeoutMs(20000);  // a safety net only: nothing waits for it
  }
  // The trust file and time-out are process-wide settings; resetting them keeps the next test in
  // this binary from inheriting them. The sim_ member's Child destructor then kills vaultsim.
  void TearDown() override {
    vaultsession::SetTimeoutMs(0);
    vaultsession::SetTrustFile("");
  }

  // Always addresses port_, which is vault one unless a test has swapped port_ and port2_.
  int Ctl(const std::vector<std::string>& args, std::string* out, bool mergeStderr = false) {
    return RunVaultctl("127.0.0.1", port_, keys_, data_, args, out, mergeStderr);
  }

  TempDir keys_, state_, data_;
  std::unique_ptr<Child> sim_;
  std::string port_, port2_;
};

// One vaultctl run per command against a single running vaultsim, each checked by exit status and
// exact output.
TEST_F(VaultProcess, VaultctlRunsEachCapability) {
  std::string out;
  ASSERT_EQ(Ctl({"connect"}, &out), 0);
  EXPECT_NE(out.find("vault V-1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("address 127.0.0.1\n"), std::string::npos) << out;
  // One process serves both vaults, each on its own port.
  std::swap(port_, port2_);
  ASSERT_EQ(Ctl({"connect"}, &out), 0);
  EXPECT_NE(out.find("vault V-2\n"), std::string::npos) << out;
  std::swap(port_, port2_);
  EXPECT_EQ(Ctl({"features"}, &out), 0);
  EXPECT_EQ(out, "CertificatePinning=1\n");
  EXPECT_EQ(Ctl({"tasks", "C1"}, &out), 0);
  EXPECT_EQ(out, "T1 Daily\n");
  EXPECT_EQ(Ctl({"catalogs", "Daily"}, &out), 0);
  EXPECT_EQ(out, "safeset 12\n");
  EXPECT_EQ(Ctl({"files", "Daily", "12"}, &out), 0);
  EXPECT_EQ(out, "3 5 /etc/hosts\n");
  EXPECT_EQ(Ctl({"validate", "C1", "T1", "Daily"}, &out), 0);
  // T9 is no task of C1, so validation fails with status 1 rather than a usage error.
  EXPECT_EQ(Ctl({"validate", "C1", "T9", "Daily"}, &out), 1);
  clienttest::WriteFile(data_ / "up.txt", "status");
  EXPECT_EQ(Ctl({"upload", "C1", "T1", data_ / "up.txt", "Daily.sts"}, &out), 0);
  // The upload is checked in the vault's own state folder, where vaultsim keeps a task's files
  // under computers/C1/tasks/T1/files.
  EXPECT_EQ(ReadFile(state_ / "one/computers/C1/tasks/T1/files/Daily.sts"), "status");
  // Three chunks; the second download loses its connection at its second
  // chunk (the vault's fifth download call) and leaves no file.
  EXPECT_EQ(Ctl({"download", "C1", "T1", "Daily.tqc", data_ / "job.tqc"}, &out), 0);
  // With 32000-byte chunks, 70000 bytes take three download calls: 32000, 32000 and 6000. This
  // download makes calls 1 to 3, and the next one makes call 4 and then fails at call 5, where the
  // fixture's fault line drops the connection.
  EXPECT_EQ(ReadFile(data_ / "job.tqc").size(), 70000u);
  EXPECT_EQ(Ctl({"download", "C1", "T1", "Daily.tqc", data_ / "again.tqc"}, &out), 1);
  EXPECT_FALSE(std::filesystem::exists(data_ / "again.tqc"));
  // Faults set while the vault runs.
  clienttest::WriteFile(state_ / "one/faults.txt", "fault Login refuse value=-2\n");
  EXPECT_EQ(Ctl({"connect"}, &out), 1);
  std::filesystem::remove(state_ / "one/faults.txt");
  // pin stores the vault's key in PinnedVaultKeys in the agent data directory; the file's
  // existence is all that is checked.
  EXPECT_EQ(Ctl({"pin"}, &out), 0);
  EXPECT_TRUE(std::filesystem::exists(data_ / "PinnedVaultKeys"));
}

// A vault fault at every call of one operation: the command fails, says
// why, and leaves no file. (Listings that never end stop at the library's
// bound, as the agent's do.)
TEST_F(VaultProcess, FaultsFailTheCommandWithTheirError) {
  // Each case gives a fault line for faults.txt, the vaultctl arguments it hits, and the text the
  // error output must contain.
  const struct {
    const char* fault;
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {"TaskList drop", {"tasks", "C1"}, "tasks failed: the task list of computer C1 failed: answer 0 to request 1"},
      {"ComputerList drop", {"computers"}, "computers failed: the computer list failed at request 1"},
      {"Login refuse value=-2", {"tasks", "C1"}, "tasks failed: CANNOT_CONNECT_TO_VAULT (-800)"},
      // The vault ends the transfer after the first of three chunks.
      {"Download cut", {"download", "C1", "T1", "Daily.tqc", data_ / "cut.tqc"},
       "download failed (the vault ended after 32000 of 70000 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // Writing the file replaces the previous case's fault, so exactly one fault is active per
    // case.
    clienttest::WriteFile(state_ / "one/faults.txt", std::string("fault ") + c.fault + "\n");
    std::string out;
    // mergeStderr is on because the reason is printed as an error message, not as normal output.
    EXPECT_EQ(Ctl(c.args, &out, true), 1);
    EXPECT_NE(out.find(c.said), std::string::npos) << out;
    // Only the download case names cut.tqc, but the check runs for every case; a cut transfer must
    // not leave a partial file.
    EXPECT_FALSE(std::filesystem::exists(data_ / "cut.tqc"));
  }
  // With faults.txt gone the same vault answers normally again, so none of the faults had a
  // lasting effect.
  std::filesystem::remove(state_ / "one/faults.txt");
  std::string out;
  EXPECT_EQ(Ctl({"computers"}, &out), 0);
  EXPECT_EQ(out, "C1 srv1\n");
}

// A refused connection names its cause, on a plain session and through the
// agent's connection alike; the statuses stay as they were.
TEST_F(VaultProcess, RefusedConnectionsNameTheirCause) {
  // A second, unrelated PKI. Trusting its CA instead of the test CA makes the vault's certificate
  // untrusted.
  TempDir otherKeys;
  std::string error;
  ASSERT_TRUE(vaultnet::MakeTestPki(otherKeys.path(), &error)) << error;
  const struct {
    const char* setting;  // what is wrong
    std::vector<std::string> options;
    const char* why;
    const char* status;
  } cases[] = {
      {"another CA", {}, "the vault's certificate is not trusted", "(status -3)"},
      {"another pinned key", {}, "the vault's key differs from the one pinned", "(status -3)"},
      {"another user", {"--user", "intruder"}, "the vault refused the login (wrong account, user or password)",
       "(status -3)"},
      {"a busy vault", {}, "the vault is busy", "(status -2)"},
  };
  // Each case changes one setting, runs two commands under it, and then undoes the change before
  // the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    const std::string setting = c.setting;
    if (setting == "another pinned key") {
      // A pinned entry for V-1 made of 64 'a' characters does not match the vault's key, so the
      // pinning check must refuse the connection.
      clienttest::WriteFile(data_ / "PinnedVaultKeys", "V-1 " + std::string(64, 'a') + "\n");
      // The pinned-key file is restricted to owner read and write before vaultctl reads it.
      std::filesystem::permissions(data_ / "PinnedVaultKeys", std::filesystem::perms::owner_read |
                                                                  std::filesystem::perms::owner_write);
    }
    // The same fault line that makes connect fail in VaultctlRunsEachCapability; here the expected
    // status is -2.
    if (setting == "a busy vault") clienttest::WriteFile(state_ / "one/faults.txt", "fault Login refuse value=-2\n");
    // features reports a failed connection directly as "cannot connect: why (status)", while tasks
    // wraps the same reason after CANNOT_CONNECT_TO_VAULT (-800). Both must name the same cause.
    for (const char* command : {"features", "tasks"}) {
      std::vector<std::string> args = c.options;
      args.push_back(command);
      if (std::string(command) == "tasks") args.push_back("C1");
      std::string out;
      // Only the CA case swaps the trust source; every other case uses the test CA.
      EXPECT_EQ(RunVaultctl("127.0.0.1", port_, setting == "another CA" ? otherKeys : keys_, data_, args, &out, true),
                1);
      const std::string said = std::string(command) == "features"
                                   ? std::string("vaultctl: cannot connect: ") + c.why + " " + c.status + "\n"
                                   : std::string("vaultctl: tasks failed: CANNOT_CONNECT_TO_VAULT (-800): ") + c.why +
                                         "\n";
      EXPECT_NE(out.find(said), std::string::npos) << out;
      // Even a refused login must not echo the password into any output.
      EXPECT_EQ(out.find(kPassword), std::string::npos);
    }
    // std::filesystem::remove returns false without throwing when the file does not exist, so
    // cleaning up after every case is harmless.
    std::filesystem::remove(data_ / "PinnedVaultKeys");
    std::filesystem::remove(state_ / "one/faults.txt");
  }
  // A final features run with nothing changed must succeed, showing every case was undone.
  std::string out;
  EXPECT_EQ(Ctl({"features"}, &out), 0) << out;
}

// A task's id and name given the wrong way round fail as unknown ones
// would, and say so in one line; so do a task or safeset the vault lacks.
TEST_F(VaultProcess, TaskIdAndNameMixedUpAreNamed) {
  // Each case pairs a wrong id or name with the exact one-line message expected.
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"validate", "C1", "Daily", "T1"}, "vaultctl: validate: T1 is the id of the task \"Daily\"; give the task's name\n"},
      {{"validate", "C1", "Daily", "Daily"},
       "vaultctl: validate: Daily is the name of the task T1; give the task's id before its name\n"},
      {{"safesets", "C1", "T1", "T1"}, "vaultctl: safesets: T1 is the id of the task \"Daily\"; give the task's name\n"},
      {{"safesets", "C1", "Daily", "T1"}, "vaultctl: safesets: T1 is the id of the task \"Daily\"; give the task's name\n"},
      // On a plain session a task is named by its name alone.
      {{"catalogs", "T1"}, "vaultctl: catalogs: T1 is the id of the task \"Daily\"; give the task's name\n"},
      {{"files", "T1", "12"}, "vaultctl: files: T1 is the id of the task \"Daily\"; give the task's name\n"},
      {{"catalogs", "Weekly"}, "vaultctl: catalogs: the account has no task named \"Weekly\"\n"},
      {{"files", "Weekly", "12"}, "vaultctl: files: the account has no task named \"Weekly\"\n"},
      {{"files", "Daily", "13"}, "vaultctl: files: the task \"Daily\" has no safeset 13\n"},
  };
  for (const auto& c : cases) {
    std::string args;
    for (const std::string& a : c.args) args += " " + a;
    SCOPED_TRACE(args);
    std::string out;
    EXPECT_EQ(Ctl(c.args, &out, true), 1);
    // Compares from the first "vaultctl:" onward, ignoring anything printed before it. Without
    // that prefix the whole output is compared, so the failure shows everything vaultctl wrote.
    const std::string errors = out.substr(out.find("vaultctl:") == std::string::npos ? 0 : out.find("vaultctl:"));
    EXPECT_EQ(errors, c.said) << out;
  }
}

// The agent's side end to end: connect, register the computer, create the
// task of a job file, validate it and list safesets, with every trace on.
TEST_F(VaultProcess, AgentRegistersItsComputerAndAJob) {
  // The trace settings are inherited by every vaultctl run that follows, until they are unset
  // below.
  setenv("AGENT_TRACE", "all", 1);
  setenv("AGENT_TRACE_FILE", (data_ / "trace.txt").c_str(), 1);
  std::string out, all;
  ASSERT_EQ(Ctl({"connect"}, &out, true), 0) << out;
  // The whole block of connect lines is matched as one string, so their order is checked too.
  EXPECT_NE(out.find("vault V-1\nversion 9.41\nstate 4\naddress 127.0.0.1\n"), std::string::npos) << out;
  all += out;
  // The vault supports pinning: connecting pinned its key.
  EXPECT_TRUE(std::filesystem::exists(data_ / "PinnedVaultKeys"));

  // Registration needs the agent type of the global configuration.
  EXPECT_EQ(Ctl({"register", "first"}, &out, true), 1);
  EXPECT_NE(out.find("CANNOT_LOAD_AGENT_CONFIGURATION"), std::string::npos) << out;
  all += out;
  {
    zoze::AgentInfo agent(data_.path() + "/", nullptr);
    VTaskData global(agent.globalConfigFile(), true);
    // Sets numeric key 214 to 2 in the global configuration file; with it saved, the same register
    // command below succeeds.
    global.SetNumeric(214, 2, true);
    ASSERT_GT(global.SaveToFile(), 0);
  }
  ASSERT_EQ(Ctl({"register", "first"}, &out, true), 0) << out;
  ASSERT_EQ(out.rfind("computer ", 0), 0u) << out;
  // 9 is the length of "computer ": for "computer X\n" the substring runs from index 9 to the
  // newline, giving X.
  const std::string computer = out.substr(9, out.find('\n') - 9);
  EXPECT_EQ(computer.size(), 36u) << out;
  // Registration must have created the computer in the vault's state folder under the id that was
  // printed.
  EXPECT_TRUE(std::filesystem::exists(state_ / ("one/computers/" + computer + "/computer.txt")));
  all += out;

  // The job file is created empty first, then filled through VTaskData and saved.
  clienttest::WriteFile(data_ / "Weekly.tqc", "");
  {
    VTaskData job(data_ / "Weekly.tqc", true);
    job.SetString(1001, "Server0:", true);
    ASSERT_GT(job.SaveToFile(), 0);
  }
  // create-task uses the registered computer through --computer and writes the vault's identifiers
  // back into the job file, as the checks below expect.
  ASSERT_EQ(Ctl({"--computer", computer, "create-task", data_ / "Weekly.tqc"}, &out, true), 0) << out;
  ASSERT_EQ(out.rfind("task ", 0), 0u) << out;
  // 5 is the length of "task ", taken off the front in the same way as "computer " above.
  const std::string task = out.substr(5, out.find('\n') - 5);
  all += out;
  VTaskData job(data_ / "Weekly.tqc", true);
  ASSERT_GT(job.LoadFromFile(), 0);
  std::string value;
  // Keys 212, 211 and 210 are expected to hold the new task id, the computer id and the vault id.
  // Key 1001 must keep the value written before create-task.
  job.GetString(212, value);
  EXPECT_EQ(value, task);
  job.GetString(211, value);
  EXPECT_EQ(value, computer);
  job.GetString(210, value);
  EXPECT_EQ(value, "V-1");
  job.GetString(1001, value);
  EXPECT_EQ(value, "Server0:");

  EXPECT_EQ(Ctl({"validate", computer, task, "Weekly"}, &out, true), 0) << out;
  EXPECT_EQ(out, "valid\n");
  EXPECT_EQ(Ctl({"safesets", computer, task, "Weekly"}, &out, true), 0) << out;
  // The new task has no safesets yet, so the listing prints nothing and still succeeds.
  EXPECT_EQ(out, "");
  EXPECT_EQ(Ctl({"safesets", "C1", "T1", "Daily"}, &out, true), 0) << out;
  // A safeset's location is built from the vault address, account, user, task name and the safeset
  // number in eight digits.
  EXPECT_EQ(out, "safeset 12 //127.0.0.1/acme/backup/Daily/00000012\n");
  all += out;
  // A refused creation reports its status.
  clienttest::WriteFile(state_ / "one/faults.txt", "fault CreateTask answer value=0\n");
  EXPECT_EQ(Ctl({"--computer", computer, "create-task", data_ / "Weekly.tqc"}, &out, true), 1);
  EXPECT_NE(out.find("CANNOT_REGISTER_JOB_TO_VAULT (-607)"), std::string::npos) << out;
  all += out;
  std::filesystem::remove(state_ / "one/faults.txt");
  // Unset so later tests' vaultctl runs do not trace into this test's file.
  unsetenv("AGENT_TRACE");
  unsetenv("AGENT_TRACE_FILE");

  // The trace must show the registration call and never the password. The same holds for all
  // collected output and for the vault's call log.
  const std::string trace = ReadFile(data_ / "trace.txt");
  EXPECT_NE(trace.find("> registerComputer"), std::string::npos) << trace;
  EXPECT_EQ(trace.find(kPassword), std::string::npos);
  EXPECT_EQ(all.find(kPassword), std::string::npos) << all;
  EXPECT_EQ(ReadFile(state_ / "one/calls.log").find(kPassword), std::string::npos);
}

// Same vault, but its fault line makes vaultsim hold the second download call and announce it,
// instead of dropping it.
class KilledVault : public VaultProcess {
 protected:
  std::string Faults() const override { return "fault Download hold at=2\n"; }
};

// The vault process dies mid-transfer (SIGKILL while it holds the second
// chunk): the call fails, nothing hangs or crashes.
TEST_F(KilledVault, MidTransferFailsCleanly) {
  // The connection settings for the client library in this process, to vault one on port_ only.
  condef c;
  condef::Set(c.nodename, "127.0.0.1");
  condef::Set(c.account, "acme");
  condef::Set(c.username, "backup");
  condef::Set(c.password, kPassword);
  c.ports[0] = std::atoi(port_.c_str());
  c.portCount = 1;
  int status = 0;
  // The connection must succeed; on failure status is streamed into the message.
  ss* s = ss_connect(&c, nullptr, nullptr, nullptr, 1, 5, nullptr, &status);
  ASSERT_NE(s, nullptr) << status;
  // Zero-initialised, so a call that never ran reads as 0 and can't be mistaken for 1 or -1.
  int answers[2] = {};
  // The downloads run on their own thread because the second one blocks while the vault holds it.
  // The main thread must stay free to see HOLD and kill the vault.
  std::thread client([&] {
    RegistrationClientImpl registration(s);
    std::string buffer(32000, '\0');
    for (int i = 0; i < 2; ++i) {
      // Each call asks for up to 32000 bytes; the first call passes flags 2 and later calls 0.
      uint32_t size = 32000, flags = i == 0 ? 2 : 0, total = 0;
      int st = 0;
      answers[i] = registration.downloadFile("V-1", "C1", "T1", "Daily.tqc", buffer.data(), size, flags, st, total);
      // Stops after a call that did not succeed, so a failed first call leaves answers[1] at 0.
      if (answers[i] < 1) break;
    }
  });
  // The vault tells when it holds the second chunk; no timing involved.
  EXPECT_FALSE(sim_->LineStartingWith("HOLD ").empty());
  // SIGKILL gives vaultsim no chance to close the connection in an orderly way; Wait reaps it so
  // the pid can't be reused while sim_ still holds it.
  kill(sim_->pid(), SIGKILL);
  sim_->Wait();
  // join returns only once the held call has come back, so the expectations below also prove that
  // the call does not hang.
  client.join();
  EXPECT_EQ(answers[0], 1);
  EXPECT_EQ(answers[1], -1);
  // The session is still asked a question after the break and then disconnected, checking that a
  // broken session can be used and closed.
  EXPECT_EQ(ss_timeconfig(s), 0);
  ss_disconnect(s, nullptr, nullptr, nullptr);
}

// Resynchronisation of a job against a vault whose id can name files.
class ResyncProcess : public VaultProcess {
 protected:
  std::string Faults() const override { return ""; }
  std::string Description() const override {
    return "vault one\n"
           "id 11111111-2222-3333-4444-555555555555\n"
           "login acme backup env:VAULTSIM_TEST_PASSWORD\n"
           "computer C1 name=srv1\n"
           "task C1 T1 Daily\n"
           "safeset C1 T1 12\n"
           "entry C1 T1 12 3 5 /etc/hosts\n" +
           VaultOneFiles() +
           "vault two\n"
           "id V-2\n"
           "login acme backup env:VAULTSIM_TEST_PASSWORD\n";
  }
  // Further file lines of the first vault.
  virtual std::string VaultOneFiles() const { return ""; }
};

// The synch set of the job Daily in work: one vault entry, safeset 9.
void SynchSetWithNine(const std::string& work) {
  // Opened with true so the synch set is created in work. The one server entry is numbered 9, a
  // safeset no vault holds. A failing ASSERT here returns from this helper only; the caller goes
  // on.
  VSynchSet set;
  ASSERT_GT(set.Open(work, "Daily", true), 0);
  VSynchEntry gone;
  gone.m_synchnum = 9;
  gone.m_peripheral = SYNCH_KIND_SERVER;
  set.AddEntry(gone);
  ASSERT_GT(set.Close(true), 0);
}

// The job's synch set holds safeset 9 and the vault holds 12. Resync marks 9 inactive, adds 12 as
// active with its location, and with recatalog writes 00000012.CAT.
TEST_F(ResyncProcess, VaultctlResynchronisesAJob) {
  const std::string work = data_ / "work";
  SynchSetWithNine(work);
  std::string out;
  ASSERT_EQ(Ctl({"resync", work, "Daily", "C1", "T1", "recatalog"}, &out), 0) << out;
  EXPECT_EQ(out, "vault 11111111-2222-3333-4444-555555555555\nsafeset 9 inactive \n"
                 "safeset 12 active //127.0.0.1/acme/backup/Daily/00000012\n");
  EXPECT_TRUE(std::filesystem::exists(work + "/Daily/00000012.CAT"));
  // A job named Weekly has no synch set here, which gives status 1.
  EXPECT_EQ(Ctl({"resync", work, "Weekly", "C1", "T1"}, &out), 1);
  // Without the computer and task ids the command line is incomplete, which gives status 2.
  EXPECT_EQ(Ctl({"resync", work, "Daily"}, &out), 2);
}


// A computer's job on the vault, and the agent's global configuration with
// that vault on slot 5 under the agent's own computer id.
class JobProcess : public ResyncProcess {
 protected:
  // Builds a job in memory (empty path), serialises it, and escapes its bytes into one word for a
  // vaultsim file line stored as task T1's Daily.tqc.
  std::string VaultOneFiles() const override {
    VTaskData job("");
    job.SetString(1001, "server3:", true);
    job.SetString(500, "a selection", true);
    std::string bytes;
    job.SaveToBuffer(bytes);
    return "file C1 T1 Daily.tqc " + vaultsim::EscapeWord(bytes) + "\n";
  }
  // The base SetUp has already started vaultsim. The global configuration is written afterwards,
  // into the agent data directory, and vaultsim never reads it.
  void SetUp() override {
    ResyncProcess::SetUp();
    zoze::AgentInfo agent(data_.path() + "/", nullptr);
    VTaskData global(agent.globalConfigFile(), true);
    global.SetString(10305, kPreferredVault, true);
    global.SetString(10315, "CL", true);
    global.SetString(10025, "127.0.0.1", true);
    ASSERT_GT(global.SaveToFile(), 0);
  }
  // Equal to vault one's id in ResyncProcess::Description, so the configuration names the vault
  // the test connects to.
  static constexpr const char* kPreferredVault = "11111111-2222-3333-4444-555555555555";
};

TEST_F(JobProcess, VaultctlDownloadsAJob) {
  std::string out;
  // download-job names the computer C1, its name srv1, the task name Daily and 5; the local file
  // is named from task name, computer name and computer id.
  ASSERT_EQ(Ctl({"--computer", "CL", "download-job", "C1", "srv1", "Daily", "5"}, &out, true), 0) << out;
  EXPECT_EQ(out, "job Daily~srv1~C1\n");
  VTaskData job(data_ / "Daily~srv1~C1.tqc", true);
  ASSERT_EQ(job.LoadFromFile(), 1);
  std::string value;
  job.GetString(1001, value);
  // The vault's copy holds "server3:"; the downloaded job has "Server5:", matching the 5 given on
  // the command line.
  EXPECT_EQ(value, "Server5:");
  job.GetString(218, value);
  // Key 218 is expected to keep the vault computer C1, while key 211 becomes this agent's computer
  // CL given by --computer.
  EXPECT_EQ(value, "C1");
  job.GetString(211, value);
  EXPECT_EQ(value, "CL");
  job.GetString(500, value);
  EXPECT_EQ(value, "a selection");
  // The same download again finds Daily~srv1~C1.tqc in place and refuses with JOB_ALREADY_EXISTS
  // (-614) instead of overwriting it.
  EXPECT_EQ(Ctl({"--computer", "CL", "download-job", "C1", "srv1", "Daily", "5"}, &out, true), 1);
  EXPECT_NE(out.find("JOB_ALREADY_EXISTS (-614)"), std::string::npos) << out;
  EXPECT_EQ(Ctl({"--computer", "CL", "download-job", "C1", "srv1", "Weekly", "5"}, &out, true), 1);
  EXPECT_NE(out.find("no task Weekly"), std::string::npos) << out;
  // A task id in place of a task name gets the same one-line message as the other commands.
  EXPECT_EQ(Ctl({"--computer", "CL", "download-job", "C1", "srv1", "T1", "5"}, &out, true), 1);
  EXPECT_NE(out.find("vaultctl: download-job: T1 is the id of the task \"Daily\"; give the task's name\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find(kPassword), std::string::npos);
}


// A computer with two jobs on the vault, and this agent's own agent and
// global configuration; the agent takes the computer over.
class TakeoverProcess : public ResyncProcess {
 protected:
  // Task files use the task id; files not belonging to a task use "-" as their task.
  static std::string FileLine(const std::string& tid, const std::string& name, const std::string& bytes) {
    return "file C1 " + tid + " " + name + " " + vaultsim::EscapeWord(bytes) + "\n";
  }
  // Fills an empty in-memory VTaskData through the callback and returns its serialised bytes.
  static std::string Keyed(const std::function<void(VTaskData&)>& fill) {
    VTaskData file("");
    fill(file);
    std::string bytes;
    file.SaveToBuffer(bytes);
    return bytes;
  }
  // Vault one gets a second task T2 with safeset 13, two job files carrying a password-type key, a
  // Global.tqc, a schedule and an agent configuration. The takeover tests install all of these.
  std::string VaultOneFiles() const override {
    std::string lines = "task C1 T2 Weekly\nsafeset C1 T2 13\n";
    // Both jobs get identical contents; only the file name and the task differ.
    for (const auto& [tid, name] : {std::pair<const char*, const char*>{"T1", "Daily.tqc"}, {"T2", "Weekly.tqc"}}) {
      lines += FileLine(tid, name, Keyed([](VTaskData& job) {
                          job.SetString(1001, "Server2:", true);
                          job.SetPassword(1500, kJobSecret, true);
                        }));
    }
    lines += FileLine("-", "Global.tqc", Keyed([](VTaskData& g) {
                        g.SetString(10303, kVault, true);
                        g.SetString(10313, "vc-3", true);
                        g.SetString(10063, "acme", true);
                        g.SetString(10073, "backup", true);
                        g.SetString(10023, "10.0.0.3", true);
                      }));
    lines += FileLine("-", "Schedule.Cfg", "vault schedule\n");
    vazurar_notificationProxy proxy;
    agentdata__VAZurarConfiguration vault(&proxy, nullptr);
    vault.agentId = "vault-agent";
    vault.defaultNotificationRetryAttempts = 7;
    lines += FileLine("-", "VAZurar.xml", takeovertest::Write(vault));
    return lines;
  }
  // The agent's own configuration and global configuration are written first, then the whole data
  // directory is copied to pristine_. The copy must come last so that Restore brings back exactly
  // this state.
  void SetUp() override {
    ResyncProcess::SetUp();
    zoze::AgentInfo agent(data_.path() + "/", nullptr);
    {
      vazurar_notificationProxy proxy;
      agentdata__VAZurarConfiguration local(&proxy, &agent);
      agenttest::InstallSecrets(local);
      local.agentId = "local-agent";
      local.useAMPConsole = true;
      std::string signature;
      // save must return 0; the signature it fills is not used.
      ASSERT_EQ(local.save(signature, true, ""), 0);
    }
    VTaskData global(agent.globalConfigFile(), true);
    global.SetNumeric(214, 1, true);
    global.SetPassword(9100, kLocalSecret, true);
    ASSERT_GT(global.SaveToFile(), 0);
    std::filesystem::copy(data_.path(), pristine_.path(), std::filesystem::copy_options::recursive);
  }
  // Empties data_ without removing the directory itself, then copies pristine_'s contents back in.
  // Only files in data_ are reset; the vault's state is left as it is.
  void Restore() {
    for (const auto& e : std::filesystem::directory_iterator(data_.path())) std::filesystem::remove_all(e.path());
    std::filesystem::copy(pristine_.path(), data_.path(), std::filesystem::copy_options::recursive);
  }
  // The same connection options Ctl passes, as a full argv for a Child that the test kills. The
  // caller must set VAULTCTL_PASSWORD and AGENT_DATA_DIR itself.
  std::vector<std::string> TakeoverArgs() const {
    return {VAULTCTL_PROGRAM, "--vault", "127.0.0.1", "--port", port_, "--account", "acme", "--user", "backup", "--trust",
            keys_ / "ca.pem", "takeover", "C1", "newhost"};
  }

  static constexpr const char* kVault = "11111111-2222-3333-4444-555555555555";
  static constexpr const char* kJobSecret = "Jw2-job-secret";
  static constexpr const char* kLocalSecret = "Lw3-local-secret";
  TempDir pristine_;
};

TEST_F(TakeoverProcess, VaultctlTakesOverAComputerWithTwoJobs) {
  setenv("AGENT_TRACE", "all", 1);
  setenv("AGENT_TRACE_FILE", (data_ / "trace.txt").c_str(), 1);
  std::string out;
  // The status is kept so the trace variables are unset before the ASSERT; a failing ASSERT would
  // otherwise leave tracing on for later tests.
  const int status = Ctl({"takeover", "C1", "newhost"}, &out, true);
  unsetenv("AGENT_TRACE");
  unsetenv("AGENT_TRACE_FILE");
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "computer C1 taken over\n");

  takeovertest::ExpectMergedAgentConfiguration(data_.path());
  // Both downloaded jobs must now name C1, vault one's id and their own task, T1 for Daily and T2
  // for Weekly.
  for (const char* name : {"Daily.tqc", "Weekly.tqc"}) {
    VTaskData job(data_ / name, true);
    ASSERT_EQ(job.LoadFromFile(), 1) << name;
    std::string value;
    job.GetString(211, value);
    EXPECT_EQ(value, "C1");
    job.GetString(210, value);
    EXPECT_EQ(value, kVault);
    job.GetString(212, value);
    EXPECT_EQ(value, std::string(name) == "Daily.tqc" ? "T1" : "T2");
  }
  VTaskData global(data_ / "Global.tqc", true);
  ASSERT_EQ(global.LoadFromFile(), 1);
  std::string value;
  global.GetString(10313, value);
  EXPECT_EQ(value, "C1");
  global.GetString(10023, value);
  EXPECT_EQ(value, "127.0.0.1");
  global.GetPassword(9100, value);
  EXPECT_EQ(value, kLocalSecret);
  EXPECT_EQ(ReadFile(data_ / "Schedule.Cfg"), "vault schedule\n");

  // Register.log records which items were secured, by key and kind, but none of the secrets'
  // values, as the loop below checks.
  const std::string registration = ReadFile(data_ / "Register.log");
  EXPECT_NE(registration.find("Daily.tqc: secured item 1500 (password)"), std::string::npos) << registration;
  const std::string trace = ReadFile(data_ / "trace.txt");
  EXPECT_NE(trace.find("> reregisterComputer"), std::string::npos);
  // Each of the three secrets is searched in the trace, vaultctl's output, Register.log and the
  // vault's call log.
  for (const char* secret : {kPassword, kJobSecret, kLocalSecret}) {
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(registration.find(secret), std::string::npos) << secret;
    EXPECT_EQ(ReadFile(state_ / "one/calls.log").find(secret), std::string::npos) << secret;
  }
}

// A freshly installed agent has no global configuration: each takeover, in
// a process of its own, completes and installs the vault's files.
TEST_F(TakeoverProcess, AnAgentWithoutGlobalConfigurationTakesOverInEachProcess) {
  // Each run starts from the pristine copy without Global.tqc, so the second run is not helped by
  // what the first left behind.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Restore();
    std::filesystem::remove(data_ / "Global.tqc");
    std::string out;
    ASSERT_EQ(Ctl({"takeover", "C1", "newhost"}, &out, true), 0) << out;
    VTaskData global(data_ / "Global.tqc", true);
    ASSERT_EQ(global.LoadFromFile(), 1);
    std::string value;
    global.GetString(10313, value);
    EXPECT_EQ(value, "C1");
    EXPECT_TRUE(std::filesystem::exists(data_ / "Daily.tqc"));
    EXPECT_EQ(ReadFile(data_ / "Schedule.Cfg"), "vault schedule\n");
  }
}

// The agent's process killed while the vault holds one of its calls, then
// the takeover run again: every file loads after the kill, and the second
// run leaves what an undisturbed takeover leaves.
class TakeoverKilled : public TakeoverProcess, public ::testing::WithParamInterface<const char*> {};

// A clean takeover first gives the reference state; Register.log is removed before each snapshot
// so both states are compared without it.
TEST_P(TakeoverKilled, ASecondRunCompletesIt) {
  std::string out;
  ASSERT_EQ(Ctl({"takeover", "C1", "newhost"}, &out, true), 0) << out;
  std::filesystem::remove(data_ / "Register.log");
  const auto reference = takeovertest::State(data_.path());
  Restore();

  // The parameter is an operation and a count, split on the space: "Download 2" gives operation
  // "Download" and at "2".
  std::istringstream hold(GetParam());
  std::string operation, at;
  hold >> operation >> at;
  // The vault counts calls over its whole life: the hold is at this run's
  // call at.
  int before = 0;
  // Counts the calls of this operation already in the vault's log, as lines equal to the name or
  // starting with it and a space. If the reference run made 5 downloads, "Download 2" holds at
  // call 7.
  for (std::istringstream calls(ReadFile(state_ / "one/calls.log")); std::getline(calls, out);) {
    if (out.rfind(operation + " ", 0) == 0 || out == operation) ++before;
  }
  clienttest::WriteFile(state_ / "one/faults.txt",
                        "fault " + operation + " hold at=" + std::to_string(before + std::stoi(at)) + "\n");
  // The Child below does not go through RunVaultctl, so the environment it inherits is set here.
  setenv("VAULTCTL_PASSWORD", kPassword, 1);
  setenv("AGENT_DATA_DIR", data_.path().c_str(), 1);
  {
    // The block makes the Child's destructor close its pipes right after the kill; Wait has
    // already reaped it.
    Child agent(TakeoverArgs(), true);
    // Waiting for vaultsim's HOLD line means the agent is killed exactly while its chosen call is
    // held, with no timing.
    ASSERT_FALSE(sim_->LineStartingWith("HOLD ").empty());
    kill(agent.pid(), SIGKILL);
    agent.Wait();
  }
  // The hold is removed before the second run, so that run is not held again.
  std::filesystem::remove(state_ / "one/faults.txt");
  takeovertest::State(data_.path());  // every file loads

  // A second, undisturbed takeover on the interrupted data must end in the same state as the
  // reference.
  ASSERT_EQ(Ctl({"takeover", "C1", "newhost"}, &out, true), 0) << out;
  std::filesystem::remove(data_ / "Register.log");
  takeovertest::ExpectSameState(takeovertest::State(data_.path()), reference);
}

// Each value is the call at which the agent is killed; the comment lists what the five downloads
// fetch.
INSTANTIATE_TEST_SUITE_P(BetweenSteps, TakeoverKilled,
                         // Downloads: 1 agent configuration, 2 and 3 the jobs, 4 global
                         // configuration, 5 schedule.
                         ::testing::Values("Download 1", "TaskList 1", "Download 2", "ValidateTask 1", "Download 3",
                                           "Download 4", "Download 5"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // gtest test names may only hold letters, digits and underscores, so
                           // "Download 2" becomes Download_2.
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });


// ---- LVR processing against three vaults in one vaultsim process ----

// A free port on a loopback address (nothing listens on it afterwards).
int FreePort(const char* address) {
  // Binding to port 0, which the zero-initialised address leaves in sin_port, makes the kernel
  // choose a free port; getsockname reads it back. The socket is closed at once, so the port is
  // free but not reserved.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, address, &a.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  // The port comes back in network byte order and is turned into host order.
  return ntohs(a.sin_port);
}

const char* kPreferredId = "11111111-2222-3333-4444-555555555555";
const char* kEarlyId = "aaaaaaaa-0000-0000-0000-00000000000a";
const char* kLateId = "bbbbbbbb-0000-0000-0000-00000000000b";

// The preferred vault at localhost and its two alternates, the early one at
// 127.0.0.1 and the late one at 127.0.0.2 (tried in that order), each
// holding one safeset of the job Daily: 12, 13 and 14. Every vault allows
// the task. The job's synch set starts with safeset 9, which no vault
// holds; there are catalog files of 9, 10 (a safeset no list has), 12, 13
// and 14, and data files of 12 and 14.
class ThreeVaults : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VAULTSIM_TEST_PASSWORD", kPassword, 1);
    std::string error;
    ASSERT_TRUE(vaultnet::MakeTestPki(keys_.path(), &error)) << error;
    // One vault block: folder name, id, login, the lvr capability, and computer C1 with task Daily
    // holding a single safeset.
    auto vault = [](const char* folder, const char* id, int safeset) {
      return std::string("vault ") + folder + "\nid " + id +
             "\nlogin acme backup env:VAULTSIM_TEST_PASSWORD\ncapabilities lvr\ncomputer C1 name=srv1\n"
             "task C1 T1 Daily\nsafeset C1 T1 " +
             std::to_string(safeset) + "\n";
    };
    // The preferred vault names its alternates' ports, so they are picked
    // before vaultsim starts; should another program take one meanwhile,
    // vaultsim stops and new ports are picked.
    bool listening = false;
    // Up to three attempts: each picks new ports, rebuilds the fixture and restarts vaultsim.
    // Assigning a new Child to sim_ destroys the previous one and so kills the earlier vaultsim.
    for (int attempt = 0; attempt < 3 && !listening; ++attempt) {
      ports_ = {FreePort("127.0.0.1"), FreePort("127.0.0.1"), FreePort("127.0.0.2")};
      // The alternates appear in the description in the order early, then late. The final address
      // line follows the late vault's block.
      std::string description = vault("preferred", kPreferredId, 12) + "alternate 127.0.0.1 " +
                                std::to_string(ports_[1]) + "\nalternate 127.0.0.2 " + std::to_string(ports_[2]) +
                                "\n" + vault("early", kEarlyId, 13) + vault("late", kLateId, 14) +
                                "address 127.0.0.2\n";
      clienttest::WriteFile(state_ / "fixture.txt", description);
      std::string out;
      ASSERT_EQ(RunProgram({VAULTSIM_PROGRAM, "make-fixture", state_ / "fixture.txt", state_.path()}, &out), 0) << out;
      // Each folder argument carries its port after a colon; the late vault's also carries its
      // listening address after "@".
      sim_ = std::make_unique<Child>(std::vector<std::string>{
          VAULTSIM_PROGRAM, "serve", keys_.path(), state_ / ("preferred:" + std::to_string(ports_[0])),
          state_ / ("early:" + std::to_string(ports_[1])),
          state_ / ("late:" + std::to_string(ports_[2]) + "@127.0.0.2")});
      listening = true;
      // All three vaults must print LISTEN; one missing line counts as a failed start and leads to
      // a retry.
      for (int i = 0; i < 3 && listening; ++i) listening = !sim_->LineStartingWith("LISTEN ").empty();
    }
    ASSERT_TRUE(listening);
    prs_setdatadir(data_.path());
    vaultsession::SetTrustFile(keys_ / "ca.pem");
    vaultsession::SetTimeoutMs(20000);  // a safety net only: nothing waits for it
    // A static flag of the processor; it is reset here and in TearDown so no test sees a value
    // left by another.
    LVRProcessor::s_processedForRst = false;
    // Every trace category is switched on so trace_ records all lines, which TearDown then
    // searches for the password.
    csl::QVTrace::EnableAll(true);
    MakeJob(data_ / "work");
  }
  void TearDown() override {
    // A test that leaves a session connected has it closed here; the log handle is closed for the
    // same reason.
    if (request_.pss != nullptr) ss_disconnect(request_.pss, nullptr, nullptr, nullptr);
    log_close(request_.log.handle);
    vaultsession::testing::RecordConnects(false);
    vaultsession::SetTimeoutMs(0);
    vaultsession::SetTrustFile("");
    LVRProcessor::s_processedForRst = false;
    // No password in any trace line, message record or call-log line.
    for (const auto& [category, line] : trace_.lines) EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
    EXPECT_EQ(log_.All().find(kPassword), std::string::npos) << log_.All();
    // Every test is expected to have contacted all three vaults, so each call log must be
    // non-empty, and none may contain the password.
    for (const char* folder : {"preferred", "early", "late"}) {
      std::string calls = ReadFile(state_ / (std::string(folder) + "/calls.log"));
      EXPECT_FALSE(calls.empty()) << folder;
      EXPECT_EQ(calls.find(kPassword), std::string::npos) << calls;
    }
  }

  // The job's starting state in workdir.
  static void MakeJob(const std::string& workdir) {
    // Safeset 9 is in the synch set only; catalogs exist for 9, 10, 12, 13 and 14 and data files
    // for 12 and 14. Catalog contents are "catalog N", so tests can tell which survived unchanged.
    SynchSetWithNine(workdir);
    for (int n : {9, 10, 12, 13, 14}) {
      clienttest::WriteFile(workdir + "/Daily/" + Safeset(n, "CAT"), "catalog " + std::to_string(n));
    }
    for (int n : {12, 14}) clienttest::WriteFile(workdir + "/Daily/" + Safeset(n, "DTA"), "data");
  }
  static std::string Safeset(int number, const char* extension) {
    char name[32];
    // %08d pads to eight digits: 12 and "CAT" give "00000012.CAT". The 32-byte buffer holds any
    // int of that form plus the extension.
    std::snprintf(name, sizeof name, "%08d.%s", number, extension);
    return name;
  }

  // The job's request on the preferred vault.
  void Request(LVR_PROCTYPE type, const std::string& workdir) {
    // A session left by the previous Request is closed before request_ is reset, since the reset
    // would drop its pointer.
    if (request_.pss != nullptr) ss_disconnect(request_.pss, nullptr, nullptr, nullptr);
    // Assigning a fresh req clears every field, including the connection, session pointer and log,
    // from the previous request.
    request_ = req();
    condef& c = request_.conn;
    // The request always starts at the preferred vault under "localhost"; the processor reaches
    // the alternates from there.
    condef::Set(c.nodename, "localhost");
    condef::Set(c.account, "acme");
    condef::Set(c.username, "backup");
    condef::Set(c.password, kPassword);
    condef::Set(c.taskname, "Daily");
    condef::Set(c.taskpath, "Daily");
    condef::Set(c.taskId, "T1");
    condef::Set(c.computerId, "C1");
    condef::Set(c.computerId2, "C1");
    condef::Set(c.vmVaultIdString, kPreferredId);
    c.ports[0] = ports_[0];
    c.portCount = 1;
    request_.workdir = workdir;
    request_.safeset = "Daily";
    type_ = type;
    // Starts recording connections, which Run reads afterwards.
    vaultsession::testing::RecordConnects(true);
  }
  // Runs the processing; at most two connections per vault per pass.
  bool Run(LVRProcessor& p, int passes = 1) {
    // The type comes from Request, so Request must be called before Run.
    p.lvrProcType = type_;
    bool result = p.process();
    std::map<int, int> perPort;
    for (const auto& call : vaultsession::testing::ConnectCalls()) {
      // Connections are grouped by the first port they were given; a vault reached more than twice
      // per pass fails the expectation for its port.
      if (!call.ports.empty()) ++perPort[call.ports[0]];
    }
    for (auto [port, count] : perPort) EXPECT_LE(count, 2 * passes) << port;
    return result;
  }

  bool JobHas(const std::string& workdir, uint32_t number) const {
    VSynchSet set;
    // Opened without creating. The entries stay readable after Close(false), which the lookup
    // relies on. A job without a synch set has no entries.
    if (set.Open(workdir, "Daily", false) <= 0) return false;
    set.Close(false);
    return set.FindEntry(number) >= 0;
  }
  std::vector<std::string> Job(const std::string& workdir) const {
    std::vector<std::string> numbers;
    VSynchSet set;
    if (set.Open(workdir, "Daily", false) <= 0) return numbers;
    set.Close(false);
    for (int i = 0; i < set.NumEntries(); ++i) {
      // An inactive entry gets a trailing "-", so a set with 9 inactive and 12 active reads {"9-",
      // "12"}.
      numbers.push_back(std::to_string(set.GetAt(i).m_synchnum) + (set.GetAt(i).m_bActive ? "" : "-"));
    }
    return numbers;
  }
  // Every file of the job's folder with its bytes.
  std::map<std::string, std::string> Files(const std::string& workdir) const {
    std::map<std::string, std::string> files;
    // Only the job's Daily folder is listed, not subfolders; each file name maps to its full
    // contents.
    for (const auto& e : std::filesystem::directory_iterator(workdir + "/Daily")) {
      files[e.path().filename().string()] = ReadFile(e.path().string());
    }
    return files;
  }
  std::string Calls(const char* folder) const { return ReadFile(state_ / (std::string(folder) + "/calls.log")); }

  TempDir keys_, state_, data_;
  std::unique_ptr<Child> sim_;
  std::vector<int> ports_;
  req request_;
  LVR_PROCTYPE type_ = LVR_NONE;
  // Both capture while the fixture lives, so TearDown can search every trace line and message
  // record of the test.
  tracetest::TraceCapture trace_;
  messagetest::RecordingLogger log_;
};

TEST_F(ThreeVaults, BackupMergesAllThreeAndStaysOnTheTarget) {
  const std::string work = data_ / "work";
  Request(LVR_BACKUP, work);
  LVRProcessor p(&request_);
  // On failure the recorded messages are printed to explain why.
  ASSERT_TRUE(Run(p)) << log_.All();
  // The last vault that allows the task is the target, left connected.
  EXPECT_EQ(p.targetVault.vaultId, kLateId);
  ASSERT_NE(request_.pss, nullptr);
  EXPECT_EQ(request_.pss->state, 4);
  EXPECT_EQ(condef::Get(request_.conn.vmVaultIdString), kLateId);
  // Exactly one message with id 7726 is expected for the run.
  EXPECT_EQ(log_.Count(7726), 1u);
  EXPECT_EQ(p.latestSynchNum, 14u);
  // 9 stays as an inactive entry since no vault lists it; 12, 13 and 14 come from the three
  // vaults.
  EXPECT_EQ(Job(work), (std::vector<std::string>{"9-", "12", "13", "14"}));
  // The catalog no list has and the data files before the latest safeset
  // are gone; the others stay.
  auto files = Files(work);
  EXPECT_EQ(files.count("00000010.CAT"), 0u);
  EXPECT_EQ(files.count("00000012.DTA"), 0u);
  EXPECT_EQ(files.count("00000014.DTA"), 1u);
  EXPECT_EQ(files.count("00000009.CAT"), 1u);
  EXPECT_EQ(files["00000012.CAT"], "catalog 12");
  // No per-vault synch file may remain after a successful backup.
  EXPECT_TRUE(LVRHelper::getVaultSynchFileList(work, "Daily").empty());
  // Only the target receives the upload.
  EXPECT_NE(Calls("late").find("VmUpload"), std::string::npos);
  EXPECT_EQ(Calls("preferred").find("VmUpload"), std::string::npos);
  EXPECT_EQ(Calls("early").find("VmUpload"), std::string::npos);
}

TEST_F(ThreeVaults, RestoreIsPointedAtTheVaultOfItsSafeset) {
  const std::string work = data_ / "work";
  Request(LVR_RESTORE, work);
  request_.restoreSource = "//127.0.0.1/acme/backup/Daily/00000013";
  LVRProcessor p(&request_);
  ASSERT_TRUE(Run(p)) << log_.All();
  EXPECT_EQ(condef::Get(request_.conn.vmVaultIdString), kEarlyId);
  EXPECT_EQ(condef::Get(request_.conn.nodename), "127.0.0.1");
  // A restore ends with no session left open on the request.
  EXPECT_EQ(request_.pss, nullptr);
  EXPECT_EQ(Job(work), (std::vector<std::string>{"9-", "12", "13", "14"}));
  // A restore removes no catalog or data file.
  EXPECT_EQ(Files(work).count("00000010.CAT"), 1u);
  EXPECT_EQ(Files(work).count("00000012.DTA"), 1u);
}

TEST_F(ThreeVaults, SynchronisationsMergeAndCleanWithoutATarget) {
  for (LVR_PROCTYPE type : {LVR_SYNCHCMD, LVR_SYNCHSERVERS}) {
    // Each type gets its own work folder, named after the type's numeric value, so the runs do not
    // see each other's results.
    const std::string work = data_ / ("work" + std::to_string(type));
    MakeJob(work);
    Request(type, work);
    // Both types are given a job log path, so the check below shows which one opens it.
    request_.log.filename = work + "/job.log";
    LVRProcessor p(&request_);
    ASSERT_TRUE(Run(p)) << type << log_.All();
    EXPECT_EQ(request_.pss, nullptr) << type;
    EXPECT_EQ(Job(work), (std::vector<std::string>{"9-", "12", "13", "14"})) << type;
    EXPECT_EQ(Files(work).count("00000010.CAT"), 0u) << type;
    EXPECT_EQ(Files(work).count("00000012.DTA"), 0u) << type;
    EXPECT_TRUE(LVRHelper::getVaultSynchFileList(work, "Daily").empty()) << type;
    // Only the synch command opens the job log.
    EXPECT_EQ(request_.log.handle != nullptr, type == LVR_SYNCHCMD) << type;
    // Closed and nulled here so TearDown's log_close does not close the same handle again.
    log_close(request_.log.handle);
    request_.log.handle = nullptr;
  }
  // Neither synchronisation uploads to the late vault, since neither has a target.
  EXPECT_EQ(Calls("late").find("VmUpload"), std::string::npos);
}

TEST_F(ThreeVaults, FindTargetHandsTheTargetToTheTransport) {
  const std::string work = data_ / "work";
  Request(LVR_FINDTARGET, work);
  svcxprt transport;
  {
    LVRProcessor p(&request_);
    // The transport is only lent to the processor, which is destroyed at the end of the block.
    p.transport = &transport;
    ASSERT_TRUE(Run(p)) << log_.All();
    EXPECT_EQ(std::string(transport.vaultId), kLateId);
    ASSERT_NE(transport.client, nullptr);
    ASSERT_NE(request_.pss, nullptr);
    EXPECT_EQ(condef::Get(request_.conn.vmVaultIdString), kLateId);
  }
  // Once the processor is gone the transport's client is null again; the session stays with
  // request_ until TearDown.
  EXPECT_EQ(transport.client, nullptr);
  // No merge: the job is as it was.
  EXPECT_EQ(Job(work), (std::vector<std::string>{"9"}));
  EXPECT_EQ(Files(work).count("00000010.CAT"), 1u);
}

// The preferred vault drops its connection in the middle of its
// synchronisation: the backup goes on with the alternates; once the vault
// is healthy again a second run gives what an undisturbed run gives.
TEST_F(ThreeVaults, DisconnectDuringTheSynchronisationAndResume) {
  const std::string undisturbed = data_ / "undisturbed", work = data_ / "work";
  // The reference is made in its own folder with two undisturbed backups.
  MakeJob(undisturbed);
  for (int run = 0; run < 2; ++run) {
    Request(LVR_BACKUP, undisturbed);
    LVRProcessor p(&request_);
    ASSERT_TRUE(Run(p)) << log_.All();
  }
  const auto expected = Files(undisturbed);
  ASSERT_EQ(expected.count("00000012.CAT"), 1u);

  // The preferred vault drops the connection on its catalog listing; the backup must still succeed
  // with the alternates.
  clienttest::WriteFile(state_ / "preferred/faults.txt", "fault Catalogs drop\n");
  Request(LVR_BACKUP, work);
  {
    LVRProcessor p(&request_);
    ASSERT_TRUE(Run(p)) << log_.All();
    EXPECT_EQ(p.targetVault.vaultId, kLateId);
    EXPECT_FALSE(p.preferredVault.synchSucceeded);
  }
  // The release on the broken session failed and was reported.
  EXPECT_GE(log_.Count(7714), 1u) << log_.All();
  // The preferred vault's safeset is missing from this run's list, but no
  // catalog file was removed on its strength; no temporary or per-vault
  // file is left.
  EXPECT_EQ(Job(work), (std::vector<std::string>{"9-", "13", "14"}));
  auto files = Files(work);
  // Nine files exactly: the five catalogs, two data files and the synch set's two files. No
  // catalog or data file is removed, since the vault list was incomplete.
  for (const char* name : {"00000009.CAT", "00000010.CAT", "00000012.CAT", "00000013.CAT", "00000014.CAT",
                           "00000012.DTA", "00000014.DTA", "SYNCH.DAT", "SYNCH.MIR"}) {
    EXPECT_EQ(files.count(name), 1u) << name;
  }
  EXPECT_EQ(files.size(), 9u);
  EXPECT_TRUE(LVRHelper::getVaultSynchFileList(work, "Daily").empty());

  // With the vault healthy again, one more backup must reach the reference's entries and file
  // contents.
  std::filesystem::remove(state_ / "preferred/faults.txt");
  Request(LVR_BACKUP, work);
  {
    LVRProcessor p(&request_);
    ASSERT_TRUE(Run(p)) << log_.All();
  }
  EXPECT_EQ(Job(work), Job(undisturbed));
  EXPECT_EQ(Files(work), expected);

  // The target itself breaks off: the backup fails (7725) and the per-vault
  // files of the vaults that were synchronised stay until the next run.
  clienttest::WriteFile(state_ / "late/faults.txt", "fault Catalogs drop\n");
  Request(LVR_BACKUP, work);
  {
    LVRProcessor p(&request_);
    EXPECT_FALSE(Run(p));
  }
  EXPECT_EQ(log_.Count(7725), 1u);
  // Two per-vault files remain, from the two vaults whose synchronisation did complete.
  EXPECT_EQ(LVRHelper::getVaultSynchFileList(work, "Daily").size(), 2u);
  std::filesystem::remove(state_ / "late/faults.txt");
  Request(LVR_BACKUP, work);
  {
    LVRProcessor p(&request_);
    ASSERT_TRUE(Run(p)) << log_.All();
  }
  // The next successful backup consumes them and leaves the reference state again.
  EXPECT_TRUE(LVRHelper::getVaultSynchFileList(work, "Daily").empty());
  EXPECT_EQ(Files(work), expected);
}

// A synch command whose catalog re-creation fails says so; the catalog
// stays absent until a run that can make it.
TEST_F(ThreeVaults, SynchCommandFailsWhenACatalogCannotBeMade) {
  const std::string work = data_ / "work-recatalog";
  MakeJob(work);
  // The catalog of safeset 12 is removed so the synch command has to recreate it from the
  // preferred vault.
  const std::string catalog = work + "/Daily/" + Safeset(12, "CAT");
  std::filesystem::remove(catalog);
  const std::vector<std::string> args{"lvr", "synchcmd", work, "Daily", "C1", "T1"};
  const struct {
    // FilesAll drop on that vault makes recreation fail; an empty fault line lets it succeed.
    const char* fault;  // of the preferred vault, which holds safeset 12
    int status;
    const char* result;
    bool made;
  } cases[] = {
      {"fault FilesAll drop\n", 1, "result failed\n", false},
      {"", 0, "result done\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    clienttest::WriteFile(state_ / "preferred/faults.txt", c.fault);
    std::string out;
    // The first output line gives the result and the exit status matches it; the catalog exists
    // only after the run that succeeded.
    EXPECT_EQ(RunVaultctl("localhost", std::to_string(ports_[0]), keys_, data_, args, &out, false), c.status) << out;
    EXPECT_EQ(out.rfind(c.result, 0), 0u) << out;
    EXPECT_EQ(std::filesystem::exists(catalog), c.made);
  }
}

// vaultctl runs the processor for a request of each processing type.
TEST_F(ThreeVaults, VaultctlRunsTheProcessorForEachType) {
  setenv("AGENT_TRACE", "all", 1);
  setenv("AGENT_TRACE_FILE", (data_ / "trace.txt").c_str(), 1);
  // The line every case prints for the target: the late vault's address and id.
  const std::string late = std::string("127.0.0.2 ") + kLateId + "\n";
  const std::string merged = "safeset 9 inactive \nsafeset 12 active //localhost/acme/backup/Daily/00000012\n"
                             "safeset 13 active //127.0.0.1/acme/backup/Daily/00000013\n"
                             "safeset 14 active //127.0.0.2/acme/backup/Daily/00000014\n";
  struct Case {
    const char* type;
    const char* safeset;  // restore only
    std::string expected;
  } cases[] = {
      {"backup", nullptr, "result done\ntarget " + late + "connected yes\n" + merged},
      {"restore", "13", "result done\ntarget " + late + "source 127.0.0.1 " + kEarlyId + "\nconnected no\n" + merged},
      {"synchcmd", nullptr, "result done\ntarget " + late + "connected no\n" + merged},
      {"synchservers", nullptr, "result done\ntarget " + late + "connected no\n" + merged},
      {"findtarget", nullptr,
       "result done\ntarget " + late + "transport " + kLateId + " client\nconnected yes\nsafeset 9 active \n"},
  };
  std::string all;
  for (const Case& c : cases) {
    // Each type gets its own folder with a fresh job, so every case starts from the same state.
    const std::string work = data_ / (std::string("work-") + c.type);
    MakeJob(work);
    std::vector<std::string> args{"lvr", c.type, work, "Daily", "C1", "T1"};
    if (c.safeset != nullptr) args.push_back(c.safeset);
    std::string out;
    EXPECT_EQ(RunVaultctl("localhost", std::to_string(ports_[0]), keys_, data_, args, &out, false), 0) << c.type << out;
    EXPECT_EQ(out, c.expected) << c.type;
    all += out;
  }
  // The backup case uploaded to the late vault.
  EXPECT_NE(Calls("late").find("VmUpload"), std::string::npos);
  std::string out;
  // A restore without its safeset and an unknown type are both usage errors, status 2.
  for (std::vector<std::string> wrong : {std::vector<std::string>{"lvr", "restore", data_ / "work", "Daily", "C1", "T1"},
                                         std::vector<std::string>{"lvr", "copy", data_ / "work", "Daily", "C1", "T1"}}) {
    EXPECT_EQ(RunVaultctl("localhost", std::to_string(ports_[0]), keys_, data_, wrong, &out, true), 2) << wrong[1];
  }
  unsetenv("AGENT_TRACE");
  unsetenv("AGENT_TRACE_FILE");
  // The vaultctl runs traced LVR processing, and neither the trace nor any output holds the
  // password.
  const std::string trace = ReadFile(data_ / "trace.txt");
  EXPECT_NE(trace.find("LVR"), std::string::npos);
  EXPECT_EQ(trace.find(kPassword), std::string::npos);
  EXPECT_EQ(all.find(kPassword), std::string::npos) << all;
}

// A job's safesets from its synch set, without a vault.
TEST(VaultctlLocal, ListsAJobsSafesets) {
  TempDir data;
  VSynchSet set;
  ASSERT_GT(set.Open(data.path(), "Daily", true), 0);
  VSynchEntry entry;
  entry.m_synchnum = 12;
  // The entry is flagged, marked server and online, and given a location, a backup time and a
  // retention value of 7 at index 2. The expected expiry lies seven days after the backup time.
  entry.m_flags = 0x01;
  entry.m_peripheral = SYNCH_KIND_SERVER | SYNCH_ONLINE;
  entry.m_location = VFileName("//127.0.0.1/acme/backup/Daily/00000012");
  entry.m_backupTime = clienttest::MakeIsotime(2024, 3, 5, 7, 8, 9);
  entry.m_retention.values[2] = 7;
  set.AddEntry(entry);
  ASSERT_GT(set.Close(true), 0);
  // An empty catalog file for safeset 12, named as the listing expects.
  clienttest::WriteFile(data / "Daily/00000012.CAT", "");

  setenv("AGENT_DATA_DIR", data.path().c_str(), 1);
  // The program prints local times; its zone only.
  const char* zone = std::getenv("TZ");
  const std::string savedZone = zone != nullptr ? zone : "";
  setenv("TZ", "UTC", 1);
  std::string out;
  int status = RunProgram({VAULTCTL_PROGRAM, "job-safesets", "Daily:0123-guid"}, &out);
  if (zone != nullptr) setenv("TZ", savedZone.c_str(), 1); else unsetenv("TZ");
  ASSERT_EQ(status, 0);
  EXPECT_EQ(out, "safeset 12 FULL ONLINE VAULT 2024-03-05T07:08:09.00+00:00 expires 2024-03-12T07:08:09.00+00:00 "
                 "catalog 127.0.0.1::127.0.0.1\n");
  // An unknown job and ".." both fail with status 1; a missing job argument is a usage error,
  // status 2.
  EXPECT_EQ(RunProgram({VAULTCTL_PROGRAM, "job-safesets", "Weekly"}, &out), 1);
  EXPECT_EQ(RunProgram({VAULTCTL_PROGRAM, "job-safesets", ".."}, &out), 1);
  EXPECT_EQ(RunProgram({VAULTCTL_PROGRAM, "job-safesets"}, &out), 2);
}

// A page of a browse and of a search of a job's catalogs, without a vault.
TEST(VaultctlLocal, BrowsesAndSearchesAJobsCatalogs) {
  TempDir data;
  std::filesystem::create_directories(data / "Daily");
  VCatalogStreamV5 catalog;
  // Safeset 4's catalog: /srv holds the directory logs and three 5-byte files; /srv/logs holds a
  // 9-byte d.txt.
  ASSERT_EQ(catalog.OpenNew(data / "Daily/00000004.CAT"), 1);
  const isotime date = clienttest::MakeIsotime(2024, 3, 5, 7, 8, 9);
  ASSERT_EQ(catalog.WriteEntry("/", "srv", CATALOG_DIRECTORY, date, 0), 1);
  ASSERT_EQ(catalog.WriteEntry("/srv", "logs", CATALOG_DIRECTORY, date, 0), 1);
  for (const char* name : {"a.txt", "b.txt", "c.bin"}) ASSERT_EQ(catalog.WriteEntry("/srv", name, CATALOG_FILE, date, 5), 1);
  ASSERT_EQ(catalog.WriteEntry("/srv/logs", "d.txt", CATALOG_FILE, date, 9), 1);
  ASSERT_EQ(catalog.Close(), 1);
  setenv("AGENT_DATA_DIR", data.path().c_str(), 1);

  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"browse", "Daily", "4", "/srv", "--page-size", "2"}, 0, "4 DIRECTORY 0 /srv/logs\n4 FILE 5 /srv/a.txt\npage 1 more\n"},
      {{"browse", "Daily", "4", "/srv", "last", "--page-size", "2"}, 0, "4 FILE 5 /srv/b.txt\n4 FILE 5 /srv/c.bin\npage 2 end\n"},
      {{"browse", "Daily", "4,5", "/none", "last"}, 0, "status CATALOG_NO_MATCH (306)\npage 0 end\n"},
      {{"search", "Daily", "4", "/srv", "*.txt"}, 0, "4 FILE 5 /srv/a.txt\n4 FILE 5 /srv/b.txt\npage 1 end\n"},
      {{"search", "Daily", "4", "-r", "/srv", "d*,c*", "/other", "-"}, 0, "4 FILE 5 /srv/c.bin\n4 FILE 9 /srv/logs/d.txt\npage 1 end\n"},
      {{"search", "Daily", "4", "/srv", "*.none"}, 0, "page 0 end\n"},
      {{"search", "Daily", "4", "last", "/srv", "*.none"}, 0, "status CATALOG_NO_MATCH (306)\npage 0 end\n"},
      {{"browse", "Daily", "7", "/srv"}, 1, ""},
      {{"browse", "Daily", "x", "/srv"}, 2, ""},
      {{"search", "Daily", "4", "/srv"}, 2, ""},
      {{"search", "Daily", "4", "-r"}, 2, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{VAULTCTL_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string out;
    // For "-r" cases args[3] is the flag itself, which still tells the cases apart in the message.
    EXPECT_EQ(RunProgram(argv, &out), c.status) << c.args[0] << " " << c.args[3];
    EXPECT_EQ(out, c.out) << c.args[0] << " " << c.args[3];
  }
}

}  // namespace

namespace {

// What the agent offers, without a vault: on a bare data directory the
// answers that read the global or the agent configuration fail and say why.
TEST(VaultctlAgentFeatures, EveryFeatureOnce) {
  TempDir data, root;
  setenv("AGENT_DATA_DIR", data.path().c_str(), 1);
  setenv("AGENT_SYSTEM_ROOT", root.path().c_str(), 1);
  std::string out;
  // A bare data directory makes some answers fail, so the run exits 1 while still printing one
  // line per feature, 77 in all.
  EXPECT_EQ(RunProgram({VAULTCTL_PROGRAM, "agent-features"}, &out), 1);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 77) << out;
  for (const char* line : {"COMPRESSION (0) = \"BETTER\"\n", "ENCRYPTION (1) = \"NONE\" \"AES256\"\n",
                           "WIN2K8_SYSTEM_STATE (28) =\n", "UNICODE_PASSWORD (11) status -8 (AGENT_FEATURE_UNKNOWN)\n",
                           "UNKNOWN (75) status -8 (AGENT_FEATURE_UNKNOWN)\n",
                           "SCHEDULE_CUSTOM_IDENTIFIERS (5) status 761 (SCHEDULE_FILE_MISSING)\n",
                           "SYSTEM_STATE (76) status 7 (AGENT_FEATURE_NOT_IMPLEMENTED)\n",
                           "ACCESS_CONTROLS (55) failed: CANNOT_LOAD_AGENT_CONFIGURATION (-15)\n",
                           "ALLOW_SYSTEM_STATE (22) failed: message 45/8263\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  }

  VTaskData global(zoze::AgentInfo(data.path() + "/", nullptr).globalConfigFile(), true);
  // With key 9911 set and version 920, the global configuration loads, and ACCESS_CONTROLS now
  // gives "true" instead of failing. The status stays 1 since other answers still fail.
  global.SetString(9911, "/data", true);
  global.SetVersion(920);
  ASSERT_GT(global.SaveToFile(""), 0);
  EXPECT_EQ(RunProgram({VAULTCTL_PROGRAM, "agent-features"}, &out), 1);
  EXPECT_NE(out.find("ACCESS_CONTROLS (55) = \"true\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("LINUX_BMR_SUPPORTED (25) = \"false\"\n"), std::string::npos) << out;
  // Any extra argument is a usage error, status 2.
  EXPECT_EQ(RunProgram({VAULTCTL_PROGRAM, "agent-features", "extra"}, &out), 2);
  unsetenv("AGENT_SYSTEM_ROOT");
  unsetenv("AGENT_DATA_DIR");
}

}  // namespace

namespace {

// bckreq and prescan need no vault: a job file, a data directory and a tree.
TEST(VaultctlPreparation, PreparesARequestAndPrescansItsSelections) {
  TempDir data, tree;
  std::filesystem::create_directories(tree.path() + "/docs");
  clienttest::WriteFile(tree.path() + "/docs/report", "r");
  // report.copy is a hard link to docs/report, so prescan must list both paths together on one
  // line.
  ASSERT_EQ(link((tree.path() + "/docs/report").c_str(), (tree.path() + "/report.copy").c_str()), 0);
  VTaskData job;
  job.SetString(1001, "/backups/");
  job.SetString(1002, "FULL");
  job.SetRaw(1003, "\"" + tree.path() + "/*\"");
  job.SetNumeric(1012, 1);
  job.SetString(1009, "AES256");
  // The job carries the password under key 104; bckreq's output must not show it.
  job.SetString(104, kPassword);
  const std::string jobFile = data.path() + "/Weekly.job";
  ASSERT_GT(job.SaveToFile(jobFile), 0);
  setenv("AGENT_DATA_DIR", data.path().c_str(), 1);

  std::string out;
  ASSERT_EQ(RunProgram({VAULTCTL_PROGRAM, "bckreq", jobFile}, &out, true), 0) << out;
  EXPECT_NE(out.find("safeset Weekly\n"), std::string::npos) << out;
  EXPECT_NE(out.find("select 1 " + tree.path() + "/*\n"), std::string::npos) << out;
  EXPECT_NE(out.find("encryption 9\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(kPassword), std::string::npos);
  // bckreq creates a folder in the data directory named after the job file, without its extension.
  EXPECT_TRUE(std::filesystem::is_directory(data.path() + "/Weekly"));

  // prescan's second argument names the folder it creates, here Other.
  ASSERT_EQ(RunProgram({VAULTCTL_PROGRAM, "prescan", jobFile, "Other"}, &out, true), 0) << out;
  EXPECT_NE(out.find(" " + tree.path() + "/docs/report " + tree.path() + "/report.copy\n"), std::string::npos)
      << out;
  EXPECT_TRUE(std::filesystem::is_directory(data.path() + "/Other"));

  // Without key 1002 the job is refused with status 1; without a job file the command line is
  // wrong, status 2.
  job.DeleteKey(1002);
  ASSERT_GT(job.SaveToFile(jobFile), 0);
  EXPECT_EQ(RunProgram({VAULTCTL_PROGRAM, "bckreq", jobFile}, &out, true), 1);
  EXPECT_EQ(RunProgram({VAULTCTL_PROGRAM, "bckreq"}, &out, true), 2);
  unsetenv("AGENT_DATA_DIR");
}

// The command line is checked whole before any vault is contacted (port 1
// has no vault: a contact would fail with status 1): each mistake is one
// line naming it and status 2; --help prints every command and succeeds.
TEST(VaultctlLocal, CommandLineIsCheckedBeforeConnecting) {
  const std::vector<std::string> vault = {"--vault", "127.0.0.1", "--account", "acme", "--user", "backup"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> argv = {VAULTCTL_PROGRAM};
    argv.insert(argv.end(), vault.begin(), vault.end());
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
  };
  // A password is set so that every case fails on its own mistake rather than on the missing
  // password.
  setenv("VAULTCTL_PASSWORD", "secret", 1);
  const struct {
    std::vector<std::string> argv;
    const char* line;
  } cases[] = {
      {with({"--port", "1", "frobnicate"}), "vaultctl: unknown command \"frobnicate\""},
      {with({"--port", "abc", "features"}), "vaultctl: --port needs a number from 1 to 65535, not \"abc\""},
      {with({"--port", "99999", "features"}), "vaultctl: --port needs a number from 1 to 65535, not \"99999\""},
      {with({"--port", "1", "--timeout-ms", "-5", "features"}), "vaultctl: --timeout-ms needs a number"},
      {with({"--port", "1", "--colour", "red", "features"}), "vaultctl: unknown option --colour"},
      {{VAULTCTL_PROGRAM, "--vault", "127.0.0.1", "--port", "1", "features"}, "vaultctl: features needs --account"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(RunProgram(c.argv, &out, true), 2) << c.line;
    // The message must start the output, and the output must be that one line only.
    EXPECT_EQ(out.rfind(c.line, 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  }
  unsetenv("VAULTCTL_PASSWORD");
  std::string out;
  // With VAULTCTL_PASSWORD unset, an otherwise valid command line is refused before connecting.
  EXPECT_EQ(RunProgram(with({"--port", "1", "features"}), &out, true), 2);
  EXPECT_EQ(out.rfind("vaultctl: set VAULTCTL_PASSWORD", 0), 0u) << out;

  // Every command vaultctl takes must appear somewhere in the help text.
  EXPECT_EQ(RunProgram({VAULTCTL_PROGRAM, "--help"}, &out), 0);
  for (const char* command : {"connect", "register", "create-task", "validate", "safesets", "download-job", "takeover",
                              "pin", "features", "computers", "tasks", "catalogs", "files", "download", "upload",
                              "resync", "lvr", "agent-features", "job-safesets", "browse", "search", "bckreq",
                              "prescan"}) {
    EXPECT_NE(out.find(command), std::string::npos) << command;
  }
}

// vaultsim checks its command line and folders before it starts anything,
// and its sample fixture makes a vault.
TEST(VaultctlLocal, VaultsimRefusesBadInputAndMakesItsSample) {
  TempDir dir;
  const std::string missing = dir / "missing";
  const struct {
    std::vector<std::string> argv;
    int status;
    const char* line;
  } cases[] = {
      {{VAULTSIM_PROGRAM, "serve", dir.path(), dir.path() + ":99999"}, 1, "vaultsim: bad port \"99999\""},
      {{VAULTSIM_PROGRAM, "serve", dir.path(), dir.path() + ":abc"}, 1, "vaultsim: bad port \"abc\""},
      {{VAULTSIM_PROGRAM, "serve", dir.path(), missing}, 1, "vaultsim: " },
      {{VAULTSIM_PROGRAM, "make-keys", missing}, 1, "vaultsim: "},
      {{VAULTSIM_PROGRAM, "make-fixture", missing, dir.path()}, 1, "vaultsim: cannot read "},
      {{VAULTSIM_PROGRAM, "frobnicate"}, 2, "vaultsim: unknown command \"frobnicate\""},
  };
  for (const auto& c : cases) {
    std::string out;
    // Each bad input gives its status and a single line starting with the expected text.
    EXPECT_EQ(RunProgram(c.argv, &out, true), c.status) << c.argv[1];
    EXPECT_EQ(out.rfind(c.line, 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    // Cases that fail on a missing path must show the system's "No such file or directory"
    // message.
    if (c.argv[1] != "frobnicate" && out.find("bad port") == std::string::npos) {
      EXPECT_NE(out.find("No such file or directory"), std::string::npos) << out;
    }
  }
  std::string out;
  EXPECT_EQ(RunProgram({VAULTSIM_PROGRAM, "--help"}, &out), 0);
  EXPECT_NE(out.find("make-fixture"), std::string::npos);

  // The sample fixture's password comes from VAULTSIM_PASSWORD, which is unset again right after.
  setenv("VAULTSIM_PASSWORD", "sample password", 1);
  EXPECT_EQ(RunProgram({VAULTSIM_PROGRAM, "make-fixture", VAULTSIM_SAMPLE, dir.path()}, &out, true), 0) << out;
  unsetenv("VAULTSIM_PASSWORD");
  // The built vault is loaded back from its main folder; its id, password hash and one computer
  // with one task must match the sample.
  vaultsim::Vault sample(dir / "main");
  std::string error;
  ASSERT_TRUE(sample.Load(&error)) << error;
  EXPECT_EQ(sample.GetIdentity().id, "SAMPLE-VAULT-1");
  EXPECT_TRUE(vaultsim::CheckPassword(sample.GetIdentity().passwordHash, "sample password"));
  ASSERT_EQ(sample.Computers().size(), 1u);
  EXPECT_EQ(sample.Computers()[0].tasks.size(), 1u);
}

}  // namespace
