/*
 * Allocates buffers without throwing: the object comes from nothrow new, a bad_alloc while filling
 * it is caught, and the half-made buffer is freed.
 */
#include "platform/client/membuf.h"

#include <new>

VMemoryBuffer* buf_create(const void* data, size_t size) {
  VMemoryBuffer* buffer = new (std::nothrow) VMemoryBuffer;
  if (!buffer) return nullptr;
  try {
    if (data)
      buffer->bytes.assign(static_cast<const char*>(data), size);
    else
      buffer->bytes.reserve(size);
  } catch (const std::bad_alloc&) {
    delete buffer;
    return nullptr;
  }
  return buffer;
}

void buf_remove(VMemoryBuffer* buffer) { delete buffer; }
