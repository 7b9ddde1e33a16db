#include "platform/client/verror.h"

#include "platform/client/logwriter.h"

// Out of line so the class's type information lives in this library alone.
VError::~VError() = default;

VError* VError::Clone() const { return new VError(*this); }

int VError::LogShow(logopt* options, const std::string& origin) const {
  if (!IsError()) return 0;
  try {
    std::string text = origin.empty() ? std::string(m_text.c_str()) : origin + ": " + m_text.c_str();
    return I18N_log_show(text, options, 'E', true);
  } catch (...) {
    return 0;
  }
}
