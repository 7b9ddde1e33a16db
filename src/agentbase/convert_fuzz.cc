// Texts that arrive from files and the network: times, times of day,
// hexadecimal blobs and retention names. Any bytes must be read without a
// crash, and whatever time is read must print as one of the two lengths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agentbase/convert.h"
#include "agentbase/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const isotime t = zoze::to_isotime(text);
  const std::string iso = zoze::to_str(t, false);
  const std::string fileName = zoze::to_str(t, true);
  if (iso.size() != 28 || (fileName.size() != 21 && fileName != zoze::BAD_TIME_FILENAME)) std::abort();

  try {
    const zoze::daytime_t d = zoze::to_daytime_t(text);
    (void)zoze::to_str(d);
  } catch (const zoze::VAZurarException& e) {
    if (e.code != -1) std::abort();
  }

  const std::string bytes = zoze::dehexify(text);
  if (bytes.size() != size / 2) std::abort();
  if (zoze::hexify(bytes).size() != bytes.size() * 2) std::abort();

  (void)zoze::isValidRetentionName(text);
  (void)zoze::to_bool(text);
  return 0;
}
