// Backup preparation against plain baselines, in the same run (meant for a
// Release build):
//   - file filters: n inserts then a find against a sorted
//     std::vector<std::array<uint8_t,16>> (EVP_Digest, std::sort,
//     std::unique, std::binary_search), std::unordered_set printed beside;
//     at most 1.2x at 1M, time per n log n within 1.3x from 10k to 1M;
//   - 1M digests against an EVP_Digest loop over the same bytes (1.1x);
//   - save and full read of 16 MB against plain write/read of the same
//     bytes (1.5x);
//   - the hard-link prescan of a generated tree (8 levels, one file in ten
//     hard-linked) against nftw with FTW_PHYS collecting link counts above
//     1 into a std::map: at most 1.3x at 100k files, time per entry within
//     1.3x between 10k and 100k, lstat calls equal to entries.
// Files go to DIR (first argument), else /dev/shm, else the temporary
// directory. Times are the best of a few runs in processor time, the runs
// of the two sides of a ratio taken in turn. One summary line of the goals
// (own time over the peer's, the growths); exit status 1 when one is
// missed or the two sides disagree.
#include <fcntl.h>
#include <ftw.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/goal.h"
#include "platform/client/vault_records.h"
#include "sync/file_filter.h"
#include "sync/hardlink_prescan.h"

namespace {

namespace fs = std::filesystem;
using Digest = std::array<uint8_t, 16>;

// Processor time of the process (user and system: the file work is system
// time), so that other work on a busy machine does not stretch one side of
// a ratio more than the other; everything measured runs on this thread.
double ProcessorSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <class F>
double Timed(F& f) {
  const double start = ProcessorSeconds();
  f();
  return ProcessorSeconds() - start;
}

template <class F>
double Best(F f, int runs = 3) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, Timed(f));
  return best;
}

// The best times of our side and the peer's, their runs taken in turn so
// that a busy spell of the machine (a neighbour on the same core) falls on
// both sides.
struct Pair {
  double ours = 1e30, peer = 1e30;
};
template <class F, class G>
Pair BestInTurn(F ours, G peer, int runs = 3) {
  Pair best;
  for (int i = 0; i < runs; ++i) {
    best.ours = std::min(best.ours, Timed(ours));
    best.peer = std::min(best.peer, Timed(peer));
  }
  return best;
}

BenchGoals goals("backup_prep");
bool failed = false;  // the two sides of a comparison disagree
void Check(const char* what, double ratio, double bound) {
  std::printf("  %-44s %.2fx (bound %.2fx)%s\n", what, ratio, bound, ratio > bound ? "  OVER" : "");
  goals.AtMost(what, ratio, bound);
}

std::vector<cff::FileFilterEntry> Entries(size_t n) {
  std::vector<cff::FileFilterEntry> entries(n);
  for (size_t i = 0; i < n; ++i) {
    entries[i].path = "/data/projects/dir" + std::to_string(i % 997) + "/file" + std::to_string(i) + ".txt";
    entries[i].options = 0x1C;
  }
  return entries;
}

Digest EvpDigest(const cff::FileFilterEntry& e) {
  unsigned char bytes[512];
  uint32_t o = e.options;
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(o >> (8 * i));
  std::memcpy(bytes + 4, e.path.data(), e.path.size());
  Digest d;
  unsigned int length = 0;
  EVP_Digest(bytes, 4 + e.path.size(), d.data(), &length, EVP_md5(), nullptr);
  return d;
}

struct DigestHash {
  size_t operator()(const Digest& d) const {
    size_t h;
    std::memcpy(&h, d.data(), sizeof h);
    return h;
  }
};

void Filters(const std::string& dir) {
  std::printf("file filters\n");
  double perNLogN[2] = {0, 0};
  const size_t sizes[] = {10000, 100000, 1000000};
  for (size_t n : sizes) {
    auto entries = Entries(n);
    bool found = false;
    bool ownFound = true, peerFound = true;
    const auto [ours, base] = BestInTurn(
        [&] {
          cff::FileFilterManager m;
          for (const auto& e : entries) m.insert(e);
          ownFound &= m.find(entries[n / 2]);
        },
        [&] {
          std::vector<Digest> list;
          for (const auto& e : entries) list.push_back(EvpDigest(e));
          std::sort(list.begin(), list.end());
          list.erase(std::unique(list.begin(), list.end()), list.end());
          peerFound &= std::binary_search(list.begin(), list.end(), EvpDigest(entries[n / 2]));
        });
    found = ownFound && peerFound;
    double hashed = Best([&] {
      std::unordered_set<Digest, DigestHash> set;
      for (const auto& e : entries) set.insert(EvpDigest(e));
      found &= set.count(EvpDigest(entries[n / 2])) == 1;
    });
    if (!found) failed = true;
    std::printf(" %8zu inserts+find: %.3f s, sorted vector %.3f s, unordered_set %.3f s\n", n, ours, base, hashed);
    double per = ours / (n * std::log2(static_cast<double>(n)));
    if (n == sizes[0]) perNLogN[0] = per;
    if (n == sizes[2]) {
      perNLogN[1] = per;
      Check("inserts+find vs sorted vector at 1M", ours / base, 1.2);
    }
  }
  Check("time per n log n, 1M vs 10k", perNLogN[1] / perNLogN[0], 1.3);

  auto entries = Entries(1000000);
  uint8_t sink = 0;
  const auto [ours, base] = BestInTurn(
      [&] {
        for (const auto& e : entries) sink ^= cff::FilterEntryToHashConverter::convert(e)[0];
      },
      [&] {
        for (const auto& e : entries) sink ^= EvpDigest(e)[0];
      });
  std::printf(" 1M digests: %.3f s, EVP_Digest loop %.3f s (%u)\n", ours, base, sink);
  Check("digests vs EVP_Digest", ours / base, 1.1);

  cff::FileFilterManager m;
  for (const auto& e : entries) m.insert(e);
  m.checkBuild();
  const std::string path = dir + "/bench.flt", plain = dir + "/plain.bin";
  const size_t bytes = m.hashes().size() * sizeof(Digest);
  std::vector<char> buffer(bytes);
  const auto [saveRead, writeRead] = BestInTurn(
      [&] {
        m.saveToFile(path.c_str());
        cff::FileFilterManager back;
        back.readFromFile(path.c_str(), false);
        if (back.hashes().size() != m.hashes().size()) failed = true;
      },
      [&] {
        int fd = open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (write(fd, m.hashes().data(), bytes) != static_cast<ssize_t>(bytes)) failed = true;
        close(fd);
        fd = open(plain.c_str(), O_RDONLY);
        if (read(fd, buffer.data(), bytes) != static_cast<ssize_t>(bytes)) failed = true;
        close(fd);
      },
      5);  // runs of a few milliseconds: more of them for a steady best
  std::printf(" save+read of %.1f MB: %.4f s, write+read %.4f s\n", bytes / 1048576.0, saveRead, writeRead);
  Check("save+full read vs write+read", saveRead / writeRead, 1.5);
  fs::remove(path);
  fs::remove(plain);
}

// A tree of `files` files in directories 8 levels deep; one file in ten
// gets a second link in the top directory.
void MakeTree(const std::string& top, size_t files) {
  fs::create_directories(top);
  const size_t perDir = 50;
  for (size_t i = 0; i < files; ++i) {
    size_t d = i / perDir;
    std::string dir = top;
    for (int level = 0; level < 7; ++level) dir += "/d" + std::to_string((d >> (level * 2)) & 3);
    dir += "/n" + std::to_string(d);
    if (i % perDir == 0) fs::create_directories(dir);
    std::string file = dir + "/f" + std::to_string(i);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
    close(fd);
    if (i % 10 == 0) link(file.c_str(), (top + "/l" + std::to_string(i)).c_str());
  }
}

std::map<std::pair<uint64_t, uint64_t>, std::vector<std::string>>* g_links = nullptr;
size_t g_entries = 0;
int Collect(const char* path, const struct stat* st, int type, struct FTW*) {
  ++g_entries;
  if (type != FTW_D && st->st_nlink > 1) (*g_links)[{st->st_dev, st->st_ino}].push_back(path);
  return 0;
}

void Prescan(const std::string& dir) {
  std::printf("hard-link prescan\n");
  double perEntry[2] = {0, 0};
  int at = 0;
  for (size_t files : {10000, 100000}) {
    const std::string top = dir + "/tree" + std::to_string(files);
    MakeTree(top, files);
    std::vector<filelst> list = {{top + "/*", 1}, {}};
    int result = 0;
    std::map<std::pair<uint64_t, uint64_t>, std::vector<std::string>> links;
    const auto [ours, base] = BestInTurn([&] { result = thePhlMgr->scan(nullptr, list.data()); },
                                         [&] {
                                           links.clear();
                                           g_links = &links;
                                           g_entries = 0;
                                           nftw(top.c_str(), Collect, 64, FTW_PHYS);
                                         });
    size_t found = thePhlMgr->inodeMap.size();
    thePhlMgr->lstatCalls = 0;
    thePhlMgr->scan(nullptr, list.data());
    std::printf(" %7zu files: %.3f s, nftw %.3f s; %zu hard-linked files (nftw %zu); lstat %llu, entries %zu\n", files,
                ours, base, found, links.size(), static_cast<unsigned long long>(thePhlMgr->lstatCalls), g_entries);
    if (result != 1 || found != links.size() || thePhlMgr->lstatCalls != g_entries) failed = true;
    perEntry[at++] = ours / static_cast<double>(g_entries);
    if (files == 100000) Check("prescan vs nftw at 100k", ours / base, 1.3);
    fs::remove_all(top);
  }
  Check("time per entry, 100k vs 10k", perEntry[1] / perEntry[0], 1.3);
}

}  // namespace

int main(int argc, char** argv) {
  std::string base = argc > 1 ? argv[1] : (fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string());
  std::string dir = base + "/backup_prep_bench_XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return 2;
  }
  Filters(dir);
  Prescan(dir);
  fs::remove_all(dir);
  if (failed) goals.Missing("agreement of the two sides");
  return goals.Finish();
}
