// Text forms of the values that the agent's data classes carry: times, times
// of day, flags and numbers, as they travel in XML, keyed configuration
// files, record files and file names; the texts of an invalid time; and the
// validity checks of retention names and compression levels. Stateless.
#pragma once

#include <cstdint>
#include <string>

#include "enums/enum.h"
#include "platform/client/isotime.h"

namespace zoze {

// A time of day.
struct daytime_t {
  int32_t hour;
  int32_t minute;
  friend bool operator==(const daytime_t&, const daytime_t&) = default;
};

// An invalid time in ISO form (28 characters).
inline constexpr char BAD_TIME[] = "0000-00-00T00:00:00.00+00:00";
// The same without hundredths (25 characters); only recognised when read.
inline constexpr char BAD_TIME_SHORT[] = "0000-00-00T00:00:00+00:00";
// An invalid time in file-name form: 20 zeros, one shorter than a valid one.
inline constexpr char BAD_TIME_FILENAME[] = "00000000000000000000";

std::string to_str(int value);           // "%d"
std::string to_str(unsigned int value);  // "%u"
std::string to_str(double value);        // "%g"
std::string to_str(bool value);          // "true" / "false"
std::string to_str(const std::string& value);
// The text itself (not the flag a pointer would otherwise convert to).
std::string to_str(const char* value);
std::string to_str(const daytime_t& value);  // "HH:MM"
// ISO form "2024-03-05T07:08:09.10+01:00" (28 characters), or with
// fileNameForm "2024030507080910+0100" (21). An invalid time (dat_isvalid)
// gives BAD_TIME or BAD_TIME_FILENAME. The two finer sub-second fields are
// checked but not written.
std::string to_str(const isotime& value, bool fileNameForm);

// Reads the 28-character ISO form, or the 25-character one without
// hundredths. Separators are not checked and fields not range-checked (a
// time read here may still print as BAD_TIME); every other text, BAD_TIME
// and BAD_TIME_SHORT included, gives the all-zero time. A non-zero zone
// offset gives a time with zone, offset 0 one without.
isotime to_isotime(const std::string& text);
// "H:M": hour before the first colon, minute after it; "" gives 00:00. A text
// without a colon throws VAZurarException -1 (UNKNOWN_ERROR).
daytime_t to_daytime_t(const std::string& text);
// True only for "true" and "yes" in any letter case.
bool to_bool(const std::string& text);

// Hexadecimal text of the bytes, lower-case digits.
std::string hexify(const std::string& bytes);
// The bytes of a hexadecimal text: half the text's length (an odd last digit
// is dropped). Decoding stops at the first pair that is not two hexadecimal
// digits; the bytes from there on stay 0.
std::string dehexify(const std::string& text);

// The current local time with its zone, from the client library's clock.
isotime now();

// Whether the name uses only ASCII letters, digits, '_' and '-' (the empty
// name is valid).
bool isValidRetentionName(const std::string& name);
// False only for the unset value (CompressionLevelType::UNKNOWN, 10).
bool isValidCompressionLevel(const CompressionLevelType::values& level);
// Replaces an unset level by FASTER; returns whether it was valid before.
bool updateCompressionLevelToValid(CompressionLevelType::values* level);

}  // namespace zoze
