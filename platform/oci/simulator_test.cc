/*
 * Tests the simulated Oracle instance through its public calls only. Each test builds a Fixture: a
 * small State is made into its own Instance, CreateFiles writes its files and a SYSDBA session
 * begins. The test then sends statement texts and checks the returned rows, the ORA codes, the
 * journal, State snapshots and the files on disk. The statement constants repeat the plug-in's
 * texts blank for blank, because the simulator matches statements character for character and
 * answers any other text with ORA-00900. No test installs an instance for the process, and each
 * Fixture has its own temporary directory, so the tests share no state.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/client/testutil_test.h"
#include "platform/oci/oci.h"
#include "platform/oci/simulator.h"

namespace fs = std::filesystem;
using oci::sim::Instance;
using oci::sim::State;

namespace {

// The runs of several blanks are part of the recognised text, so reformatting any of these strings
// turns a passing case into ORA-00900.
const std::string kTablespaces =
    "SELECT DISTINCT t.tablespace_name  FROM dba_tablespaces t WHERE t.contents <> 'TEMPORARY' ORDER BY "
    "t.tablespace_name";
// A prefix only: a test appends the literal's body and its closing quote, doubling quotes inside,
// so kDatafiles + "A''B'" asks for the tablespace A'B.
const std::string kDatafiles = "SELECT f.name  FROM v$tablespace t, v$datafile f WHERE t.ts# = f.ts#   AND t.name = '";
const std::string kAnyLocked =
    "SELECT COUNT(*)  FROM dba_data_files d, v$backup b WHERE b.file# = d.file_id   AND b.status = 'ACTIVE'";
// kLocked extends kAnyLocked with a tablespace condition, so both count datafiles in backup mode,
// over every tablespace or over one.
const std::string kLocked = kAnyLocked + "   AND d.tablespace_name = '";
// Head and tail around a bare tablespace name; the count is 1 when the tablespace is READ ONLY or
// not ONLINE, as for HISTORY and OLD.
const std::string kReadOnlyHead = "SELECT COUNT(*)  FROM dba_tablespaces WHERE tablespace_name = '";
const std::string kReadOnlyTail = "'   AND (   (status = 'READ ONLY')        OR (status <> 'ONLINE'))";
const std::string kCurrentMembers =
    "SELECT member  FROM v$logfile logfile, v$log log WHERE logfile.group# = log.group#   AND log.status = "
    "'CURRENT'";
// The lowest sequence of any group that is not UNUSED, as text, or 'n/a' when there is none.
const std::string kLowest = "SELECT NVL(TO_CHAR(MIN(sequence#)), 'n/a') FROM v$log WHERE status <> 'UNUSED'";
// The sequence goes in twice without quotes, so the simulator must read a number there; "1 OR 1=1"
// is expected to fail with 904 instead of matching extra rows.
std::string ArchiveList(const std::string& seq) {
  return "SELECT arch.name  FROM v$archived_log arch WHERE arch.sequence# >= " + seq +
         "   AND arch.first_change# >= (SELECT MAX(first_change#)                                FROM "
         "v$archived_log                               WHERE sequence# = " +
         seq + ")";
}
const std::string kDiagInfo = "SELECT VALUE FROM V$DIAG_INFO WHERE NAME = 'Default Trace File'";
// Builds user_dump_dest/db_name_ora_spid[_traceid].trc for the calling session; the path uses
// db_name, not the instance name.
const std::string kTracePath9 =
    "SELECT u_dump.value   ||        '/' ||       db_name.value  || '_ora_' ||       v$process.spid ||       "
    "NVL2(v$process.traceid,            '_' || v$process.traceid, NULL) ||       '.trc'  FROM v$parameter u_dump "
    "      CROSS JOIN v$parameter db_name       CROSS JOIN v$process       CROSS JOIN v$session WHERE u_dump.name "
    " = 'user_dump_dest'   AND db_name.name = 'db_name'   AND v$session.audsid = sys_context('userenv', "
    "'sessionid')   AND v$process.addr = v$session.paddr";
const std::string kDumpDest = "SELECT value  FROM v$parameter WHERE name = 'user_dump_dest'";
// A test appends a client process number and "%'", either the other session's or getpid() for the
// live one.
const std::string kSpid = "SELECT p.spid  FROM v$session s, v$process p WHERE s.paddr = p.addr   AND s.process LIKE '";
// Yields 0 while tracefile_identifier is NULL and 1 once it is set.
const std::string kHasTraceId =
    "SELECT 0  FROM v$parameter WHERE name = 'tracefile_identifier'   AND value IS NULL UNION SELECT 1  FROM "
    "v$parameter WHERE name = 'tracefile_identifier'   AND value IS NOT NULL";
const std::string kTraceId = "SELECT value  FROM v$parameter WHERE name = 'tracefile_identifier'";
const std::string kBinaryCopy = "ALTER DATABASE      BACKUP CONTROLFILE      TO '";
const std::string kBinaryCopyTail = "'      REUSE";

using clienttest::TempDir;

// A small database: SYSTEM, USERS (one file in backup), the read-only
// HISTORY, the offline OLD, the mixed-case "MixedCase", TEMP.
State SmallState(const std::string& dir) {
  // Datafiles are numbered in order of appearance: SYSTEM gets 1, and USERS gets 2 and 3, which is
  // why CreateFiles writes "DATAFILE 3" into users02.dbf.
  State st;
  st.userDumpDest = dir + "/udump";
  st.diagTrace = dir + "/diag";
  st.archiveDest = dir + "/arch";
  st.oracleHome = dir + "/home";
  // The local listener is only on 1522, so localhost with the default port 1521 is refused with
  // 12541, while dbhost takes 1521.
  st.listeners.push_back({"dbhost", 1521, {"ORCL"}});
  st.listeners.push_back({oci::sim::kLocalHost, 1522, {"ORCL", "OTHER"}});
  // SYS may connect AS SYSDBA and may ALTER; SCOTT has neither grant, so it may read but not
  // change anything.
  st.users.push_back({"SYS", "s3cret", true, true});
  st.users.push_back({"SCOTT", "tiger", false, false});
  // Another session's row. kSpid finds it under its process number, and the Fixture's own session
  // takes spid 4000 from the default nextSpid.
  st.sessions.push_back({"99999999", "2000", ""});
  // Number 0 lets the instance assign file numbers; `backup` puts every file of the tablespace
  // into backup mode.
  auto ts = [&](std::string name, std::string contents, std::string status, std::vector<std::string> files,
                bool backup = false) {
    oci::sim::Tablespace t{name, contents, status, {}};
    for (auto& f : files) t.datafiles.push_back({0, dir + "/data/" + f, backup});
    st.tablespaces.push_back(t);
  };
  ts("SYSTEM", "PERMANENT", "ONLINE", {"system01.dbf"});
  ts("USERS", "PERMANENT", "ONLINE", {"users01.dbf", "users02.dbf"});
  ts("HISTORY", "PERMANENT", "READ ONLY", {"hist01.dbf"});
  ts("OLD", "PERMANENT", "OFFLINE", {"old01.dbf"});
  ts("MixedCase", "PERMANENT", "ONLINE", {"mixed01.dbf"});
  // LOCKED starts in backup mode, so TablespacesInBackup() begins as {"LOCKED"} and kAnyLocked
  // counts 1.
  ts("LOCKED", "PERMANENT", "ONLINE", {"locked01.dbf"}, true);
  // TEMP is left out of kTablespaces by its contents and refused BEGIN BACKUP with 3217, but it is
  // counted in dba_tablespaces (7 rows).
  ts("TEMP", "TEMPORARY", "ONLINE", {"temp01.dbf"});
  // Group 2 is current at sequence 12. Group 3 is UNUSED, so kLowest starts at 11, and the first
  // log switch gives group 3 sequence 13.
  st.logGroups.push_back({1, 11, "INACTIVE", 1000, {dir + "/log/redo1a.log", dir + "/log/redo1b.log"}});
  st.logGroups.push_back({2, 12, "CURRENT", 2000, {dir + "/log/redo2a.log", dir + "/log/redo2b.log"}});
  st.logGroups.push_back({3, 0, "UNUSED", 0, {dir + "/log/redo3a.log"}});
  // Completion times are 20, 10 and 1 days back, so "sysdate - 7" selects the first two and
  // "sysdate - 0" all three.
  std::time_t now = std::time(nullptr);
  st.archivedLogs.push_back({dir + "/arch/1_9.arc", 9, 800, now - 20 * 86400});
  // A NULL name; the helpers show it as "<null>".
  st.archivedLogs.push_back({std::nullopt, 10, 900, now - 10 * 86400});
  // ArchiveList("11") also needs first_change >= 1000, the largest for sequence 11, so only 1_11
  // passes; with "9" the bound is 800 and all three pass.
  st.archivedLogs.push_back({dir + "/arch/1_11.arc", 11, 1000, now - 86400});
  return st;
}

// dir is declared first: its path exists before the constructor body uses it, and it outlives db.
// The session is never ended.
struct Fixture {
  TempDir dir;
  std::shared_ptr<Instance> db;
  int session = 0;

  // `change` edits the State before the Instance is built. CreateFiles gives the log switch and
  // the control-file copy their source files. The user name "sys" matches SYS, because user names
  // are compared without case.
  explicit Fixture(const std::function<void(State&)>& change = nullptr) {
    State st = SmallState(dir.path());
    if (change) change(st);
    db = std::make_shared<Instance>(st);
    db->CreateFiles();
    session = db->BeginSession("sys", "s3cret", true);
  }
  oci::sim::Result Run(const std::string& sql) { return db->Run(session, sql); }
  // Turns an oci::Error into its ORA number and success into 0; other exceptions still propagate.
  int Code(const std::string& sql) {
    try {
      Run(sql);
      return 0;
    } catch (const oci::Error& e) {
      return e.code();
    }
  }
  // Reads only the text field, so the checks on COUNT(*) results expect number cells to carry
  // their text as well.
  std::vector<std::string> Texts(const std::string& sql) {
    std::vector<std::string> out;
    for (const auto& row : Run(sql).rows) out.push_back(row[0].null ? "<null>" : row[0].text);
    return out;
  }
};

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// Every case runs in order on one session, so state carries from case to case. "users" is folded
// to USERS, which is already in backup (1146), and the second END BACKUP finds nothing in backup
// (1142).
TEST(SimulatorTest, StatementTable) {
  Fixture f;
  const std::string d = f.dir.path();
  struct Case {
    std::string sql;
    std::vector<std::string> rows;  // expected first-column texts
    int code;                       // expected ORA error, 0 for success
  };
  const Case cases[] = {
      {"SELECT version FROM v$instance", {"19.0.0.0.0"}, 0},
      {"SELECT instance_name FROM v$instance", {"ORCL"}, 0},
      {"SELECT open_mode FROM v$database", {"READ WRITE"}, 0},
      {"SELECT name FROM v$database", {"ORCL"}, 0},
      {"SELECT log_mode  FROM v$database", {"ARCHIVELOG"}, 0},
      {"SELECT log_mode FROM v$database", {}, 900},  // one blank missing
      {"select name from v$database", {}, 900},
      {"DROP TABLESPACE USERS", {}, 900},
      {kLowest, {"11"}, 0},
      {kTablespaces, {"HISTORY", "LOCKED", "MixedCase", "OLD", "SYSTEM", "USERS"}, 0},
      {kDatafiles + "USERS'", {d + "/data/users01.dbf", d + "/data/users02.dbf"}, 0},
      {kDatafiles + "MixedCase'", {d + "/data/mixed01.dbf"}, 0},
      {kDatafiles + "MIXEDCASE'", {}, 0},
      {kDatafiles + "A'B'", {}, 1756},
      {kCurrentMembers, {d + "/log/redo2a.log", d + "/log/redo2b.log"}, 0},
      {ArchiveList("11"), {d + "/arch/1_11.arc"}, 0},
      {ArchiveList("9"), {d + "/arch/1_9.arc", "<null>", d + "/arch/1_11.arc"}, 0},
      {ArchiveList("120"), {}, 0},
      {ArchiveList("1 OR 1=1"), {}, 904},
      {"SELECT name from v$archived_log WHERE completion_time < sysdate - 7", {d + "/arch/1_9.arc", "<null>"}, 0},
      {"SELECT name from v$archived_log WHERE completion_time < sysdate - 0",
       {d + "/arch/1_9.arc", "<null>", d + "/arch/1_11.arc"},
       0},
      {"SELECT name from v$archived_log WHERE completion_time < sysdate - 999999999999999999", {}, 0},
      {kAnyLocked, {"1"}, 0},
      {kLocked + "LOCKED'", {"1"}, 0},
      {kLocked + "USERS'", {"0"}, 0},
      {kReadOnlyHead + "HISTORY" + kReadOnlyTail, {"1"}, 0},
      {kReadOnlyHead + "OLD" + kReadOnlyTail, {"1"}, 0},
      {kReadOnlyHead + "USERS" + kReadOnlyTail, {"0"}, 0},
      {"SELECT COUNT(*) FROM v$instance", {"1"}, 0},
      {"SELECT COUNT(*) FROM dba_tablespaces", {"7"}, 0},
      {"SELECT COUNT(*) FROM no_such_view", {}, 942},
      {kDumpDest, {d + "/udump"}, 0},
      {kHasTraceId, {"0"}, 0},
      {kTraceId, {"<null>"}, 0},
      {kSpid + "99999999%'", {"2000"}, 0},
      {kSpid + std::to_string(getpid()) + "%'", {"4000"}, 0},
      {kDiagInfo, {d + "/diag/ORCL_ora_4000.trc"}, 0},
      {kTracePath9, {d + "/udump/ORCL_ora_4000.trc"}, 0},
      {"ALTER TABLESPACE USERS BEGIN BACKUP", {}, 0},
      {"ALTER TABLESPACE users BEGIN BACKUP", {}, 1146},
      {"ALTER TABLESPACE USERS END BACKUP", {}, 0},
      {"ALTER TABLESPACE USERS END BACKUP", {}, 1142},
      {"ALTER TABLESPACE NOPE BEGIN BACKUP", {}, 959},
      {"ALTER TABLESPACE MixedCase BEGIN BACKUP", {}, 959},
      {"ALTER TABLESPACE \"MixedCase\" BEGIN BACKUP", {}, 0},
      {"ALTER TABLESPACE \"MixedCase\" END BACKUP", {}, 0},
      {"ALTER TABLESPACE A'B BEGIN BACKUP", {}, 2142},
      {"ALTER TABLESPACE \"\" BEGIN BACKUP", {}, 2142},
      {"ALTER TABLESPACE HISTORY BEGIN BACKUP", {}, 1642},
      {"ALTER TABLESPACE OLD BEGIN BACKUP", {}, 1128},
      {"ALTER TABLESPACE TEMP BEGIN BACKUP", {}, 3217},
      {"ALTER TABLESPACE  USERS BEGIN BACKUP", {}, 2142},
      {"ALTER DATABASE BACKUP CONTROLFILE TO TRACE", {}, 0},
      {kBinaryCopy + d + "/BACKUP_ORCL_CONTROLFILE_S1.CTL" + kBinaryCopyTail, {}, 0},
      {kBinaryCopy + d + "/missing/x.ctl" + kBinaryCopyTail, {}, 1580},
      {"ALTER SYSTEM ARCHIVE LOG CURRENT", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    if (c.code != 0) {
      EXPECT_EQ(f.Code(c.sql), c.code);
      continue;
    }
    auto result = f.Run(c.sql);
    std::vector<std::string> got;
    // Number columns are shown from their number field, so "1" here comes from an integer, not
    // from text.
    for (const auto& row : result.rows)
      got.push_back(row[0].null ? "<null>" : (result.columns[0].number ? std::to_string(row[0].number) : row[0].text));
    EXPECT_EQ(got, c.rows);
  }
  // The journal holds every statement in order, failed ones with their code.
  auto journal = f.db->Journal();
  // One Session entry, then one per case. Attach is never called, so there is no Attach entry;
  // failed statements are journalled too.
  ASSERT_EQ(journal.size(), std::size(cases) + 1);  // the session first
  EXPECT_EQ(journal[0].kind, oci::sim::JournalEntry::Session);
  EXPECT_EQ(journal[0].text, "sys AS SYSDBA");
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(journal[i + 1].text, cases[i].sql);
    EXPECT_EQ(journal[i + 1].code, cases[i].code);
  }
}

TEST(SimulatorTest, UnknownStatementCarriesItsText) {
  Fixture f;
  try {
    f.Run("SELECT version  FROM v$instance");
    FAIL();
  } catch (const oci::Error& e) {
    EXPECT_EQ(e.code(), 900);
    // The message ends with a newline, and the error keeps the exact statement text for
    // diagnostics.
    EXPECT_EQ(e.message(), "ORA-00900: invalid SQL statement\n");
    EXPECT_EQ(e.statement(), "SELECT version  FROM v$instance");
  }
}

TEST(SimulatorTest, BackupModeIsVisibleInState) {
  Fixture f;
  EXPECT_EQ(f.db->TablespacesInBackup(), std::vector<std::string>{"LOCKED"});
  f.Run("ALTER TABLESPACE \"MixedCase\" BEGIN BACKUP");
  f.Run("ALTER TABLESPACE LOCKED END BACKUP");
  // Backup state changes only through statements, and TablespacesInBackup lists the name as
  // stored, with its mixed case.
  EXPECT_EQ(f.db->TablespacesInBackup(), std::vector<std::string>{"MixedCase"});
  EXPECT_EQ(f.Texts(kLocked + "MixedCase'"), std::vector<std::string>{"1"});
}

TEST(SimulatorTest, DatabaseStateRefusals) {
  struct Case {
    const char* name;
    std::function<void(State&)> change;
    std::string sql;
    int code;
  };
  const Case cases[] = {
      {"read-only begin", [](State& s) { s.openMode = "READ ONLY"; }, "ALTER TABLESPACE USERS BEGIN BACKUP", 16000},
      {"read-only end", [](State& s) { s.openMode = "READ ONLY"; }, "ALTER TABLESPACE LOCKED END BACKUP", 16000},
      {"read-only switch", [](State& s) { s.openMode = "READ ONLY WITH APPLY"; }, "ALTER SYSTEM ARCHIVE LOG CURRENT",
       16000},
      {"noarchivelog begin", [](State& s) { s.logMode = "NOARCHIVELOG"; }, "ALTER TABLESPACE USERS BEGIN BACKUP",
       1123},
      {"noarchivelog switch", [](State& s) { s.logMode = "NOARCHIVELOG"; }, "ALTER SYSTEM ARCHIVE LOG CURRENT", 258},
      {"mounted dba view", [](State& s) { s.openMode = "MOUNTED"; }, kTablespaces, 1219},
      {"mounted begin", [](State& s) { s.openMode = "MOUNTED"; }, "ALTER TABLESPACE USERS BEGIN BACKUP", 1109},
      {"diag view before 11", [](State& s) { s.version = "10.2.0.5.0"; }, kDiagInfo, 942},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Fixture per case, so one case's changed mode or version cannot leak into the next.
    Fixture f(c.change);
    EXPECT_EQ(f.Code(c.sql), c.code);
  }
}

TEST(SimulatorTest, LoginRefusals) {
  Fixture f;
  auto code = [&](auto fn) {
    try {
      fn();
      return 0;
    } catch (const oci::Error& e) {
      return e.code();
    }
  };
  // The port defaults to 1521, and host and service names match without case; an empty host or a
  // port that is not a number gives 12162.
  EXPECT_EQ(code([&] { f.db->Attach("//dbhost/ORCL"); }), 0);
  EXPECT_EQ(code([&] { f.db->Attach("dbhost:1521/ORCL"); }), 0);
  EXPECT_EQ(code([&] { f.db->Attach("//DBHOST:1521/orcl"); }), 0);
  EXPECT_EQ(code([&] { f.db->Attach("//localhost:1522/OTHER"); }), 0);
  EXPECT_EQ(code([&] { f.db->Attach("//127.0.0.1:1522/ORCL"); }), 0);
  EXPECT_EQ(code([&] { f.db->Attach("//localhost/ORCL"); }), 12541);
  EXPECT_EQ(code([&] { f.db->Attach("//db1:1521/ORCL"); }), 12541);
  EXPECT_EQ(code([&] { f.db->Attach("//dbhost/XE"); }), 12514);
  EXPECT_EQ(code([&] { f.db->Attach("//dbhost/"); }), 12514);
  EXPECT_EQ(code([&] { f.db->Attach("//dbhost:15x/ORCL"); }), 12162);
  EXPECT_EQ(code([&] { f.db->Attach("///ORCL"); }), 12162);
  EXPECT_EQ(code([&] { f.db->BeginSession("SYS", "wrong", true); }), 1017);
  EXPECT_EQ(code([&] { f.db->BeginSession("nobody", "s3cret", false); }), 1017);
  // Passwords are compared exactly, unlike user names, so TIGER fails.
  EXPECT_EQ(code([&] { f.db->BeginSession("SCOTT", "TIGER", false); }), 1017);
  // The password is accepted, but SCOTT lacks SYSDBA, so the code is 1031 rather than 1017.
  EXPECT_EQ(code([&] { f.db->BeginSession("scott", "tiger", true); }), 1031);
  int scott = 0;
  EXPECT_EQ(code([&] { scott = f.db->BeginSession("scott", "tiger", false); }), 0);
  // An ordinary session without "dba" may read but not change.
  EXPECT_EQ(code([&] { f.db->Run(scott, "SELECT name FROM v$database"); }), 0);
  EXPECT_EQ(code([&] { f.db->Run(scott, "ALTER TABLESPACE USERS BEGIN BACKUP"); }), 1031);
  f.db->EndSession(scott);
  // A session that has ended can no longer run statements.
  EXPECT_EQ(code([&] { f.db->Run(scott, "SELECT name FROM v$database"); }), 3114);
}

TEST(SimulatorTest, InjectedFaultHitsTheNthExecution) {
  Fixture f;
  oci::sim::Fault fault;
  fault.statement = "SELECT name FROM v$database";
  // nth counts matching executions; without andLater only the second one fails, and the third
  // succeeds again.
  fault.nth = 2;
  fault.code = 3113;
  f.db->InjectFault(fault);
  EXPECT_EQ(f.Code("SELECT name FROM v$database"), 0);
  EXPECT_EQ(f.Code("SELECT name FROM v$database"), 3113);
  EXPECT_EQ(f.Code("SELECT name FROM v$database"), 0);

  oci::sim::Fault prefix;
  prefix.statement = "ALTER TABLESPACE ";
  prefix.prefix = true;
  prefix.nth = 1;
  prefix.andLater = true;
  prefix.code = 1146;
  // The injected code replaces the statement's effect, so neither USERS nor SYSTEM enters backup.
  f.db->InjectFault(prefix);
  EXPECT_EQ(f.Code("ALTER TABLESPACE USERS BEGIN BACKUP"), 1146);
  EXPECT_EQ(f.Code("ALTER TABLESPACE SYSTEM BEGIN BACKUP"), 1146);
  EXPECT_TRUE(f.db->TablespacesInBackup() == std::vector<std::string>{"LOCKED"});
}

TEST(SimulatorTest, LogSwitchArchivesTheCurrentGroup) {
  Fixture f;
  const std::string d = f.dir.path();
  f.Run("ALTER SYSTEM ARCHIVE LOG CURRENT");
  State st = f.db->Snapshot();
  const auto& last = st.archivedLogs.back();
  ASSERT_TRUE(last.name);
  // The name comes from archive_format %t_%s_%r: thread 1, sequence 12, resetlogs 1000000000. The
  // content is copied from the first member of group 2.
  EXPECT_EQ(*last.name, d + "/arch/1_12_1000000000.arc");
  EXPECT_EQ(last.sequence, 12);
  EXPECT_EQ(Slurp(*last.name), "ORASIM ONLINE LOG GROUP 2 SEQUENCE 12\n");
  EXPECT_EQ(st.logGroups[1].status, "INACTIVE");
  EXPECT_EQ(st.logGroups[2].status, "CURRENT");
  EXPECT_EQ(st.logGroups[2].sequence, 13);
  EXPECT_EQ(f.Texts(kCurrentMembers), std::vector<std::string>{d + "/log/redo3a.log"});
  EXPECT_EQ(f.Texts(ArchiveList("12")), std::vector<std::string>{d + "/arch/1_12_1000000000.arc"});
  // Wraps around to group 1.
  f.Run("ALTER SYSTEM ARCHIVE LOG CURRENT");
  EXPECT_EQ(f.db->Snapshot().logGroups[0].sequence, 14);
  EXPECT_EQ(f.Texts(kLowest), std::vector<std::string>{"12"});
}

TEST(SimulatorTest, LogSwitchWithoutArchiveDirectoryChangesNothing) {
  Fixture f;
  f.db->Update([&](State& s) { s.archiveDest = f.dir.path() + "/no/such/dir"; });
  // A missing archive directory fails the switch before any change, so group 2 stays current and
  // no archived log is added.
  EXPECT_EQ(f.Code("ALTER SYSTEM ARCHIVE LOG CURRENT"), 16038);
  EXPECT_EQ(f.db->Snapshot().logGroups[1].status, "CURRENT");
  EXPECT_EQ(f.db->Snapshot().archivedLogs.size(), 3u);
}

TEST(SimulatorTest, ControlFileCopiesAreWrittenWhereTheQueriesSay) {
  struct Case {
    const char* version;
    std::string query;
    std::string file;  // relative to the fixture directory
  };
  // The version decides which query names the trace file. Version 19 uses diag_trace, 11.2 the
  // kTracePath9 path with db_name PROD, and 8.1.7 only the dump directory, whose query cannot be
  // compared with a whole path.
  const Case cases[] = {
      {"19.0.0.0.0", kDiagInfo, "/diag/ORCL_ora_4000_BKP.trc"},
      {"11.2.0.4.0", kTracePath9, "/udump/PROD_ora_4000_BKP.trc"},
      {"8.1.7.4.0", kDumpDest, "/udump/ORCL_ora_4000_BKP.trc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    Fixture f([&](State& s) {
      s.version = c.version;
      s.dbName = "PROD";
      s.tracefileIdentifier = "BKP";
    });
    const std::string d = f.dir.path();
    f.Run("ALTER DATABASE BACKUP CONTROLFILE TO TRACE");
    std::string trace = Slurp(d + c.file);
    EXPECT_NE(trace.find("CREATE CONTROLFILE REUSE DATABASE \"PROD\""), std::string::npos);
    EXPECT_NE(trace.find("'" + d + "/data/users02.dbf'"), std::string::npos);
    if (c.query != kDumpDest) {
      EXPECT_EQ(f.Texts(c.query), std::vector<std::string>{d + c.file});
    }
    EXPECT_EQ(f.Texts(kTraceId), std::vector<std::string>{"BKP"});
    EXPECT_EQ(f.Texts(kHasTraceId), std::vector<std::string>{"1"});
  }
  Fixture f;
  const std::string copy = f.dir.path() + "/home/it's.ctl";
  fs::create_directories(f.dir.path() + "/home");
  // The doubled quote in the literal becomes one quote in the file name.
  f.Run(kBinaryCopy + f.dir.path() + "/home/it''s.ctl" + kBinaryCopyTail);
  EXPECT_EQ(Slurp(copy).rfind("ORASIM CONTROLFILE ORCL", 0), 0u);
}

TEST(SimulatorTest, CreateFilesWritesRecognisableFiles) {
  Fixture f;
  const std::string d = f.dir.path();
  // File number 3, group 1 sequence 11 and thread 1 sequence 9 follow from SmallState's order and
  // values.
  EXPECT_EQ(Slurp(d + "/data/users02.dbf"), "ORASIM DATAFILE 3 TABLESPACE USERS\n");
  EXPECT_EQ(Slurp(d + "/log/redo1b.log"), "ORASIM ONLINE LOG GROUP 1 SEQUENCE 11\n");
  EXPECT_EQ(Slurp(d + "/arch/1_9.arc"), "ORASIM ARCHIVED LOG THREAD 1 SEQUENCE 9\n");
}

TEST(SimulatorTest, QuotedNamesWithQuotesAndBlanks) {
  Fixture f([](State& s) {
    s.tablespaces.push_back({"A'B", "PERMANENT", "ONLINE", {{0, "/data/ab01.dbf", false}}});
    s.tablespaces.push_back({"my data", "PERMANENT", "ONLINE", {{0, "/data/my01.dbf", false}}});
  });
  // Inside a literal the quote is doubled; sent undoubled, the same name gives 1756.
  EXPECT_EQ(f.Texts(kDatafiles + "A''B'"), std::vector<std::string>{"/data/ab01.dbf"});
  EXPECT_EQ(f.Code("ALTER TABLESPACE \"A'B\" BEGIN BACKUP"), 0);
  EXPECT_EQ(f.Code("ALTER TABLESPACE \"my data\" BEGIN BACKUP"), 0);
  EXPECT_EQ(f.Texts(kLocked + "A''B'"), std::vector<std::string>{"1"});
  EXPECT_EQ(f.Code(kLocked + "A'B'"), 1756);
  EXPECT_EQ(f.Code("ALTER TABLESPACE \"A\"B\" END BACKUP"), 2142);
  // The order follows the State's tablespace order: LOCKED first, then the two added by `change`.
  EXPECT_EQ(f.db->TablespacesInBackup(), (std::vector<std::string>{"LOCKED", "A'B", "my data"}));
}
