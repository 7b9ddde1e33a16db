/*
 * Provides the Algorithm base class and its factory. Each object may own a zeroed context block,
 * which is wiped with OPENSSL_cleanse before it is freed. The optional virtual operations throw
 * fixed text unless a subclass overrides them. create looks a type number up in a static table of
 * createInstance functions. The available and allowed sets are fixed lists. SystemProtection has
 * no backing on this platform: its block operations throw, its key calls are refused and its
 * string calls return empty vectors and strings.
 */
#include "encryption/algorithm.h"

#include <openssl/crypto.h>

#include "encryption/aes.h"
#include "encryption/blowfish.h"
#include "encryption/des.h"
#include "encryption/qwik.h"

namespace Encryption {

// The trailing () value-initialises the block to zeros. A size of 0 leaves context_ null, and no
// block is allocated.
Algorithm::Algorithm(size_t contextSize) : contextSize_(contextSize) {
  if (contextSize_ > 0) context_ = new unsigned char[contextSize_]();
}

Algorithm::~Algorithm() {
  if (context_ != nullptr) {
    // The block is overwritten before deletion, so key material does not stay in freed memory.
    OPENSSL_cleanse(context_, contextSize_);
    delete[] context_;
  }
}

// The base class defaults throw a const char* to static text. Only subclasses that support the
// operation override them.
int Algorithm::encrypt_buffers(const std::vector<size_t>&, const std::vector<unsigned char*>&,
                               const std::vector<unsigned char*>&) {
  throw "encrypt_buffers not implemented.";
}

bool Algorithm::canEncryptMultipleBlocks() const { throw "canEncryptMultipleBlocks not implemented."; }

std::vector<unsigned char> Algorithm::encrypt_string(const std::string&) { throw "encrypt_string not implemented."; }

std::string Algorithm::decrypt_string(const std::vector<unsigned char>&) { throw "decrypt_string not implemented."; }

namespace {

struct Registration {
  Algorithm::Type type;
  Algorithm* (*factory)();
};

// Each type number appears exactly once. create returns the first match, so the order of rows does
// not affect the result.
constexpr Registration kRegistry[] = {
    {Algorithm::TYPE_DES, &DES::createInstance},
    {Algorithm::TYPE_QWIK, &Qwik::createInstance},
    {Algorithm::TYPE_VCRYPT, &VCrypt::createInstance},
    {Algorithm::TYPE_BLOWFISH128, &Blowfish128::createInstance},
    {Algorithm::TYPE_TRIPLEDES, &TripleDES::createInstance},
    {Algorithm::TYPE_BLOWFISH56, &Blowfish56::createInstance},
    {Algorithm::TYPE_AES, &AES::createInstance},
    {Algorithm::TYPE_AES256, &AES256::createInstance},
    {Algorithm::TYPE_AESNI256, &AESNI256::createInstance},
    {Algorithm::TYPE_SYSTEM_PROTECTION, &SystemProtection::createInstance},
};

}  // namespace

// The caller owns the new object. Numbers with no row, such as 7 or 12, give nullptr.
Algorithm* Algorithm::create(Type type) {
  for (const Registration& r : kRegistry) {
    if (r.type == type) return r.factory();
  }
  return nullptr;
}

// TYPE_AESNI256 and TYPE_SYSTEM_PROTECTION are not in this set, although create builds both.
std::set<Algorithm::Type> Algorithm::enumerateAvailable() {
  return {TYPE_DES, TYPE_QWIK, TYPE_VCRYPT, TYPE_BLOWFISH128, TYPE_TRIPLEDES, TYPE_BLOWFISH56, TYPE_AES, TYPE_AES256};
}

std::set<Algorithm::Type> Algorithm::enumerateAllowed() { return {TYPE_AES256}; }

Algorithm* SystemProtection::createInstance() { return new SystemProtection(); }
int SystemProtection::encrypt(unsigned char*, unsigned int) { throw "encrypt not implemented."; }
int SystemProtection::decrypt(unsigned char*, unsigned int) { throw "decrypt not implemented."; }
int SystemProtection::crypt(unsigned char*, unsigned int) { throw "crypt not implemented."; }
// Both setKey forms return 0, the "refused key" result, for any input.
int SystemProtection::setKey(const char*, size_t) { return 0; }
int SystemProtection::setKey(bool, const char*, size_t) { return 0; }
int SystemProtection::setEncKey(const unsigned char*, int, bool) { return -1; }
void SystemProtection::setCbcKey(unsigned char*) {}
// Passes an empty second string to the platform call, which here always returns an empty vector.
std::vector<unsigned char> SystemProtection::encrypt_string(const std::string& text) {
  return SystemDataProtection::EncryptString(text, "");
}
std::string SystemProtection::decrypt_string(const std::vector<unsigned char>& data) {
  return SystemDataProtection::DecryptString(data);
}

namespace SystemDataProtection {
// No system data protection on this platform: nothing is ever protected.
std::vector<unsigned char> EncryptString(const std::string&, const std::string&) { return {}; }
// Returns an empty string for any input.
std::string DecryptString(const std::vector<unsigned char>&) { return {}; }
}  // namespace SystemDataProtection

}  // namespace Encryption
