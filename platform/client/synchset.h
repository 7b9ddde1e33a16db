// Synch sets: the list of a job's safesets (one VSynchEntry per safeset)
// that the client library keeps in the job's directory, with a mirror.
//
// Files: the job's own set is <workdir>/<job>/SYNCH.DAT with the mirror
// SYNCH.MIR; a vault's set is <vault id>.SYN with <vault id>.MIR beside it
// (FileTypes). A file opened by name has its mirror under the same name with
// the extension MIR.
//
// Format (both files alike, integers little-endian):
//   "VSYN"  u32 version (1)  u32 entry count
//   entries, each:
//     u32 synchnum  u32 flags  u32 peripheral  u8 active
//     16 bytes backup time (isotime)  4 x u64 sizes
//     i32 location name space  u32 length + bytes of the location text
//     6 x i32 retention values  u32 length + bytes of the retention text
//   u32 CRC-32 of every byte before it
// A file that is short, long, of another version, or whose CRC differs does
// not load. Texts are at most 65536 bytes.
//
// A save writes both files through temporary files and renames the mirror,
// then the main file; when the second rename fails the previous mirror is
// put back, so a failed save leaves both files as they were. A damaged main
// file with a good mirror loads from the mirror.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/client/filename.h"
#include "platform/client/isotime.h"
#include "platform/client/vault_records.h"
#include "platform/client/vstring.h"

// Bits of VSynchEntry::m_peripheral.
enum : uint32_t {
  SYNCH_KIND_SIMULATION = 0x1,
  SYNCH_KIND_LOCAL = 0x2,
  SYNCH_KIND_SERVER = 0x4,
  SYNCH_KIND_SATELLITE = 0x10,     // a vault entry kept on a satellite
  SYNCH_VERIFIED = 0x200,          // the vault confirmed the safeset
  SYNCH_ONLINE = 0x10000,
  SYNCH_NEARLINE = 0x20000,
  SYNCH_OFFLINE = 0x40000,
  SYNCH_WORKAREA = 0x80000,
  SYNCH_NO_MERGE = 0x100000,       // kept out of the virtual synch merge
};

// One safeset of a job.
class VSynchEntry {
 public:
  uint32_t m_synchnum = 0;   // safeset number
  uint32_t m_flags = 0;      // backup type (mask 0x17), 0x20 compressed, 0x40 encrypted
  isotime m_backupTime = {};
  VBigInt m_sizes[4];        // 2nd original, 3rd compressed, 4th delta size
  uint32_t m_peripheral = 0; // kind (low byte), local medium (bits 8-15), state (bits 16-23)
  VFileName m_location;      // where the safeset is kept
  retopt m_retention;
  bool m_bActive = true;

  // Strict order: safeset number, then location flags, entry flags,
  // location text, backup time and activity.
  bool operator<(const VSynchEntry& other) const;
  // Every field alike.
  bool operator==(const VSynchEntry& other) const;
};

// An entry of a synch file where it lies in the file's bytes
// (VSynchStream::Index): the fields a merge orders and chooses by, and the
// stored entry, which a merge can write back without decoding it.
struct VSynchRecord {
  uint32_t synchnum = 0;
  uint32_t flags = 0;
  uint32_t peripheral = 0;
  bool active = false;
  std::string_view bytes;  // the whole entry, in the indexed data

  // The order of the decoded entries (VSynchEntry::operator<).
  bool operator<(const VSynchRecord& other) const;
};

// Batch of a vault's catalog listing (ss_catalogs): at most 16 entries.
struct catgret_args {
  int32_t count = 0;
  VSynchEntry ent[16];
};

// Reading and writing one synch file (no mirror).
class VSynchStream {
 public:
  enum AccessMode { READ = 0, WRITE = 1 };
  // READ: the file is read whole now; false when it cannot be read.
  // WRITE: nothing is touched until Save.
  bool Open(const std::string& path, int mode);
  // Appends the entries of a file opened for reading; their count, or -1
  // when the file is damaged or was not read. Throws nothing.
  int Load(std::vector<VSynchEntry>& out);
  // Writes the entries atomically (csl::WriteFileAtomically); its result.
  int Save(const std::vector<VSynchEntry>& entries);
  void Close();

  // The file bytes of a list, and the list of file bytes (false: damaged).
  static std::string Encode(const std::vector<VSynchEntry>& entries);
  static bool Decode(const std::string& data, std::vector<VSynchEntry>& out);
  // The entries of file bytes where they lie, appended to out: views into
  // data, after every check Decode makes (false: damaged, out as it was).
  static bool Index(std::string_view data, std::vector<VSynchRecord>& out);
  // Bytes of an entry whose texts are empty: no stored entry is shorter.
  static constexpr size_t kEntryMinBytes = 97;

 private:
  std::string path_;
  std::string data_;
  int mode_ = -1;
  bool read_ = false;
};

// The bytes of a synch file built entry by entry, as Encode writes them; a
// large file can be taken out in pieces as it is built.
class VSynchWriter {
 public:
  // A file of count entries; reserve: the bytes expected to be pending at
  // once, for one allocation.
  explicit VSynchWriter(uint32_t count, size_t reserve = 0);
  void Add(const VSynchEntry& entry);
  // An entry that Index gave: its stored bytes when they are what its
  // decoded entry writes (a location text not in its parsed form is not),
  // else the decoded entry.
  void Add(const VSynchRecord& record);
  // Bytes added and not taken yet.
  size_t Pending() const { return out_.size(); }
  // Moves the pending bytes into piece, whose storage is reused.
  void Take(std::string& piece);
  // The rest of the file: the pending bytes and the CRC of the whole file.
  // Throws std::logic_error when other than count entries were added.
  std::string Finish();

 private:
  bool LocationKept(uint32_t nameSpace, std::string_view text);

  std::string out_;
  uint32_t count_ = 0;
  uint32_t added_ = 0;
  uint32_t crc_ = 0;  // of the bytes taken
  // Locations looked at (name space and text) and whether they are kept:
  // the entries of one vault share theirs.
  static constexpr size_t kLocationsSeen = 4096;
  std::unordered_map<std::string, bool> kept_;
  std::string key_;
  VFileName name_;
  std::string fullName_;
};

class VSynchSet {
 public:
  // Open a job's own set (workdir/job), a vault's set of the job (an empty
  // vault id: the job's own), or a set by file name. create true opens an
  // existing set or starts an empty one; false needs the set to exist.
  // 1 opened; 0 no set there (create false); -1 neither file can be read.
  int Open(const std::string& workdir, const std::string& job, bool create);
  int OpenVaultSynchSet(const std::string& workdir, const std::string& job, const std::string& vaultId, bool create);
  int OpenByFile(const std::string& path, bool create);
  // save true writes the set (and its directory when missing). 1 done;
  // -1 the save failed (the files are as before); 0 nothing was open. The
  // entries stay readable after either form.
  int Close(bool save);

  bool IsOpen() const { return open_; }
  const std::string& FileName() const { return path_; }
  int NumEntries() const { return static_cast<int>(entries_.size()); }
  // The entry at index i (0-based); throws std::out_of_range outside.
  const VSynchEntry& GetAt(int i) const { return entries_.at(static_cast<size_t>(i)); }
  VSynchEntry& GetAt(int i) { return entries_.at(static_cast<size_t>(i)); }
  // Index of the first entry with that safeset number, -1 when none.
  int FindEntry(uint32_t synchnum) const;
  // The active entry with the highest safeset number whose m_peripheral has
  // every bit of flags (0xFFFFFFFF: any entry), or null. activeOnly 0 lets
  // inactive entries count; `from` is the first index looked at.
  const VSynchEntry* FindLatest(int from, int activeOnly, uint32_t flags) const;
  // Appends a copy; its index.
  int AddEntry(const VSynchEntry& entry);
  // Whether the set was read from its mirror.
  bool LoadedFromMirror() const { return fromMirror_; }

  // The mirror file of a synch file.
  static std::string MirrorName(const std::string& path);

 private:
  std::vector<VSynchEntry> entries_;
  std::string path_;
  bool open_ = false;
  bool fromMirror_ = false;
};
