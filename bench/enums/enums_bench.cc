// to_value on the largest types against a plain std::unordered_map lookup of
// the lower-cased text, over the same texts: every spelling in upper, lower and
// mixed case, and one miss in four. Goal: map time / to_value time at least
// 1 for each type; one summary line, exit status 1 when missed.
#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_times.h"
#include "bench/goal.h"
#include "enums/enum.h"
#include "enums/enum_registry.h"

namespace {

// Gives four texts per entry: the stored spelling, its upper- and lower-case forms, and the
// spelling with "_X" appended, which is the miss, so one text in four should not be found.
std::vector<std::string> texts_of(const char* type) {
  std::vector<std::string> texts;
  for (const enums::Entry& e : enums::find_type(type)->entries) {
    std::string s(e.text), up = s, down = s;
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : down) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    texts.push_back(s);
    texts.push_back(up);
    texts.push_back(down);
    texts.push_back(s + "_X");
  }
  return texts;
}

// Each iteration reads every text once, and the items processed count texts rather than
// iterations, so rates compare per single lookup.
template <class Read>
void run(benchmark::State& state, const std::vector<std::string>& texts, Read read) {
  for (auto _ : state) {
    for (const std::string& t : texts) benchmark::DoNotOptimize(read(t));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(texts.size()));
}

void BM_to_value_FieldNames(benchmark::State& state) {
  run(state, texts_of("FieldNames"), [](const std::string& t) { return FieldNames::to_value(t); });
}

void BM_to_value_ObjectType(benchmark::State& state) {
  run(state, texts_of("ObjectType"), [](const std::string& t) { return ObjectType::to_value(t); });
}

// Keys are the entry texts lower-cased; emplace keeps the first value when two texts differ only
// in case. Each lookup lower-cases a copy with ASCII letters only, and a text not found, such as
// "Foo_X" read as "foo_x", gives the type's unknown_value.
void BM_unordered_map(benchmark::State& state, const char* type) {
  const enums::TypeInfo* info = enums::find_type(type);
  std::unordered_map<std::string, std::int32_t> map;
  for (const enums::Entry& e : info->entries) {
    std::string key(e.text);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    map.emplace(key, e.value);
  }
  run(state, texts_of(type), [&](const std::string& t) {
    std::string key = t;
    for (char& c : key) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    auto it = map.find(key);
    return it == map.end() ? info->unknown_value : it->second;
  });
}

BENCHMARK(BM_to_value_FieldNames);
// BENCHMARK_CAPTURE registers this as "BM_unordered_map/FieldNames", the name main builds for the
// ratio, so the name and the capture label must stay in step.
BENCHMARK_CAPTURE(BM_unordered_map, FieldNames, "FieldNames");
BENCHMARK(BM_to_value_ObjectType);
BENCHMARK_CAPTURE(BM_unordered_map, ObjectType, "ObjectType");

}  // namespace

int main(int argc, char** argv) {
  const BenchTimes times = RunBenchmarks(&argc, argv);
  BenchGoals goals("enums");
  // For each type the ratio is the map time divided by the to_value time; a value of at least 1.0
  // means to_value is no slower.
  for (const char* type : {"FieldNames", "ObjectType"}) {
    const std::string what = std::string("to_value ") + type + ", unordered_map time/own";
    goals.AtLeast(what.c_str(), times.Ratio(std::string("BM_unordered_map/") + type, std::string("BM_to_value_") + type),
                  1.0);
  }
  return goals.Finish();
}
