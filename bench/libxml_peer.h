// libxml2 as the peer of the project's XML readers: its DOM of a text, read
// from memory with network access off.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

// The document, or null when the text is not well-formed; free it with
// xmlFreeDoc.
inline xmlDocPtr LibxmlRead(const std::string& text) {
  return xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", XML_PARSE_NONET);
}

// Parses the text into a DOM and drops it; false when it is not well-formed.
inline bool LibxmlParse(const std::string& text) {
  xmlDocPtr doc = LibxmlRead(text);
  xmlFreeDoc(doc);
  return doc != nullptr;
}
