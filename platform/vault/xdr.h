// The XDR stream of the vault client library: a memory stream that either
// encodes values into its buffer, decodes them from it, or frees what a
// decode allocated. Integers are 32-bit big-endian; a text is its length
// (unsigned) followed by its bytes, without padding or NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The largest message (request or reply body) and the longest text or
// byte block the stream accepts.
inline constexpr uint32_t RPC_MAX_MESSAGE = 262144;

enum xdr_op { XDR_ENCODE = 0, XDR_DECODE = 1, XDR_FREE = 2 };

struct xdr {
  xdr_op x_op = XDR_ENCODE;

  // An encoding stream appends to its buffer; a decoding one reads data.
  static xdr Encoder() { return xdr(XDR_ENCODE, std::string()); }
  static xdr Decoder(std::string data) { return xdr(XDR_DECODE, std::move(data)); }

  // The stream's put-bytes and get-bytes operations. false: not an
  // encoding (decoding) stream, or too few bytes left.
  bool x_putbytes(const char* data, uint32_t length);
  bool x_getbytes(char* out, uint32_t length);

  const std::string& Buffer() const { return buffer_; }
  size_t Remaining() const { return buffer_.size() - position_; }

  xdr() = default;

 private:
  xdr(xdr_op op, std::string data) : x_op(op), buffer_(std::move(data)) {}
  std::string buffer_;
  size_t position_ = 0;
};

// A codec routine: codes the object according to the stream's direction.
using xdrproc_t = bool (*)(xdr*, void*);

bool xdr_putbytes(xdr* stream, const char* data, uint32_t length);
bool xdr_getbytes(xdr* stream, char* out, uint32_t length);
bool xdr_u_int(xdr* stream, uint32_t* value);
bool xdr_int(xdr* stream, int32_t* value);
bool xdr_u_hyper(xdr* stream, uint64_t* value);
bool xdr_u_char(xdr* stream, uint8_t* value);
bool xdr_void(xdr* stream, void* object);

namespace vaultwire {
// A text as length and bytes; a decoded length above limit fails without
// reading. Decoding cuts the text at its first NUL.
bool Text(xdr* stream, std::string* text, uint32_t limit = RPC_MAX_MESSAGE);
// A byte block as length and bytes (no NUL handling).
bool Bytes(xdr* stream, std::string* bytes, uint32_t limit = RPC_MAX_MESSAGE);
}  // namespace vaultwire
