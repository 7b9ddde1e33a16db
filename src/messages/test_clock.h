// Test fixture: the process clock stands still at a known moment, so that
// records can be compared byte for byte.
#pragma once

#include <gtest/gtest.h>

#include "platform/client/isotime.h"

// 2023-11-14T22:13:20.123456Z
inline constexpr int64_t kFixedNowMicros = 1700000000123456;

class FixedClockTest : public ::testing::Test {
 protected:
  void SetUp() override { agent_clock::SetNow(kFixedNowMicros); }
  void TearDown() override { agent_clock::SetNow(std::nullopt); }
};
