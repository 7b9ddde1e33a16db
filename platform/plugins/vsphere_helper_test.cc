/*
 * Tests of vsphere_helper. They check which characters get escaped, that malformed escapes pass
 * through decoding unchanged, that every byte value round-trips, and which object types count as
 * virtual machines or disks.
 */
#include "platform/plugins/vsphere_helper.h"

#include <string>

#include "gtest/gtest.h"

namespace {

using Plugins::vsphere_helper;

std::string Encoded(const std::string& in) {
  std::string out;
  vsphere_helper::encode_name(in, out);
  return out;
}

std::string Decoded(const std::string& in) {
  std::string out;
  vsphere_helper::decode_name(in, out);
  return out;
}

TEST(VsphereNames, EncodeEscapesWhatWouldSplitOrMatch) {
  EXPECT_EQ(Encoded("web 01"), "web 01");
  // Each special character turns into '%' and its uppercase hex value; the '%' itself becomes %25,
  // so decoding cannot misread it.
  EXPECT_EQ(Encoded("a/b\\c;d*e%f"), "a%2Fb%5Cc%3Bd%2Ae%25f");
  EXPECT_EQ(Encoded("**"), "%2A%2A");  // never the recurse marker
  EXPECT_EQ(Encoded(std::string("t\0\n\x7f", 4)), "t%00%0A%7F");
  // Characters outside the encoder's set stay as they are, even ones that other wildcard syntaxes
  // use.
  EXPECT_EQ(Encoded("?:[]"), "?:[]");
}

TEST(VsphereNames, DecodeKeepsWhatIsNoEscape) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a%2Fb", "a/b"}, {"%2a", "*"}, {"%", "%"}, {"a%z", "a%z"}, {"a%zz", "a%zz"}, {"%4", "%4"}, {"%%25", "%%"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(c.in), c.out) << c.in;
  std::string same = "x%2Fy";
  // The output string is also the input here, so decode_name must read in before it assigns out.
  vsphere_helper::decode_name(same, same);  // in and out may be one string
  EXPECT_EQ(same, "x/y");
}

TEST(VsphereNames, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Decoded(Encoded(one)), one) << b;
    // Four copies of the byte between letters check that escapes next to each other and next to
    // plain text decode correctly.
    const std::string run = "v" + std::string(4, static_cast<char>(b)) + "m";
    EXPECT_EQ(Decoded(Encoded(run)), run) << b;
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Decoded(Encoded(all)), all);
}

TEST(VSphereHelper, VirtualMachinesAndDisks) {
  for (ObjectType::values vm : {ObjectType::VSPHERE_VM, ObjectType::VSPHERE_VM_TEMPLATE,
                                ObjectType::VSPHERE_VM_INCOMPLETE, ObjectType::VSPHERE_VM_INACCESSIBLE}) {
    EXPECT_TRUE(vsphere_helper::IsVM(vm)) << vm;
    EXPECT_FALSE(vsphere_helper::IsVMDK(vm)) << vm;
  }
  EXPECT_TRUE(vsphere_helper::IsVMDK(ObjectType::VSPHERE_VMDK));
  EXPECT_FALSE(vsphere_helper::IsVM(ObjectType::VSPHERE_VMDK));
  for (ObjectType::values other : {ObjectType::VSPHERE_GROUP, ObjectType::VSPHERE_VM_FOLDER,
                                   ObjectType::VSPHERE_RESOURCE_POOL, ObjectType::UNKNOWN}) {
    EXPECT_FALSE(vsphere_helper::IsVM(other)) << other;
    EXPECT_FALSE(vsphere_helper::IsVMDK(other)) << other;
  }
}

}  // namespace
