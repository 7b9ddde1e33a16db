// Helpers shared by the tests of this folder.
#pragma once

#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/client/testutil_test.h"

namespace addonsettest {

using clienttest::ReadFile;
using clienttest::TempDir;
using clienttest::WriteFile;

// Reads a test data file from TESTDATA_DIR.
inline std::string Fixture(const std::string& name) { return ReadFile(std::string(TESTDATA_DIR) + "/" + name); }

// Message numbers of the log's records, in order.
inline std::vector<int> LoggedIds(const std::string& logPath) {
  std::vector<int> ids;
  const std::string text = ReadFile(logPath);
  // Captures the digits of every <M ID="n" tag in the log text.
  static const std::regex id("<M ID=\"([0-9]+)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it) {
    ids.push_back(std::stoi((*it)[1]));
  }
  return ids;
}

inline unsigned Mode(const std::string& path) {
  struct stat st {};
  // Keeps the permission bits, including setuid, setgid and sticky; 0xffffffff means stat failed
  // and matches no mode.
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xffffffffu;
}

inline bool Exists(const std::string& path) {
  struct stat st {};
  // Uses lstat, so a dangling symbolic link still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace addonsettest
