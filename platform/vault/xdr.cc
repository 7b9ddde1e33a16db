/*
 * Provides the byte-level primitives of the in-memory xdr stream and the text and byte-block
 * codecs built on them. Every integer codec goes through xdr_u_int, which moves four big-endian
 * bytes via x_putbytes or x_getbytes, so the buffer cap and the remaining-byte checks apply to all
 * of them.
 */
#include "platform/vault/xdr.h"

#include <cstring>

bool xdr::x_putbytes(const char* data, uint32_t length) {
  if (x_op != XDR_ENCODE) return false;
  // Encoding stops once the buffer would pass RPC_MAX_MESSAGE (262144 bytes).
  if (buffer_.size() + length > RPC_MAX_MESSAGE) return false;
  buffer_.append(data, length);
  return true;
}

bool xdr::x_getbytes(char* out, uint32_t length) {
  // A short read copies nothing and leaves the position unchanged.
  if (x_op != XDR_DECODE || Remaining() < length) return false;
  if (length > 0) std::memcpy(out, buffer_.data() + position_, length);
  position_ += length;
  return true;
}

bool xdr_putbytes(xdr* stream, const char* data, uint32_t length) { return stream->x_putbytes(data, length); }
bool xdr_getbytes(xdr* stream, char* out, uint32_t length) { return stream->x_getbytes(out, length); }

bool xdr_u_int(xdr* stream, uint32_t* value) {
  unsigned char b[4];
  switch (stream->x_op) {
    case XDR_ENCODE:
      // 0x01020304 is written as the bytes 01 02 03 04.
      b[0] = static_cast<unsigned char>(*value >> 24);
      b[1] = static_cast<unsigned char>(*value >> 16);
      b[2] = static_cast<unsigned char>(*value >> 8);
      b[3] = static_cast<unsigned char>(*value);
      return stream->x_putbytes(reinterpret_cast<const char*>(b), 4);
    case XDR_DECODE:
      if (!stream->x_getbytes(reinterpret_cast<char*>(b), 4)) return false;
      *value = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
      return true;
    case XDR_FREE:
      return true;
  }
  return false;
}

bool xdr_int(xdr* stream, int32_t* value) {
  // The bits are reinterpreted, so -1 travels as FF FF FF FF.
  uint32_t u = static_cast<uint32_t>(*value);
  if (!xdr_u_int(stream, &u)) return false;
  *value = static_cast<int32_t>(u);
  return true;
}

bool xdr_u_hyper(xdr* stream, uint64_t* value) {
  // The high word goes first, then the low word.
  uint32_t high = static_cast<uint32_t>(*value >> 32), low = static_cast<uint32_t>(*value);
  if (!xdr_u_int(stream, &high) || !xdr_u_int(stream, &low)) return false;
  *value = (uint64_t{high} << 32) | low;
  return true;
}

bool xdr_u_char(xdr* stream, uint8_t* value) {
  uint32_t u = *value;
  if (!xdr_u_int(stream, &u)) return false;
  // Decoding rejects words above 0xff; an encoded value always fits.
  if (u > 0xff) return false;
  *value = static_cast<uint8_t>(u);
  return true;
}

bool xdr_void(xdr*, void*) { return true; }

namespace vaultwire {

bool Bytes(xdr* stream, std::string* bytes, uint32_t limit) {
  if (stream->x_op == XDR_FREE) return true;
  uint32_t length = static_cast<uint32_t>(bytes->size());
  if (stream->x_op == XDR_ENCODE) {
    if (bytes->size() > limit) return false;
    return xdr_u_int(stream, &length) && stream->x_putbytes(bytes->data(), length);
  }
  // The length is checked against the limit and against the bytes left before resizing, so a large
  // claimed length fails without allocating.
  if (!xdr_u_int(stream, &length) || length > limit || length > stream->Remaining()) return false;
  bytes->resize(length);
  return stream->x_getbytes(bytes->data(), length);
}

bool Text(xdr* stream, std::string* text, uint32_t limit) {
  if (!Bytes(stream, text, limit)) return false;
  if (stream->x_op == XDR_DECODE) {
    // "ab\0c" decodes as "ab".
    size_t nul = text->find('\0');
    if (nul != std::string::npos) text->resize(nul);
  }
  return true;
}

}  // namespace vaultwire
