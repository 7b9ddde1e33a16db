#include "readers.h"

#include <climits>

namespace catalogformats {

namespace {

template <class M>
bool Read(const void* data, size_t size, M* out, size_t maxBytes) {
  out->Clear();
  if (size > maxBytes || size > static_cast<size_t>(INT_MAX)) return false;
  // IsInitialized only answers; it builds no text about what is missing.
  if (out->ParsePartialFromArray(data, static_cast<int>(size)) && out->IsInitialized()) return true;
  out->Clear();
  return false;
}

}  // namespace

bool ReadCatalogIndex(const void* data, size_t size, CatalogDocumentIndexData* out, size_t maxBytes) {
  return Read(data, size, out, maxBytes);
}

bool ReadSafesetMetadata(const void* data, size_t size, catalog_protobuf::SafesetMetadata* out, size_t maxBytes) {
  return Read(data, size, out, maxBytes);
}

bool ReadStreamsManifest(const void* data, size_t size, streams_protobuf::Manifest* out, size_t maxBytes) {
  return Read(data, size, out, maxBytes);
}

}  // namespace catalogformats
