/*
 * Writes records to job logs and to one process-wide installation log, all under a single
 * recursive mutex. Writers pick their file through Target: the given options, or with none the
 * installation log while it is open. Each open and write first passes a FileFaults check so tests
 * can inject errors, and the first failure of the installation log stays in g_installError until
 * the next open. The open/close listener is called only after the mutex is released.
 */
#include "platform/client/logwriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <mutex>

#include "platform/client/filefaults.h"
#include "platform/trace/trace.h"

// The path is kept beside the stream so each write can hand it to the fault check.
struct LogFile {
  FILE* file = nullptr;
  std::string path;
};

namespace {

std::recursive_mutex g_mutex;
logopt g_installLog;
bool g_installOpen = false;
bool g_echo = false;
LogOpenListener g_listener = nullptr;
// The first failure (-errno) of the installation log since it was last
// opened: open, write, flush or close.
int g_installError = 0;

// Records only the first failure since the last open, and only for the installation log itself;
// job-log failures and later failures leave it unchanged.
void NoteInstallResult(LogFile* log, int result) {
  if (result < 0 && g_installError == 0 && g_installOpen && log == g_installLog.handle) g_installError = result;
}

LogFile* OpenLog(const std::string& path, bool append) {
  // An injected open fault is put in errno, so batutil_LogOpen reports it through Failed() like a
  // real one.
  if (int fault = csl::FileFaults::Check(csl::FileFaults::kOpen, path)) {
    errno = fault;
    return nullptr;
  }
  // Mode 0640 applies only when the file is created; append adds to an existing file, otherwise it
  // is truncated. O_CLOEXEC keeps the descriptor out of child processes.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0640);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, append ? "a" : "w");
  // The descriptor is closed here since no stream took it over.
  if (f == nullptr) {
    close(fd);
    return nullptr;
  }
  return new LogFile{f, path};
}

// A failed stream call that left errno unset still counts as a failure.
int Failed() { return errno != 0 ? -errno : -EIO; }

int WriteText(LogFile* log, const std::string& text, bool newline, bool flush) {
  if (int fault = csl::FileFaults::Check(csl::FileFaults::kWrite, log->path)) return -fault;
  // Cleared so that Failed() can tell a stream error that set errno from one that did not.
  errno = 0;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), log->file) != text.size()) return Failed();
  // The line feed is added only when the record lacks one; an empty record with newline set writes
  // a bare line feed.
  if (newline && (text.empty() || text.back() != '\n') && std::fputc('\n', log->file) == EOF) return Failed();
  if (flush && std::fflush(log->file) != 0) return Failed();
  return 1;
}

LogFile* Target(logopt* opts) {
  if (opts != nullptr) return opts->handle;
  // Without options, output goes nowhere unless the installation log is open, and the callers then
  // answer 0.
  return g_installOpen ? g_installLog.handle : nullptr;
}

}  // namespace

LogFile* log_create(const std::string& path) { return OpenLog(path, true); }

void log_close(LogFile* log) {
  if (log == nullptr) return;
  std::fclose(log->file);
  delete log;
}

int I18N_log_show(const std::string& record, logopt* opts, char severity, bool flush) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  LogFile* log = Target(opts);
  if (log == nullptr) return 0;
  int r = WriteText(log, record, true, flush);
  NoteInstallResult(log, r);
  // Echo applies only to records bound for the installation log, not to a log passed explicitly;
  // the severity letter goes to standard output ahead of the record.
  if (opts == nullptr && g_echo) std::cout << severity << ' ' << record << std::flush;
  return r;
}

int log_merge(const std::string& text, logopt* opts) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  LogFile* log = Target(opts);
  if (log == nullptr) return 0;
  const int r = WriteText(log, text, false, false);
  NoteInstallResult(log, r);
  return r;
}

// A relative file is joined to dir: /tmp/x with a.log gives /tmp/x/a.log, a dir ending in / gets
// no second slash, and an absolute file ignores dir. An open log is closed first, so a failed open
// leaves none open.
int batutil_LogOpen(const char* dir, const char* file, int mode, bool echo) {
  std::string path = file == nullptr ? "" : file;
  if (path.empty()) return -EINVAL;
  if (path[0] != '/' && dir != nullptr && *dir != '\0') {
    std::string d = dir;
    path = (d.back() == '/' ? d : d + "/") + path;
  }
  LogOpenListener listener;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_installOpen) {
      log_close(g_installLog.handle);
      g_installLog = logopt{};
      g_installOpen = false;
    }
    errno = 0;
    // Reset before the open, so a failed open becomes this log's first recorded failure.
    g_installError = 0;
    LogFile* log = OpenLog(path, mode == 1);
    if (log == nullptr) {
      const int result = Failed();
      g_installError = result;
      QVTRACE(csl::tFILE, "cannot open installation log %s", path.c_str());
      return result;
    }
    g_installLog.flags = 1;
    g_installLog.handle = log;
    g_installLog.filename = path;
    g_installOpen = true;
    g_echo = echo;
    listener = g_listener;
  }
  // The listener was copied under the lock and is called without it, so the listener runs without
  // g_mutex held and a concurrent batutil_SetLogListener does not change which one is called.
  if (listener != nullptr) listener(&g_installLog);
  return 1;
}

int batutil_FlushLog() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (!g_installOpen) return 0;
  errno = 0;
  const int r = std::fflush(g_installLog.handle->file) == 0 ? 1 : Failed();
  NoteInstallResult(g_installLog.handle, r);
  return r;
}

void batutil_LogClose() {
  LogOpenListener listener;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (!g_installOpen) return;
    errno = 0;
    // A failed final flush is recorded, but the log is closed and cleared anyway; g_installError
    // stays for batutil_LogError.
    if (std::fflush(g_installLog.handle->file) != 0) NoteInstallResult(g_installLog.handle, Failed());
    log_close(g_installLog.handle);
    g_installLog = logopt{};
    g_installOpen = false;
    listener = g_listener;
  }
  if (listener != nullptr) listener(nullptr);
}

int batutil_LogError() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return g_installError;
}

logopt* batutil_GetLog() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return g_installOpen ? &g_installLog : nullptr;
}

// Returns the previous listener so a caller can restore it later.
LogOpenListener batutil_SetLogListener(LogOpenListener listener) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  LogOpenListener old = g_listener;
  g_listener = listener;
  return old;
}
