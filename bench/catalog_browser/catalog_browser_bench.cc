// The first page of a catalog browse. The first page (50 entries) of a
// directory in a 1M-entry catalog must cost at most twice the same page in a
// 10k-entry catalog: the browser reads only the pages of the browsed
// directory (the catalog streams' page counter shows how many), not the
// whole catalog. Printed: the ratio (bound 2) and the pages read per page
// browsed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/goal.h"
#include "agent/agent_info.h"
#include "catalogs/catalog_browser.h"

namespace {

const isotime kDate = {0, 2026, 12, 14, 9, 8, 7, 0, 0, 0, {}};

std::string DataDir() {
  static const std::string dir = [] {
    char name[] = "/tmp/catalog_browser_bench_XXXXXX";
    return std::string(mkdtemp(name)) + "/";
  }();
  return dir;
}

// Job "J<entries>" with safeset 1: a catalog of `entries` entries in
// directories of 50 files.
std::string MakeJob(unsigned entries) {
  std::string job = "J" + std::to_string(entries);
  std::filesystem::create_directories(DataDir() + job);
  std::string path = DataDir() + job + "/00000001.CAT";
  if (std::filesystem::exists(path)) return job;
  VCatalogStreamV5 out;
  out.OpenNew(path);
  char dir[16], name[8];
  for (unsigned d = 0; d < entries / 50; ++d) {
    std::snprintf(dir, sizeof dir, "/d%06u", d);
    out.WriteEntry("/", dir + 1, CATALOG_DIRECTORY, kDate, 0);
    for (unsigned f = 0; f < 50; ++f) {
      std::snprintf(name, sizeof name, "f%02u", f);
      out.WriteEntry(dir, name, CATALOG_FILE, kDate, f);
    }
  }
  if (out.Close() != 1) std::abort();
  return job;
}

double g_ns[2];
double g_pages[2];

void BM_FirstPage(benchmark::State& state) {
  unsigned entries = static_cast<unsigned>(state.range(0));
  std::string job = MakeJob(entries);
  zoze::AgentInfo agent(DataDir(), nullptr);
  agentdata__ObjectBrowseInfo request;
  request.pageSize = 50;
  request.filters.resize(1);
  char dir[16];
  std::snprintf(dir, sizeof dir, "/d%06u", entries / 100);  // in the middle of the catalog
  request.filters[0].startLocation = dir;
  size_t n = 0, rounds = 0;
  uint64_t pagesBefore = VCatalogStream::PagesRead();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    zoze::Safeset::CatalogBrowser browser(&agent, &request, job, {1}, JobTypeName::LOCAL_FILE, nullptr,
                                          NameEncodingType::UTF8, RestoreBrowseType::DEFAULT);
    std::vector<agentdata__SafesetEntryInfo> page;
    browser.getNextItem(page, 50);
    n = page.size();
    ++rounds;
  }
  int which = entries > 100000 ? 1 : 0;
  g_ns[which] = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
  g_pages[which] = static_cast<double>(VCatalogStream::PagesRead() - pagesBefore) / rounds;
  if (n != 50) state.SkipWithError("the first page does not hold 50 entries");
  state.counters["pages_read"] = g_pages[which];
}
BENCHMARK(BM_FirstPage)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  BenchGoals goals("catalog_browser");
  if (g_ns[0] > 0 && g_ns[1] > 0) {
    goals.AtMost("first browse page, 1M over 10k entries", g_ns[1] / g_ns[0], 2);
    char note[96];
    std::snprintf(note, sizeof note, "pages read %.1f and %.1f", g_pages[1], g_pages[0]);
    goals.Note(note);
  } else {
    goals.Missing("first browse page, 1M over 10k entries");
  }
  std::filesystem::remove_all(DataDir());
  return goals.Finish();
}
