/*
 * Exercises the client platform layer through its public calls: process spawning with argument
 * passing, exit status and time-outs; recursive locks with an injected failure; and the address
 * map's save and load with damaged files and a disk-full fault. It also covers typed and
 * enumerated job parameters read from a bound VTaskData, the disk fixture and file-system device,
 * mount-table rules for backup, settings under a test root, backup defaults and progress
 * reporting. Tests that change process-wide state (bound job, key file path, data directory,
 * system root, mount table, disk fixture, progress object) set it back before they end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/client/addressmap.h"
#include "platform/client/backup_settings.h"
#include "platform/client/devices.h"
#include "platform/client/filefaults.h"
#include "platform/client/filesystem.h"
#include "platform/client/lockable.h"
#include "platform/client/params.h"
#include "platform/client/progress.h"
#include "platform/client/spawn.h"
#include "platform/client/sysconfig.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "platform/client/verror.h"

namespace {

using clienttest::ReadFile;
using clienttest::TempDir;
using clienttest::WriteFile;

// Runs f; the text of the VError pointer it throws ("" when none).
template <class F>
std::string ThrownText(F f) {
  // Only a thrown VError pointer is caught and freed; any other exception reaches the test. An
  // empty text looks the same as no throw, so callers look for a word in it or for a non-empty
  // text.
  try {
    f();
  } catch (VError* e) {
    std::string text = e->GetText();
    delete e;
    return text;
  }
  return "";
}

TEST(Spawn, ArgumentsReachTheProgramUnchanged) {
  TempDir dir;
  // Each argument holds something a shell would act on: a space, a separator, command substitution
  // that would create the marker file, backquotes, unbalanced quotes and an empty string.
  const std::vector<std::string> args = {"two words", "a;b", "$(touch " + dir / "pwned" + ")", "`id`", "'q\"", ""};
  // The script prints every argument ("$@") followed by '|' into the file given as $0, so any
  // splitting or change of an argument shows in the output; the empty argument must still give a
  // lone '|'.
  std::vector<std::string> argv = {"/bin/sh", "-c", "printf '%s|' \"$@\" > \"$0\"", dir / "out"};
  argv.insert(argv.end(), args.begin(), args.end());
  int status = -1;
  // 1 means the program ran; status then holds its exit code.
  ASSERT_EQ(sys_spawn(argv, &status, false, 30), 1);
  EXPECT_EQ(status, 0);
  std::string expected;
  for (const std::string& a : args) expected += a + "|";
  EXPECT_EQ(ReadFile(dir / "out"), expected);
  // The marker file could exist only if some shell had expanded the $(touch ...) argument.
  EXPECT_FALSE(doesFileExist((dir / "pwned").c_str()));

  // A program named with shell syntax is just a missing program.
  EXPECT_EQ(sys_spawn({"true; touch " + dir / "pwned"}, &status, false, 5), -1);
  EXPECT_FALSE(doesFileExist((dir / "pwned").c_str()));
}

TEST(Spawn, ExitStatusStartFailureAndTimeOut) {
  // Each case gives argv, the expected answer of sys_spawn and the expected status. -99 is what
  // the loop puts in status beforehand, so those rows check that a failed start leaves status
  // untouched. A process ended by SIGTERM (15) reports 128 + 15, as a shell does.
  struct Case {
    std::vector<std::string> argv;
    int result;
    int status;
  } cases[] = {
      {{"/bin/sh", "-c", "exit 7"}, 1, 7},
      {{"true"}, 1, 0},  // found through PATH
      {{"/bin/sh", "-c", "kill -TERM $$"}, 1, 128 + 15},
      {{"/nonexistent/program"}, -1, -99},
      {{}, -1, -99},
  };
  for (const Case& c : cases) {
    int status = -99;
    // The last argument labels a failure; an empty argv has none.
    EXPECT_EQ(sys_spawn(c.argv, &status, false, 10), c.result) << (c.argv.empty() ? "" : c.argv.back());
    EXPECT_EQ(status, c.status);
  }
  auto start = std::chrono::steady_clock::now();
  int status = 0;
  // Far apart, so that only a time-out that does not work comes near the
  // program's own end, however busy the machine.
  EXPECT_EQ(sys_spawn({"/bin/sh", "-c", "sleep 120; exit 0"}, &status, false, 1), -2);
  // A working one-second time-out answers -2 long before this 60 s bound, and the status is
  // non-zero because the script never reached its exit 0.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_NE(status, 0);
}

TEST(Lockable, RecursiveLockAndFailureSeam) {
  OS::LockableImpl<OS::Traits::CriticalSection> lock;
  EXPECT_TRUE(lock.lock());
  EXPECT_TRUE(lock.lock(10));  // the same thread again
  // Two locks taken on one thread need two unlocks before the lock is free again.
  lock.unlock();
  lock.unlock();
  // The test expects exactly the next two lock attempts to fail: the plain lock() below and the
  // one made by ScopedLock, which then reports locked() false; the lock after the scope succeeds.
  OS::testing::FailLocks(2);
  EXPECT_FALSE(lock.lock());
  {
    OS::ScopedLock<OS::LockableImpl<OS::Traits::CriticalSection>> scoped(lock);
    EXPECT_FALSE(scoped.locked());
  }
  EXPECT_TRUE(lock.lock());
  lock.unlock();
}

TEST(AddressMap, CaseInsensitiveKeysRoundTripAndDamage) {
  TempDir dir;
  qvccl::AddressMap map;
  // Keys compare without regard to case, so the next line adds to this list instead of making a
  // second key.
  map["Vault1.Example.com"] = {"10.0.0.1", "10.0.0.2:2546"};
  map["VAULT1.example.COM"].push_back("10.0.0.3");  // the same key
  // Tabs, a newline, '%' and an empty value check that the saved form keeps every byte of keys and
  // values.
  map["odd\tkey%\n"] = {"a\tb", "", "c%d"};
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("vault1.example.com").size(), 3u);
  ASSERT_GT(map.Save(dir / "map"), 0);

  qvccl::AddressMap back;
  ASSERT_TRUE(back.Load(dir / "map"));
  EXPECT_EQ(back, map);
  EXPECT_EQ(back.count("VAULT1.EXAMPLE.COM"), 1u);

  // good is the saved file; each damaged copy below is written in its place and must be refused,
  // leaving the map that failed to load empty.
  const std::string good = ReadFile(dir / "map");
  struct Case {
    const char* what;
    std::string text;
  } damaged[] = {
      {"flipped byte", [&] { std::string d = good; d[20] ^= 1; return d; }()},
      {"cut short", good.substr(0, good.size() - 3)},
      {"other version", "ADDRESSMAP 2" + good.substr(12)},
      {"empty", ""},
  };
  for (const Case& c : damaged) {
    WriteFile(dir / "map", c.text);
    EXPECT_FALSE(back.Load(dir / "map")) << c.what;
    EXPECT_TRUE(back.empty()) << c.what;
  }
  EXPECT_FALSE(back.Load(dir / "missing"));

  WriteFile(dir / "map", good);
  {
    // The fault makes writes to the file named map report a full disk: Save answers -3, and the
    // file read after the scope still equals good, so the failed save left the old file as it was.
    csl::ScopedFileFault fault(csl::FileFaults::kDiskFull, "map");
    qvccl::AddressMap other;
    other["x"] = {"y"};
    EXPECT_EQ(other.Save(dir / "map"), -3);
  }
  EXPECT_EQ(ReadFile(dir / "map"), good);
}

class ParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Password values are protected with a key kept in the file at this path, so the test keeps
    // its key file inside its temporary directory.
    TaskDataKeyFile::SetPath(dir_ / "key");
    job_.SetString(14, "Oracle");
    job_.SetString(603, "yes");
    job_.SetString(604, "maybe");
    job_.SetNumeric(609, 587);
    job_.SetString(610, "-5");
    job_.SetString(611, "99999999999");
    job_.SetPassword(607, "s3cret");
    job_.SetString(1002, "incr");
    job_.SetString(1005, "BETTER");
    job_.SetString(1083, "m");
    job_.SetString(1080, "latin");
    job_.SetString(1001, "fast");
    // Binds job_ as the current job named JOB1; the prs_ readers below read from it until TearDown
    // unbinds it.
    prs_setjob(&job_, "JOB1");
  }
  void TearDown() override {
    prs_setjob(nullptr, "");
    TaskDataKeyFile::SetPath("");
  }
  TempDir dir_;
  VTaskData job_;
};

TEST_F(ParamsTest, TypedReadersMissingAndRefusedValues) {
  EXPECT_EQ(prs_gettask(), "JOB1");
  int found = -1;
  // found tells whether the key was present: 1 for a stored value, 0 when the default was given.
  EXPECT_TRUE(prs_getboolean(603, false, &found));
  EXPECT_EQ(found, 1);
  EXPECT_TRUE(prs_getboolean(9999, true, &found));
  EXPECT_EQ(found, 0);
  // A value that is not a flag is thrown as a VError whose text names the value.
  EXPECT_NE(ThrownText([] { prs_getboolean(604, false, nullptr); }).find("maybe"), std::string::npos);

  std::string text = "x";
  EXPECT_EQ(prs_getstring(14, text), 1);
  EXPECT_EQ(text, "Oracle");
  // A missing key answers 0 and empties the output, for both the string and the char-buffer
  // readers.
  EXPECT_EQ(prs_getstring(9999, text), 0);
  EXPECT_EQ(text, "");
  // A 4-byte buffer holds at most three characters and the terminator, so "Oracle" is cut to
  // "Ora".
  char field[4] = "abc";
  EXPECT_EQ(prs_getstring(14, field, sizeof field), 1);
  EXPECT_STREQ(field, "Ora");
  EXPECT_EQ(prs_getstring(9999, field, sizeof field), 0);
  EXPECT_STREQ(field, "");
  VString v;
  EXPECT_EQ(prs_getstring(14, v), 1);
  EXPECT_EQ(std::string(v), "Oracle");
  EXPECT_EQ(prs_getpassword(607, text), 1);
  EXPECT_EQ(text, "s3cret");

  uint32_t u = 42;
  // A missing number answers 0 and, unlike the string readers, keeps the variable's old value.
  EXPECT_EQ(prs_getnumber(9999, u), 0);
  EXPECT_EQ(u, 42u);  // left alone
  EXPECT_EQ(prs_getnumber(609, u), 1);
  EXPECT_EQ(u, 587u);
  int32_t i = 0;
  EXPECT_EQ(prs_getnumber(610, i), 1);
  EXPECT_EQ(i, -5);
  EXPECT_NE(ThrownText([&] { prs_getnumber(610, u); }), "");  // negative for an unsigned
  EXPECT_NE(ThrownText([&] { prs_getnumber(611, i); }), "");  // out of range
  EXPECT_NE(ThrownText([&] { prs_getnumber(14, i); }), "");   // not a number
  // The missing-value error names the key it was raised for.
  EXPECT_NE(ThrownText([] { ThrowMissingValueError(1001); }).find("1001"), std::string::npos);
}

TEST_F(ParamsTest, EnumerationsExactPrefixAmbiguousAndRefused) {
  // result is 1 for a single match, -2 for a prefix of several names, -1 for a value or key
  // without a match and 0 for a missing key; index stays -1 whenever there is no single match.
  struct Case {
    int key;
    int result;
    int index;
    const char* name;
  } cases[] = {
      {1002, 1, 1, "BackupType"},   // "incr": the start of INCREMENTAL
      {1005, 1, 6, "Compression"},  // exact
      {1083, -2, -1, "ThreadModel"},  // "m": MULTI, MAXBLOCKPROCESSOR, MANUAL
      {1080, 1, 1, "CodePage"},
      {1001, -1, -1, "key 1001"},   // no list for the key
      {9999, 0, -1, "key 9999"},
  };
  for (const Case& c : cases) {
    int index = -1;
    std::string name, value;
    EXPECT_EQ(prs_getenum(c.key, index, name, value), c.result) << c.key;
    EXPECT_EQ(index, c.index) << c.key;
    // name is filled even when nothing matches, so an error text can name the setting.
    EXPECT_EQ(name, c.name);
  }
  job_.SetString(1005, "bestest");
  int index = -1;
  std::string name, value;
  EXPECT_EQ(prs_getenum(1005, index, name, value), -1);
  EXPECT_EQ(value, "bestest");
  // The refused value comes back in value and appears in the error text built from it.
  EXPECT_NE(ThrownText([&] { ThrowInvalidValueError(name, value); }).find("bestest"), std::string::npos);
  EXPECT_NE(ThrownText([&] { ThrowAmbiguousValueError("ThreadModel", "m"); }).find("ambiguous"), std::string::npos);
  // prs_enumvalues gives the whole list of names for a key.
  EXPECT_EQ(prs_enumvalues(1083).size(), 6u);

  // The lock is recursive.
  EXPECT_EQ(prs_getlock(), 1);
  EXPECT_EQ(prs_getlock(), 1);
  prs_releaselock();
  prs_releaselock();
}

TEST(Devices, FixtureTableAndFileSystemDevice) {
  // Installs a fixture table of four disks in place of the real ones; the listing below treats
  // only the last one as remote.
  dev_setdisks({{"/", "sda1 (ext4)", false, true, 1, 0},
                {"/media/usb", "sdb1 (vfat)", false, true, 1, 1},
                {"/mnt/cd", "sr0", false, false, 1, 7},
                {"/net/share", "srv:/x (nfs)", true, true, 1, 4}});
  auto list = [](int remote) {
    std::vector<std::string> names;
    dev_diskentry entry;
    // A call with no position and no entry starts the walk; each later call passes the last
    // position and fills entry with the next disk of the wanted kind, until nullptr.
    const void* at = dev_getdisks(nullptr, nullptr, 0);
    while ((at = dev_getdisks(at, &entry, remote)) != nullptr) names.push_back(entry.name);
    return names;
  };
  EXPECT_EQ(list(0), (std::vector<std::string>{"/", "/media/usb", "/mnt/cd"}));
  EXPECT_EQ(list(1), std::vector<std::string>{"/net/share"});
  struct Case {
    const char* name;
    bool opens;
    int available;
    int deviceClass;
  } cases[] = {{"/media/usb", true, 1, 1}, {"/net/share", true, 1, 4}, {"/mnt/cd", false, 0, 0}, {"/none", false, 0, 0}};
  // Only the removable and the network disk open; for the others the handle is null, yet
  // dev_getinfo and dev_dassgn are still called with it and both values stay 0.
  for (const Case& c : cases) {
    devhandle* h = dev_assign_to_backup_or_restore(c.name, 1, "", "", "");
    EXPECT_EQ(h != nullptr, c.opens) << c.name;
    int available = 0, deviceClass = 0, other = 0;
    // Info code 5 gives availability and 10 the device class; code 3 answers 0 in every case,
    // opened or not.
    dev_getinfo(h, 5, &available);
    dev_getinfo(h, 10, &deviceClass);
    EXPECT_EQ(dev_getinfo(h, 3, &other), 0);
    EXPECT_EQ(available, c.available);
    EXPECT_EQ(deviceClass, c.deviceClass);
    dev_dassgn(h);
  }
  // An empty table lists nothing; dev_cleardisks then drops the fixture itself.
  dev_setdisks({});
  EXPECT_TRUE(list(0).empty());
  dev_cleardisks();

  TempDir dir;
  devhandle* disk = dev_assign_to_disk("");
  ASSERT_NE(disk, nullptr);
  // dev_dcreate answers 1 when it makes the directory and 0 when it already exists.
  EXPECT_EQ(dev_dcreate(disk, dir / "JOB1/sub", 0, 0, nullptr), 1);
  EXPECT_EQ(dev_dcreate(disk, dir / "JOB1/sub", 0, 0, nullptr), 0);
  WriteFile(dir / "JOB1/00000001.CAT", "x");
  WriteFile(dir / "JOB1/00000001.DTA", "x");
  std::vector<std::string> found;
  // The first search takes the pattern and each later call passes nullptr to continue, until
  // nullptr ends the walk; the expected list is in name order and includes the subdirectory.
  for (const char* f = dev_fsearch(disk, (dir / "JOB1/*").c_str()); f != nullptr; f = dev_fsearch(disk, nullptr)) {
    found.push_back(f);
  }
  EXPECT_EQ(found, (std::vector<std::string>{dir / "JOB1/00000001.CAT", dir / "JOB1/00000001.DTA", dir / "JOB1/sub"}));
  dev_dassgn(disk);
}

TEST(FileSystem, MountTableAndWhatCanBeBackedUp) {
  TempDir dir;
  // The /proc/mounts layout: device, mount point, type, options; \040 is the octal escape for a
  // space, so the fifth mount point is "/media/my disk".
  WriteFile(dir / "mounts",
            "/dev/sda1 / ext4 rw 0 0\n"
            "proc /proc proc rw 0 0\n"
            "srv:/export /mnt/nfs nfs4 rw 0 0\n"
            "//srv/share /mnt/smb cifs rw 0 0\n"
            "/dev/sdb1 /media/my\\040disk vfat rw 0 0\n"
            "tmpfs /tmp tmpfs rw 0 0\n");
  // The mount table is read from this file instead of the system's, once reload parses it.
  csl::Unix::FileSystem::SetMountTable(dir / "mounts");
  csl::Unix::FileSystem& fs = csl::Unix::FileSystem::instance();
  ASSERT_TRUE(fs.reload());
  EXPECT_TRUE(fs->anyNFS());
  struct Case {
    const char* path;
    bool nfs;
    bool ok;
  } cases[] = {
      {"/etc/passwd", false, true}, {"/proc/1/status", true, false}, {"/mnt/nfs/a", false, false},
      {"/mnt/nfs/a", true, true},   {"/mnt/smb/a", true, false},     {"/media/my disk/x", false, true},
      {"/mnt/nfsx/a", false, true},  // another directory, on "/"
      {"/tmp/x", false, true},
      // Doubled separators and "." levels name the same place.
      {"/mnt//nfs/a", false, false}, {"/mnt/./nfs/a", false, false}, {"/mnt/nfs/.", false, false},
      {"/mnt/nfs//", false, false},  {"//proc", true, false},         {"/mnt/.nfs/a", false, true},
      {"/mnt/nfs./a", false, true},
  };
  // The second field allows network file systems: the NFS mount is refused without it, cifs and
  // proc are refused even with it, and a path decides by whole components, so /mnt/nfsx and
  // /mnt/.nfs fall under "/".
  for (const Case& c : cases) EXPECT_EQ(fs.canBackup(c.path, c.nfs), c.ok) << c.path << " " << c.nfs;
  // A fixture with only the root mount leaves no NFS; clearing the fixture and the table path and
  // reloading puts the defaults back for later tests.
  csl::Unix::FileSystem::SetFixture({{"/dev/sda1", "/", "ext4"}});
  fs.reload();
  EXPECT_FALSE(fs.anyNFS());
  csl::Unix::FileSystem::ClearFixture();
  csl::Unix::FileSystem::SetMountTable("");
  fs.reload();
}

TEST(SysConfig, SettingsBelowTheTestRoot) {
  TempDir dir;
  prs_setdatadir(dir.path());
  // Setting names match without regard to case: the file writes bypasssatellite, the query asks
  // for BypassSatellite.
  WriteFile(dir / "AgentSettings.cfg", "# settings\nbypasssatellite = 1\nOther=x\n");
  int32_t value = 5;
  EXPECT_EQ(sys_getconfignum("BypassSatellite", &value, 0), 1);
  EXPECT_EQ(value, 1);
  // Other holds no number: the answer is 0 and value takes the default passed, 3.
  EXPECT_EQ(sys_getconfignum("Other", &value, 3), 0);
  EXPECT_EQ(value, 3);
  // With no RestoreState file in the data directory the state is 0.
  EXPECT_EQ(getRestoreState(), 0);
  WriteFile(dir / "RestoreState", "5\n");
  EXPECT_EQ(getRestoreState(), 5);
  prs_setdatadir("");

  // The system root prefixes fixed system paths: rear and the appliance marker are looked for
  // below it, and clearing the root gives back the plain /etc path.
  prs_setsystemroot(dir.path());
  std::string path = "x";
  EXPECT_EQ(PrsGetReaRPath(path), 0);
  EXPECT_EQ(path, "");
  EXPECT_FALSE(prs_IsVSphereAppliance());
  // The directories must exist before the marker files are written into them.
  ASSERT_GE(dsk_credir(nullptr, dir / "usr/sbin", 0, 0, nullptr), 0);
  ASSERT_GE(dsk_credir(nullptr, dir / "etc", 0, 0, nullptr), 0);
  WriteFile(dir / "usr/sbin/rear", "");
  WriteFile(dir / "etc/vsphere-appliance", "");
  EXPECT_EQ(PrsGetReaRPath(path), 1);
  EXPECT_EQ(path, dir / "usr/sbin/rear");
  EXPECT_TRUE(prs_IsVSphereAppliance());
  EXPECT_EQ(prs_VMwareReleaseFile(), dir / "etc/vmware-release");
  prs_setsystemroot("");
  EXPECT_EQ(prs_VMwareReleaseFile(), "/etc/vmware-release");

  struct Case {
    const char* destination;
    int result;
    const char* out;
  } cases[] = {{"nl:", 1, "NL:"}, {"/data//backups/./x", 1, "/data/backups/x/"}, {"/", 1, "/"},
               {"relative/dir", -1, ""}, {"", -1, ""}};
  // sys_setdef puts a destination in canonical form: a device name in capitals, doubled separators
  // and "." levels removed and a trailing separator added; a relative or empty destination answers
  // -1 and leaves out empty.
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(sys_setdef(out, c.destination, 0), c.result) << c.destination;
    EXPECT_EQ(out, c.out);
  }
}

TEST(BackupSettings, DefaultsAndThreadModel) {
  // Prescanning and ACL backup are both on by default.
  EXPECT_TRUE(csl::DoPrescanning);
  EXPECT_TRUE(csl::DoACLs);
  csl::ThreadModel model = csl::StrategySelector::getDefaultBackupMode();
  // hardware_concurrency may answer 0 when unknown, which here counts the same as one thread.
  EXPECT_EQ(model, std::thread::hardware_concurrency() > 1 ? csl::BlockProcessor : csl::Single);
}

TEST(Progress, RecordingAndTheProcessObject) {
  // The argument is how many IsCancelled calls answer false before it starts answering true.
  RecordingProgress p(2);
  EXPECT_FALSE(p.IsCancelled());
  EXPECT_FALSE(p.IsCancelled());
  EXPECT_TRUE(p.IsCancelled());
  // Each Notify is recorded in order, with its code or its text.
  p.Notify(8246, 3);
  p.Notify("file", 0);
  ASSERT_EQ(p.Calls().size(), 2u);
  EXPECT_EQ(p.Calls()[0].code, 8246);
  EXPECT_EQ(p.Calls()[1].text, "file");
  // A default progress object exists before any is set; Set(nullptr) brings back one that is not
  // cancelled.
  EXPECT_NE(ProgressMgr::Instance(), nullptr);
  ProgressMgr::Set(&p);
  EXPECT_EQ(ProgressMgr::Instance(), &p);
  ProgressMgr::Set(nullptr);
  EXPECT_FALSE(ProgressMgr::Instance()->IsCancelled());
}

}  // namespace
