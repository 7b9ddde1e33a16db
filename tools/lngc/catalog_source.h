// The readable source of a language catalog and its compilation into the
// binary ".lng" form read by messages/catalog.h.
//
// Source lines (a tab between fields; "#" starts a comment line):
//   @version  N               catalog version (default 2)
//   @language ID              language id, such as en-US
//   @name     TEXT            display name
//   @text     TEXT            third text (versions 0 and 1 only)
//   @format   KEY  VALUE      a named format (versions 2 and later)
//   NUMBER    TEMPLATE        one message, 0 to 65535
// Escapes in texts: \t \n \r \\.
#pragma once

#include <istream>
#include <string>
#include <utility>
#include <vector>

namespace lngc {

struct CatalogSource {
  unsigned int version = 2;
  std::string languageId;
  std::string displayName;
  std::string thirdText;
  std::vector<std::pair<std::string, std::string>> formats;
  std::vector<std::pair<unsigned short, std::string>> messages;
};

// False with "line N: why" for a malformed line, a duplicate number or key,
// a text that does not fit a catalog, or a missing language id.
bool ParseSource(std::istream& in, CatalogSource& source, std::string& error);
// Writes the binary catalog; false with the reason.
bool WriteCatalog(const CatalogSource& source, const std::string& path, std::string& error);
// Reads a catalog through the message library's reader and gives it back in
// source form (formats by key, messages by number); false when the file is
// no catalog.
bool DumpCatalog(const std::string& path, std::string& text, std::string& error);

std::string Escape(const std::string& text);

}  // namespace lngc
