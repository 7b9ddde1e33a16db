// The cipher suite behind every algorithm number the agent knows. Every
// cipher works in place, keeps the length, adds nothing to the data and
// restarts from its fixed IV (or first key byte) on every call: the bytes it
// produces are a stored format and must never change.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "encryption/minicrypt.h"

namespace Encryption {

class Algorithm {
 public:
  enum Type : int {
    TYPE_DES = 1,
    TYPE_QWIK = 2,
    TYPE_VCRYPT = 3,
    TYPE_BLOWFISH128 = 4,
    TYPE_TRIPLEDES = 5,
    TYPE_BLOWFISH56 = 6,
    TYPE_AES = 8,
    TYPE_AES256 = 9,
    TYPE_AESNI256 = 10,
    TYPE_SYSTEM_PROTECTION = 11,
  };

  Algorithm(const Algorithm&) = delete;
  Algorithm& operator=(const Algorithm&) = delete;
  virtual ~Algorithm();

  // Results: 1 success, 0 a refused passphrase or key, -1 no key set yet, a
  // bad argument or a failure inside OpenSSL. Unsupported operations throw
  // a const char* pointing at static text.
  virtual int encrypt(unsigned char* buf, unsigned int len) = 0;
  virtual int decrypt(unsigned char* buf, unsigned int len) = 0;
  virtual int setKey(const char* passphrase, size_t len) = 0;
  virtual int crypt(unsigned char* buf, unsigned int len) = 0;
  virtual int encrypt_buffers(const std::vector<size_t>& lengths, const std::vector<unsigned char*>& in,
                              const std::vector<unsigned char*>& out);
  virtual bool canEncryptMultipleBlocks() const;
  virtual std::vector<unsigned char> encrypt_string(const std::string& text);
  virtual std::string decrypt_string(const std::vector<unsigned char>& data);
  virtual int getAPIVersion() const = 0;
  virtual int getBitStrength() const = 0;
  virtual std::string getDescription() const = 0;
  virtual std::string getName() const = 0;
  virtual int getRelativeSpeed() const = 0;
  virtual int setKey(bool encrypt, const char* passphrase, size_t len) = 0;
  virtual Type getType() const = 0;
  virtual int setEncKey(const unsigned char* key, int len, bool encrypt) = 0;
  virtual void setCbcKey(unsigned char* iv) = 0;

  // A new object for the number, owned by the caller; null for a number
  // that names no algorithm.
  static Algorithm* create(Type type);
  static std::set<Type> enumerateAvailable();
  static std::set<Type> enumerateAllowed();

 protected:
  // contextSize bytes of zeroed per-object state (0: none). The block is
  // wiped before it is released, since it holds key material.
  explicit Algorithm(size_t contextSize = 0);
  template <class T>
  T* context() const {
    return reinterpret_cast<T*>(context_);
  }

 private:
  unsigned char* context_ = nullptr;
  size_t contextSize_ = 0;
};

// A passphrase that every setKey accepts: not null and not empty.
inline bool usablePassphrase(const char* passphrase) { return passphrase != nullptr && passphrase[0] != '\0'; }

// The operating system's own data protection, absent on this platform.
class SystemProtection : public Algorithm {
 public:
  static Algorithm* createInstance();
  int encrypt(unsigned char* buf, unsigned int len) override;
  int decrypt(unsigned char* buf, unsigned int len) override;
  int setKey(const char* passphrase, size_t len) override;
  int crypt(unsigned char* buf, unsigned int len) override;
  std::vector<unsigned char> encrypt_string(const std::string& text) override;
  std::string decrypt_string(const std::vector<unsigned char>& data) override;
  int getAPIVersion() const override { return 1; }
  int getBitStrength() const override { return 8; }
  std::string getDescription() const override { return "System Protection"; }
  std::string getName() const override { return "SystemProtection"; }
  int getRelativeSpeed() const override { return 1000; }
  int setKey(bool encrypt, const char* passphrase, size_t len) override;
  Type getType() const override { return TYPE_SYSTEM_PROTECTION; }
  int setEncKey(const unsigned char* key, int len, bool encrypt) override;
  void setCbcKey(unsigned char* iv) override;
};

namespace SystemDataProtection {
std::vector<unsigned char> EncryptString(const std::string& text, const std::string& extra);
std::string DecryptString(const std::vector<unsigned char>& data);
}  // namespace SystemDataProtection

}  // namespace Encryption
