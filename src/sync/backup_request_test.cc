/*
 * Exercises prs_bckreq, the vSphere VM section counter and the megabyte converter. The fixture
 * builds a temporary data directory and system root with a global parameter file. Each test loads
 * a job fixture from the bckreq test data, installs it with prs_setjob and runs prs_bckreq. Most
 * then compare a text dump of every request field with a golden file. Thrown turns each outcome
 * into a message number, and TearDown checks that the parameter lock depth and the open device
 * handles are back to zero, so every case also proves that both were released.
 */
#include "sync/backup_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "messages/recording_logger_test.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/encoding.h"
#include "platform/client/backup_settings.h"
#include "platform/client/devices.h"
#include "platform/client/files_constants.h"
#include "platform/client/params.h"
#include "platform/client/sysconfig.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "platform/client/vault_records.h"
#include "platform/plugins/registry.h"
#include "platform/trace/trace.h"

namespace {

// Keys 213000 and 213002 are present but 213001 is not, so counting stops at 1; adding 213001
// closes the gap and all three count.
TEST(VSphereVMSections, CountsPresentKeysUpToTheFirstGap) {
  VTaskData job;
  EXPECT_EQ(prs_GetNumberOfVSphereVMSections(job), 0);
  job.SetString(213000, "vm-0");
  job.SetString(213002, "vm-2");
  EXPECT_EQ(prs_GetNumberOfVSphereVMSections(job), 1);
  job.SetString(213001, "");  // an empty value is still a present key
  EXPECT_EQ(prs_GetNumberOfVSphereVMSections(job), 3);
}

// Keys 213000 to 214000 make 1001 present keys, but the count stops at the cap of 1000.
TEST(VSphereVMSections, StopsAtAThousand) {
  VTaskData job;
  for (int i = 0; i <= 1000; ++i) job.SetString(213000 + i, "vm");
  EXPECT_EQ(prs_GetNumberOfVSphereVMSections(job), 1000);
}

// 4095 x 1,048,576 = 4,293,918,720 still fits in 32 bits, while 4096 would give exactly 2^32; the
// message checked names BytesFromMegabytes32.
TEST(MegabytesToBytes32, ExactUpTo4095AndThrowsAbove) {
  EXPECT_EQ(MegabytesToBytes32(0), 0u);
  EXPECT_EQ(MegabytesToBytes32(1), 1048576u);
  EXPECT_EQ(MegabytesToBytes32(4095), 4293918720u);
  try {
    MegabytesToBytes32(4096);
    FAIL() << "4096 must throw";
  } catch (const std::overflow_error& e) {
    EXPECT_STREQ(e.what(), "BytesFromMegabytes32: 32bit integer overflow");
  }
  // The largest unsigned input throws as well, instead of wrapping round to a small product.
  EXPECT_THROW(MegabytesToBytes32(0xFFFFFFFFu), std::overflow_error);
}

// Job fixtures are read as <name>.job and golden dumps as <name>.golden from this directory.
const std::string kFixtures = std::string(TESTDATA_DIR) + "/bckreq/";

// Every field of a request, one a line, with the data directory as <data>.
std::string Dump(const bckreq& r, const std::string& dataDir) {
  std::ostringstream o;
  const condef& c = r.conn;
  o << "destination " << r.destination << "\nsafeset " << r.safeset << "\nworkdir " << r.workdir << "\n";
  o << "node " << condef::Get(c.nodename) << "\naccount " << condef::Get(c.account) << "\nuser "
    << condef::Get(c.username) << "\ntaskname " << condef::Get(c.taskname) << "\ntaskpath "
    << condef::Get(c.taskpath) << "\ntaskId " << condef::Get(c.taskId) << "\ncomputerId "
    << condef::Get(c.computerId) << "\nvaultId " << condef::Get(c.vaultId) << "\ncomputerId2 "
    << condef::Get(c.computerId2) << "\ncomputerId3 " << condef::Get(c.computerId3) << "\nretry " << c.retryTotal
    << " " << c.retryWait << "\nbandwidth " << int(c.bandwidth.disabled) << " " << c.bandwidth.limitKbps << "\n";
  const mailopt& m = r.mail;
  // Only the length of the mail password is written, so a golden file never holds the secret
  // itself.
  o << "mail " << int(m.onFailure) << int(m.onError) << int(m.onSuccess) << " " << m.server << " " << m.recipients
    << " " << m.sender << " " << m.username << " password:" << m.password.size() << " " << m.domain << " " << m.port
    << " " << int(m.flag611) << int(m.flag612) << " " << m.text613 << "\n";
  // The option words are printed in hex, and std::dec restores decimal for the fields that follow.
  o << std::hex << "options 0x" << r.options << " first 0x" << r.requestOptions1 << " second 0x" << r.requestOptions2
    << " extra 0x" << r.extraOptions << std::dec << "\n";
  for (int i = 0; i < r.selection.GetSize(); ++i) {
    const VSelectionItem& item = r.selection.GetAt(i);
    o << "select " << item.type << " " << item.flags << " " << item.name.GetFullName() << "\n";
  }
  for (int i = 0; i < r.eaSelection.GetSize(); ++i) o << "attribute " << r.eaSelection.GetAt(i) << "\n";
  o << "override " << (r.objOverride != nullptr) << "\nlog " << r.backupLog.flags << " " << r.backupLog.filename
    << "\nretention " << r.retention.values[0] << "\n";
  o << "encryption " << r.encryptionId << " key[" << r.encryptionKey << "] end " << int(r.encryptionKeyEnd)
    << " flag " << int(r.encryptionFlag) << "\n";
  o << "compression " << r.compressionLevel << "\nthreads ";
  // The default model depends on the machine's processors.
  if (r.bckopt.threadbackup == csl::StrategySelector::getDefaultBackupMode()) {
    o << "default\n";
  } else {
    o << r.bckopt.threadbackup << "\n";
  }
  o << "flags 622:" << int(r.flag622) << " nfs:" << r.nfs << " !2951:" << int(r.notFlag2951)
    << " 1085:" << int(r.flag1085) << " word1:" << r.word1 << " 1011:" << r.word1011 << " 1019:" << int(r.flag1019)
    << " 1091:" << int(r.flag1091) << " 1086:" << int(r.flag1086) << " 1036:" << r.word1036 << "\n";
  o << "value1017 " << r.value1017 << "\nnumber1096 " << r.number1096 << "\ntexts [" << r.text7002 << "] ["
    << r.text7003 << "]\nname " << r.backupName << "\nretryLimit " << r.retryLimitSeconds << "\n";
  for (const std::string& f : r.filterFiles) o << "filter " << f << "\n";
  // A null accessControl is dumped as false rather than dereferenced.
  o << "whitelist " << (r.accessControl ? r.accessControl->m_enabled : false) << "\nblockThreshold "
    << r.blockThreshold << "\nskipUnchangedMB " << r.skipUnchangedMB << "\nrequestSize " << r.requestSize
    << "\nattachment " << (r.attachment != nullptr) << "\n";
  // These are the process-wide settings that prs_bckreq writes, so they belong to the dump as
  // well.
  o << "prescan " << csl::DoPrescanning << " acls " << csl::DoACLs << " codepage "
    << qvccl::Encoding::s_toCodePage.value() << "\n";
  std::string text = o.str();
  // Swapping the temporary data directory for <data>/ makes the dump the same on every run; the
  // search resumes at the replaced text, which is not the directory itself.
  for (size_t at = text.find(dataDir); at != std::string::npos; at = text.find(dataDir, at)) {
    text.replace(at, dataDir.size(), "<data>/");
  }
  return text;
}

constexpr int kNone = -2;     // nothing thrown
constexpr int kWrapped = 0;   // a VI18NError* without a message: a reader's error

// Message number of a thrown VI18NError* (-1: another kind of error).
int Thrown(const std::function<void()>& f, std::string* text = nullptr) {
  try {
    f();
  } catch (VI18NError* e) {
    // A wrapped reader error has message number 0 and is kept whatever its module; any other
    // number from a module other than 45 counts as a foreign error (-1).
    int number = e->GetNumber();
    if (number != 0 && e->GetModule() != 45) number = -1;
    if (text) *text = e->GetText().c_str();
    // The catcher owns the thrown pointer and must delete it.
    delete e;
    return number;
  } catch (...) {
    return -1;
  }
  // This is reached only when f returned normally.
  return kNone;
}

class BackupRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The global file holds the vault connection values, including the password "vault-secret"
    // that the vault test expects in request.conn.password.
    dataDir = dir.path() + "/data/";
    std::filesystem::create_directories(dataDir);
    std::filesystem::create_directories(dir.path() + "/root/etc");
    prs_setdatadir(dataDir);
    prs_setsystemroot(dir.path() + "/root");
    VTaskData global;
    global.SetString(10010, "vault.example.com");
    global.SetString(10020, "vault1.example.com;vault2.example.com");
    global.SetString(10050, "2546,2547");
    global.SetString(10060, "ACME");
    global.SetString(10070, "backup");
    global.SetString(10080, "vault-secret");
    global.SetNumeric(10090, 3);
    global.SetNumeric(10100, 3);
    global.SetString(10310, "{99999999-8888-7777-6666-555555555555}");
    global.SetBool(231, false);
    global.SetNumeric(232, 512);
    // SaveToFile returns a positive value on success; without this file the fixtures have no
    // global values to read.
    ASSERT_GT(global.SaveToFile(dataDir + csl::Files::GLOBAL), 0);
  }
  void TearDown() override {
    // Clearing the job, the directories and both enum tables keeps one test's state out of the
    // next.
    prs_setjob(nullptr, "");
    prs_setdatadir("");
    prs_setsystemroot("");
    prs_setenumvalues(1005, {});
    prs_setenumvalues(1083, {});
    // Nonzero values here mean a test left the parameter lock held or a device handle open.
    EXPECT_EQ(prs_lockdepth(), 0);
    EXPECT_EQ(dev_openhandles(), 0);
  }
  void Load(const std::string& name, const std::string& task = "Nightly") {
    // LoadFromFile must return 1, and the default task name "Nightly" is the folder that
    // prs_bckreq creates under the data directory.
    ASSERT_EQ(job.LoadFromFile(kFixtures + name + ".job"), 1) << name;
    prs_setjob(&job, task);
  }
  // Runs the preparation and compares the request with the golden dump
  // (UPDATE_GOLDEN=1 writes it instead).
  void ExpectGolden(const std::string& name) {
    ASSERT_EQ(Thrown([&] { prs_bckreq(&request); }), kNone) << name;
    std::string got = Dump(request, dataDir);
    std::string path = kFixtures + name + ".golden";
    // When UPDATE_GOLDEN is set, the file is written first and then read back, so the comparison
    // passes.
    if (std::getenv("UPDATE_GOLDEN") != nullptr) clienttest::WriteFile(path, got);
    EXPECT_EQ(got, clienttest::ReadFile(path)) << name;
  }

  clienttest::TempDir dir;
  std::string dataDir;
  VTaskData job;
  bckreq request;
  // It records logged messages by number for Count and Of.
  messagetest::RecordingLogger logger;
};

TEST_F(BackupRequestTest, LocalDestination) {
  Load("local");
  ExpectGolden("local");
  // A successful local preparation creates the job's folder in the data directory.
  EXPECT_TRUE(std::filesystem::is_directory(dataDir + "Nightly"));
  EXPECT_EQ(logger.Count(10108), 0u);
  EXPECT_EQ(logger.Count(10109), 1u);
}

TEST_F(BackupRequestTest, LocalDestinationWithoutTaskNamesTheFileBeforeItsFirstDot) {
  Load("local_no_task", "");
  // It is preset to show that the request keeps what was written before the failure: safeset is
  // overwritten before the throw.
  request.safeset = "kept";
  // No task: the task name comes from the file name, but the backup name
  // has nothing to use.
  EXPECT_EQ(Thrown([&] { prs_bckreq(&request); }), 4374);
  // "archive" is the fixture's file name up to its first dot.
  EXPECT_EQ(request.safeset, "archive");
  EXPECT_EQ(logger.Count(4727), 1u);
}

TEST_F(BackupRequestTest, VaultDestinationWithRetryPairAndSecretsKeptOut) {
  std::string traced;
  csl::QVTrace::EnableAll(true);
  // All tracing goes to a sink that collects the lines, so the test can check that no secret
  // reaches the trace or the log.
  auto previous = csl::QVTrace::SetSink([&](csl::TraceCategory, const std::string& line) { traced += line + "\n"; });
  Load("vault");
  ExpectGolden("vault");
  // The previous sink and the disabled trace state are restored before the assertions, so a
  // failing check does not leave tracing on.
  csl::QVTrace::SetSink(previous);
  csl::QVTrace::EnableAll(false);
  // The secrets still reach the request; they are only kept out of the trace and the log.
  EXPECT_EQ(std::string(request.conn.password), "vault-secret");
  EXPECT_EQ(request.mail.password, "mail-secret-607");
  for (const char* secret : {"mail-secret-607", "vault-secret"}) {
    EXPECT_EQ(traced.find(secret), std::string::npos) << secret;
    EXPECT_EQ(logger.All().find(secret), std::string::npos) << secret;
  }
}

TEST_F(BackupRequestTest, GoldenCases) {
  // These enum tables let the string values of keys 1005 and 1083 map to indexes; TearDown clears
  // them again.
  prs_setenumvalues(1005, {"DEFAULT", "FASTEST", "FAST", "MEDIUM", "NORMAL", "GOOD", "BETTER", "BEST", "NONE", "LEVEL9"});
  prs_setenumvalues(1083, {"DEFAULT", "SINGLE", "MULTI", "BLOCKPROCESSOR", "MAXBLOCKPROCESSOR", "MANUAL", "EXTRA"});
  for (const char* name : {"null_device", "aes256", "blowfish", "compression_none", "filters_star", "oracle"}) {
    SCOPED_TRACE(name);
    // Each fixture gets a fresh request, so no field carries over from the previous case.
    bckreq fresh;
    Load(name);
    ASSERT_EQ(Thrown([&] { prs_bckreq(&fresh); }), kNone) << name;
    std::string got = Dump(fresh, dataDir);
    std::string path = kFixtures + std::string(name) + ".golden";
    if (std::getenv("UPDATE_GOLDEN") != nullptr) clienttest::WriteFile(path, got);
    EXPECT_EQ(got, clienttest::ReadFile(path));
  }
}

TEST_F(BackupRequestTest, MultiThreadingBecomesTheBlockProcessorWithAWarning) {
  Load("local");
  // With the local fixture, "MULTI" becomes csl::BlockProcessor and warning 10118 is logged once.
  job.SetString(1083, "MULTI");
  ASSERT_EQ(Thrown([&] { prs_bckreq(&request); }), kNone);
  EXPECT_EQ(request.bckopt.threadbackup, csl::BlockProcessor);
  EXPECT_EQ(logger.Count(10118), 1u);
}

TEST_F(BackupRequestTest, HigherIndexesKeepTheCurrentValues) {
  prs_setenumvalues(1005, {"DEFAULT", "FASTEST", "FAST", "MEDIUM", "NORMAL", "GOOD", "BETTER", "BEST", "NONE", "LEVEL9"});
  prs_setenumvalues(1083, {"DEFAULT", "SINGLE", "MULTI", "BLOCKPROCESSOR", "MAXBLOCKPROCESSOR", "MANUAL", "EXTRA"});
  // These preset values stand for indexes beyond the known names and must survive the preparation
  // unchanged.
  request.compressionLevel = 10;
  request.bckopt.threadbackup = 42;
  Load("compression_higher");
  ExpectGolden("compression_higher");
  EXPECT_EQ(request.compressionLevel, 10);
  EXPECT_EQ(request.bckopt.threadbackup, 42);
  // On the appliance a current level of 10 becomes 9.
  clienttest::WriteFile(dir.path() + "/root/etc/vsphere-appliance", "");
  // The job stays loaded; only the request is new, with just its compression level preset.
  bckreq again;
  again.compressionLevel = 10;
  ASSERT_EQ(Thrown([&] { prs_bckreq(&again); }), kNone);
  EXPECT_EQ(again.compressionLevel, 9);
}

TEST_F(BackupRequestTest, SkipThresholdIsCappedAndLogged) {
  Load("skip_blocks");
  ExpectGolden("skip_blocks");
  ASSERT_EQ(logger.Count(10108), 1u);
  // 10108 names the requested 5000 and 10109 the capped 4095.
  EXPECT_NE(logger.Of(10108)[0].find("5000"), std::string::npos);
  EXPECT_NE(logger.Of(10109)[0].find("4095"), std::string::npos);
}

TEST_F(BackupRequestTest, FailuresReleaseTheLockAndTheDevice) {
  struct Case {
    const char* name;
    std::function<void(VTaskData&)> edit;
    int expected;
  };
  // Each case edits the local fixture once; kWrapped means a reader error, which must carry a
  // message text.
  const Case cases[] = {
      {"no destination", [](VTaskData& j) { j.DeleteKey(1001); }, kWrapped},
      {"no backup type", [](VTaskData& j) { j.DeleteKey(1002); }, kWrapped},
      {"bad backup type", [](VTaskData& j) { j.SetString(1002, "SOMETIMES"); }, kWrapped},
      {"relative local destination", [](VTaskData& j) { j.SetString(1001, "relative/path"); }, kWrapped},
      {"no retention", [](VTaskData& j) { j.DeleteKey(1012); }, 5155},
      {"nothing selected", [](VTaskData& j) { j.DeleteKey(1003); }, 5156},
      {"bad attribute list", [](VTaskData& j) { j.SetString(1088, "user.a, \"unbalanced"); }, 4374},
      {"unknown cipher", [](VTaskData& j) { j.SetString(1009, "DES"); }, kWrapped},
      {"cipher without password", [](VTaskData& j) { j.SetString(1009, "AES256"); }, kWrapped},
      {"job folder blocked", [&](VTaskData&) { clienttest::WriteFile(dataDir + "Nightly", "a file"); }, 4374},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This clears the folder or the blocking file left by an earlier case, so "job folder blocked"
    // controls its own setup.
    std::filesystem::remove_all(dataDir + "Nightly");
    Load("local");
    c.edit(job);
    bckreq r;
    std::string text;
    int got = Thrown([&] { prs_bckreq(&r); }, &text);
    EXPECT_EQ(got, c.expected);
    if (c.expected == kWrapped) {
      EXPECT_FALSE(text.empty());
    }
    EXPECT_EQ(prs_lockdepth(), 0);
    EXPECT_EQ(dev_openhandles(), 0);
  }
}

// Every entry under root, so that a test sees a folder made anywhere in it.
std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) entries.insert(entry.path().string());
  return entries;
}

TEST_F(BackupRequestTest, TaskNameThatIsNoJobNameMakesNoFolder) {
  // A data directory deep in the temporary folder keeps any escape inside it.
  const std::string deep = dir.path() + "/one/two/data/";
  std::filesystem::create_directories(deep);
  // prs_bckreq reads the global file from the data directory, so the deep directory needs its own
  // copy.
  std::filesystem::copy_file(dataDir + csl::Files::GLOBAL, deep + csl::Files::GLOBAL);
  prs_setdatadir(deep);
  for (const char* fixture : {"local", "vault"}) {
    // Names with parent steps, separators, a device prefix, the dot names and "global" must all be
    // refused with 4374 and leave the whole tree unchanged.
    for (const char* task : {"../../x", "../../../x", "a/b", "a\\b", "dev:x", "..", ".", "global"}) {
      SCOPED_TRACE(std::string(fixture) + " " + task);
      const std::set<std::string> before = Tree(dir.path());
      Load(fixture, task);
      bckreq r;
      EXPECT_EQ(Thrown([&] { prs_bckreq(&r); }), 4374);
      EXPECT_EQ(Tree(dir.path()), before);
      EXPECT_EQ(prs_lockdepth(), 0);
      EXPECT_EQ(dev_openhandles(), 0);
    }
    SCOPED_TRACE(fixture);
    // A task name with a space is still a valid job name and gets its folder.
    Load(fixture, "Nightly run");
    bckreq r;
    EXPECT_EQ(Thrown([&] { prs_bckreq(&r); }), kNone);
    EXPECT_TRUE(std::filesystem::is_directory(deep + "Nightly run"));
  }
}

TEST_F(BackupRequestTest, PendingPluginErrorIsLoggedAndReset) {
  Load("local");
  // An error left pending on the plug-in singleton must be logged as 5158 and cleared without
  // making the preparation fail.
  IPlugins::instance(false)->m_error = Plugins::PendingError(VI18NError(45, 5158, I18NMessage::Parameter("plug-in")));
  ASSERT_EQ(Thrown([&] { prs_bckreq(&request); }), kNone);
  EXPECT_FALSE(IPlugins::instance(false)->m_error.IsError());
  EXPECT_EQ(logger.Count(5158), 1u);
}

}  // namespace
