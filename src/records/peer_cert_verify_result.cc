/*
 * Keeps the verification word of one peer kind in a shared file and lets several processes read
 * and replace it under a named interprocess lock. A reader object sets up the lock in its
 * constructor and caches the file's raw word. That cache is both the fallback answer when the lock
 * is unusable and the baseline NeedUpload compares the file against. The updater is separate and
 * short-lived: it makes its own lock of the same name, writes the word and records whether the
 * write worked.
 */
#include "records/peer_cert_verify_result.h"

#include <fstream>
#include <iomanip>

#include "messages/vi18n_error.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/crc.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/trace/trace.h"

namespace CertHandling {
namespace {

// Module and message numbers passed to VI18NError: creation failures use kMsgPrepareFailed, reads
// use kMsgReadFailed and writes use kMsgWriteFailed.
constexpr int kModule = 79;
constexpr int kMsgPrepareFailed = 4145;
constexpr int kMsgWriteFailed = 4146;
constexpr int kMsgReadFailed = 4151;

const char kStrVerifyOK[] = "OK";
const char kStrVerifyFail[] = "FAIL";
const char kStrVerifyUnknown[] = "UNKNOWN";
const char kResultFileSuffix[] = "_certificate_verify_result";
// The word is short; a longer run of bytes is no result anyway.
constexpr int kMaxWord = 256;
// Owner read-write, everyone else read-only.
constexpr unsigned kFileMode = 0644;

void LogFailure(int number, const std::string& path, const std::string& what) {
  QVTRACE(csl::tFILE, "certificate result file [%s]: %s", path.c_str(), what.c_str());
  VI18NError(kModule, number, path).LogShow();
}

// Replaces the file with word and a line feed; false when that failed.
bool WriteWord(const std::string& path, const char* word) {
  // A return above zero counts as success.
  return csl::WriteFileAtomically(path, std::string(word) + "\n", kFileMode) > 0;
}

}  // namespace

std::string PeerCertVerifyResult::ResultFilePath(CERT_PEER_TYPE peer) {
  return qvccl::FilenameHelper::join(prs_getdatadir(false), CertPeerTypeToString(peer) + kResultFileSuffix, "");
}

std::string PeerCertVerifyResult::GetLockName(const std::string& path) {
  return GetSyncObjectNameFromFile(path) + kResultFileMutexExtension;
}

PeerCertVerifyResult::verify_result PeerCertVerifyResult::ConvertResult(const std::string& text) {
  if (tq_stricmp(text.c_str(), kStrVerifyOK) == 0) return kVerifyOK;
  if (tq_stricmp(text.c_str(), kStrVerifyFail) == 0) return kVerifyFail;
  return kVerifyUnknown;
}

// The cache starts as "UNKNOWN", so a reader whose lock never comes up reports kVerifyUnknown.
PeerCertVerifyResult::PeerCertVerifyResult(CERT_PEER_TYPE peer)
    : m_file_path_(ResultFilePath(peer)), m_cached_result_(kStrVerifyUnknown) {
  try {
    // Without a lock the file is neither created nor read, and the object stays without a lock.
    if (!CheckMutex()) return;
    csl::InterprocessMutexScopedLock hold(m_lock_);
    if (!qvccl::File::exists(m_file_path_)) {
      if (!WriteWord(m_file_path_, kStrVerifyUnknown)) LogFailure(kMsgPrepareFailed, m_file_path_, "create");
      return;
    }
    const std::string word = GetResultInFileNoLock();
    // An empty read keeps "UNKNOWN". Any other word is cached as read, case included, so "ok" and
    // "OK" later count as different words.
    if (!word.empty()) m_cached_result_ = word;
  } catch (...) {
    LogFailure(kMsgPrepareFailed, m_file_path_, detail::CurrentExceptionText());
  }
}

bool PeerCertVerifyResult::CheckMutex() {
  if (m_lock_ready_) return true;
  // When the lock is not ready, each call builds a new mutex and tries again; once it is ready,
  // the call returns at once.
  m_lock_.reset(new csl::InterprocessMutex(GetLockName(m_file_path_)));
  m_lock_ready_ = m_lock_->Initialize();
  return m_lock_ready_;
}

std::string PeerCertVerifyResult::GetResultInFileNoLock() const {
  std::ifstream in(m_file_path_);
  std::string word;
  // The >> operator skips leading whitespace and stops at the next whitespace, so "FAIL\n" reads
  // as "FAIL". setw caps the word at kMaxWord characters.
  if (in) in >> std::setw(kMaxWord) >> word;
  return word;
}

PeerCertVerifyResult::verify_result PeerCertVerifyResult::GetResultInFile() {
  if (m_lock_ready_) {
    try {
      csl::InterprocessMutexScopedLock hold(m_lock_);
      // The cache is not updated here; only NeedUpload moves it.
      return ConvertResult(GetResultInFileNoLock());
    } catch (...) {
      LogFailure(kMsgReadFailed, m_file_path_, detail::CurrentExceptionText());
    }
  }
  return ConvertResult(m_cached_result_);
}

bool PeerCertVerifyResult::NeedUpload() {
  if (!m_lock_ready_) return false;
  try {
    csl::InterprocessMutexScopedLock hold(m_lock_);
    const std::string word = GetResultInFileNoLock();
    // Example: with cache "UNKNOWN" and file "FAIL", this returns true and the cache becomes
    // "FAIL", so the next call returns false until the file changes again. An unreadable file
    // reads as "" and also counts as a change.
    if (word == m_cached_result_) return false;
    m_cached_result_ = word;
    return true;
  } catch (...) {
    LogFailure(kMsgReadFailed, m_file_path_, detail::CurrentExceptionText());
  }
  return false;
}

PeerCertVerifyResultUpdater::PeerCertVerifyResultUpdater(CERT_PEER_TYPE peer, int result)
    : m_file_path_(PeerCertVerifyResult::ResultFilePath(peer)) {
  const char* word = result == PeerCertVerifyResult::kVerifyOK     ? kStrVerifyOK
                     : result == PeerCertVerifyResult::kVerifyFail ? kStrVerifyFail
                                                                   : kStrVerifyUnknown;
  try {
    // A lock with the same name as the readers' lock, built fresh for this one write.
    boost::shared_ptr<csl::InterprocessMutex> lock(
        new csl::InterprocessMutex(PeerCertVerifyResult::GetLockName(m_file_path_)));
    // The write replaces the file atomically, so a lock that cannot be set
    // up (logged by Initialize) only leaves readers creating the file
    // unguarded; the result is written all the same.
    if (!lock->Initialize()) {
      m_succeeded_ = WriteWord(m_file_path_, word);
    } else {
      csl::InterprocessMutexScopedLock hold(lock);
      m_succeeded_ = WriteWord(m_file_path_, word);
    }
    if (!m_succeeded_) LogFailure(kMsgWriteFailed, m_file_path_, "write");
  } catch (...) {
    m_succeeded_ = false;
    LogFailure(kMsgWriteFailed, m_file_path_, detail::CurrentExceptionText());
  }
}

}  // namespace CertHandling
