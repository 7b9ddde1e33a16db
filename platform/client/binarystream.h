// VBinaryStream: a binary file with little-endian integer reads and writes.
//
// Integers are little-endian of the given size (1, 2 or 4 bytes). A prefixed
// string is a 32-bit length followed by that many bytes (no terminator).
// ReadBytes, ReadInt* and ReadPrefixedString throw VError when the file
// ends early or cannot be read; the Write* calls throw VError when a write
// fails (also an injected FileFaults failure). ReadRawData answers the
// number of bytes read, 0 at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class VBinaryStream {
 public:
  enum AccessMode {
    READ = 0,         // an existing file, for reading
    WRITE = 1,        // created (emptied) for writing
    READ_WRITE = 2,   // created when missing, read and written
    READ_SHARED = 3,  // an existing file, for reading
    CREATE_NEW = 4,   // made for writing; fails when the name is taken,
                      // by a symbolic link too (never written through)
  };

  VBinaryStream() = default;
  virtual ~VBinaryStream();
  VBinaryStream(const VBinaryStream&) = delete;
  VBinaryStream& operator=(const VBinaryStream&) = delete;

  // True when opened; an open stream is closed first.
  bool Open(const char* path, AccessMode mode);
  bool Open(const std::string& path, AccessMode mode) { return Open(path.c_str(), mode); }
  // Opens bytes held in memory for reading, as a file of that content (the
  // bytes must outlive the stream; name is what errors show). False for no
  // bytes.
  bool OpenMemory(const void* data, size_t size, const std::string& name);
  // 1 closed, 0 nothing was open, < 0 the final write-out failed.
  int Close();
  bool IsOpened() const { return file_ != nullptr; }
  FILE* GetFile() const { return file_; }
  const std::string& GetFileName() const { return path_; }

  long GetCurFilePos() const;
  bool SetCurFilePos(long pos);
  bool MoveCurFilePos(long delta);
  bool MoveCurFilePosBEG(long offset) { return SetCurFilePos(offset); }
  long GetFileSize() const;

  unsigned long ReadRawData(void* buffer, unsigned long count);
  unsigned long WriteRawData(const void* buffer, unsigned long count);
  void ReadBytes(void* buffer, unsigned int count);
  void WriteBytes(const void* buffer, unsigned int count);
  void ReadInt32(unsigned int& value, int size = 4);
  void ReadInt32(int& value, int size = 4);
  void ReadInt16(unsigned short& value);
  void WriteInt32(unsigned int value, int size = 4);
  void WriteInt16(unsigned short value);
  void WriteByte(unsigned char value);
  // Reads a prefixed string into buffer (terminated, at most size - 1
  // bytes kept; a longer one throws).
  void ReadPrefixedString(char* buffer, unsigned int size);
  void ReadPrefixedString(std::string& text);
  void WritePrefixedString(const char* text, unsigned int length);
  void WritePrefixedString(const std::string& text) {
    WritePrefixedString(text.data(), static_cast<unsigned int>(text.size()));
  }
  // Reads bytes up to and without a zero byte; false at the end of file.
  bool ReadStringUsingNullTerminator(std::string& text);

 private:
  uint64_t ReadLittleEndian(int size);
  void WriteLittleEndian(uint64_t value, int size);
  void Fail(const char* what) const;

  FILE* file_ = nullptr;
  std::string path_;
  bool writable_ = false;
  long memory_size_ = -1;  // of bytes opened by OpenMemory
};
