/*
 * Converts the values the agent's data classes carry to and from text: integers, doubles, flags,
 * times of day and ISO times, plus hexadecimal forms of byte strings, the current time, and two
 * validity checks. The isotime writer and to_isotime form a round-trip pair. Writing uses a direct
 * digit loop unless the zone hours need more than two digits, in which case snprintf takes over.
 * Reading takes each field from a fixed position chosen by the text's length. No state is kept
 * between calls.
 */
#include "agentbase/convert.h"

#include <cstdio>
#include <cstdlib>
#include <locale>

#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "platform/ccl/ccl_string.h"
#include "platform/client/sysfile.h"
#include "platform/client/vstring.h"
#include "platform/safe/safe.h"

namespace zoze {

std::string to_str(int value) {
  // Sixteen characters hold the longest 32-bit value, "-2147483648", with its terminator.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", value);
  return buffer;
}

std::string to_str(unsigned int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%u", value);
  return buffer;
}

std::string to_str(double value) { return qvccl::string::format_string("%g", value); }

std::string to_str(bool value) { return value ? "true" : "false"; }

std::string to_str(const std::string& value) { return value; }

// A null pointer gives the empty text instead of reaching the std::string constructor.
std::string to_str(const char* value) { return value ? value : ""; }

// Each field is padded to at least two digits but not cut, so out-of-range values are written in
// full (the tests show -1 and 123 as "-1:123").
std::string to_str(const daytime_t& value) { return qvccl::string::format_string("%02d:%02d", value.hour, value.minute); }

std::string to_str(const isotime& t, bool fileNameForm) {
  // The placeholder's length depends on the form: 28 characters in ISO form, and 20 in file-name
  // form, one shorter than a valid file name.
  if (!dat_isvalid(&t)) return fileNameForm ? BAD_TIME_FILENAME : BAD_TIME;
  const int zone = iso_zone(t);
  const char sign = zone < 0 ? '-' : '+';
  // The zone is in minutes: -330 gives sign '-', 5 hours and 30 minutes.
  const int zoneHours = std::abs(zone) / 60;
  const int zoneMinutes = std::abs(zone) % 60;
  // The loop writes exactly `width` digits, so a zone hour count above 99 would lose its leading
  // digits; that case goes to snprintf instead.
  if (zoneHours <= 99) {
    // Every field fits its width in a valid time: the digits are written
    // directly, several times faster than the format below (one call per
    // catalog entry of a browse).
    const struct {
      int value;
      int width;
      char before;  // 0 for none
      bool always;  // written in the file-name form as well
    } fields[] = {{t.year, 4, 0, false},          {t.month, 2, '-', false},  {t.day, 2, '-', false},
                  {t.hour, 2, 'T', false},        {t.minute, 2, ':', false}, {t.second, 2, ':', false},
                  {t.centiseconds, 2, '.', false}, {zoneHours, 2, sign, true}, {zoneMinutes, 2, ':', false}};
    char out[32];
    char* p = out;
    // ISO form writes 20 digits and 8 separators (28 characters); file-name form writes only the
    // zone sign, giving 21. Both fit in out[32].
    for (const auto& f : fields) {
      if (f.before != 0 && (f.always || !fileNameForm)) *p++ = f.before;
      // Digits are filled from right to left: year 987 with width 4 sets p[3]='7', p[2]='8',
      // p[1]='9' and p[0]='0'.
      for (int i = f.width - 1, value = f.value; i >= 0; --i, value /= 10) p[i] = static_cast<char>('0' + value % 10);
      p += f.width;
    }
    // Built from the pointer range, so no terminator is needed in out.
    return std::string(out, p);
  }
  const char* format = fileNameForm ? "%04d%02d%02d%02d%02d%02d%02d%c%02d%02d"
                                    : "%04d-%02d-%02dT%02d:%02d:%02d.%02d%c%02d:%02d";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, format, t.year, t.month, t.day, t.hour, t.minute, t.second, t.centiseconds,
                sign, zoneHours, zoneMinutes);
  return buffer;
}

isotime to_isotime(const std::string& text) {
  isotime t = NULL_ISOTIME;
  const bool full = text.size() == 28;
  // Any other length, or either placeholder, returns the all-zero time untouched.
  if ((!full && text.size() != 25) || text == BAD_TIME || text == BAD_TIME_SHORT) return t;
  auto field = [&text](size_t at, size_t length) { return safe::StringToInt32(text.substr(at, length)); };
  // The field positions are the ISO ones; the characters between fields are never looked at.
  t.year = static_cast<int16_t>(field(0, 4));
  t.month = static_cast<uint8_t>(field(5, 2));
  t.day = static_cast<uint8_t>(field(8, 2));
  t.hour = static_cast<uint8_t>(field(11, 2));
  t.minute = static_cast<uint8_t>(field(14, 2));
  t.second = static_cast<uint8_t>(field(17, 2));
  t.centiseconds = full ? static_cast<uint8_t>(field(20, 2)) : 0;
  // The sign follows ".HH" in the long form. For "…09.10-05:30", text[22] is '-', 05*60+30 is 330,
  // and the zone becomes -330.
  const size_t zoneAt = full ? 22 : 19;
  // Two characters each, so the offset stays far from overflow.
  int zone = field(zoneAt + 1, 2) * 60 + field(zoneAt + 4, 2);
  if (text[zoneAt] == '-') zone = -zone;
  // Only the low 12 bits decide, so 0 and an offset like 68:16 (4096 minutes) both give a UTC time
  // with offset 0.
  const bool hasZone = (zone & 0x0fff) != 0;
  iso_set_zone(&t, hasZone ? ISO_TYPE_LOCAL : ISO_TYPE_UTC, hasZone ? zone : 0);
  return t;
}

daytime_t to_daytime_t(const std::string& text) {
  if (text.empty()) return daytime_t{0, 0};
  const size_t colon = text.find(':');
  if (colon == std::string::npos) throw QVTRACE_THROW(VAZurarException(-Status::UNKNOWN_ERROR));
  // The minute is read from everything after the first colon; the tests show "23:59:30" giving 59.
  return daytime_t{safe::StringToInt32(text.substr(0, colon)), safe::StringToInt32(text.substr(colon + 1))};
}

bool to_bool(const std::string& text) {
  // Letter case is folded in the classic locale, so the result does not depend on the process
  // locale.
  const std::locale& classic = std::locale::classic();
  std::string lower = text;
  for (char& c : lower) c = std::tolower(c, classic);
  // The match is exact, with no trimming: " true" is false.
  return lower == "true" || lower == "yes";
}

std::string hexify(const std::string& bytes) {
  // There is one spare character beyond the two digits per byte, which the resize below removes.
  std::string text(bytes.size() * 2 + 1, '\0');
  tq_hexify(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text.data());
  text.resize(bytes.size() * 2);
  return text;
}

std::string dehexify(const std::string& text) {
  // The output size is half the text's length, rounded down, which also bounds how much the
  // decoder writes.
  std::string bytes(text.size() / 2, '\0');
  tq_dehexify(text.c_str(), reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
  return bytes;
}

isotime now() {
  isotime t = NULL_ISOTIME;
  sys_sys2iso(nullptr, &t);
  return t;
}

bool isValidRetentionName(const std::string& name) {
  static constexpr char kAllowed[] = "0123456789_-abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The name is valid when the allowed-character span covers all of it, so the empty name passes.
  return VString(name).SpanIncluding(kAllowed).size() == name.size();
}

bool isValidCompressionLevel(const CompressionLevelType::values& level) { return level != CompressionLevelType::UNKNOWN; }

bool updateCompressionLevelToValid(CompressionLevelType::values* level) {
  if (level == nullptr) return false;
  const bool valid = isValidCompressionLevel(*level);
  // Only UNKNOWN is replaced; every other value, even one outside the named constants, is kept.
  if (!valid) *level = CompressionLevelType::FASTER;
  return valid;
}

}  // namespace zoze
