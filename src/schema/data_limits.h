#pragma once
// Bounds for contexts that read data-module XML from outside (network
// replies, files): the reader bounds of soap/reader_limits.h, and a bound on
// what references may copy. Every href names an element that the runtime
// copies into the referring place when receiving ends, so a short document
// with many references to one large element could otherwise fill memory. A
// reference copies at most the whole message, so the product of the number
// of references and the message length bounds the bytes copied; beyond the
// budget the reader stops with SOAP_LENGTH.

#include <cstdint>

#include <stdsoap2.h>

#include "soap/reader_limits.h"

namespace data_limits {

inline constexpr std::uint64_t kMaxReferenceCopyBytes = 256ULL << 20;

// soap_limits::apply, then the reference budget. Safe to call again.
void apply(struct soap *ctx, std::uint64_t max_message_length = soap_limits::kMaxMessageLength,
           std::uint64_t reference_budget = kMaxReferenceCopyBytes);

}  // namespace data_limits
