/*
 * Keeps the machine's mounts, read from a mount table file or copied from a test fixture, and
 * answers which mount holds a path and whether its file system type qualifies for backup. The
 * table path, the fixture and the reload count are process globals under g_mutex. The setters only
 * record a value, and reload consumes it. instance loads the table once, when first called.
 * mountOf avoids a copy for paths that need no squeezing, trims trailing slashes and picks the
 * longest mount point that holds the path. canBackup then classifies that mount's type.
 */
#include "platform/client/filesystem.h"

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/ccl/filename_helper.h"

namespace csl {
namespace Unix {
namespace {

std::mutex g_mutex;
std::string g_table;
std::optional<std::vector<FileSystem::Mount>> g_fixture;
unsigned long g_reloads = 0;

// Mount table fields write blanks and a few others as "\ooo".
std::string Unoctal(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      int v = 0;
      bool ok = true;
      for (size_t k = 1; k <= 3; ++k) {
        char c = text[i + k];
        if (c < '0' || c > '7') ok = false;
        v = v * 8 + (c - '0');
      }
      if (ok && v < 256) {
        out += static_cast<char>(v);
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// True when mount point m is path or above it.
bool Holds(std::string_view m, std::string_view path) {
  // The root holds every path that begins with '/'. Any other mount point must match the whole of
  // a level: "/home" holds "/home" and "/home/u" but not "/homework".
  if (m == "/") return !path.empty() && path[0] == '/';
  // The boundary first: it turns most mount points away without a compare.
  return path.size() >= m.size() && (path.size() == m.size() || path[m.size()] == '/') &&
         path.compare(0, m.size(), m) == 0;
}

// True when squeezing would leave path as it is (no doubled separator, no
// "." level): the common case, which then needs no copy.
bool IsSqueezed(std::string_view path) {
  // The check stops at a trailing '/'. "/a/.x" passes, while "/a//b", "/a/./b" and "/a/." fail.
  for (size_t i = path.find('/'); i != std::string_view::npos; i = path.find('/', i + 1)) {
    if (i + 1 == path.size()) break;
    const char next = path[i + 1];
    if (next == '/' || (next == '.' && (i + 2 == path.size() || path[i + 2] == '/'))) return false;
  }
  return true;
}

}  // namespace

FileSystem& FileSystem::instance() {
  // The table is read once, on the first call. Later changes come only through reload.
  static FileSystem fs = [] {
    FileSystem f;
    f.reload();
    return f;
  }();
  return fs;
}

unsigned long FileSystem::ReloadCount() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return g_reloads;
}

// The count grows on every call, even when the fixture is used or the table cannot be opened.
// mounts_ is cleared first, so an unreadable table leaves no mounts and canBackup false for every
// path.
bool FileSystem::reload() {
  std::lock_guard<std::mutex> guard(g_mutex);
  ++g_reloads;
  mounts_.clear();
  if (g_fixture) {
    mounts_ = *g_fixture;
    return true;
  }
  std::ifstream in(g_table.empty() ? std::string("/proc/self/mounts") : g_table);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Mount m;
    // Lines with fewer than three fields are skipped. Fields after the type are ignored.
    if (!(fields >> m.device >> m.mountPoint >> m.type)) continue;
    m.device = Unoctal(m.device);
    m.mountPoint = Unoctal(m.mountPoint);
    mounts_.push_back(m);
  }
  return true;
}

bool FileSystem::IsPseudo(const std::string& type) {
  static const char* const pseudo[] = {"proc",     "sysfs",   "devpts",     "cgroup",  "cgroup2", "debugfs",
                                       "tracefs",  "securityfs", "pstore",  "bpf",     "mqueue",  "hugetlbfs",
                                       "configfs", "fusectl", "autofs",     "devtmpfs", "binfmt_misc", "rpc_pipefs",
                                       "nsfs",     "efivarfs", "selinuxfs"};
  for (const char* p : pseudo) {
    if (type == p) return true;
  }
  return false;
}

bool FileSystem::IsNetwork(const std::string& type) {
  static const char* const network[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p", "ceph", "glusterfs"};
  for (const char* n : network) {
    if (type == n) return true;
  }
  return false;
}

bool FileSystem::anyNFS() const {
  for (const Mount& m : mounts_) {
    if (m.type == "nfs" || m.type == "nfs4") return true;
  }
  return false;
}

const FileSystem::Mount* FileSystem::mountOf(const std::string& path) const {
  // Asked for every file a prescan meets: a plain path is used in place.
  std::string squeezed;
  std::string_view p = path;
  // The copy is made only when IsSqueezed finds a doubled separator or a "." level. p then views
  // squeezed, which lives until the function returns.
  if (!IsSqueezed(p)) p = squeezed = qvccl::FilenameHelper::squeeze(path, "");
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  const Mount* best = nullptr;
  for (const Mount& m : mounts_) {
    // With '>=', a tie between equal mount points goes to the entry that comes later in the table.
    if (Holds(m.mountPoint, p) && (best == nullptr || m.mountPoint.size() >= best->mountPoint.size())) best = &m;
  }
  return best;
}

bool FileSystem::canBackup(const std::string& path, bool nfs) const {
  // A path held by no mount does not qualify.
  const Mount* m = mountOf(path);
  if (m == nullptr || IsPseudo(m->type)) return false;
  if (m->type == "nfs" || m->type == "nfs4") return nfs;
  return !IsNetwork(m->type);
}

void FileSystem::SetMountTable(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_table = path;
}

void FileSystem::SetFixture(const std::vector<Mount>& mounts) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_fixture = mounts;
}

void FileSystem::ClearFixture() {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_fixture.reset();
}

}  // namespace Unix
}  // namespace csl
