// The client library's error that carries a catalog message. Thrown by value
// or as a pointer that the catcher deletes; catch both forms:
//
//   try { ... }
//   catch (VI18NError* e) { e->LogShow(); delete e; }
//   catch (VI18NError& e) { e.LogShow(); }
#pragma once

#include <memory>
#include <string>

#include "messages/message.h"
#include "platform/client/verror.h"

struct logopt;

class VI18NError : public VError {
 public:
  using Parameter = I18NMessage::Parameter;
  using MessageSeverity = I18NMessage::MessageSeverity;

  // The no-error state: no message, IsError() false.
  VI18NError();
  // Message number of module (component msg_mod2str(module)), severity and
  // parameters in order.
  VI18NError(int module, int number, MessageSeverity severity = I18NMessage::SEVERITY_INFO);
  VI18NError(int module, int number, MessageSeverity severity, Parameter p1);
  VI18NError(int module, int number, MessageSeverity severity, Parameter p1, Parameter p2);
  VI18NError(int module, int number, MessageSeverity severity, Parameter p1, Parameter p2, Parameter p3);
  VI18NError(int module, int number, MessageSeverity severity, Parameter p1, Parameter p2, Parameter p3,
             Parameter p4);
  VI18NError(int module, int number, MessageSeverity severity, Parameter p1, Parameter p2, Parameter p3,
             Parameter p4, Parameter p5);
  // The same with severity information.
  VI18NError(int module, int number, Parameter p1);
  VI18NError(int module, int number, Parameter p1, Parameter p2);
  VI18NError(int module, int number, Parameter p1, Parameter p2, Parameter p3);
  VI18NError(int module, int number, Parameter p1, Parameter p2, Parameter p3, Parameter p4);
  VI18NError(int module, int number, Parameter p1, Parameter p2, Parameter p3, Parameter p4, Parameter p5);
  // An error of module carrying a copy of message.
  VI18NError(int module, const I18NMessage::Message& message);
  // Wraps another client-library error: a VI18NError is copied whole; any
  // other keeps its text and code and carries no message.
  explicit VI18NError(const VError& error);
  VI18NError(const VI18NError& other);
  VI18NError& operator=(const VI18NError& other);
  ~VI18NError() override;

  bool IsError() const override;
  int GetModule() const { return m_module; }
  // The catalog number, 0 without a message.
  int GetNumber() const;
  // The carried message, or null.
  const I18NMessage::Message* GetMessage() const { return m_message.get(); }
  I18NMessage::Message* GetMessage() { return m_message.get(); }

  // Logs the error: with options null through the default logger (LogMsg),
  // else to those log options. A non-empty origin replaces the message's
  // origin. An error without a message is logged as message 0 with its text.
  // Never throws; returns the logger's result (0 when nothing was logged).
  int LogShow(logopt* options = nullptr, const std::string& origin = std::string()) const override;
  VI18NError* Clone() const override { return new VI18NError(*this); }
  // The same through the default logger, with the severity given.
  int LogShow(int severity) const;

 private:
  I18NMessage::Message ShownMessage() const;

  int m_module;
  std::unique_ptr<I18NMessage::Message> m_message;
};
