// Base64 (RFC 4648 alphabet, no line breaks) through OpenSSL's BIO filters.
// Every call writes its result code; none throws on bad input.
#pragma once

#include <cstddef>

typedef struct bio_st BIO;

namespace base64 {

enum Results {
  kSuccess = 0,
  kLengthOnly = 1,      // no output buffer: only the length is returned
  kNotSupported = 2,    // a BIO call answered -2
  kWriteFailed = 3,
  kReadFailed = 4,
  kFlushFailed = 5,
  kBufferTooSmall = 6,
  kBadTextLength = 7,   // fewer than 4 characters or not a multiple of 4
  kSetupFailed = 8,     // BIO set-up failed, a BIO call answered below -2,
                        // or an input of 2^31 bytes or more (a BIO length
                        // is an int)
};

class Base64 {
 public:
  Base64() = default;
  virtual ~Base64() = default;

  // Length of the text (4 characters per started group of 3 bytes); no
  // terminating zero is written.
  size_t Encode(const void* data, size_t len, char* out, size_t outSize, Results* result);
  // Number of bytes decoded.
  size_t Decode(const char* text, size_t len, void* out, size_t outSize, Results* result);
  size_t CalcDecodeLength(const char* text, size_t len, Results* result) const;

  // Direct OpenSSL calls; virtual so that tests can make them fail.
  virtual int BIOWrite(BIO* bio, const void* data, int len);
  virtual int BIORead(BIO* bio, void* data, int len);
  virtual long BIOFlush(BIO* bio);
  virtual int BIOShouldRetry(BIO* bio);
};

}  // namespace base64
