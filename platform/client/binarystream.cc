/*
 * Wraps a C stdio stream, opened on a file or on bytes in memory, with exact-length reads and
 * writes of little-endian integers and length-prefixed strings. Every typed read and write goes
 * through ReadBytes or WriteRawData, which report problems by throwing a VError that Fail builds
 * from the path and errno. Writable opens and each WriteRawData consult FileFaults first, so an
 * injected fault surfaces exactly as a real I/O error would. Close resets file_ and memory_size_
 * together, and both Open and OpenMemory call it first.
 */
#include "platform/client/binarystream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/client/filefaults.h"
#include "platform/client/verror.h"

VBinaryStream::~VBinaryStream() { Close(); }

// Only writable modes consult FileFaults; a fault value becomes errno so the caller sees it as it
// would a failed fopen.
bool VBinaryStream::Open(const char* path, AccessMode mode) {
  Close();
  if (path == nullptr) return false;
  writable_ = mode == WRITE || mode == READ_WRITE || mode == CREATE_NEW;
  if (int fault = writable_ ? csl::FileFaults::Check(csl::FileFaults::kOpen, path) : 0) {
    errno = fault;
    return false;
  }
  switch (mode) {
    // The "e" flag opens close-on-exec; "x" in CREATE_NEW makes creation exclusive, failing on any
    // existing name, a symbolic link included.
    case WRITE: file_ = std::fopen(path, "wbe"); break;
    case CREATE_NEW: file_ = std::fopen(path, "wbxe"); break;
    case READ_WRITE: {
      // O_CREAT without O_TRUNC keeps an existing file's content; fdopen takes over the
      // descriptor, which is closed by hand when fdopen fails so it does not leak.
      int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) {
        file_ = fdopen(fd, "r+b");
        if (file_ == nullptr) close(fd);
      }
      break;
    }
    case READ:
    case READ_SHARED:
    default: file_ = std::fopen(path, "rbe"); break;
  }
  if (file_ == nullptr) return false;
  path_ = path;
  return true;
}

bool VBinaryStream::OpenMemory(const void* data, size_t size, const std::string& name) {
  Close();
  // Capped at LONG_MAX because sizes and positions are reported as long; fmemopen reads the
  // caller's bytes in place.
  if (data == nullptr || size == 0 || size > static_cast<size_t>(LONG_MAX)) return false;
  writable_ = false;
  file_ = fmemopen(const_cast<void*>(data), size, "rb");
  if (file_ == nullptr) return false;
  path_ = name;
  memory_size_ = static_cast<long>(size);
  return true;
}

int VBinaryStream::Close() {
  if (file_ == nullptr) return 0;
  // The stream pointer is dropped even when fclose fails; that failure comes back as a negative
  // errno.
  int r = std::fclose(file_) == 0 ? 1 : -errno;
  file_ = nullptr;
  memory_size_ = -1;
  return r;
}

void VBinaryStream::Fail(const char* what) const {
  // errno 0, as ReadBytes leaves it after a short read at end of file, is reported as -1.
  throw VError(VString(std::string(what) + ": " + path_), errno != 0 ? errno : -1);
}

long VBinaryStream::GetCurFilePos() const { return file_ ? std::ftell(file_) : -1; }
bool VBinaryStream::SetCurFilePos(long pos) { return file_ && std::fseek(file_, pos, SEEK_SET) == 0; }
bool VBinaryStream::MoveCurFilePos(long delta) { return file_ && std::fseek(file_, delta, SEEK_CUR) == 0; }

long VBinaryStream::GetFileSize() const {
  if (file_ == nullptr) return -1;
  // A memory stream has no descriptor to fstat, so the size stored by OpenMemory is answered.
  if (memory_size_ >= 0) return memory_size_;
  // Flushed first so bytes still in the stdio buffer count in st_size: a READ_WRITE file reports 4
  // right after a 4-byte write.
  std::fflush(file_);
  struct stat st;
  return fstat(fileno(file_), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

unsigned long VBinaryStream::ReadRawData(void* buffer, unsigned long count) {
  if (file_ == nullptr || buffer == nullptr) return 0;
  return std::fread(buffer, 1, count, file_);
}

unsigned long VBinaryStream::WriteRawData(const void* buffer, unsigned long count) {
  if (file_ == nullptr) Fail("stream not open");
  if (count == 0) return 0;
  if (buffer == nullptr) Fail("no data to write");
  // Checked on every write, so a fault set for this path fails the next call; the fault code goes
  // into errno for the thrown VError.
  if (int fault = csl::FileFaults::Check(csl::FileFaults::kWrite, path_)) {
    errno = fault;
    Fail("write failed");
  }
  if (std::fwrite(buffer, 1, count, file_) != count) Fail("write failed");
  return count;
}

void VBinaryStream::ReadBytes(void* buffer, unsigned int count) {
  if (file_ == nullptr) Fail("stream not open");
  if (count == 0) return;
  if (buffer == nullptr) Fail("no buffer to read into");
  // Cleared so that a plain end of file reaches Fail with errno 0 and is reported as -1 rather
  // than with a stale code.
  errno = 0;
  if (std::fread(buffer, 1, count, file_) != count) Fail("read past the end");
}

void VBinaryStream::WriteBytes(const void* buffer, unsigned int count) { WriteRawData(buffer, count); }

uint64_t VBinaryStream::ReadLittleEndian(int size) {
  if (size != 1 && size != 2 && size != 4 && size != 8) Fail("bad integer size");
  unsigned char b[8] = {};
  ReadBytes(b, static_cast<unsigned>(size));
  uint64_t v = 0;
  // Assembles from the highest byte down: bytes 01 02 03 04 give 0x04030201.
  for (int i = size - 1; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}

void VBinaryStream::WriteLittleEndian(uint64_t value, int size) {
  if (size != 1 && size != 2 && size != 4 && size != 8) Fail("bad integer size");
  unsigned char b[8];
  for (int i = 0; i < size; ++i) b[i] = static_cast<unsigned char>(value >> (8 * i));
  WriteRawData(b, static_cast<unsigned long>(size));
}

void VBinaryStream::ReadInt32(unsigned int& value, int size) { value = static_cast<unsigned int>(ReadLittleEndian(size)); }
void VBinaryStream::ReadInt32(int& value, int size) {
  uint64_t v = ReadLittleEndian(size);
  // Sign-extend from the size read.
  int shift = 64 - 8 * size;
  // For size 2 and bytes FF FF, v is 0xFFFF; shifting left by 48 and arithmetically back by 48
  // gives -1.
  value = static_cast<int>(static_cast<int64_t>(v << shift) >> shift);
}
void VBinaryStream::ReadInt16(unsigned short& value) { value = static_cast<unsigned short>(ReadLittleEndian(2)); }
void VBinaryStream::WriteInt32(unsigned int value, int size) { WriteLittleEndian(value, size); }
void VBinaryStream::WriteInt16(unsigned short value) { WriteLittleEndian(value, 2); }
void VBinaryStream::WriteByte(unsigned char value) { WriteLittleEndian(value, 1); }

void VBinaryStream::ReadPrefixedString(std::string& text) {
  unsigned int length = 0;
  ReadInt32(length, 4);
  // The length is checked against the bytes left before anything is allocated, so a prefix of
  // 0x7FFFFFFF over three bytes throws instead of reserving about two gigabytes.
  long remaining = GetFileSize() - GetCurFilePos();
  if (remaining < 0 || length > static_cast<unsigned long>(remaining)) Fail("read past the end");
  text.assign(length, '\0');
  ReadBytes(text.data(), length);
}

void VBinaryStream::ReadPrefixedString(char* buffer, unsigned int size) {
  unsigned int length = 0;
  ReadInt32(length, 4);
  // length must stay below size to leave room for the terminator: length 4 into a 3-byte buffer
  // throws, with the prefix already consumed.
  if (buffer == nullptr || size == 0 || length >= size) Fail("string too long");
  ReadBytes(buffer, length);
  buffer[length] = '\0';
}

void VBinaryStream::WritePrefixedString(const char* text, unsigned int length) {
  // A null text with length 0 writes only the prefix, because WriteRawData returns on a zero count
  // before its null check.
  if (text == nullptr && length != 0) Fail("no data to write");
  WriteInt32(length, 4);
  WriteRawData(text, length);
}

bool VBinaryStream::ReadStringUsingNullTerminator(std::string& text) {
  text.clear();
  if (file_ == nullptr) return false;
  int c;
  while ((c = std::fgetc(file_)) != EOF && c != 0) text.push_back(static_cast<char>(c));
  // False only when end of file comes before any byte; a final string without a terminator still
  // answers true.
  return c == 0 || !text.empty();
}
