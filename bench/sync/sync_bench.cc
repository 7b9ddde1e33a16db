// The virtual synch merge of 10 per-vault files of 1k, 10k and 100k entries
// each against a raw byte merge of the same files (rawmerge below) that
// writes an identical SYNCH.DAT and its mirror, best of three each, in DIR
// (first argument, else /dev/shm, else the temporary directory). Goals: the
// raw merge's processor time over the merge's at least 0.6 at 10 x 100k, the two
// files byte for byte alike, the merge's time per entry from 10 x 1k to
// 10 x 100k within 1.5 (linear). Also the re-cataloguing of a safeset of 1M
// listed files against fetching the same listing with ss_filesall from the
// same simulated vault and writing it straight with VCatalogStreamV5 (at
// most 1.5 times its processor time, best of three in alternating order;
// wall times printed), and the rebuild of a per-vault synch file
// (SynchFileToMatchServer, no catalog check) from n local and n vault
// entries against saving the same 2n entries with VSynchSet alone, best of
// three each (at most 3 times at 10k; time per n log n from 1k to 100k
// within 2). One summary line; exit status 1 when a goal is missed. Meant
// for an optimised build.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/goal.h"
#include "platform/client/catalog.h"
#include "platform/client/synchset.h"
#include "platform/client/sysinfo.h"
#include "platform/vault/session.h"
#include "platform/vault/simvault.h"
#include "platform/vault/tls.h"
#include "sync/catalog_recovery.h"
#include "sync/lvr_helper.h"
#include "sync/resync.h"
#include "sync/synchreq.h"
#include "sync/virtual_synch.h"

namespace {

namespace fs = std::filesystem;

std::string TempDir(const std::string& in = fs::temp_directory_path().string()) {
  std::string base = in + "/sync_bench_XXXXXX";
  return mkdtemp(base.data());
}

// Processor seconds of the process (the merge runs on one thread): a busy
// machine stretches wall times of both sides unevenly.
template <class F>
double CpuSeconds(F f) {
  timespec a, b;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
  f();
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
  return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) * 1e-9;
}

template <class F>
double Seconds(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string VaultId(int v) {
  char id[40];
  std::snprintf(id, sizeof id, "%08x-0000-0000-0000-%012x", v + 1, v + 1);
  return id;
}

// The peer of the merge: the same per-vault files merged into a synch file
// with plain bytes, none of the project's classes. Each file is read whole
// and its CRC checked; the records are indexed where they lie (number,
// state, place), sorted by number and the file's turn, and the winner of
// each number copied out as it stands, with the header and CRC, into a
// synced temporary file and its mirror renamed over their names.
namespace rawmerge {

struct Record {
  uint32_t number;
  uint32_t file;      // the file's turn in the list
  uint32_t peripheral;
  bool active;
  const unsigned char* at;
  uint32_t size;
};

uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool ReadFile(const std::string& path, std::string* out) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (ok) {
    out->resize(static_cast<size_t>(st.st_size));
    ok = read(fd, out->data(), out->size()) == static_cast<ssize_t>(out->size());
  }
  close(fd);
  return ok;
}

// Fixed bytes of a record around its two texts.
constexpr size_t kHead = 4 + 4 + 4 + 1 + 16 + 32 + 4;  // up to the location length
constexpr size_t kMiddle = 24;                          // retention values

bool Index(const std::string& data, uint32_t file, std::vector<Record>* records) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  if (data.size() < 16 || std::memcmp(p, "VSYN", 4) != 0 || Le32(p + 4) != 1) return false;
  const size_t body = data.size() - 4;
  if (static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(body))) != Le32(p + body)) return false;
  const uint32_t count = Le32(p + 8);
  size_t at = 12;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t start = at;
    if (body - at < kHead + 4) return false;
    const uint32_t location = Le32(p + at + kHead);
    at += kHead + 4;
    if (location > 65536 || body - at < location + kMiddle + 4) return false;
    at += location + kMiddle;
    const uint32_t text = Le32(p + at);
    at += 4;
    if (text > 65536 || body - at < text) return false;
    at += text;
    if (p[start + 12] > 1) return false;
    records->push_back({Le32(p + start), file, Le32(p + start + 8), p[start + 12] == 1, p + start,
                        static_cast<uint32_t>(at - start)});
  }
  return at == body;
}

// Entries of one number in one file: the order of the fields.
bool FullLess(const Record& a, const Record& b) {
  const uint32_t flagsA = Le32(a.at + 4), flagsB = Le32(b.at + 4);
  if (a.peripheral != b.peripheral) return a.peripheral < b.peripheral;
  if (flagsA != flagsB) return flagsA < flagsB;
  const uint32_t la = Le32(a.at + kHead), lb = Le32(b.at + kHead);
  const int text = std::memcmp(a.at + kHead + 4, b.at + kHead + 4, std::min(la, lb));
  if (text != 0 || la != lb) return text != 0 ? text < 0 : la < lb;
  const int time = std::memcmp(a.at + 13, b.at + 13, 16);
  if (time != 0) return time < 0;
  return a.active < b.active;
}

bool Servable(const Record& r) { return (r.peripheral & 0xB0000u) != 0 && (r.peripheral & 0x100000u) == 0; }

bool WriteSynced(const std::string& path, const std::string& data) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()) && fsync(fd) == 0;
  return close(fd) == 0 && ok;
}

// Merges the files in their list order into out (and its mirror).
bool Merge(const std::vector<std::string>& files, const std::string& out, const std::string& mirror) {
  std::vector<std::string> data(files.size());
  std::vector<Record> records;
  for (size_t f = 0; f < files.size(); ++f) {
    if (!ReadFile(files[f], &data[f]) || !Index(data[f], static_cast<uint32_t>(f), &records)) return false;
  }
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    if (a.number != b.number) return a.number < b.number;
    if (a.file != b.file) return a.file < b.file;
    return FullLess(a, b);
  });
  std::vector<const Record*> winners;
  winners.reserve(records.size());
  for (const Record& r : records) {
    if (winners.empty() || winners.back()->number != r.number) {
      winners.push_back(&r);
    } else if (Servable(r) && (!Servable(*winners.back()) || (r.active && !winners.back()->active))) {
      winners.back() = &r;
    }
  }
  size_t bytes = 16;
  for (const Record* r : winners) bytes += r->size;
  std::string file;
  file.reserve(bytes);
  const uint32_t head[3] = {0, 1, static_cast<uint32_t>(winners.size())};
  file.append("VSYN", 4);
  file.append(reinterpret_cast<const char*>(&head[1]), 8);  // little-endian machine
  for (const Record* r : winners) file.append(reinterpret_cast<const char*>(r->at), r->size);
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const unsigned char*>(file.data()), static_cast<uInt>(file.size())));
  file.append(reinterpret_cast<const char*>(&crc), 4);
  const std::string outTmp = out + ".tmp", mirrorTmp = mirror + ".tmp";
  return WriteSynced(outTmp, file) && WriteSynced(mirrorTmp, file) && rename(mirrorTmp.c_str(), mirror.c_str()) == 0 &&
         rename(outTmp.c_str(), out.c_str()) == 0;
}

}  // namespace rawmerge

struct MergeRun {
  double own = 0, peer = 0;
  bool identical = false;
};

// Merge and peer times, best of three, for 10 files of n entries each.
MergeRun MergeTimes(const std::string& base, size_t n) {
  const std::string work = TempDir(base);
  fs::create_directories(work + "/Job");
  for (int v = 0; v < 10; ++v) {
    std::vector<VSynchEntry> entries(n);
    for (size_t i = 0; i < n; ++i) {
      entries[i].m_synchnum = static_cast<uint32_t>(v * n / 2 + (n - i));  // overlapping, unsorted
      entries[i].m_peripheral = (i % 3 == 0) ? 0x40204 : 0x10204;
      entries[i].m_bActive = i % 5 != 0;
      entries[i].m_location = VFileName("//vault" + std::to_string(v) + "/acme/backup/Job/");
    }
    VSynchStream out;
    out.Open(LVRHelper::getVaultSynchFileName(work, "Job", VaultId(v)), VSynchStream::WRITE);
    out.Save(entries);
  }
  MergeRun run{1e30, 1e30, false};
  const std::string peerFile = work + "/Job/peer.DAT", peerMirror = work + "/Job/peer.MIR";
  for (int round = 0; round < 3; ++round) {
    VirtualSynchProcessor merge(work, "Job");
    run.own = std::min(run.own, CpuSeconds([&] {
      if (!merge.process()) std::fprintf(stderr, "merge failed\n");
    }));
    run.peer = std::min(run.peer, CpuSeconds([&] {
      if (!rawmerge::Merge(LVRHelper::getVaultSynchFileList(work, "Job"), peerFile, peerMirror)) {
        std::fprintf(stderr, "raw merge failed\n");
      }
    }));
  }
  std::string own, peer;
  run.identical = rawmerge::ReadFile(LVRHelper::getVaultSynchFileName(work, "Job", ""), &own) &&
                  rawmerge::ReadFile(peerFile, &peer) && own == peer && own.size() > 16;
  fs::remove_all(work);
  return run;
}

struct RecatalogRun {
  double own, peer;          // processor seconds
  double ownWall, peerWall;  // wall seconds
};

// Re-cataloguing and baseline times for one safeset of n listed files.
RecatalogRun RecatalogTimes(size_t n) {
  const std::string keys = TempDir(), state = TempDir(), work = TempDir();
  std::string error;
  if (!vaultnet::MakeTestPki(keys, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return {};
  }
  prs_setdatadir(work);
  vaultsession::SetTrustFile(keys + "/ca.pem");
  vaultsim::Vault vault(state);
  vault.SetIdentity("11111111-2222-3333-4444-555555555555");
  vault.SetLogin("acme", "backup", "pass");
  vault.AddComputer("c1", "srv1");
  vault.AddTask("c1", "t1", "Job");
  vault.AddSafeset("c1", "t1", 12);
  for (size_t i = 0; i < n; ++i) {
    VCatalogEntry e;
    e.m_type = CATALOG_FILE;
    e.m_size = VBigInt(static_cast<uint64_t>(i));
    e.m_name = VFileName("/data/dir" + std::to_string(i % 997) + "/file" + std::to_string(i));
    vault.AddListingEntry("c1", "t1", 12, e);
  }
  vaultsim::VaultServer server(&vault, vaultsim::KeyFiles::In(keys));
  if (!server.Start(0, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return {};
  }
  condef definition;
  condef::Set(definition.nodename, "127.0.0.1");
  condef::Set(definition.account, "acme");
  condef::Set(definition.username, "backup");
  condef::Set(definition.password, "pass");
  condef::Set(definition.taskname, "Job");
  definition.ports[0] = server.port();
  definition.portCount = 1;
  isotime when = NULL_ISOTIME;
  int status = 0;
  ss* session = ss_connect(&definition, &when, nullptr, nullptr, 1, 5, nullptr, &status);
  if (session == nullptr) {
    std::fprintf(stderr, "no session (%d)\n", status);
    return {};
  }
  fs::create_directories(work + "/Job");
  const std::string path = "//127.0.0.1/acme/backup/Job/00000012";
  auto recatalog = [&] {
    if (!synch_CreateCatalogFile(session, path.c_str(), work.c_str(), "Job")) std::fprintf(stderr, "recatalog failed\n");
  };
  auto baseline = [&] {
    VCatalogStreamV5 out;
    out.OpenNew(work + "/Job/baseline.CAT");
    fileret_args batch;
    for (int r = ss_filesall(session, path, -1, &batch, 7002); r == 1 && batch.count > 0;
         r = ss_filesall(session, "", -1, &batch, 7002)) {
      for (int i = 0; i < batch.count; ++i) out.WriteEntry(batch.ent[i]);
    }
    out.Close();
  };
  // Processor time of the process (the client and the simulated vault's
  // threads, whose work is the same for both), best of three with the
  // order alternated: the first listing warms the vault's and the heap's
  // memory for the second.
  RecatalogRun run{1e30, 1e30, 1e30, 1e30};
  for (int round = 0; round < 3; ++round) {
    for (int side = 0; side < 2; ++side) {
      const bool own = (side + round) % 2 == 0;
      const auto start = std::chrono::steady_clock::now();
      const double cpu = own ? CpuSeconds(recatalog) : CpuSeconds(baseline);
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      (own ? run.own : run.peer) = std::min(own ? run.own : run.peer, cpu);
      (own ? run.ownWall : run.peerWall) = std::min(own ? run.ownWall : run.peerWall, wall);
    }
  }
  ss_disconnect(session, nullptr, nullptr, nullptr);
  server.Stop();
  vaultsession::SetTrustFile("");
  for (const std::string& d : {keys, state, work}) fs::remove_all(d);
  return run;
}

// Rebuild and baseline times for n local and n vault entries.
std::pair<double, double> RebuildTimes(size_t n) {
  const std::string work = TempDir();
  fs::create_directories(work + "/Job");
  VSynchSet local;
  local.Open(work, "Job", true);
  std::vector<VSynchEntry> server(n);
  for (size_t i = 0; i < n; ++i) {
    VSynchEntry e;
    e.m_synchnum = static_cast<uint32_t>(2 * i + 1);
    e.m_peripheral = i % 3 == 0 ? SYNCH_KIND_LOCAL : i % 3 == 1 ? SYNCH_KIND_SERVER : SYNCH_KIND_SIMULATION;
    e.m_location = VFileName("/local/Job/" + std::to_string(i));
    local.AddEntry(e);
    server[i].m_synchnum = static_cast<uint32_t>(n + i);  // half of them listed locally too
    server[i].m_peripheral = 0x10204;
    server[i].m_location = VFileName(std::to_string(n + i));
  }
  local.Close(true);
  local.Open(work, "Job", false);
  local.Close(false);
  synchreq request;
  condef::Set(request.conn.nodename, "vault1");
  condef::Set(request.conn.account, "acme");
  condef::Set(request.conn.username, "backup");
  condef::Set(request.conn.taskpath, "Job");
  condef::Set(request.conn.vmVaultIdString, VaultId(0));
  request.workdir = work;
  request.safeset = "Job";
  std::vector<VSynchEntry> listed = server;
  double rebuilt = Seconds([&] {
    if (SynchFileToMatchServer(&request, &request.pss, local, listed, true) != 1) std::fprintf(stderr, "rebuild failed\n");
  });
  double baseline = Seconds([&] {
    VSynchSet set;
    set.OpenByFile(work + "/Job/baseline.SYN", true);
    for (int i = 0; i < local.NumEntries(); ++i) set.AddEntry(local.GetAt(i));
    for (const VSynchEntry& e : listed) set.AddEntry(e);
    if (set.Close(true) != 1) std::fprintf(stderr, "baseline save failed\n");
  });
  fs::remove_all(work);
  return {rebuilt, baseline};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mergeDir = argc > 1 ? argv[1] : (fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string());
  BenchGoals goals("sync");
  const size_t sizes[] = {1000, 10000, 100000};
  std::vector<double> perEntry, peerPerEntry;
  double lastRatio = 0;
  bool identical = true;
  for (size_t n : sizes) {
    const MergeRun run = MergeTimes(mergeDir, n);
    lastRatio = run.peer / run.own;
    identical = identical && run.identical;
    perEntry.push_back(run.own / (10.0 * static_cast<double>(n)));
    peerPerEntry.push_back(run.peer / (10.0 * static_cast<double>(n)));
    std::printf("merge 10 x %zu: %.4f s, raw byte merge %.4f s, raw/own %.2f, SYNCH.DAT %s\n", n, run.own, run.peer,
                lastRatio, run.identical ? "identical" : "DIFFERS");
  }
  if (identical) {
    goals.AtLeast("merge 10 x 100k, raw byte merge time/own", lastRatio, 0.6);
  } else {
    goals.Missing("merge 10 x 100k against an identical raw byte merge");
  }
  goals.AtMost("merge time per entry, 10 x 100k over 10 x 1k", perEntry.back() / perEntry.front(), 1.5);
  // The peer's own growth: what first touches of memory cost on this machine.
  char growth[96];
  std::snprintf(growth, sizeof growth, "raw byte merge time per entry, 10 x 100k over 10 x 1k %.2f",
                peerPerEntry.back() / peerPerEntry.front());
  goals.Note(growth);

  const RecatalogRun recatalog = RecatalogTimes(1000000);
  double ratio = recatalog.peer > 0 ? recatalog.own / recatalog.peer : 0;
  std::printf("recatalog of 1M entries: %.3f s, ss_filesall + VCatalogStreamV5 %.3f s (processor), ratio %.2f; "
              "wall %.3f s and %.3f s, ratio %.2f\n",
              recatalog.own, recatalog.peer, ratio, recatalog.ownWall, recatalog.peerWall,
              recatalog.peerWall > 0 ? recatalog.ownWall / recatalog.peerWall : 0);
  if (recatalog.peer > 0) {
    goals.AtMost("recatalog 1M, own/ss_filesall+VCatalogStreamV5 processor time", ratio, 1.5);
  } else {
    goals.Missing("recatalog 1M");
  }

  std::vector<double> rebuildPerNLogN;
  for (size_t n : sizes) {
    // Best of three: both sides sync files, which a shared disk makes noisy.
    double rebuilt = 1e9, saved = 1e9;
    for (int round = 0; round < 3; ++round) {
      auto [r, b] = RebuildTimes(n);
      rebuilt = std::min(rebuilt, r);
      saved = std::min(saved, b);
    }
    double total = 2.0 * static_cast<double>(n);
    rebuildPerNLogN.push_back(rebuilt / (total * std::log2(total)));
    std::printf("synch file rebuild %zu + %zu: %.4f s, VSynchSet save %.4f s, ratio %.2f\n", n, n, rebuilt, saved,
                rebuilt / saved);
    if (n == 10000) goals.AtMost("rebuild 10k + 10k, own/VSynchSet save time", rebuilt / saved, 3.0);
  }
  double rebuildGrowth = rebuildPerNLogN.back() / rebuildPerNLogN.front();
  std::printf("rebuild time per n log n, 100k against 1k: %.2fx\n", rebuildGrowth);
  goals.AtMost("rebuild time per n log n, 100k over 1k", rebuildGrowth, 2.0);
  return goals.Finish();
}
