// Reversible escaping of values kept in keyed configuration files (job files
// use '^' as the escape character).
//
// Encoded form: the escape character, '"', ',', CR, LF and NUL are each
// written as the escape character followed by two upper-case hexadecimal
// digits of the byte ("^5E", "^22", "^2C", "^0D", "^0A", "^00"); every other
// byte is kept. So an encoded value can stand inside a quoted list item and
// on one line of a configuration file.
//
// Decoding turns the escape character and two hexadecimal digits (either
// case) back into the byte and keeps every other byte, including an escape
// character not followed by two digits; it never fails and never reads past
// the text. prs_decode_string(prs_encode_string(x, e), e) == x for every
// byte string x and escape character e.
#pragma once

#include <string>

std::string prs_encode_string(const std::string& text, char escape);
std::string prs_decode_string(const std::string& text, char escape);
