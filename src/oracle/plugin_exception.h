// The exceptions the plug-in throws to the agent: a framework severity and a
// catalog message. Throw them through the throw trace:
//
//   throw QVTRACE_THROW(Plugins::I18NPluginException(6388, 86, Plugins::PluginException::SEVERITY_ERROR));
//
// The framework declares these classes; each plug-in builds them itself.
#pragma once

#include <string>

#include "messages/message.h"
#include "platform/trace/trace.h"

namespace Plugins {

class PluginException {
 public:
  // 2 is the gravest.
  enum Severity : int { SEVERITY_WARNING = 0, SEVERITY_ERROR = 1, SEVERITY_FATAL = 2 };

  explicit PluginException(Severity severity) : m_severity(severity) {}
  virtual ~PluginException();

  Severity GetSeverity() const { return m_severity; }
  const std::string& GetText() const { return m_text; }

 protected:
  Severity m_severity;
  std::string m_text;  // left empty by the plug-in
};

class I18NPluginException : public PluginException {
 public:
  // Message number of module (component msg_mod2str(module)).
  I18NPluginException(int messageNumber, int module, Severity severity);
  // A copy of message, its severity set from the plug-in severity.
  I18NPluginException(I18NMessage::Message message, Severity severity);
  ~I18NPluginException() override;

  // The message as text, translated through the catalogs of the programs
  // directory's "Languages".
  std::string what() const;

  const I18NMessage::Message& GetMessage() const { return m_message; }

 private:
  void ApplySeverity();

  I18NMessage::Message m_message;
};

// Message severity of a plug-in severity: 0 warning, 1 error, 2 fatal; any
// other value leaves the message's own severity (false).
bool MessageSeverityOf(int pluginSeverity, I18NMessage::MessageSeverity* out);

}  // namespace Plugins

namespace csl {
// Throw trace of the plug-in exception: the translated text when tTHROW is
// on; a failure of the trace itself never escapes, and a line that cannot be
// written leaves the generic throw trace's note on standard error.
template <>
Plugins::I18NPluginException QVTrace::TraceObject<Plugins::I18NPluginException>(
    const char* file, const char* function, unsigned line, Plugins::I18NPluginException error);
}  // namespace csl
