// Catalog reads. A directory read (option 2) of 50 entries must cost about
// the same in a 1M-entry catalog as in a 10k-entry one (it reads only that
// directory's pages): the ratio of the two is printed and must stay within
// 1.5. A read of every entry (option 9) of 1M entries is set against a plain
// read(2) of the same file (ratio printed, no bound).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/goal.h"
#include "platform/client/catalog.h"
#include "platform/client/verror.h"

namespace {

const isotime kDate = {0, 2026, 12, 14, 9, 8, 7, 0, 0, 0, {}};

std::string Dir() {
  static const std::string dir = [] {
    char name[] = "/tmp/catalog_bench_XXXXXX";
    return std::string(mkdtemp(name));
  }();
  return dir;
}

// A catalog of `entries` entries in directories of 50.
std::string MakeCatalog(unsigned entries) {
  std::string path = Dir() + "/" + std::to_string(entries) + ".CAT";
  if (std::filesystem::exists(path)) return path;
  VCatalogStreamV5 out;
  out.OpenNew(path);
  char dir[16], name[8];
  for (unsigned d = 0; d < entries / 50; ++d) {
    std::snprintf(dir, sizeof dir, "/d%06u", d);
    for (unsigned f = 0; f < 50; ++f) {
      std::snprintf(name, sizeof name, "f%02u", f);
      out.WriteEntry(dir, name, 3, kDate, f);
    }
  }
  if (out.Close() != 1) std::abort();
  return path;
}

double g_dirNs[2];

void BM_DirectoryRead(benchmark::State& state) {
  unsigned entries = static_cast<unsigned>(state.range(0));
  std::unique_ptr<VCatalogStream> s(VCatalogStream::OpenExisting(MakeCatalog(entries), false, true));
  // A directory in the middle of the catalog.
  char dir[16];
  std::snprintf(dir, sizeof dir, "/d%06u/", entries / 100);
  VCatalogEntry e;
  size_t n = 0;
  auto start = std::chrono::steady_clock::now();
  size_t rounds = 0;
  for (auto _ : state) {
    n = 0;
    for (bool first = true; s->Read(dir, 4, 2, first, e); first = false) ++n;
    // Load another page so that each round reads its pages from the file.
    s->Read("/d000000/", 4, 2, true, e);
    ++rounds;
  }
  double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
  g_dirNs[entries > 100000 ? 1 : 0] = ns;
  if (n != 50) state.SkipWithError("the directory does not hold 50 entries");
  state.counters["entries_read"] = static_cast<double>(n);
}
BENCHMARK(BM_DirectoryRead)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

double g_allNs, g_plainNs;

void BM_ReadEverything(benchmark::State& state) {
  std::string path = MakeCatalog(1000000);
  auto start = std::chrono::steady_clock::now();
  size_t rounds = 0, n = 0;
  for (auto _ : state) {
    std::unique_ptr<VCatalogStream> s(VCatalogStream::OpenExisting(path, false, true));
    VCatalogEntry e;
    n = 0;
    for (bool first = true; s->Read("*", 4, 9, first, e); first = false) ++n;
    ++rounds;
  }
  g_allNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
  if (n != 1000000) state.SkipWithError("not every entry was read");
}
BENCHMARK(BM_ReadEverything)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
  std::string path = MakeCatalog(1000000);
  std::string buffer(1 << 16, '\0');
  auto start = std::chrono::steady_clock::now();
  size_t rounds = 0;
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY);
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    close(fd);
    ++rounds;
  }
  g_plainNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  BenchGoals goals("catalog");
  if (g_dirNs[0] > 0 && g_dirNs[1] > 0) {
    goals.AtMost("directory read, 1M over 10k entries", g_dirNs[1] / g_dirNs[0], 1.5);
  } else {
    goals.Missing("directory read, 1M over 10k entries");
  }
  if (g_allNs > 0 && g_plainNs > 0) {
    char note[96];
    std::snprintf(note, sizeof note, "read of every entry over read(2) of the file %.1f", g_allNs / g_plainNs);
    goals.Note(note);
  }
  std::filesystem::remove_all(Dir());
  return goals.Finish();
}
