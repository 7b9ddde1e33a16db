#include "platform/client/synchset.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <tuple>

#include "platform/ccl/filename_helper.h"
#include "platform/client/atomicfile.h"
#include "platform/client/crc.h"
#include "platform/client/filetypes.h"
#include "platform/client/sysfile.h"
#include "platform/trace/trace.h"

namespace {

constexpr char kMagic[4] = {'V', 'S', 'Y', 'N'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kMaxText = 65536;
// Fixed bytes of one entry (texts empty).
constexpr size_t kEntryFixed = 4 + 4 + 4 + 1 + 16 + 32 + 4 + 4 + 24 + 4;

uint32_t Crc(const char* data, size_t length) {
  crc_generator* g = crc_create(1);
  uint32_t crc = crc_calculate(g, data, length, 0);
  crc_destroy(g);
  return crc;
}

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void Put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void PutText(std::string& out, const std::string& text) {
  size_t n = text.size() < kMaxText ? text.size() : kMaxText;
  Put32(out, static_cast<uint32_t>(n));
  out.append(text, 0, n);
}

class Reader {
 public:
  Reader(const std::string& data, size_t end) : data_(data), end_(end) {}
  bool U32(uint32_t& v) {
    if (end_ - pos_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool U64(uint64_t& v) {
    uint32_t lo, hi;
    if (!U32(lo) || !U32(hi)) return false;
    v = (static_cast<uint64_t>(hi) << 32) | lo;
    return true;
  }
  bool Bytes(void* out, size_t n) {
    if (end_ - pos_ < n) return false;
    std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  bool Text(std::string& out) {
    uint32_t n;
    if (!U32(n) || n > kMaxText || end_ - pos_ < n) return false;
    out.assign(data_, pos_, n);
    pos_ += n;
    return true;
  }
  size_t Left() const { return end_ - pos_; }

 private:
  const std::string& data_;
  size_t end_;
  size_t pos_ = 0;
};

std::string LocationText(const VSynchEntry& e) { return e.m_location.GetFullName(); }

}  // namespace

bool VSynchEntry::operator<(const VSynchEntry& o) const {
  int t = std::memcmp(&m_backupTime, &o.m_backupTime, sizeof m_backupTime);
  int ot = 0;
  return std::forward_as_tuple(m_synchnum, m_peripheral, m_flags, LocationText(*this), t, m_bActive) <
         std::forward_as_tuple(o.m_synchnum, o.m_peripheral, o.m_flags, LocationText(o), ot, o.m_bActive);
}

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

std::string VSynchStream::Encode(const std::vector<VSynchEntry>& entries) {
  std::string out;
  // The fixed part of every entry and a typical location and text: one
  // allocation for most sets.
  out.reserve(sizeof kMagic + 12 + entries.size() * (kEntryFixed + 32));
  out.append(kMagic, sizeof kMagic);
  Put32(out, kVersion);
  Put32(out, static_cast<uint32_t>(entries.size()));
  for (const VSynchEntry& e : entries) {
    Put32(out, e.m_synchnum);
    Put32(out, e.m_flags);
    Put32(out, e.m_peripheral);
    out += static_cast<char>(e.m_bActive ? 1 : 0);
    out.append(reinterpret_cast<const char*>(&e.m_backupTime), sizeof e.m_backupTime);
    for (const VBigInt& s : e.m_sizes) Put64(out, s.Value());
    Put32(out, static_cast<uint32_t>(e.m_location.GetNameSpace()));
    PutText(out, LocationText(e));
    for (int32_t v : e.m_retention.values) Put32(out, static_cast<uint32_t>(v));
    PutText(out, e.m_retention.text);
  }
  Put32(out, Crc(out.data(), out.size()));
  return out;
}

bool VSynchStream::Decode(const std::string& data, std::vector<VSynchEntry>& out) {
  if (data.size() < sizeof kMagic + 12 || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) return false;
  size_t body = data.size() - 4;
  uint32_t stored = 0;
  for (int i = 0; i < 4; ++i) stored |= static_cast<uint32_t>(static_cast<unsigned char>(data[body + i])) << (8 * i);
  if (Crc(data.data(), body) != stored) return false;
  Reader in(data, body);
  char magic[4];
  uint32_t version, count;
  if (!in.Bytes(magic, 4) || !in.U32(version) || version != kVersion || !in.U32(count)) return false;
  if (count > in.Left() / kEntryFixed) return false;
  // Decoded in place at the end of out; a damaged set leaves out as it was.
  const size_t before = out.size();
  out.resize(before + count);
  auto damaged = [&out, before] {
    out.resize(before);
    return false;
  };
  std::string location;
  for (size_t i = before; i < out.size(); ++i) {
    VSynchEntry& e = out[i];
    uint8_t active;
    uint32_t ns;
    if (!in.U32(e.m_synchnum) || !in.U32(e.m_flags) || !in.U32(e.m_peripheral) || !in.Bytes(&active, 1) ||
        active > 1 || !in.Bytes(&e.m_backupTime, sizeof e.m_backupTime)) {
      return damaged();
    }
    for (VBigInt& s : e.m_sizes) {
      uint64_t v;
      if (!in.U64(v)) return damaged();
      s = VBigInt(v);
    }
    if (!in.U32(ns) || !in.Text(location)) return damaged();
    for (int32_t& v : e.m_retention.values) {
      uint32_t u;
      if (!in.U32(u)) return damaged();
      v = static_cast<int32_t>(u);
    }
    if (!in.Text(e.m_retention.text)) return damaged();
    e.m_bActive = active != 0;
    e.m_location = VFileName(location, static_cast<int>(ns));
  }
  if (in.Left() != 0) return damaged();
  return true;
}

bool VSynchStream::Open(const std::string& path, int mode) {
  path_ = path;
  mode_ = mode;
  data_.clear();
  read_ = false;
  if (mode != READ) return mode == WRITE;
  read_ = csl::ReadWholeFile(path, &data_);
  return read_;
}

int VSynchStream::Load(std::vector<VSynchEntry>& out) {
  if (mode_ != READ || !read_) return -1;
  size_t before = out.size();
  if (!Decode(data_, out)) {
    QVTRACE(csl::tFILE, "synch file %s is damaged", path_.c_str());
    return -1;
  }
  return static_cast<int>(out.size() - before);
}

int VSynchStream::Save(const std::vector<VSynchEntry>& entries) {
  if (mode_ != WRITE) return -1;
  return csl::WriteFileAtomically(path_, Encode(entries));
}

void VSynchStream::Close() {
  data_.clear();
  read_ = false;
  mode_ = -1;
}

std::string VSynchSet::MirrorName(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  std::string::size_type dot = path.rfind('.');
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
  std::string file = vaultId.empty() ? std::string(FileTypes::SYNCH_DAT_FILE)
                                     : vaultId + FileTypes::DOT + FileTypes::SYN_FILE_EXT;
  return OpenByFile(FilenameHelper::join(dir, file, ""), create);
}

int VSynchSet::OpenByFile(const std::string& path, bool create) {
  entries_.clear();
  path_ = path;
  open_ = false;
  fromMirror_ = false;
  std::string mirror = MirrorName(path);
  bool mainThere = access(path.c_str(), F_OK) == 0;
  bool mirrorThere = access(mirror.c_str(), F_OK) == 0;
  if (!mainThere && !mirrorThere) {
    if (!create) return 0;
    open_ = true;
    return 1;
  }
  std::string data;
  if (mainThere && csl::ReadWholeFile(path, &data) && VSynchStream::Decode(data, entries_)) {
    open_ = true;
    return 1;
  }
  entries_.clear();
  if (mirrorThere && csl::ReadWholeFile(mirror, &data) && VSynchStream::Decode(data, entries_)) {
    QVTRACE(csl::tFILE, "synch set %s read from its mirror", path.c_str());
    fromMirror_ = true;
    open_ = true;
    return 1;
  }
  entries_.clear();
  QVTRACE(csl::tFILE, "synch set %s cannot be read", path.c_str());
  return -1;
}

int VSynchSet::Close(bool save) {
  if (!open_) return 0;
  open_ = false;
  if (!save) return 1;
  std::string::size_type slash = path_.rfind('/');
  if (slash != std::string::npos && slash > 0 && dsk_credir(nullptr, path_.substr(0, slash), 0, 0, nullptr) < 0) {
    return -1;
  }
  std::string data = VSynchStream::Encode(entries_);
  std::string mirror = MirrorName(path_);
  csl::AtomicFileWriter mainFile, mirrorFile;
  if (mainFile.Open(path_) < 0 || mainFile.Write(data) < 0 || mainFile.Finish() < 0) return -1;
  if (mirrorFile.Open(mirror) < 0 || mirrorFile.Write(data) < 0 || mirrorFile.Finish() < 0) return -1;
  // Keep the previous mirror until the main file is in place.
  std::string keep = mirror + ".prev";
  unlink(keep.c_str());
  bool kept = link(mirror.c_str(), keep.c_str()) == 0;
  if (mirrorFile.Commit() < 0) {
    if (kept) unlink(keep.c_str());
    return -1;
  }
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
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].m_synchnum == synchnum) return static_cast<int>(i);
  }
  return -1;
}

const VSynchEntry* VSynchSet::FindLatest(int from, int activeOnly, uint32_t flags) const {
  const VSynchEntry* best = nullptr;
  for (size_t i = from < 0 ? 0 : static_cast<size_t>(from); i < entries_.size(); ++i) {
    const VSynchEntry& e = entries_[i];
    if (activeOnly != 0 && !e.m_bActive) continue;
    if (flags != 0xFFFFFFFFu && (e.m_peripheral & flags) != flags) continue;
    if (best == nullptr || e.m_synchnum > best->m_synchnum) best = &e;
  }
  return best;
}

int VSynchSet::AddEntry(const VSynchEntry& entry) {
  entries_.push_back(entry);
  return static_cast<int>(entries_.size()) - 1;
}
