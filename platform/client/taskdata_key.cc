// Protection of password values of keyed files: AES-256-GCM under the
// installation key kept in an owner-only key file.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/client/sysfile.h"
#include "platform/client/taskdata.h"
#include "platform/trace/trace.h"

namespace {

// AES-256 key length; ReadKey refuses a key file of any other size.
constexpr size_t kKeySize = 32;
// The GCM nonce is drawn fresh for each Protect call and stored in front of the ciphertext.
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// Marks a stored value as hex of nonce, ciphertext and tag; Unprotect rejects any value without
// it.
const char kPrefix[] = "gcm1:";

// SetPath, Path and InstallationKey take this lock before touching the path setting or the key
// cache.
std::mutex g_mutex;
std::string g_path;       // the setting; empty for environment or default
// The cache counts only while the resolved path still equals g_cachePath, so changing the
// environment variable also misses it.
std::string g_cachePath;  // key file whose key is cached
std::string g_cacheKey;

// Resolves the key file in this order: the SetPath setting, then a non-empty
// AGENT_TASKDATA_KEY_FILE, then DefaultPath. Callers hold g_mutex.
std::string CurrentPath() {
  if (!g_path.empty()) return g_path;
  const char* env = std::getenv("AGENT_TASKDATA_KEY_FILE");
  return env != nullptr && *env != '\0' ? env : TaskDataKeyFile::DefaultPath();
}

// Key material is overwritten before its memory is given back.
void Wipe(std::string* s) {
  OPENSSL_cleanse(s->data(), s->size());
  s->clear();
}

bool ReadKey(const std::string& path, std::string* key) {
  // O_NOFOLLOW makes a symbolic link as the last path component fail to open, so the checks below
  // apply to the file itself.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  // Accepts only a regular file owned by the effective user, with no group or other permission
  // bits and exactly 32 bytes long; a 0644 file fails here.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 &&
            st.st_size == static_cast<off_t>(kKeySize);
  if (!ok) {
    QVTRACE(csl::tENC, "key file %s refused: not an owner-only key file", path.c_str());
  } else {
    key->resize(kKeySize);
    ok = read(fd, key->data(), kKeySize) == static_cast<ssize_t>(kKeySize);
    if (!ok) Wipe(key);
  }
  close(fd);
  return ok;
}

bool CreateKey(const std::string& path, std::string* key) {
  std::string::size_type slash = path.rfind('/');
  // Makes the parent directory with mode 0700 first. A path with no slash, or with only a leading
  // slash, skips this step.
  if (slash != std::string::npos && slash > 0 && dsk_credir(nullptr, path.substr(0, slash), 0700, 0, nullptr) < 0) {
    return false;
  }
  // O_EXCL lets only one process create the key. The other gets EEXIST and reads the file that was
  // created.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno == EEXIST && ReadKey(path, key);  // made by another process meanwhile
  key->assign(kKeySize, '\0');
  // fsync runs before the key counts as made. Any failure wipes the key and removes the partial
  // file.
  bool ok = RAND_bytes(reinterpret_cast<unsigned char*>(key->data()), static_cast<int>(kKeySize)) == 1 &&
            write(fd, key->data(), kKeySize) == static_cast<ssize_t>(kKeySize) && fsync(fd) == 0;
  close(fd);
  if (!ok) {
    Wipe(key);
    unlink(path.c_str());
  }
  return ok;
}

// The installation key; create: make the key file when there is none.
bool InstallationKey(bool create, std::string* key) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string path = CurrentPath();
  // A hit needs both the same resolved path and a non-empty key, so the cache emptied by SetPath
  // always leads to a fresh read.
  if (path == g_cachePath && !g_cacheKey.empty()) {
    *key = g_cacheKey;
    return true;
  }
  bool ok = ReadKey(path, key);
  // Creates a key only when no file exists at that path. An existing file that ReadKey refused is
  // never overwritten, so callers fail instead.
  if (!ok && create && access(path.c_str(), F_OK) != 0) ok = CreateKey(path, key);
  if (ok) {
    g_cachePath = path;
    Wipe(&g_cacheKey);
    g_cacheKey = *key;
  }
  return ok;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Two lower-case digits per byte, high nibble first; byte 0x3a becomes "3a".
std::string ToHex(const unsigned char* p, size_t n) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(hex[p[i] >> 4]);
    out.push_back(hex[p[i] & 15]);
  }
  return out;
}

// Accepts only even-length lower-case hex; upper-case letters, other characters or an odd length
// return false. Empty text gives empty output and true.
bool FromHex(const std::string& text, std::string* out) {
  if (text.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    auto digit = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
    };
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

}  // namespace

// Wipes the cached key so the next use rereads from the new location; an empty path falls back to
// the environment variable or the default.
void TaskDataKeyFile::SetPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_path = path;
  g_cachePath.clear();
  Wipe(&g_cacheKey);
}

std::string TaskDataKeyFile::Path() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return CurrentPath();
}

// Encrypts under the installation key, creating the key file if needed. The decimal key number is
// authenticated data, so the same ciphertext under another key number fails to decrypt.
bool TaskDataKeyFile::Protect(int key, const std::string& clear, std::string* stored) {
  std::string k;
  if (!InstallationKey(true, &k)) {
    QVTRACE(csl::tENC, "no installation key for protected values");
    return false;
  }
  unsigned char nonce[kNonceSize];
  if (RAND_bytes(nonce, kNonceSize) != 1) return false;
  std::string aad = std::to_string(key);
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // GCM output is as long as its input, so the buffer holds the ciphertext followed by the 16-byte
  // tag.
  std::string out(clear.size() + kTagSize, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0, fin = 0;
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(k.data()), nonce) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                              static_cast<int>(aad.size())) == 1 &&
            EVP_EncryptUpdate(ctx.get(), o, &len, reinterpret_cast<const unsigned char*>(clear.data()),
                              static_cast<int>(clear.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx.get(), o + len, &fin) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, o + clear.size()) == 1;
  OPENSSL_cleanse(k.data(), k.size());
  if (!ok) return false;
  *stored = kPrefix + ToHex(nonce, kNonceSize) + ToHex(o, out.size());
  return true;
}

bool TaskDataKeyFile::Unprotect(int key, const std::string& stored, std::string* clear) {
  std::string raw;
  // A missing prefix, bad hex, or fewer than 28 raw bytes (nonce plus tag) fails before the key is
  // read.
  if (stored.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0 || !FromHex(stored.substr(sizeof(kPrefix) - 1), &raw) ||
      raw.size() < kNonceSize + kTagSize) {
    return false;
  }
  std::string k;
  // Never creates a key, so with no key file decryption simply fails.
  if (!InstallationKey(false, &k)) return false;
  const auto* r = reinterpret_cast<const unsigned char*>(raw.data());
  size_t textSize = raw.size() - kNonceSize - kTagSize;
  std::string aad = std::to_string(key);
  std::string out(textSize, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  unsigned char tag[kTagSize];
  // The tag is the last 16 bytes; the bytes between the nonce and the tag are the ciphertext.
  std::memcpy(tag, r + kNonceSize + textSize, kTagSize);
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0, fin = 0;
  // DecryptFinal checks the tag over the key-number data and the ciphertext. A wrong key, a wrong
  // key number or a changed byte fails, and the partial plaintext is cleansed.
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(k.data()), r) == 1 &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                              static_cast<int>(aad.size())) == 1 &&
            EVP_DecryptUpdate(ctx.get(), o, &len, r + kNonceSize, static_cast<int>(textSize)) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
            EVP_DecryptFinal_ex(ctx.get(), o + len, &fin) == 1;
  OPENSSL_cleanse(k.data(), k.size());
  if (!ok) {
    OPENSSL_cleanse(out.data(), out.size());
    return false;
  }
  *clear = std::move(out);
  return true;
}

// Puts the first size bytes of an HMAC-SHA256 of password, under the installation key, into buffer
// and returns size, or -1. The second argument is not used.
int tq_encryptpassword(const char* password, const char*, int size, unsigned char* buffer) {
  // The limit of 32 is the SHA-256 digest length, which the length check below also enforces.
  if (password == nullptr || buffer == nullptr || size < 1 || size > 32) return -1;
  std::string k;
  if (!InstallationKey(true, &k)) {
    QVTRACE(csl::tENC, "no installation key for a password digest");
    return -1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  bool ok = HMAC(EVP_sha256(), k.data(), static_cast<int>(k.size()), reinterpret_cast<const unsigned char*>(password),
                 std::strlen(password), digest, &length) != nullptr &&
            length >= static_cast<unsigned int>(size);
  OPENSSL_cleanse(k.data(), k.size());
  // buffer is written only on success; the full digest is cleansed either way.
  if (ok) std::memcpy(buffer, digest, static_cast<size_t>(size));
  OPENSSL_cleanse(digest, sizeof digest);
  return ok ? size : -1;
}
