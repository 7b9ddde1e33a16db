// Configured Oracle connections and the exception of the Oracle layer.
#pragma once

#include <string>
#include <vector>

#include "messages/message.h"

namespace Plugins {
class ICfgService;
class ILogService;
}  // namespace Plugins

namespace OraclePlugin {

// Configuration tokens of connection slot k (0 to 9).
inline constexpr int kMaxConnections = 10;
inline constexpr int kTokenComputer = 12110;
inline constexpr int kTokenDatabase = 12120;
inline constexpr int kTokenUser = 12130;
inline constexpr int kTokenPassword = 12140;

// One configured database. The password is wiped when the record dies.
struct OracleConnectionInfo {
  OracleConnectionInfo() = default;
  OracleConnectionInfo(const OracleConnectionInfo&) = delete;
  OracleConnectionInfo& operator=(const OracleConnectionInfo&) = delete;
  ~OracleConnectionInfo();

  std::string user;
  std::string password;
  std::string computer;
  std::string database;
  std::string databaseName;  // matched against the selection; the connect string's source
  std::string reserved1;
  std::string reserved2;
};

// Owning list of connection records.
class oci_ptr_vector : public std::vector<OracleConnectionInfo*> {
 public:
  oci_ptr_vector() = default;
  oci_ptr_vector(const oci_ptr_vector&) = delete;
  oci_ptr_vector& operator=(const oci_ptr_vector&) = delete;
  virtual ~oci_ptr_vector();
  // Frees the record (null: nothing); the entry itself is not reset.
  static void deleteElement(OracleConnectionInfo*& entry);
};

class OracleConnectionInfoLoader {
 public:
  virtual ~OracleConnectionInfoLoader() = default;
  // Appends the configured databases: the slots before the first one without
  // a database, at most ten. A slot without a user is left out, so that it is
  // never used for a login.
  static void load(Plugins::ICfgService* config, Plugins::ILogService* log, oci_ptr_vector& list);
};

// Reads one configuration text through a 512-byte buffer cleared before the
// read; the protected read hands out a password. A failed read (result 0 or
// less) gives the empty text. Returns the service's result.
int ReadConfigText(Plugins::ICfgService* config, int token, bool isProtected, std::string& value);

// Overwrites a secret's bytes before it is released or reused.
void WipeSecret(std::string& secret);

class OracleException {
 public:
  enum Severity : int { SEVERITY_WARNING = 0, SEVERITY_ERROR = 1, SEVERITY_FATAL = 2 };

  // A failure with a catalog message: wrapped in message 6390 (component
  // "ORCL"), the statement and variable information appended to the given
  // message.
  OracleException(I18NMessage::Message message, const std::string& errorText, const std::string& sqlText,
                  const std::string& varInfo, Severity severity);
  // A failure described by a plain text (severity error, no catalog message).
  OracleException(const std::string& text, const std::string& errorText, const std::string& sqlText,
                  const std::string& varInfo);

  // text, " OERR: " and errorText, then " SQL: " and sqlText when there is one.
  std::string getExMessage() const;
  I18NMessage::Message getI18NExMessage() const { return i18nMessage; }
  // The message to log: getI18NExMessage, or for an exception built from a
  // text, 6390 around 6396 with that text, so that no failure is logged
  // without its step and the database's error.
  I18NMessage::Message getLoggableMessage() const;

  std::string text;
  Severity severity;
  std::string errorText;
  std::string sqlText;
  std::string varInfo;
  I18NMessage::Message i18nMessage;
};

}  // namespace OraclePlugin
