// The access ACL of a file as a self-describing text, the ACL block, so that
// it can travel with the file's data and be put back on the same platform.
//
// Block text (SOH = 0x01, STX = 0x02), written exactly as BLOCK fills it:
//   "ACLBlock" SOH "Format" STX "Native" SOH "Platform" STX "Linux" SOH
//   "FSType" STX <fstype> SOH "ACL" STX <libacl long text> SOH
// The reader takes the items in any order, keys in any letter case. The
// block text is a stored format: never change what ToString writes.
//
// Nothing here logs or throws to the callers of read and write: they answer
// one of ACL_TYPE::results. The three counters are process-wide.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

namespace csl::Unix {

extern const char BLOCK[];
extern const char FORMAT_NATIVE[];    // "Native"
extern const char FORMAT_NATIVE_I[];  // "native": the format a write requires
extern const char FORMAT_POSIX[];     // "POSIX"
extern const char FORMAT_POSIX_I[];   // "posix": the file-system type a read stores
extern const char FSTYPE[];           // "FSType"

namespace ACL_TYPE {
enum results : int {
  DONE = 0,               // read produced a block text; write set the ACL
  EMPTY = 1,              // read: the file's ACL text is empty
  NOT_SUPPORTED = 2,      // the file system has no ACLs (ENOTSUP)
  READ_FAILED = -1,       // reading the ACL or turning it into text failed
  WRITE_FAILED = -2,      // libacl refused the text, setting it failed, or an unexpected exception
  OTHER_PLATFORM = -3,    // the block comes from another platform
  BAD_BLOCK = -4,         // the block text is malformed or its format is not native
};
}  // namespace ACL_TYPE

class ACL {
 public:
  static const char PLATFORM[];         // "Linux": written
  static const char PLATFORM_I[];       // "linux": required on writing
  static const char PLATFORM_FORMAT[];  // "Native": written

  class Block {
   public:
    // A malformed block text.
    class Error {};

    Block() = default;
    // Parses text (throws Error).
    explicit Block(const std::string& text);
    Block(const Block&) = default;
    Block& operator=(const Block&) = default;

    // Replaces the four texts with those of a block text; throws Error and
    // leaves the block as it was when the text is malformed. format,
    // platform and fstype come out in lower case; acl keeps its letters.
    void Parse(const std::string& text);
    // The block text of this block's fstype and acl, made on this platform
    // in the native format (format and platform are not used).
    std::string ToString() const;

    std::string format;
    std::string platform;
    std::string fstype;
    std::string acl;
  };

  ACL() = delete;

  // The block text of the access ACL of path (following a symbolic link)
  // or of an open descriptor; out is empty unless the result is 0.
  static int read(const std::string& path, std::string& out);
  static int read(int fd, std::string& out);

  // Sets the access ACL from a block text. The path form follows a symbolic
  // link at path, as libacl does: to restore into a directory that others
  // can write, open the file with O_NOFOLLOW and use the descriptor form.
  static int write(const std::string& path, const std::string& blockText);
  static int write(int fd, const std::string& blockText);

  // Fill acl and fstype of block from the file: 0, 2 or -1.
  static int os_get_acl(const std::string& path, Block& block);
  static int os_get_acl(int fd, Block& block);
  // Set the file's access ACL from block.acl: 0, 2 or -2.
  static int os_set_acl(const std::string& path, const Block& block);
  static int os_set_acl(int fd, const Block& block);

  // Counts a read's result and makes its text (see read).
  static int interpret_read_results(int result, Block& block, std::string& out);

  // Reads with 0 or 1 and writes with 0; negative results but -3; -3.
  static std::atomic<int> ct_success;
  static std::atomic<int> ct_errors;
  static std::atomic<int> ct_mismatch;

 private:
  template <class Target>
  static int Write(Target target, const std::string& blockText);
};

// The user's or group's name, or the id's decimal text when there is none.
std::string uid_to_name(uid_t uid);
std::string gid_to_name(gid_t gid);
// "rwx" letters of the bits 4, 2 and 1 ('-' for a clear bit).
std::string perm_to_mode(int bits);
// 0 to 7 from "rwx"-style letters, "0" to "7" or "00" to "07"; else -1.
int mode_to_perm(const std::string& text);

}  // namespace csl::Unix
