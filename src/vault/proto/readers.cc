#include "readers.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

namespace catalogformats {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

// The heap block malloc hands out for n bytes: an 8-byte header, rounded up
// to 16, at least 32.
size_t Block(size_t n) {
  const size_t b = (n + 8 + 15) & ~size_t{15};
  return b < 32 ? 32 : b;
}

// A repeated element's pointer slot: the array doubles as it grows, so at a
// growth the old and the new array hold three slots an element.
constexpr size_t kSlot = 3 * sizeof(void*);
// A kept unknown field: its 16-byte record in a vector that doubles (three
// records an element at a growth).
constexpr size_t kUnknownField = 3 * 16;
// The holder of a message's unknown fields, made at its first one.
const size_t kUnknownHolder = Block(sizeof(void*) + 3 * sizeof(void*));
// An unknown group's own field set.
const size_t kUnknownGroup = Block(3 * sizeof(void*));

// The runtime's nesting limit: deeper input fails to parse.
constexpr int kMaxDepth = 100;

// Walks the wire form of a message and adds up what parsing it allocates,
// by the same rules as the runtime's parser: a message object for each
// record of a message field, a string object (and its buffer when too long
// to be held inline) for each string, a slot for each repeated element,
// records for kept unknown fields. Stops, false, as soon as the sum passes
// the budget or the bytes are no wire form the parser would take.
class AllocationScan {
 public:
  explicit AllocationScan(size_t budget) : m_left(budget) {}

  bool Message(const uint8_t* p, const uint8_t* end, const Descriptor* type) {
    return Fields(p, end, type, 0, 0) && p == end;
  }

 private:
  // The fields of one message of type (nullptr: an unknown group's) from p,
  // up to end, or in a group up to the end tag of field number group.
  bool Fields(const uint8_t*& p, const uint8_t* end, const Descriptor* type, uint32_t group, int depth) {
    if (depth > kMaxDepth) return false;
    bool holder = false;
    while (p != end) {
      uint64_t tag;
      if (!Varint(p, end, &tag) || tag > UINT32_MAX) return false;
      const uint32_t number = static_cast<uint32_t>(tag >> 3);
      const int wire = static_cast<int>(tag & 7);
      if (number == 0) return false;
      if (wire == 4) return group == number;
      const FieldDescriptor* field = type ? type->FindFieldByNumber(static_cast<int>(number)) : nullptr;
      const bool known = field && wire == WireType(*field);
      // A field outside the schema, or one with another wire type, is kept.
      if (!known && !holder) {
        if (!Spend(kUnknownHolder)) return false;
        holder = true;
      }
      if (!known && !Spend(kUnknownField)) return false;
      uint64_t value;
      switch (wire) {
        case 0:
          if (!Varint(p, end, &value)) return false;
          if (known && !Known(*field, p, 0, depth)) return false;
          break;
        case 1:
        case 5: {
          const size_t width = wire == 1 ? 8 : 4;
          if (static_cast<size_t>(end - p) < width) return false;
          p += width;
          if (known && !Known(*field, p, 0, depth)) return false;
          break;
        }
        case 2: {
          if (!Varint(p, end, &value) || value > static_cast<uint64_t>(end - p)) return false;
          const size_t length = static_cast<size_t>(value);
          if (known ? !Known(*field, p, length, depth) : !Spend(String(length))) return false;
          p += length;
          break;
        }
        case 3:
          if (!Spend(kUnknownGroup) || !Fields(p, end, nullptr, number, depth + 1)) return false;
          break;
        default:
          return false;
      }
    }
    return group == 0;
  }

  // A field of the schema, its value at p (length bytes when
  // length-delimited).
  bool Known(const FieldDescriptor& field, const uint8_t* p, size_t length, int depth) {
    if (field.is_repeated() && !Spend(kSlot)) return false;
    switch (field.cpp_type()) {
      case FieldDescriptor::CPPTYPE_MESSAGE: {
        const Descriptor* type = field.message_type();
        if (!Spend(Block(ObjectSize(type)))) return false;
        const uint8_t* q = p;
        return Fields(q, p + length, type, 0, depth + 1) && q == p + length;
      }
      case FieldDescriptor::CPPTYPE_STRING:
        return Spend(String(length));
      case FieldDescriptor::CPPTYPE_ENUM:
        // A number outside the enumeration is kept as an unknown field.
        return Spend(kUnknownHolder + kUnknownField);
      default:
        return true;
    }
  }

  // The wire type the parser takes for a field of the schema. The catalog
  // formats have no packed and no group fields; such a field would be
  // counted as unknown.
  static int WireType(const FieldDescriptor& field) {
    switch (field.type()) {
      case FieldDescriptor::TYPE_DOUBLE:
      case FieldDescriptor::TYPE_FIXED64:
      case FieldDescriptor::TYPE_SFIXED64:
        return 1;
      case FieldDescriptor::TYPE_FLOAT:
      case FieldDescriptor::TYPE_FIXED32:
      case FieldDescriptor::TYPE_SFIXED32:
        return 5;
      case FieldDescriptor::TYPE_STRING:
      case FieldDescriptor::TYPE_BYTES:
      case FieldDescriptor::TYPE_MESSAGE:
        return 2;
      case FieldDescriptor::TYPE_GROUP:
        return -1;
      default:
        return 0;
    }
  }

  // A string object, with a buffer of its own past the 15 bytes held inline.
  static size_t String(size_t length) {
    return Block(sizeof(std::string)) + (length > 15 ? Block(length + 1) : 0);
  }

  // The size of a message object of type, from its default instance.
  size_t ObjectSize(const Descriptor* type) {
    for (const auto& [t, size] : m_sizes) {
      if (t == type) return size;
    }
    const google::protobuf::Message* prototype =
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(type);
    const size_t size = prototype ? prototype->SpaceUsedLong() : SIZE_MAX / 2;
    m_sizes.emplace_back(type, size);
    return size;
  }

  static bool Varint(const uint8_t*& p, const uint8_t* end, uint64_t* value) {
    uint64_t v = 0;
    for (int shift = 0; shift < 70 && p != end; shift += 7) {
      const uint8_t b = *p++;
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) {
        *value = v;
        return true;
      }
    }
    return false;
  }

  bool Spend(size_t bytes) {
    if (bytes > m_left) return false;
    m_left -= bytes;
    return true;
  }

  size_t m_left;
  std::vector<std::pair<const Descriptor*, size_t>> m_sizes;
};

template <class M>
bool Read(const void* data, size_t size, M* out, size_t maxBytes) {
  out->Clear();
  if (size > maxBytes || size > static_cast<size_t>(INT_MAX)) return false;
  // Many small records (empty entries, say) would each become an object many
  // times their size: such input is refused before anything is parsed.
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!AllocationScan(size * kMaxMemoryPerInputByte + kMemoryAllowance)
           .Message(bytes, bytes + size, M::descriptor()))
    return false;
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
