// List texts come from job, parameter and schedule files: reading any text
// must end, stay inside the text and never make items out of nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vault/paramlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* delimiter : {",", "; "}) {
    zoze::ParamList list(delimiter);
    size_t bytes = 0;
    for (const std::string& item : list.parse(text).items) bytes += item.size();
    if (bytes > text.size() || list.items.size() > text.size()) __builtin_trap();
    // What is written reads back to the same number of items unless an item
    // holds a quote (quotes are written as they are).
    if (text.find('"') == std::string::npos) {
      zoze::ParamList again(delimiter);
      if (again.parse(list.to_str(true)).items != list.items) __builtin_trap();
    }
  }
  return 0;
}
