// Appending one event record to the unsent-events file, as a producer does
// (file object, lock initialised, locked append of one line and its sync),
// into files of 10 and of 100 000 events, against a plain write and sync of
// one line made just before each append. The cost must not grow with the
// file, and stay within 1.3x of the plain write; the ratios are printed at
// the end, and the program exits with 1 when one is missed.
//
//   records_append_bench [DIRECTORY]   (default: the current directory; the
//                                       files are removed afterwards)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/goal.h"
#include "records/event_record.h"
#include "records/record_file.h"

namespace {

std::string g_dir = ".";
// events -> (append ns, plain ns) per operation
std::map<int, std::pair<double, double>> g_ratios;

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

using Clock = std::chrono::steady_clock;

// One plain write and sync of line to an open-append-close file.
bool PlainWriteAndSync(const std::string& path, const std::string& line) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && fsync(fd) == 0;
  close(fd);
  return ok;
}

// Each iteration makes one plain write and one append, one after the other,
// so both meet the same load of the disk.
void BM_AppendAgainstPlainWrite(benchmark::State& state) {
  const int events = static_cast<int>(state.range(0));
  const std::string path = Prepare(events);
  const std::string plainPath = g_dir + "/append_bench_plain_" + std::to_string(events) + ".txt";
  const boost::shared_ptr<csl::Record> event(new BenchEvent(events));
  const std::string line = event->toString() + "\n";
  Clock::duration plain{}, append{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!PlainWriteAndSync(plainPath, line)) state.SkipWithError("plain write failed");
    const auto t1 = Clock::now();
    csl::RecordFile file(path, kFactory);
    file.push_back(event);
    if (!file.InitializeLock() || !file.Append()) state.SkipWithError("append failed");
    const auto t2 = Clock::now();
    plain += t1 - t0;
    append += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  const double plainNs = std::chrono::duration<double, std::nano>(plain).count() / n;
  const double appendNs = std::chrono::duration<double, std::nano>(append).count() / n;
  state.counters["plain_us"] = plainNs / 1000.0;
  state.counters["append_us"] = appendNs / 1000.0;
  g_ratios[events] = {appendNs, plainNs};
  unlink(path.c_str());
  unlink(plainPath.c_str());
  csl::InterprocessMutex::Remove(csl::RecordFile::GetLockName(path));
}
BENCHMARK(BM_AppendAgainstPlainWrite)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 1) g_dir = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  BenchGoals goals("records_append");
  for (const auto& [events, times] : g_ratios) {
    const std::string what = "append into " + std::to_string(events) + " events, own/plain write";
    goals.AtMost(what.c_str(), times.first / times.second, 1.3);
  }
  if (g_ratios.size() != 2) goals.Missing("a file size");
  return goals.Finish();
}
