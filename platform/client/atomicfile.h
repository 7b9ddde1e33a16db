// Streaming form of csl::WriteFileAtomically: a file written piece by piece
// into a temporary file beside its path, synced, and renamed over the path
// only by Commit. Until then (and after a failure or Abort) the path keeps
// what it held. Writes are buffered; every write-out asks FileFaults first.
//
// Results: 1 success; -1 open failed; -2 write or sync failed; -3 the disk
// is full; -4 the final rename failed. After a failure the writer stays
// failed (later calls answer the same) and the temporary file is gone.
#pragma once

#include <cstddef>
#include <string>

namespace csl {

class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  ~AtomicFileWriter() { Abort(); }
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // mode is used for a new file; an existing file keeps its permissions.
  int Open(const std::string& path, unsigned int mode = 0644);
  int Write(const void* data, size_t length);
  int Write(const std::string& data) { return Write(data.data(), data.size()); }
  // Writes out, syncs and closes the temporary file (Commit does it too).
  int Finish();
  // Puts the temporary file in place of the path.
  int Commit();
  // Drops the temporary file; the path is left alone.
  void Abort();

  bool IsOpen() const { return fd_ >= 0; }
  int Status() const { return status_; }
  const std::string& Path() const { return path_; }
  const std::string& TempPath() const { return tmp_; }
  // Bytes accepted so far.
  size_t Size() const { return size_; }

 private:
  int Flush();
  int Fail(int err);

  std::string path_;
  std::string tmp_;
  std::string buffer_;
  int fd_ = -1;
  int status_ = 0;
  bool finished_ = false;
  size_t size_ = 0;
};

}  // namespace csl
