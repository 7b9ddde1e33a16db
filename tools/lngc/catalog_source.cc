/*
 * Turns catalog source text into a CatalogSource, writes that as a binary catalog, and reads a
 * binary catalog back as source text. ParseSource stops at the first bad line. WriteCatalog writes
 * the fields in a fixed order through VBinaryStream. DumpCatalog goes through the message
 * library's own reader. Escape and Unescape undo each other for the four escapes, so a dump parses
 * back to the same catalog.
 */
#include "tools/lngc/catalog_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "messages/catalog.h"
#include "platform/client/binarystream.h"
#include "platform/client/verror.h"

namespace lngc {

namespace {

// WriteText stores every length in 16 bits, so no text may be longer than this.
constexpr size_t kMaxText = 0xFFFF;

// Fails on a backslash at the very end or any escape other than t, n, r and backslash. It also
// fails on a result over kMaxText or one holding a zero byte. The source characters a, backslash,
// t, b come out as a, tab, b.
bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: return false;
    }
  }
  return out.size() <= kMaxText && out.find('\0') == std::string::npos;
}

// Splits at no more than count-1 tabs, and the rest of the line, tabs included, becomes the last
// field. With count 2, "1<tab>x<tab>y" gives "1" and "x<tab>y". A line with no tab gives a single
// field, which callers refuse by size.
std::vector<std::string> Fields(const std::string& line, size_t count) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() + 1 < count) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string::npos) break;
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  fields.push_back(line.substr(start));
  return fields;
}

// Accepts only plain digits, with no sign or blanks. The six-digit cap keeps value below 1000000,
// so it cannot overflow before the limit check.
bool ReadNumber(const std::string& text, unsigned long limit, unsigned long& value) {
  if (text.empty() || text.size() > 6) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value <= limit;
}

void WriteText(VBinaryStream& out, const std::string& text) {
  out.WriteInt16(static_cast<unsigned short>(text.size()));
  out.WriteBytes(text.data(), static_cast<unsigned int>(text.size()));
}

}  // namespace

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

bool ParseSource(std::istream& in, CatalogSource& source, std::string& error) {
  source = CatalogSource();
  std::set<unsigned long> numbers;
  std::set<std::string> keys;
  std::string line;
  // n counts every line, blank and comment lines too, so the numbers in errors match the file.
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(n) + ": " + why;
      return false;
    };
    if (line[0] == '@') {
      // Only @format takes three fields; on other header lines a further tab stays inside the
      // value. An @format line with one tab gives two fields and is refused below as an unknown
      // header.
      const std::vector<std::string> f = Fields(line, line.compare(0, 8, "@format\t") == 0 ? 3 : 2);
      std::string value;
      if (f.size() < 2 || !Unescape(f.back(), value)) return fail("malformed header line");
      if (f[0] == "@version") {
        unsigned long v = 0;
        // Zero is refused, and the six-digit cap makes 999999 the largest version.
        if (!ReadNumber(f[1], 0xFFFFFFFFul, v) || v == 0) return fail("version must be a number above 0");
        source.version = static_cast<unsigned int>(v);
      } else if (f[0] == "@language") {
        source.languageId = value;
      } else if (f[0] == "@name") {
        source.displayName = value;
      } else if (f[0] == "@text") {
        source.thirdText = value;
      } else if (f[0] == "@format" && f.size() == 3) {
        std::string key;
        // WriteCatalog writes LNG_FORMAT_END after the format list, so that text cannot also be a
        // key.
        if (!Unescape(f[1], key) || key.empty() || key == I18NTranslation::LNG_FORMAT_END) return fail("bad format key");
        if (!keys.insert(key).second) return fail("format key " + key + " given twice");
        source.formats.emplace_back(key, value);
      } else {
        return fail("unknown header " + f[0]);
      }
      continue;
    }
    const std::vector<std::string> f = Fields(line, 2);
    unsigned long number = 0;
    std::string text;
    if (f.size() != 2 || !ReadNumber(f[0], 0xFFFF, number)) return fail("expected a number 0 to 65535, a tab and a template");
    if (!Unescape(f[1], text)) return fail("bad escape, zero byte or template too long");
    // Messages are kept in file order; DumpCatalog lists them by number.
    if (!numbers.insert(number).second) return fail("message " + f[0] + " given twice");
    source.messages.emplace_back(static_cast<unsigned short>(number), text);
  }
  if (source.languageId.empty()) {
    error = "no @language";
    return false;
  }
  // This is checked after the loop because @version may come after the @format lines.
  if (source.version <= 1 && !source.formats.empty()) {
    error = "formats need version 2 or later";
    return false;
  }
  return true;
}

bool WriteCatalog(const CatalogSource& source, const std::string& path, std::string& error) {
  VBinaryStream out;
  if (!out.Open(path, VBinaryStream::WRITE)) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  bool failed = false;
  try {
    // The order is version, language, name, then either the third text or the key/value pairs
    // closed by LNG_FORMAT_END, then a zero, then each message as number and text.
    out.WriteInt32(source.version, 4);
    WriteText(out, source.languageId);
    WriteText(out, source.displayName);
    if (source.version <= 1) {
      WriteText(out, source.thirdText);
    } else {
      for (const auto& [key, value] : source.formats) {
        WriteText(out, key);
        WriteText(out, value);
      }
      WriteText(out, I18NTranslation::LNG_FORMAT_END);
    }
    out.WriteInt16(0);  // reserved
    for (const auto& [number, text] : source.messages) {
      out.WriteInt16(number);
      WriteText(out, text);
    }
  } catch (const VError& e) {
    // The stream's error is kept, and a failing Close below does not overwrite it.
    error = e.GetText().c_str();
    failed = true;
  }
  if (out.Close() < 0 && !failed) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    failed = true;
  }
  if (!failed) return true;
  // A cut catalog would still read as one (up to the cut) and, being newer
  // than its source, would not be built again.
  std::remove(path.c_str());
  return false;
}

bool DumpCatalog(const std::string& path, std::string& text, std::string& error) {
  // The file is opened only so that a missing or unreadable file reports errno before the reader
  // is used.
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
  } else {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  I18NTranslation::MessageLoader loader("");
  const I18NTranslation::MessageFileHeader header = loader.ReadHeader(path);
  // A version of 0 from the reader means the file is not a catalog, so a source text file given
  // here fails.
  if (header.version == 0) {
    error = path + " is no catalog";
    return false;
  }
  text = "@version\t" + std::to_string(header.version) + "\n";
  text += "@language\t" + Escape(header.info.languageId) + "\n";
  text += "@name\t" + Escape(header.info.displayName) + "\n";
  // @name is always printed, even when empty, while @text is printed only for the versions that
  // store it.
  if (header.version <= 1) text += "@text\t" + Escape(header.info.thirdText) + "\n";
  for (const auto& [key, value] : header.info.formats) text += "@format\t" + Escape(key) + "\t" + Escape(value) + "\n";
  I18NTranslation::MessageArray table;
  loader.ReadMessages(path, &table);
  // Stops at the table's capacity and never goes past 65535. Empty texts are skipped, so an empty
  // template is lost in a dump.
  for (unsigned int n = 0; n < table.capacity() && n <= 0xFFFF; ++n) {
    const std::string& t = table[static_cast<unsigned short>(n)];
    if (!t.empty()) text += std::to_string(n) + "\t" + Escape(t) + "\n";
  }
  return true;
}

}  // namespace lngc
