/*
 * Implements the four codec functors as thin wrappers: the job-file pair over prs_encode_string
 * and prs_decode_string with one escape byte, the default pair over a qvccl::CharacterEncoder
 * built for its default character set.
 */
#include "vault/codecs.h"

#include "platform/ccl/character_encoder.h"
#include "platform/client/prs_escape.h"

namespace zoze {

namespace {

// Both job-file directions must use the same byte, or values written by one would not decode with
// the other.
constexpr char kJobFileEscape = '^';

}  // namespace

std::string TQCEncodeString::operator()(const std::string& text) const {
  return prs_encode_string(text, kJobFileEscape);
}

std::string TQCDecodeString::operator()(const std::string& text) const {
  return prs_decode_string(text, kJobFileEscape);
}

std::string EncodeString::operator()(const std::string& text) const {
  return qvccl::CharacterEncoder(qvccl::CharacterEncoder::DEFAULT_CHARS_TO_ENCODE).encode(text);
}

std::string DecodeString::operator()(const std::string& text) const {
  return qvccl::CharacterEncoder(qvccl::CharacterEncoder::DEFAULT_CHARS_TO_ENCODE).decode(text);
}

}  // namespace zoze
