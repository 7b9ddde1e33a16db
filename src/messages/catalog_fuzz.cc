// Feeds arbitrary bytes as the only catalog of a directory, then looks up
// messages and formats one with the catalog's templates and named formats.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "messages/catalog.h"
#include "messages/formatter.h"
#include "messages/message.h"

namespace {

// A scratch directory of this process, removed at exit.
struct Scratch {
  Scratch() : path(std::filesystem::temp_directory_path().string() + "/catalog_fuzz." + std::to_string(::getpid())) {
    std::filesystem::create_directories(path);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

const std::string& Directory() {
  static const Scratch scratch;
  return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Directory() + "/default.lng";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  I18NTranslation::MessageAccess access;
  access.Initialize(Directory());
  for (unsigned short n : {0, 1, 2, 7393, 9999, 10000, 65535}) {
    I18NMessage::Message m(n, "FUZZ", I18NMessage::SEVERITY_INFO, I18NMessage::Parameter("text"),
                           I18NMessage::Parameter(1234567), I18NMessage::Parameter(2.5),
                           I18NMessage::Parameter(5000000000L));
    m.SetTranslatedText(access.GetMessageById(n));
    m.SetResolved(true);
    I18NTranslation::MessageFormatter(&m).Format(&access);
  }
  return 0;
}
