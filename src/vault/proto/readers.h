// Bounded readers of the catalog formats. Their bytes come from outside (a
// vault, a catalog file): a message is read only from input within a size
// cap, with the partial parse, and taken only when it is complete. The
// verifying parse would write out the path of every missing field, which
// for many incomplete entries takes far more memory than the input. Every
// record becomes an object of its own, so a run of small records (empty
// entries, empty strings) still takes tens of times its size: before
// parsing, a read adds up what the parse would allocate and refuses input
// that would take more than kMaxMemoryPerInputByte times its size.
#pragma once

#include <cstddef>

#include "CatalogDocumentIndexData.pb.h"
#include "SafesetMetadata.pb.h"
#include "StreamsManifest.pb.h"

namespace catalogformats {

// The largest input read by default.
inline constexpr size_t kMaxInputBytes = size_t{4} << 20;

// What parsing an input may allocate, per input byte, and beyond that what
// any input may take (the first objects of a tiny input outweigh it).
inline constexpr size_t kMaxMemoryPerInputByte = 16;
inline constexpr size_t kMemoryAllowance = 1024;

// true with out holding the message when data (size bytes, at most
// maxBytes) parses within the memory bound and every required field is set;
// otherwise false with out empty.
bool ReadCatalogIndex(const void* data, size_t size, CatalogDocumentIndexData* out,
                      size_t maxBytes = kMaxInputBytes);
bool ReadSafesetMetadata(const void* data, size_t size, catalog_protobuf::SafesetMetadata* out,
                         size_t maxBytes = kMaxInputBytes);
bool ReadStreamsManifest(const void* data, size_t size, streams_protobuf::Manifest* out,
                         size_t maxBytes = kMaxInputBytes);

}  // namespace catalogformats
