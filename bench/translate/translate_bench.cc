// Translating message records into display lines with the compiled English
// catalog, against parsing the same records alone, in the same run.
//
//   translate_bench              Google Benchmark runs of both
//   translate_bench --ratio      100k records each way: lines per second,
//                                records parsed per second and their ratio
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "messages/message_parser.h"
#include "messages/translator.h"

using namespace I18NMessage;
using namespace I18NTranslation;

namespace {

constexpr int kRecords = 100000;

// Records as the plug-in writes them: steps, failures with nested messages,
// numbers and an unknown number.
std::vector<std::string> Records() {
  std::vector<std::string> out;
  out.reserve(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    switch (i % 4) {
      case 0:
        out.push_back(Message(8907, "ORACLE", SEVERITY_INFO, Parameter("PROD"), Parameter("SYS")).GetString());
        break;
      case 1: {
        Message inner(6393, "ORCL", SEVERITY_ERROR, Parameter("USERS"), Parameter("ALTER TABLESPACE USERS BEGIN BACKUP"),
                      Parameter(""));
        out.push_back(Message(6390, "ORCL", SEVERITY_ERROR, MessageParameter(&inner), Parameter(" OERR: ORA-01031"),
                              Parameter(""))
                          .GetString());
        break;
      }
      case 2:
        out.push_back(Message(10439, "ORACLE", SEVERITY_INFO, Parameter(i)).GetString());
        break;
      default:
        out.push_back(Message(5000 + i % 100, "ORACLE", SEVERITY_WARNING, Parameter("x"), Parameter(2.5)).GetString());
    }
  }
  return out;
}

const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> records = Records();
  return records;
}

// One translator, one parser each, as a long-lived caller would keep them.
struct Translation {
  Translation() { translator.Initialize(CATALOG_DIR); }
  size_t Line(const std::string& record) {
    std::unique_ptr<Message> m(parser.FromString(record));
    translator.Translate(m.get(), false);
    return translator.GetResult().size();
  }
  size_t ParseOnly(const std::string& record) {
    std::unique_ptr<Message> m(parser.FromString(record));
    return m->GetParameters().size();
  }
  MessageParser parser;
  I18NStringTranslator translator;
};

void BM_TranslateToDisplayLine(benchmark::State& state) {
  Translation t;
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.Line(Corpus()[i++ % kRecords]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TranslateToDisplayLine);

void BM_ParseOnly(benchmark::State& state) {
  Translation t;
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(t.ParseOnly(Corpus()[i++ % kRecords]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseOnly);

template <class F>
double PerSecond(F f) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  size_t sink = 0;
  for (const std::string& r : Corpus()) sink += f(r);
  benchmark::DoNotOptimize(sink);
  return kRecords / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--ratio") == 0) {
    Corpus();
    Translation t;
    PerSecond([&](const std::string& r) { return t.ParseOnly(r); });  // warm-up
    const double parse = PerSecond([&](const std::string& r) { return t.ParseOnly(r); });
    const double lines = PerSecond([&](const std::string& r) { return t.Line(r); });
    // The translation of parsed messages alone (resolve, nested texts, line).
    std::vector<Message> parsed;
    parsed.reserve(kRecords);
    for (const std::string& r : Corpus()) parsed.push_back(*std::unique_ptr<Message>(t.parser.FromString(r)));
    size_t k = 0;
    const double alone = PerSecond([&](const std::string&) {
      t.translator.Translate(&parsed[k++], false);
      return t.translator.GetResult().size();
    });
    // GetTranslation: a record text to its text alone, a new parser each time.
    int number = 0;
    MessageSeverity severity = SEVERITY_INFO;
    std::string text;
    const double records = PerSecond([&](const std::string& r) {
      t.translator.GetTranslation(r, number, severity, text);
      return text.size();
    });
    std::printf("%d records: %.0f display lines/s (parse and translate), %.0f parses/s; translation alone %.0f lines/s;"
                " parse and translate take %.2fx the time of parsing alone; GetTranslation %.0f records/s\n",
                kRecords, lines, parse, alone, parse / lines, records);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
