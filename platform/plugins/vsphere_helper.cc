/*
 * Turns vSphere inventory names into a form that fits in selection paths and back, with '%'
 * followed by two hex digits as the escape, and classifies object types as virtual machines or
 * virtual disks.
 */
#include "platform/plugins/vsphere_helper.h"

#include <string_view>

#include "platform/ccl/character_encoder.h"

namespace Plugins {

namespace {

// The explicit length (5 punctuation marks plus 33 control bytes) is needed because the literal
// holds a \000, and a string_view built from a plain pointer would stop there.
constexpr std::string_view kNameCharsToEncode{
    "%/\\;*\000\001\002\003\004\005\006\007\010\011\012\013\014\015\016\017"
    "\020\021\022\023\024\025\026\027\030\031\032\033\034\035\036\037\177",
    5 + 33};

}  // namespace

void vsphere_helper::encode_name(const std::string& in, std::string& out) {
  // A function-local static, so the encoder is built once, on the first call.
  static const qvccl::CharacterEncoder encoder(kNameCharsToEncode);
  out = encoder.encode(in, '%');
}

void vsphere_helper::decode_name(const std::string& in, std::string& out) {
  // Does not need the set of characters, so it uses the static decode with the same '%' escape.
  out = qvccl::CharacterEncoder::decode(in, '%');
}

bool vsphere_helper::IsVM(ObjectType::values type) {
  switch (type) {
    case ObjectType::VSPHERE_VM:
    case ObjectType::VSPHERE_VM_TEMPLATE:
    case ObjectType::VSPHERE_VM_INCOMPLETE:
    case ObjectType::VSPHERE_VM_INACCESSIBLE:
      return true;
    default:
      return false;
  }
}

bool vsphere_helper::IsVMDK(ObjectType::values type) { return type == ObjectType::VSPHERE_VMDK; }

}  // namespace Plugins
