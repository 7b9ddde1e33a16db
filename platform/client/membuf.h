// Memory buffers of the client library: a block of bytes handed between the
// agent's parts, such as a keyed file saved for a plug-in's configuration
// service (VTaskData::SaveToBuffer(buffer->bytes)).
#pragma once

#include <cstddef>
#include <string>

struct VMemoryBuffer {
  std::string bytes;
};

// A new buffer holding a copy of the size bytes at data, or, with data null,
// empty with room for size bytes (it grows past them as needed). Null when
// memory is short. Release with buf_remove.
VMemoryBuffer* buf_create(const void* data, size_t size);
// Frees a buffer of buf_create; null is ignored.
void buf_remove(VMemoryBuffer* buffer);
