#include "messages/message_parser.h"

#include <cstring>
#include <memory>
#include <sstream>

#include "platform/ccl/ccl_string.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"
#include "soap/gsoap_dom.h"

namespace I18NMessage {

namespace {

constexpr int kParserMode = 0x2100000;  // UTF-8 strings, DOM tree

bool Named(const char* name, const char* wanted) { return name != nullptr && std::strcmp(name, wanted) == 0; }

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

void TraceExit(const char* function, const char* why) {
  QVTRACE(csl::tMESSAGE, "%s: exit %s", function, why);
}

}  // namespace

MessageParser::MessageParser() : m_parseCount(0), m_context(nullptr) { recreate_gsoap_xml_parser(); }

MessageParser::~MessageParser() { delete_gsoap_xml_parser(); }

void MessageParser::recreate_gsoap_xml_parser() {
  delete_gsoap_xml_parser();
  m_context = new gsoap_dom::parser(kParserMode);
  soap_begin(m_context);
  m_parseCount = 0;
}

void MessageParser::delete_gsoap_xml_parser() {
  if (m_context == nullptr) return;
  soap_delete(m_context, nullptr);
  soap_end(m_context);
  soap_done(m_context);
  delete m_context;
  m_context = nullptr;
}

Message* MessageParser::FromString(const std::string& text) {
  QVTRACE(csl::tMESSAGE, "FromString: enter xml[%s]", text.c_str());
  // A record is XML text, which never starts with byte 0x1F. The SOAP
  // runtime would take such a text for a gzip stream, and when it does not
  // inflate, the next one on this context loses the first's inflate state.
  if (!text.empty() && text[0] == '\x1f') return dummy(text);
  Message* message = nullptr;
  try {
    soap_dom_element root(m_context);
    soap_begin(m_context);
    ++m_parseCount;
    m_input.clear();
    m_input.str(text);
    m_input >> root;
    if (m_context->error == SOAP_OK) message = ParseMessage(root, 0);
  } catch (...) {
    delete message;
    message = nullptr;
  }
  // The message owns copies of everything it took from the tree: release
  // the tree now rather than letting thousands of them pile up in the
  // context until it is replaced. The reader's own bookkeeping (its id and
  // pointer tables, cleared at a fixed cost of some 50 kB each time) is
  // left for the next parse's soap_begin, which clears it anyway.
  soap_destroy(m_context);
  soap_dealloc(m_context, nullptr);
  m_input.str(std::string());
  if (m_parseCount > kParsesPerContext) recreate_gsoap_xml_parser();
  return message ? message : dummy(text);
}

Message* MessageParser::dummy(const std::string& text) {
  auto* message = new Message();
  message->SetId(0);
  message->SetSeverity(SEVERITY_ERROR);
  message->SetComponent("NONE");
  Parameter raw(PARAM_STRING, text);
  message->AddParameter(&raw);
  return message;
}

Message* MessageParser::ParseMessage(soap_dom_element& element) { return ParseMessage(element, 0); }

Parameter* MessageParser::ParseParam(soap_dom_element& element) { return ParseParam(element, 0); }

Message* MessageParser::ParseMessage(soap_dom_element& element, int depth) {
  if (Empty(element.name) || element.atts == nullptr) {
    TraceExit("ParseMessage", "invalid node parameters");
    return nullptr;
  }
  if (!Named(element.name, Message::TAG_MSG)) return nullptr;
  std::unique_ptr<Message> message;
  try {
    message = std::make_unique<Message>();
    for (soap_dom_attribute* a = element.atts; a != nullptr; a = a->next) {
      // An empty value is still a value: the writer makes one from an
      // origin or user that held only line breaks.
      if (Empty(a->name) || a->text == nullptr) {
        TraceExit("ParseMessage", "invalid node attributes");
        return nullptr;
      }
      const char* name = a->name;
      if (Named(name, Message::ATTR_ID)) {
        message->SetId(safe::StringToInt32(a->text));
      } else if (Named(name, Message::ATTR_ORIGIN)) {
        message->SetOrigin(a->text);
      } else if (Named(name, Message::ATTR_COMPONENT)) {
        message->SetComponent(a->text);
      } else if (Named(name, Message::ATTR_FUNCTION)) {
        message->SetFunction(a->text);
      } else if (Named(name, Message::ATTR_USERNAME)) {
        message->SetUser(a->text);
      } else if (Named(name, Message::ATTR_SEVERITY)) {
        message->SetSeverity(Message::FromSeverityChar(a->text[0]));
      } else if (Named(name, Message::ATTR_TIME)) {
        message->SetTime(MessageTime(a->text));
      }
    }
    if (message->GetId() == 0) return nullptr;
    for (gsoap_dom::dom_sibling_iterator child(element.elts); !child.last(); child.next()) {
      soap_dom_element* e = child.get();
      if (Empty(e->name)) {
        TraceExit("ParseMessage", "invalid node element");
        return nullptr;
      }
      if (!Named(e->name, Message::TAG_PARAMS)) continue;
      for (gsoap_dom::dom_sibling_iterator p(e->elts); !p.last(); p.next()) {
        std::unique_ptr<Parameter> parameter(ParseParam(*p.get(), depth));
        if (!parameter) return nullptr;
        message->AddParameter(parameter.get());
      }
    }
    return message.release();
  } catch (...) {
    TraceExit("ParseMessage", "Exit on exception");
    return nullptr;
  }
}

Parameter* MessageParser::ParseParam(soap_dom_element& element, int depth) {
  if (!Named(element.name, Message::TAG_PARAM)) return nullptr;
  try {
    auto parameter = std::make_unique<Parameter>();
    for (soap_dom_attribute* a = element.atts; a != nullptr; a = a->next) {
      if (Named(a->name, Message::ATTR_TYPE)) {
        parameter->SetType(static_cast<ParameterType>(safe::StringToInt32(a->text ? a->text : "")));
      }
    }
    if (parameter->GetType() == PARAM_MESSAGE) {
      gsoap_dom::dom_sibling_iterator child(element.elts);
      if (child.last()) return parameter.release();
      if (depth >= kMaxNesting) {
        TraceExit("ParseParam", "nested too deep");
        return nullptr;
      }
      std::unique_ptr<Message> nested(ParseMessage(*child.get(), depth + 1));
      if (!nested) return nullptr;
      if (child.next() != nullptr) return nullptr;  // a second element
      return new MessageParameter(nested.get());
    }
    std::string value = qvccl::string::xml_unescape(element.text ? element.text : "");
    qvccl::string::crop_both(value, qvccl::string::WHITESPACE);
    parameter->SetValue(value);
    return parameter.release();
  } catch (...) {
    TraceExit("ParseParam", "Exit on exception");
    return nullptr;
  }
}

}  // namespace I18NMessage
