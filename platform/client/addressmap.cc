/*
 * Turns the map into the header, one percent-escaped, tab-separated line per key and a closing CRC
 * line, and reads that text back; Load adds file-type and size checks before decoding, and Save
 * hands the encoded text to an atomic write.
 */
#include "platform/client/addressmap.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/client/crc.h"
#include "platform/client/percent.h"
#include "platform/client/sysfile.h"

namespace qvccl {
namespace {

constexpr const char* kHeader = "ADDRESSMAP 1\n";
// 4 MiB, the most Load will read.
constexpr size_t kMaxFile = 4 << 20;

std::string Escape(const std::string& text) { return csl::PercentEscape(text); }

bool Unescape(const std::string& text, std::string* out) { return csl::PercentUnescape(text, out, true); }

uint32_t Crc(const std::string& text) {
  crc_generator* g = crc_create(1);
  uint32_t crc = crc_calculate(g, text, 0);
  crc_destroy(g);
  return crc;
}

}  // namespace

std::string AddressMap::Encode() const {
  std::string out = kHeader;
  for (const auto& [key, addresses] : *this) {
    // Decode refuses an empty key, so such an entry is left out to keep the saved text readable.
    if (key.empty()) continue;
    out += Escape(key);
    for (const std::string& a : addresses) out += "\t" + Escape(a);
    out += "\n";
  }
  char crc[24];
  // The CRC covers the header and every line before the CRC line.
  std::snprintf(crc, sizeof crc, "CRC %08x\n", Crc(out));
  return out + crc;
}

bool AddressMap::Decode(const std::string& text) {
  clear();
  const std::string header = kHeader;
  // The last line: "CRC " and 8 hex digits.
  if (text.size() < header.size() + 13 || text.compare(0, header.size(), header) != 0 || text.back() != '\n') {
    return false;
  }
  // 13 bytes: "CRC ", eight hex digits and the line end; an empty map is 26 bytes in all.
  size_t crcLine = text.size() - 13;
  if (text.compare(crcLine, 4, "CRC ") != 0 || text[crcLine - 1] != '\n') return false;
  char want[16];
  std::snprintf(want, sizeof want, "%08x", Crc(text.substr(0, crcLine)));
  // The digits are compared as lower-case text, so upper-case hex is refused.
  if (text.compare(crcLine + 4, 8, want) != 0) return false;
  std::string body = text.substr(header.size(), crcLine - header.size());
  for (const std::string& line : string::split(body, '\n')) {
    // The body ends in a line end, so the split yields an empty last piece.
    if (line.empty()) continue;  // the piece after the last line end
    std::vector<std::string> fields = string::split(line, '\t');
    std::string key;
    if (!Unescape(fields[0], &key) || key.empty()) {
      // Every failure empties the map, so a failed decode never leaves part of a map behind.
      clear();
      return false;
    }
    std::vector<std::string> addresses;
    for (size_t i = 1; i < fields.size(); ++i) {
      std::string a;
      if (!Unescape(fields[i], &a)) {
        clear();
        return false;
      }
      addresses.push_back(a);
    }
    (*this)[key] = addresses;
  }
  return true;
}

bool AddressMap::Load(const std::string& path) {
  clear();
  struct stat st;
  // The size is checked before reading so a large or special file is never read in; it is checked
  // again after reading, since the file may have grown between the two.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxFile) {
    return false;
  }
  std::string text;
  if (!csl::ReadWholeFile(path, &text) || text.size() > kMaxFile) return false;
  return Decode(text);
}

int AddressMap::Save(const std::string& path) const { return csl::WriteFileAtomically(path, Encode()); }

}  // namespace qvccl
