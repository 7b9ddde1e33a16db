// Temporary files whose writer is gone. A whole-file write goes through a
// temporary file beside its file (".<name>.tmp<pid>_<n>", see
// atomicfile.h), a download may be staged under "<name><suffix><pid>"; a
// process stopped before its rename leaves them. The process id in the
// name tells a leftover from a run in progress.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/client/atomicfile.h"

namespace csl {

// Whether text (digits, then its end or a '_') names a process that is
// gone; no digits before the end: a name of an older form without a
// process, gone too. Text of another form: false.
inline bool WriterGone(const std::string& text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits != text.size() && (digits == 0 || text[digits] != '_')) return false;
  if (digits == 0) return true;
  const long pid = std::strtol(text.substr(0, digits).c_str(), nullptr, 10);
  return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the regular files of dir that are temporary files of whole-file
// writes, or staged files (stagingSuffix, when not empty), whose process is
// gone; and the temporary files of ended writers beside the files that the
// symbolic links of dir end at, where saves through them leave theirs.
inline void RemoveStaleTemporaries(const std::string& dir, const std::string& stagingSuffix = "") {
  struct Close {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, Close> folder(opendir(dir.c_str()));
  if (!folder) return;
  while (const dirent* entry = readdir(folder.get())) {
    const std::string name = entry->d_name;
    const size_t temporary = name.rfind(".tmp");
    const size_t staged = stagingSuffix.empty() ? std::string::npos : name.rfind(stagingSuffix);
    bool stale = false;
    if (name[0] == '.' && temporary != std::string::npos && temporary > 1) {
      stale = name.find('_', temporary) != std::string::npos && WriterGone(name.substr(temporary + 4));
    } else if (staged != std::string::npos && staged > 0) {
      stale = WriterGone(name.substr(staged + stagingSuffix.size()));
    }
    struct stat st;
    if (stale && fstatat(dirfd(folder.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      unlinkat(dirfd(folder.get()), name.c_str(), 0);
    }
  }
  RemoveEndedWritersLeftoversOfLinks(dir);
}

}  // namespace csl
