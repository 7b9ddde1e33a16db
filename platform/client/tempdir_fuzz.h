// A directory for the files a fuzz target writes, in memory (/dev/shm) when
// the machine has it, removed when the process ends (libFuzzer leaves
// through exit, which runs static destructors).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

class FuzzTempDir {
 public:
  explicit FuzzTempDir(const char* prefix) {
    for (const char* base : {"/dev/shm/", "/tmp/"}) {
      std::string name = std::string(base) + prefix + "_XXXXXX";
      if (mkdtemp(name.data()) != nullptr) {
        path_ = name;
        return;
      }
    }
  }
  ~FuzzTempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
