/*
 * Reads the configured Oracle connection slots and defines the Oracle layer's exception.
 * ReadConfigText is the single path for configuration texts, used by the loader and the browse
 * adapter. It clears a stack buffer, reads through the plain or protected call, and wipes the
 * buffer afterwards. The loader turns each usable slot into a heap record owned by oci_ptr_vector,
 * whose destructor frees them. OracleException either wraps a catalog message in message 6390 or
 * keeps a plain text, which getLoggableMessage later wraps in the same way.
 */
#include "oracle/connection_info.h"

#include <strings.h>

#include <cstring>

#include "platform/plugins/services.h"
#include "platform/trace/trace.h"

namespace OraclePlugin {

namespace {
constexpr int kBufferSize = 512;
constexpr int kMessageOracleError = 6390;
// The step of a failure described by a text: {0} the text, then the
// statement and the variables.
constexpr int kMessageOracleFailure = 6396;
const char* const kComponent = "ORCL";

I18NMessage::MessageSeverity MessageSeverityOf(OracleException::Severity s) {
  switch (s) {
    case OracleException::SEVERITY_WARNING: return I18NMessage::SEVERITY_WARNING;
    case OracleException::SEVERITY_ERROR: return I18NMessage::SEVERITY_ERROR;
    case OracleException::SEVERITY_FATAL: return I18NMessage::SEVERITY_FATAL;
  }
  // A severity outside the enum, such as 7 cast in, falls through the switch and becomes info.
  return I18NMessage::SEVERITY_INFO;
}
}  // namespace

void WipeSecret(std::string& secret) {
  // explicit_bzero is not dropped as a dead store, so the bytes are zeroed before clear; an empty
  // string is skipped.
  if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

OracleConnectionInfo::~OracleConnectionInfo() { WipeSecret(password); }

oci_ptr_vector::~oci_ptr_vector() {
  for (auto& entry : *this) deleteElement(entry);
}

void oci_ptr_vector::deleteElement(OracleConnectionInfo*& entry) {
  if (entry == nullptr) return;
  delete entry;
}

int ReadConfigText(Plugins::ICfgService* config, int token, bool isProtected, std::string& value) {
  char buffer[kBufferSize];
  // Cleared before every read: a service that writes nothing must not hand
  // on the previous token's text (the user name would become the password).
  std::memset(buffer, 0, sizeof buffer);
  int length = kBufferSize;
  int result = isProtected ? config->getProtectedText(token, buffer, &length)
                           : config->getText(token, buffer, &length);
  // Forces a terminator even when the service fills all 512 bytes, so assign never reads past the
  // buffer.
  buffer[kBufferSize - 1] = '\0';
  // The old password is zeroed before new text is assigned, so its bytes are not left behind in
  // the string's storage.
  if (isProtected) WipeSecret(value);
  if (result > 0) value.assign(buffer);
  else value.clear();
  explicit_bzero(buffer, sizeof buffer);
  return result;
}

void OracleConnectionInfoLoader::load(Plugins::ICfgService* config, Plugins::ILogService* /*log*/,
                                      oci_ptr_vector& list) {
  QVTRACE_SCOPE(csl::tORACLE);
  if (config == nullptr) return;
  for (int k = 0; k < kMaxConnections; ++k) {
    std::string database;
    // The first slot without a database ends the scan (break, not continue), so later slots are
    // never read.
    if (ReadConfigText(config, kTokenDatabase + k, false, database) <= 0) break;
    auto* info = new OracleConnectionInfo;
    info->databaseName = database;
    info->database = database;
    ReadConfigText(config, kTokenComputer + k, false, info->computer);
    ReadConfigText(config, kTokenUser + k, false, info->user);
    QVTRACE(csl::tORACLE, "Connection info:  connection->computer[%s] connection->user[%s]", info->computer.c_str(),
            info->user.c_str());
    if (info->user.empty()) {
      // Without a user the client could fall back to operating-system
      // authentication; such a slot is never used.
      QVTRACE(csl::tORACLE, "Connection info: slot %d has no user and is not used", k);
      delete info;
      continue;
    }
    ReadConfigText(config, kTokenPassword + k, true, info->password);
    list.push_back(info);
  }
}

OracleException::OracleException(I18NMessage::Message message, const std::string& errorText_,
                                 const std::string& sqlText_, const std::string& varInfo_, Severity severity_)
    : severity(severity_), errorText(errorText_), sqlText(sqlText_), varInfo(varInfo_) {
  // For errorText "ORA-1\nX\n" the flat parameter becomes " OERR: ORA-1X", because newlines are
  // dropped, not replaced.
  std::string oerr = " OERR: " + errorText;
  std::string flat;
  flat.reserve(oerr.size());
  for (char c : oerr)
    if (c != '\n') flat += c;
  // The statement and variables go after the caller's own parameters, so the step message's first
  // parameter stays first.
  message.AddParameter(sqlText);
  message.AddParameter(varInfo);
  message.SetComponent(kComponent);
  i18nMessage = I18NMessage::Message(kMessageOracleError, kComponent, MessageSeverityOf(severity),
                                     I18NMessage::MessageParameter(&message), I18NMessage::Parameter(flat),
                                     I18NMessage::Parameter(std::string()));
}

OracleException::OracleException(const std::string& text_, const std::string& errorText_,
                                  const std::string& sqlText_, const std::string& varInfo_)
    : text(text_), severity(SEVERITY_ERROR), errorText(errorText_), sqlText(sqlText_), varInfo(varInfo_) {}

I18NMessage::Message OracleException::getLoggableMessage() const {
  // An exception built from a catalog message holds 6390 and is returned as it is. Otherwise a
  // temporary exception is built with the same fields, the text in message 6396, and its wrapped
  // message is returned.
  if (i18nMessage.GetId() != 0) return i18nMessage;
  // Built from a text: the same form as a catalog failure, the text in
  // place of the step's message.
  return OracleException(I18NMessage::Message(kMessageOracleFailure, I18NMessage::Parameter(text)), errorText,
                         sqlText, varInfo, severity)
      .i18nMessage;
}

std::string OracleException::getExMessage() const {
  std::string out = text + " OERR: " + errorText;
  if (!sqlText.empty()) out += " SQL: " + sqlText;
  return out;
}

}  // namespace OraclePlugin
