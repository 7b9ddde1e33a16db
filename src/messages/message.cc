/*
 * Builds messages and keeps their parameter lists, and maps severities to record letters and to
 * legacy levels. Every constructor ends in one of two base forms. These stamp the current UTC
 * time, start the message unresolved, and take the origin either from s_defaultOrigin or from an
 * explicit argument. The forms with parameters take their Parameters by value and move them in
 * through TakeParameters, in argument order. Copying duplicates parameters and children, while
 * translated text, the record buffer and the resolved flag start fresh.
 */
#include "messages/message.h"

#include <initializer_list>
#include <utility>

#include "platform/client/vstring.h"

namespace I18NMessage {

// Read only when a message is constructed, so changing it later leaves existing messages alone.
std::string Message::s_defaultOrigin;
// Starts null, so until a logger is installed LogMsg logs nothing and returns 0.
Logger* Message::s_defaultLogger = nullptr;

namespace {
const char* const kNoComponent = "NONE";
}  // namespace

// Number 0, default origin, empty component and INFO.
Message::Message()
    : m_id(0),
      m_origin(s_defaultOrigin),
      m_severity(SEVERITY_INFO),
      m_time(MessageTime::GetUTCNow()),
      m_resolved(false) {}

// Overwrites the global default with any logger given, including null, each time this form is
// used.
Message::Message(Logger* logger) : Message() { s_defaultLogger = logger; }

Message::Message(int id, const std::string& component, MessageSeverity severity)
    : m_id(id),
      m_origin(s_defaultOrigin),
      m_component(component),
      m_severity(severity),
      m_time(MessageTime::GetUTCNow()),
      m_resolved(false) {}

Message::Message(int id, const std::string& origin, const std::string& component, MessageSeverity severity)
    : m_id(id),
      m_origin(origin),
      m_component(component),
      m_severity(severity),
      m_time(MessageTime::GetUTCNow()),
      m_resolved(false) {}

// Delegates to the form that takes s_defaultOrigin, then adds user and function.
Message::Message(int id, const std::string& component, const std::string& user, const std::string& function,
                 MessageSeverity severity)
    : Message(id, component, severity) {
  m_user = user;
  m_function = function;
}

// The forms without a component use "NONE" and an empty origin.
Message::Message(int id) : Message(id, std::string(), kNoComponent, SEVERITY_INFO) {}

Message::Message(int id, MessageSeverity severity) : Message(id, std::string(), kNoComponent, severity) {}

// The forms with parameters pass an empty origin, so s_defaultOrigin does not reach these
// messages.
Message::Message(int id, const std::string& component, MessageSeverity severity, Parameter p1)
    : Message(id, std::string(), component, severity) {
  // The pointers refer to this constructor's own by-value arguments, which live until the body
  // ends. Moving out of them never touches the caller's objects.
  TakeParameters({&p1});
}

Message::Message(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2)
    : Message(id, std::string(), component, severity) {
  TakeParameters({&p1, &p2});
}

Message::Message(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2,
                 Parameter p3)
    : Message(id, std::string(), component, severity) {
  TakeParameters({&p1, &p2, &p3});
}

Message::Message(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2,
                 Parameter p3, Parameter p4)
    : Message(id, std::string(), component, severity) {
  TakeParameters({&p1, &p2, &p3, &p4});
}

Message::Message(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2,
                 Parameter p3, Parameter p4, Parameter p5)
    : Message(id, std::string(), component, severity) {
  TakeParameters({&p1, &p2, &p3, &p4, &p5});
}

Message::Message(int id, const std::string& component, MessageSeverity severity, Parameter p1, Parameter p2,
                 Parameter p3, Parameter p4, Parameter p5, Parameter p6)
    : Message(id, std::string(), component, severity) {
  TakeParameters({&p1, &p2, &p3, &p4, &p5, &p6});
}

// With no component given, "NONE" and INFO are used. The form with component, severity and
// parameters then does the work.
Message::Message(int id, Parameter p1) : Message(id, kNoComponent, SEVERITY_INFO, std::move(p1)) {}

Message::Message(int id, Parameter p1, Parameter p2)
    : Message(id, kNoComponent, SEVERITY_INFO, std::move(p1), std::move(p2)) {}

Message::Message(int id, Parameter p1, Parameter p2, Parameter p3)
    : Message(id, kNoComponent, SEVERITY_INFO, std::move(p1), std::move(p2), std::move(p3)) {}

Message::Message(int id, Parameter p1, Parameter p2, Parameter p3, Parameter p4)
    : Message(id, kNoComponent, SEVERITY_INFO, std::move(p1), std::move(p2), std::move(p3), std::move(p4)) {}

Message::Message(int id, Parameter p1, Parameter p2, Parameter p3, Parameter p4, Parameter p5)
    : Message(id, kNoComponent, SEVERITY_INFO, std::move(p1), std::move(p2), std::move(p3), std::move(p4),
              std::move(p5)) {}

Message::Message(int id, MessageSeverity severity, Parameter p1)
    : Message(id, kNoComponent, severity, std::move(p1)) {}

Message::Message(int id, MessageSeverity severity, Parameter p1, Parameter p2)
    : Message(id, kNoComponent, severity, std::move(p1), std::move(p2)) {}

Message::Message(int id, MessageSeverity severity, Parameter p1, Parameter p2, Parameter p3)
    : Message(id, std::string(), severity, std::move(p1), std::move(p2), std::move(p3)) {}

Message::Message(int id, MessageSeverity severity, Parameter p1, Parameter p2, Parameter p3, Parameter p4)
    : Message(id, kNoComponent, severity, std::move(p1), std::move(p2), std::move(p3), std::move(p4)) {}

Message::Message(const Message& other)
    : StringContainer(other),
      m_id(other.m_id),
      m_origin(other.m_origin),
      m_component(other.m_component),
      m_severity(other.m_severity),
      m_time(other.m_time),
      m_children(other.m_children),
      m_parameters(other.m_parameters),
      m_user(other.m_user),
      m_function(other.m_function),
      m_resolved(false) {}

// Unlike the copy, a move keeps the translated text and the resolved flag. The record buffer
// starts empty.
Message::Message(Message&& other) noexcept
    : m_id(other.m_id),
      m_origin(std::move(other.m_origin)),
      m_component(std::move(other.m_component)),
      m_severity(other.m_severity),
      m_time(other.m_time),
      m_children(std::move(other.m_children)),
      m_parameters(std::move(other.m_parameters)),
      m_user(std::move(other.m_user)),
      m_function(std::move(other.m_function)),
      m_translatedText(std::move(other.m_translatedText)),
      m_resolved(other.m_resolved) {}

Message::~Message() = default;

void Message::TakeParameters(std::initializer_list<Parameter*> parameters) {
  // A single reserve covers the whole batch. The parameters are appended in the order given, so p1
  // becomes the first P element.
  m_parameters.reserve(m_parameters.size() + parameters.size());
  for (Parameter* p : parameters) m_parameters.push_back(std::move(*p));
}

void Message::CopyFrom(const Message* other) {
  // A null source, or the message itself, leaves everything as it was.
  if (!other || other == this) return;
  m_id = other->m_id;
  m_origin = other->m_origin;
  m_component = other->m_component;
  m_severity = other->m_severity;
  m_user = other->m_user;
  m_function = other->m_function;
  m_time = other->m_time;
  // Copied children start unresolved (copy construction).
  std::vector<Message> children(other->m_children);
  // Children and parameters are copied into locals and swapped in afterwards, so these two lists
  // change only once both copies exist.
  std::vector<Parameter> parameters(other->m_parameters);
  m_children.swap(children);
  m_parameters.swap(parameters);
}

Message& Message::operator=(const Message& other) {
  if (this != &other) CopyFrom(&other);
  return *this;
}

// Origin, time, children, translated text and the resolved flag are left out. Two messages built
// moments apart can therefore still compare equal.
bool Message::operator==(const Message& other) const {
  return m_id == other.m_id && m_component == other.m_component && m_severity == other.m_severity &&
         m_user == other.m_user && m_function == other.m_function && m_parameters == other.m_parameters;
}

void Message::AddParameter(Parameter* parameter) {
  // A null pointer is ignored. Otherwise the parameter is copied, and the caller keeps ownership
  // of its own.
  if (parameter) m_parameters.push_back(*parameter);
}

void Message::AddParameter(ParameterType type, const char* value) {
  // A null value is stored as an empty string of the given type.
  m_parameters.emplace_back(type, std::string(value ? value : ""));
}

void Message::AddParameter(const std::string& value) { m_parameters.emplace_back(value); }

void Message::AddParameter(const char* value) { m_parameters.emplace_back(value); }

void Message::AddParameter(int value) { m_parameters.emplace_back(value); }

void Message::AddParameter(double value) { m_parameters.emplace_back(value); }

void Message::AddParameter(const VBigInt& value) { m_parameters.emplace_back(value); }

void Message::InsertParameter(unsigned long position, Parameter* parameter) {
  if (!parameter) return;
  // For example, with 2 parameters, position 5 appends at index 2 and position 0 inserts at the
  // front.
  if (position >= m_parameters.size()) {
    m_parameters.push_back(*parameter);
  } else {
    m_parameters.insert(m_parameters.begin() + static_cast<std::ptrdiff_t>(position), *parameter);
  }
}

MessageSeverity Message::FromSeverityChar(char letter) {
  switch (letter) {
    case 'D':
      return SEVERITY_DEBUG;
    case 'W':
      return SEVERITY_WARNING;
    case 'E':
      return SEVERITY_ERROR;
    case 'F':
      return SEVERITY_FATAL;
    case 'S':
      return SEVERITY_SIXTH;
    default:
      // Any other letter falls back to INFO, including 'I' and lowercase letters.
      return SEVERITY_INFO;
  }
}

MessageSeverity Message::FromSeverityChar(const char* text) {
  // Only the first character counts. Null and the empty string both give INFO.
  return text ? FromSeverityChar(text[0]) : SEVERITY_INFO;
}

char Message::ToSeverityChar(MessageSeverity severity) {
  static const char kLetters[] = "DIWEFS";
  int value = static_cast<int>(severity);
  // The severity is the index into the letters, so ERROR (3) gives 'E'. Values outside 0 to 5 give
  // 'I'.
  return value >= 0 && value <= 5 ? kLetters[value] : 'I';
}

MessageSeverity Message::FromLegacy(int level) {
  switch (level) {
    case 2:
    case 3:
    case 4:
      // Legacy levels 2 to 4 map to the severity with the same number (WARNING, ERROR, FATAL).
      // Everything else, including 0, 1 and 5, gives INFO.
      return static_cast<MessageSeverity>(level);
    default:
      return SEVERITY_INFO;
  }
}

int Message::ToLegacy() const {
  int value = static_cast<int>(m_severity);
  // Severities 1 to 4 keep their number. DEBUG (0) and SIXTH (5) become 1, so
  // FromLegacy(ToLegacy()) does not always round-trip.
  return value >= 1 && value <= 4 ? value : 1;
}

}  // namespace I18NMessage
