// ParamList::parse of list texts of 64 KB, 1 MB and 16 MB (one item in ten
// quoted) against a plain split of the same text that builds the same items
// (find the delimiter, or for a quoted item its closing quote, and append a
// string per item to a new vector), in the same run; both results must be
// equal. Prints the time per byte of each and their ratio, and how far the
// time per byte of the three sizes spreads (growth must be linear). Goals:
// split time / parse time at least 0.7 at every size, spread at most 1.3;
// one summary line, exit status 1 when missed. Meant for an optimised build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/goal.h"
#include "vault/paramlist.h"

namespace {

// One item in ten in double quotes, with a blank inside.
std::string Make(size_t bytes) {
  std::string t;
  for (size_t n = 0; t.size() < bytes; ++n) {
    if (n > 0) t += ',';
    const std::string item = "/u01/oradata/item" + std::to_string(n);
    t += n % 10 == 0 ? '"' + item + " x\"" : item;
  }
  return t;
}

// The peer: items of a comma list where a quoted item runs to the quote
// before the next comma (the texts hold no doubled quotes nor blanks to trim).
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> items;
  size_t p = 0;
  while (p < text.size()) {
    size_t end;
    if (text[p] == '"') {
      const size_t close = text.find("\",", p + 1);
      end = close == std::string::npos ? std::string::npos : close + 1;
      const size_t last = close == std::string::npos ? text.size() - 1 : close;
      items.emplace_back(text, p + 1, last - p - 1);
    } else {
      end = text.find(',', p);
      items.emplace_back(text, p, end == std::string::npos ? std::string::npos : end - p);
    }
    if (end == std::string::npos) break;
    p = end + 1;
  }
  return items;
}

// Seconds per call of f, over enough calls to take about 20 ms.
template <class F>
double Seconds(size_t bytes, F f) {
  const int calls = static_cast<int>(std::max<size_t>(1, (16u << 20) / bytes));
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < calls; ++n) f();
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
  return d.count() / calls;
}

}  // namespace

int main() {
  const size_t sizes[] = {64 * 1024, 1024 * 1024, 16 * 1024 * 1024};
  std::vector<std::string> texts;
  for (size_t size : sizes) texts.push_back(Make(size));
  std::vector<zoze::ParamList> lists(texts.size(), zoze::ParamList(","));
  std::vector<std::vector<std::string>> pieces(texts.size());
  std::vector<double> parse(texts.size(), 1e30), split(texts.size(), 1e30);
  // Rounds over all sizes, keeping each one's best time, so that a busy
  // moment of the machine does not weigh on one size alone.
  for (int round = 0; round < 15; ++round) {
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string& t = texts[i];
      parse[i] = std::min(parse[i], Seconds(t.size(), [&] { lists[i].parse(t); }));
      split[i] = std::min(split[i], Seconds(t.size(), [&] { pieces[i] = Split(t); }));
    }
  }
  BenchGoals goals("paramlist");
  std::vector<double> perByte;
  std::printf("%10s %8s %14s %14s %8s\n", "bytes", "items", "parse ns/B", "split ns/B", "split/parse");
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& t = texts[i];
    if (lists[i].items != pieces[i]) {
      std::printf("paramlist: parse and the plain split give different items (%zu and %zu) => MISSED\n",
                  lists[i].items.size(), pieces[i].size());
      return 1;
    }
    const double ns = parse[i] * 1e9 / static_cast<double>(t.size());
    perByte.push_back(ns);
    std::printf("%10zu %8zu %14.3f %14.3f %8.2f\n", t.size(), lists[i].items.size(), ns,
                split[i] * 1e9 / static_cast<double>(t.size()), split[i] / parse[i]);
    const std::string what = "parse " + std::to_string(t.size() >> 10) + " KB, plain split time/parse time";
    goals.AtLeast(what.c_str(), split[i] / parse[i], 0.7);
  }
  const double spread = *std::max_element(perByte.begin(), perByte.end()) /
                        *std::min_element(perByte.begin(), perByte.end());
  goals.AtMost("spread of parse ns/B over the sizes", spread, 1.3);
  return goals.Finish();
}
