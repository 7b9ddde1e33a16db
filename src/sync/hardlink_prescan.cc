/*
 * Walks the directories named by a backup request's file list and records every non-directory that
 * has more than one hard link. The outer scan resets the map and takes its settings from the
 * request. It then runs the recursive scan on each list entry's directory and finally sorts each
 * file's paths. The recursive scan stats each path without following links, asks canScan whether
 * the path takes part, and opens and stats children relative to their parent directory's
 * descriptor. Every level shares one stat buffer, so each level reads what it needs before
 * recursing.
 */
#include "sync/hardlink_prescan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ccl/filename_helper.h"
#include "platform/client/filesystem.h"
#include "platform/client/progress.h"
#include "platform/client/vault_records.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"

namespace {

// Sent once for each directory that canScan admits, including directories that are only examined
// and not entered.
constexpr int kDirectoryProgressCode = 8246;

// Shared by every level of the walk: each level reads it before it descends.
struct stat64 sbuf;

// Gives plain strcmp byte order for the path sort at the end of a scan.
bool stringSortCriterion(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

// The directory a list entry's path is scanned from: the part before its
// last '/', less a trailing "/.", and "/" when nothing is left.
std::string ScanDirectory(const std::string& path) {
  size_t p = path.rfind('/');
  if (p == std::string::npos) p = 0;
  // The p > 1 check keeps p - 2 in range. For example, "/t/./x" has its last '/' at 4 with "/."
  // before it, so the cut is at 2 and the result is "/t". "/t/sub/" cuts at the final '/' and
  // gives "/t/sub". "name" and "/name" both leave nothing, so they give "/".
  size_t cut = p > 1 && path[p - 1] == '.' && path[p - 2] == '/' ? p - 2 : p;
  std::string directory = path.substr(0, cut);
  return directory.empty() ? qvccl::FilenameHelper::POSIX_PATH_SEPARATOR : directory;
}

// Opens the directory `name` of the open directory `parentFd`, not following
// a symbolic link put in its place since the stat.
DIR* OpenDirectoryAt(int parentFd, const char* name) {
  // O_NOFOLLOW makes the open fail on a symbolic link and O_DIRECTORY makes it fail on anything
  // else; the caller then skips the entry.
  int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* directory = fdopendir(fd);
  // When fdopendir fails the descriptor is still ours to close; on success closedir releases it.
  if (directory == nullptr) close(fd);
  return directory;
}

// FilenameHelper::join(directory, name, "") into out, whose storage serves
// every entry of a directory: a name from readdir is never empty and holds
// no '/', so the common case is the directory, one '/' and the name.
void ChildPath(const std::string& directory, const char* name, std::string& out) {
  // An empty directory, or one ending in ':' with no '/', goes through FilenameHelper::join. Any
  // other directory is written directly.
  if (directory.empty() || (directory.back() == ':' && directory.find('/') == std::string::npos)) {
    out = qvccl::FilenameHelper::join(directory, name, "");
    return;
  }
  out.assign(directory);
  // For "/" no separator is added, so its children become "/name".
  if (out.back() != '/') out += '/';
  out += name;
}

}  // namespace

bool operator<(const fsinodetype& a, const fsinodetype& b) {
  // Orders by device first, then inode, both compared as unsigned values.
  return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

bool operator==(const fsinodetype& a, const fsinodetype& b) { return a.device == b.device && a.inode == b.inode; }

PhlMgr PhlMgr::_instance;
// One process-wide manager; thePhlMgr points at it.
PhlMgr* thePhlMgr = &PhlMgr::_instance;

// With no progress object a scan is never cancelled.
bool PhlMgr::cancelled() const { return progress != nullptr && progress->IsCancelled(); }

int PhlMgr::scan(const bckreq* request, filelst* list) {
  QVTRACE(csl::tENTER, "PhlMgr::scan");
  // The map is cleared even when the list is null, so scan(nullptr, nullptr) leaves it empty.
  inodeMap.clear();
  if (request != nullptr) {
    progress = request->progress;
    bNFS = request->nfs != 0;
    accessControl = request->accessControl;
    selectionList = &request->selection;
  }
  // The list ends at the first entry with an empty path. Each entry's directory is scanned at the
  // top level, so two entries in one directory walk it twice and record each path twice.
  for (filelst* entry = list; entry != nullptr && !entry->path.empty(); ++entry) {
    // The recursive scan returns false only after a cancellation. In that case the sort below is
    // skipped.
    if (!scan(ScanDirectory(entry->path), entry->recursive != 0, true)) {
      QVTRACE(csl::tEXIT, "PhlMgr::scan: stopped");
      return 0;
    }
  }
  for (auto& [key, value] : inodeMap) {
    std::sort(value.paths.begin(), value.paths.end(),
              [](const std::unique_ptr<char[]>& a, const std::unique_ptr<char[]>& b) {
                return stringSortCriterion(a.get(), b.get());
              });
  }
  QVTRACE(csl::tEXIT, "PhlMgr::scan: %zu hard-linked files", inodeMap.size());
  // A cancellation noticed after the last entry still makes the result 0.
  return cancelled() ? 0 : 1;
}

bool PhlMgr::scan(const std::string& path, bool recursive, bool isTopLevel, int parentFd, const char* name) {
  // The header's default parent of -100 must mean the current directory to fstatat64 and openat.
  static_assert(AT_FDCWD == -100, "the header's default parent is AT_FDCWD");
  ++lstatCalls;
  const int statResult =
      name != nullptr ? fstatat64(parentFd, name, &sbuf, AT_SYMLINK_NOFOLLOW) : lstat64(path.c_str(), &sbuf);
  if (statResult != 0) {
    QVTRACE(csl::tHARDLINK, "lstat failed %s errno[%d]", path.c_str(), errno);
    // A path that cannot be statted is skipped and the walk goes on.
    return true;
  }
  // Taken from sbuf now, because the recursion below overwrites the shared buffer.
  const bool isDir = (sbuf.st_mode & 0xF000) == 0x4000;
  // A refused directory is neither notified nor entered.
  if (!canScan(path, isDir)) return !cancelled();
  if (isDir) {
    if (progress != nullptr) progress->Notify(kDirectoryProgressCode, 0);
    // Non-recursive entries open only their top directory; subdirectories get the notification but
    // are not read.
    if (!recursive && !isTopLevel) return true;  // examined, not entered
    DIR* directory = name != nullptr ? OpenDirectoryAt(parentFd, name) : opendir(path.c_str());
    if (directory == nullptr) return !cancelled();
    std::string child;  // one buffer for the entries' paths
    while (struct dirent64* item = readdir64(directory)) {
      if (cancelled()) {
        closedir(directory);
        return false;
      }
      // Entries with inode 0 are skipped, and so are "." and "..", which would walk the same
      // directory again or climb out of it.
      if (item->d_ino == 0 || std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
      ChildPath(path, item->d_name, child);
      if (!scan(child, recursive, false, dirfd(directory), item->d_name)) {
        closedir(directory);
        return false;
      }
    }
    closedir(directory);
    return !cancelled();
  }
  // Files reach this point without recursing, so sbuf still holds this file's stat.
  if (cancelled()) return false;
  if (sbuf.st_nlink > 1) {
    QVTRACE(csl::tHARDLINK, "this file has %lu hard links", static_cast<unsigned long>(sbuf.st_nlink));
    // Static but reassigned on every use, so it only ever carries the current file's key.
    static fsinodetype key;
    key = fsinodetype::of(sbuf.st_dev, sbuf.st_ino);
    auto found = inodeMap.find(key);
    if (found == inodeMap.end()) {
      // The first path found for an inode creates its entry with state 1.
      found = inodeMap.emplace(key, PhlEntry()).first;
      found->second.state = 1;
    }
    // The entry owns a heap copy of the path, including its terminator.
    auto copy = std::make_unique<char[]>(path.size() + 1);
    safe::StringCopy(copy.get(), path.c_str(), path.size() + 1);
    found->second.paths.push_back(std::move(copy));
    QVTRACE(csl::tHARDLINK, "add file %s to inode %llu", path.c_str(), static_cast<unsigned long long>(key.inode));
  }
  return !cancelled();
}

bool PhlMgr::canScan(const std::string& file_name, bool isDir) {
  // The whitelist is checked only when one is set; after it, the file system decides, taking the
  // NFS option into account.
  if (accessControl != nullptr && !accessControl->IsAccessible(file_name, isDir)) {
    QVTRACE(csl::tHARDLINK, "skip inaccessible file %s", file_name.c_str());
    return false;
  }
  if (!csl::Unix::FileSystem::instance()->canBackup(file_name, bNFS)) {
    QVTRACE(csl::tHARDLINK, "skip can't backup file %s", file_name.c_str());
    return false;
  }
  return true;
}
