// The client library's connection error, and the description of the last
// connection error it recorded.
#pragma once

#include <string>

#include "messages/message.h"
#include "messages/vi18n_error.h"

// A failure of a connection to a peer: a VI18NError carrying the catalog
// message (module, number, severity), plus the connection's own error code.
// Handlers of VI18NError (and of VError) catch it.
class VI18NConnError : public VI18NError {
 public:
  VI18NConnError(int code, int module, int number, MessageSeverity severity = I18NMessage::SEVERITY_ERROR);

  // The connection's error code.
  int GetConnectionCode() const { return m_connectionCode; }
  VI18NConnError* Clone() const override { return new VI18NConnError(*this); }

 private:
  int m_connectionCode;
};

// Records the last connection error (a code and its description); the
// session layer calls it when a connection fails. Thread-safe.
void I18N_clntxxx_set_error(int code, const std::string& description);
// Forgets the recorded error.
void I18N_clntxxx_clear_error();
// A text parameter describing the last recorded connection error:
// "<description> (<code>)", or kNoConnectionErrorText when none was recorded.
I18NMessage::Parameter I18N_clntxxx_error();

extern const char* const kNoConnectionErrorText;
