// Reads a message record (one line of XML, see record.cc) back into a
// message. Never fails towards the caller: a text that is no valid record
// gives the fallback message, number 0, severity error, component "NONE",
// with the raw text as its one string parameter.
#pragma once

#include <sstream>
#include <string>

#include "messages/message.h"

struct soap_dom_element;

namespace gsoap_dom {
class parser;
}

namespace I18NMessage {

class MessageParser {
 public:
  // Deepest chain of nested messages read; a deeper record gives the
  // fallback message, so hostile records cannot exhaust the stack.
  static constexpr int kMaxNesting = 64;
  // Parses on one context before it is replaced.
  static constexpr unsigned int kParsesPerContext = 10000;

  MessageParser();
  virtual ~MessageParser();
  MessageParser(const MessageParser&) = delete;
  MessageParser& operator=(const MessageParser&) = delete;

  // A new message owned by the caller; never null.
  Message* FromString(const std::string& text);
  // A new message from an "M" element, or null.
  Message* ParseMessage(soap_dom_element& element);
  // A new parameter from a "P" element, or null.
  Parameter* ParseParam(soap_dom_element& element);
  // The fallback message for a text that is no valid record.
  Message* dummy(const std::string& text);

  void recreate_gsoap_xml_parser();
  void delete_gsoap_xml_parser();

  unsigned int GetParseCount() const { return m_parseCount; }

 private:
  Message* ParseMessage(soap_dom_element& element, int depth);
  Parameter* ParseParam(soap_dom_element& element, int depth);

  unsigned int m_parseCount;
  gsoap_dom::parser* m_context;
  // The record being read; one stream for every parse, as making a stream
  // costs about as much as reading a short record.
  std::istringstream m_input;
};

}  // namespace I18NMessage
