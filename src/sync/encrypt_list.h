// The client library's list of the ciphers a backup may use: the allowed
// algorithms of the cipher registry, in number order. It lives here rather
// than in platform/client because it is built on src/encryption.
#pragma once

#include <memory>
#include <set>

#include "encryption/algorithm.h"

class VEncrypt {
 public:
  VEncrypt() = default;
  explicit VEncrypt(std::shared_ptr<Encryption::Algorithm> algorithm) : algorithm_(std::move(algorithm)) {}
  // The algorithm's number; 0 for an empty object.
  int GetId() const { return algorithm_ ? static_cast<int>(algorithm_->getType()) : 0; }
  const Encryption::Algorithm* operator->() const { return algorithm_.get(); }
  explicit operator bool() const { return algorithm_ != nullptr; }

 private:
  std::shared_ptr<Encryption::Algorithm> algorithm_;
};

class VEncryptList {
 public:
  VEncryptList() : available_(Encryption::Algorithm::enumerateAllowed()), next_(available_.begin()) {}
  VEncryptList(const VEncryptList&) = delete;
  VEncryptList& operator=(const VEncryptList&) = delete;
  // The next available algorithm into item; false at the end of the list.
  bool GetNextAvailableEncrypt(VEncrypt& item);

 private:
  std::set<Encryption::Algorithm::Type> available_;
  std::set<Encryption::Algorithm::Type>::const_iterator next_;
};
