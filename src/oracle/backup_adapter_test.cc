/*
 * Exercises OracleBackupAdapter end to end against an in-memory Oracle instance. The fixture lays
 * out an oratab, parameter files and an spfile reached through a link, then sets a connection.
 * Walk starts the adapter and keeps calling getNextBackupObject, snapshotting each object with the
 * tablespaces in backup mode at that moment. The tests check four things. First, the order of
 * files and then directories, and the ALTER statements the walk issues. Second, that failures,
 * aborts, destruction and restarts end backup mode and remove the control-file copy. Third,
 * archived-log deletion and path resolution. Fourth, the adapter's agent-facing calls.
 */
#include "oracle/backup_adapter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <set>

#include "oracle/oracle_connector.h"
#include "oracle/plugin_exception.h"
#include "oracle/test_support.h"
#include "platform/client/sysfile.h"
#include "platform/plugins/agent_services.h"

using namespace OraclePlugin;
using oracle_test::SimTest;
using oracle_test::WriteText;
namespace fs = std::filesystem;

namespace {

// Snapshot Next takes of one handed-out object, so that later checks do not depend on adapter
// state that moves on.
struct Object {
  std::string name;       // as handed out (perhaps cut)
  std::string full;       // the record's path
  std::vector<std::string> inBackup;  // tablespaces in backup mode at that moment
  // Result of canProcess on the full record path, asked right after hand-out; the walk tests
  // expect 1 for every object.
  int canProcess = 0;
};

// Fixture owning the token config, log and progress sinks the adapter is initialized with; the
// adapter is rebuilt by each Start and destroyed by reset.
class BackupAdapterTest : public SimTest {
 public:
  // The notes.txt file sits among the parameter files but the expected walk never lists it, and
  // the spfile lives outside home so only its link is in dbs.
  void SetUp() override {
    SimTest::SetUp();
    home = dir.path() + "/home";
    WriteText(dir.path() + "/oratab", "ORCL:" + home + ":N\n");
    WriteText(home + "/dbs/initORCL.ora", "db_name=ORCL\n");
    WriteText(home + "/dbs/orapwORCL", "pw");
    WriteText(home + "/dbs/notes.txt", "not a parameter file");
    WriteText(dir.path() + "/cfg/spfileORCL.ora", "spfile");
    // Relative link target: from home/dbs, "../.." climbs to the temporary dir, so the link
    // reaches dir/cfg/spfileORCL.ora, which is the path the walk is expected to name.
    fs::create_symlink("../../cfg/spfileORCL.ora", home + "/dbs/spfileORCL.ora");
    // Token 1201 gets the same selection string the walks pass as spec.
    config.Set(1201, "$ORA$:ORCL");
    Connection(0, "ORCL", "SYS", "s3cret");
  }
  // The adapter goes first, so its destruction runs before the base fixture tears down; the tests
  // show that destruction ends backup mode and logs off.
  void TearDown() override {
    adapter.reset();
    SimTest::TearDown();
  }
  // Slot k offsets each connection token base by k; OpenSelection relies on two slots naming the
  // same database, where slot 0 wins.
  void Connection(int k, const std::string& db, const std::string& user, const std::string& password) {
    config.Set(kTokenComputer + k, "localhost");
    config.Set(kTokenDatabase + k, db);
    config.Set(kTokenUser + k, user);
    config.Set(kTokenPassword + k, password, true);
  }
  // Every call builds a fresh adapter; the safeset SET1 reappears in the control-file copy name
  // BACKUP_ORCL_CONTROLFILE_SET1.CTL.
  void Start() {
    adapter = std::make_unique<OracleBackupAdapter>();
    adapter->initialize(&config, &log, &progress);
    request.safeset = "SET1";
    adapter->backupInit(&request);
  }
  // One call; false at the end.
  bool Next(bool first, Object* out, unsigned maxName = 4096) {
    // length goes in as the longest name allowed and comes back as the handed-out name's size;
    // name and record are filled by the adapter.
    std::string* name = nullptr;
    unsigned length = maxName;
    full_pth* record = nullptr;
    if (!adapter->getNextBackupObject(first, spec.c_str(), &name, &length, &record)) return false;
    out->name = *name;
    EXPECT_EQ(length, name->size());
    // The record keeps the whole path even when the name was cut to length, so checks and
    // canProcess use this, not name.
    out->full = record->blocks.at(0).path;
    // Taken before the next call, so it shows exactly what was in backup mode while this object
    // was out.
    out->inBackup = db->TablespacesInBackup();
    Plugins::ObjectInfo* info = nullptr;
    out->canProcess = adapter->canProcess(out->full.c_str(), &info);
    return true;
  }
  // stopAfter 0 means walk to the end; a positive k stops after k objects, leaving the walk
  // mid-way, possibly with a tablespace still in backup mode.
  std::vector<Object> Walk(long stopAfter = 0, unsigned maxName = 4096) {
    Start();
    std::vector<Object> objects;
    Object o;
    for (bool first = true; Next(first, &o, maxName); first = false) {
      objects.push_back(o);
      if (stopAfter && static_cast<long>(objects.size()) == stopAfter) break;
    }
    return objects;
  }
  // Keeps only statements starting with ALTER, in the order issued; rfind at position 0 is a
  // prefix test.
  std::vector<std::string> Alters() {
    std::vector<std::string> out;
    for (const auto& s : db->Statements())
      if (s.rfind("ALTER", 0) == 0) out.push_back(s);
    return out;
  }
  // Example: D("data/ab01.dbf") gives the temporary dir path followed by "/data/ab01.dbf".
  std::string D(const std::string& rel) { return dir.path() + "/" + rel; }
  // The copy path is home, then BACKUP_, the database name, _CONTROLFILE_, the safeset and .CTL;
  // every run must leave it gone.
  bool ControlCopyLeft() { return fs::exists(home + "/BACKUP_ORCL_CONTROLFILE_SET1.CTL"); }
  // The instance the sweeps start from: the small one of the fixture, or
  // the demonstration instance (UseDemoInstance).
  oci::sim::State Initial() { return demo_ ? *demo_ : BaseState(); }
  // Must run before Initial or Install in a sweep: it loads the demo fixture with the fixture's
  // SYS password, then points home and the oratab path at it.
  void UseDemoInstance() {
    oci::sim::DemoOptions options;
    options.sysPassword = "s3cret";
    demo_ = oci::sim::LoadFixture(oci::sim::WriteDemoFixture(D("demo"), options));
    home = demo_->oracleHome;
    OraclePlugin::testing::SetOratabPath(demo_->oratab);
  }
  // Empty until UseDemoInstance, which makes Initial fall back to BaseState.
  std::optional<oci::sim::State> demo_;
  // A record with the database's error text, and none without a number.
  void ExpectLoggedReason() {
    bool oracleError = false;
    for (const auto& r : logger.records) {
      // Any record carrying an ORA- code counts as the database's own error text.
      oracleError |= r.find("ORA-") != std::string::npos;
      // No record may start with message ID 0.
      EXPECT_EQ(r.rfind("<M ID=\"0\"", 0), std::string::npos) << r;
    }
    EXPECT_TRUE(oracleError);
  }

  // Starts as the fixture's home and is replaced by the demo home in UseDemoInstance.
  std::string home;
  std::string spec = "$ORA$:ORCL";
  Plugins::TokenFileConfig config;
  Plugins::SimpleLogService log{&logger};
  Plugins::CountingProgress progress;
  req request;
  // Owned here; reset destroys the adapter, and the tests use that as the deletion-without-abort
  // case.
  std::unique_ptr<OracleBackupAdapter> adapter;

  void SweepFailures();
  void SweepStops();
};

TEST_F(BackupAdapterTest, WalkNamesEveryFileInOrderWithBackupModeAroundDatafiles) {
  std::vector<Object> objects = Walk();
  std::vector<std::string> names;
  for (const auto& o : objects) names.push_back(o.name);

  std::string copy = home + "/BACKUP_ORCL_CONTROLFILE_SET1.CTL";
  // Expected order: datafiles by path, the current redo log, the two archived logs, a slot for the
  // trace file, the control-file copy, init file, password file and the spfile's link target.
  std::vector<std::string> files = {
      D("data/ab01.dbf"),    D("data/hist01.dbf"),  D("data/mixed01.dbf"), D("data/old01.dbf"),
      D("data/system01.dbf"), D("data/users01.dbf"), D("data/users02.dbf"), D("log/redo3a.log"),
      D("arch/1_11.arc"),    D("arch/1_12_1000000000.arc"),
      "trace copy",          copy,                  home + "/dbs/initORCL.ora",
      home + "/dbs/orapwORCL", D("cfg/spfileORCL.ora")};
  // Asserted first because names[10] is read next.
  ASSERT_GE(names.size(), files.size());
  // The session's trace file, written by BACKUP CONTROLFILE TO TRACE.
  EXPECT_EQ(names[10].rfind(D("diag/"), 0), 0u) << names[10];
  EXPECT_EQ(fs::path(names[10]).extension(), ".trc");
  files[10] = names[10];
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + files.size()), files);

  // Then every directory above them, each once, parents first.
  std::vector<std::string> dirs(names.begin() + files.size(), names.end());
  EXPECT_TRUE(std::is_sorted(dirs.begin(), dirs.end()));
  EXPECT_EQ(std::set<std::string>(dirs.begin(), dirs.end()).size(), dirs.size());
  for (const char* d : {"data", "log", "arch", "diag", "home", "home/dbs", "cfg"})
    EXPECT_NE(std::find(dirs.begin(), dirs.end(), D(d)), dirs.end()) << d;
  // The temporary dir itself is listed, since every file lies somewhere below it.
  EXPECT_NE(std::find(dirs.begin(), dirs.end(), dir.path()), dirs.end());

  // Each online tablespace's datafiles were named while it, and only it,
  // was in backup mode; read-only and offline ones never were.
  std::map<std::string, std::vector<std::string>> expected = {
      {"ab01.dbf", {"A'B"}},     {"hist01.dbf", {}},        {"mixed01.dbf", {"MixedCase"}}, {"old01.dbf", {}},
      {"system01.dbf", {"SYSTEM"}}, {"users01.dbf", {"USERS"}}, {"users02.dbf", {"USERS"}}};
  for (const auto& o : objects) {
    std::string base = fs::path(o.name).filename();
    if (expected.count(base))
      EXPECT_EQ(o.inBackup, expected[base]) << o.name;
    else
      EXPECT_TRUE(o.inBackup.empty()) << o.name;
    EXPECT_EQ(o.canProcess, 1) << o.name;
  }
  // Each online tablespace gets BEGIN then END before the next one starts. A'B and MixedCase are
  // double-quoted while SYSTEM and USERS are bare. The log switch, trace and control-file copy
  // follow, and the copy statement's odd spacing is matched verbatim.
  EXPECT_EQ(Alters(), (std::vector<std::string>{
                          "ALTER TABLESPACE \"A'B\" BEGIN BACKUP", "ALTER TABLESPACE \"A'B\" END BACKUP",
                          "ALTER TABLESPACE \"MixedCase\" BEGIN BACKUP", "ALTER TABLESPACE \"MixedCase\" END BACKUP",
                          "ALTER TABLESPACE SYSTEM BEGIN BACKUP", "ALTER TABLESPACE SYSTEM END BACKUP",
                          "ALTER TABLESPACE USERS BEGIN BACKUP", "ALTER TABLESPACE USERS END BACKUP",
                          "ALTER SYSTEM ARCHIVE LOG CURRENT", "ALTER DATABASE BACKUP CONTROLFILE TO TRACE",
                          "ALTER DATABASE      BACKUP CONTROLFILE      TO '" + copy + "'      REUSE"}));
  // After a complete walk nothing is in backup mode, the copy is already deleted, no error is
  // cached and the connection is closed.
  EXPECT_TRUE(db->TablespacesInBackup().empty());
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_FALSE(adapter->HasCachedError());
  EXPECT_EQ(adapter->state(), OracleBackupAdapter::STATE_COMPLETE);
  EXPECT_FALSE(adapter->connector()->m_connected);
  // Each of these three messages appears exactly once per full walk.
  EXPECT_EQ(logger.Count(8900), 1u);
  EXPECT_EQ(logger.Count(8905), 1u);
  EXPECT_EQ(logger.Count(8909), 1u);
}

TEST_F(BackupAdapterTest, NameCutToLengthKeepsRecordPath) {
  // With maxName 10 only the first object is taken, its name cut to the first 10 bytes of the
  // datafile path.
  std::vector<Object> objects = Walk(1, 10);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].name, D("data/ab01.dbf").substr(0, 10));
  EXPECT_EQ(objects[0].full, D("data/ab01.dbf"));
}

// The record handed out is made afresh for every object: what the agent
// changed in the last one (another name block, a field) does not stay.
TEST_F(BackupAdapterTest, EveryRecordStartsAfresh) {
  // The record is changed by hand between two calls; every changed field must be back to its
  // default in the second record.
  Start();
  std::string* name = nullptr;
  full_pth* record = nullptr;
  unsigned length = 4096;
  ASSERT_TRUE(adapter->getNextBackupObject(true, spec.c_str(), &name, &length, &record));
  const std::string first = record->blocks.at(0).path;
  record->blocks[0].kind = 7;
  record->blocks[0].path += "/tail";
  record->blocks.emplace_back().path = "/second";
  record->attributes = 5;
  record->changed.year = 1999;
  // Reset because the first call overwrote length with the first name's size, which would
  // otherwise cut the second name.
  length = 4096;
  ASSERT_TRUE(adapter->getNextBackupObject(false, spec.c_str(), &name, &length, &record));
  ASSERT_EQ(record->blocks.size(), 1u);
  EXPECT_NE(record->blocks[0].path, first);
  EXPECT_EQ(record->blocks[0].path, *name);
  // Defaults of a fresh record: kind 0, the namespace from sidf_get_ns, no attributes or date,
  // flags 0x8000, valid 1.
  EXPECT_EQ(record->blocks[0].kind, 0u);
  EXPECT_EQ(record->blocks[0].ns, sidf_get_ns());
  EXPECT_EQ(record->attributes, 0u);
  EXPECT_EQ(record->changed.year, 0);
  EXPECT_EQ(record->flags, 0x8000u);
  EXPECT_EQ(record->valid, 1);
  // returnedFiles keeps every name handed out, in order.
  EXPECT_EQ(adapter->returnedFiles(), (std::vector<std::string>{first, *name}));
}

// The agent may ask about any name handed out so far, not only the last
// one, in any order; a name never handed out stays refused.
TEST_F(BackupAdapterTest, EveryNameHandedOutIsAcceptedInAnyOrder) {
  // Checks run while the walk is still going, object by object.
  Start();
  std::vector<std::string> names;
  Object o;
  Plugins::ObjectInfo* info = nullptr;
  for (bool first = true; Next(first, &o); first = false) {
    names.push_back(o.full);
    // An earlier name, halfway along: after five objects names[2], the third, is asked again.
    const std::string& earlier = names[names.size() / 2];
    EXPECT_EQ(adapter->canProcess(earlier.c_str(), &info), 1) << earlier;
    // One byte more or one byte less is refused, so acceptance is by exact match against the
    // handed-out list.
    EXPECT_EQ(adapter->canProcess((o.full + "x").c_str(), &info), 0) << o.full;
    EXPECT_EQ(adapter->canProcess(o.full.substr(0, o.full.size() - 1).c_str(), &info), 0) << o.full;
    EXPECT_EQ(o.canProcess, 1) << o.full;
  }
  ASSERT_GT(names.size(), 10u);
  // After the walk, the whole list is asked again in reverse.
  for (auto it = names.rbegin(); it != names.rend(); ++it) EXPECT_EQ(adapter->canProcess(it->c_str(), &info), 1) << *it;
  EXPECT_EQ(adapter->canProcess(D("data/never.dbf").c_str(), &info), 0);
  EXPECT_EQ(adapter->isSelectionMatch(names.front().c_str(), "x", 2), 1);
}

// Every directory above a named file, and nothing else, follows the files
// in byte order: names of rooted and relative directories, folders named
// again after others, and a second walk of the same adapter alike.
TEST_F(BackupAdapterTest, DirectoriesAreEveryLevelAboveTheNamedFiles) {
  // Adds archived logs in two folders and a subfolder, and gives the first datafile a relative
  // path, to test directory listing for both kinds of path.
  oci::sim::State st = BaseState();
  const std::time_t now = std::time(nullptr);
  st.archivedLogs.push_back({D("arch/d0/1_100.arc"), 100, 5000, now});
  st.archivedLogs.push_back({D("arch/d1/sub/1_101.arc"), 101, 5100, now});
  st.archivedLogs.push_back({D("arch/d0/1_102.arc"), 102, 5200, now});
  st.archivedLogs.push_back({D("arch/d1/1_103.arc"), 103, 5300, now});
  Install(st);
  db->Update([](oci::sim::State& s) { s.tablespaces[0].datafiles[0].path = "rel/sub/system01.dbf"; });
  // Collects every ancestor directory short of the root; "rel/sub/system01.dbf" gives rel/sub and
  // rel, since the parent of rel is empty.
  auto above = [](const std::vector<std::string>& names) {
    std::set<std::string> out;
    for (const std::string& n : names)
      for (fs::path p = fs::path(n).parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
        out.insert(p.string());
    return out;
  };
  Start();
  // The second pass calls Next with first true on the same adapter, without Start, so the adapter
  // must restart its walk from the beginning.
  for (int walk = 0; walk < 2; ++walk) {
    SCOPED_TRACE(walk);
    std::vector<std::string> names;
    Object o;
    for (bool first = true; Next(first, &o); first = false) names.push_back(o.full);
    EXPECT_FALSE(adapter->HasCachedError());
    const std::set<std::string> dirs = above(names);
    EXPECT_TRUE(dirs.count("rel/sub") && dirs.count(D("arch/d1/sub")));
    ASSERT_GT(names.size(), dirs.size());
    // Everything before the last dirs.size() names is taken as a file, and no file may also appear
    // as a directory.
    const std::vector<std::string> files(names.begin(), names.end() - static_cast<long>(dirs.size()));
    for (const std::string& f : files) EXPECT_EQ(dirs.count(f), 0u) << f;
    // The tail must equal the sorted set, so directories come in byte order with each one once.
    EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<long>(dirs.size()), names.end()),
              std::vector<std::string>(dirs.begin(), dirs.end()));
  }
}

// Phase messages by token 402.
TEST_F(BackupAdapterTest, PhaseMessagesFollowToken402) {
  // datafile and archive are the expected counts of the datafile-phase messages and of message
  // 8902; absent and "1" log the datafile phase, "2" logs neither.
  struct Case {
    const char* value;  // null: absent
    size_t datafile, archive;
  } cases[] = {{nullptr, 1, 0}, {"1", 1, 1}, {"2", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "absent");
    if (c.value)
      config.Set(402, c.value);
    else
      config.Erase(402);
    // Each case clears the log and destroys the old adapter before installing a fresh state, so
    // counts belong to this walk alone.
    logger.records.clear();
    adapter.reset();
    Install(BaseState());
    Walk();
    EXPECT_EQ(logger.Count(8901), c.datafile);
    EXPECT_EQ(logger.Count(8903), c.datafile);
    EXPECT_EQ(logger.Count(8904), c.datafile);
    EXPECT_EQ(logger.Count(8902), c.archive);
  }
}

// Deletion happens only when 1203 is "true" and 1204 is a positive day count; 0 and -3 leave the
// logs in place.
TEST_F(BackupAdapterTest, ArchivedLogDeletionByTokens1203And1204) {
  struct Case {
    const char* deleteLogs;
    const char* days;
    bool deletes;
  } cases[] = {{nullptr, nullptr, false}, {"false", "7", false}, {"true", "0", false}, {"true", "-3", false},
               {"true", "7", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.deleteLogs ? c.deleteLogs : "-") + " " + (c.days ? c.days : "-"));
    config.Erase(1203);
    config.Erase(1204);
    if (c.deleteLogs) config.Set(1203, c.deleteLogs);
    if (c.days) config.Set(1204, c.days);
    // Token 402 is set to "1", which per the previous test also logs the archive-phase message.
    config.Set(402, "1");
    oci::sim::State st = BaseState();
    // An old log in a folder of its own below the destination, and one whose
    // file is already gone.
    st.archivedLogs.push_back({D("arch/old/1_8.arc"), 8, 700, std::time(nullptr) - 30 * 86400});
    st.archivedLogs.push_back({D("arch/1_7.arc"), 7, 600, std::time(nullptr) - 40 * 86400});
    logger.records.clear();
    adapter.reset();
    Install(st);
    // Removed from disk after Install, so its deletion must neither fail the walk nor be counted.
    fs::remove(D("arch/1_7.arc"));
    Walk();
    EXPECT_FALSE(adapter->HasCachedError());
    if (!c.deletes) {
      EXPECT_EQ(logger.Count(8909), 1u);
      EXPECT_EQ(logger.Count(8376), 0u);
      EXPECT_TRUE(fs::exists(D("arch/old/1_8.arc")));
      continue;
    }
    EXPECT_EQ(logger.Count(8909), 0u);
    EXPECT_EQ(logger.Count(8376), 1u);
    // 1_9 and 1_8 deleted; 1_7 was not there and does not count.
    EXPECT_EQ(logger.Count(10438), 2u);
    ASSERT_EQ(logger.Count(10439), 1u);
    auto last = std::find_if(logger.records.begin(), logger.records.end(),
                             [](const std::string& r) { return r.rfind("<M ID=\"10439\"", 0) == 0; });
    // The summary record must carry the count 2.
    EXPECT_NE(last->find(">2<"), std::string::npos) << *last;
    EXPECT_FALSE(fs::exists(D("arch/1_9.arc")));
    EXPECT_FALSE(fs::exists(D("arch/old")));  // emptied by the deletion
    EXPECT_TRUE(fs::exists(D("arch")));       // the destination stays
    EXPECT_TRUE(fs::exists(D("arch/1_11.arc")));
  }
}

// The archive destination is moved to arch2 before the walk; old logs in arch are still deleted,
// and both folders stay.
TEST_F(BackupAdapterTest, DestinationStaysEvenWhenEmptied) {
  config.Set(1203, "true");
  config.Set(1204, "7");
  oci::sim::State st = BaseState();
  // The switch archives into a different folder; the old folder is the
  // only one emptied, and it is not where the database archives now.
  st.archiveDest = D("arch2");
  Install(st);
  Walk();
  EXPECT_FALSE(fs::exists(D("arch/1_9.arc")));
  EXPECT_TRUE(fs::exists(D("arch")));  // still holds 1_11
  EXPECT_TRUE(fs::exists(D("arch2")));
}

// First-call refusals and failures: false, the cached error, nothing left in
// backup mode.
TEST_F(BackupAdapterTest, RefusalsAndFailuresAreCached) {
  // objects is how many were handed out before the failure; connected tells whether an Attach
  // shows up in the journal.
  struct Case {
    const char* what;
    std::function<void(oci::sim::State&)> change;
    std::function<void(BackupAdapterTest&)> setup;
    int cached;  // 0: none
    size_t objects;
    bool connected;  // an attach happened
  } cases[] = {
      {"NOARCHIVELOG", [](oci::sim::State& st) { st.logMode = "NOARCHIVELOG"; }, nullptr, 8940, 0, true},
      {"already in backup", [](oci::sim::State& st) { st.tablespaces[1].datafiles[0].inBackup = true; }, nullptr,
       8941, 0, true},
      {"no used log", [](oci::sim::State& st) { for (auto& g : st.logGroups) g.status = "UNUSED"; }, nullptr, 10437,
       0, true},
      {"no tablespaces", [](oci::sim::State& st) { st.tablespaces.clear(); }, nullptr, 0, 0, true},
      {"no connection of that name", nullptr, [](BackupAdapterTest& t) { t.spec = "$ORA$:orcl"; }, 6387, 0, false},
      {"wrong password", nullptr, [](BackupAdapterTest& t) { t.Connection(0, "ORCL", "SYS", "wrong"); }, 6387, 0,
       true},
      {"no prefix", nullptr, [](BackupAdapterTest& t) { t.spec = "ORCL"; }, 6387, 0, false},
      {"fault at BEGIN BACKUP of the second tablespace",
       [](oci::sim::State& st) {
         // Fault entry as the sweep below uses it: statement text, occurrence number, whether
         // later occurrences fail too, and the ORA code.
         st.faults.push_back({"ALTER TABLESPACE \"MixedCase\" BEGIN BACKUP", false, 1, false, 1146, 0});
       },
       nullptr, 6387, 2, true},
      {"fault at END BACKUP of the first tablespace",
       [](oci::sim::State& st) {
         st.faults.push_back({"ALTER TABLESPACE \"A'B\" END BACKUP", false, 1, false, 1142, 0});
       },
       nullptr, 6387, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Reset each round, because the setup of an earlier case may have changed the spec or the
    // password.
    spec = "$ORA$:ORCL";
    Connection(0, "ORCL", "SYS", "s3cret");
    oci::sim::State st = BaseState();
    if (c.change) c.change(st);
    adapter.reset();
    Install(st);
    // Runs after Install, so spec and connection changes apply to this walk only.
    if (c.setup) c.setup(*this);
    std::vector<Object> objects = Walk();
    EXPECT_EQ(objects.size(), c.objects);
    EXPECT_EQ(adapter->HasCachedError(), c.cached != 0);
    EXPECT_EQ(adapter->cached_error_message_id(), c.cached);
    if (c.cached) {
      EXPECT_EQ(adapter->cached_error_module(), 86);
      EXPECT_EQ(adapter->cached_error_severity(), 2);
    }
    bool attached = false;
    for (const auto& e : db->Journal()) attached |= e.kind == oci::sim::JournalEntry::Attach;
    EXPECT_EQ(attached, c.connected);
    // The refused database was left as it was found.
    std::vector<std::string> left = db->TablespacesInBackup();
    // USERS was put in backup mode by the case itself and must stay so; every other case must
    // leave none.
    if (std::string(c.what) == "already in backup")
      EXPECT_EQ(left, std::vector<std::string>{"USERS"});
    else
      EXPECT_TRUE(left.empty()) << left.front();
  }
  EXPECT_GE(logger.Count(8906), 1u);
}

TEST_F(BackupAdapterTest, AbortAndDeletionWithoutAbortLeaveNothingInBackupMode) {
  // Stops at mixed01.dbf, the third object, while MixedCase is in backup mode.
  std::vector<Object> objects = Walk(3);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[2].inBackup, std::vector<std::string>{"MixedCase"});
  EXPECT_EQ(adapter->backupAbort(), 1);
  EXPECT_TRUE(db->TablespacesInBackup().empty());
  EXPECT_TRUE(adapter->connector()->m_connected);  // abort does not log out
  // After an abort the adapter refuses backupDeferring by throwing.
  EXPECT_THROW(adapter->backupDeferring("stop"), Plugins::I18NPluginException);

  adapter.reset();
  Install(BaseState());
  // Stopping after ab01.dbf leaves A'B in backup mode, so destruction alone must end it and log
  // off last.
  objects = Walk(1);
  EXPECT_EQ(db->TablespacesInBackup(), std::vector<std::string>{"A'B"});
  adapter.reset();
  EXPECT_TRUE(db->TablespacesInBackup().empty());
  EXPECT_EQ(db->Journal().back().kind, oci::sim::JournalEntry::Logoff);
}

// Each statement of a backup failing in turn, at its occurrence only and
// from then on: every run fails with the database's error in the log, and
// leaves nothing in backup mode (but a tablespace whose END BACKUP the
// database refuses for good, logged by name) and no control-file copy.
TEST_F(BackupAdapterTest, EveryStatementFailingLeavesNothingBehind) { SweepFailures(); }

TEST_F(BackupAdapterTest, EveryStatementFailingOnTheDemonstrationInstance) {
  UseDemoInstance();
  SweepFailures();
}

// A clean walk records every statement; each is then made to fail in turn, once and then
// persistently, on a fresh install.
void BackupAdapterTest::SweepFailures() {
  Install(Initial());
  Walk();
  adapter.reset();
  const std::vector<std::string> statements = db->Statements();
  ASSERT_GT(statements.size(), 30u);
  for (size_t i = 0; i < statements.size(); ++i) {
    // Counts occurrences up to and including i, so the fault hits this very occurrence; if a
    // statement sits at positions 3 and 7, i = 7 gives nth = 2.
    const int nth = static_cast<int>(std::count(statements.begin(), statements.begin() + i + 1, statements[i]));
    for (bool persistent : {false, true}) {
      SCOPED_TRACE(statements[i] + " #" + std::to_string(nth) + (persistent ? " and later" : ""));
      oci::sim::State st = Initial();
      st.faults.push_back({statements[i], false, nth, persistent, 3113, 0});
      Install(st);
      logger.records.clear();
      std::vector<Object> objects = Walk();
      EXPECT_TRUE(adapter->HasCachedError());
      ExpectLoggedReason();
      EXPECT_FALSE(ControlCopyLeft());
      // The failed walk is over: a further call names nothing.
      Object o;
      // After a failure the walk is over; asking again must give nothing.
      EXPECT_FALSE(Next(false, &o));
      std::vector<std::string> left = db->TablespacesInBackup();
      // Only a persistent END BACKUP failure may leave a tablespace behind, and it must be the one
      // named in the statement.
      const bool refusedForGood = persistent && statements[i].find(" END BACKUP") != std::string::npos;
      if (refusedForGood) {
        ASSERT_EQ(left.size(), 1u);
        EXPECT_NE(statements[i].find(left[0]), std::string::npos);
        EXPECT_GE(logger.Count(6390), 2u);  // the walk's failure, then the clean-up's
      } else {
        EXPECT_TRUE(left.empty()) << left.front();
      }
      adapter.reset();
      // The refused tablespace cannot be taken out by destruction either, so the check is skipped
      // for that case.
      if (!refusedForGood) {
        EXPECT_TRUE(db->TablespacesInBackup().empty());
      }
    }
  }
}

// After each object in turn: an abort, a deletion without abort, and a new
// backup on the same adapter each leave nothing in backup mode and no copy
// of the control file; the new backup runs to its end.
TEST_F(BackupAdapterTest, AbortDeletionAndRestartAfterEveryObject) { SweepStops(); }

TEST_F(BackupAdapterTest, AbortDeletionAndRestartOnTheDemonstrationInstance) {
  UseDemoInstance();
  SweepStops();
}

// For every stopping point k, it checks three things on fresh installs: an abort, plain
// destruction, and restarting the walk on the same adapter.
void BackupAdapterTest::SweepStops() {
  Install(Initial());
  const std::vector<Object> whole = Walk();
  adapter.reset();
  for (size_t k = 1; k <= whole.size(); ++k) {
    SCOPED_TRACE("after object " + std::to_string(k) + " " + whole[k - 1].name);
    Install(Initial());
    ASSERT_EQ(Walk(static_cast<long>(k)).size(), k);
    EXPECT_EQ(adapter->backupAbort(), 1);
    EXPECT_TRUE(db->TablespacesInBackup().empty());
    EXPECT_FALSE(ControlCopyLeft());
    adapter.reset();

    Install(Initial());
    // Without an abort, destruction alone must end backup mode and remove the copy.
    ASSERT_EQ(Walk(static_cast<long>(k)).size(), k);
    adapter.reset();
    EXPECT_TRUE(db->TablespacesInBackup().empty());
    EXPECT_FALSE(ControlCopyLeft());

    Install(Initial());
    ASSERT_EQ(Walk(static_cast<long>(k)).size(), k);
    std::vector<Object> again;
    Object o;
    // first is true again on an adapter stopped after k objects, so the walk must start over and
    // run to completion.
    for (bool first = true; Next(first, &o); first = false) again.push_back(o);
    EXPECT_FALSE(adapter->HasCachedError());
    EXPECT_EQ(adapter->state(), OracleBackupAdapter::STATE_COMPLETE);
    EXPECT_GE(again.size(), whole.size());  // the first walk's log switch archived one more log
    EXPECT_TRUE(db->TablespacesInBackup().empty());
    EXPECT_FALSE(ControlCopyLeft());
    adapter.reset();
  }
}

// The clean-up sends END BACKUP whatever the checks say: with the locked
// check failing for good, the failed walk, an abort and a deletion each
// still take the tablespace out of backup mode, and the log says why the
// walk failed (the check's own text and the database's error).
TEST_F(BackupAdapterTest, CleanUpDoesNotDependOnTheChecks) {
  // Exact statement text, double spaces and the doubled quote of A''B included, since the fault
  // matches this text.
  const std::string lockedCheck =
      "SELECT COUNT(*)  FROM dba_data_files d, v$backup b WHERE b.file# = d.file_id   AND b.status = 'ACTIVE'   AND "
      "d.tablespace_name = 'A''B'";
  oci::sim::State st = BaseState();
  // Fails persistently, so only ab01.dbf comes out before the walk fails.
  st.faults.push_back({lockedCheck, false, 1, true, 1089, 0});
  Install(st);
  std::vector<Object> objects = Walk();
  EXPECT_EQ(objects.size(), 1u);
  EXPECT_EQ(adapter->cached_error_message_id(), 6387);
  EXPECT_TRUE(db->TablespacesInBackup().empty());
  ExpectLoggedReason();
  bool explained = false;
  for (const auto& r : logger.records)
    explained |= r.find("isTablespaceLocked: Unable to retrieve count") != std::string::npos &&
                 r.find("ORA-01089") != std::string::npos;
  EXPECT_TRUE(explained);

  for (bool abort : {true, false}) {
    SCOPED_TRACE(abort ? "abort" : "deletion");
    st = BaseState();
    // The walk is stopped after one object while A'B is in backup mode; the abort and destruction
    // cases must still end it.
    st.faults.push_back({"SELECT COUNT(*)  FROM dba_*", true, 4, true, 1089, 0});
    Install(st);
    EXPECT_EQ(Walk(1).size(), 1u);
    EXPECT_EQ(db->TablespacesInBackup(), std::vector<std::string>{"A'B"});
    if (abort) {
      EXPECT_EQ(adapter->backupAbort(), 1);
    }
    adapter.reset();
    EXPECT_TRUE(db->TablespacesInBackup().empty());
  }

  // A refused END BACKUP is named and thrown by the abort; the next
  // tablespace is still taken out.
  st = BaseState();
  // The database refuses A'B's END BACKUP every time from here on.
  st.faults.push_back({"ALTER TABLESPACE \"A'B\" END BACKUP", false, 1, true, 1031, 0});
  Install(st);
  logger.records.clear();
  EXPECT_EQ(Walk(1).size(), 1u);
  try {
    adapter->backupAbort();
    ADD_FAILURE() << "no exception";
  } catch (const Plugins::I18NPluginException& e) {
    EXPECT_EQ(e.GetMessage().GetId(), 6390);
    EXPECT_EQ(e.GetMessage().GetSeverity(), I18NMessage::SEVERITY_WARNING);
  }
  EXPECT_EQ(db->TablespacesInBackup(), std::vector<std::string>{"A'B"});
  bool named = false;
  for (const auto& r : logger.records) {
    // Log records may carry the name with the quote escaped as &apos;, so both forms are accepted.
    named |= r.find("A&apos;B") != std::string::npos || r.find("A'B") != std::string::npos;
  }
  EXPECT_TRUE(named);
  // Faults are cleared so that destruction can finally take A'B out.
  db->Update([](oci::sim::State& s) { s.faults.clear(); });
  adapter.reset();
  EXPECT_TRUE(db->TablespacesInBackup().empty());
}

// Names with ".." from the database are resolved where the database opens
// them: through the link before the "..", not lexically.
TEST_F(BackupAdapterTest, NamesClimbingUpAreResolvedOnTheFileSystem) {
  fs::create_directories(D("real/sub"));
  fs::create_directories(D("data2"));
  // lnk points at real/sub, so "lnk/.." is real, not the temporary dir.
  fs::create_symlink(D("real/sub"), D("lnk"));
  oci::sim::State st = BaseState();
  st.tablespaces[1].datafiles[0].path = D("data/../data2/users01.dbf");
  // Resolved through the link, lnk/../users02.dbf is real/users02.dbf; resolving it lexically
  // would give dir/users02.dbf instead.
  st.tablespaces[1].datafiles[1].path = D("lnk/../users02.dbf");  // the file is real/users02.dbf
  // "./", "../log" and the double slash all collapse to log/redo3a.log.
  st.logGroups[2].members[0] = D("log/./../log//redo3a.log");  // current after the switch
  Install(st);
  std::vector<Object> objects = Walk();
  std::vector<std::string> names;
  for (const auto& o : objects) names.push_back(o.full);
  auto has = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
  EXPECT_TRUE(has(D("data2/users01.dbf")));
  EXPECT_TRUE(has(D("real/users02.dbf")));
  EXPECT_TRUE(has(D("log/redo3a.log")));
  EXPECT_TRUE(fs::exists(D("real/users02.dbf")));
  for (const auto& n : names) EXPECT_EQ(n.find(".."), std::string::npos) << n;
  EXPECT_FALSE(adapter->HasCachedError());
  adapter.reset();

  // A directory that does not resolve fails the walk, naming the file.
  Install(st);
  // system01.dbf is a file, so "system01.dbf/.." cannot be resolved and the walk must fail naming
  // that path.
  db->Update([&](oci::sim::State& s) { s.tablespaces[1].datafiles[1].path = D("data/system01.dbf/../users02.dbf"); });
  logger.records.clear();
  Walk();
  EXPECT_EQ(adapter->cached_error_message_id(), 6387);
  ASSERT_EQ(logger.Count(6397), 1u);
  bool named = false;
  for (const auto& r : logger.records) named |= r.find("system01.dbf/../users02.dbf") != std::string::npos;
  EXPECT_TRUE(named);
  EXPECT_TRUE(db->TablespacesInBackup().empty());
}

TEST_F(BackupAdapterTest, OpenSelection) {
  Start();
  // Returns the thrown message ID, or 0 when openSelection returns normally.
  auto thrown = [&](const char* s) {
    try {
      adapter->openSelection(s);
    } catch (const Plugins::I18NPluginException& e) {
      EXPECT_EQ(e.GetMessage().GetSeverity(), I18NMessage::SEVERITY_ERROR);
      return e.GetMessage().GetId();
    }
    return 0;
  };
  // Without the $ORA$ prefix gives 6378, and an empty database name after it gives 6379.
  EXPECT_EQ(thrown("ORCL"), 6378);
  EXPECT_EQ(thrown("$ORA$:"), 6379);
  EXPECT_EQ(thrown("$ORA$:ORCL"), 0);
  ASSERT_NE(adapter->connection(), nullptr);
  EXPECT_EQ(adapter->connection()->user, "SYS");

  Connection(0, "xORCL", "FIRST", "a");
  Connection(1, "xORCL", "SECOND", "b");
  // Text before $ORA$ joins the database name: "x$ORA$:ORCL" picks database xORCL, and of its two
  // slots, slot 0 (FIRST).
  EXPECT_EQ(thrown("x$ORA$:ORCL"), 0);
  ASSERT_NE(adapter->connection(), nullptr);
  EXPECT_EQ(adapter->connection()->user, "FIRST");
  // The name is matched case-sensitively, so xorcl finds no connection; that leaves connection
  // null, without a throw or a cached error.
  EXPECT_EQ(thrown("$ORA$:xorcl"), 0);
  EXPECT_EQ(adapter->connection(), nullptr);
  EXPECT_FALSE(adapter->HasCachedError());
}

TEST_F(BackupAdapterTest, AgentFacingOperations) {
  Start();
  std::string* out = nullptr;
  // The selection is reduced to the part after $ORA$, and a plain file path leaves out untouched.
  EXPECT_EQ(adapter->backupProcessName("$ORA$:ORCL", "", &out, nullptr), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(*out, ":ORCL");
  out = nullptr;
  EXPECT_EQ(adapter->backupProcessName("/etc/passwd", "", &out, nullptr), 1);
  EXPECT_EQ(out, nullptr);

  // Preset to a non-null value so the test sees canProcess overwrite it.
  Plugins::ObjectInfo* info = reinterpret_cast<Plugins::ObjectInfo*>(1);
  EXPECT_EQ(adapter->canProcess("$ORA$anything", &info), 1);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->id, 0u);
  EXPECT_EQ(info->flags, 0u);
  // A data path never handed out is refused and info is set to null.
  EXPECT_EQ(adapter->canProcess(D("data/ab01.dbf").c_str(), &info), 0);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(adapter->canProcess(nullptr, &info), 0);

  Object o;
  ASSERT_TRUE(Next(true, &o));
  // Only mode 2 matches a handed-out name against itself, and an ORA selection does not match a
  // file name.
  EXPECT_EQ(adapter->isSelectionMatch(o.full.c_str(), o.full.c_str(), 2), 1);
  EXPECT_EQ(adapter->isSelectionMatch(o.full.c_str(), o.full.c_str(), 1), 0);
  EXPECT_EQ(adapter->isSelectionMatch(o.full.c_str(), "$ORA$:ORCL", 2), 0);
  EXPECT_EQ(adapter->isSelectionMatch((o.full + "x").c_str(), "x", 2), 0);

  Plugins::fileHeader* h1 = nullptr;
  Plugins::fileHeader* h2 = nullptr;
  FileHdrChecksum actual;
  // With no previous checksum, a valid one is filled in; the header values are compared as fixed
  // numbers.
  EXPECT_EQ(adapter->getCurrentObjectInfo(&h1, nullptr, &actual), 1);
  EXPECT_TRUE(actual.IsValid());
  EXPECT_EQ(h1->size, 88u);
  EXPECT_EQ(h1->mode, 0x01B0);
  EXPECT_EQ(h1->type, 0x8000u);
  EXPECT_NE(h1->created[0], 0u);
  FileHdrChecksum again;
  // A second call returns the same header object, and bit 0x0008 of its mode shows whether the two
  // checksums' data headers match.
  adapter->getCurrentObjectInfo(&h2, &actual, &again);
  EXPECT_EQ(h1, h2);
  EXPECT_EQ(h2->mode & 0x0008, actual.DataHeaderMatch(again) ? 0x0008 : 0);

  char buffer[8];
  unsigned long readLen = 99;
  bool more = true;
  // read yields no data and reports no more, and the second call shows it accepts null arguments.
  adapter->read(buffer, sizeof buffer, &readLen, nullptr, &more);
  EXPECT_EQ(readLen, 0u);
  EXPECT_FALSE(more);
  adapter->read(nullptr, 0, nullptr, nullptr, nullptr);

  int status = 0;
  adapter->backupStatus(&status);
  EXPECT_EQ(status, 1);
  try {
    // A null reason still makes backupDeferring throw 6386, with nothing left in backup mode.
    adapter->backupDeferring(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const Plugins::I18NPluginException& e) {
    EXPECT_EQ(e.GetMessage().GetId(), 6386);
  }
  EXPECT_TRUE(db->TablespacesInBackup().empty());

  logger.records.clear();
  // Header, totals and footer log three records together; the header carries the version string
  // checked below.
  adapter->logHeader();
  adapter->logTotals();
  adapter->logFooter();
  ASSERT_EQ(logger.records.size(), 3u);
  EXPECT_EQ(logger.Count(6179), 1u);
  EXPECT_NE(logger.records[0].find("9.41.1020"), std::string::npos);
}

}  // namespace
