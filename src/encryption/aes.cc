/*
 * Implements AES-CBC over OpenSSL. setKey hashes the passphrase into a key of exactly keyBytes_,
 * and setEncKey keys an encipher context and a decipher context together. Each encrypt or decrypt
 * call runs the buffer's whole 16-byte blocks in place in CBC from iv_, then passes the 0 to 15
 * leftover bytes to _enc_minicrypt. AES and AES256 differ only in cipher, digest and key size.
 * AESNI256 adds key schedules for the AES-NI routines and uses them for decrypt, and for groups of
 * four buffers in encrypt_buffers, when the processor has the instructions and forceSoftware is
 * off; otherwise it defers to AES256.
 */
#include "encryption/aes.h"

#include <cpuid.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "encryption/aesni.h"
#include "encryption/des.h"
#include "encryption/minicrypt.h"
#include "platform/safe/safe.h"

namespace Encryption {

namespace {

// Keeps the calling thread's OpenSSL error queue as it was.
class ErrorMark {
 public:
  ErrorMark() { ERR_set_mark(); }
  ~ErrorMark() { ERR_pop_to_mark(); }
  ErrorMark(const ErrorMark&) = delete;
  ErrorMark& operator=(const ErrorMark&) = delete;
};

std::atomic<bool> gForcedSoftware{false};

}  // namespace

AesCbcBase::AesCbcBase(const EVP_CIPHER* cipher, const EVP_MD* digest, size_t keyBytes)
    : cipher_(cipher), digest_(digest), keyBytes_(keyBytes) {
  std::memcpy(iv_, kFixedIv, sizeof iv_);
  enc_ = EVP_CIPHER_CTX_new();
  dec_ = EVP_CIPHER_CTX_new();
  // Both contexts or neither: a partial allocation is released before throwing, and freeing a null
  // context does nothing in OpenSSL.
  if (enc_ == nullptr || dec_ == nullptr) {
    EVP_CIPHER_CTX_free(enc_);
    EVP_CIPHER_CTX_free(dec_);
    throw std::bad_alloc();
  }
}

AesCbcBase::~AesCbcBase() {
  // Freeing a context wipes the key schedule it holds.
  EVP_CIPHER_CTX_free(enc_);
  EVP_CIPHER_CTX_free(dec_);
}

int AesCbcBase::setKey(bool encrypt, const char* passphrase, size_t len) {
  if (!usablePassphrase(passphrase)) return 0;
  direction_ = encrypt;
  return setKey(passphrase, len);
}

int AesCbcBase::setKey(const char* passphrase, size_t len) {
  if (!usablePassphrase(passphrase)) return 0;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLen = 0;
  int result = -1;
  // The digest must be exactly the key size (MD5 gives 16 bytes for AES, SHA-256 gives 32 for
  // AES256); any other length or a digest failure gives -1 without touching the contexts.
  if (EVP_Digest(passphrase, safe::StringLength(passphrase, len), digest, &digestLen, digest_, nullptr) == 1 &&
      digestLen == keyBytes_) {
    result = setEncKey(digest, static_cast<int>(digestLen), direction_) == 1 ? 1 : -1;
  }
  OPENSSL_cleanse(digest, sizeof digest);
  return result;
}

int AesCbcBase::setEncKey(const unsigned char* key, int, bool encrypt) {
  if (key == nullptr) return 0;
  direction_ = encrypt;
  ErrorMark mark;
  // A new key voids both chains, so the next run re-initialises each context from iv_.
  chainKnown_[0] = chainKnown_[1] = false;
  // No IV is given here because run loads iv_ on first use. Padding is off because run only feeds
  // whole blocks. If any step fails, keyed_ becomes false and every run returns -1 until a later
  // key succeeds.
  keyed_ = EVP_EncryptInit_ex(enc_, cipher_, nullptr, key, nullptr) == 1 &&
           EVP_DecryptInit_ex(dec_, cipher_, nullptr, key, nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(enc_, 0) == 1 && EVP_CIPHER_CTX_set_padding(dec_, 0) == 1;
  return keyed_ ? 1 : -1;
}

void AesCbcBase::setCbcKey(unsigned char* iv) {
  if (iv != nullptr) std::memcpy(iv_, iv, sizeof iv_);
}

int AesCbcBase::encrypt(unsigned char* buf, unsigned int len) { return run(buf, len, true); }
int AesCbcBase::decrypt(unsigned char* buf, unsigned int len) { return run(buf, len, false); }

int AesCbcBase::crypt(unsigned char* buf, unsigned int len) {
  return direction_ ? encrypt(buf, len) : decrypt(buf, len);
}

int AesCbcBase::run(unsigned char* buf, unsigned int len, bool encipher) {
  if (!keyed_) return -1;
  if (len == 0) return 1;
  if (buf == nullptr) return -1;
  // For len 37, whole is 32 and the 5-byte tail goes to _enc_minicrypt; for len 10, whole is 0 and
  // the whole buffer goes there.
  const unsigned whole = len - len % 16;
  const int tailCount = encipher ? kTailRotation : 8 - kTailRotation;
  if (whole == 0) return _enc_minicrypt(buf, len, tailCount);
  ErrorMark mark;
  const int k = encipher ? 0 : 1;
  EVP_CIPHER_CTX* ctx = encipher ? enc_ : dec_;
  // On first use after keying, or after a failed call, load iv_ so that the context's chain equals
  // iv_.
  if (!chainKnown_[k]) {
    if (EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv_, encipher ? 1 : 0) != 1) return -1;
    std::memcpy(chain_[k], iv_, 16);
    chainKnown_[k] = true;
  }
  // Every call restarts from the IV. Rather than re-initialise the context
  // (costly for short buffers), let it chain on from the previous call's
  // last cipher block and correct the first block by (that block ^ IV).
  unsigned char fix[16];
  for (int i = 0; i < 16; ++i) fix[i] = static_cast<unsigned char>(chain_[k][i] ^ iv_[i]);
  unsigned char lastCipher[16] = {};
  if (encipher) {
    for (int i = 0; i < 16; ++i) buf[i] ^= fix[i];
  } else {
    // Deciphering in place overwrites the last cipher block, which is what the decipher context
    // chains on next; it is saved first.
    std::memcpy(lastCipher, buf + whole - 16, 16);
  }
  // After a failed update the next call therefore goes back through EVP_CipherInit_ex with iv_.
  chainKnown_[k] = false;  // until every update succeeded
  // The update call takes an int: feed huge buffers in whole-block slices.
  constexpr unsigned kSlice = 1u << 30;
  for (unsigned off = 0; off < whole;) {
    const unsigned n = whole - off < kSlice ? whole - off : kSlice;
    int done = 0;
    if (EVP_CipherUpdate(ctx, buf + off, &done, buf + off, static_cast<int>(n)) != 1 ||
        done != static_cast<int>(n)) {
      return -1;
    }
    off += n;
  }
  if (encipher) {
    std::memcpy(chain_[k], buf + whole - 16, 16);
  } else {
    // The context XORed the first deciphered block with its old chain; applying fix turns that
    // into a XOR with iv_.
    for (int i = 0; i < 16; ++i) buf[i] ^= fix[i];
    std::memcpy(chain_[k], lastCipher, 16);
  }
  chainKnown_[k] = true;
  return _enc_minicrypt(buf + whole, len % 16, tailCount);
}

AES::AES() : AesCbcBase(EVP_aes_128_cbc(), EVP_md5(), 16) {}
Algorithm* AES::createInstance() { return new AES(); }

AES256::AES256() : AesCbcBase(EVP_aes_256_cbc(), EVP_sha256(), 32) {}
Algorithm* AES256::createInstance() { return new AES256(); }

bool AES256::validBuffers(const std::vector<size_t>& lengths, const std::vector<unsigned char*>& in,
                          const std::vector<unsigned char*>& out) {
  if (in.size() != lengths.size() || out.size() != lengths.size()) return false;
  for (size_t i = 0; i < lengths.size(); ++i) {
    // Null is accepted only for an empty buffer; lengths above UINT_MAX are refused because crypt
    // takes unsigned int.
    if (out[i] != in[i] || lengths[i] > UINT_MAX || (in[i] == nullptr && lengths[i] != 0)) return false;
  }
  return true;
}

int AES256::encrypt_buffers(const std::vector<size_t>& lengths, const std::vector<unsigned char*>& in,
                            const std::vector<unsigned char*>& out) {
  if (!validBuffers(lengths, in, out)) return -1;
  for (size_t i = 0; i < lengths.size(); ++i) {
    if (crypt(in[i], static_cast<unsigned int>(lengths[i])) != 1) return -1;
  }
  return 1;
}

AESNI256::AESNI256() = default;

AESNI256::~AESNI256() {
  OPENSSL_cleanse(&encSchedule_, sizeof encSchedule_);
  OPENSSL_cleanse(&decSchedule_, sizeof decSchedule_);
}

Algorithm* AESNI256::createInstance() { return new AESNI256(); }

bool AESNI256::checkAESNIHardwareSupported() {
  static const bool supported = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 0 returns the highest supported leaf in a; 0 there means leaf 1, whose ECX holds the
    // AES flag, is unavailable.
    if (__get_cpuid(0, &a, &b, &c, &d) == 0 || a == 0) return false;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    return (c & bit_AES) != 0;
  }();
  return supported;
}

void AESNI256::forceSoftware(bool off) { gForcedSoftware.store(off); }

bool AESNI256::canEncryptMultipleBlocks() const { return checkAESNIHardwareSupported() && !gForcedSoftware.load(); }

bool AESNI256::useHardware() const { return schedulesReady_ && canEncryptMultipleBlocks(); }

int AESNI256::setEncKey(const unsigned char* key, int len, bool encrypt) {
  if (key == nullptr) return 0;
  // Cleared first, so a failure at any step leaves the object on the OpenSSL path.
  schedulesReady_ = false;
  const int r = AES256::setEncKey(key, len, encrypt);
  if (r != 1) return r;
  // Failed schedules still return 1: the OpenSSL key is set and useHardware reports false, so
  // every call falls back to AES256.
  schedulesReady_ = aes_encrypt_key256(key, &encSchedule_) == 0 && aes_decrypt_key256(key, &decSchedule_) == 0;
  return 1;
}

int AESNI256::decrypt(unsigned char* buf, unsigned int len) {
  if (!useHardware()) return AES256::decrypt(buf, len);
  if (!keyed()) return -1;
  if (len == 0) return 1;
  if (buf == nullptr) return -1;
  const unsigned whole = len - len % 16;
  // As in run, every call starts from iv() and leaves it unchanged; the OpenSSL contexts are not
  // used here.
  aesni_cbc_decrypt_once(buf, buf, iv(), whole, &decSchedule_);
  _enc_minicrypt(buf + whole, len % 16, 8 - kTailRotation);
  return 1;
}

int AESNI256::encrypt_buffers(const std::vector<size_t>& lengths, const std::vector<unsigned char*>& in,
                              const std::vector<unsigned char*>& out) {
  // Deciphering needs no lanes: decrypt is already parallel within a buffer.
  if (!direction() || !useHardware()) return AES256::encrypt_buffers(lengths, in, out);
  if (!validBuffers(lengths, in, out)) return -1;
  if (!keyed()) return -1;
  const size_t n = lengths.size();
  size_t i = 0;
  // Six buffers give one group of four (0 to 3) and then two single crypt calls (4 and 5).
  for (; i + 4 <= n; i += 4) {
    // Every group starts each lane from the object's IV.
    unsigned char ivBlocks[4][16];
    unsigned char* laneIn[4];
    unsigned char* laneOut[4];
    unsigned char* ivs[4];
    unsigned int laneLengths[4];
    unsigned int progress[4];
    for (int j = 0; j < 4; ++j) {
      // Each lane gets its own IV copy because the routine overwrites each lane's IV with its last
      // cipher block.
      std::memcpy(ivBlocks[j], iv(), 16);
      laneIn[j] = in[i + j];
      laneOut[j] = out[i + j];
      ivs[j] = ivBlocks[j];
      laneLengths[j] = static_cast<unsigned int>(lengths[i + j]);
    }
    aesni_cbc_encrypt_4_blocks(laneIn, laneLengths, laneOut, progress, ivs, &encSchedule_);
  }
  for (; i < n; ++i) {
    if (crypt(in[i], static_cast<unsigned int>(lengths[i])) != 1) return -1;
  }
  return 1;
}

}  // namespace Encryption
