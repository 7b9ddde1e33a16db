// The message record: one line of XML per message.
#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <string_view>

#include "messages/message.h"
#include "platform/ccl/ccl_string.h"
#include "platform/trace/trace.h"

namespace I18NMessage {

// On an M element "T" is the time, and on a P element the same letter is the parameter type.
const char* const Message::TAG_MSG = "M";
const char* const Message::TAG_MSG_CLOSE = "</M>";
const char* const Message::TAG_PARAMS = "PS";
const char* const Message::TAG_PARAMS_OPEN = "<PS>";
const char* const Message::TAG_PARAMS_CLOSE = "</PS>";
const char* const Message::TAG_PARAM = "P";
const char* const Message::TAG_PARAM_CLOSE = "</P>";
const char* const Message::TAG_MESSAGES = "MS";
const char* const Message::TAG_MESSAGES_CLOSE = "</MS>";
const char* const Message::ATTR_ID = "ID";
const char* const Message::ATTR_ORIGIN = "O";
const char* const Message::ATTR_COMPONENT = "C";
const char* const Message::ATTR_SEVERITY = "S";
const char* const Message::ATTR_TIME = "T";
const char* const Message::ATTR_TYPE = "T";
const char* const Message::ATTR_USERNAME = "U";
const char* const Message::ATTR_FUNCTION = "F";
const char* const Message::ITEM_OPEN_XML = "<";
const char* const Message::ITEM_SPACE = " ";
const char* const Message::ITEM_EQUALS = "=\"";
const char* const Message::ITEM_CLOSE_XML_QUOTE = "\">";
const char* const Message::ITEM_CLOSE_XML = ">";
const char* const Message::ITEM_STRING = "=\"%s\" ";
const char* const Message::ITEM_CHARACTER = "=\"%c\" ";
const char* const Message::ITEM_INTEGER = "=\"%d\" ";

namespace {

// Control characters below 0x20, DEL and the five XML markup characters.
bool NeedsEscape(char c) {
  auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'';
}

// Every value goes through the class library's escaping, so no value can
// break the record. Line breaks are left as they are: the record drops them
// afterwards, while the element embedded in a parameter keeps them. A NUL is
// dropped: XML has no reference for it, and the parser would end the value
// there. Most values hold nothing to escape and are copied as they are.
void AppendEscaped(std::string& out, std::string_view value) {
  if (std::none_of(value.begin(), value.end(), NeedsEscape)) {
    out.append(value);
    return;
  }
  // Built with an explicit length of 3 because a plain literal would end at the NUL.
  constexpr std::string_view kBreaks("\r\n\0", 3);
  // Each run up to the next CR, LF or NUL is escaped, CR and LF are copied as they are, and NUL is
  // skipped. For example, "o\0\r\n\0x" gives "o\r\nx", and GetString later turns that into "ox".
  while (!value.empty()) {
    size_t brk = value.find_first_of(kBreaks);
    std::string_view run = value.substr(0, brk);
    if (!run.empty()) out += qvccl::string::xml_escape(std::string(run));
    if (brk == std::string_view::npos) break;
    if (value[brk] != '\0') out += value[brk];
    value.remove_prefix(brk + 1);
  }
}

// A value made only of whitespace gives an empty view, so "   " is written as an empty element.
std::string_view TrimWhitespace(std::string_view value) {
  const std::string_view set = qvccl::string::WHITESPACE;
  size_t first = value.find_first_not_of(set);
  if (first == std::string_view::npos) return std::string_view();
  size_t last = value.find_last_not_of(set);
  return value.substr(first, last - first + 1);
}

void AppendInt(std::string& out, int value) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Writes a leading blank, then name="value" with the value escaped.
void AppendAttribute(std::string& out, const char* name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendEscaped(out, value);
  out += '"';
}

void TraceResult(const char* function, const std::string& result) {
  QVTRACE(csl::tMESSAGE, "%s: exit [%s]", function, result.c_str());
}

}  // namespace

// ---- Parameter ----

std::string Parameter::GetXMLHeader() const {
  std::string out;
  out += Message::ITEM_OPEN_XML;
  out += Message::TAG_PARAM;
  out += Message::ITEM_SPACE;
  out += Message::ATTR_TYPE;
  out += Message::ITEM_EQUALS;
  AppendInt(out, m_type);
  out += Message::ITEM_CLOSE_XML_QUOTE;
  return out;
}

std::string Parameter::GetXMLFooter() const { return Message::TAG_PARAM_CLOSE; }

// A nested message is written as its full element without a line end. Otherwise the value is
// trimmed and escaped, so " 7 " is written as 7.
void Parameter::AppendElement(std::string& out) const {
  out += "<P T=\"";
  AppendInt(out, m_type);
  out += "\">";
  if (m_message) {
    m_message->AppendElement(out);
  } else {
    AppendEscaped(out, TrimWhitespace(m_value));
  }
  out += Message::TAG_PARAM_CLOSE;
}

std::string Parameter::GetString() const {
  std::string out;
  AppendElement(out);
  return out;
}

// Unlike the base class, this goes through the nested message's GetString, so the nested record
// keeps its trailing line end inside the P element. It gives an empty string when there is no
// nested message.
std::string MessageParameter::GetString() const {
  if (!m_message) return std::string();
  return GetXMLHeader() + m_message->GetString() + GetXMLFooter();
}

// ---- Message ----

void Message::AppendHeader(std::string& out) const {
  // ID, S and T are always written. O, C, U and F are written only when they are non-empty, and
  // always in this order.
  out += "<M ID=\"";
  AppendInt(out, m_id);
  out += '"';
  if (!m_origin.empty()) AppendAttribute(out, ATTR_ORIGIN, m_origin);
  if (!m_component.empty()) AppendAttribute(out, ATTR_COMPONENT, m_component);
  out += " S=\"";
  // The goldens show that severity 9, which is out of range, is written as "I".
  out += ToSeverityChar(m_severity);
  out += "\" T=\"";
  AppendEscaped(out, m_time.ToString());
  out += '"';
  if (!m_user.empty()) AppendAttribute(out, ATTR_USERNAME, m_user);
  if (!m_function.empty()) AppendAttribute(out, ATTR_FUNCTION, m_function);
  out += '>';
}

void Message::AppendParameters(std::string& out) const {
  // A message with no parameters has no PS element at all.
  if (m_parameters.empty()) return;
  out += TAG_PARAMS_OPEN;
  for (const Parameter& p : m_parameters) p.AppendElement(out);
  out += TAG_PARAMS_CLOSE;
}

void Message::AppendChildren(std::string& out) const {
  if (m_children.empty()) return;
  out += "<MS>";
  for (const Message& child : m_children) child.AppendElement(out);
  out += TAG_MESSAGES_CLOSE;
}

void Message::AppendElement(std::string& out) const {
  // With tracing on, the same text is built through the Create* methods, so that each part is
  // traced as it is built.
  if (csl::QVTrace::IsOn(csl::tMESSAGE)) {
    out += CreateMessageHeader();
    out += CreateParameterElement();
    out += CreateChildMsgElement();
  } else {
    AppendHeader(out);
    AppendParameters(out);
    AppendChildren(out);
  }
  out += TAG_MSG_CLOSE;
}

std::string Message::CreateMessageHeader() const {
  QVTRACE(csl::tMESSAGE, "CreateMessageHeader: enter");
  std::string out;
  AppendHeader(out);
  TraceResult("CreateMessageHeader", out);
  return out;
}

std::string Message::CreateParameterElement() const {
  QVTRACE(csl::tMESSAGE, "CreateParameterElement: enter");
  std::string out;
  AppendParameters(out);
  TraceResult("CreateParameterElement", out);
  return out;
}

std::string Message::CreateChildMsgElement() const {
  QVTRACE(csl::tMESSAGE, "CreateChildMsgElement: enter");
  std::string out;
  AppendChildren(out);
  TraceResult("CreateChildMsgElement", out);
  return out;
}

std::string Message::CreateMessageFooter() const { return TAG_MSG_CLOSE; }

std::string Message::CreateMessageElement() const {
  std::string out;
  AppendElement(out);
  return out;
}

std::string Message::GetString() const {
  std::string out;
  out.reserve(256);
  AppendElement(out);
  // Records are one line, whatever the values hold.
  std::erase(out, '\n');
  std::erase(out, '\r');
  out += '\n';
  return out;
}

// The pointer stays valid until the next call or until the message is destroyed.
const char* Message::GetStringBuffer() {
  m_buffer = GetString();
  return m_buffer.c_str();
}

std::string Message::GetStringForMessageParam() { return CreateMessageElement(); }

// The record of Message() with the number and parameters.
static std::string XmlOf(int id, std::initializer_list<Parameter*> parameters) {
  Message m;
  m.SetId(id);
  for (Parameter* p : parameters) m.AddParameter(p);
  return m.GetString();
}

std::string Message::GetXML(int id) { return XmlOf(id, {}); }

// The pointers refer to this function's by-value parameters, which live until XmlOf returns.
std::string Message::GetXML(int id, Parameter p1) { return XmlOf(id, {&p1}); }

std::string Message::GetXML(int id, Parameter p1, Parameter p2) { return XmlOf(id, {&p1, &p2}); }

std::string Message::GetXML(int id, Parameter p1, Parameter p2, Parameter p3) { return XmlOf(id, {&p1, &p2, &p3}); }

std::string Message::GetXML(int id, Parameter p1, Parameter p2, Parameter p3, Parameter p4) {
  return XmlOf(id, {&p1, &p2, &p3, &p4});
}

}  // namespace I18NMessage
