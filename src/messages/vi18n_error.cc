/*
 * Implements VI18NError. Each constructor builds a heap Message from the module's component name
 * (msg_mod2str), the number, severity and parameters. It passes VError only a short "<component>
 * message <n>" text and the number. The overloads without severity delegate with SEVERITY_INFO.
 * Copying and assignment deep-copy the message, so every error owns its own. LogShow logs a copy
 * of the message, or a message 0 built from the VError text. It sets origin or severity only on
 * that copy and turns any exception into a result of 0.
 */
#include "messages/vi18n_error.h"

#include <initializer_list>
#include <utility>

#include "messages/logger.h"
#include "platform/client/sysinfo.h"

using I18NMessage::Message;
using I18NMessage::MessageSeverity;
using I18NMessage::Parameter;

namespace {

// Parameters are added in list order, so p1 becomes parameter 0.
std::unique_ptr<Message> MakeMessage(int module, int number, MessageSeverity severity,
                                     std::initializer_list<Parameter*> parameters) {
  auto message = std::make_unique<Message>(number, msg_mod2str(module), severity);
  for (Parameter* p : parameters) message->AddParameter(p);
  return message;
}

// The text of an error with a message names it without its parameters, so
// that throw traces stay short.
VString ErrorText(int module, int number) {
  return VString(std::string(msg_mod2str(module)) + " message " + std::to_string(number));
}

}  // namespace

// Has no message, so IsError depends only on the VError part.
VI18NError::VI18NError() : m_module(0) {}

VI18NError::VI18NError(int module, int number, MessageSeverity severity)
    : VError(ErrorText(module, number), number), m_module(module), m_message(MakeMessage(module, number, severity, {})) {}

VI18NError::VI18NError(int module, int number, MessageSeverity severity, Parameter p1)
    : VError(ErrorText(module, number), number),
      m_module(module),
      m_message(MakeMessage(module, number, severity, {&p1})) {}

VI18NError::VI18NError(int module, int number, MessageSeverity severity, Parameter p1, Parameter p2)
    : VError(ErrorText(module, number), number),
      m_module(module),
      m_message(MakeMessage(module, number, severity, {&p1, &p2})) {}

VI18NError::VI18NError(int module, int number, MessageSeverity severity, Parameter p1, Parameter p2, Parameter p3)
    : VError(ErrorText(module, number), number),
      m_module(module),
      m_message(MakeMessage(module, number, severity, {&p1, &p2, &p3})) {}

VI18NError::VI18NError(int module, int number, MessageSeverity severity, Parameter p1, Parameter p2, Parameter p3,
                       Parameter p4)
    : VError(ErrorText(module, number), number),
      m_module(module),
      m_message(MakeMessage(module, number, severity, {&p1, &p2, &p3, &p4})) {}

VI18NError::VI18NError(int module, int number, MessageSeverity severity, Parameter p1, Parameter p2, Parameter p3,
                       Parameter p4, Parameter p5)
    : VError(ErrorText(module, number), number),
      m_module(module),
      m_message(MakeMessage(module, number, severity, {&p1, &p2, &p3, &p4, &p5})) {}

VI18NError::VI18NError(int module, int number, Parameter p1)
    : VI18NError(module, number, I18NMessage::SEVERITY_INFO, std::move(p1)) {}

VI18NError::VI18NError(int module, int number, Parameter p1, Parameter p2)
    : VI18NError(module, number, I18NMessage::SEVERITY_INFO, std::move(p1), std::move(p2)) {}

VI18NError::VI18NError(int module, int number, Parameter p1, Parameter p2, Parameter p3)
    : VI18NError(module, number, I18NMessage::SEVERITY_INFO, std::move(p1), std::move(p2), std::move(p3)) {}

VI18NError::VI18NError(int module, int number, Parameter p1, Parameter p2, Parameter p3, Parameter p4)
    : VI18NError(module, number, I18NMessage::SEVERITY_INFO, std::move(p1), std::move(p2), std::move(p3),
                 std::move(p4)) {}

VI18NError::VI18NError(int module, int number, Parameter p1, Parameter p2, Parameter p3, Parameter p4, Parameter p5)
    : VI18NError(module, number, I18NMessage::SEVERITY_INFO, std::move(p1), std::move(p2), std::move(p3),
                 std::move(p4), std::move(p5)) {}

// The error's number is taken from the message's id.
VI18NError::VI18NError(int module, const Message& message)
    : VError(ErrorText(module, message.GetId()), message.GetId()),
      m_module(module),
      m_message(std::make_unique<Message>(message)) {}

// When the dynamic type is VI18NError or derived from it (such as VI18NConnError), module and
// message are copied too. For any other VError, m_module stays 0 and there is no message.
VI18NError::VI18NError(const VError& error) : VError(error), m_module(0) {
  if (auto* other = dynamic_cast<const VI18NError*>(&error)) {
    m_module = other->m_module;
    if (other->m_message) m_message = std::make_unique<Message>(*other->m_message);
  }
}

VI18NError::VI18NError(const VI18NError& other)
    : VError(other),
      m_module(other.m_module),
      m_message(other.m_message ? std::make_unique<Message>(*other.m_message) : nullptr) {}

VI18NError& VI18NError::operator=(const VI18NError& other) {
  if (this == &other) return *this;
  // The copy is made before any member changes. If allocation throws, *this is left as it was.
  std::unique_ptr<Message> copy = other.m_message ? std::make_unique<Message>(*other.m_message) : nullptr;
  VError::operator=(other);
  m_module = other.m_module;
  m_message = std::move(copy);
  return *this;
}

VI18NError::~VI18NError() = default;

// Carrying a message makes this an error even when the VError part would say otherwise.
bool VI18NError::IsError() const { return m_message != nullptr || VError::IsError(); }

// The number comes only from the message. A text-only error gives 0 even if its VError code is
// nonzero.
int VI18NError::GetNumber() const { return m_message ? m_message->GetId() : 0; }

Message VI18NError::ShownMessage() const {
  if (m_message) return *m_message;
  // A text-only error is shown as message 0 of component "NONE", with severity error and its text
  // as the single parameter.
  return Message(0, "NONE", I18NMessage::SEVERITY_ERROR, Parameter(std::string(m_text)));
}

int VI18NError::LogShow(logopt* options, const std::string& origin) const {
  if (!IsError()) return 0;
  try {
    Message shown = ShownMessage();
    if (!origin.empty()) shown.SetOrigin(origin);
    // With no options, the message is logged through the default logger. Otherwise a FileLogger
    // attached to those options writes it.
    if (!options) return Message::LogMsg(shown);
    I18NMessage::FileLogger logger;
    logger.AttachLogFile(options);
    return shown.Log(&logger);
  } catch (...) {
    return 0;
  }
}

int VI18NError::LogShow(int severity) const {
  if (!IsError()) return 0;
  try {
    Message shown = ShownMessage();
    // The int is cast to the severity enum unchecked and applied only to the shown copy.
    shown.SetSeverity(static_cast<MessageSeverity>(severity));
    return Message::LogMsg(shown);
  } catch (...) {
    return 0;
  }
}
