#include "sync/backup_request.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/client/taskdata.h"

namespace {

TEST(VSphereVMSections, CountsPresentKeysUpToTheFirstGap) {
  VTaskData job;
  EXPECT_EQ(prs_GetNumberOfVSphereVMSections(job), 0);
  job.SetString(213000, "vm-0");
  job.SetString(213002, "vm-2");
  EXPECT_EQ(prs_GetNumberOfVSphereVMSections(job), 1);
  job.SetString(213001, "");  // an empty value is still a present key
  EXPECT_EQ(prs_GetNumberOfVSphereVMSections(job), 3);
}

TEST(VSphereVMSections, StopsAtAThousand) {
  VTaskData job;
  for (int i = 0; i <= 1000; ++i) job.SetString(213000 + i, "vm");
  EXPECT_EQ(prs_GetNumberOfVSphereVMSections(job), 1000);
}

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
  EXPECT_THROW(MegabytesToBytes32(0xFFFFFFFFu), std::overflow_error);
}

}  // namespace
