// Test helpers shared by the tests over the global configuration file.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/client/taskdata.h"

namespace agenttest {

// The file as it is on disk now.
inline VTaskData Reload(const std::string& path) {
  VTaskData file(path, true);
  EXPECT_EQ(file.LoadFromFile(""), 1);
  return file;
}

// The text of key in the file on disk ("" when absent).
inline std::string Stored(const std::string& path, int key) {
  std::string value;
  Reload(path).GetString(key, &value);
  return value;
}

}  // namespace agenttest
