// Test seam: injected failures of file writes.
//
// Every write path of this library (the atomic save of keyed files, binary
// streams opened for writing, the log writer) asks FileFaults::Check before
// it touches the disk. A test arms a fault in process with FileFaults::Inject
// (or ScopedFileFault); a test that runs a program arms it through the
// environment variable AGENT_FILE_FAULT, read once at the first check:
//
//   AGENT_FILE_FAULT=<kind>[:<path part>[:<writes that still succeed>]]
//
// kind: "diskfull" (ENOSPC), "ioerror" (EIO), "openerror" (EACCES, at open
// only), "renameerror" (EIO, at the final rename of an atomic save only).
// Only paths that contain <path part> fail (empty: every path).
#pragma once

#include <functional>
#include <string>

namespace csl {

class FileFaults {
 public:
  enum Kind { kNone, kDiskFull, kIoError, kOpenError, kRenameError };
  enum Op { kOpen, kWrite, kRename };

  // Arms a fault for paths containing pathPart; the first `skip` matching
  // writes still succeed. The fault stays armed until Clear.
  static void Inject(Kind kind, const std::string& pathPart = "", int skip = 0);
  static void Clear();
  // Re-reads AGENT_FILE_FAULT (an unset variable clears the fault).
  static void ConfigureFromEnvironment();
  // 0, or the errno value to fail this operation with.
  static int Check(Op op, const std::string& path);

  // Tests: called at every check, before the armed fault, with the
  // operation and the final path (a test pauses or stops the process
  // there). An empty hook clears it.
  using Hook = std::function<void(Op op, const std::string& path)>;
  static void SetHook(Hook hook);
};

class ScopedFileFault {
 public:
  explicit ScopedFileFault(FileFaults::Kind kind, const std::string& pathPart = "", int skip = 0) {
    FileFaults::Inject(kind, pathPart, skip);
  }
  ~ScopedFileFault() { FileFaults::Clear(); }
  ScopedFileFault(const ScopedFileFault&) = delete;
  ScopedFileFault& operator=(const ScopedFileFault&) = delete;
};

}  // namespace csl
