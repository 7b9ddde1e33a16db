// The on-disk hash table against its peers, at 10^4, 10^5 and 10^6 keys
// (load factor 0.5), cost per operation and ratios printed; each figure is
// the fastest of three rounds (GDBM's store: one round), lookups and bare
// reads taking turns at going first:
//   - GDBM (Debian's on-disk hash) storing and fetching the same keys with
//     their offsets: the peer of the insert goals and of the growth goals;
//   - "one read": one positioned read of the key's text in the caller's
//     data file per key, compared with the key, which every lookup of a
//     present key must make (the table holds no key texts; a hit is
//     confirmed against the data file): the peer of the lookup goal. On this
//     kind of machine one system call alone costs more than GDBM's whole
//     fetch from its mapped file, so GDBM fetch / lookup is printed, with
//     GDBM fetch / one read as its ceiling;
//   - std::unordered_map as the in-memory bound and "two reads" (a read of
//     the key's slot and one of its text), printed.
// Goals at every size: GDBM's store time / own insert time at least 1 and
// one read's time / own lookup time at least 0.75 (probing and hashing add at
// most a third to the read); from 10^4 to 10^6 keys the cost per insert and
// per lookup grows no more than GDBM's store and fetch. One summary line at
// the end; exit status 1 when a goal is missed.
//
//   hashtable_bench [DIRECTORY]   (default: the current directory; the files
//                                  are removed afterwards)
//   hashtable_bench DIRECTORY --keys N [N...]
//       only these sizes (the ratio goals at each; the growth goals only when
//       both 10^4 and 10^6 were run).
//   hashtable_bench DIRECTORY --passes N P
//       only the table: N inserts, then P passes of N lookups; under
//       `strace -c -f`, the difference between P = 2 and P = 1 divided by N
//       gives the system calls per lookup.
#include <fcntl.h>
#include <gdbm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/goal.h"
#include "records/hashtable.h"

namespace {

using Clock = std::chrono::steady_clock;

double Micros(Clock::time_point from, Clock::time_point to, size_t operations) {
  return std::chrono::duration<double, std::micro>(to - from).count() / static_cast<double>(operations);
}

struct Result {
  double insert, lookup, gdbmStore, gdbmFetch, mapInsert, mapFind, twoReads, oneRead;
};

volatile uint64_t g_sink;

// Rounds of each measurement; the fastest round counts, so that a first
// pass's cold caches and other work on the machine weigh on neither side.
constexpr int kRounds = 3;

double Fastest(double a, double b) { return a == 0 || b < a ? b : a; }

Result Run(const std::string& dir, size_t count) {
  std::mt19937_64 random(count);
  std::vector<std::string> keys;
  keys.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    keys.push_back("/home/user" + std::to_string(random() % 1000) + "/data/" + std::to_string(random()) + "/file" +
                   std::to_string(i) + ".dat");
  }
  const std::string dataPath = dir + "/hashtable_bench.keys";
  const std::string tablePath = dir + "/hashtable_bench.table";
  const std::string gdbmPath = dir + "/hashtable_bench.gdbm";
  VBinaryStream data;
  data.Open(dataPath, VBinaryStream::READ_WRITE);
  std::vector<uint32_t> offsets;
  offsets.reserve(count);
  for (const std::string& key : keys) {
    offsets.push_back(static_cast<uint32_t>(data.GetCurFilePos()));
    data.WriteRawData(key.c_str(), key.size() + 1);
  }
  std::fflush(data.GetFile());
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), random);
  const int dataFd = fileno(data.GetFile());

  Result r{};
  uint64_t sum = 0;
  // Each round builds the table anew; the lookups and the bare reads take
  // turns at going first.
  for (int round = 0; round < kRounds; ++round) {
    VHashTable table;
    table.Create(tablePath.c_str(), 8, static_cast<uint32_t>(count), 0.5f);
    auto t0 = Clock::now();
    for (size_t i = 0; i < count; ++i) {
      uint32_t offset = offsets[i];
      table.Hash(keys[i].c_str(), data, offset, true);
    }
    auto t1 = Clock::now();
    r.insert = Fastest(r.insert, Micros(t0, t1, count));
    const auto lookups = [&] {
      const auto from = Clock::now();
      for (size_t i : order) {
        uint32_t offset = 0;
        if (!table.Hash(keys[i].c_str(), data, offset, false) || offset != offsets[i]) {
          std::fprintf(stderr, "lookup of %s failed\n", keys[i].c_str());
        }
        sum += offset;
      }
      r.lookup = Fastest(r.lookup, Micros(from, Clock::now(), count));
    };
    // One positioned read per lookup: the key's text, compared.
    const auto oneRead = [&] {
      const auto from = Clock::now();
      for (size_t i : order) {
        char text[256];
        const size_t size = keys[i].size() + 1;
        if (pread(dataFd, text, size, offsets[i]) == static_cast<ssize_t>(size) &&
            std::memcmp(text, keys[i].c_str(), size) == 0) {
          sum += offsets[i];
        }
      }
      r.oneRead = Fastest(r.oneRead, Micros(from, Clock::now(), count));
    };
    if (round % 2 == 0) {
      lookups();
      oneRead();
    } else {
      oneRead();
      lookups();
    }

    // Two positioned reads per lookup: the key's slot and its text.
    const int tableFd = open(tablePath.c_str(), O_RDONLY | O_CLOEXEC);
    t0 = Clock::now();
    for (size_t i : order) {
      unsigned char slot[8];
      char text[256];
      const uint64_t home = static_cast<uint64_t>(table.KeyHash(keys[i].c_str()) % (count * 2)) * 8;
      sum += pread(tableFd, slot, sizeof slot, static_cast<off_t>(home));
      sum += pread(dataFd, text, keys[i].size() + 1, offsets[i]);
    }
    t1 = Clock::now();
    close(tableFd);
    r.twoReads = Fastest(r.twoReads, Micros(t0, t1, count));
  }
  {
    GDBM_FILE db = gdbm_open(gdbmPath.c_str(), 0, GDBM_NEWDB | GDBM_NOLOCK, 0600, nullptr);
    if (db == nullptr) {
      std::fprintf(stderr, "gdbm_open failed\n");
      std::exit(2);
    }
    // Storing 10^6 keys takes GDBM minutes: one round.
    auto t0 = Clock::now();
    for (size_t i = 0; i < count; ++i) {
      datum key{const_cast<char*>(keys[i].data()), static_cast<int>(keys[i].size())};
      datum value{reinterpret_cast<char*>(&offsets[i]), sizeof(uint32_t)};
      gdbm_store(db, key, value, GDBM_INSERT);
    }
    auto t1 = Clock::now();
    r.gdbmStore = Micros(t0, t1, count);
    for (int round = 0; round < kRounds; ++round) {
      t0 = Clock::now();
      for (size_t i : order) {
        datum key{const_cast<char*>(keys[i].data()), static_cast<int>(keys[i].size())};
        datum value = gdbm_fetch(db, key);
        if (value.dptr != nullptr) {
          uint32_t offset = 0;
          std::copy_n(value.dptr, sizeof offset, reinterpret_cast<char*>(&offset));
          sum += offset;
          free(value.dptr);
        }
      }
      r.gdbmFetch = Fastest(r.gdbmFetch, Micros(t0, Clock::now(), count));
    }
    gdbm_close(db);
  }
  {
    std::unordered_map<std::string, uint32_t> map;
    map.reserve(count);
    auto t0 = Clock::now();
    for (size_t i = 0; i < count; ++i) map.emplace(keys[i], offsets[i]);
    auto t1 = Clock::now();
    for (size_t i : order) sum += map.find(keys[i])->second;
    auto t2 = Clock::now();
    r.mapInsert = Micros(t0, t1, count);
    r.mapFind = Micros(t1, t2, count);
  }
  g_sink = sum;
  data.Close();
  std::remove(dataPath.c_str());
  std::remove(gdbmPath.c_str());
  return r;
}

}  // namespace

// Inserts count keys, then looks every key up passes times.
int TableOnly(const std::string& dir, size_t count, int passes) {
  const std::string dataPath = dir + "/hashtable_bench.keys";
  const std::string tablePath = dir + "/hashtable_bench.table";
  VBinaryStream data;
  data.Open(dataPath, VBinaryStream::READ_WRITE);
  std::vector<std::string> keys;
  std::vector<uint32_t> offsets;
  for (size_t i = 0; i < count; ++i) {
    keys.push_back("/home/user/data/file" + std::to_string(i * 7919) + ".dat");
    offsets.push_back(static_cast<uint32_t>(data.GetCurFilePos()));
    data.WriteRawData(keys.back().c_str(), keys.back().size() + 1);
  }
  VHashTable table;
  table.Create(tablePath.c_str(), 8, static_cast<uint32_t>(count), 0.5f);
  for (size_t i = 0; i < count; ++i) {
    uint32_t offset = offsets[i];
    table.Hash(keys[i].c_str(), data, offset, true);
  }
  int missing = 0;
  for (int p = 0; p < passes; ++p) {
    for (size_t i = 0; i < count; ++i) {
      uint32_t offset = 0;
      if (!table.Hash(keys[i].c_str(), data, offset, false) || offset != offsets[i]) ++missing;
    }
  }
  data.Close();
  std::remove(dataPath.c_str());
  return missing == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  if (argc == 5 && std::string(argv[2]) == "--passes") {
    return TableOnly(dir, std::stoul(argv[3]), std::stoi(argv[4]));
  }
  std::vector<size_t> counts = {10000, 100000, 1000000};
  if (argc > 3 && std::string(argv[2]) == "--keys") {
    counts.clear();
    for (int i = 3; i < argc; ++i) {
      const long n = std::atol(argv[i]);
      if (n < 1 || n > 100000000) {
        std::fprintf(stderr, "hashtable_bench: --keys takes counts from 1 to 10^8, not %s\n", argv[i]);
        return 2;
      }
      counts.push_back(static_cast<size_t>(n));
    }
  }
  std::vector<Result> results;
  std::printf("%9s %10s %10s %10s %10s %10s %10s %10s %10s   (microseconds per operation)\n", "keys", "insert",
              "lookup", "gdbm-store", "gdbm-fetch", "map-insert", "map-find", "two-reads", "one-read");
  for (size_t count : counts) {
    const Result r = Run(dir, count);
    results.push_back(r);
    std::printf("%9zu %10.3f %10.3f %10.3f %10.3f %10.3f %10.3f %10.3f %10.3f\n", count, r.insert, r.lookup,
                r.gdbmStore, r.gdbmFetch, r.mapInsert, r.mapFind, r.twoReads, r.oneRead);
  }
  BenchGoals goals("hashtable");
  char text[160];
  const Result* small = nullptr;
  const Result* large = nullptr;
  for (size_t i = 0; i < results.size(); ++i) {
    const std::string n = std::to_string(counts[i]);
    goals.AtLeast(("gdbm store/insert at " + n).c_str(), results[i].gdbmStore / results[i].insert, 1.0);
    goals.AtLeast(("one read/lookup at " + n).c_str(), results[i].oneRead / results[i].lookup, 0.75);
    std::snprintf(text, sizeof text, "gdbm fetch/lookup at %s %.2f (gdbm fetch/one read %.2f)", n.c_str(),
                  results[i].gdbmFetch / results[i].lookup, results[i].gdbmFetch / results[i].oneRead);
    goals.Note(text);
    if (counts[i] == 10000) small = &results[i];
    if (counts[i] == 1000000) large = &results[i];
  }
  if (small != nullptr && large != nullptr) {
    // Own growth over GDBM's growth.
    goals.AtMost("insert growth 10^4->10^6 over gdbm store's",
                 (large->insert / small->insert) / (large->gdbmStore / small->gdbmStore), 1.0);
    goals.AtMost("lookup growth 10^4->10^6 over gdbm fetch's",
                 (large->lookup / small->lookup) / (large->gdbmFetch / small->gdbmFetch), 1.0);
    std::snprintf(text, sizeof text, "insert/lookup/gdbm store/gdbm fetch at 10^6 over 10^4 %.2f/%.2f/%.2f/%.2f",
                  large->insert / small->insert, large->lookup / small->lookup, large->gdbmStore / small->gdbmStore,
                  large->gdbmFetch / small->gdbmFetch);
    goals.Note(text);
  }
  return goals.Finish();
}
