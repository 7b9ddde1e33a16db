// Error base of the agent client library. Thrown by value or as a pointer
// the catcher deletes; VI18NError (which carries a catalog message) derives
// from it, so a catcher tells them apart with dynamic_cast.
#pragma once

#include <string>

#include "platform/client/vstring.h"

struct logopt;

class VError {
 public:
  VError() = default;
  explicit VError(const VString& text, int code = -1) : m_text(text), m_code(code) {}
  virtual ~VError();

  const VString& GetText() const { return m_text; }
  int GetCode() const { return m_code; }
  const char* what() const { return m_text.c_str(); }
  virtual bool IsError() const { return m_code != 0; }
  // Logs the error's text through the log writer: to the log of options, or
  // with options null to the open installation log. A non-empty origin is
  // put before the text. Never throws; returns the writer's result (0 when
  // there is no error or no log). VI18NError logs its catalog message.
  virtual int LogShow(logopt* options = nullptr, const std::string& origin = std::string()) const;
  // A copy of the same kind, owned by the caller.
  virtual VError* Clone() const;

  // The error's text.
  VString m_text;
  // A status or system error code; 0 means no error.
  int m_code = 0;
};
