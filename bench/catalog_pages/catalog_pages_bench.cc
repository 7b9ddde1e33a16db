// Catalog pages and search against SQLite over the same entries, in the
// same run (ratio = SQLite time / project time; above 1 the project is
// faster):
// - the last page of one directory of 1M files, every entry read and kept
//   by the page cache, against SQLite on a new connection taking the same
//   page from a table keyed by (dir, name), as a user of SQLite would build
//   it (ORDER BY name LIMIT 50 OFFSET N-50): ratio at least 0.3 at 1M
//   (10k and 100k printed); the time per entry at 10k, 100k and 1M within
//   1.5 (linear);
// - a search of one pattern over a 1M-entry catalog against SQLite's GLOB
//   over the same names, keeping the matches: ratio at least 0.5;
// - a page served from a cached catalog against its first read (at least
//   20 times faster);
// - bytes of memory per cached entry, from the rise of the peak resident
//   set size over the last page of 1M files (printed).
// One summary line; the exit status is 1 when a goal is missed.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "bench/goal.h"
#include "catalogs/catalog.h"
#include "platform/client/catalog.h"

namespace {

const isotime kDate = {0, 2026, 12, 14, 9, 8, 7, 0, 0, 0, {}};
constexpr char kPattern[] = "f07";

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS").
size_t StatusBytes(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  size_t kb = 0;
  const size_t len = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, field, len) == 0 && line[len] == ':') kb = std::strtoull(line + len + 1, nullptr, 10);
  }
  std::fclose(f);
  return kb * 1024;
}

// Lowers the peak resident set size to the current one.
void ResetPeak() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return;
  std::fputs("5", f);
  std::fclose(f);
}

std::string DataDir() {
  static const std::string dir = [] {
    char name[] = "/tmp/catalog_pages_bench_XXXXXX";
    return std::string(mkdtemp(name)) + "/";
  }();
  return dir;
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

// Job <name> with safeset 1: `entries` files, in directories of `perDir`;
// the same entries in the SQLite database <name>.db, one row each: table
// entries indexed by directory (searched by name), and table e keyed by
// directory and name (paged).
std::string MakeJob(const std::string& job, unsigned entries, unsigned perDir) {
  std::filesystem::create_directories(DataDir() + job);
  const std::string path = DataDir() + job + "/00000001.CAT";
  if (std::filesystem::exists(path)) return job;
  VCatalogStreamV5 out;
  out.OpenNew(path);
  sqlite3* db = nullptr;
  Check(sqlite3_open((DataDir() + job + ".db").c_str(), &db), db);
  Check(sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                     "CREATE TABLE entries(dir TEXT, name TEXT, type INTEGER, date TEXT, size INTEGER);",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO entries VALUES(?1, ?2, ?3, ?4, ?5)", -1, &insert, nullptr), db);
  auto row = [&](const char* dir, const char* name, int type, unsigned size) {
    sqlite3_bind_text(insert, 1, dir, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, name, -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 3, type);
    sqlite3_bind_text(insert, 4, "2026-12-14T09:08:07.00+00:00", -1, SQLITE_STATIC);
    sqlite3_bind_int64(insert, 5, size);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  };
  char dir[16], name[16];
  for (unsigned d = 0; d < entries / perDir; ++d) {
    std::snprintf(dir, sizeof dir, "/d%06u", d);
    out.WriteEntry("/", dir + 1, CATALOG_DIRECTORY, kDate, 0);
    row("/", dir + 1, CATALOG_DIRECTORY, 0);
    for (unsigned f = 0; f < perDir; ++f) {
      std::snprintf(name, sizeof name, "f%02u", f);
      if (perDir > 100) std::snprintf(name, sizeof name, "f%07u", f);
      out.WriteEntry(dir, name, CATALOG_FILE, kDate, f);
      row(dir, name, CATALOG_FILE, f);
    }
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db,
                     "CREATE INDEX entries_dir ON entries(dir);"
                     "CREATE TABLE e(dir TEXT, name TEXT, type INTEGER, date TEXT, size INTEGER,"
                     " PRIMARY KEY(dir, name)) WITHOUT ROWID;"
                     "INSERT INTO e SELECT dir, name, type, date, size FROM entries ORDER BY dir, name; COMMIT;",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_close(db);
  if (out.Close() != 1) std::abort();
  return job;
}

// A row as SQLite's caller keeps it.
struct Row {
  std::string dir;
  std::string name;
  std::string date;
  int type;
  long long size;
};

// Every row of the query with a text parameter and, when the query has a
// second one, a number, kept in memory; on a new connection.
std::vector<Row> Query(const std::string& job, const char* sql, const char* parameter, long long number = 0) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2((DataDir() + job + ".db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, sql, -1, &select, nullptr), db);
  sqlite3_bind_text(select, 1, parameter, -1, SQLITE_STATIC);
  if (sqlite3_bind_parameter_count(select) >= 2) sqlite3_bind_int64(select, 2, number);
  std::vector<Row> rows;
  while (sqlite3_step(select) == SQLITE_ROW) {
    rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                    reinterpret_cast<const char*>(sqlite3_column_text(select, 1)),
                    reinterpret_cast<const char*>(sqlite3_column_text(select, 2)), sqlite3_column_int(select, 3),
                    sqlite3_column_int64(select, 4)});
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return rows;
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

void BM_SqliteSearch1M(benchmark::State& state) {
  const std::string job = MakeJob("D1000000", 1000000, 50);
  size_t found = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    found = Query(job, "SELECT dir, name, date, type, size FROM entries WHERE name GLOB ?1", kPattern).size();
  }
  g_ns["sqlite_search"] = Elapsed(start) / static_cast<double>(state.iterations());
  if (found != 20000) state.SkipWithError("SQLite found another number of entries");
}
BENCHMARK(BM_SqliteSearch1M)->Iterations(1)->Unit(benchmark::kMillisecond);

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
// Each read starts on a heap whose free memory went back to the system, so
// that the peak resident set rises by what the read keeps, and every size
// pays for its memory's first touch (memory freed by an earlier run would
// be reused at 10k and not at 1M).
void BM_LastPage(benchmark::State& state) {
  const unsigned files = static_cast<unsigned>(state.range(0));
  const std::string job = MakeJob("F" + std::to_string(files), files, files);
  zoze::AgentInfo agent(DataDir(), nullptr);
  const agentdata__ObjectBrowseInfo request = Request(false, BrowseLoadType::LAST, 50, "/d000000");
  double bytesPerEntry = 0;
  double ns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    ResetPeak();
    const size_t before = StatusBytes("VmRSS");
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    {
      zoze::Safeset safesets(&agent);
      safesets.setCacheLimits({30 * 60, files});
      auto catalog = Get(safesets, request, job);
      zoze__browseSafesetCatalogResponse response;
      catalog->browse(request, "/d000000", response);
      if (catalog->cachedEntries() != files) state.SkipWithError("not every entry was read");
      bytesPerEntry = static_cast<double>(StatusBytes("VmHWM") - before) / files;
    }
    ns += Elapsed(start);
  }
  g_ns["last" + std::to_string(files)] = ns / static_cast<double>(state.iterations()) / files;
  g_ns["bytes" + std::to_string(files)] = bytesPerEntry;
  state.counters["bytes_per_entry"] = bytesPerEntry;
}
BENCHMARK(BM_LastPage)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastPage)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastPage)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same last page from SQLite: the directory's rows in name order by the
// table's key, skipped up to the last 50.
void BM_SqliteLastPage(benchmark::State& state) {
  const unsigned files = static_cast<unsigned>(state.range(0));
  const std::string job = MakeJob("F" + std::to_string(files), files, files);
  std::vector<Row> page;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    page = Query(job, "SELECT dir, name, date, type, size FROM e WHERE dir = ?1 ORDER BY name LIMIT 50 OFFSET ?2",
                 "/d000000", files - 50);
    benchmark::DoNotOptimize(page.data());
  }
  g_ns["sqlite_last" + std::to_string(files)] = Elapsed(start) / static_cast<double>(state.iterations()) / files;
  char last[16];
  std::snprintf(last, sizeof last, "f%07u", files - 1);
  if (page.size() != 50 || page.back().name != last) state.SkipWithError("SQLite gave another last page");
}
BENCHMARK(BM_SqliteLastPage)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteLastPage)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteLastPage)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  BenchGoals goals("catalog_pages");
  const double per[] = {g_ns["last10000"], g_ns["last100000"], g_ns["last1000000"]};
  auto lastRatio = [&](const char* size, double own) { return own > 0 ? g_ns[std::string("sqlite_last") + size] / own : 0; };
  goals.AtLeast("last page of 1M, SQLite/own", lastRatio("1000000", per[2]), 0.3);
  char ratios[96];
  std::snprintf(ratios, sizeof ratios, "last page SQLite/own at 10k %.2f, 100k %.2f", lastRatio("10000", per[0]),
                lastRatio("100000", per[1]));
  goals.Note(ratios);
  goals.AtMost("ns per entry 10k..1M, max/min",
               per[0] > 0 && per[1] > 0 ? *std::max_element(per, per + 3) / *std::min_element(per, per + 3) : 0, 1.5);
  goals.AtLeast("search of 1M, SQLite/own", g_ns["search"] > 0 ? g_ns["sqlite_search"] / g_ns["search"] : 0, 0.5);
  goals.AtLeast("first read/cached page", g_ns["cached"] > 0 ? g_ns["first"] / g_ns["cached"] : 0, 20);
  goals.Note("bytes per cached entry " + std::to_string(static_cast<long>(g_ns["bytes1000000"])) + " (peak RSS)");
  const int status = goals.Finish();
  std::filesystem::remove_all(DataDir());
  return status;
}
