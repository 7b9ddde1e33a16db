/*
 * Defines the plug-in exceptions. Each constructor stores the catalog message and then maps the
 * framework severity onto it through MessageSeverityOf. what() renders the message with a fresh
 * translator loaded from the programs directory's Languages catalogs. A specialisation of the
 * trace hook lets QVTRACE_THROW record the exception and hand it back unchanged for the caller to
 * throw.
 */
#include "oracle/plugin_exception.h"

#include <memory>

#include "messages/translator.h"
#include "platform/client/sysinfo.h"

namespace Plugins {

PluginException::~PluginException() = default;

// Returns false for any value outside 0 to 2 and leaves *out untouched, so 7 keeps the message's
// own severity.
bool MessageSeverityOf(int pluginSeverity, I18NMessage::MessageSeverity* out) {
  switch (pluginSeverity) {
    case PluginException::SEVERITY_WARNING: *out = I18NMessage::SEVERITY_WARNING; return true;
    case PluginException::SEVERITY_ERROR: *out = I18NMessage::SEVERITY_ERROR; return true;
    case PluginException::SEVERITY_FATAL: *out = I18NMessage::SEVERITY_FATAL; return true;
  }
  return false;
}

I18NPluginException::I18NPluginException(int messageNumber, int module, Severity severity)
    : PluginException(severity), m_message(messageNumber, msg_mod2str(module), I18NMessage::SEVERITY_INFO) {
  ApplySeverity();
}

I18NPluginException::I18NPluginException(I18NMessage::Message message, Severity severity)
    : PluginException(severity), m_message(std::move(message)) {
  ApplySeverity();
}

I18NPluginException::~I18NPluginException() = default;

void I18NPluginException::ApplySeverity() {
  I18NMessage::MessageSeverity s;
  if (MessageSeverityOf(m_severity, &s)) m_message.SetSeverity(s);
}

std::string I18NPluginException::what() const {
  std::unique_ptr<I18NTranslation::I18NStringTranslator> translator(
      I18NTranslation::I18NStringTranslator::CreateI18NStringTranslator());
  // A new translator is created and loaded on every call, so what() depends on the programs
  // directory at the moment it is called.
  translator->Initialize(prs_getprogramsdir() + "Languages");
  // The translator works on its own copy: what() leaves the exception as it was.
  I18NMessage::Message message(m_message);
  translator->Translate(&message, true);
  return translator->GetResult();
}

}  // namespace Plugins

namespace csl {

template <>
Plugins::I18NPluginException QVTrace::TraceObject<Plugins::I18NPluginException>(
    const char* file, const char* function, unsigned line, Plugins::I18NPluginException error) {
  // TraceThrow gets its own copy, and the same exception is returned for the caller to throw.
  TraceThrow(file, function, line, error);
  return error;
}

}  // namespace csl
