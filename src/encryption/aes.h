// AES-CBC ciphers over OpenSSL's cipher interface: AES (128-bit key from
// MD5) and AES256 (256-bit key from SHA-256), both from the fixed IV with
// the tail rotated; AESNI256 gives AES256's bytes through the processor's
// AES instructions when it has them.
#pragma once

#include <cstddef>
#include <vector>

#include "encryption/aesni.h"
#include "encryption/algorithm.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
typedef struct evp_cipher_st EVP_CIPHER;
typedef struct evp_md_st EVP_MD;

namespace Encryption {

// What AES and AES256 share; the direction only changes through setKey
// and setEncKey.
class AesCbcBase : public Algorithm {
 public:
  using Algorithm::setKey;
  ~AesCbcBase() override;
  // -1 before a key is set, for a null buffer, or when OpenSSL fails.
  int encrypt(unsigned char* buf, unsigned int len) override;
  int decrypt(unsigned char* buf, unsigned int len) override;
  int setKey(const char* passphrase, size_t len) override;
  int crypt(unsigned char* buf, unsigned int len) override;
  int setKey(bool encrypt, const char* passphrase, size_t len) override;
  // key must hold the cipher's whole key (16 or 32 bytes); len is not used.
  int setEncKey(const unsigned char* key, int len, bool encrypt) override;
  // Copies the 16 bytes; a null pointer is ignored.
  void setCbcKey(unsigned char* iv) override;
  int getAPIVersion() const override { return 2; }
  int getRelativeSpeed() const override { return 350; }

 protected:
  AesCbcBase(const EVP_CIPHER* cipher, const EVP_MD* digest, size_t keyBytes);
  bool keyed() const { return keyed_; }
  bool direction() const { return direction_; }
  const unsigned char* iv() const { return iv_; }

 private:
  int run(unsigned char* buf, unsigned int len, bool encipher);

  EVP_CIPHER_CTX* enc_ = nullptr;
  EVP_CIPHER_CTX* dec_ = nullptr;
  const EVP_CIPHER* cipher_;
  const EVP_MD* digest_;
  size_t keyBytes_;
  bool direction_ = true;
  bool keyed_ = false;
  unsigned char iv_[16];
  // Where each context's chain stands (0 encipher, 1 decipher), when known.
  unsigned char chain_[2][16];
  bool chainKnown_[2] = {false, false};
};

class AES : public AesCbcBase {
 public:
  AES();
  static Algorithm* createInstance();
  int getBitStrength() const override { return 128; }
  std::string getDescription() const override { return "AES (128-bit)"; }
  std::string getName() const override { return "AES"; }
  Type getType() const override { return TYPE_AES; }
};

class AES256 : public AesCbcBase {
 public:
  AES256();
  static Algorithm* createInstance();
  // crypt on each buffer in the stored direction. Every out[i] must be
  // in[i] (in place) and the vectors of equal size, else -1 and nothing is
  // touched; -1 at the first buffer that fails.
  int encrypt_buffers(const std::vector<size_t>& lengths, const std::vector<unsigned char*>& in,
                      const std::vector<unsigned char*>& out) override;
  int getBitStrength() const override { return 256; }
  std::string getDescription() const override { return "AES (256-bit)"; }
  std::string getName() const override { return "AES256"; }
  Type getType() const override { return TYPE_AES256; }

 protected:
  static bool validBuffers(const std::vector<size_t>& lengths, const std::vector<unsigned char*>& in,
                           const std::vector<unsigned char*>& out);
};

class AESNI256 : public AES256 {
 public:
  AESNI256();
  ~AESNI256() override;
  static Algorithm* createInstance();
  int decrypt(unsigned char* buf, unsigned int len) override;
  int setEncKey(const unsigned char* key, int len, bool encrypt) override;
  // Enciphers groups of four buffers side by side; deciphers every buffer
  // in the decipher direction. Same arguments and results as AES256's.
  int encrypt_buffers(const std::vector<size_t>& lengths, const std::vector<unsigned char*>& in,
                      const std::vector<unsigned char*>& out) override;
  // Whether the AES instructions are used (processor has them and they are
  // not switched off).
  bool canEncryptMultipleBlocks() const override;

  // Whether the processor has the AES instructions (tested once).
  static bool checkAESNIHardwareSupported();
  // Test switch: true makes every object take the OpenSSL path, as on a
  // processor without the AES instructions.
  static void forceSoftware(bool off);

 private:
  bool useHardware() const;

  // Key schedules of the AES-NI routines (16-byte aligned by their type).
  aes_encrypt_ctx encSchedule_;
  aes_decrypt_ctx decSchedule_;
  bool schedulesReady_ = false;
};

}  // namespace Encryption
