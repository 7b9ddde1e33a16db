/*
 * Checks the static flag decoders, the expiry arithmetic, catalog file names and missing-catalog
 * conversion from fixed tables, then loadSafesetsForJob end to end. The SafesetList fixture writes
 * a synch set into a temporary agent data directory through VSynchSet. Each test reads that set
 * back with a fresh AgentInfo and Safeset, so a test sees only what it wrote. Expected enum values
 * appear as plain ints in the tables.
 */
#include "catalogs/safeset.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "agent/agent_info.h"
#include "catalogs/catalog.h"
#include "agentbase/exception.h"
#include "platform/client/synchset.h"
#include "platform/client/testutil_test.h"

namespace zoze {
namespace {

using clienttest::MakeIsotime;

// Even with extra bits, 0x61 masks to a full backup. Two type bits at once (0x03), 0x10 with any
// bit but 0x01, and no type bit at all (0x00, 0x08) each give 5.
TEST(SafesetFlags, BackupTypeByTheMaskedEntryFlags) {
  const struct {
    unsigned flags;
    int type;
  } cases[] = {
      {0x01, 1}, {0x11, 1}, {0x61, 1},  // compressed and encrypted lie outside the mask
      {0x02, 2}, {0x04, 3}, {0x12, 5}, {0x14, 5}, {0x00, 5}, {0x03, 5}, {0x08, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(Safeset::type(c.flags), c.type) << std::hex << c.flags;
}

// Simulated and local kinds keep their status whatever the state bits. Vault kinds vary only by
// state, and an unlisted state byte such as 0x03 gives 7.
TEST(SafesetFlags, StatusAndMediumByKindMediumAndState) {
  const struct {
    unsigned flags;
    int status;
    int media;
  } cases[] = {
      {0x000001, 5, 3},  {0x040001, 5, 3},                     // simulated
      {0x000202, 5, 0},  {0x020402, 5, 1}, {0x000302, 5, 5},  // local disk, tape, other medium
      {0x000002, 5, 5},
      {0x010004, 1, 2},  {0x020010, 2, 2}, {0x040004, 3, 2},  // vault and satellite states
      {0x060004, 4, 2},  {0x0C0010, 4, 2}, {0x080004, 0, 2},
      {0x030004, 7, 2},  {0x000004, 7, 2}, {0x100004, 7, 2},
      {0x010008, 7, 5},  {0x010000, 7, 5}, {0x0100FF, 7, 5},  // unknown kinds
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Safeset::status(c.flags), c.status) << std::hex << c.flags;
    EXPECT_EQ(Safeset::media(c.flags), c.media) << std::hex << c.flags;
  }
}

// Online, nearline and offline days are 10, 20 and 30, so each expected date shows which slot was
// read.
TEST(SafesetFlags, ExpiryCountsTheDaysOfTheStateWhateverTheKind) {
  retopt retention;
  retention.values[2] = 10;  // days online
  retention.values[4] = 20;  // days nearline
  retention.values[5] = 30;  // days offline
  const isotime backup = MakeIsotime(2024, 1, 10, 12, 0, 0, 45);
  const struct {
    unsigned flags;
    const char* expiry;
  } cases[] = {
      {0x010004, "2024-01-20T12:00:00.45+00:00"},
      {0x080004, "2024-01-20T12:00:00.45+00:00"},  // work area counts the days online
      {0x020002, "2024-01-30T12:00:00.45+00:00"},  // a local safeset with nearline bits
      {0x020008, "2024-01-30T12:00:00.45+00:00"},  // an unknown kind
      {0x040004, "2024-02-09T12:00:00.45+00:00"},
      {0x060004, "2024-02-09T12:00:00.45+00:00"},
      {0x0C0004, "2024-02-09T12:00:00.45+00:00"},
      {0x000004, "2024-01-10T12:00:00.45+00:00"},
      {0x030004, "2024-01-10T12:00:00.45+00:00"},
  };
  // Cases with no state byte, or an unlisted one such as 0x03, keep the backup time unchanged.
  for (const auto& c : cases) EXPECT_EQ(Safeset::expiry(c.flags, backup, retention), c.expiry) << std::hex << c.flags;

  // Days times 86400 leave 32 bits behind.
  retention.values[2] = 30000;
  EXPECT_EQ(Safeset::expiry(0x010004, backup, retention), "2106-03-01T12:00:00.45+00:00");
}

TEST(SafesetCatalog, CatalogFileInTheJobFolderAndObjectTypes) {
  // The data directory ends in a slash, and catalogFile places the job folder and the file name
  // under it.
  AgentInfo agent("/data/agent/", nullptr);
  EXPECT_EQ(Safeset::Catalog::catalogFile("Job", 7, &agent), "/data/agent/Job/00000007.CAT");
  // The job id reduces to the name Job, and the largest unsigned number fills ten digits.
  EXPECT_EQ(Safeset::Catalog::catalogFile("folder/Job:1234-abcd", 4294967295u, &agent),
            "/data/agent/Job/4294967295.CAT");
  // The job folder refuses a name that would lead elsewhere.
  try {
    Safeset::Catalog::catalogFile("x/..", 1, &agent);
    FAIL() << "no exception";
  } catch (const VAZurarException& e) {
    EXPECT_EQ(e.code, -6);
  }

  // Codes 2 and 4 both give 1, while 0, 5 and 255 give 69, the unknown value.
  const int types[][2] = {{1, 2}, {2, 1}, {3, 0}, {4, 1}, {0, 69}, {5, 69}, {255, 69}};
  for (const auto& t : types) EXPECT_EQ(Safeset::Catalog::filetype(static_cast<unsigned char>(t[0])), t[1]) << t[0];
}

TEST(SafesetCatalog, MissingCatalogsAsErrorsOrWarnings) {
  // 4000000000 is beyond the int range, yet it comes back unchanged as text.
  auto errors = Safeset::Catalog::convertMissing("Job:guid", {5, 4000000000u}, true);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].code, -701);
  EXPECT_EQ(errors[0].arguments, (std::vector<std::string>{"Job:guid", "5"}));
  EXPECT_EQ(errors[1].arguments, (std::vector<std::string>{"Job:guid", "4000000000"}));
  auto warnings = Safeset::Catalog::convertMissing("Job:guid", {6}, false);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].code, 701);
  // An empty list of numbers gives no exceptions.
  EXPECT_TRUE(Safeset::Catalog::convertMissing("Job", {}, true).empty());
}

// A job's synch set in a temporary agent data directory.
class SafesetList : public ::testing::Test {
 protected:
  void SetUp() override { dataDir_ = dir_.path() + "/"; }
  // Clears any zone a test set, so later tests run with the default clock zone.
  void TearDown() override { agent_clock::SetZone(std::nullopt); }

  // Retention slot i holds i+1 and size slot i holds 1000*(i+1), so each record field shows which
  // slot it came from; for example, daysOnline 3 puts the expiry three days after the backup.
  static VSynchEntry Entry(uint32_t number, uint32_t flags, uint32_t peripheral, const std::string& location) {
    VSynchEntry e;
    e.m_synchnum = number;
    e.m_flags = flags;
    e.m_peripheral = peripheral;
    e.m_location = VFileName(location);
    e.m_backupTime = MakeIsotime(2024, 3, 5, 7, 8, 9, 10);
    for (int i = 0; i < 4; ++i) e.m_sizes[i] = VBigInt(1000 * (i + 1));
    for (int i = 0; i < 6; ++i) e.m_retention.values[i] = i + 1;
    return e;
  }
  // Open with true makes the set writable; the entries reach later reads only after Close(true)
  // returns 1.
  void WriteSet(const std::string& job, const std::vector<VSynchEntry>& entries) {
    VSynchSet set;
    ASSERT_EQ(set.Open(dataDir_, job, true), 1);
    for (const VSynchEntry& e : entries) set.AddEntry(e);
    ASSERT_EQ(set.Close(true), 1);
  }
  // Uses a new AgentInfo and Safeset for each call; on a throw, the output vector must still be
  // empty.
  int Code(const std::string& jobId) {
    AgentInfo agent(dataDir_, nullptr);
    Safeset safesets(&agent);
    std::vector<agentdata__SafesetInfo> out;
    try {
      safesets.loadSafesetsForJob(jobId, out, nullptr);
    } catch (const VAZurarException& e) {
      EXPECT_TRUE(out.empty());
      return e.code;
    }
    return 0;
  }

  clienttest::TempDir dir_;
  std::string dataDir_;
};

TEST_F(SafesetList, RecordsOfEverySynchEntry) {
  // One entry per branch of the medium and location switch; entries 10 and 11 try NL in both
  // cases.
  WriteSet("Job", {
                      Entry(7, 0x61, 0x010004, "//vault1/acme/backup/Job/"),
                      Entry(8, 0x02, 0x020402, "TAPE7:/labels/set1/file"),
                      Entry(9, 0x04, 0x000202, "/backups/disk/00000009"),
                      Entry(10, 0x01, 0x020010, "nl:/x"),
                      Entry(11, 0x01, 0x040004, "NL:/x"),
                      Entry(12, 0x01, 0x010004, "/plain/location"),
                      Entry(13, 0x01, 0x010004, "C:/location"),
                      Entry(14, 0x01, 0x000001, "/simulated"),
                      Entry(15, 0x01, 0x010008, "/unknown/kind"),
                  });
  // Only safeset 7 gets a catalog file, so hasCatalog is true for it alone.
  std::filesystem::create_directories(dataDir_ + "Job");
  clienttest::WriteFile(dataDir_ + "Job/00000007.CAT", "");

  AgentInfo agent(dataDir_, nullptr);
  Safeset safesets(&agent);
  // Records are appended, so the one at index 0 stays and the synch entries start at index 1.
  std::vector<agentdata__SafesetInfo> out(1);  // a record already there stays
  out[0].safesetId = 99;
  ASSERT_EQ(safesets.loadSafesetsForJob("Job:0123-guid", out, nullptr), 0);
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out[0].safesetId, 99u);

  const agentdata__SafesetInfo& v = out[1];
  EXPECT_EQ(v.safesetId, 7u);
  EXPECT_EQ(v.copiesOnline, 2u);
  EXPECT_EQ(v.daysOnline, 3u);
  EXPECT_EQ(v.copiesNearline, 4u);
  EXPECT_EQ(v.daysNearline, 5u);
  EXPECT_EQ(v.daysOffline, 6u);
  EXPECT_TRUE(v.compressed);
  EXPECT_TRUE(v.encrypted);
  EXPECT_EQ(v.backupTime, "2024-03-05T07:08:09.10+00:00");
  // A backup on 2024-03-05 plus daysOnline 3 gives 2024-03-08.
  EXPECT_EQ(v.expiry, "2024-03-08T07:08:09.10+00:00");
  EXPECT_EQ(v.backupTypeValue, BackupType::FULL);
  EXPECT_EQ(v.mediaTypeValue, SafesetMediaType::VAULT);
  EXPECT_EQ(v.statusValue, SafesetStatusType::ONLINE);
  EXPECT_EQ(v.originalSize, 2000);
  EXPECT_EQ(v.compressedSize, 3000);
  EXPECT_EQ(v.deltaSize, 4000);
  EXPECT_TRUE(v.hasCatalog);
  // The host and device parts of this location both come out as vault1, giving host::server.
  EXPECT_EQ(v.location, "vault1::vault1");
  EXPECT_EQ(v.tapeLabel, "");

  const agentdata__SafesetInfo& tape = out[2];
  EXPECT_FALSE(tape.compressed);
  EXPECT_FALSE(tape.hasCatalog);
  EXPECT_EQ(tape.mediaTypeValue, SafesetMediaType::TAPE);
  EXPECT_EQ(tape.statusValue, SafesetStatusType::LOCAL);
  // A local tape with nearline state bits takes daysNearline 5: 2024-03-05 plus 5 days is
  // 2024-03-10.
  EXPECT_EQ(tape.expiry, "2024-03-10T07:08:09.10+00:00");  // nearline days for a local safeset
  EXPECT_EQ(tape.tapeLabel, "TAPE7:/labels/set1");
  EXPECT_EQ(tape.location, "TAPE7:/labels/set1/file");

  EXPECT_EQ(out[3].mediaTypeValue, SafesetMediaType::DISK);
  EXPECT_EQ(out[3].location, "/backups/disk/00000009");
  EXPECT_EQ(out[3].tapeLabel, "");
  // Lowercase nl matches too, because the comparison ignores case.
  EXPECT_EQ(out[4].location, "<Simulated>");
  EXPECT_EQ(out[5].location, "<Simulated>");
  // With no host and no NL device, the full name is used.
  EXPECT_EQ(out[6].location, "/plain/location");
  EXPECT_EQ(out[7].location, "C:/location");
  // Simulated and unknown media set no location.
  EXPECT_EQ(out[8].mediaTypeValue, SafesetMediaType::SIMULATED);
  EXPECT_EQ(out[8].location, "");
  EXPECT_EQ(out[9].statusValue, SafesetStatusType::unknown_value);
  EXPECT_EQ(out[9].mediaTypeValue, SafesetMediaType::unknown_value);
  EXPECT_EQ(out[9].location, "");
  // An unknown kind still gets an expiry from its online state bits.
  EXPECT_EQ(out[9].expiry, "2024-03-08T07:08:09.10+00:00");
}

TEST_F(SafesetList, BackupTimesInTheLocalZone) {
  WriteSet("Job", {Entry(1, 0x01, 0x010004, "/x")});
  const struct {
    int bias;
    const char* backup;
    const char* expiry;
  } zones[] = {
      {120, "2024-03-05T09:08:09.10+02:00", "2024-03-08T09:08:09.10+02:00"},
      {-330, "2024-03-05T01:38:09.10-05:30", "2024-03-08T01:38:09.10-05:30"},
  };
  // Each bias is in minutes east of UTC: 120 moves 07:08 UTC to 09:08+02:00, and -330 moves it to
  // 01:38-05:30. The expiry shifts the same way.
  for (const auto& z : zones) {
    agent_clock::SetZone(z.bias);
    AgentInfo agent(dataDir_, nullptr);
    Safeset safesets(&agent);
    std::vector<agentdata__SafesetInfo> out;
    safesets.loadSafesetsForJob("Job", out, nullptr);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].backupTime, z.backup);
    EXPECT_EQ(out[0].expiry, z.expiry);
  }
}

TEST_F(SafesetList, EmptyMissingDamagedAndRefusedJobs) {
  // A set with no entries is not an error and yields no records.
  WriteSet("Empty", {});
  EXPECT_EQ(Code("Empty"), 0);
  EXPECT_EQ(Code("Missing"), -100700);
  std::filesystem::create_directories(dataDir_ + "Damaged");
  // A SYNCH.DAT with bad contents fails the open just as a missing set does.
  clienttest::WriteFile(dataDir_ + "Damaged/SYNCH.DAT", "VSYN garbage");
  EXPECT_EQ(Code("Damaged"), -100700);
  // Names that would lead out of the job's folder, or to none.
  for (const char* id : {"", ":guid", "a/", ".", "x/..", "..:guid", "bad*name", "global"}) {
    // Each of these names is refused with -603 before any synch set is opened.
    EXPECT_EQ(Code(id), -603) << id;
  }
}

}  // namespace
}  // namespace zoze
