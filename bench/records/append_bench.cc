// Appending one event record to the unsent-events file, as a producer does
// (file object, lock initialised, locked append of one line and its sync),
// into files of 10 and of 100 000 events, against a plain write and sync of
// one line in the same run. The cost must not grow with the file, and stay
// within 1.5x of the plain write; the ratios are printed at the end.
//
//   records_append_bench [DIRECTORY]   (default: the current directory; the
//                                       files are removed afterwards)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "records/event_record.h"
#include "records/record_file.h"

namespace {

std::string g_dir = ".";
std::map<std::string, double> g_nanosPerOp;

// An event of about the size of a job event's XML.
class BenchEvent : public csl::EventRecord {
 public:
  explicit BenchEvent(int n) {
    InsertItem(kJobEventKey, "<JobEvent><jobId>job-" + std::to_string(n) + "</jobId>" + std::string(900, 'x') +
                                 "<dateTime>2026-01-01T00:00:00.00+00:00</dateTime></JobEvent>");
  }
  bool isValid() const override { return true; }
  std::string toLogStr() const override { return std::string(); }
  std::string GetDateTime() const override { return std::string(); }
  int UploadEvent(vazurar_notificationProxy*, int&) override { return 1; }
  bool IsMyRecord(const std::string& line) const override { return EventRecord::IsMyRecord(kJobEventKey, line); }
};

const boost::shared_ptr<csl::RecordFactory> kFactory(new csl::RecordFactory());

std::string Prepare(int events) {
  const std::string path = g_dir + "/append_bench_" + std::to_string(events) + ".rec";
  csl::RecordFile file(path, kFactory);
  for (int i = 0; i < events; ++i) file.push_back(boost::shared_ptr<csl::Record>(new BenchEvent(i)));
  file.SaveWithoutLock();
  return path;
}

void Measure(benchmark::State& state, const std::string& name, std::chrono::steady_clock::duration spent) {
  g_nanosPerOp[name] = std::chrono::duration<double, std::nano>(spent).count() / static_cast<double>(state.iterations());
}

void BM_PlainWriteAndSync(benchmark::State& state) {
  const std::string path = g_dir + "/append_bench_plain.txt";
  const std::string line = BenchEvent(0).toString() + "\n";
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || fsync(fd) != 0) {
      state.SkipWithError("plain write failed");
    }
    close(fd);
  }
  Measure(state, "plain", std::chrono::steady_clock::now() - start);
  unlink(path.c_str());
}
BENCHMARK(BM_PlainWriteAndSync)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_AppendOneEvent(benchmark::State& state) {
  const int events = static_cast<int>(state.range(0));
  const std::string path = Prepare(events);
  const boost::shared_ptr<csl::Record> event(new BenchEvent(events));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    csl::RecordFile file(path, kFactory);
    file.push_back(event);
    if (!file.InitializeLock() || !file.Append()) state.SkipWithError("append failed");
  }
  Measure(state, "append " + std::to_string(events), std::chrono::steady_clock::now() - start);
  unlink(path.c_str());
  csl::InterprocessMutex::Remove(csl::RecordFile::GetLockName(path));
}
BENCHMARK(BM_AppendOneEvent)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) g_dir = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double plain = g_nanosPerOp["plain"];
  if (plain <= 0) return 0;
  for (const auto& [name, nanos] : g_nanosPerOp) {
    if (name == "plain") continue;
    const double ratio = nanos / plain;
    std::printf("%-14s %8.1f us  %.2fx the plain write and sync (limit 1.50x) %s\n", name.c_str(), nanos / 1000.0,
                ratio, ratio <= 1.5 ? "ok" : "TOO SLOW");
  }
  return 0;
}
