// Translating message records into display lines with the compiled English
// catalog, against a plain translation of the same records in the same run:
// libxml2 parses the record, its text comes from a std::unordered_map of the
// same catalog texts by number, and each {i...} placeholder is replaced by
// its parameter's text (a nested message's own line for a message
// parameter). Parsing alone is printed beside.
//
//   translate_bench              Google Benchmark runs; goal: peer time per
//                                line / own time at least 0.5; one summary
//                                line, exit status 1 when missed
//   translate_bench --ratio      100k records each way: lines per second,
//                                records parsed per second and their ratio
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_times.h"
#include "bench/goal.h"
#include "bench/libxml_peer.h"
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

// The peer's catalog: the texts of the numbers the records use.
const std::unordered_map<int, std::string>& PlainCatalog() {
  static const std::unordered_map<int, std::string> texts = [] {
    I18NStringTranslator translator;
    translator.Initialize(CATALOG_DIR);
    std::unordered_map<int, std::string> t;
    for (int number : {8907, 6390, 6393, 10439}) t[number] = translator.Translate(number);
    for (int number = 5000; number < 5100; ++number) t[number] = translator.Translate(number);
    return t;
  }();
  return texts;
}

std::string Attribute(xmlNodePtr node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

xmlNodePtr Child(xmlNodePtr node, const char* name) {
  for (xmlNodePtr c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, reinterpret_cast<const xmlChar*>(name)) == 0) return c;
  return nullptr;
}

std::string PlainLine(xmlNodePtr message) {
  std::vector<std::string> params;
  xmlNodePtr nested = Child(message, "MS");
  xmlNodePtr next = nested ? nested->children : nullptr;
  if (xmlNodePtr ps = Child(message, "PS")) {
    for (xmlNodePtr p = ps->children; p; p = p->next) {
      if (p->type != XML_ELEMENT_NODE) continue;
      if (Attribute(p, "T") == "6") {
        while (next && next->type != XML_ELEMENT_NODE) next = next->next;
        params.push_back(next ? PlainLine(next) : "");
        if (next) next = next->next;
      } else {
        xmlChar* text = xmlNodeGetContent(p);
        params.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        xmlFree(text);
      }
    }
  }
  const auto& catalog = PlainCatalog();
  auto it = catalog.find(std::atoi(Attribute(message, "ID").c_str()));
  const std::string& text = it == catalog.end() ? std::string() : it->second;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t close = text[i] == '{' ? text.find('}', i) : std::string::npos;
    if (close == std::string::npos) {
      line += text[i];
      continue;
    }
    const size_t index = static_cast<size_t>(std::atoi(text.c_str() + i + 1));
    if (index < params.size()) line += params[index];
    i = close;
  }
  return line;
}

size_t PlainTranslate(const std::string& record) {
  xmlDocPtr doc = LibxmlRead(record);
  const size_t size = doc ? PlainLine(xmlDocGetRootElement(doc)).size() : 0;
  xmlFreeDoc(doc);
  return size;
}

void BM_PlainTranslation(benchmark::State& state) {
  PlainCatalog();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(PlainTranslate(Corpus()[i++ % kRecords]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainTranslation);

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
  xmlInitParser();
  // The records are made before any run: made inside the first one, they
  // took its whole time on a busy machine and it ran once.
  Corpus();
  const BenchTimes times = RunBenchmarks(&argc, argv);
  BenchGoals goals("translate");
  goals.AtLeast("display line of a record, plain translation time/own",
                times.Ratio("BM_PlainTranslation", "BM_TranslateToDisplayLine"), 0.5);
  char note[80];
  std::snprintf(note, sizeof note, "parse alone time/own %.2f", times.Ratio("BM_ParseOnly", "BM_TranslateToDisplayLine"));
  goals.Note(note);
  return goals.Finish();
}
