// The pinned public keys of one kind of peer: per peer address the key that
// was accepted, when the entry was last set and whether the key verifies.
// Kept in memory and in "<kind>_certificate_pinning" in the agent's data
// directory, shared by the agent processes under the file's interprocess
// lock (GetSyncObjectNameFromFile(path) + ".KeyMapFileLock").
//
// File: one line per address, "address,key,timestamp,TRUE|FALSE" and a line
// feed, in no order; no quoting, so an address or key holding a comma or a
// control character is refused (it could plant a line for another address).
//
// A save merges under the lock: an address in the file and in memory keeps
// the later timestamp's entry (memory on a tie); an address only in the
// file is kept (another process pinned it) unless this object erased it
// since it last saved; an address only in memory is kept when this object
// set it since it last saved, else another process erased it and it goes.
// The merged store is written atomically, then the aggregated
// status goes to the kind's verification-result file (lock order: this
// lock, then the result-file lock).
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <boost/shared_ptr.hpp>

#include "records/cert_peer_type.h"
#include "records/interprocess_mutex.h"

namespace CertHandling {

// Lock-name extension of the pinning files.
inline constexpr char kKeyMapFileMutexExtension[] = ".KeyMapFileLock";

class PeerPublicKeyMap {
 public:
  // Entry fields: std::get<kPublicKey>(entry) and so on.
  enum { kPublicKey = 0, kTimeStamp = 1, kStatus = 2 };
  using Entry = std::tuple<std::string, int64_t, bool>;
  using Map = std::unordered_map<std::string, Entry>;

  // Sets up the lock and, under it, loads the file. A failure is traced and
  // logged (79/4145); the object is usable, maybe without lock or entries.
  explicit PeerPublicKeyMap(CERT_PEER_TYPE peer);
  PeerPublicKeyMap(const PeerPublicKeyMap&) = delete;
  PeerPublicKeyMap& operator=(const PeerPublicKeyMap&) = delete;

  // The data directory joined with "<kind>_certificate_pinning".
  static std::string FilePath(CERT_PEER_TYPE peer);
  static std::string GetLockName(const std::string& path);

  bool IsEmpty() const { return m_map_.empty(); }

  // The operations below return false at once without a lock, run under it
  // otherwise and never throw (an exception is traced and gives false).

  // Pins key for address in memory with the time now and status true. The
  // file is written by the next save. False for an address or key with a
  // comma or a control character.
  bool Insert(const std::string& address, const std::string& publicKey);
  // The same with the whole entry given.
  bool Insert(const std::string& address, const Entry& entry);
  bool Find(const std::string& address, Entry& entry) const;
  bool Find(const std::string& address) const;
  bool Find(const std::string& address, std::string& publicKey) const;
  // Saves the whole store when address is in memory; false when it is
  // absent (nothing written), refused or the save failed.
  bool PersistentStore(const std::string& address);
  // Removes address and saves; false when absent or the save failed.
  bool Erase(const std::string& address);
  // Sets the status and the time now of address and saves; false when
  // absent, refused or the save failed.
  bool SetStatus(const std::string& address, bool status);
  // Empties the store, deletes the file and writes "UNKNOWN" as the result
  // (under the lock when ready); true when the file is gone.
  bool Clear();

  // File line of an entry, without its line feed.
  static std::string Serialize(const std::string& address, const Entry& entry);
  // Reads one line: exactly four comma-separated fields; the timestamp as
  // a leading decimal number (0 when none); status true only for "TRUE".
  static bool Deserialize(const std::string& line, std::string& address, Entry& entry);
  // Adds the valid lines of the file at path to map (the first line of an
  // address wins). True when the file is missing or was read; false when it
  // exists but could not be read.
  static bool ReadFiletoMapNoLock(const std::string& path, Map& map);
  // Adds the lines of text to map as ReadFiletoMapNoLock does.
  static void ReadTextToMap(const std::string& text, Map& map);
  // True when text can stand as an address or key in the file.
  static bool IsStorable(const std::string& text);

  const std::string& GetFilePath() const { return m_file_path_; }

 private:
  void InsertIntoMapNoLock(const std::string& address, const Entry& entry);
  bool SaveToFileNoLock();
  bool UpdateResultFile();
  template <class Body>
  bool Locked(const char* operation, Body body) const;

  CERT_PEER_TYPE m_peer_;
  std::string m_file_path_;
  bool m_lock_ready_ = false;
  boost::shared_ptr<csl::InterprocessMutex> m_lock_;
  Map m_map_;
  // Addresses erased since the last save: not taken back from the file.
  std::unordered_set<std::string> m_erased_;
  // Addresses inserted or changed since the last save: kept when the file
  // lacks them.
  std::unordered_set<std::string> m_changed_;
};

}  // namespace CertHandling
