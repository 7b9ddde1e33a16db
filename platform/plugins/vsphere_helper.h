// Names of vSphere inventory objects in selection paths.
#pragma once

#include <string>

#include "enums/enum.h"

namespace Plugins {

class vsphere_helper {
 public:
  // The encoded form of an inventory name: '%', '/', '\', ';', '*' and the
  // control characters as '%' and two hexadecimal digits, so that the name
  // is one level of a path, never holds the ';' that ends a VM's identifier
  // and never reads as a wildcard or the recurse marker.
  static void encode_name(const std::string& in, std::string& out);
  // The display form: every '%' with two hexadecimal digits becomes the
  // byte; any other '%' stays as it is.
  static void decode_name(const std::string& in, std::string& out);
  // A virtual machine: VSPHERE_VM and its template, incomplete and
  // inaccessible forms.
  static bool IsVM(ObjectType::values type);
  // A virtual disk: VSPHERE_VMDK.
  static bool IsVMDK(ObjectType::values type);
};

}  // namespace Plugins
