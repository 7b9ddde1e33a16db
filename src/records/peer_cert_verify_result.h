// The outcome of the latest certificate check of one kind of peer, kept as
// one word in "<kind>_certificate_verify_result" in the agent's data
// directory: "OK", "FAIL" or "UNKNOWN" and a line feed.
//
// Readers and the updater take the file's interprocess lock
// (GetLockName(path)), and every write replaces the file atomically, so a
// reader never sees a half-written file and a reader that creates the
// missing file cannot overwrite a result written meanwhile. Lock order: the
// key-map lock of the pinning file (peer_public_key_map.h), then this one.
#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "records/cert_peer_type.h"
#include "records/interprocess_mutex.h"

namespace CertHandling {

// Lock-name extension of the verification-result files.
inline constexpr char kResultFileMutexExtension[] = ".ResultFileLock";

class PeerCertVerifyResult {
 public:
  enum verify_result { kVerifyOK = 0, kVerifyFail = 1, kVerifyUnknown = 2 };

  // Sets up the lock; under it creates the missing file with "UNKNOWN" or
  // caches the file's word. A failure is traced and logged (79/4145).
  explicit PeerCertVerifyResult(CERT_PEER_TYPE peer);
  PeerCertVerifyResult(const PeerCertVerifyResult&) = delete;
  PeerCertVerifyResult& operator=(const PeerCertVerifyResult&) = delete;

  // The data directory joined with "<kind>_certificate_verify_result".
  static std::string ResultFilePath(CERT_PEER_TYPE peer);
  // The sync-object name of path followed by ".ResultFileLock".
  static std::string GetLockName(const std::string& path);
  // "OK" in any case -> 0, "FAIL" in any case -> 1, anything else -> 2.
  static verify_result ConvertResult(const std::string& text);

  // True once the lock is set up (tried once, by the constructor).
  bool CheckMutex();
  // The file's first word without the lock; "" when unreadable or empty.
  std::string GetResultInFileNoLock() const;
  // The file's word under the lock, converted; from the cached word when
  // the lock is not ready or the read failed (79/4151 logged).
  verify_result GetResultInFile();
  // True when the file's word differs from the one last seen, which is then
  // kept; always false without a lock.
  bool NeedUpload();

  const std::string& GetFilePath() const { return m_file_path_; }

 private:
  std::string m_file_path_;
  std::string m_cached_result_;
  bool m_lock_ready_ = false;
  boost::shared_ptr<csl::InterprocessMutex> m_lock_;
};

// Rewrites the result file of a peer kind with the word of result (0 "OK",
// 1 "FAIL", anything else "UNKNOWN") under the result-file lock. A failure
// is traced and logged (79/4146), never thrown; Succeeded tells.
class PeerCertVerifyResultUpdater {
 public:
  PeerCertVerifyResultUpdater(CERT_PEER_TYPE peer, int result);
  PeerCertVerifyResultUpdater(const PeerCertVerifyResultUpdater&) = delete;
  PeerCertVerifyResultUpdater& operator=(const PeerCertVerifyResultUpdater&) = delete;

  bool Succeeded() const { return m_succeeded_; }

 private:
  std::string m_file_path_;
  bool m_succeeded_ = false;
};

}  // namespace CertHandling
