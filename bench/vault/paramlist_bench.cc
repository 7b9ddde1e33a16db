// ParamList::parse of list texts of 64 KB, 1 MB and 16 MB (one item in ten
// quoted) against boost::algorithm::split of the same text without quotes,
// in the same run. Prints the time per byte of each and their ratio, and
// how far the time per byte of the three sizes spreads (growth must be
// linear). Exits 1 when parse takes over 2x split's time or the spread is
// over 1.3x. Meant for an optimised build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include "vault/paramlist.h"

namespace {

struct Texts {
  std::string quoted;  // one item in ten in double quotes
  std::string plain;   // the same without the quotes
};

Texts Make(size_t bytes) {
  Texts t;
  for (size_t n = 0; t.quoted.size() < bytes; ++n) {
    if (n > 0) {
      t.quoted += ',';
      t.plain += ',';
    }
    const std::string item = "/u01/oradata/item" + std::to_string(n);
    if (n % 10 == 0) {
      t.quoted += '"' + item + " x\"";
      t.plain += item + " x";
    } else {
      t.quoted += item;
      t.plain += item;
    }
  }
  return t;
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
  std::vector<Texts> texts;
  for (size_t size : sizes) texts.push_back(Make(size));
  std::vector<zoze::ParamList> lists(texts.size(), zoze::ParamList(","));
  std::vector<std::vector<std::string>> pieces(texts.size());
  std::vector<double> parse(texts.size(), 1e30), split(texts.size(), 1e30);
  // Rounds over all sizes, keeping each one's best time, so that a busy
  // moment of the machine does not weigh on one size alone.
  for (int round = 0; round < 15; ++round) {
    for (size_t i = 0; i < texts.size(); ++i) {
      const Texts& t = texts[i];
      parse[i] = std::min(parse[i], Seconds(t.quoted.size(), [&] { lists[i].parse(t.quoted); }));
      split[i] = std::min(split[i], Seconds(t.plain.size(), [&] {
        boost::algorithm::split(pieces[i], t.plain, boost::algorithm::is_any_of(","));
      }));
    }
  }
  bool ok = true;
  std::vector<double> perByte;
  std::printf("%10s %8s %14s %14s %8s\n", "bytes", "items", "parse ns/B", "split ns/B", "ratio");
  for (size_t i = 0; i < texts.size(); ++i) {
    const Texts& t = texts[i];
    if (lists[i].items.size() != pieces[i].size()) {
      std::printf("item counts differ: %zu and %zu\n", lists[i].items.size(), pieces[i].size());
      return 1;
    }
    const double ns = parse[i] * 1e9 / static_cast<double>(t.quoted.size());
    perByte.push_back(ns);
    const double ratio = parse[i] / split[i];
    std::printf("%10zu %8zu %14.3f %14.3f %8.2f\n", t.quoted.size(), lists[i].items.size(), ns,
                split[i] * 1e9 / static_cast<double>(t.plain.size()), ratio);
    ok = ok && ratio <= 2.0;
  }
  const double spread = *std::max_element(perByte.begin(), perByte.end()) /
                        *std::min_element(perByte.begin(), perByte.end());
  std::printf("spread of parse ns/B over the sizes: %.2f (limit 1.30); parse/split limit 2.00\n", spread);
  ok = ok && spread <= 1.3;
  std::printf("%s\n", ok ? "OK" : "OUT OF BOUNDS");
  return ok ? 0 : 1;
}
