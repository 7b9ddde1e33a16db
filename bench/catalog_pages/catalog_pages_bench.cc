// Catalog pages, cache and search, each against a baseline of the same run:
// - a search of one pattern over a 1M-entry catalog against the raw read of
//   the same entries from the catalog stream plus fnmatch(3) on each name
//   (bound 3);
// - a page served from a cached catalog against its first read (at least
//   20 times faster);
// - the last page of a directory of 10k, 100k and 1M files: time per entry
//   within 1.5 between the sizes (linear);
// - bytes of memory per entry held by the page cache, printed.
// Each is run once or a few times: the catalogs are large.
#include <benchmark/benchmark.h>
#include <fnmatch.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "agent/agent_info.h"
#include "catalogs/catalog.h"
#include "platform/client/catalog.h"

#if defined(__SANITIZE_ADDRESS__)
#define BENCH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BENCH_ASAN 1
#endif
#endif
#ifdef BENCH_ASAN
// The sanitizer's count of the bytes allocated (its allocator replaces
// malloc's, so mallinfo2 does not see them).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

const isotime kDate = {0, 2026, 12, 14, 9, 8, 7, 0, 0, 0, {}};
constexpr char kPattern[] = "f07";

size_t AllocatedBytes() {
#ifdef BENCH_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

std::string DataDir() {
  static const std::string dir = [] {
    char name[] = "/tmp/catalog_pages_bench_XXXXXX";
    return std::string(mkdtemp(name)) + "/";
  }();
  return dir;
}

// Job <name> with safeset 1: `entries` files, in directories of `perDir`.
std::string MakeJob(const std::string& job, unsigned entries, unsigned perDir) {
  std::filesystem::create_directories(DataDir() + job);
  const std::string path = DataDir() + job + "/00000001.CAT";
  if (std::filesystem::exists(path)) return job;
  VCatalogStreamV5 out;
  out.OpenNew(path);
  char dir[16], name[16];
  for (unsigned d = 0; d < entries / perDir; ++d) {
    std::snprintf(dir, sizeof dir, "/d%06u", d);
    out.WriteEntry("/", dir + 1, CATALOG_DIRECTORY, kDate, 0);
    for (unsigned f = 0; f < perDir; ++f) {
      std::snprintf(name, sizeof name, "f%02u", f);
      if (perDir > 100) std::snprintf(name, sizeof name, "f%07u", f);
      out.WriteEntry(dir, name, CATALOG_FILE, kDate, f);
    }
  }
  if (out.Close() != 1) std::abort();
  return job;
}

agentdata__ObjectBrowseInfo Request(bool search, BrowseLoadType::values load, unsigned pageSize,
                                    const std::string& start) {
  agentdata__ObjectBrowseInfo r;
  r.search = search;
  r.loadTypeValue = load;
  r.page = 1;
  r.pageSize = pageSize;
  r.filters.resize(1);
  r.filters[0].startLocation = start;
  return r;
}

std::shared_ptr<zoze::Safeset::Catalog> Get(zoze::Safeset& safesets, const agentdata__ObjectBrowseInfo& request,
                                            const std::string& job) {
  return safesets.getCatalog(request, job, {1}, JobTypeName::LOCAL_FILE, NameEncodingType::UTF8,
                             RestoreBrowseType::DEFAULT, nullptr, false);
}

std::map<std::string, double> g_ns;

double Elapsed(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void BM_Search1M(benchmark::State& state) {
  const std::string job = MakeJob("D1000000", 1000000, 50);
  zoze::AgentInfo agent(DataDir(), nullptr);
  zoze::Safeset safesets(&agent);
  agentdata__ObjectBrowseInfo request = Request(true, BrowseLoadType::LAST, 1000, "/");
  request.filters[0].recursive = true;
  request.filters[0].specs.resize(1);
  request.filters[0].specs[0].name = kPattern;
  size_t found = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    zoze__browseSafesetCatalogResponse response;
    Get(safesets, request, job)->search(request, response);
    found = response.entryList.entries.size();
  }
  g_ns["search"] = Elapsed(start) / static_cast<double>(state.iterations());
  // Every directory holds one f07; the last page holds the rest of 20000.
  if (found != 1000) state.SkipWithError("the search found another number of entries");
}
BENCHMARK(BM_Search1M)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RawReadAndMatch1M(benchmark::State& state) {
  const std::string job = MakeJob("D1000000", 1000000, 50);
  const std::string pattern = std::string("/*/") + kPattern;
  size_t found = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::unique_ptr<VCatalogStream> stream(VCatalogStream::OpenExisting(DataDir() + job + "/00000001.CAT", false, true));
    VCatalogEntry entry;
    found = 0;
    for (bool first = true; stream->Read("*", 0, 9, first, entry); first = false) {
      if (fnmatch(pattern.c_str(), entry.m_name.GetFullName().c_str(), 0) == 0) ++found;
    }
  }
  g_ns["raw"] = Elapsed(start) / static_cast<double>(state.iterations());
  if (found != 20000) state.SkipWithError("the raw read found another number of entries");
}
BENCHMARK(BM_RawReadAndMatch1M)->Iterations(1)->Unit(benchmark::kMillisecond);

// The first page of a directory in the 1M-entry catalog, a new cache each
// time, against the same page from the cached catalog.
void BM_FirstRead(benchmark::State& state) {
  const std::string job = MakeJob("D1000000", 1000000, 50);
  zoze::AgentInfo agent(DataDir(), nullptr);
  const agentdata__ObjectBrowseInfo request = Request(false, BrowseLoadType::GOTO, 50, "/d000500");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    zoze::Safeset safesets(&agent);
    zoze__browseSafesetCatalogResponse response;
    Get(safesets, request, job)->browse(request, "/d000500", response);
    if (response.entryList.entries.size() != 50) state.SkipWithError("not a whole page");
  }
  g_ns["first"] = Elapsed(start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FirstRead)->Iterations(50)->Unit(benchmark::kMicrosecond);

void BM_CachedPage(benchmark::State& state) {
  const std::string job = MakeJob("D1000000", 1000000, 50);
  zoze::AgentInfo agent(DataDir(), nullptr);
  zoze::Safeset safesets(&agent);
  const agentdata__ObjectBrowseInfo request = Request(false, BrowseLoadType::GOTO, 50, "/d000500");
  zoze__browseSafesetCatalogResponse warm;
  Get(safesets, request, job)->browse(request, "/d000500", warm);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    zoze__browseSafesetCatalogResponse response;
    Get(safesets, request, job)->browse(request, "/d000500", response);
    if (response.entryList.entries.size() != 50) state.SkipWithError("not a whole page");
  }
  g_ns["cached"] = Elapsed(start) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CachedPage)->Iterations(500)->Unit(benchmark::kMicrosecond);

// The last page of one directory of N files: every entry read and kept.
void BM_LastPage(benchmark::State& state) {
  const unsigned files = static_cast<unsigned>(state.range(0));
  const std::string job = MakeJob("F" + std::to_string(files), files, files);
  zoze::AgentInfo agent(DataDir(), nullptr);
  const agentdata__ObjectBrowseInfo request = Request(false, BrowseLoadType::LAST, 50, "/d000000");
  double bytesPerEntry = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const size_t before = AllocatedBytes();
    zoze::Safeset safesets(&agent);
    safesets.setCacheLimits({30 * 60, files});
    auto catalog = Get(safesets, request, job);
    zoze__browseSafesetCatalogResponse response;
    catalog->browse(request, "/d000000", response);
    if (catalog->cachedEntries() != files) state.SkipWithError("not every entry was read");
    bytesPerEntry = static_cast<double>(AllocatedBytes() - before) / files;
  }
  g_ns["last" + std::to_string(files)] = Elapsed(start) / static_cast<double>(state.iterations()) / files;
  g_ns["bytes" + std::to_string(files)] = bytesPerEntry;
  state.counters["bytes_per_entry"] = bytesPerEntry;
}
BENCHMARK(BM_LastPage)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastPage)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastPage)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  int status = 0;
  if (g_ns["search"] > 0 && g_ns["raw"] > 0) {
    const double ratio = g_ns["search"] / g_ns["raw"];
    std::printf("search of one pattern over 1M entries against raw read + fnmatch: ratio %.2f (bound 3)\n", ratio);
    if (ratio > 3) status = 1;
  }
  if (g_ns["first"] > 0 && g_ns["cached"] > 0) {
    const double speedup = g_ns["first"] / g_ns["cached"];
    std::printf("cached page against its first read: %.1f times faster (at least 20)\n", speedup);
    if (speedup < 20) status = 1;
  }
  if (g_ns["last10000"] > 0 && g_ns["last100000"] > 0 && g_ns["last1000000"] > 0) {
    const double per[] = {g_ns["last10000"], g_ns["last100000"], g_ns["last1000000"]};
    const double spread = *std::max_element(per, per + 3) / *std::min_element(per, per + 3);
    std::printf("last page, ns per entry at 10k, 100k, 1M: %.0f, %.0f, %.0f; spread %.2f (bound 1.5)\n", per[0], per[1],
                per[2], spread);
    if (spread > 1.5) status = 1;
    std::printf("bytes per cached entry: %.0f (10k), %.0f (100k), %.0f (1M)\n", g_ns["bytes10000"],
                g_ns["bytes100000"], g_ns["bytes1000000"]);
  }
  std::filesystem::remove_all(DataDir());
  return status;
}
