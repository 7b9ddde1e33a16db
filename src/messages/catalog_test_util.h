// Test helpers: catalog files built byte by byte in a scratch directory.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// Little-endian catalog bytes, so tests can write damaged files too.
class CatalogBytes {
 public:
  CatalogBytes& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
  CatalogBytes& U16(uint16_t v) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>(v >> 8));
    return *this;
  }
  CatalogBytes& Text(const std::string& t) {
    U16(static_cast<uint16_t>(t.size()));
    bytes += t;
    return *this;
  }
  CatalogBytes& Raw(const std::string& t) {
    bytes += t;
    return *this;
  }
  // A version 2 header with the formats, ended and followed by the
  // reserved word.
  static CatalogBytes Header(const std::string& id, const std::string& name,
                             const std::vector<std::pair<std::string, std::string>>& formats = {}) {
    CatalogBytes b;
    b.U32(2).Text(id).Text(name);
    for (const auto& [k, v] : formats) b.Text(k).Text(v);
    b.Text("EndOfFormat").U16(0);
    return b;
  }
  CatalogBytes& Record(uint16_t number, const std::string& text) {
    U16(number);
    return Text(text);
  }
  std::string bytes;
};

// A fresh directory under the test's build directory, removed afterwards.
struct ScratchDir {
  explicit ScratchDir(const std::string& name)
      : path(std::string(TEST_BINARY_DIR) + "/" + name + "." + std::to_string(::getpid())) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
  std::string Write(const std::string& file, const std::string& bytes) const {
    const std::string p = path + "/" + file;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  std::string path;
};
