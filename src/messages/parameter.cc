/*
 * Holds a message parameter as a type code plus its value as text, and optionally an owned copy of
 * a nested Message. The constructors turn each source value into that text: numbers through
 * to_chars, which ignores the process locale, and times through the record's time text. Copying a
 * Parameter deep-copies any nested message, while moving hands the pointer over and nulls it in
 * the source. DBParameter gives a catalog number, and MessageParameter gives a nested message or,
 * for an error with no message, plain text.
 */
#include <charconv>
#include <system_error>
#include <utility>

#include "messages/message.h"
#include "messages/vi18n_error.h"
#include "platform/client/vstring.h"

namespace I18NMessage {

namespace {

// to_chars never looks at the locale: the text is the same in every process
// locale (decimal point, no grouping).
template <class T>
std::string NumberText(T value) {
  // Thirty-two characters hold any 64-bit integer with its sign, which is at most 20 characters,
  // so the conversion fits.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// General notation, six significant digits, as printf's %g in the C locale.
std::string DoubleText(double value) {
  char buffer[64];
  // Precision 6 in general notation gives 100.0 as "100", 1234567.0 as "1.23457e+06" and 0.00001
  // as "1e-05", which are the texts the record goldens expect.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
  // If the value does not fit the buffer, the parameter gets an empty value.
  if (result.ec != std::errc()) return std::string();
  return std::string(buffer, result.ptr);
}

}  // namespace

Parameter::Parameter() : m_type(PARAM_STRING), m_message(nullptr) {}

Parameter::Parameter(ParameterType type, const std::string& value) : m_type(type), m_value(value), m_message(nullptr) {}

Parameter::Parameter(const char* text) : m_type(PARAM_STRING), m_value(text ? text : ""), m_message(nullptr) {}

Parameter::Parameter(const std::string& text) : m_type(PARAM_STRING), m_value(text), m_message(nullptr) {}

Parameter::Parameter(const VString& text) : m_type(PARAM_STRING), m_value(text), m_message(nullptr) {}

// A null pointer still makes a time parameter, but with an empty value.
Parameter::Parameter(const isotime* time) : m_type(PARAM_TIME), m_message(nullptr) {
  if (time) m_value = MessageTime(*time).ToString();
}

Parameter::Parameter(const isotime& time) : Parameter(&time) {}

Parameter::Parameter(int value) : m_type(PARAM_INT32), m_value(NumberText(value)), m_message(nullptr) {}

Parameter::Parameter(unsigned int value) : m_type(PARAM_INT32), m_value(NumberText(value)), m_message(nullptr) {}

Parameter::Parameter(double value) : m_type(PARAM_DOUBLE), m_value(DoubleText(value)), m_message(nullptr) {}

Parameter::Parameter(long value) : m_type(PARAM_INT64), m_value(NumberText(value)), m_message(nullptr) {}

Parameter::Parameter(unsigned long value) : m_type(PARAM_INT64), m_value(NumberText(value)), m_message(nullptr) {}

Parameter::Parameter(VBigInt value) : m_type(PARAM_INT64), m_value(NumberText(value.Low())), m_message(nullptr) {}

// Each Parameter owns its own Message copy, so the destructor can delete it without touching the
// source's copy.
Parameter::Parameter(const Parameter& other)
    : StringContainer(other),
      m_type(other.m_type),
      m_value(other.m_value),
      m_message(other.m_message ? new Message(*other.m_message) : nullptr) {}

// The source's pointer is set to null so that its destructor does not delete the message this
// object now owns.
Parameter::Parameter(Parameter&& other) noexcept
    : m_type(other.m_type), m_value(std::move(other.m_value)), m_message(std::exchange(other.m_message, nullptr)) {}

Parameter::~Parameter() { delete m_message; }

Parameter& Parameter::operator=(const Parameter& other) {
  if (this == &other) return *this;
  // The copy is built before the old message is deleted, so if the allocation throws, this object
  // stays as it was.
  Message* copy = other.m_message ? new Message(*other.m_message) : nullptr;
  m_type = other.m_type;
  m_value = other.m_value;
  delete m_message;
  m_message = copy;
  return *this;
}

Parameter& Parameter::operator=(Parameter&& other) noexcept {
  if (this == &other) return *this;
  m_type = other.m_type;
  m_value = std::move(other.m_value);
  delete m_message;
  m_message = std::exchange(other.m_message, nullptr);
  return *this;
}

bool Parameter::operator==(const Parameter& other) const {
  return m_type == other.m_type && m_value == other.m_value;
}

// Stores a copy of the given message and frees the old one; a null argument only clears the nested
// message.
void Parameter::MessageValue(Message* message) {
  Message* copy = nullptr;
  if (message) {
    copy = new Message();
    *copy = *message;
  }
  delete m_message;
  m_message = copy;
}

DBParameter::DBParameter() : Parameter(PARAM_CATALOG, std::string()) {}

DBParameter::DBParameter(int messageNumber) : Parameter(PARAM_CATALOG, NumberText(messageNumber)) {}

MessageParameter::MessageParameter() : Parameter(PARAM_MESSAGE, std::string()) {}

MessageParameter::MessageParameter(Message* message) : MessageParameter() { MessageValue(message); }

// Anything that is not a VI18NError leaves an empty message parameter. An error with a message
// nests a copy of it, and one without a message becomes a string parameter holding the error's
// text.
MessageParameter::MessageParameter(VError* error) : MessageParameter() {
  auto* i18n = dynamic_cast<VI18NError*>(error);
  if (!i18n) return;
  if (i18n->GetMessage()) {
    MessageValue(i18n->GetMessage());
  } else {
    m_type = PARAM_STRING;
    m_value = i18n->GetText();
  }
}

}  // namespace I18NMessage
