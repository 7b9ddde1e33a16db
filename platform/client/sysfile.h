// System calls of the client library: deleting files by name or wildcard,
// directories, the name space of this system, small string helpers.
//
// Result convention of sys_delete (the same for every caller):
//   > 0  that many entries were deleted;
//   0    nothing matched / nothing was there;
//   < 0  a deletion failed (-errno of the first failure).
#pragma once

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <ios>
#include <cstdint>
#include <string>
#include <vector>

// Name-space code of this system's file names, and its operating system
// (4, Linux).
int sidf_get_ns();
int sidf_get_sos();
// Test seam: makes sidf_get_sos answer another system's code; a negative
// code returns to this system's own.
void sidf_set_sos(int os);
// The name of an operating-system code ("Linux" for sidf_get_sos() here)
// into buffer, cut to size - 1 characters and terminated; its length.
int sidf_srcos2asc(int os, char* buffer, int size);

// Wildcard match of a bare file name, case-sensitive: '*' any run, '?' one
// byte. A pattern ending in ".*" also matches names without that dot, so
// "*.*" matches every name.
bool sys_wildcard_match(const std::string& pattern, const std::string& name);
bool sys_has_wildcard(const std::string& text);

// Deletes a file, or a directory with everything in it. When the last
// component of path holds a wildcard, deletes every matching entry of that
// directory; matching directories are deleted (with their contents) only
// when recursive is true.
int sys_delete(const std::string& path, bool recursive);

// 1 when path is a directory without entries (reading stops at the first
// entry), 0 when it has some, < 0 (-errno) when it cannot be read.
int sys_isemptydir(const std::string& path);

// Renames (replacing the target); 1 on success, -errno on failure.
int sys_rename(const std::string& from, const std::string& to);

// Creates a directory and its missing parents with the given mode (0 for
// 0777, less the process umask). 1 created, 0 it existed, < 0 -errno.
int dsk_credir(void* context, const std::string& path, unsigned int mode, unsigned int flags, void* request);

// Creates a directory and its missing parents (mode 0750 less the umask):
// 1 created, 0 it existed, -1 failure.
int CreateDir(const std::string& path);

// True when a file or directory exists at path (links are followed).
bool doesFileExist(const char* path);

// fopen with the modes of fopen ("r", "w", "a", "+", "b", "x", "e"); the
// descriptor is always close-on-exec. A mode that writes passes the open and
// every write reaching the file through csl::FileFaults, so an injected fault
// shows as a failed open, fwrite, fflush or fclose with errno set. flags is
// reserved (0). A writing stream has no descriptor of its own (fileno gives
// -1). Null with errno set on failure.
FILE* sys_fopen(const char* path, const char* mode, int flags);

// Kinds of configuration files for CfgFilePrepare.
enum CFG_FILE { CFG_GLOBAL = 0, CFG_JOB = 1, CFG_PARAMETER = 2 };

// Makes a keyed configuration file ready for editing: removes temporary
// files that an interrupted save left beside it. False when the file exists
// but is not a regular file or cannot be read and written, or when its
// directory cannot be read.
bool CfgFilePrepare(std::string path, CFG_FILE kind);

// Case-insensitive comparison (ASCII), like strcmp; null sorts first.
int tq_stricmp(const char* a, const char* b);

// Hexadecimal text of length bytes, two lower-case digits a byte, followed by
// a terminating zero: out must hold 2 * length + 1 characters.
void tq_hexify(const unsigned char* data, size_t length, char* out);
// Decodes pairs of hexadecimal digits (either case) from text into out, at
// most size bytes. Stops at the first pair that is not two hexadecimal digits
// (the text's terminating zero included) and returns how many bytes it
// decoded; out is left alone beyond them.
size_t tq_dehexify(const char* text, unsigned char* out, size_t size);

// Array of untyped pointers; destroying it frees only the array.
class VPtrArray {
 public:
  int Add(void* p) {
    items_.push_back(p);
    return static_cast<int>(items_.size()) - 1;
  }
  int GetSize() const { return static_cast<int>(items_.size()); }
  void* GetAt(int i) const { return i >= 0 && i < GetSize() ? items_[static_cast<size_t>(i)] : nullptr; }
  void* operator[](int i) const { return GetAt(i); }
  void RemoveAt(int i) {
    if (i >= 0 && i < GetSize()) items_.erase(items_.begin() + i);
  }
  void RemoveAll() { items_.clear(); }

 private:
  std::vector<void*> items_;
};

// The system's text for the current errno, after text (when not empty)
// and, with withCode, followed by " (<errno>)".
std::string GetSysError(const std::string& text, bool withCode);

namespace csl {

// True when the stream can be used; otherwise traces where and path.
bool IsFileStreamGood(const char* where, const std::string& path, const std::ios& stream);
// Opens path with mode (a writing mode counts as a write for FileFaults);
// true when open.
bool OpenFileStream(std::fstream& stream, const std::string& path, std::ios::openmode mode);

enum class AtomicStep : int;  // atomicfile.h

// Writes data to path atomically: a temporary file beside it, flushed and
// synced, then renamed over it, with the given mode for a new file (an
// existing file keeps its permissions). A failure removes the temporary file
// and leaves path as it was. With forceMode the file gets mode whether it
// existed or not.
// > 0 written; -3 the disk is full; other < 0 failure (-1 open, -2 write,
// -4 rename). failedStep (when given) receives the step that failed.
int WriteFileAtomically(const std::string& path, const std::string& data, unsigned int mode = 0644,
                        AtomicStep* failedStep = nullptr, bool forceMode = false);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* data);
// Reads a whole regular file of at most limit bytes; false, with data
// untouched, for anything else (a device, a FIFO, a directory, a larger
// file) or when it cannot be read. The size is checked on the opened file
// and again on the bytes read, so a file that grows meanwhile or reports no
// size is refused too. The open never blocks on a FIFO.
bool ReadBoundedFile(const std::string& path, std::uint64_t limit, std::string* data);
// ReadBoundedFile without a size bound: any regular file, whatever its size,
// is read whole; a device, a FIFO or a directory is refused at once.
bool ReadRegularFile(const std::string& path, std::string* data);

// The canonical absolute form of path: symbolic links, "." and ".." of the
// part that exists resolved by the file system, those of the missing rest
// resolved by name. Ends without a separator ("/" for the root); empty for
// an empty path or when the working directory cannot be read.
std::string CanonicalPath(const std::string& path);

}  // namespace csl
