// Streaming form of csl::WriteFileAtomically: a file written piece by piece
// into a temporary file beside its path, synced, and renamed over the path
// only by Commit. Until then (and after a failure or Abort) the path keeps
// what it held. Writes go out in 64 KB blocks, each cleared by FileFaults
// first: small pieces through a buffer, the whole blocks of a large piece
// straight from the caller's memory.
//
// A path that is a symbolic link (or a chain of them) keeps its link: the
// writer replaces the file the chain ends at, its temporary file beside that
// file; a chain that ends at nothing, in a loop, or at anything but a
// regular file (a folder, device, FIFO or socket) fails the open, before
// anything is made.
//
// Results: 1 success; -1 open failed; -2 write or sync failed; -3 the disk
// is full; -4 the final rename failed. After a failure the writer stays
// failed (later calls answer the same) and the temporary file is gone;
// FailedStep tells which step it was.
#pragma once

#include <time.h>

#include <cstddef>
#include <string>

namespace csl {

// The step of an atomic write that failed.
enum class AtomicStep : int {
  kNone,
  kOpen,    // the temporary file could not be made
  kWrite,   // writing into it
  kSync,    // its sync or close
  kRename,  // putting it in place of the path
};

class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter() { Abort(); }
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // mode is used for a new file; an existing file keeps its permissions
  // unless forceMode is set. The buffered bytes are wiped once written.
  int Open(const std::string& path, unsigned int mode = 0644, bool forceMode = false);
  int Write(const void* data, size_t length);
  int Write(const std::string& data) { return Write(data.data(), data.size()); }
  // Writes out, syncs and closes the temporary file (Commit does it too).
  int Finish();
  // Puts the temporary file in place of the path.
  int Commit();
  // Drops the temporary file; the path is left alone.
  void Abort();

  // Removes the temporary files of path that writers killed before Commit
  // or Abort left in its directory (named as Open names them, so no other
  // file is touched). Only for a caller that knows no writer of path is
  // running (it holds the file's lock). Gives the number removed.
  static int RemoveLeftovers(const std::string& path);

  bool IsOpen() const { return fd_ >= 0; }
  int Status() const { return status_; }
  AtomicStep FailedStep() const { return step_; }
  const std::string& Path() const { return path_; }
  const std::string& TempPath() const { return tmp_; }
  // Bytes accepted so far.
  size_t Size() const { return size_; }

 private:
  int Flush();
  // Writes out length bytes that stand for `blocks` buffer-sized blocks
  // (the last may be short), asking FileFaults once a block; the blocks it
  // clears are written, then a fault or write error fails the writer.
  int WriteOut(const char* data, size_t length, size_t blocks);
  void WipeBuffer();
  int Fail(int err, AtomicStep step);

  std::string path_;
  std::string target_;  // the file replaced: path_, or its link's end
  std::string tmp_;
  std::string buffer_;
  int fd_ = -1;
  int status_ = 0;
  AtomicStep step_ = AtomicStep::kNone;
  bool finished_ = false;
  size_t size_ = 0;
};

}  // namespace csl

namespace csl {

// The file a save of path replaces: the end of path's chain of symbolic
// links (relative ones read from the link's folder), so the links stay, or
// path itself when it is no link. False with errno set for a chain that
// ends at nothing or in a loop, and for one that ends at anything but a
// regular file (EISDIR a folder, EINVAL a device, FIFO or socket; refused,
// when given, then names what it is, for a trace).
bool SaveTarget(const std::string& path, std::string* target, const char** refused = nullptr);

// A new name for a temporary file of target: beside it, in the writer's
// pattern (".<name>.tmp<pid>_<random number>"), which the sweeps below know.
// For a copy written and renamed over target by other means.
std::string AtomicTempPath(const std::string& target);

// Removes the temporary files that writers of path left behind when they
// were stopped before their rename: only names of the writer's own pattern
// (".<file name>.tmp<pid>_<number>" beside path) last changed before
// olderThan (wall-clock seconds and nanoseconds); where path is a symbolic
// link, beside the file it ends at, as the writer leaves them. Call it while
// holding the file's save lock, with the time it was taken: a save in
// progress then has no temporary file that old. Returns how many were
// removed.
int RemoveAtomicLeftovers(const std::string& path, const struct timespec& olderThan);

// Removes the temporary files of atomic saves in folder, of any file, whose
// writer's process no longer runs (the process id in the name). Needs no
// lock: a running writer's files stay. Also those beside the files that the
// symbolic links of folder end at (RemoveEndedWritersLeftoversOfLinks).
// Returns how many were removed.
int RemoveEndedWritersLeftovers(const std::string& folder);

// Removes, beside the file that each symbolic link of folder ends at, the
// temporary files of that file whose writer's process no longer runs: a save
// through a link leaves them there. Returns how many were removed.
int RemoveEndedWritersLeftoversOfLinks(const std::string& folder);

}  // namespace csl
