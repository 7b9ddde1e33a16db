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
  // Characters that a virtual machine's name keeps escaped: those that would
  // split it as a path or a selection ('/', '\\', ';', ':') and the control
  // characters.
  static constexpr std::string_view VMNAME_CHARS_TO_ENCODE{
      "%/\\;:\000\001\002\003\004\005\006\007\010\011\012\013\014\015\016\017"
      "\020\021\022\023\024\025\026\027\030\031\032\033\034\035\036\037\177",
      5 + 33};

  // chars may hold any bytes, NUL included.
  explicit CharacterEncoder(std::string_view chars);

  std::string encode(const std::string& text, char escape = '%') const;
  // Undoes any encoder's encode with the same escape character.
  static std::string decode(const std::string& text, char escape = '%');

 private:
  std::bitset<256> set_;
};

}  // namespace qvccl
