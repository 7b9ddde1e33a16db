// Listing archived logs through the connector against the simulated
// instance: the counter "fetches" must equal rows / 50, the stream's batch.
// Peer: a plain client of the same OCI layer that opens a stream on the same
// statement and reads the names into a vector, in the same run. Goal: peer
// time / connector time at least 0.8 at 10,000 rows; one summary line, exit
// status 1 when missed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/bench_times.h"
#include "bench/goal.h"
#include "oracle/oracle_connector.h"
#include "platform/oci/simulator.h"

namespace {

std::shared_ptr<oci::sim::Instance> MakeInstance(int rows) {
  oci::sim::State st;
  st.listeners.push_back({oci::sim::kLocalHost, 1521, {"ORCL"}});
  st.users.push_back({"SYS", "bench", true, true});
  for (int i = 0; i < rows; ++i)
    st.archivedLogs.push_back(
        {"/u01/arch/1_" + std::to_string(1000 + i) + "_1000000000.arc", 1000 + i, 5000 + i * 10, 0});
  return std::make_shared<oci::sim::Instance>(st);
}

void BM_ArchiveLogList(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  auto db = MakeInstance(rows);
  oci::sim::Install(db);
  OraclePlugin::OracleConnector c(nullptr);
  c.connect("SYS", "bench", "//localhost/ORCL", OraclePlugin::ORA_PRIV_SYSDBA);
  std::string first = "1000";
  uint64_t fetches = 0;
  size_t listed = 0;
  for (auto _ : state) {
    db->ResetFetches();
    std::vector<std::string> logs;
    c.getArchiveLogList(logs, first);
    fetches = db->Fetches();
    listed = logs.size();
    benchmark::DoNotOptimize(logs.data());
  }
  state.counters["rows"] = static_cast<double>(listed);
  state.counters["fetches"] = static_cast<double>(fetches);
  state.counters["rows_per_fetch"] = fetches ? static_cast<double>(listed) / static_cast<double>(fetches) : 0;
  if (static_cast<int>(listed) != rows || fetches != static_cast<uint64_t>((rows + 49) / 50))
    state.SkipWithError("fetch round trips differ from rows / 50");
  c.disconnect();
  oci::sim::Install(nullptr);
}
BENCHMARK(BM_ArchiveLogList)->Arg(10000)->Arg(1000)->Unit(benchmark::kMillisecond);

// The peer: the statement the connector sends, read with a plain stream.
void BM_PlainStream(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  auto db = MakeInstance(rows);
  oci::sim::Install(db);
  oci::Connection connection;
  connection.attach("//localhost/ORCL");
  connection.beginSession("SYS", "bench", oci::Privilege::Sysdba);
  const std::string statement =
      "SELECT arch.name  FROM v$archived_log arch WHERE arch.sequence# >= 1000   AND arch.first_change# >= (SELECT "
      "MAX(first_change#)                                FROM v$archived_log                               WHERE "
      "sequence# = 1000)";
  size_t listed = 0;
  for (auto _ : state) {
    std::vector<std::string> logs;
    oci::Stream stream(connection, statement);
    while (!stream.eof()) logs.push_back(stream.readText());
    listed = logs.size();
    benchmark::DoNotOptimize(logs.data());
  }
  if (static_cast<int>(listed) != rows) state.SkipWithError("the plain stream read another number of rows");
  connection.logoff();
  oci::sim::Install(nullptr);
}
BENCHMARK(BM_PlainStream)->Arg(10000)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const BenchTimes times = RunBenchmarks(&argc, argv);
  BenchGoals goals("oracle");
  goals.AtLeast("archived log list of 10,000, plain stream time/connector", times.Ratio("BM_PlainStream/10000",
                "BM_ArchiveLogList/10000"), 0.8);
  return goals.Finish();
}
