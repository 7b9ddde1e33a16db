// The factory in process, and the built oracle.so end to end: loaded by the
// agent host on the demonstration fixture, with the backup-mode hook.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "oracle/backup_adapter.h"
#include "oracle/plugin_factory.h"
#include "oracle/test_support.h"
#include "platform/oci/simulator.h"
#include "platform/plugins/agent_services.h"

using namespace OraclePlugin;
namespace fs = std::filesystem;

namespace {

// Checks the factory's fixed answers, that each delete method accepts null, and that deleteRestore
// ignores its pointer; 8 is never dereferenced because the method body is empty.
TEST(PluginFactory, Operations) {
  OraclePluginFactory factory;
  EXPECT_EQ(factory.factoryVersion(), 2);
  EXPECT_STREQ(factory.getPluginVersion(), "9.41.1020");
  EXPECT_EQ(factory.getVersion(), nullptr);
  EXPECT_EQ(factory.getDisplayName(), nullptr);
  EXPECT_EQ(factory.newRestore(), nullptr);
  EXPECT_EQ(factory.newConfig(), nullptr);
  EXPECT_EQ(factory.newBrowseRestore(), nullptr);
  factory.deleteBackup(nullptr);
  factory.deleteBrowse(nullptr);
  factory.deleteSelectionList(nullptr);
  factory.deleteConfig(nullptr);
  factory.deleteRestore(reinterpret_cast<Plugins::IRestore*>(8));  // ignored

  // newBackup must return the concrete OracleBackupAdapter.
  Plugins::IBackup* backup = factory.newBackup();
  ASSERT_NE(dynamic_cast<OracleBackupAdapter*>(backup), nullptr);
  factory.deleteBackup(backup);
  Plugins::IBrowse* browse = factory.newBrowse();
  factory.deleteBrowse(browse);
  Plugins::ISelectionList* list = factory.newSelectionList();
  factory.deleteSelectionList(list);

  // The trace sink may be absent.
  factory.initializeTrace(nullptr, nullptr);
  factory.terminateTrace();
}

TEST(PluginFactory, LogServiceTurnsLoggingOnAndOff) {
  // The logger is process-wide, so it is saved here and restored at the end to leave other tests
  // theirs.
  I18NMessage::Logger* previous = I18NMessage::Message::s_defaultLogger;
  oracle_test::RecordingLogger logger;
  Plugins::SimpleLogService log(&logger);
  OraclePluginFactory factory;
  factory.initialize(&log);
  I18NMessage::Message::LogMsg(6181, "ORACLE", I18NMessage::SEVERITY_INFO);
  // One record shows that initialize installed the logger through setLogService.
  EXPECT_EQ(logger.records.size(), 1u);
  factory.setLogService(nullptr);
  EXPECT_EQ(I18NMessage::Message::s_defaultLogger, nullptr);
  I18NMessage::Message::LogMsg(6181, "ORACLE", I18NMessage::SEVERITY_INFO);
  // Still one record: with the logger cleared, the second message reaches no logger.
  EXPECT_EQ(logger.records.size(), 1u);
  I18NMessage::Message::s_defaultLogger = previous;
}

// Runs the command through the shell with standard error merged into the output. status receives
// the exit code, or -1 when the command did not exit normally. When popen fails the output is
// empty and status keeps its value.
std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) output.append(buffer, n);
  int rc = pclose(p);
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return output;
}

// Wraps s in single quotes for the shell; s must hold no single quote, which would end the
// quoting.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

TEST(OracleSharedObject, ExportsUnmangledEntryPoints) {
  int status = 0;
  std::string symbols = RunCommand("nm -D --defined-only " + Quote(ORACLE_SO), &status);
  ASSERT_EQ(status, 0) << symbols;
  // nm -D prints "address T name" for defined text symbols; the surrounding space and newline make
  // this a whole-name match, so a longer name such as "getFactory2x" would not count.
  for (const char* name : {"getFactory2", "checkPluginVersion", "getPluginVersion", "main"})
    EXPECT_NE(symbols.find(std::string(" T ") + name + "\n"), std::string::npos) << name;
}

// The common library goes whole into the plug-in, its C routines under
// their own names.
TEST(OracleSharedObject, ExportsTheAesNiRoutines) {
  int status = 0;
  std::string symbols = RunCommand("nm -D --defined-only " + Quote(ORACLE_SO), &status);
  ASSERT_EQ(status, 0) << symbols;
  // The same whole-name match as above, applied to the common library's C routines.
  for (const char* name : {"aes_encrypt_key256", "aes_decrypt_key256", "aesni_cbc_decrypt_once",
                           "aesni_cbc_encrypt_once", "aesni_cbc_encrypt_4_blocks", "find_minimum_aes_blocks",
                           "aes_cbc_encrypt_x1_blocks", "aes_cbc_encrypt_x2_blocks", "aes_cbc_encrypt_x3_blocks",
                           "aes_cbc_encrypt_x4_blocks"})
    EXPECT_NE(symbols.find(std::string(" T ") + name + "\n"), std::string::npos) << name;
}

// The names the outside libraries and the agent bind to stay exported (the
// runtime's callbacks and the namespace table, the message library's
// switches, a generated protobuf class); the copies of standard-library and
// Boost templates that the compiler emitted into the plug-in do not.
TEST(OracleSharedObject, ExportsTheLibraryButNotTemplateCopies) {
  int status = 0;
  std::istringstream symbols(RunCommand("nm -D --defined-only " + Quote(ORACLE_SO), &status));
  ASSERT_EQ(status, 0) << symbols.str();
  std::set<std::string> names;
  // Reads each line as address, type and name, keeping only the names.
  for (std::string address, type, name; symbols >> address >> type >> name;) names.insert(name);
  for (const char* name : {"soap_getelement", "soap_putelement", "namespaces",
                           "_ZN11I18NMessage7Message15s_defaultLoggerE", "_ZN11I18NMessage6Logger16s_loggingEnabledE",
                           "_ZN16catalog_protobuf12AgentVersion5ClearEv"})
    EXPECT_EQ(names.count(name), 1u) << name;
  // No exported name may start with the mangled prefixes of std, __gnu_cxx or boost entities;
  // rfind(prefix, 0) is a starts-with test.
  for (const std::string& name : names)
    for (const char* prefix : {"_ZNSt", "_ZNKSt", "_ZSt", "_ZTISt", "_ZN9__gnu_cxx", "_ZN5boost", "_ZNK5boost",
                               "_ZTIN5boost", "_ZTVN5boost"})
      EXPECT_NE(name.rfind(prefix, 0), 0u) << name;
}

TEST(OracleSharedObject, VersionExports) {
  // RTLD_LOCAL keeps the plug-in's symbols out of the global namespace for later loads.
  void* so = dlopen(ORACLE_SO, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(so, nullptr) << dlerror();
  auto check = reinterpret_cast<int (*)(const char*)>(dlsym(so, "checkPluginVersion"));
  auto version = reinterpret_cast<const char* (*)()>(dlsym(so, "getPluginVersion"));
  ASSERT_TRUE(check && version);
  // Null gives -1; otherwise the result follows compare_minor. Equal major and minor give 0
  // whatever follows, so "9.41.7" matches; an older version gives a negative result and a newer
  // one a positive result.
  EXPECT_EQ(check(nullptr), -1);
  EXPECT_EQ(check("9.41.1020"), 0);
  EXPECT_EQ(check("9.41.7"), 0);
  EXPECT_LT(check("9.40"), 0);
  EXPECT_GT(check("10.0"), 0);
  EXPECT_STREQ(version(), "9.41.1020");
  dlclose(so);
}

// The demonstration fixture, a token file and the agent host with the hook.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The password is unique to the process, so the test can check that it never appears in the
    // output.
    password = "pw" + std::to_string(getpid());
    oci::sim::DemoOptions options;
    options.sysPassword = password;
    fixture = oci::sim::WriteDemoFixture(dir.path() + "/sim", options);
    tokens = dir.path() + "/tokens";
    std::ofstream(tokens) << "1201 = $ORA$:ORCL\n12110 = localhost\n12120 = ORCL\n12130 = SYS\n"
                          << "12140 protected = " << password << "\n402 = 1\n";
    // The token file holds the password in the clear, so only its owner may read or write it.
    fs::permissions(tokens, fs::perms::owner_read | fs::perms::owner_write);
    events = dir.path() + "/events";
  }
  std::string Host(const std::string& extra, int* status) {
    // Every path is single-quoted. The fixture and oratab locations reach the host through the
    // environment, and events is the hook's argument, the file from which the tests read the order
    // of SQL statements and reads.
    std::string command = "ORASIM_FIXTURE=" + Quote(fixture) + " AGENT_ORATAB=" + Quote(dir.path() + "/sim/etc/oratab") +
                          " " + Quote(AGENT_HOST_PROGRAM) + " --plugin " + Quote(ORACLE_SO) + " --tokens " +
                          Quote(tokens) + " --backup --output " + Quote(dir.path() + "/out") + " --hook " +
                          Quote(ORACLE_HOOK) + " --hook-arg " + Quote(events) + " " + extra;
    return RunCommand(command, status);
  }
  std::vector<std::string> Events() {
    std::vector<std::string> lines;
    std::ifstream in(events);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Returns the index of the first line at or after from that starts with prefix, or npos when
  // there is none.
  static size_t Find(const std::vector<std::string>& lines, const std::string& prefix, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return i;
    return std::string::npos;
  }

  oracle_test::TempDir dir;
  std::string password, fixture, tokens, events;
};

TEST_F(EndToEnd, HotBackupThroughTheAgentHost) {
  int status = -1;
  // The selection list names the database (token 1201).
  std::string out = Host("--selection", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("selection: include \"$ORA$:ORCL\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("final check: 17 files"), std::string::npos) << out;
  EXPECT_NE(out.find("none left in backup mode"), std::string::npos) << out;
  // The password must never reach the host's output.
  EXPECT_EQ(out.find(password), std::string::npos);

  std::vector<std::string> ev = Events();
  const std::string data = dir.path() + "/sim/oradata/ORCL/";
  // Each online tablespace: BEGIN, its datafiles, END.
  for (auto [ts, files] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"\"AppData\"", {"appdata01.dbf"}}, {"SYSAUX", {"sysaux01.dbf"}}, {"SYSTEM", {"system01.dbf"}},
           {"UNDOTBS1", {"undotbs01.dbf"}}, {"USERS", {"users01.dbf", "users02.dbf"}}}) {
    // Each datafile read must fall strictly between its tablespace's BEGIN BACKUP and END BACKUP.
    size_t begin = Find(ev, "SQL ALTER TABLESPACE " + ts + " BEGIN BACKUP");
    size_t end = Find(ev, "SQL ALTER TABLESPACE " + ts + " END BACKUP");
    ASSERT_NE(begin, std::string::npos) << ts;
    ASSERT_NE(end, std::string::npos) << ts;
    for (const auto& f : files) {
      size_t read = Find(ev, "READ " + data + f);
      EXPECT_TRUE(begin < read && read < end) << f;
    }
  }
  // history01.dbf is checked only for presence, not for its position.
  size_t history = Find(ev, "READ " + data + "history01.dbf");
  size_t lastEnd = Find(ev, "SQL ALTER TABLESPACE USERS END BACKUP");
  size_t sw = Find(ev, "SQL ALTER SYSTEM ARCHIVE LOG CURRENT");
  size_t redo = Find(ev, "READ " + data + "redo01a.log");
  size_t arch = Find(ev, "READ " + dir.path() + "/sim/archive/1_43_");
  size_t arch45 = Find(ev, "READ " + dir.path() + "/sim/archive/1_45_");
  size_t trace = Find(ev, "READ " + dir.path() + "/sim/diag/trace/");
  size_t copy = Find(ev, "READ " + dir.path() + "/sim/oracle/product/home/BACKUP_ORCL_CONTROLFILE_HOSTSET.CTL");
  size_t init = Find(ev, "READ " + dir.path() + "/sim/oracle/product/home/dbs/initORCL.ora");
  size_t pw = Find(ev, "READ " + dir.path() + "/sim/oracle/product/home/dbs/orapwORCL");
  size_t spfile = Find(ev, "READ " + dir.path() + "/sim/config/spfileORCL.ora");
  for (size_t i : {history, lastEnd, sw, redo, arch, arch45, trace, copy, init, pw, spfile})
    ASSERT_NE(i, std::string::npos) << out;
  // The required order after the last END BACKUP: log switch, online redo, archived logs 43 then
  // 45, the trace copy of the control file, the binary copy, then the init file.
  EXPECT_LT(lastEnd, sw);
  EXPECT_LT(sw, redo);
  EXPECT_LT(redo, arch);
  EXPECT_LT(arch, arch45);
  EXPECT_LT(arch45, trace);
  EXPECT_LT(trace, copy);
  EXPECT_LT(copy, init);
  // Directories come last, each after every file.
  size_t firstDir = std::find(ev.begin(), ev.end(), "READ " + dir.path() + "/sim") - ev.begin();
  ASSERT_LT(firstDir, ev.size());
  for (size_t i = firstDir; i != std::string::npos && i < ev.size(); ++i) {
    if (ev[i].rfind("READ ", 0) != 0) continue;
    EXPECT_TRUE(fs::is_directory(ev[i].substr(5))) << ev[i];
  }
  // The directories also come after the init, password and parameter files.
  EXPECT_GT(firstDir, std::max({init, pw, spfile}));
  // The binary control-file copy must be gone after the run, while out mirrors each absolute
  // source path, as for users02.dbf.
  EXPECT_FALSE(fs::exists(dir.path() + "/sim/oracle/product/home/BACKUP_ORCL_CONTROLFILE_HOSTSET.CTL"));
  EXPECT_TRUE(fs::exists(dir.path() + "/out" + dir.path() + "/sim/oradata/ORCL/users02.dbf"));
}

TEST_F(EndToEnd, StoppedEarlyLeavesNothingInBackupMode) {
  // The summary tells the abort's clean-up from the destructor's.
  const std::pair<const char*, const char*> stops[] = {
      {"--spec '$ORA$:ORCL' --abort-after 3", "none left in backup mode (ended by the backup's own calls)"},
      {"--spec '$ORA$:ORCL' --drop-after 3", "none left in backup mode (SYSAUX ended by the adapter's destruction)"},
  };
  for (const auto& [stop, summary] : stops) {
    SCOPED_TRACE(stop);
    int status = -1;
    std::string out = Host(stop, &status);
    // Stopping early is not a failure: the host exits with 0 either way.
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find(summary), std::string::npos) << out;
  }
}

// Datafile names with "..", one through a link: the plug-in names the files
// the database uses, and the host copies every one of them.
TEST_F(EndToEnd, NamesClimbingUpNameTheDatabasesFiles) {
  const std::string data = dir.path() + "/sim/oradata/ORCL";
  fs::create_directories(data + "/deep/er");
  fs::create_symlink(data + "/deep/er", dir.path() + "/sim/link");
  // climb01.dbf lies in ORCL and climb02.dbf in deep, where the two fixture names lead once they
  // are resolved on the file system.
  std::ofstream(data + "/climb01.dbf") << "climb one\n";
  std::ofstream(data + "/deep/climb02.dbf") << "climb two\n";
  // link/.. is oradata/ORCL/deep on the file system, not sim.
  std::ofstream(fixture, std::ios::app) << "tablespace CLIMB PERMANENT ONLINE\n"
                                        << "datafile oradata/ORCL/deep/../climb01.dbf\n"
                                        << "datafile link/../climb02.dbf\n";
  int status = -1;
  std::string out = Host("--spec '$ORA$:ORCL'", &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("none left in backup mode"), std::string::npos) << out;
  std::vector<std::string> ev = Events();
  for (const std::string& file : {data + "/climb01.dbf", data + "/deep/climb02.dbf"}) {
    EXPECT_NE(Find(ev, "READ " + file), std::string::npos) << file;
    EXPECT_TRUE(fs::exists(dir.path() + "/out" + file)) << file;
  }
  for (const auto& line : ev) {
    if (line.rfind("READ ", 0) == 0) {
      // Every read path is resolved, so none keeps a "/.." component.
      EXPECT_EQ(line.find("/.."), std::string::npos) << line;
    }
  }
}

TEST_F(EndToEnd, FailureIsReportedAsCachedError) {
  // Injects ORA-01146 on SYSAUX's BEGIN BACKUP; the run must exit with 1 and still leave nothing
  // in backup mode.
  std::ofstream(fixture, std::ios::app) << "fault 1 ORA-01146 ALTER TABLESPACE SYSAUX BEGIN BACKUP\n";
  int status = -1;
  std::string out = Host("--spec '$ORA$:ORCL'", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("cached error (module 86, severity 2): message 6387: The Oracle backup failed"), std::string::npos)
      << out;
  // The cause the plug-in logged comes first, with its text.
  EXPECT_LT(out.find("agent-host: plug-in error, message "), out.find("cached error")) << out;
  EXPECT_NE(out.find("none left in backup mode"), std::string::npos) << out;
}

// A selection that names no configured database: the plug-in logs only the
// failure, and the host names the selection and the databases configured.
TEST_F(EndToEnd, SelectionOfNoConfiguredDatabaseNamesItsCause) {
  // Selects "orcl" in lower case while the configured database is "ORCL", so the selection matches
  // no configured connection.
  std::ofstream(tokens) << "1201 = $ORA$:orcl\n12110 = localhost\n12120 = ORCL\n12130 = SYS\n"
                        << "12140 protected = " << password << "\n";
  int status = -1;
  std::string out = Host("--selection --log " + Quote(dir.path() + "/messages.log"), &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("cached error (module 86, severity 2): message 6387: The Oracle backup failed; see the "
                     "messages before this one.\nagent-host: backup: the selection handed out, \"$ORA$:orcl\", "
                     "cannot start: no connection of the database \"orcl\" is configured (configured: \"ORCL\")\n"),
            std::string::npos)
      << out;
  // What the plug-in logs stays its own: the start, the failure, the totals.
  std::ifstream log(dir.path() + "/messages.log");
  std::string ids;
  // Keeps each log line only up to " C=", so every entry reduces to its message ID part, such as
  // <M ID="6179".
  for (std::string line; std::getline(log, line);) ids += line.substr(0, line.find(" C=")) + "\n";
  // Exactly these five messages in this order; none of them names the configuration problem, which
  // only the host reports.
  EXPECT_EQ(ids, "<M ID=\"6179\"\n<M ID=\"8900\"\n<M ID=\"6387\"\n<M ID=\"6181\"\n<M ID=\"6182\"\n");
}

}  // namespace
