#pragma once
// Bounds for contexts that read data-module XML from outside (network
// replies, files): the reader bounds of soap/reader_limits.h with a budget on
// what references may copy, so a short document with many references to one
// large element cannot fill memory.

#include <cstdint>

#include <stdsoap2.h>

#include "soap/reader_limits.h"

namespace data_limits {

inline constexpr std::uint64_t kMaxReferenceCopyBytes = 256ULL << 20;

// soap_limits::apply with the reference budget. Safe to call again.
inline void apply(struct soap *ctx, std::uint64_t max_message_length = soap_limits::kMaxMessageLength,
                  std::uint64_t reference_budget = kMaxReferenceCopyBytes)
{
    soap_limits::apply(ctx, max_message_length, reference_budget);
}

}  // namespace data_limits
