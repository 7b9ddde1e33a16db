/*
 * Exercises the connector's tablespace backup mode, archive log switch and control file copies
 * against the simulated database that the SimTest fixture provides. Each test connects through
 * Connect, so the journal holds only the statements sent by the calls under test. Results are read
 * three ways: the journal of sent statements, the simulated state (tablespaces in backup, archived
 * logs, files on disk), and the id of the inner message carried by a thrown OracleException. Error
 * paths are driven by faults injected against a statement prefix.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "oracle/oracle_connector.h"
#include "oracle/test_support.h"

using namespace OraclePlugin;
using oracle_test::SimTest;
using oracle_test::WriteText;
namespace fs = std::filesystem;

namespace {

// The exact text of the check for any data file in active backup. When the database is already out
// of backup, resetAllTablespaceBackupMode sends this check and nothing else.
const std::string kAnyLocked =
    "SELECT COUNT(*)  FROM dba_data_files d, v$backup b WHERE b.file# = d.file_id   AND b.status = 'ACTIVE'";

class BackupModeTest : public SimTest {
 protected:
  // The change is applied before the connector exists, so connect already sees it, for example a
  // read-only open mode. Clearing the journal afterwards drops the queries that connect itself
  // sends.
  void Connect(const std::function<void(oci::sim::State&)>& change = nullptr) {
    if (change) db->Update(change);
    c = std::make_unique<OracleConnector>(nullptr);
    c->connect("SYS", "s3cret", "//localhost/ORCL", ORA_PRIV_SYSDBA);
    db->ClearJournal();
  }
  // rfind with position 0 is a prefix test. It keeps only the ALTER statements and drops the
  // SELECT checks that the connector sends around them.
  std::vector<std::string> Alters() {
    std::vector<std::string> out;
    for (const auto& s : db->Statements())
      if (s.rfind("ALTER", 0) == 0) out.push_back(s);
    return out;
  }
  // The id of the message passed as the first parameter of the thrown message, which tells which
  // step failed. In these tests, 6393 is a failed BEGIN BACKUP, 6394 a failed END BACKUP, 6374 a
  // failed log switch and 6372 a failed control file backup.
  int Inner(const OracleException& e) { return e.getI18NExMessage().GetParameters()[0].GetMessage()->GetId(); }
  std::unique_ptr<OracleConnector> c;
};

TEST_F(BackupModeTest, ReadOnlyDatabaseSendsNothing) {
  // On a read-only database all three calls report success without sending anything, not even
  // their checks.
  Connect([](oci::sim::State& st) { st.openMode = "READ ONLY"; });
  EXPECT_TRUE(c->setTablespaceBackupMode("USERS"));
  EXPECT_TRUE(c->resetTablespaceBackupMode("USERS", true));
  EXPECT_TRUE(c->switchArchiveLog());
  EXPECT_TRUE(db->Statements().empty());
}

TEST_F(BackupModeTest, BeginAndEndBackup) {
  Connect();
  // HISTORY and OLD get no BEGIN BACKUP, yet the call still returns true.
  for (const char* skipped : {"HISTORY", "OLD"}) EXPECT_TRUE(c->setTablespaceBackupMode(skipped));
  EXPECT_TRUE(c->resetTablespaceBackupMode("SYSTEM", true));  // not in backup: only the checks
  EXPECT_TRUE(Alters().empty());
  EXPECT_FALSE(c->isAnyTablespaceLocked());

  // An upper-case name is sent bare, while a mixed-case name or one with a single quote is sent as
  // a double-quoted identifier (see the expected ALTERs below).
  for (const char* ts : {"USERS", "MixedCase", "A'B"}) EXPECT_TRUE(c->setTablespaceBackupMode(ts));
  EXPECT_EQ(db->TablespacesInBackup(), (std::vector<std::string>{"USERS", "MixedCase", "A'B"}));
  std::string users = "USERS", system = "SYSTEM";
  EXPECT_TRUE(c->isTablespaceLocked(users));
  EXPECT_FALSE(c->isTablespaceLocked(system));
  EXPECT_TRUE(c->isAnyTablespaceLocked());

  // Each END BACKUP is sent in the order of getTablespaceList, which is sorted by name. For these
  // three names that is the reverse of the BEGIN order.
  c->resetAllTablespaceBackupMode(c->getTablespaceList());
  EXPECT_TRUE(db->TablespacesInBackup().empty());
  EXPECT_EQ(Alters(), (std::vector<std::string>{
                          "ALTER TABLESPACE USERS BEGIN BACKUP",
                          "ALTER TABLESPACE \"MixedCase\" BEGIN BACKUP",
                          "ALTER TABLESPACE \"A'B\" BEGIN BACKUP",
                          "ALTER TABLESPACE \"A'B\" END BACKUP",
                          "ALTER TABLESPACE \"MixedCase\" END BACKUP",
                          "ALTER TABLESPACE USERS END BACKUP",
                      }));
  // The non-ALTER statements naming A'B are the checks, where the name is a string literal with
  // its quote doubled.
  for (const auto& s : db->Statements()) {
    if (s.find("A'B") != std::string::npos && s.rfind("ALTER", 0) != 0) {
      EXPECT_NE(s.find("'A''B'"), std::string::npos) << s;
    }
  }

  db->ClearJournal();
  // Once nothing is in backup, the walk stops after the one "any locked" query and sends no
  // per-tablespace statement.
  c->resetAllTablespaceBackupMode({"USERS", "SYSTEM"});
  EXPECT_EQ(db->Statements(), std::vector<std::string>{kAnyLocked});
}

// The clean-up's END BACKUP asks nothing first: a failing check cannot stop
// it, ORA-01142 is done, and any other refusal names the tablespace.
TEST_F(BackupModeTest, CleanUpEndBackupSendsWithoutChecks) {
  Connect();
  EXPECT_TRUE(c->setTablespaceBackupMode("USERS"));
  // m_backupBegun records whether the last setTablespaceBackupMode actually sent BEGIN BACKUP. A
  // skipped tablespace clears it again.
  EXPECT_TRUE(c->m_backupBegun);
  EXPECT_TRUE(c->setTablespaceBackupMode("HISTORY"));  // read-only: nothing sent
  EXPECT_FALSE(c->m_backupBegun);
  // Any check that endBackupMode sent would now fail with ORA-03113. Neither call throws, which
  // shows that no check is sent.
  db->InjectFault({"SELECT COUNT(*)  FROM dba_*", true, 1, true, 3113, 0});
  db->ClearJournal();
  EXPECT_NO_THROW(c->endBackupMode("USERS"));
  EXPECT_NO_THROW(c->endBackupMode("USERS"));  // ORA-01142 now
  EXPECT_TRUE(db->TablespacesInBackup().empty());
  EXPECT_EQ(db->Statements(), (std::vector<std::string>{"ALTER TABLESPACE USERS END BACKUP",
                                                        "ALTER TABLESPACE USERS END BACKUP"}));
  // ORA-01031 on END BACKUP is reported as message 6394, and the ORA text travels as the second
  // parameter.
  db->InjectFault({"ALTER TABLESPACE \"MixedCase\" END BACKUP", false, 1, false, 1031, 0});
  try {
    c->endBackupMode("MixedCase");
    ADD_FAILURE() << "no exception";
  } catch (const OracleException& e) {
    EXPECT_EQ(Inner(e), 6394);
    EXPECT_NE(e.getI18NExMessage().GetParameters()[1].GetString().find("ORA-01031"), std::string::npos);
  }
}

TEST_F(BackupModeTest, FailuresAndUnquotableNames) {
  Connect([](oci::sim::State& st) {
    // A tablespace whose name holds a double quote cannot be written as a quoted identifier. Calls
    // on it must fail before anything is sent.
    st.tablespaces.push_back({"Q\"1", "PERMANENT", "ONLINE", {{0, "/nonexistent/q1.dbf", true}}});
  });
  db->InjectFault({"ALTER TABLESPACE USERS BEGIN BACKUP", false, 1, false, 1146});
  try {
    c->setTablespaceBackupMode("USERS");
    ADD_FAILURE();
  } catch (const OracleException& e) {
    // A failed BEGIN BACKUP raises 6393 and leaves the database's code in m_lastError.
    EXPECT_EQ(Inner(e), 6393);
    EXPECT_EQ(c->m_lastError.code(), 1146);
  }
  EXPECT_THROW(c->setTablespaceBackupMode("Q\"1"), OracleException);
  // With reporting off, the unquotable name makes the call return false. With reporting on, the
  // same case throws 6394.
  EXPECT_FALSE(c->resetTablespaceBackupMode("Q\"1", false));
  try {
    c->resetTablespaceBackupMode("Q\"1", true);
    ADD_FAILURE();
  } catch (const OracleException& e) {
    EXPECT_EQ(Inner(e), 6394);
  }
  EXPECT_TRUE(Alters().size() == 1u);  // only the injected failure reached the database

  // An END failure without report lets the walk go on.
  ASSERT_TRUE(c->setTablespaceBackupMode("SYSTEM"));
  ASSERT_TRUE(c->setTablespaceBackupMode("MixedCase"));
  db->InjectFault({"ALTER TABLESPACE \"MixedCase\" END BACKUP", false, 1, false, 1142});
  // The walk passes the failing MixedCase END and the unquotable Q"1 without stopping, so SYSTEM
  // still gets its END BACKUP and is the only one to leave backup.
  c->resetAllTablespaceBackupMode({"MixedCase", "Q\"1", "SYSTEM"});
  EXPECT_EQ(db->TablespacesInBackup(), (std::vector<std::string>{"MixedCase", "Q\"1"}));

  // The fault fires once. The first switch raises 6374, and the retry succeeds and archives
  // exactly one more log.
  db->InjectFault({"ALTER SYSTEM ARCHIVE LOG CURRENT", false, 1, false, 16014});
  try {
    c->switchArchiveLog();
    ADD_FAILURE();
  } catch (const OracleException& e) {
    EXPECT_EQ(Inner(e), 6374);
  }
  size_t before = db->Snapshot().archivedLogs.size();
  EXPECT_TRUE(c->switchArchiveLog());
  EXPECT_EQ(db->Snapshot().archivedLogs.size(), before + 1);
}

// The trace location query depends on the version. 12.1 and 19 read V$DIAG_INFO, 11.2 uses one
// query starting with u_dump.value, and 8.1.7 needs four reads starting from user_dump_dest. In
// every case the journal holds the trace ALTER, the reads and the binary-copy ALTER, so 2 plus
// reads statements.
TEST_F(BackupModeTest, ControlFileTraceByVersion) {
  struct Case {
    const char* version;
    const char* traceStatement;
    size_t reads;
  } cases[] = {
      {"19.0.0.0.0", "SELECT VALUE FROM V$DIAG_INFO", 1},
      {"12.1.0.2.0", "SELECT VALUE FROM V$DIAG_INFO", 1},
      {"11.2.0.4.0", "SELECT u_dump.value", 1},
      {"8.1.7.4.0", "SELECT value  FROM v$parameter WHERE name = 'user_dump_dest'", 4},
  };
  for (const auto& k : cases) {
    Connect([&](oci::sim::State& st) {
      st.version = k.version;
      // With this tracefile identifier, the trace file's name is expected to end in _BKP.trc.
      st.tracefileIdentifier = "BKP";
    });
    std::string name = "S1";
    std::vector<std::string> files = c->getControlFiles(name);
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::string> sent = db->Statements();
    ASSERT_EQ(sent.size(), 2 + k.reads) << k.version;
    EXPECT_EQ(sent[0], "ALTER DATABASE BACKUP CONTROLFILE TO TRACE");
    EXPECT_EQ(sent[1].rfind(k.traceStatement, 0), 0u) << k.version;
    EXPECT_TRUE(fs::is_regular_file(files[0])) << files[0];
    EXPECT_NE(files[0].find("_BKP.trc"), std::string::npos) << files[0];
    // No oratab: the binary copy lands beside the trace copy.
    EXPECT_EQ(files[1], fs::path(files[0]).parent_path().string() + "/BACKUP_ORCL_CONTROLFILE_S1.CTL");
    // The runs of spaces inside the expected statement are part of the text the connector sends.
    EXPECT_EQ(sent.back(), "ALTER DATABASE      BACKUP CONTROLFILE      TO '" + files[1] + "'      REUSE");
    EXPECT_TRUE(fs::is_regular_file(files[1]));
    // m_controlFileCopy keeps the binary copy's path for deleteControlFileCopy.
    EXPECT_EQ(c->m_controlFileCopy, files[1]);
  }
}

TEST_F(BackupModeTest, BinaryCopyInTheOracleHome) {
  std::string home = dir.path() + "/o'home";
  fs::create_directories(home);
  // The ORCLX line must not match ORCL by prefix, so the home from the ORCL line is used. That
  // home contains a single quote, which the statement must double.
  WriteText(dir.path() + "/oratab", "ORCLX:/elsewhere:N\nORCL:" + home + ":N\n");
  Connect();
  std::string name = "S1";
  std::vector<std::string> files = c->getControlFiles(name);
  EXPECT_EQ(files[1], home + "/BACKUP_ORCL_CONTROLFILE_S1.CTL");
  EXPECT_EQ(db->Statements().back(),
            "ALTER DATABASE      BACKUP CONTROLFILE      TO '" + dir.path() + "/o''home/BACKUP_ORCL_CONTROLFILE_S1.CTL'      REUSE");
  EXPECT_TRUE(fs::is_regular_file(files[1]));

  // Deletion succeeds once. The second call finds nothing to delete and returns false.
  EXPECT_TRUE(c->deleteControlFileCopy());
  EXPECT_FALSE(fs::exists(files[1]));
  EXPECT_FALSE(c->deleteControlFileCopy());
}

TEST_F(BackupModeTest, HostileSaveSetNames) {
  std::string home = dir.path() + "/home";
  fs::create_directories(home);
  WriteText(dir.path() + "/oratab", "ORCL:" + home + ":N\n");
  Connect();
  // Slashes and single quotes in the save-set name become underscores while dots stay, so
  // "../../x'y" gives "_.._.._x_y" and the copy stays inside the home.
  std::string hostile = "../../x'y";
  std::vector<std::string> files = c->getControlFiles(hostile);
  EXPECT_EQ(files[1], home + "/BACKUP_ORCL_CONTROLFILE_.._.._x_y.CTL");
  EXPECT_EQ(fs::path(files[1]).parent_path(), fs::path(home));
  EXPECT_TRUE(fs::is_regular_file(files[1]));
  EXPECT_EQ(db->Statements().back(),
            "ALTER DATABASE      BACKUP CONTROLFILE      TO '" + files[1] + "'      REUSE");

  // "." and ".." are refused with 6372 before any statement reaches the database.
  for (std::string bad : {".", ".."}) {
    db->ClearJournal();
    try {
      c->getControlFiles(bad);
      ADD_FAILURE();
    } catch (const OracleException& e) {
      EXPECT_EQ(Inner(e), 6372);
    }
    EXPECT_TRUE(db->Statements().empty());
  }

  // A link planted at the copy's path is neither written through nor deleted.
  std::string victim = dir.path() + "/victim";
  WriteText(victim, "keep");
  std::string name = "S2";
  std::string copy = home + "/BACKUP_ORCL_CONTROLFILE_S2.CTL";
  // A symbolic link at the copy's path must make the backup throw. The delete that follows must
  // return false and leave the victim file intact.
  ASSERT_EQ(symlink(victim.c_str(), copy.c_str()), 0);
  EXPECT_THROW(c->getControlFiles(name), OracleException);
  EXPECT_FALSE(c->deleteControlFileCopy());
  ASSERT_EQ(unlink(copy.c_str()), 0);

  // The copy swapped for a link after it was written is not deleted either.
  files = c->getControlFiles(name);
  // The copy is written normally and then replaced by a link, so the delete must refuse the link
  // instead of removing it or its target.
  ASSERT_EQ(unlink(copy.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), copy.c_str()), 0);
  EXPECT_FALSE(c->deleteControlFileCopy());
  EXPECT_TRUE(fs::is_symlink(copy));
  EXPECT_TRUE(fs::is_regular_file(victim));
}

TEST_F(BackupModeTest, ControlFileErrors) {
  // Version 8.1.7 takes the longest path, so every step's query can be failed in turn. ORA-01031
  // is injected at each step in order, and each step must raise its own message.
  Connect([](oci::sim::State& st) { st.version = "8.1.7.4.0"; });
  struct Case {
    std::string prefix;
    int message;       // 0: the text form
    const char* text;
  } cases[] = {
      {"ALTER DATABASE BACKUP CONTROLFILE TO TRACE", 6372, ""},
      {"SELECT value  FROM v$parameter WHERE name = 'user_dump_dest'", 7097, ""},
      {"SELECT p.spid", 0, "Could not get the server PID for the current connection to Oracle."},
      {"SELECT 0  FROM v$parameter", 0, "Could not obtain TRACEFILE_IDENTIFIER for the current connection to Oracle."},
      {"ALTER DATABASE      BACKUP", 6372, ""},
  };
  for (const auto& k : cases) {
    db->InjectFault({k.prefix, true, 1, false, 1031});
    std::string name = "S1";
    try {
      c->getControlFiles(name);
      ADD_FAILURE() << k.prefix;
    } catch (const OracleException& e) {
      // A message id of 0 means the step throws with plain text and no message id, so the text is
      // compared instead.
      if (k.message) {
        EXPECT_EQ(Inner(e), k.message) << k.prefix;
      } else {
        EXPECT_EQ(e.text, k.text);
      }
    }
  }
  // Once a tracefile identifier is set, the connector reads it from v$parameter. A failure of that
  // read is reported as 7102.
  db->Update([](oci::sim::State& st) { st.tracefileIdentifier = "ID"; });
  db->InjectFault({"SELECT value  FROM v$parameter WHERE name = 'tracefile_identifier'", false, 1, false, 1031});
  std::string name = "S1";
  try {
    c->getControlFiles(name);
    ADD_FAILURE();
  } catch (const OracleException& e) {
    EXPECT_EQ(Inner(e), 7102);
  }
}

}  // namespace
