/*
 * Keeps, per peer kind, a table mapping addresses to a pinned public key, a time in seconds and a
 * status. The table is mirrored in a text file with one "address,key,seconds,TRUE|FALSE" line per
 * entry. Table calls run through Locked under a named interprocess lock; if the lock fails in the
 * constructor, the table stays empty and each Locked call returns false. Insert changes only
 * memory. PersistentStore, Erase and SetStatus save: the save merges the file's current lines with
 * this object's edits (tracked in m_changed_ and m_erased_), writes the result atomically, then
 * rewrites the verification-result file from the statuses while this lock is still held.
 */
#include "records/peer_public_key_map.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "messages/vi18n_error.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/crc.h"
#include "platform/client/isotime.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"
#include "records/peer_cert_verify_result.h"

namespace CertHandling {
namespace {

const char kStrTrue[] = "TRUE";
const char kStrFalse[] = "FALSE";
const char kPinningFileSuffix[] = "_certificate_pinning";
constexpr size_t kBuckets = 10;
constexpr size_t kFieldCount = 4;
constexpr unsigned kFileMode = 0644;

// Whole seconds: 2,500,000 microseconds gives 2.
int64_t NowSeconds() { return agent_clock::NowMicros() / 1000000; }

}  // namespace

std::string PeerPublicKeyMap::FilePath(CERT_PEER_TYPE peer) {
  return qvccl::FilenameHelper::join(prs_getdatadir(false), CertPeerTypeToString(peer) + kPinningFileSuffix, "");
}

std::string PeerPublicKeyMap::GetLockName(const std::string& path) {
  return GetSyncObjectNameFromFile(path) + kKeyMapFileMutexExtension;
}

PeerPublicKeyMap::PeerPublicKeyMap(CERT_PEER_TYPE peer) : m_peer_(peer), m_file_path_(FilePath(peer)), m_map_(kBuckets) {
  try {
    m_lock_.reset(new csl::InterprocessMutex(GetLockName(m_file_path_)));
    m_lock_ready_ = m_lock_->Initialize();
    if (m_lock_ready_) {
      csl::InterprocessMutexScopedLock hold(m_lock_);
      // A missing file counts as success with nothing loaded; only an unreadable file is logged.
      if (!ReadFiletoMapNoLock(m_file_path_, m_map_)) {
        QVTRACE(csl::tFILE, "pinning file [%s] could not be read", m_file_path_.c_str());
        VI18NError(79, 4145, m_file_path_).LogShow();
      }
    }
  } catch (...) {
    QVTRACE(csl::tFILE, "pinning file [%s]: %s", m_file_path_.c_str(), detail::CurrentExceptionText().c_str());
    VI18NError(79, 4145, m_file_path_).LogShow();
  }
}

// Runs body under the lock and returns its result. A lock that is not ready, or any exception from
// the lock or the body, is traced and gives false.
template <class Body>
bool PeerPublicKeyMap::Locked(const char* operation, Body body) const {
  if (!m_lock_ready_) {
    QVTRACE(csl::tMAIN, "%s: the lock of [%s] is not ready", operation, m_file_path_.c_str());
    return false;
  }
  try {
    csl::InterprocessMutexScopedLock hold(m_lock_);
    return body();
  } catch (...) {
    QVTRACE(csl::tMAIN, "%s [%s]: %s", operation, m_file_path_.c_str(), detail::CurrentExceptionText().c_str());
    return false;
  }
}

bool PeerPublicKeyMap::IsStorable(const std::string& text) {
  for (unsigned char c : text) {
    // A comma would split a field, and a control character such as a line feed would split a line,
    // once the entry is saved.
    if (c == ',' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

bool PeerPublicKeyMap::Insert(const std::string& address, const std::string& publicKey) {
  // A new pin is stamped with the current time and status true.
  return Insert(address, Entry(publicKey, NowSeconds(), true));
}

bool PeerPublicKeyMap::Insert(const std::string& address, const Entry& entry) {
  if (!IsStorable(address) || !IsStorable(std::get<kPublicKey>(entry))) {
    QVTRACE(csl::tMAIN, "Insert: refused an address or key with a comma or a control character");
    return false;
  }
  return Locked("Insert", [&] {
    // An existing address is overwritten. It is marked changed and no longer erased, so the next
    // save writes it even when the file lacks it; nothing is written until a saving call.
    InsertIntoMapNoLock(address, entry);
    m_erased_.erase(address);
    m_changed_.insert(address);
    return true;
  });
}

bool PeerPublicKeyMap::Find(const std::string& address, Entry& entry) const {
  return Locked("Find", [&] {
    const auto it = m_map_.find(address);
    if (it == m_map_.end()) return false;
    entry = it->second;
    return true;
  });
}

bool PeerPublicKeyMap::Find(const std::string& address) const {
  return Locked("Find", [&] { return m_map_.count(address) != 0; });
}

bool PeerPublicKeyMap::Find(const std::string& address, std::string& publicKey) const {
  return Locked("Find", [&] {
    const auto it = m_map_.find(address);
    if (it == m_map_.end()) return false;
    publicKey = std::get<kPublicKey>(it->second);
    return true;
  });
}

bool PeerPublicKeyMap::PersistentStore(const std::string& address) {
  if (!IsStorable(address)) {
    QVTRACE(csl::tMAIN, "PersistentStore: refused an address with a comma or a control character");
    return false;
  }
  // The address only has to exist; the save writes every entry, not just this one.
  return Locked("PersistentStore", [&] { return m_map_.count(address) != 0 && SaveToFileNoLock(); });
}

bool PeerPublicKeyMap::Erase(const std::string& address) {
  return Locked("Erase", [&] {
    if (m_map_.erase(address) == 0) return false;
    // The address is remembered as erased, so the merge during the save does not bring the file's
    // copy back.
    m_erased_.insert(address);
    m_changed_.erase(address);
    return SaveToFileNoLock();
  });
}

bool PeerPublicKeyMap::SetStatus(const std::string& address, bool status) {
  if (!IsStorable(address)) {
    QVTRACE(csl::tMAIN, "SetStatus: refused an address with a comma or a control character");
    return false;
  }
  return Locked("SetStatus", [&] {
    const auto it = m_map_.find(address);
    if (it == m_map_.end()) return false;
    std::get<kStatus>(it->second) = status;
    // The fresh time stamp lets this status win the merge over an older line in the file.
    std::get<kTimeStamp>(it->second) = NowSeconds();
    m_changed_.insert(address);
    return SaveToFileNoLock();
  });
}

bool PeerPublicKeyMap::Clear() {
  // Empties the table, the tracking sets and the file, then writes "UNKNOWN" to the result file,
  // since an empty table maps to kVerifyUnknown.
  Locked("Clear", [&] {
    m_map_.clear();
    m_erased_.clear();
    m_changed_.clear();
    if (std::remove(m_file_path_.c_str()) != 0) {
      QVTRACE(csl::tFILE, "Clear: [%s] not removed", m_file_path_.c_str());
    }
    UpdateResultFile();
    return true;
  });
  // The result is whether the file can no longer be opened, checked after the lock is released:
  // true when the file is gone.
  const int fd = open(m_file_path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  close(fd);
  return false;
}

void PeerPublicKeyMap::InsertIntoMapNoLock(const std::string& address, const Entry& entry) {
  m_map_[address] = entry;
}

// Example: "host" with key "K", time 123 and status true gives "host,K,123,TRUE".
std::string PeerPublicKeyMap::Serialize(const std::string& address, const Entry& entry) {
  return address + "," + std::get<kPublicKey>(entry) + "," + std::to_string(std::get<kTimeStamp>(entry)) + "," +
         (std::get<kStatus>(entry) ? kStrTrue : kStrFalse);
}

bool PeerPublicKeyMap::Deserialize(const std::string& line, std::string& address, Entry& entry) {
  std::string fields[kFieldCount];
  size_t count = 0;
  size_t start = 0;
  for (;;) {
    const size_t comma = line.find(',', start);
    // Only the first four fields are kept, but every comma is counted. "host,K,123,TRUE" gives
    // four fields and is read, while "host,K,123" or an empty line gives fewer and is skipped.
    if (count < kFieldCount) {
      fields[count] = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    }
    ++count;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (count != kFieldCount) {
    QVTRACE(csl::tFILE, "pinning line skipped: %zu fields", count);
    return false;
  }
  address = fields[0];
  std::get<kPublicKey>(entry) = fields[1];
  // A time that is not a number reads as 0.
  std::get<kTimeStamp>(entry) = std::strtoll(fields[2].c_str(), nullptr, 10);
  // Only the exact word "TRUE" gives true.
  std::get<kStatus>(entry) = fields[3] == kStrTrue;
  return true;
}

void PeerPublicKeyMap::ReadTextToMap(const std::string& text, Map& map) {
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    // The text is split on line feeds; the empty piece after the final line feed fails Deserialize
    // and is dropped.
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string address;
    Entry entry(std::string(), 0, false);
    if (Deserialize(line, address, entry)) map.emplace(address, entry);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

bool PeerPublicKeyMap::ReadFiletoMapNoLock(const std::string& path, Map& map) {
  if (!qvccl::File::exists(path)) {
    QVTRACE(csl::tFILE, "pinning file [%s] does not exist", path.c_str());
    return true;
  }
  // Read only: a file this process may not write still holds the pins.
  std::string text;
  if (!csl::ReadWholeFile(path, &text)) {
    QVTRACE(csl::tFILE, "pinning file [%s] could not be read", path.c_str());
    return false;
  }
  ReadTextToMap(text, map);
  return true;
}

bool PeerPublicKeyMap::SaveToFileNoLock() {
  Map inFile(kBuckets);
  // If the file cannot be read, nothing is written and the tracked edits are kept for the next
  // save.
  if (!ReadFiletoMapNoLock(m_file_path_, inFile)) return false;
  // An entry this object loaded and left alone that is gone from the file
  // was erased by another process.
  for (auto it = m_map_.begin(); it != m_map_.end();) {
    if (inFile.count(it->first) == 0 && m_changed_.count(it->first) == 0) {
      it = m_map_.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [address, fileEntry] : inFile) {
    const auto it = m_map_.find(address);
    if (it == m_map_.end()) {
      // Pinned by another process: kept, unless this object erased it.
      if (m_erased_.count(address) == 0) m_map_.emplace(address, fileEntry);
    } else if (std::get<kTimeStamp>(it->second) < std::get<kTimeStamp>(fileEntry)) {
      // A newer time in the file wins: a local time of 100 against a file time of 120 takes the
      // file's entry. On a tie the local entry stays.
      it->second = fileEntry;
    }
  }
  std::string text;
  for (const auto& [address, entry] : m_map_) text += Serialize(address, entry) + "\n";
  if (csl::WriteFileAtomically(m_file_path_, text, kFileMode) <= 0) {
    QVTRACE(csl::tFILE, "pinning file [%s] could not be written", m_file_path_.c_str());
    return false;
  }
  // Tracking starts over only after a successful write, since the file now holds every edit.
  m_erased_.clear();
  m_changed_.clear();
  // The save succeeds only if the result-file write succeeds too.
  return UpdateResultFile();
}

bool PeerPublicKeyMap::UpdateResultFile() {
  bool all = true;
  // Any false status gives kVerifyFail. An empty table leaves all true and gives kVerifyUnknown;
  // otherwise the result is kVerifyOK.
  for (const auto& item : m_map_) all = all && std::get<kStatus>(item.second);
  const int result = !all             ? PeerCertVerifyResult::kVerifyFail
                     : m_map_.empty() ? PeerCertVerifyResult::kVerifyUnknown
                                      : PeerCertVerifyResult::kVerifyOK;
  return PeerCertVerifyResultUpdater(m_peer_, result).Succeeded();
}

}  // namespace CertHandling
