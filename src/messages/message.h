// Internationalised messages: a catalog number with typed parameters, a
// component, a severity and a time. A message is stored and sent as its
// one-line XML record (GetString); catalogs turn it into text elsewhere.
//
// The names, argument lists and the order of the virtual operations below
// are bound to by name from outside libraries: keep them.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "messages/message_time.h"

class VString;
class VBigInt;
class VError;

// Abstract text base of messages and parameters.
class StringContainer {
 public:
  virtual ~StringContainer() = default;
  virtual std::string GetString() const = 0;
};

namespace I18NMessage {

class Message;
class Logger;

// Written in records and log lines as its letter: D I W E F S.
enum MessageSeverity : int {
  SEVERITY_DEBUG = 0,
  SEVERITY_INFO = 1,
  SEVERITY_WARNING = 2,
  SEVERITY_ERROR = 3,
  SEVERITY_FATAL = 4,
  SEVERITY_SIXTH = 5,
};

// The code is written in the record as the parameter's "T" attribute.
enum ParameterType : int {
  PARAM_STRING = 0,
  PARAM_TIME = 1,
  PARAM_INT32 = 3,
  PARAM_DOUBLE = 4,
  PARAM_CATALOG = 5,  // value: number of another catalog message
  PARAM_MESSAGE = 6,  // owns a whole nested message; value stays empty
  PARAM_INT64 = 7,
};

// A typed message parameter held as text. Owns its nested message.
class Parameter : public StringContainer {
 public:
  Parameter();
  Parameter(ParameterType type, const std::string& value);
  Parameter(const char* text);
  Parameter(const std::string& text);
  Parameter(const VString& text);
  Parameter(const isotime* time);
  Parameter(const isotime& time);
  Parameter(int value);
  Parameter(unsigned int value);
  Parameter(double value);
  Parameter(long value);
  Parameter(unsigned long value);
  Parameter(VBigInt value);
  Parameter(const Parameter& other);
  Parameter(Parameter&& other) noexcept;
  ~Parameter() override;

  Parameter& operator=(const Parameter& other);
  Parameter& operator=(Parameter&& other) noexcept;
  bool operator==(const Parameter& other) const;
  bool operator!=(const Parameter& other) const { return !(*this == other); }

  // The P element: start tag, trimmed and escaped value (or the nested
  // message's element), end tag.
  std::string GetString() const override;
  std::string GetXMLHeader() const;
  std::string GetXMLFooter() const;

  // Replaces the nested message by a copy of message (none for null).
  void MessageValue(Message* message);

  ParameterType GetType() const { return m_type; }
  void SetType(ParameterType type) { m_type = type; }
  const std::string& GetValue() const { return m_value; }
  void SetValue(const std::string& value) { m_value = value; }
  // The nested message, or null.
  const Message* GetMessage() const { return m_message; }
  Message* GetMessage() { return m_message; }

  // Appends the P element to out.
  void AppendElement(std::string& out) const;

 protected:
  ParameterType m_type;
  std::string m_value;
  Message* m_message;
};

// A reference to another catalog message, replaced by its text on resolution.
class DBParameter : public Parameter {
 public:
  DBParameter();
  explicit DBParameter(int messageNumber);
};

// A parameter that carries a whole message.
class MessageParameter : public Parameter {
 public:
  MessageParameter();
  explicit MessageParameter(Message* message);
  // Takes a client-library error apart: the message of a VI18NError, else
  // its text; any other error gives an empty nested-message parameter.
  explicit MessageParameter(VError* error);
  // Alone, the nested message is written as its whole record.
  std::string GetString() const override;
};

class Message : public StringContainer {
 public:
  // Names of the record's elements and attributes.
  static const char* const TAG_MSG;
  static const char* const TAG_MSG_CLOSE;
  static const char* const TAG_PARAMS;
  static const char* const TAG_PARAMS_OPEN;
  static const char* const TAG_PARAMS_CLOSE;
  static const char* const TAG_PARAM;
  static const char* const TAG_PARAM_CLOSE;
  static const char* const TAG_MESSAGES;
  static const char* const TAG_MESSAGES_CLOSE;
  static const char* const ATTR_ID;
  static const char* const ATTR_ORIGIN;
  static const char* const ATTR_COMPONENT;
  static const char* const ATTR_SEVERITY;
  static const char* const ATTR_TIME;
  static const char* const ATTR_TYPE;
  static const char* const ATTR_USERNAME;
  static const char* const ATTR_FUNCTION;
  static const char* const ITEM_OPEN_XML;
  static const char* const ITEM_SPACE;
  static const char* const ITEM_EQUALS;
  static const char* const ITEM_CLOSE_XML_QUOTE;
  static const char* const ITEM_CLOSE_XML;
  static const char* const ITEM_STRING;
  static const char* const ITEM_CHARACTER;
  static const char* const ITEM_INTEGER;

  // Origin given to new messages by the constructors that take none.
  static std::string s_defaultOrigin;
  // Logger of LogMsg and of Log without a logger; null: nothing is logged.
  static Logger* s_defaultLogger;

  Message();
  explicit Message(Logger* logger);  // also installs logger as the default
  Message(int id, const std::string& component, MessageSeverity severity);
  Message(int id, const std::string& origin, const std::string& component, MessageSeverity severity);
  Message(int id, const std::string& component, const std::string& user, const std::string& function,
          MessageSeverity severity);
  explicit Message(int id);
  Message(int id, MessageSeverity severity);
  Message(int id, const std::string& component, MessageSeverity severity, Parameter p1);
  Message(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2);
  Message(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2,
          Parameter p3);
  Message(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2,
          Parameter p3, Parameter p4);
  Message(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2,
          Parameter p3, Parameter p4, Parameter p5);
  Message(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2,
          Parameter p3, Parameter p4, Parameter p5, Parameter p6);
  Message(int id, Parameter p1);
  Message(int id, Parameter p1, Parameter p2);
  Message(int id, Parameter p1, Parameter p2, Parameter p3);
  Message(int id, Parameter p1, Parameter p2, Parameter p3, Parameter p4);
  Message(int id, Parameter p1, Parameter p2, Parameter p3, Parameter p4, Parameter p5);
  Message(int id, MessageSeverity severity, Parameter p1);
  Message(int id, MessageSeverity severity, Parameter p1, Parameter p2);
  // Unlike its neighbours this one leaves the component empty.
  Message(int id, MessageSeverity severity, Parameter p1, Parameter p2, Parameter p3);
  Message(int id, MessageSeverity severity, Parameter p1, Parameter p2, Parameter p3, Parameter p4);
  // A copy starts unresolved with an empty translated text.
  Message(const Message& other);
  Message(Message&& other) noexcept;
  ~Message() override;

  // Copies everything but the translated text, record buffer and resolved flag.
  void CopyFrom(const Message* other);
  Message& operator=(const Message& other);
  // Number, component, severity, user, function and parameters.
  bool operator==(const Message& other) const;
  bool operator!=(const Message& other) const { return !(*this == other); }

  void AddParameter(Parameter* parameter);
  void AddParameter(ParameterType type, const char* value);
  void AddParameter(const std::string& value);
  void AddParameter(const char* value);
  void AddParameter(int value);
  void AddParameter(double value);
  void AddParameter(const VBigInt& value);
  // Before position; at or past the end appends.
  void InsertParameter(unsigned long position, Parameter* parameter);

  static MessageSeverity FromSeverityChar(char letter);
  static MessageSeverity FromSeverityChar(const char* text);
  static char ToSeverityChar(MessageSeverity severity);
  static MessageSeverity FromLegacy(int level);
  int ToLegacy() const;

  // The record: one line of XML ending in a line feed.
  std::string GetString() const override;
  // The record kept in this message; valid until the message changes.
  virtual const char* GetStringBuffer();
  // The element as embedded in a parameter: no line end, breaks kept.
  virtual std::string GetStringForMessageParam();

  std::string CreateMessageElement() const;
  std::string CreateMessageHeader() const;
  std::string CreateParameterElement() const;
  std::string CreateChildMsgElement() const;
  std::string CreateMessageFooter() const;
  // Appends the element (no line end) to out.
  void AppendElement(std::string& out) const;

  static std::string GetXML(int id);
  static std::string GetXML(int id, Parameter p1);
  static std::string GetXML(int id, Parameter p1, Parameter p2);
  static std::string GetXML(int id, Parameter p1, Parameter p2, Parameter p3);
  static std::string GetXML(int id, Parameter p1, Parameter p2, Parameter p3, Parameter p4);

  // Logging (see logger.h for the loggers).
  int Log(Logger* logger = nullptr);
  static int LogMsg(Message& message);
  static int LogMsg(int id, const std::string& component, MessageSeverity severity);
  static int LogMsg(int id, const std::string& origin, const std::string& component, MessageSeverity severity);
  static int LogMsg(int id, const std::string& component, const std::string& user, const std::string& function,
                    MessageSeverity severity);
  static int LogMsg(int id, const std::string& component, MessageSeverity severity, Parameter p1);
  static int LogMsg(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2);
  static int LogMsg(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2,
                    Parameter p3);
  static int LogMsg(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2,
                    Parameter p3, Parameter p4);
  static int LogMsg(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2,
                    Parameter p3, Parameter p4, Parameter p5);
  // Logs message 4101, severity error, with the system's text for code.
  static int LogSysMsg(const std::string& component, unsigned int code);

  int GetId() const { return m_id; }
  void SetId(int id) { m_id = id; }
  const std::string& GetOrigin() const { return m_origin; }
  void SetOrigin(const std::string& origin) { m_origin = origin; }
  const std::string& GetComponent() const { return m_component; }
  void SetComponent(const std::string& component) { m_component = component; }
  MessageSeverity GetSeverity() const { return m_severity; }
  void SetSeverity(MessageSeverity severity) { m_severity = severity; }
  const MessageTime& GetTime() const { return m_time; }
  void SetTime(const MessageTime& time) { m_time = time; }
  const std::string& GetUser() const { return m_user; }
  void SetUser(const std::string& user) { m_user = user; }
  const std::string& GetFunction() const { return m_function; }
  void SetFunction(const std::string& function) { m_function = function; }
  const std::vector<Message>& GetChildren() const { return m_children; }
  const std::vector<Parameter>& GetParameters() const { return m_parameters; }
  // The translator fills in the texts of nested messages in place.
  std::vector<Parameter>& GetParameters() { return m_parameters; }
  const std::string& GetTranslatedText() const { return m_translatedText; }
  void SetTranslatedText(const std::string& text) { m_translatedText = text; }
  bool IsResolved() const { return m_resolved; }
  void SetResolved(bool resolved) { m_resolved = resolved; }

 private:
  friend struct MessageTestAccess;
  void TakeParameters(std::initializer_list<Parameter*> parameters);
  void AppendHeader(std::string& out) const;
  void AppendParameters(std::string& out) const;
  void AppendChildren(std::string& out) const;

  int m_id;
  std::string m_origin;
  std::string m_component;
  MessageSeverity m_severity;
  MessageTime m_time;
  std::vector<Message> m_children;
  std::vector<Parameter> m_parameters;
  std::string m_user;
  std::string m_function;
  std::string m_translatedText;
  std::string m_buffer;
  bool m_resolved;
};

}  // namespace I18NMessage
