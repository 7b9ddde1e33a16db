// The device listing over a disk table set through the device layer's seam,
// and the held credentials.
#include "features/devices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/client/devices.h"
#include "platform/client/filesystem.h"

namespace {

using Types = std::vector<DeviceType::values>;
using csl::Unix::FileSystem;

// "Name:TYPE" per device, joined by ", ".
std::string Listed(const std::vector<agentdata__DeviceInfo>& devices) {
  std::string out;
  for (const agentdata__DeviceInfo& d : devices)
    out += (out.empty() ? "" : ", ") + d.name + ":" + DeviceType::to_str(d.typeValue);
  return out;
}

class Devices : public ::testing::Test {
 protected:
  void SetUp() override {
    //            name        description       remote openable avail class
    dev_setdisks({{"data", "first data disk", false, true, 1, 0},
                  {"Usb", "stick", false, true, 1, 1},
                  {"dvd", "", false, true, 1, 7},
                  {"offline", "", false, true, 0, 0},
                  {"locked", "", false, false, 1, 0},
                  {"share", "nfs export", true, true, 1, 4},
                  {"remusb", "", true, true, 1, 1},
                  {"remdvd", "", true, true, 1, 7}});
    FileSystem::SetFixture({{"server:/export", "/mnt/share", "nfs"}});
  }
  void TearDown() override {
    dev_cleardisks();
    FileSystem::ClearFixture();
    FileSystem::instance().reload();
  }

  // The devices of one list call over a list that held one entry.
  std::string List(const Types& types, int expected = 0) {
    std::vector<agentdata__DeviceInfo> devices(1);
    devices[0].name = "kept";
    EXPECT_EQ(manager_.list(types, devices), expected) << Listed(devices);
    EXPECT_EQ(devices[0].name, "kept");
    devices.erase(devices.begin());
    return Listed(devices);
  }

  zoze::DeviceManager manager_{nullptr};
};

TEST_F(Devices, EachTypeListsTheAvailableDisksOfItsClass) {
  const struct {
    Types types;
    std::string expected;
  } cases[] = {
      {{DeviceType::FIXED_DISK}, "Data:FIXED_DISK"},
      {{DeviceType::REMOVABLE_DISK}, "Usb:REMOVABLE_DISK"},
      // Class 7 only in an optical request, and only from the local scan.
      {{DeviceType::OPTICAL_MEDIA}, "Dvd:OPTICAL_MEDIA"},
      // In the remote scan class 1 counts as removable and class 7 as
      // optical: neither is a remote disk. Names are never replaced.
      {{DeviceType::REMOTE_DISK}, "Share:REMOTE_DISK"},
      {{DeviceType::FIXED_DISK, DeviceType::REMOTE_DISK}, "Data:FIXED_DISK, Share:REMOTE_DISK"},
      {{DeviceType::CLUSTER_DISK}, ""},
      {{DeviceType::TAPE, DeviceType::TAPE_LIBRARY}, ""},
      {{}, ""},
      // One scan per requested type.
      {{DeviceType::FIXED_DISK, DeviceType::FIXED_DISK}, "Data:FIXED_DISK, Data:FIXED_DISK"},
  };
  for (const auto& c : cases) EXPECT_EQ(List(c.types), c.expected) << c.types.size();
}

TEST_F(Devices, RecordsCarryTheEnumerationTexts) {
  std::vector<agentdata__DeviceInfo> devices;
  ASSERT_EQ(manager_.list({DeviceType::FIXED_DISK, DeviceType::REMOVABLE_DISK}, devices), 0);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].description, "first data disk");
  EXPECT_EQ(devices[0].type, "FIXED_DISK");
  EXPECT_EQ(devices[1].name, "Usb");
  EXPECT_TRUE(devices[1].customInfo.empty());
}

TEST_F(Devices, AnUnknownTypeStopsTheListingAfterEarlierTypes) {
  EXPECT_EQ(List({DeviceType::FIXED_DISK, static_cast<DeviceType::values>(9), DeviceType::REMOVABLE_DISK}, -351),
            "Data:FIXED_DISK");
  EXPECT_EQ(List({static_cast<DeviceType::values>(-1)}, -351), "");
}

TEST_F(Devices, TheFileSystemTableIsReloadedOnceBeforeTheFirstScan) {
  FileSystem::instance();  // its first use reads the table
  const unsigned long before = FileSystem::ReloadCount();
  List({DeviceType::TAPE, DeviceType::TAPE_LIBRARY});
  EXPECT_EQ(FileSystem::ReloadCount(), before);
  List({DeviceType::TAPE, DeviceType::CLUSTER_DISK, DeviceType::FIXED_DISK});
  EXPECT_EQ(FileSystem::ReloadCount(), before + 1);
}

TEST(DeviceCredentials, TheLastCopyIsKept) {
  agentdata__Credentials first;
  first.username = "first";
  agentdata__Credentials second;
  second.username = "second";
  second.profile = "profile";
  zoze::DeviceManager manager(nullptr);
  EXPECT_EQ(manager.credentials(), nullptr);
  manager.Credentials(first);
  manager.Credentials(&second);
  ASSERT_NE(manager.credentials(), nullptr);
  EXPECT_NE(manager.credentials(), &second);
  EXPECT_EQ(manager.credentials()->username, "second");
  EXPECT_EQ(manager.credentials()->profile, "profile");
}

}  // namespace
