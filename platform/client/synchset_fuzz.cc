// A synch set read from a main file and a mirror of any content: opening
// must never crash, and a set that opens holds what one of the files holds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/client/synchset.h"
#include "platform/client/tempdir_fuzz.h"

namespace {
void Put(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const FuzzTempDir temp("synchset_fuzz");
  const std::string& dir = temp.path();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Two bytes give the length of the main file; the rest is the mirror.
  if (size < 2) return 0;
  size_t cut = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
  std::string main = bytes.substr(2, cut), mirror = bytes.substr(2 + cut);
  Put(dir + "/SYNCH.DAT", main);
  Put(dir + "/SYNCH.MIR", mirror);
  VSynchSet set;
  int result = set.OpenByFile(dir + "/SYNCH.DAT", false);
  std::vector<VSynchEntry> fromMain, fromMirror;
  bool mainGood = VSynchStream::Decode(main, fromMain);
  bool mirrorGood = VSynchStream::Decode(mirror, fromMirror);
  if ((result == 1) != (mainGood || mirrorGood)) std::abort();
  if (result == 1 && set.NumEntries() != static_cast<int>(mainGood ? fromMain.size() : fromMirror.size())) std::abort();
  set.Close(false);
  return 0;
}
