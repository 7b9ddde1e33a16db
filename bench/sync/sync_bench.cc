// The virtual synch merge of 10 per-vault files of 1k, 10k and 100k entries
// each against reading the same files, inserting their entries into a
// std::map and saving them with VSynchSet, in the same run; and the
// re-cataloguing of a safeset of 1M listed files against fetching the same
// listing with ss_filesall from the same simulated vault and writing it
// straight with VCatalogStreamV5. Prints each time and ratio. Exits 1 when
// the merge takes over 2x its baseline at 100k, when its time per
// n log n entries grows over 2x from 1k to 100k, or when the re-cataloguing
// takes over 1.5x its baseline. Also the rebuild of a per-vault synch file
// (SynchFileToMatchServer, no catalog check) from n local and n vault
// entries against saving the same 2n entries with VSynchSet alone, best of
// three each: exits 1
// over 3x at 10k, or when its time per n log n grows over 2x from 1k to
// 100k. Meant for an optimised build.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

std::string TempDir() {
  std::string base = (fs::temp_directory_path() / "sync_bench_XXXXXX").string();
  return mkdtemp(base.data());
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

// Merge and baseline times for 10 files of n entries each.
std::pair<double, double> MergeTimes(size_t n) {
  const std::string work = TempDir();
  fs::create_directories(work + "/Job");
  for (int v = 0; v < 10; ++v) {
    std::vector<VSynchEntry> entries(n);
    for (size_t i = 0; i < n; ++i) {
      entries[i].m_synchnum = static_cast<uint32_t>(v * n / 2 + (n - i));  // overlapping, unsorted
      entries[i].m_peripheral = (i % 3 == 0) ? 0x40204 : 0x10204;
      entries[i].m_location = VFileName("//vault" + std::to_string(v) + "/acme/backup/Job/");
    }
    VSynchStream out;
    out.Open(LVRHelper::getVaultSynchFileName(work, "Job", VaultId(v)), VSynchStream::WRITE);
    out.Save(entries);
  }
  VirtualSynchProcessor merge(work, "Job");
  double merged = Seconds([&] {
    if (!merge.process()) std::fprintf(stderr, "merge failed\n");
  });
  double baseline = Seconds([&] {
    std::map<uint32_t, VSynchEntry> table;
    for (const std::string& path : LVRHelper::getVaultSynchFileList(work, "Job")) {
      VSynchStream in;
      std::vector<VSynchEntry> entries;
      in.Open(path, VSynchStream::READ);
      in.Load(entries);
      for (const VSynchEntry& e : entries) table.emplace(e.m_synchnum, e);
    }
    VSynchSet set;
    set.OpenByFile(work + "/Job/baseline.DAT", true);
    for (const auto& [number, entry] : table) set.AddEntry(entry);
    set.Close(true);
  });
  fs::remove_all(work);
  return {merged, baseline};
}

// Re-cataloguing and baseline times for one safeset of n listed files.
std::pair<double, double> RecatalogTimes(size_t n) {
  const std::string keys = TempDir(), state = TempDir(), work = TempDir();
  std::string error;
  if (!vaultnet::MakeTestPki(keys, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return {0, 0};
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
    return {0, 0};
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
    return {0, 0};
  }
  fs::create_directories(work + "/Job");
  const std::string path = "//127.0.0.1/acme/backup/Job/00000012";
  double recatalog = Seconds([&] {
    if (!synch_CreateCatalogFile(session, path.c_str(), work.c_str(), "Job")) std::fprintf(stderr, "recatalog failed\n");
  });
  double baseline = Seconds([&] {
    VCatalogStreamV5 out;
    out.OpenNew(work + "/Job/baseline.CAT");
    fileret_args batch;
    for (int r = ss_filesall(session, path, -1, &batch, 7002); r == 1 && batch.count > 0;
         r = ss_filesall(session, "", -1, &batch, 7002)) {
      for (int i = 0; i < batch.count; ++i) out.WriteEntry(batch.ent[i]);
    }
    out.Close();
  });
  ss_disconnect(session, nullptr, nullptr, nullptr);
  server.Stop();
  vaultsession::SetTrustFile("");
  for (const std::string& d : {keys, state, work}) fs::remove_all(d);
  return {recatalog, baseline};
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

int main() {
  bool ok = true;
  const size_t sizes[] = {1000, 10000, 100000};
  std::vector<double> perNLogN;
  double lastRatio = 0;
  for (size_t n : sizes) {
    auto [merged, baseline] = MergeTimes(n);
    lastRatio = merged / baseline;
    double total = 10.0 * static_cast<double>(n);
    perNLogN.push_back(merged / (total * std::log2(total)));
    std::printf("merge 10 x %zu: %.4f s, map baseline %.4f s, ratio %.2f\n", n, merged, baseline, lastRatio);
  }
  double growth = perNLogN.back() / perNLogN.front();
  std::printf("merge time per n log n, 100k against 1k: %.2fx\n", growth);
  if (lastRatio > 2.0 || growth > 2.0) ok = false;

  auto [recatalog, baseline] = RecatalogTimes(1000000);
  double ratio = baseline > 0 ? recatalog / baseline : 0;
  std::printf("recatalog of 1M entries: %.3f s, ss_filesall + VCatalogStreamV5 %.3f s, ratio %.2f\n", recatalog,
              baseline, ratio);
  if (baseline <= 0 || ratio > 1.5) ok = false;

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
    if (n == 10000 && rebuilt > 3.0 * saved) ok = false;
  }
  double rebuildGrowth = rebuildPerNLogN.back() / rebuildPerNLogN.front();
  std::printf("rebuild time per n log n, 100k against 1k: %.2fx\n", rebuildGrowth);
  if (rebuildGrowth > 2.0) ok = false;
  std::printf("%s\n", ok ? "OK" : "TOO SLOW");
  return ok ? 0 : 1;
}
