// Test helpers, shared by the tests of the folders that use the client library.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/client/isotime.h"

namespace clienttest {

// A fresh directory under the test binary's folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string base = std::string(TEST_BINARY_DIR) + "/tmp_XXXXXX";
    path_ = mkdtemp(base.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// The names in folder (links not followed).
inline std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// A time from its fields: hundredths, the two finer sub-second fields, the
// time type and the zone offset in minutes.
inline isotime MakeIsotime(int y, int mo, int d, int h, int mi, int s, int cs = 0, int hu = 0, int us = 0,
                           unsigned type = ISO_TYPE_UTC, int zone = 0) {
  isotime t = NULL_ISOTIME;
  t.year = static_cast<int16_t>(y);
  t.month = static_cast<uint8_t>(mo);
  t.day = static_cast<uint8_t>(d);
  t.hour = static_cast<uint8_t>(h);
  t.minute = static_cast<uint8_t>(mi);
  t.second = static_cast<uint8_t>(s);
  t.centiseconds = static_cast<uint8_t>(cs);
  t.hundredsOfMicroseconds = static_cast<uint8_t>(hu);
  t.microseconds = static_cast<uint8_t>(us);
  iso_set_zone(&t, type, zone);
  return t;
}

}  // namespace clienttest
