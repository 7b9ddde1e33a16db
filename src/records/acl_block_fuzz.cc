// Any text either throws Block::Error or gives a block; a block that parses
// reads back from its ToString with the same ACL text and file-system type.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "records/acl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  csl::Unix::ACL::Block block;
  try {
    block.Parse(text);
  } catch (const csl::Unix::ACL::Block::Error&) {
    return 0;
  }
  const csl::Unix::ACL::Block again(block.ToString());
  if (again.acl != block.acl || again.fstype != block.fstype || again.format != "native" ||
      again.platform != "linux") {
    std::abort();
  }
  return 0;
}
