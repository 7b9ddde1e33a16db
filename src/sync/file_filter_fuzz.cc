// A file filter read from a file of any content, whole and header only:
// reading must never crash or take memory the file does not justify, and a
// full read that succeeds holds what its header says.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/client/tempdir_fuzz.h"
#include "platform/client/verror.h"
#include "sync/file_filter.h"

namespace {

// Runs f; false when it threw one of the errors a read may throw.
template <class F>
bool Reads(F&& f) {
  try {
    f();
    return true;
  } catch (VError* e) {
    delete e;
  } catch (const VError&) {
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzTempDir temp("file_filter_fuzz");
  const std::string path = temp.path() + "/filter.flt";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  cff::FileFilterManager header;
  bool headerRead = Reads([&] { header.readFromFile(path.c_str(), true); });
  if (!header.hashes().empty()) std::abort();

  cff::FileFilterManager full;
  if (Reads([&] { full.readFromFile(path.c_str(), false); })) {
    cff::FilterSourceInfo info = full.getFilterInformation();
    if (!headerRead || info.hashCount != full.hashes().size() || info.version != 1) std::abort();
    if (info.crc != cff::CrcCalculator::of(full.hashes())) std::abort();
    cff::FilterSourceInfo seen = header.getFilterInformation();
    if (seen.hashCount != info.hashCount || seen.sourceText3 != info.sourceText3) std::abort();
    if (full.hashes().size() * 16 > size) std::abort();
  }
  return 0;
}
