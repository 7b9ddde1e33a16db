#include "encryption/base64.h"

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <climits>

#include "platform/safe/safe.h"

namespace base64 {

namespace {

constexpr size_t kMaxLength = INT_MAX;
// A BIO that keeps asking for a retry must not hang the caller.
constexpr int kMaxRetries = 1000;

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
  Chain chain;
  if (!makeChain(chain, BIO_new(BIO_s_mem()))) {
    set(result, kSetupFailed);
    return 0;
  }
  if (len > 0) {
    int written;
    int tries = 0;
    do {
      written = BIOWrite(chain.head, data, static_cast<int>(len));
    } while (written <= 0 && ++tries < kMaxRetries && BIOShouldRetry(chain.head) != 0);
    if (written <= 0) {
      set(result, failure(written, kWriteFailed));
      return 0;
    }
  }
  if (BIOFlush(chain.head) != 1) {
    set(result, kFlushFailed);
    return 0;
  }
  char* text = nullptr;
  const long textLen = BIO_get_mem_data(BIO_next(chain.head), &text);
  const size_t total = textLen > 0 ? static_cast<size_t>(textLen) : 0;
  if (out == nullptr || outSize == 0) {
    set(result, kLengthOnly);
    return total;
  }
  if (outSize < total) {
    set(result, kBufferTooSmall);
    return 0;
  }
  if (total > 0) safe::MemoryCopy(out, outSize, text, total);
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
