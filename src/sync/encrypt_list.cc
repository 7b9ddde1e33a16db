/*
 * Steps once through the allowed cipher numbers, skipping any that create cannot build; a skipped
 * number is never retried.
 */
#include "sync/encrypt_list.h"

bool VEncryptList::GetNextAvailableEncrypt(VEncrypt& item) {
  while (next_ != available_.end()) {
    std::shared_ptr<Encryption::Algorithm> algorithm(Encryption::Algorithm::create(*next_++));
    if (algorithm) {
      item = VEncrypt(std::move(algorithm));
      return true;
    }
  }
  return false;
}
