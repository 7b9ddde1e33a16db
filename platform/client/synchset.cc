/*
 * Encodes and decodes synch files, and keeps a job's synch set on disk next to a mirror copy.
 * Encoding goes through VSynchWriter, which appends each entry's fields in file order and carries
 * a running CRC, so a large file can be handed out in pieces. Decoding first runs ReadFrame, which
 * checks the magic, CRC, version and count. ReadEntries then parses each entry with ReadEntry and
 * passes it to a callback: Decode builds a VSynchEntry and Index builds a VSynchRecord that views
 * the original bytes. VSynchSet reads the main file and falls back to the mirror; a save writes
 * both to temporary files before committing the mirror and then the main file.
 */
#include "platform/client/synchset.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <tuple>

#include "platform/ccl/filename_helper.h"
#include "platform/client/atomicfile.h"
#include "platform/client/crc.h"
#include "platform/client/filetypes.h"
#include "platform/client/sysfile.h"
#include "platform/trace/trace.h"

namespace {

// The first four bytes of every file; ReadFrame rejects any other start before it computes the
// CRC.
constexpr char kMagic[4] = {'V', 'S', 'Y', 'N'};
constexpr uint32_t kVersion = 1;
// Cap on each text: PutText cuts a longer text to this many bytes and Reader::Text rejects a
// stored length above it, so whatever is written reads back.
constexpr uint32_t kMaxText = 65536;
// Fixed bytes of one entry (texts empty).
constexpr size_t kEntryFixed = VSynchStream::kEntryMinBytes;
// Sums the format: three u32, the active byte, 16 bytes of time, four u64 sizes, the name space,
// the location length, six retention values and the retention length, 97 bytes in all.
static_assert(kEntryFixed == 4 + 4 + 4 + 1 + 16 + 32 + 4 + 4 + 24 + 4);

// A fresh generator per call; initial lets a CRC continue over bytes that follow earlier ones,
// which VSynchWriter uses to chain pieces.
uint32_t Crc(const char* data, size_t length, uint32_t initial = 0) {
  crc_generator* g = crc_create(1);
  uint32_t crc = crc_calculate(g, data, length, initial);
  crc_destroy(g);
  return crc;
}

// Little-endian whatever the host order, matching Le32 on reading.
void Put32(std::string& out, uint32_t v) {
  const char b[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                     static_cast<char>((v >> 16) & 0xff), static_cast<char>((v >> 24) & 0xff)};
  out.append(b, 4);
}
// The low word goes first, so the whole u64 is little-endian; Reader::U64 reassembles it in the
// same order.
void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}
// The length written is the length after cutting, so the stored length always matches the bytes
// appended.
void PutText(std::string& out, const std::string& text) {
  size_t n = text.size() < kMaxText ? text.size() : kMaxText;
  Put32(out, static_cast<uint32_t>(n));
  out.append(text, 0, n);
}

// memcpy avoids an unaligned read; on big-endian hosts the bytes are swapped so the result is the
// little-endian value.
uint32_t Le32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// Bounds-checked cursor over a view: a read that lacks bytes fails without moving, so a damaged
// length can never read past the data.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  bool U32(uint32_t& v) {
    // pos_ never exceeds the size, so the subtraction cannot wrap.
    if (data_.size() - pos_ < 4) return false;
    v = Le32(data_.data() + pos_);
    pos_ += 4;
    return true;
  }
  bool U64(uint64_t& v) {
    uint32_t lo, hi;
    if (!U32(lo) || !U32(hi)) return false;
    // For example lo 0x00000001 and hi 0x00000002 give 0x0000000200000001.
    v = (static_cast<uint64_t>(hi) << 32) | lo;
    return true;
  }
  // out views the reader's data without copying, so it is valid only while that data lives.
  bool Bytes(std::string_view& out, size_t n) {
    if (data_.size() - pos_ < n) return false;
    out = data_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  bool Text(std::string_view& out) {
    uint32_t n;
    // The limit is checked before Bytes, so a length of 65537 fails even when that many bytes
    // remain.
    return U32(n) && n <= kMaxText && Bytes(out, n);
  }
  size_t Pos() const { return pos_; }
  size_t Left() const { return data_.size() - pos_; }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

// One entry's fields as stored, its texts and time where they lie.
struct StoredEntry {
  uint32_t synchnum = 0;
  uint32_t flags = 0;
  uint32_t peripheral = 0;
  bool active = false;
  std::string_view time;
  uint64_t sizes[4] = {};
  uint32_t nameSpace = 0;
  std::string_view location;
  uint32_t retention[6] = {};
  std::string_view retentionText;
};

// Reads fields in the order VSynchWriter::Add writes them. It fails on any short read, on an
// active byte other than 0 or 1, or on an oversized text; fields already read stay in e.
bool ReadEntry(Reader& in, StoredEntry& e) {
  std::string_view active;
  if (!in.U32(e.synchnum) || !in.U32(e.flags) || !in.U32(e.peripheral) || !in.Bytes(active, 1) ||
      static_cast<unsigned char>(active[0]) > 1 || !in.Bytes(e.time, sizeof(isotime))) {
    return false;
  }
  e.active = active[0] != 0;
  for (uint64_t& s : e.sizes) {
    if (!in.U64(s)) return false;
  }
  if (!in.U32(e.nameSpace) || !in.Text(e.location)) return false;
  for (uint32_t& v : e.retention) {
    if (!in.U32(v)) return false;
  }
  return in.Text(e.retentionText);
}

// A stored entry of a record that Index gave.
StoredEntry ReadRecord(const VSynchRecord& r) {
  // A record from Index holds bytes that already passed ReadEntry there, so the result is not
  // checked again here.
  Reader in(r.bytes);
  StoredEntry e;
  ReadEntry(in, e);
  return e;
}

void ToEntry(const StoredEntry& s, VSynchEntry& e) {
  e.m_synchnum = s.synchnum;
  e.m_flags = s.flags;
  e.m_peripheral = s.peripheral;
  e.m_bActive = s.active;
  // s.time is exactly sizeof(isotime) bytes, because ReadEntry took that many.
  std::memcpy(&e.m_backupTime, s.time.data(), sizeof e.m_backupTime);
  for (int i = 0; i < 4; ++i) e.m_sizes[i] = VBigInt(s.sizes[i]);
  e.m_location.Set(s.location, static_cast<int>(s.nameSpace));
  // The u32 bit pattern is cast back to i32, so a stored 0xFFFFFFFD becomes -3 again.
  for (int i = 0; i < 6; ++i) e.m_retention.values[i] = static_cast<int32_t>(s.retention[i]);
  e.m_retention.text.assign(s.retentionText);
}

// Checks the frame of file bytes (magic, CRC, version, a count that fits)
// and leaves in at the first entry.
bool ReadFrame(std::string_view data, Reader& in, uint32_t& count) {
  // Sixteen bytes is the smallest frame (magic, version, count, CRC), which is exactly a file with
  // no entries.
  if (data.size() < sizeof kMagic + 12 || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) return false;
  size_t body = data.size() - 4;
  // The CRC covers every byte before the last four; a mismatch rejects the file before any field
  // is trusted.
  if (Crc(data.data(), body) != Le32(data.data() + body)) return false;
  in = Reader(data.substr(0, body));
  std::string_view magic;
  uint32_t version;
  if (!in.Bytes(magic, sizeof kMagic) || !in.U32(version) || version != kVersion || !in.U32(count)) return false;
  // Every entry needs at least kEntryFixed bytes, so a larger count cannot be met; for example,
  // 200 bytes after the header allow at most 2 entries. This also bounds the reserve in
  // ReadEntries.
  return count <= in.Left() / kEntryFixed;
}

// Reads the entries of file bytes into the end of out, each appended by
// put(stored entry, its bytes, out); damaged bytes leave out as it was.
template <typename T, typename Put>
bool ReadEntries(std::string_view data, std::vector<T>& out, Put put) {
  // Placeholder; ReadFrame assigns the real reader.
  Reader in{std::string_view()};
  uint32_t count;
  if (!ReadFrame(data, in, count)) return false;
  const size_t before = out.size();
  out.reserve(before + count);
  StoredEntry stored;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t start = in.Pos();  // the reader's positions are the data's
    if (!ReadEntry(in, stored)) {
      // Removes the entries appended before the failure, restoring out's earlier size.
      out.resize(before);
      return false;
    }
    put(stored, data.substr(start, in.Pos() - start), out);
  }
  // Bytes left after count entries mean the count and the content disagree, so the file is
  // rejected rather than partly read.
  if (in.Left() != 0) {
    out.resize(before);
    return false;
  }
  return true;
}

// The parsed full name, which orders and equality use instead of the stored text.
std::string LocationText(const VSynchEntry& e) { return e.m_location.GetFullName(); }

// The location text of a stored entry as its decoded entry gives it.
std::string LocationText(const StoredEntry& e) {
  // Parses the stored text as ToEntry does, so record order agrees with the order of decoded
  // entries.
  VFileName name;
  name.Set(e.location, static_cast<int>(e.nameSpace));
  return name.GetFullName();
}

}  // namespace

// The time enters as memcmp's sign against a fixed 0 on the other side. When this entry's time
// bytes sort first, t is negative and this entry is less; equal times give 0 against 0 and fall
// through to activity. The name space takes no part in the order.
bool VSynchEntry::operator<(const VSynchEntry& o) const {
  int t = std::memcmp(&m_backupTime, &o.m_backupTime, sizeof m_backupTime);
  int ot = 0;
  return std::forward_as_tuple(m_synchnum, m_peripheral, m_flags, LocationText(*this), t, m_bActive) <
         std::forward_as_tuple(o.m_synchnum, o.m_peripheral, o.m_flags, LocationText(o), ot, o.m_bActive);
}

// The sizes and retention values are checked first. Both the name space and the parsed text must
// match, so entries that neither order puts before the other can still be unequal.
bool VSynchEntry::operator==(const VSynchEntry& o) const {
  for (int i = 0; i < 4; ++i) {
    if (!(m_sizes[i] == o.m_sizes[i])) return false;
  }
  for (int i = 0; i < 6; ++i) {
    if (m_retention.values[i] != o.m_retention.values[i]) return false;
  }
  return m_synchnum == o.m_synchnum && m_flags == o.m_flags &&
         std::memcmp(&m_backupTime, &o.m_backupTime, sizeof m_backupTime) == 0 && m_peripheral == o.m_peripheral &&
         LocationText(*this) == LocationText(o) && m_location.GetNameSpace() == o.m_location.GetNameSpace() &&
         m_retention.text == o.m_retention.text && m_bActive == o.m_bActive;
}

// Same key order as VSynchEntry::operator<, read from the record's fields, so sorting records
// gives the order of their decoded entries.
bool VSynchRecord::operator<(const VSynchRecord& o) const {
  if (synchnum != o.synchnum) return synchnum < o.synchnum;
  if (peripheral != o.peripheral) return peripheral < o.peripheral;
  if (flags != o.flags) return flags < o.flags;
  // Ties of number and flags are rare: only they parse the locations.
  const StoredEntry a = ReadRecord(*this), b = ReadRecord(o);
  // Compared as parsed full names, so stored texts whose bytes differ but that parse alike compare
  // equal.
  if (int text = LocationText(a).compare(LocationText(b)); text != 0) return text < 0;
  // Raw time bytes give the same sign that VSynchEntry::operator< derives.
  if (int time = std::memcmp(a.time.data(), b.time.data(), sizeof(isotime)); time != 0) return time < 0;
  // An inactive entry sorts before an active one.
  return active < o.active;
}

VSynchWriter::VSynchWriter(uint32_t count, size_t reserve) : count_(count) {
  // Reserves at least the 16 bytes of magic, version, count and CRC. The count is written now and
  // checked in Finish.
  out_.reserve(std::max(reserve, sizeof kMagic + 12));
  out_.append(kMagic, sizeof kMagic);
  Put32(out_, kVersion);
  Put32(out_, count);
}

void VSynchWriter::Add(const VSynchEntry& e) {
  Put32(out_, e.m_synchnum);
  Put32(out_, e.m_flags);
  Put32(out_, e.m_peripheral);
  out_ += static_cast<char>(e.m_bActive ? 1 : 0);
  out_.append(reinterpret_cast<const char*>(&e.m_backupTime), sizeof e.m_backupTime);
  for (const VBigInt& s : e.m_sizes) Put64(out_, s.Value());
  Put32(out_, static_cast<uint32_t>(e.m_location.GetNameSpace()));
  // The location is always stored as its parsed full name, so an encoded file is in the form
  // LocationKept accepts.
  e.m_location.GetFullName(fullName_);
  PutText(out_, fullName_);
  // Each i32 is stored as its u32 bit pattern.
  for (int32_t v : e.m_retention.values) Put32(out_, static_cast<uint32_t>(v));
  PutText(out_, e.m_retention.text);
  ++added_;
}

// Every other field is written back as it was read: only the location is
// parsed into a name, whose full name can differ from the stored text.
bool VSynchWriter::LocationKept(uint32_t nameSpace, std::string_view text) {
  // The key is the name space's four bytes in host order followed by the text, so the same text
  // under two name spaces gets two cache entries.
  key_.assign(reinterpret_cast<const char*>(&nameSpace), sizeof nameSpace);
  key_.append(text);
  if (auto at = kept_.find(key_); at != kept_.end()) return at->second;
  name_.Set(text, static_cast<int>(nameSpace));
  name_.GetFullName(fullName_);
  // Kept only when the parse round trip gives back both the same text and the same name space.
  const bool kept = fullName_ == text && static_cast<uint32_t>(name_.GetNameSpace()) == nameSpace;
  // Entries with a location each would only fill it.
  if (kept_.size() >= kLocationsSeen) kept_.clear();
  kept_.emplace(key_, kept);
  return kept;
}

void VSynchWriter::Add(const VSynchRecord& r) {
  const StoredEntry stored = ReadRecord(r);
  // Kept bytes are exactly what Add of the decoded entry would write, so the raw copy and
  // re-encoding give the same file.
  if (LocationKept(stored.nameSpace, stored.location)) {
    out_.append(r.bytes);
    ++added_;
    return;
  }
  VSynchEntry e;
  ToEntry(stored, e);
  Add(e);
}

void VSynchWriter::Take(std::string& piece) {
  // The taken bytes are folded into crc_ before they leave, so Finish can finish the whole file's
  // CRC without them.
  crc_ = Crc(out_.data(), out_.size(), crc_);
  // piece's old buffer becomes out_ and is cleared, so its storage is reused for the next bytes.
  piece.swap(out_);
  out_.clear();
}

std::string VSynchWriter::Finish() {
  // For example, VSynchWriter(2) given one entry throws and returns nothing.
  if (added_ != count_) throw std::logic_error("synch file of " + std::to_string(count_) + " entries given " + std::to_string(added_));
  // The CRC continues from crc_ over what is left, so the taken pieces plus this result equal a
  // file written in one go. out_ is moved from afterwards.
  Put32(out_, Crc(out_.data(), out_.size(), crc_));
  return std::move(out_);
}

std::string VSynchStream::Encode(const std::vector<VSynchEntry>& entries) {
  // The fixed part of every entry and a typical location and text: one
  // allocation for most sets.
  VSynchWriter writer(static_cast<uint32_t>(entries.size()), sizeof kMagic + 12 + entries.size() * (kEntryFixed + 32));
  for (const VSynchEntry& e : entries) writer.Add(e);
  return writer.Finish();
}

bool VSynchStream::Decode(const std::string& data, std::vector<VSynchEntry>& out) {
  // Decoded in place: no entry is copied.
  return ReadEntries(data, out, [](const StoredEntry& stored, std::string_view, std::vector<VSynchEntry>& entries) {
    // Each entry is built in its place in the vector and filled by ToEntry.
    ToEntry(stored, entries.emplace_back());
  });
}

bool VSynchStream::Index(std::string_view data, std::vector<VSynchRecord>& out) {
  // The records view data, which must outlive them.
  return ReadEntries(data, out, [](const StoredEntry& stored, std::string_view bytes, std::vector<VSynchRecord>& records) {
    records.push_back({stored.synchnum, stored.flags, stored.peripheral, stored.active, bytes});
  });
}

bool VSynchStream::Open(const std::string& path, int mode) {
  path_ = path;
  mode_ = mode;
  data_.clear();
  read_ = false;
  // Any mode other than READ or WRITE returns false; WRITE needs no file until Save.
  if (mode != READ) return mode == WRITE;
  // read_ records whether data_ holds the file; Load refuses to decode otherwise.
  read_ = csl::ReadWholeFile(path, &data_);
  return read_;
}

int VSynchStream::Load(std::vector<VSynchEntry>& out) {
  // Also -1 for a stream opened for writing.
  if (mode_ != READ || !read_) return -1;
  size_t before = out.size();
  if (!Decode(data_, out)) {
    QVTRACE(csl::tFILE, "synch file %s is damaged", path_.c_str());
    return -1;
  }
  // The number appended, measured against out's earlier size.
  return static_cast<int>(out.size() - before);
}

int VSynchStream::Save(const std::vector<VSynchEntry>& entries) {
  if (mode_ != WRITE) return -1;
  // The whole list is encoded at once, and WriteFileAtomically's result is returned as it is.
  return csl::WriteFileAtomically(path_, Encode(entries));
}

void VSynchStream::Close() {
  data_.clear();
  read_ = false;
  // With mode -1, Load and Save both fail until the next Open.
  mode_ = -1;
}

std::string VSynchSet::MirrorName(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  std::string::size_type dot = path.rfind('.');
  // For example, "JOB1/SYNCH.DAT" gives "JOB1/SYNCH" plus the mirror extension; "jobs.d/SYNCH" has
  // its only dot before the last slash, so the whole path is kept and the extension appended.
  std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
  return stem + FileTypes::DOT + FileTypes::MIR_FILE_EXT;
}

int VSynchSet::Open(const std::string& workdir, const std::string& job, bool create) {
  return OpenVaultSynchSet(workdir, job, "", create);
}

int VSynchSet::OpenVaultSynchSet(const std::string& workdir, const std::string& job, const std::string& vaultId,
                                 bool create) {
  using qvccl::FilenameHelper;
  std::string dir = FilenameHelper::join(workdir, job, "");
  // An empty vault id selects SYNCH_DAT_FILE; otherwise the vault id takes the SYN extension.
  std::string file = vaultId.empty() ? std::string(FileTypes::SYNCH_DAT_FILE)
                                     : vaultId + FileTypes::DOT + FileTypes::SYN_FILE_EXT;
  return OpenByFile(FilenameHelper::join(dir, file, ""), create);
}

int VSynchSet::OpenByFile(const std::string& path, bool create) {
  // Every open starts from an empty, closed set, whatever was open before.
  entries_.clear();
  path_ = path;
  open_ = false;
  fromMirror_ = false;
  std::string mirror = MirrorName(path);
  bool mainThere = access(path.c_str(), F_OK) == 0;
  bool mirrorThere = access(mirror.c_str(), F_OK) == 0;
  // Neither file: create true starts an empty set that a save will write; false returns 0 with
  // nothing open.
  if (!mainThere && !mirrorThere) {
    if (!create) return 0;
    open_ = true;
    return 1;
  }
  std::string data;
  // The main file is preferred; the mirror is read only when the main file is missing, unreadable
  // or damaged.
  if (mainThere && csl::ReadWholeFile(path, &data) && VSynchStream::Decode(data, entries_)) {
    open_ = true;
    return 1;
  }
  // Ensures the mirror decodes into an empty list.
  entries_.clear();
  if (mirrorThere && csl::ReadWholeFile(mirror, &data) && VSynchStream::Decode(data, entries_)) {
    QVTRACE(csl::tFILE, "synch set %s read from its mirror", path.c_str());
    fromMirror_ = true;
    open_ = true;
    return 1;
  }
  // Both failed: the set stays closed and holds no entries.
  entries_.clear();
  QVTRACE(csl::tFILE, "synch set %s cannot be read", path.c_str());
  return -1;
}

int VSynchSet::Close(bool save) {
  if (!open_) return 0;
  // Cleared before saving, so a failed save also leaves the set closed and a second Close returns
  // 0; entries_ is kept either way.
  open_ = false;
  if (!save) return 1;
  std::string::size_type slash = path_.rfind('/');
  // Creates the parent directory when the path has one other than the root; for "/SYNCH.DAT" the
  // slash is at 0 and nothing is created.
  if (slash != std::string::npos && slash > 0 && dsk_credir(nullptr, path_.substr(0, slash), 0, 0, nullptr) < 0) {
    return -1;
  }
  std::string data = VSynchStream::Encode(entries_);
  std::string mirror = MirrorName(path_);
  csl::AtomicFileWriter mainFile, mirrorFile;
  // Both files are written to temporaries before either is committed, so a disk-full or I/O
  // failure here leaves both files untouched.
  if (mainFile.Open(path_) < 0 || mainFile.Write(data) < 0 || mainFile.Finish() < 0) return -1;
  if (mirrorFile.Open(mirror) < 0 || mirrorFile.Write(data) < 0 || mirrorFile.Finish() < 0) return -1;
  // Keep the previous mirror until the main file is in place.
  std::string keep = mirror + ".prev";
  unlink(keep.c_str());
  // A hard link keeps the previous mirror's content under ".prev"; link fails when no mirror
  // existed, and then kept is false.
  bool kept = link(mirror.c_str(), keep.c_str()) == 0;
  // The mirror is committed first; if that fails nothing was replaced and only the link is
  // dropped.
  if (mirrorFile.Commit() < 0) {
    if (kept) unlink(keep.c_str());
    return -1;
  }
  // The main commit failed after the mirror was replaced: the old mirror is renamed back, or, if
  // there was none, the new mirror is removed.
  if (mainFile.Commit() < 0) {
    if (kept) {
      std::rename(keep.c_str(), mirror.c_str());
    } else {
      unlink(mirror.c_str());
    }
    return -1;
  }
  if (kept) unlink(keep.c_str());
  return 1;
}

int VSynchSet::FindEntry(uint32_t synchnum) const {
  // A linear scan that returns the first match in stored order.
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].m_synchnum == synchnum) return static_cast<int>(i);
  }
  return -1;
}

const VSynchEntry* VSynchSet::FindLatest(int from, int activeOnly, uint32_t flags) const {
  const VSynchEntry* best = nullptr;
  // A negative from starts at 0; a from past the end finds nothing.
  for (size_t i = from < 0 ? 0 : static_cast<size_t>(from); i < entries_.size(); ++i) {
    const VSynchEntry& e = entries_[i];
    if (activeOnly != 0 && !e.m_bActive) continue;
    if (flags != 0xFFFFFFFFu && (e.m_peripheral & flags) != flags) continue;
    // The strict > keeps the earliest of entries with equal numbers.
    if (best == nullptr || e.m_synchnum > best->m_synchnum) best = &e;
  }
  return best;
}

int VSynchSet::AddEntry(const VSynchEntry& entry) {
  entries_.push_back(entry);
  // No check for duplicate safeset numbers; the index is the new size minus one.
  return static_cast<int>(entries_.size()) - 1;
}
