// Catalog formats and record values are outside input: escaping must
// round-trip and formatting must never read a missing argument.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (qvccl::string::xml_unescape(qvccl::string::xml_escape(text)) != text) std::abort();
  (void)qvccl::string::xml_unescape(text);
  (void)qvccl::string::sprintfSafe(text, std::string("value"));
  (void)qvccl::string::sprintfSafe(text, 1.5);
  (void)qvccl::string::sprintfSafe(text, 42LL);
  (void)qvccl::string::tokenize(text, ",/ ");
  (void)qvccl::FilenameHelper::squeeze(text, "");
  return 0;
}
