// Percent-style escaping of chosen characters: each byte of the encoder's set,
// and the escape character itself, is written as the escape character and
// two upper-case hexadecimal digits ("a/b%" -> "a%2Fb%25"). Decoding turns
// the escape character and two hexadecimal digits (either case) back into
// the byte and keeps everything else, a stray escape character included; it
// never fails. decode(encode(x, e), e) == x for every byte string x.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

namespace qvccl {

class CharacterEncoder {
 public:
  // Path separators, drive and list separators, wildcards, quotes and line
  // ends: what must not appear raw in a name that is stored or joined.
  static constexpr std::string_view DEFAULT_CHARS_TO_ENCODE = "%/\\:;,*?\"<>|\t\r\n";
  // Characters that a virtual machine's name keeps escaped.
  static constexpr std::string_view VMNAME_CHARS_TO_ENCODE = "%/\\";

  // chars may hold any bytes, NUL included.
  explicit CharacterEncoder(std::string_view chars);

  std::string encode(const std::string& text, char escape = '%') const;
  // Undoes any encoder's encode with the same escape character.
  static std::string decode(const std::string& text, char escape = '%');

 private:
  std::bitset<256> set_;
};

}  // namespace qvccl
