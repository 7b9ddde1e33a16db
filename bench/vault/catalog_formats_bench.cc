// Memory of the catalog format readers: the peak of what one read allocates
// (the message object included, heap blocks with their malloc headers)
// against the size of its input, for inputs of the smallest records each
// format holds, where objects outweigh bytes the most (4 MiB of empty index
// entries; minimal entries, empty infos, unknown fields, empty tags, files
// and streams), and for the smallest records of each kind the bound lets
// through; each at the input cap and just past growths of the runtime's
// arrays. The plain partial parse of the same bytes is printed beside. Goals:
// the empty entries at most 16 times their size, and the worst of all inputs
// at most 16 times. A catalog of realistic entries is printed too, with the
// read's time against the plain parse's (no bound). One summary line, exit
// status 1 when missed.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "CatalogDocumentIndexData.pb.h"
#include "SafesetMetadata.pb.h"
#include "StreamsManifest.pb.h"
#include "bench/goal.h"
#include "vault/proto/readers.h"

namespace {

size_t g_live = 0;
size_t g_peak = 0;

// A heap block as malloc keeps it: the usable bytes and the header.
size_t BlockOf(void* p) { return malloc_usable_size(p) + sizeof(size_t); }

}  // namespace

void* operator new(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  g_live += BlockOf(p);
  g_peak = std::max(g_peak, g_live);
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  g_live -= BlockOf(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

std::string Varint(uint64_t v) {
  std::string s;
  for (; v >= 0x80; v >>= 7) s += static_cast<char>((v & 0x7f) | 0x80);
  return s + static_cast<char>(v);
}

std::string Record(int tag, const std::string& payload) { return static_cast<char>(tag) + Varint(payload.size()) + payload; }

// count copies of unit after head, in a record of tag when tag is not 0.
std::string Run(const std::string& head, const std::string& unit, size_t count, int tag = 0) {
  std::string body;
  body.reserve(unit.size() * count);
  for (size_t i = 0; i < count; ++i) body += unit;
  return tag ? Record(tag, head + body) : head + body;
}

const std::string kInternal = Record(0x22, Bytes({0x08, 0, 0x10, 0, 0x18, 0}));
// An agent version of four zeros (tags 10, 20, 30, 40).
const std::string kVersion = Record(0x52, Bytes({0x50, 0, 0xa0, 0x01, 0, 0xf0, 0x01, 0, 0xc0, 0x02, 0}));

enum class Format { kIndex, kMetadata, kManifest };

struct Shape {
  const char* what;
  Format format;
  // The input of count units.
  std::function<std::string(size_t count)> make;
  size_t unit;  // bytes a unit
};

// The smallest records of each kind, then the smallest of the same kind the
// bound lets through.
const Shape kShapes[] = {
    {"empty entries", Format::kIndex, [](size_t n) { return Run("", Bytes({0x0a, 0}), n); }, 2},
    {"minimal entries", Format::kIndex, [](size_t n) { return Run("", Record(0x0a, kInternal), n); }, 10},
    {"entries of one empty info", Format::kIndex,
     [](size_t n) { return Run("", Record(0x0a, Record(0x1a, Bytes({0x0a, 0, 0x12, 0})) + kInternal), n); }, 16},
    {"entries of one 5-byte info", Format::kIndex,
     [](size_t n) {
       return Run("", Record(0x0a, Record(0x1a, Bytes({0x0a, 3, 'k', 'e', 'y', 0x12, 2, 'v', 'a'})) + kInternal), n);
     },
     21},
    {"empty infos of one entry", Format::kIndex,
     [](size_t n) { return Run(kInternal, Record(0x1a, Bytes({0x0a, 0, 0x12, 0})), n, 0x0a); }, 6},
    {"unknown numbers", Format::kIndex, [](size_t n) { return Run("", Bytes({0x10, 0}), n); }, 2},
    {"unknown 3-byte numbers", Format::kIndex, [](size_t n) { return Run("", Bytes({0x10, 0x80, 0x80, 0x01}), n); },
     4},
    {"unknown empty strings", Format::kIndex, [](size_t n) { return Run("", Bytes({0x12, 0}), n); }, 2},
    {"unknown empty groups", Format::kIndex, [](size_t n) { return Run("", Bytes({0x1b, 0x1c}), n); }, 2},
    {"empty tags", Format::kMetadata, [](size_t n) { return Run(kVersion, Bytes({0xa2, 0x01, 0}), n); }, 3},
    {"tags of 2 bytes", Format::kMetadata, [](size_t n) { return Run(kVersion, Bytes({0xa2, 0x01, 2, 'a', 'b'}), n); },
     5},
    {"files of empty names", Format::kManifest, [](size_t n) { return Run("", Record(0x0a, Bytes({0x0a, 0})), n); }, 4},
    {"files of 5-byte names", Format::kManifest,
     [](size_t n) { return Run("", Record(0x0a, Bytes({0x0a, 5, 'a', 'b', 'c', 'd', 'e'})), n); }, 9},
    {"minimal streams of one file", Format::kManifest,
     [](size_t n) { return Run(Bytes({0x0a, 0}), Record(0x12, Bytes({0x0a, 0, 0x10, 0, 0x18, 0})), n, 0x0a); }, 8},
    {"streams of 2-byte names", Format::kManifest,
     [](size_t n) {
       return Run(Bytes({0x0a, 0}), Record(0x12, Bytes({0x0a, 2, 's', 't', 0x10, 0, 0x18, 0})), n, 0x0a);
     },
     10},
};

struct Measure {
  bool read;
  double ratio;  // peak allocation / input size
};

template <class M>
Measure Peak(const std::string& in, bool bounded, bool (*reader)(const void*, size_t, M*, size_t)) {
  const size_t base = g_live;
  g_peak = g_live;
  auto* m = new M;
  const bool read = bounded ? reader(in.data(), in.size(), m, catalogformats::kMaxInputBytes)
                            : m->ParsePartialFromArray(in.data(), static_cast<int>(in.size())) && m->IsInitialized();
  const double ratio = static_cast<double>(g_peak - base) / static_cast<double>(in.size());
  delete m;
  return {read, ratio};
}

Measure PeakOf(Format f, const std::string& in, bool bounded) {
  switch (f) {
    case Format::kIndex:
      return Peak<CatalogDocumentIndexData>(in, bounded, catalogformats::ReadCatalogIndex);
    case Format::kMetadata:
      return Peak<catalog_protobuf::SafesetMetadata>(in, bounded, catalogformats::ReadSafesetMetadata);
    case Format::kManifest:
      return Peak<streams_protobuf::Manifest>(in, bounded, catalogformats::ReadStreamsManifest);
  }
  return {false, 0};
}

// An index of entries as a catalog writes them: a path, an owner, two info
// items and real numbers.
std::string RealisticIndex(size_t bytes) {
  CatalogDocumentIndexData index;
  // Each entry's record: a tag, a length of at most three bytes, the entry.
  for (size_t i = 0, size = 0; size + 200 < bytes; ++i) {
    auto* e = index.add_entry();
    e->set_name("/srv/data/reports/2026/q" + std::to_string(i % 4) + "/report-" + std::to_string(i) + ".pdf");
    e->set_owner("backup" + std::to_string(i % 7));
    auto* info = e->add_info();
    info->set_key("mtime");
    info->set_value(std::to_string(1765800000u + i));
    info = e->add_info();
    info->set_key("mode");
    info->set_value("0644");
    e->mutable_internal()->set_check_sum(static_cast<uint32_t>(0x9e3779b9u * (i + 1)));
    e->mutable_internal()->set_document_id_marker_offset(static_cast<uint32_t>(4096 * i));
    e->mutable_internal()->set_document_size(static_cast<uint32_t>(1000 + i * 37 % 100000));
    size += 4 + e->ByteSizeLong();
  }
  return index.SerializeAsString();
}

double MedianMs(const std::function<void()>& f) {
  std::vector<double> t;
  for (int i = 0; i < 9; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main() {
  BenchGoals goals("catalog_formats_bench");
  const size_t cap = catalogformats::kMaxInputBytes;
  double emptyEntries = 0, worst = 0;
  const char* worstWhat = "";
  for (const Shape& s : kShapes) {
    // At the cap, and just past the growth of an array to 2^k slots.
    std::vector<size_t> counts = {(cap - 64) / s.unit};
    for (size_t k = size_t{1} << 10; k * s.unit < cap; k <<= 2) counts.push_back(k + 1);
    Measure most{false, 0};
    size_t mostBytes = 0;
    for (size_t n : counts) {
      const std::string in = s.make(n);
      const Measure m = PeakOf(s.format, in, true);
      if (m.ratio > most.ratio) most = m, mostBytes = in.size();
    }
    const std::string atCap = s.make(counts[0]);
    const Measure plain = PeakOf(s.format, atCap, false);
    std::printf("%-28s %s, peak %.2f x input (of %zu bytes); plain parse %.2f x\n", s.what,
                most.read ? "read" : "refused", most.ratio, mostBytes, plain.ratio);
    if (&s == &kShapes[0]) emptyEntries = most.ratio;
    if (most.ratio > worst) worst = most.ratio, worstWhat = s.what;
  }
  const std::string real = RealisticIndex(cap);
  const Measure realRead = PeakOf(Format::kIndex, real, true);
  std::printf("%-28s %s, peak %.2f x input (of %zu bytes)\n", "realistic entries", realRead.read ? "read" : "refused",
              realRead.ratio, real.size());
  CatalogDocumentIndexData out;
  const double readMs = MedianMs([&] { catalogformats::ReadCatalogIndex(real.data(), real.size(), &out); });
  const double plainMs = MedianMs([&] {
    out.Clear();
    if (!out.ParsePartialFromArray(real.data(), static_cast<int>(real.size())) || !out.IsInitialized()) std::abort();
  });
  std::printf("realistic entries: read %.2f ms, plain parse %.2f ms\n", readMs, plainMs);

  goals.AtMost("peak allocation / input size, empty entries", emptyEntries, 16);
  goals.AtMost((std::string("worst input (") + worstWhat + ")").c_str(), worst, 16);
  char note[96];
  std::snprintf(note, sizeof note, "realistic index read %.2f x plain parse time, %s", readMs / plainMs,
                realRead.read ? "read" : "REFUSED");
  goals.Note(note);
  if (!realRead.read) goals.Missing("realistic index read");
  return goals.Finish();
}
