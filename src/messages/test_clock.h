// Test fixture: the process clock stands still at a known moment, so that
// records can be compared byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "platform/client/isotime.h"
#include "platform/client/logwriter.h"
#include "platform/client/testutil_test.h"

// 2023-11-14T22:13:20.123456Z
inline constexpr int64_t kFixedNowMicros = 1700000000123456;

class FixedClockTest : public ::testing::Test {
 protected:
  void SetUp() override { agent_clock::SetNow(kFixedNowMicros); }
  void TearDown() override { agent_clock::SetNow(std::nullopt); }
};

// A time from its fields; zone in minutes, local type when not UTC.
inline isotime MakeTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int zoneMinutes = 0, bool utc = true) {
  return clienttest::MakeIsotime(year, month, day, hour, minute, second, 0, 0, 0, utc ? ISO_TYPE_UTC : ISO_TYPE_LOCAL,
                                 zoneMinutes);
}

// A fresh log file in the test's build directory, opened with log_create.
struct TestLog {
  explicit TestLog(const std::string& name)
      : path(std::string(TEST_BINARY_DIR) + "/" + name + "." + std::to_string(::getpid())) {
    std::remove(path.c_str());
    options.flags = 1;
    options.handle = log_create(path);
    options.filename = path;
  }
  ~TestLog() {
    log_close(options.handle);
    std::remove(path.c_str());
  }
  void Close() {
    log_close(options.handle);
    options.handle = nullptr;
  }
  std::string Text() const {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path;
  logopt options;
};
