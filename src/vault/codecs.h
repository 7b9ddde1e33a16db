// String codecs: the '^' escaping of values in job configuration files, and
// the '%' escaping of the common class library's default character set
// (offered to the agent's programs).
#pragma once

#include <string>

namespace zoze {

struct TQCEncodeString {
  std::string operator()(const std::string& text) const;
};
struct TQCDecodeString {
  std::string operator()(const std::string& text) const;
};
struct EncodeString {
  std::string operator()(const std::string& text) const;
};
struct DecodeString {
  std::string operator()(const std::string& text) const;
};

}  // namespace zoze
