// Simulated Oracle instance behind the database-access layer (oci.h).
//
// One instance serves the whole process. It is either installed by a test or
// host (oci::sim::Install) or loaded on first use from the fixture file named
// by the environment variable ORASIM_FIXTURE, so a plug-in runs unchanged
// against it. Tests and an agent host in the same process see the same
// instance: its journal, its state and its fetch count.
//
// Statements are recognised character for character: each statement the
// Oracle plug-in sends is a fixed text, or a fixed prefix and suffix with a
// value between them (a quoted literal with '' for ', a tablespace
// identifier, a number). Anything else fails with ORA-00900 carrying the
// text, so a changed blank fails a test. Identifiers follow Oracle's rules:
// unquoted names are folded to upper case, "Quoted" names are taken as they
// are, so a mixed-case tablespace sent unquoted is not found (ORA-00959).
//
// Behaviour modelled:
//  - listeners (host:port and their services), users with passwords and the
//    SYSDBA grant: ORA-12541, ORA-12514, ORA-01017, ORA-01031;
//  - the instance: version, instance and database names, open mode, log
//    mode, dump and trace directories, tracefile identifier, server process
//    numbers, other sessions' rows;
//  - tablespaces with datafiles and their backup status: BEGIN BACKUP and END
//    BACKUP with ORA-16000 (read-only database), ORA-01109 (not open),
//    ORA-00959 (unknown tablespace), ORA-01123 (NOARCHIVELOG), ORA-03217
//    (temporary), ORA-01642 (read-only tablespace), ORA-01128 (offline),
//    ORA-01146 (already in backup), ORA-01142 (not in backup), ORA-01031
//    (ALTER in an ordinary session of a user without "dba");
//  - online log groups and archived logs: "ALTER SYSTEM ARCHIVE LOG CURRENT"
//    copies the current group's first member to a new archived log file and
//    makes the next group current (ORA-00258 in NOARCHIVELOG mode);
//  - the control-file trace copy (appended to this session's trace file, at
//    the path the version-specific queries give) and the binary copy
//    (ORA-01580 when its directory is missing);
//  - queries on the dba_ views fail with ORA-01219 on a mounted database;
//    V$DIAG_INFO does not exist before version 11 (ORA-00942);
//  - fault injection, a journal of every attach, session and statement, and a
//    count of fetch round trips (a fetch returns up to the stream's buffer of
//    rows and tells when the result is exhausted, so n rows cost
//    max(1, ceil(n / 50)) fetches).
//
// Not modelled: SQL beyond the recognised statements, transactions and
// commits, character sets and NLS_LANG, real redo content, media recovery,
// several instances or threads of redo, tablespace or datafile changes other
// than backup mode, automatic log switches, password expiry and account
// locks, operating-system authentication, timeouts and lost connections. Any
// user may query every view; sessions of other users are only rows.
//
// Fixture file format (text, one entry a line; blank lines and lines whose
// first non-blank character is "#" are ignored). An entry is a keyword and
// its fields separated by blanks; a field holding blanks, "#" or quotes is
// written in double quotes with \" and \\ as escapes. Paths that do not begin
// with "/" are relative to the fixture file's directory.
//
//   version 19.0.0.0.0                  instance version text
//   instance ORCL                       instance name (SID)
//   database ORCL                       database name (db_name)
//   open_mode "READ WRITE"              READ WRITE, READ ONLY, MOUNTED, ...
//   log_mode ARCHIVELOG                 ARCHIVELOG, NOARCHIVELOG, MANUAL
//   user_dump_dest trace                parameter user_dump_dest
//   diag_trace trace                    trace directory of V$DIAG_INFO
//   tracefile_identifier BKP            parameter; absent = NULL
//   archive_dest archive                where log switches write
//   archive_format %t_%s_%r.arc         %t thread, %s sequence, %r resetlogs
//   resetlogs_id 1000000000
//   scn 2000000                         current system change number
//   spid 4000                           server process number of the next session
//   home oracle/home                    Oracle home
//   oratab etc/oratab                   the oratab file of the fixture tree
//   controlfile oradata/control01.ctl   copied by BACKUP CONTROLFILE TO '...'
//   listener HOST PORT SERVICE...       HOST "@local" = localhost, 127.0.0.1,
//                                       ::1 and this machine's name
//   user NAME PASSWORD [sysdba] [dba]   dba: may ALTER in an ordinary session
//   session PROCESS SPID [TRACEID]      another session's v$session/v$process row
//   tablespace NAME CONTENTS STATUS     PERMANENT|UNDO|TEMPORARY, ONLINE|OFFLINE|"READ ONLY"
//   datafile PATH [backup]              of the tablespace above; backup = ACTIVE
//   loggroup GROUP SEQUENCE STATUS FIRST_CHANGE   CURRENT, ACTIVE, INACTIVE, UNUSED
//   member PATH                         of the log group above
//   archived SEQUENCE FIRST_CHANGE COMPLETION NAME
//                                       NAME "-" = NULL; COMPLETION is
//                                       2026-12-01T10:00:00Z, -3d or -12h
//                                       (relative to loading), or @EPOCH
//   fault N[+] ORA-NNNNN STATEMENT      the Nth (N+: Nth and later) execution
//                                       of STATEMENT (rest of the line; a
//                                       final "*" matches a prefix) fails
//
// Tablespace names are stored as Oracle stores them (MixedCase stays mixed).
// Datafiles are numbered 1, 2, ... in the order they appear.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace oci::sim {

// Environment variable naming the fixture file.
inline constexpr const char* kFixtureVariable = "ORASIM_FIXTURE";
// Listener host that stands for every name of this machine.
inline constexpr const char* kLocalHost = "@local";

struct Listener {
  std::string host;
  int port = 1521;
  std::vector<std::string> services;
};

struct User {
  std::string name;
  std::string password;
  bool sysdba = false;
  bool dba = false;
};

struct Datafile {
  int number = 0;  // file#; 0 = assign the next free number
  std::string path;
  bool inBackup = false;  // v$backup status ACTIVE
};

struct Tablespace {
  std::string name;
  std::string contents = "PERMANENT";
  std::string status = "ONLINE";
  std::vector<Datafile> datafiles;
};

struct LogGroup {
  int group = 0;
  int64_t sequence = 0;
  std::string status = "INACTIVE";
  int64_t firstChange = 0;
  std::vector<std::string> members;
};

struct ArchivedLog {
  std::optional<std::string> name;  // NULL when nullopt
  int64_t sequence = 0;
  int64_t firstChange = 0;
  std::time_t completion = 0;
};

// A row of v$session joined with v$process.
struct SessionRow {
  std::string process;  // client process number
  std::string spid;     // server process number
  std::string traceid;  // empty = NULL
};

struct Fault {
  std::string statement;  // exact text, or a prefix when `prefix`
  bool prefix = false;
  int nth = 1;            // 1 = the first matching execution
  bool andLater = false;  // also every later one
  int code = 0;           // ORA number
  int seen = 0;           // matching executions so far
};

struct State {
  std::string version = "19.0.0.0.0";
  std::string instanceName = "ORCL";
  std::string dbName = "ORCL";
  std::string openMode = "READ WRITE";
  std::string logMode = "ARCHIVELOG";
  std::string userDumpDest;
  std::string diagTrace;
  std::optional<std::string> tracefileIdentifier;
  std::string archiveDest;
  std::string archiveFormat = "%t_%s_%r.arc";
  int64_t resetlogsId = 1000000000;
  int64_t scn = 2000000;
  int nextSpid = 4000;
  std::string oracleHome;
  std::string oratab;
  std::vector<std::string> controlFiles;
  std::vector<Listener> listeners;
  std::vector<User> users;
  std::vector<SessionRow> sessions;  // other sessions; live ones are added
  std::vector<Tablespace> tablespaces;
  std::vector<LogGroup> logGroups;
  std::vector<ArchivedLog> archivedLogs;
  std::vector<Fault> faults;
};

// A failing fixture file: the file, the line and what is wrong.
class FixtureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

State ParseFixture(const std::string& text, const std::string& baseDirectory);
State LoadFixture(const std::string& path);
std::string FormatFixture(const State& state);
void SaveFixture(const State& state, const std::string& path);

struct JournalEntry {
  enum Kind { Attach, Session, Logoff, Statement };
  Kind kind = Statement;
  std::string text;  // connect string, user (with " AS SYSDBA"), or statement
  int code = 0;      // 0 success, else the ORA number raised
  int session = 0;   // session id, 0 before a session
};

// One result column and the rows of a statement.
struct Column {
  std::string name;
  bool number = false;
  size_t elementSize = 0;  // bytes for one value, terminating zero included
};
struct Cell {
  bool null = false;
  std::string text;
  int64_t number = 0;
};
struct Result {
  std::vector<Column> columns;
  std::vector<std::vector<Cell>> rows;
};

class Instance {
 public:
  explicit Instance(State state = State());

  // ---- used by the access layer ----
  // Throws oci::Error (ORA-12162, 12541, 12514).
  void Attach(const std::string& connectString);
  // Returns the session id; throws oci::Error (ORA-01017, 01031).
  int BeginSession(const std::string& user, const std::string& password, bool sysdba);
  void EndSession(int session);
  // Runs one statement of a session; throws oci::Error.
  Result Run(int session, const std::string& statement);
  void CountFetch();

  // ---- inspection and control, for tests and hosts ----
  State Snapshot() const;
  void Update(const std::function<void(State&)>& change);
  void InjectFault(const Fault& fault);
  // Names of the tablespaces with at least one datafile in backup mode.
  std::vector<std::string> TablespacesInBackup() const;
  std::vector<JournalEntry> Journal() const;
  // The texts of the executed statements only, in order.
  std::vector<std::string> Statements() const;
  void ClearJournal();
  uint64_t Fetches() const;
  void ResetFetches();
  // The trace file a session's BACKUP CONTROLFILE TO TRACE writes.
  std::string TraceFilePath(int session) const;
  // Writes every datafile, online log member and named archived log that is
  // missing, with a recognisable first line, creating directories.
  void CreateFiles() const;

 private:
  struct Live {
    int id;
    std::string user;
    bool sysdba;
    bool dba;
    SessionRow row;
  };
  Result RunLocked(const Live& session, const std::string& statement);
  const Live* FindSession(int id) const;
  std::string TraceFilePathLocked(const Live& session) const;
  void Record(JournalEntry::Kind kind, const std::string& text, int code, int session);

  mutable std::mutex mutex_;
  State state_;
  std::vector<Live> live_;
  int nextSession_ = 1;
  std::vector<JournalEntry> journal_;
  uint64_t fetches_ = 0;
};

// The instance of the process: the installed one, else the one loaded from
// ORASIM_FIXTURE (once); null when there is neither. Throws oci::Error when
// the fixture cannot be loaded.
std::shared_ptr<Instance> Current();
// Installs an instance for the process (null uninstalls; the next Current()
// then reads ORASIM_FIXTURE again).
void Install(std::shared_ptr<Instance> instance);

// A realistic fixture tree for demonstrations, written under `directory`:
// oradata with datafiles of SYSTEM and USERS, the read-only HISTORY and the
// mixed-case "AppData" (and TEMP), three log groups of two members,
// archived logs, trace and archive directories, an Oracle home whose "dbs"
// holds initORCL.ora, orapwORCL and the link spfileORCL.ora, an oratab
// file, and the fixture file orasim.fixture. Listener: "@local" port 1521,
// service ORCL; user SYS with the given password and SYSDBA. Returns the
// fixture file's path.
struct DemoOptions {
  std::string sysPassword;
  std::string version = "19.0.0.0.0";
  std::string sid = "ORCL";
};
std::string WriteDemoFixture(const std::string& directory, const DemoOptions& options);

}  // namespace oci::sim
