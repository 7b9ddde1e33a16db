// Catalog files come from disk and from catalog restores: opening (lazy and
// full) and reading with every option must never crash, and every failure
// comes as a VError pointer.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/client/catalog.h"
#include "platform/client/tempdir_fuzz.h"
#include "platform/client/verror.h"

namespace {

void ReadWith(VCatalogStream& s, const char* pattern, unsigned option) {
  VCatalogEntry e;
  // Reads go on after a damaged page; a few of them show that.
  int errors = 0;
  for (int n = 0; n < 2000 && errors < 3; ++n) {
    try {
      if (!s.Read(pattern, 4, option, n == 0, e)) return;
    } catch (VError* error) {
      delete error;
      ++errors;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzTempDir temp("catalog_fuzz");
  static const std::string path = temp.path() + "/00000001.CAT";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (bool lazy : {true, false}) {
    std::unique_ptr<VCatalogStream> s;
    try {
      s.reset(VCatalogStream::OpenExisting(path, false, lazy));
    } catch (VError* error) {
      delete error;
      continue;
    }
    if (!s) std::abort();  // the file is there: open or throw
    ReadWith(*s, "*", 9);
    ReadWith(*s, "/a/", 2);
    ReadWith(*s, "", 2);
    ReadWith(*s, "/a/*.t?t", 1);
    ReadWith(*s, "/**/b*", 1);
  }
  return 0;
}
