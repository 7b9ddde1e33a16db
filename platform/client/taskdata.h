// VTaskData: the agent's keyed configuration file (global configuration,
// job files, parameter files): integer keys with typed values, a comment
// header, a file version and a version text.
//
// File format (text, one item per line, every byte of every value kept):
//
//   VTASKDATA 1
//   version 920
//   versiontext "9.41.1020"
//   comment <n>
//   <exactly n bytes of the comment header, as set>
//   <key> <kind> "<value>"          one line per key, in key order
//   end <number of key lines>
//
// kind is S (text), R (raw text), N (number), B (flag, "0"/"1") or P
// (password). Inside quotes printable ASCII stands for itself except '"'
// and '\', written \" and \\; every other byte is written \xHH. A password
// value is "gcm1:" and the hex of nonce (12 bytes), AES-256-GCM ciphertext
// and tag (16 bytes), the key number being the associated data; the key is
// the installation's, kept in the key file (see TaskDataKeyFile). A file
// that does not follow this layout, or lacks its end line, does not load.
//
// Results: reads answer > 0 when the key is present; writes 1 on success;
// LoadFromFile 1 loaded, <= 0 not loaded; SaveToFile > 0 saved, -3 disk
// full, other < 0 failure. A save writes a temporary file beside the file,
// syncs it and renames it over the file, so a failed save leaves the old
// file as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// What the library knows about a key.
struct _TOInfo {
  bool raw = false;
  bool IsRawData() const { return raw; }
};

class VTaskData {
 public:
  // Item kinds (also the type words of CopyItemsOfTypeFrom).
  enum ItemType : unsigned {
    kString = 0x10001,
    kRaw = 0x10002,
    kNumeric = 0x20001,
    kBool = 0x20002,
    kPassword = 0x40001,  // protected (secure) items
  };
  struct Item {
    unsigned type = kString;
    std::string value;  // as stored; for passwords the protected form
  };

  explicit VTaskData(const char* path = "", bool flag = true);
  explicit VTaskData(const std::string& path, bool flag = true);

  // name: a path to read instead of the bound one (empty: the bound one).
  // Only a regular file loads (a link to one too); a device, a FIFO or a
  // directory is refused without reading. There is no size bound: whatever
  // SaveToFile wrote loads back.
  int LoadFromFile(std::string name = "", bool flag = false, const char* comment = "", bool flag2 = true);
  int SaveToFile(std::string name = "");
  // The file's bytes in memory; LoadFromBuffer answers as LoadFromFile.
  int SaveToBuffer(std::string& out) const;
  int LoadFromBuffer(const std::string& data);

  const std::string& GetFileName() const { return path_; }
  void SetFileName(const std::string& path) { path_ = path; }

  int GetString(int key, std::string* out) const;
  int GetString(int key, std::string& out) const { return GetString(key, &out); }
  int GetRaw(int key, std::string* out) const;
  int GetRaw(int key, std::string& out) const { return GetRaw(key, &out); }
  int GetNumeric(int key, int32_t* out) const;
  int GetNumeric(int key, int32_t& out) const { return GetNumeric(key, &out); }
  // A missing key gives def; error (when given) is set when the stored
  // value is not a flag.
  int GetBool(int key, bool* out, bool def = false, bool* error = nullptr) const;
  int GetPassword(int key, std::string* out) const;
  int GetPassword(int key, std::string& out) const { return GetPassword(key, &out); }

  int SetString(int key, const std::string& value, bool flag = true);
  int SetString(int key, const char* value, bool flag = true) { return SetString(key, std::string(value ? value : ""), flag); }
  int SetRaw(int key, const std::string& value, bool flag = true);
  int SetNumeric(int key, int32_t value, bool flag = true);
  int SetBool(int key, bool value, bool flag = true);
  // mode 9 protects the value; any other mode is stored the same way.
  int SetPassword(int key, const std::string& clear, bool flag = true, int mode = 9);

  bool HasKey(int key) const { return items_.count(key) != 0; }
  int DeleteKey(int key);
  // Sections are base keys first, first+10, ... up to last, each with its
  // slot keys base+0 to base+9.
  int DeleteSection(int first, int last);
  int DeleteSectionSlot(int first, int last, int slot);
  int CopySectionSlot(VTaskData& target, int first, int last, int slot) const;
  // Copies every item of the given type into this object; count copied.
  int CopyItemsOfTypeFrom(const VTaskData& source, unsigned type);
  // True when the object holds a protected item.
  bool IsSecure() const;
  void Clear();

  int SetComment(const std::string& comment);
  const std::string& GetComment() const { return comment_; }
  void SetVersion(int version) { version_ = version; }
  int GetVersion() const { return version_; }
  void SetVersionText(const std::string& text) { versionText_ = text; }
  const std::string& GetVersionText() const { return versionText_; }

  const std::map<int, Item>& Items() const { return items_; }
  // The keys and values as text (for qvccl::Signature::of): equal items
  // give equal texts; the comment and the versions do not count.
  std::string signatureText() const;

  // > 0 with info filled; raw keys are the catalogue's (RegisterRawKey).
  static int GetKeyInfo(int key, _TOInfo& info);
  static void RegisterRawKey(int key);

 private:
  int Set(int key, unsigned type, std::string value);

  std::string path_;
  std::string comment_;
  int version_ = 0;
  std::string versionText_;
  std::map<int, Item> items_;
};

// The installation key that protects password values: 32 random bytes in a
// file that only its owner can read. Its location is a setting: SetPath, else
// the environment variable AGENT_TASKDATA_KEY_FILE, else DefaultPath(). The
// file is made (with its directory, mode 0700) at the first protected write;
// a key file that others can read or write is refused.
class TaskDataKeyFile {
 public:
  static void SetPath(const std::string& path);  // empty: back to the default
  static std::string Path();
  static const char* DefaultPath() { return "/var/opt/backup-agent/taskdata.key"; }
  // Enciphers / deciphers a value bound to a key number; false on failure.
  static bool Protect(int key, const std::string& clear, std::string* stored);
  static bool Unprotect(int key, const std::string& stored, std::string* clear);
};

// A one-way protected form of a password: HMAC-SHA-256 of the password
// under the installation key of TaskDataKeyFile (made at the first use, as
// for protected values). salt is not used (null). Fills the first size bytes
// (1 to 32) of buffer; size on success, -1 on failure (no key, bad size).
int tq_encryptpassword(const char* password, const char* salt, int size, unsigned char* buffer);

namespace taskdata_testing {
// Tests: every write of a VTaskData (SetString, SetRaw, SetNumeric, SetBool,
// SetPassword) first asks the hook with its key; an answer other than 1 is
// the write's answer and nothing is stored. An empty hook lets every write
// through (the default).
using WriteHook = std::function<int(int key)>;
void SetWriteHook(WriteHook hook);
// Tests: every read (GetString, GetRaw, GetNumeric, GetBool, GetPassword)
// first asks the hook with its key; an answer other than 1 is the read's
// answer (-1 stands for a read error), with the output emptied (GetBool: the
// default). An empty hook lets every read through (the default).
using ReadHook = std::function<int(int key)>;
void SetReadHook(ReadHook hook);
}  // namespace taskdata_testing
