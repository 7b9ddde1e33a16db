#include "encryption/base64.h"

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/safe/safe.h"

namespace base64 {

namespace {

constexpr size_t kMaxLength = INT_MAX;
// A BIO that keeps asking for a retry must not hang the caller.
constexpr int kMaxRetries = 1000;
// Bytes handed to the filter at a time (a multiple of 3: no partial group).
constexpr size_t kSlice = 3 * 16 * 1024;

// Frees the whole chain on every way out.
struct Chain {
  BIO* head = nullptr;
  ~Chain() { BIO_free_all(head); }
};

Results failure(int answer, Results plain) {
  if (answer == -2) return kNotSupported;
  if (answer < -2) return kSetupFailed;
  return plain;
}

void set(Results* result, Results value) {
  if (result != nullptr) *result = value;
}

// A filter in front of sink; false when either is missing or the sink
// does not take the close flag.
bool makeChain(Chain& chain, BIO* sink) {
  BIO* filter = BIO_new(BIO_f_base64());
  if (filter == nullptr || sink == nullptr) {
    BIO_free(filter);
    BIO_free(sink);
    return false;
  }
  chain.head = BIO_push(filter, sink);
  BIO_set_flags(filter, BIO_FLAGS_BASE64_NO_NL);
  return BIO_ctrl(sink, BIO_CTRL_SET_CLOSE, BIO_CLOSE, nullptr) != 0;
}

// Setting up a chain costs more than encoding a short text, so each thread
// keeps one encoding chain and lends it to one Encode at a time.
struct CachedChain {
  BIO* head = nullptr;
  bool lent = false;
  ~CachedChain() { BIO_free_all(head); }
};
thread_local CachedChain tCache;

// A ready chain, from the cache or new. Only a chain that ended cleanly
// (commit) goes back to the cache; any other is released.
class EncodeChain {
 public:
  EncodeChain() {
    if (tCache.head != nullptr && !tCache.lent) {
      BIO* sink = BIO_pop(tCache.head);
      BIO_reset(tCache.head);
      BIO_push(tCache.head, sink);
      BIO_set_flags(tCache.head, BIO_FLAGS_BASE64_NO_NL);
      head_ = tCache.head;
      cached_ = true;
      tCache.lent = true;
      return;
    }
    Chain fresh;
    if (makeChain(fresh, BIO_new(BIO_s_mem()))) std::swap(head_, fresh.head);
  }
  ~EncodeChain() {
    if (cached_) {
      tCache.lent = false;
      if (committed_) return;
      tCache.head = nullptr;
    } else if (committed_ && tCache.head == nullptr) {
      tCache.head = head_;
      return;
    }
    BIO_free_all(head_);
  }
  EncodeChain(const EncodeChain&) = delete;
  EncodeChain& operator=(const EncodeChain&) = delete;
  BIO* head() const { return head_; }
  void commit() { committed_ = true; }

 private:
  BIO* head_ = nullptr;
  bool cached_ = false;
  bool committed_ = false;
};

}  // namespace

int Base64::BIOWrite(BIO* bio, const void* data, int len) { return BIO_write(bio, data, len); }
int Base64::BIORead(BIO* bio, void* data, int len) { return BIO_read(bio, data, len); }
long Base64::BIOFlush(BIO* bio) { return BIO_ctrl(bio, BIO_CTRL_FLUSH, 0, nullptr); }
int Base64::BIOShouldRetry(BIO* bio) { return BIO_test_flags(bio, BIO_FLAGS_SHOULD_RETRY); }

size_t Base64::CalcDecodeLength(const char* text, size_t len, Results* result) const {
  if (text == nullptr || len < 4 || len % 4 != 0) {
    set(result, kBadTextLength);
    return 0;
  }
  const size_t pad = text[len - 1] != '=' ? 0 : text[len - 2] == '=' ? 2 : 1;
  set(result, kSuccess);
  return len / 4 * 3 - pad;
}

size_t Base64::Encode(const void* data, size_t len, char* out, size_t outSize, Results* result) {
  if (len > kMaxLength || (data == nullptr && len != 0)) {
    set(result, kSetupFailed);
    return 0;
  }
  EncodeChain chain;
  if (chain.head() == nullptr) {
    set(result, kSetupFailed);
    return 0;
  }
  // The text is drained from the memory BIO after every slice: left to
  // grow, the BIO copies its whole buffer again and again.
  BIO* sink = BIO_next(chain.head());
  const bool fits = out != nullptr && outSize >= 4 * ((len + 2) / 3);
  size_t total = 0;
  auto drain = [&]() {
    char scratch[4096];
    for (;;) {
      char* dst = fits ? out + total : scratch;
      const size_t room = fits ? outSize - total : sizeof scratch;
      const int got = BIO_read(sink, dst, static_cast<int>(std::min(room, kMaxLength)));
      if (got <= 0) return;
      total += static_cast<size_t>(got);
    }
  };
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t off = 0; off < len;) {
    const size_t slice = std::min(len - off, kSlice);
    int written;
    int tries = 0;
    do {
      written = BIOWrite(chain.head(), bytes + off, static_cast<int>(slice));
    } while (written <= 0 && ++tries < kMaxRetries && BIOShouldRetry(chain.head()) != 0);
    if (written <= 0) {
      set(result, failure(written, kWriteFailed));
      return 0;
    }
    off += static_cast<size_t>(written);
    drain();
  }
  if (BIOFlush(chain.head()) != 1) {
    set(result, kFlushFailed);
    return 0;
  }
  drain();
  chain.commit();
  if (out == nullptr || outSize == 0) {
    set(result, kLengthOnly);
    return total;
  }
  if (!fits || outSize < total) {
    set(result, kBufferTooSmall);
    return 0;
  }
  set(result, kSuccess);
  return total;
}

size_t Base64::Decode(const char* text, size_t len, void* out, size_t outSize, Results* result) {
  if (len > kMaxLength) {
    set(result, kSetupFailed);
    return 0;
  }
  Results r = kSuccess;
  const size_t expected = CalcDecodeLength(text, len, &r);
  if (r != kSuccess) {
    set(result, r);
    return 0;
  }
  if (out == nullptr || outSize == 0) {
    set(result, kLengthOnly);
    return expected;
  }
  Chain chain;
  if (!makeChain(chain, BIO_new_mem_buf(text, static_cast<int>(len)))) {
    set(result, kSetupFailed);
    return 0;
  }
  if (outSize < expected) {
    set(result, kBufferTooSmall);
    return 0;
  }
  const int want = outSize > kMaxLength ? INT_MAX : static_cast<int>(outSize);
  int got;
  int tries = 0;
  do {
    got = BIORead(chain.head, out, want);
  } while (got <= 0 && ++tries < kMaxRetries && BIOShouldRetry(chain.head) != 0);
  if (got <= 0) {
    set(result, failure(got, kReadFailed));
    return 0;
  }
  set(result, kSuccess);
  return static_cast<size_t>(got);
}

}  // namespace base64
