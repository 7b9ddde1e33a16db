#include "readers.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <climits>
#include <cstdint>
#include <deque>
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

// The wire type the parser takes for a field of the schema. The catalog
// formats have no packed and no group fields; such a field would be counted
// as unknown.
int WireType(const FieldDescriptor& field) {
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

// What the scan below needs of a format's message types, built once: each
// type's object size and its fields by number.
class ScanSchema {
 public:
  struct Type;
  struct Field {
    const FieldDescriptor* descriptor = nullptr;
    int wire = -1;              // the wire type the parser takes for it
    const Type* type = nullptr;  // a message field's
  };
  struct Type {
    const Descriptor* descriptor;
    size_t object;
    std::vector<Field> byNumber;  // the fields numbered below kDirect
  };

  explicit ScanSchema(const Descriptor* root) : m_root(Add(root)) {}

  const Type* root() const { return m_root; }

  // The field of type numbered number, in *far when numbered past the
  // table; nullptr when there is none.
  const Field* FieldOf(const Type& type, uint32_t number, Field* far) const {
    if (number < type.byNumber.size()) return type.byNumber[number].descriptor ? &type.byNumber[number] : nullptr;
    if (number < kDirect) return nullptr;
    const FieldDescriptor* f = type.descriptor->FindFieldByNumber(static_cast<int>(number));
    if (!f) return nullptr;
    *far = {f, WireType(*f), f->message_type() ? Find(f->message_type()) : nullptr};
    return far;
  }

 private:
  static constexpr int kDirect = 64;

  Type* Find(const Descriptor* descriptor) const {
    for (const Type& t : m_types) {
      if (t.descriptor == descriptor) return const_cast<Type*>(&t);
    }
    return nullptr;
  }

  Type* Add(const Descriptor* descriptor) {
    if (Type* known = Find(descriptor)) return known;
    const google::protobuf::Message* prototype =
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(descriptor);
    // A deque: a type stays where it is as others are added.
    Type& t = m_types.emplace_back(Type{descriptor, prototype ? prototype->SpaceUsedLong() : SIZE_MAX / 2, {}});
    for (int i = 0; i < descriptor->field_count(); ++i) {
      const FieldDescriptor* f = descriptor->field(i);
      const Type* type = f->message_type() ? Add(f->message_type()) : nullptr;
      if (f->number() >= kDirect) continue;
      if (t.byNumber.size() <= static_cast<size_t>(f->number())) t.byNumber.resize(f->number() + 1);
      t.byNumber[f->number()] = {f, WireType(*f), type};
    }
    return &t;
  }

  std::deque<Type> m_types;
  const Type* m_root;
};

// Walks the wire form of a message and adds up what parsing it allocates,
// by the same rules as the runtime's parser: a message object for each
// record of a message field, a string object (and its buffer when too long
// to be held inline) for each string, a slot for each repeated element,
// records for kept unknown fields. Stops, false, as soon as the sum passes
// the budget or the bytes are no wire form the parser would take.
class AllocationScan {
 public:
  AllocationScan(const ScanSchema& schema, size_t budget) : m_schema(schema), m_left(budget) {}

  bool Message(const uint8_t* p, const uint8_t* end) { return Fields(p, end, m_schema.root(), 0, 0) && p == end; }

 private:
  using Field = ScanSchema::Field;
  using Type = ScanSchema::Type;

  // The fields of one message of type (nullptr: an unknown group's) from p,
  // up to end, or in a group up to the end tag of field number group.
  bool Fields(const uint8_t*& p, const uint8_t* end, const Type* type, uint32_t group, int depth) {
    if (depth > kMaxDepth) return false;
    bool holder = false;
    while (p != end) {
      uint64_t tag;
      if (!Varint(p, end, &tag) || tag > UINT32_MAX) return false;
      const uint32_t number = static_cast<uint32_t>(tag >> 3);
      const int wire = static_cast<int>(tag & 7);
      if (number == 0) return false;
      if (wire == 4) return group == number;
      Field far;
      const Field* field = type ? m_schema.FieldOf(*type, number, &far) : nullptr;
      const bool known = field && wire == field->wire;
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
  bool Known(const Field& field, const uint8_t* p, size_t length, int depth) {
    if (field.descriptor->is_repeated() && !Spend(kSlot)) return false;
    switch (field.descriptor->cpp_type()) {
      case FieldDescriptor::CPPTYPE_MESSAGE: {
        if (!Spend(Block(field.type->object))) return false;
        const uint8_t* q = p;
        return Fields(q, p + length, field.type, 0, depth + 1) && q == p + length;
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

  // A string object, with a buffer of its own past the 15 bytes held inline.
  static size_t String(size_t length) {
    return Block(sizeof(std::string)) + (length > 15 ? Block(length + 1) : 0);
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

  const ScanSchema& m_schema;
  size_t m_left;
};

template <class M>
bool Read(const void* data, size_t size, M* out, size_t maxBytes) {
  out->Clear();
  if (size > maxBytes || size > static_cast<size_t>(INT_MAX)) return false;
  // Many small records (empty entries, say) would each become an object many
  // times their size: such input is refused before anything is parsed.
  const auto* bytes = static_cast<const uint8_t*>(data);
  static const ScanSchema schema(M::descriptor());
  if (!AllocationScan(schema, size * kMaxMemoryPerInputByte + kMemoryAllowance).Message(bytes, bytes + size))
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
