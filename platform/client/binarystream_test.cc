/*
 * Exercises VBinaryStream against real files in a temporary directory: a byte-exact round trip of
 * every integer and string form, rejection of an oversized length prefix, and the open modes,
 * including injected FileFaults failures and CREATE_NEW's refusal of taken names and symbolic
 * links.
 */
#include "platform/client/binarystream.h"

#include <filesystem>

#include "gtest/gtest.h"
#include "platform/client/filefaults.h"
#include "platform/client/testutil_test.h"
#include "platform/client/verror.h"

namespace {

using clienttest::ReadFile;
using clienttest::TempDir;

TEST(BinaryStreamTest, LittleEndianRoundTrip) {
  TempDir dir;
  VBinaryStream out;
  ASSERT_TRUE(out.Open(dir / "f.bin", VBinaryStream::WRITE));
  out.WriteInt32(0x04030201u, 4);
  out.WriteInt16(0x0605);
  out.WriteByte(7);
  out.WritePrefixedString(std::string("ab\0c", 4));
  out.WriteRawData("zz\0", 3);
  // No data to write or nowhere to read into: thrown, nothing written.
  EXPECT_THROW(out.WriteRawData(nullptr, 1), VError);
  EXPECT_THROW(out.WritePrefixedString(nullptr, 2), VError);
  EXPECT_EQ(out.Close(), 1);
  // 4 + 2 + 1 bytes of integers, the prefix 04 00 00 00, the four string bytes and "zz\0": 18
  // bytes in all.
  EXPECT_EQ(ReadFile(dir / "f.bin"), std::string("\x01\x02\x03\x04\x05\x06\x07\x04\0\0\0ab\0czz\0", 18));

  VBinaryStream in;
  ASSERT_TRUE(in.Open(dir / "f.bin", VBinaryStream::READ_SHARED));
  unsigned int v32 = 0;
  unsigned short v16 = 0;
  std::string s;
  EXPECT_THROW(in.ReadBytes(nullptr, 1), VError);
  // The null-buffer throw comes before any byte is consumed.
  EXPECT_EQ(in.GetCurFilePos(), 0);
  in.ReadInt32(v32, 4);
  in.ReadInt16(v16);
  EXPECT_EQ(v32, 0x04030201u);
  EXPECT_EQ(v16, 0x0605);
  // Skips the single byte written by WriteByte, landing on the prefix at offset 7.
  in.MoveCurFilePos(1);
  in.ReadPrefixedString(s);
  EXPECT_EQ(s, std::string("ab\0c", 4));
  EXPECT_TRUE(in.ReadStringUsingNullTerminator(s));
  EXPECT_EQ(s, "zz");
  char buf[4];
  EXPECT_EQ(in.ReadRawData(buf, 4), 0u);  // at the end
  EXPECT_THROW(in.ReadBytes(buf, 1), VError);
  // Offset 16 leaves only the last 'z' and the zero byte.
  in.MoveCurFilePosBEG(16);
  EXPECT_THROW(in.ReadInt32(v32, 4), VError);  // 2 bytes left
  // Back at the prefix, whose length 4 cannot fit a 3-byte buffer together with its terminator.
  in.SetCurFilePos(7);
  char small[3];
  EXPECT_THROW(in.ReadPrefixedString(small, sizeof small), VError);  // longer than the buffer
}

TEST(BinaryStreamTest, HugePrefixThrowsInsteadOfAllocating) {
  TempDir dir;
  // A prefix of 0x7FFFFFFF followed by only three bytes.
  clienttest::WriteFile(dir / "bad", std::string("\xff\xff\xff\x7f" "abc", 7));
  VBinaryStream in;
  ASSERT_TRUE(in.Open(dir / "bad", VBinaryStream::READ));
  std::string s;
  EXPECT_THROW(in.ReadPrefixedString(s), VError);
}

TEST(BinaryStreamTest, ModesAndInjectedWriteFailure) {
  TempDir dir;
  VBinaryStream s;
  EXPECT_FALSE(s.Open(dir / "missing", VBinaryStream::READ));
  ASSERT_TRUE(s.Open(dir / "rw", VBinaryStream::READ_WRITE));
  s.WriteInt32(5, 4);
  s.SetCurFilePos(0);
  int v = 0;
  s.ReadInt32(v, 4);
  EXPECT_EQ(v, 5);
  // The size is taken after a flush, so bytes still buffered count.
  EXPECT_EQ(s.GetFileSize(), 4);
  {
    // The fault lasts for this scope only and fails the next write to rw.
    csl::ScopedFileFault fault(csl::FileFaults::kDiskFull, "rw");
    EXPECT_THROW(s.WriteRawData("x", 1), VError);
  }
  {
    csl::ScopedFileFault fault(csl::FileFaults::kOpenError, "copy");
    // An injected open error fails both writable modes before any file is made.
    EXPECT_FALSE(s.Open(dir / "copy", VBinaryStream::WRITE));
    EXPECT_FALSE(s.Open(dir / "copy", VBinaryStream::CREATE_NEW));
  }
  // A new file only: a taken name, a link to a file or to nothing, is
  // neither followed nor emptied.
  clienttest::WriteFile(dir / "kept", "kept");
  std::filesystem::create_symlink(dir / "kept", dir / "to kept");
  std::filesystem::create_symlink(dir / "nothing", dir / "to nothing");
  for (const char* name : {"kept", "to kept", "to nothing"}) {
    EXPECT_FALSE(s.Open(dir / name, VBinaryStream::CREATE_NEW)) << name;
  }
  EXPECT_EQ(ReadFile(dir / "kept"), "kept");
  // The dangling link's target is not created.
  EXPECT_FALSE(std::filesystem::exists(dir / "nothing"));
  ASSERT_TRUE(s.Open(dir / "new", VBinaryStream::CREATE_NEW));
  s.WriteRawData("new", 3);
  EXPECT_EQ(s.Close(), 1);
  EXPECT_EQ(ReadFile(dir / "new"), "new");
}

}  // namespace
