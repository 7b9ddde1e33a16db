// A whole backup walk through the backup adapter on the simulated instance:
// names per second through getNextBackupObject, with canProcess after every
// name as the agent does. The archived logs dominate; the time per name must
// stay flat as their number grows (the complexity fit reports O(N)).
// Peer: a plain client of the same OCI layer that reads the same names (the
// datafiles, the online log members and the archived logs from the lowest
// sequence) with one stream per statement, in the same run. Goals: peer time
// / walk time at least 0.1 at 10,000 logs, and the walk's time per name at
// 10,000 logs within 1.3 of that at 1,000; one summary line, exit status 1
// when missed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "bench/bench_times.h"
#include "bench/goal.h"
#include "oracle/backup_adapter.h"
#include "oracle/link.h"
#include "platform/oci/oci.h"
#include "platform/client/records.h"
#include "platform/oci/simulator.h"
#include "platform/plugins/agent_services.h"

namespace {

namespace fs = std::filesystem;

std::shared_ptr<oci::sim::Instance> MakeInstance(const std::string& dir, int logs) {
  oci::sim::State st;
  st.listeners.push_back({oci::sim::kLocalHost, 1521, {"ORCL"}});
  st.users.push_back({"SYS", "bench", true, true});
  st.diagTrace = st.userDumpDest = dir + "/diag";
  st.archiveDest = dir + "/arch";
  st.tablespaces.push_back({"USERS", "PERMANENT", "ONLINE", {{0, dir + "/data/users01.dbf", false}}});
  st.logGroups.push_back({1, 1000, "ACTIVE", 5000, {dir + "/log/redo1.log"}});
  st.logGroups.push_back({2, 1000 + logs, "CURRENT", 5000 + logs * 10, {dir + "/log/redo2.log"}});
  for (int i = 0; i < logs; ++i)
    st.archivedLogs.push_back({dir + "/arch/d" + std::to_string(i % 100) + "/1_" + std::to_string(1000 + i) + ".arc",
                               1000 + i, 5000 + i * 10, 0});
  return std::make_shared<oci::sim::Instance>(st);
}

void BM_FullWalk(benchmark::State& state) {
  const int logs = static_cast<int>(state.range(0));
  std::string pattern = (fs::temp_directory_path() / "walkbench-XXXXXX").string();
  std::string dir = mkdtemp(pattern.data());
  fs::create_directories(dir + "/diag");
  fs::create_directories(dir + "/arch");
  fs::create_directories(dir + "/log");
  // The log switch copies the current log's member into the destination.
  for (const char* member : {"/log/redo1.log", "/log/redo2.log"}) std::ofstream(dir + member) << "redo\n";
  OraclePlugin::testing::SetOratabPath(dir + "/oratab");  // none: no parameter files
  Plugins::TokenFileConfig config;
  config.Set(12110, "localhost");
  config.Set(12120, "ORCL");
  config.Set(12130, "SYS");
  config.Set(12140, "bench", true);
  Plugins::SimpleLogService log(nullptr);
  req request;
  request.safeset = "BENCH";
  size_t names = 0;
  for (auto _ : state) {
    state.PauseTiming();
    oci::sim::Install(MakeInstance(dir, logs));
    state.ResumeTiming();
    OraclePlugin::OracleBackupAdapter adapter;
    adapter.initialize(&config, &log, nullptr);
    adapter.backupInit(&request);
    names = 0;
    std::string* name = nullptr;
    full_pth* record = nullptr;
    for (bool first = true;; first = false) {
      unsigned length = 4096;
      if (!adapter.getNextBackupObject(first, "$ORA$:ORCL", &name, &length, &record)) break;
      Plugins::ObjectInfo* info = nullptr;
      benchmark::DoNotOptimize(adapter.canProcess(record->blocks[0].path.c_str(), &info));
      ++names;
    }
    if (adapter.HasCachedError()) {
      state.SkipWithError(("the walk failed: message " + std::to_string(adapter.cached_error_message_id())).c_str());
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(names) * state.iterations());
  state.counters["names"] = static_cast<double>(names);
  state.SetComplexityN(static_cast<int64_t>(names));
  oci::sim::Install(nullptr);
  OraclePlugin::testing::SetOratabPath("");
  fs::remove_all(dir);
}
BENCHMARK(BM_FullWalk)->Arg(1000)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

std::vector<std::string> ReadAll(oci::Connection& connection, const std::string& statement) {
  std::vector<std::string> names;
  oci::Stream stream(connection, statement);
  while (!stream.eof()) names.push_back(stream.readText());
  return names;
}

// The peer: the same names read with plain streams.
void BM_PlainNames(benchmark::State& state) {
  const int logs = static_cast<int>(state.range(0));
  const std::string dir = "/nonexistent/walkbench";
  oci::sim::Install(MakeInstance(dir, logs));
  oci::Connection connection;
  connection.attach("//localhost/ORCL");
  connection.beginSession("SYS", "bench", oci::Privilege::Sysdba);
  size_t names = 0;
  for (auto _ : state) {
    names = 0;
    for (const std::string& tablespace : ReadAll(connection, "SELECT DISTINCT t.tablespace_name  FROM dba_tablespaces "
                                                             "t WHERE t.contents <> 'TEMPORARY' ORDER BY t.tablespace_name")) {
      names += ReadAll(connection, "SELECT f.name  FROM v$tablespace t, v$datafile f WHERE t.ts# = f.ts#   AND t.name "
                                   "= '" + tablespace + "'")
                   .size();
    }
    names += ReadAll(connection, "SELECT member  FROM v$logfile logfile, v$log log WHERE logfile.group# = "
                                 "log.group#   AND log.status = 'CURRENT'")
                 .size();
    const std::vector<std::string> lowest =
        ReadAll(connection, "SELECT NVL(TO_CHAR(MIN(sequence#)), 'n/a') FROM v$log WHERE status <> 'UNUSED'");
    const std::string sequence = lowest.empty() ? "0" : lowest[0];
    names += ReadAll(connection, "SELECT arch.name  FROM v$archived_log arch WHERE arch.sequence# >= " + sequence +
                                     "   AND arch.first_change# >= (SELECT MAX(first_change#)                      "
                                     "          FROM v$archived_log                               WHERE sequence# = " +
                                     sequence + ")")
                 .size();
  }
  state.counters["names"] = static_cast<double>(names);
  if (names < static_cast<size_t>(logs)) state.SkipWithError("the plain streams read fewer names than logs");
  connection.logoff();
  oci::sim::Install(nullptr);
}
BENCHMARK(BM_PlainNames)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const BenchTimes times = RunBenchmarks(&argc, argv);
  BenchGoals goals("oracle_walk");
  goals.AtLeast("walk of 10,000 logs, plain streams time/walk", times.Ratio("BM_PlainNames/10000", "BM_FullWalk/10000"),
                0.1);
  // Time per log: 10,000 against 1,000 (linear growth).
  goals.AtMost("walk time per log, 10,000 over 1,000",
               times.Seconds("BM_FullWalk/10000") / 10 / times.Seconds("BM_FullWalk/1000"), 1.3);
  return goals.Finish();
}
