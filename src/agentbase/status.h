// The agent's status codes: one signed code space shared with the management
// server. 0 is success, a negative code an error and the positive code of the
// same magnitude the warning of the same meaning; both signs share the name,
// the catalog message number (module 3) and the argument count. The table is
// status_codes.def.
#pragma once

#include <string>

#pragma push_macro("OK")
#undef OK

class Status {
 public:
  // The magnitudes of the table by name: throw -Status::VAULT_NOT_FOUND for the
  // error, +Status::VAULT_NOT_FOUND for the warning.
  enum Code : int {
#define STATUS_CODE(magnitude, name, message, arguments) name = magnitude,
#include "agentbase/status_codes.def"
#undef STATUS_CODE
  };

  // The message number of success and of every code outside the table.
  static constexpr long kSuccessMessage = 7415;
  static constexpr long kUnknownCodeMessage = 8437;

  // The code's name ("OK" for 0); for a code outside the table
  // INVALID_FOREIGN_ERROR_n (below -199999), INVALID_FOREIGN_WARNING_n (above
  // 199999), INVALID_WARNING_CODE_n or INVALID_ERROR_CODE_n, n the magnitude.
  static std::string to_str(const int& code);
  static std::string message_for(const int& code);
  // The catalog message number; 8437 for a code outside the table.
  static long i18n_message_id_for(const int& code);
  // The number of arguments of the code's message (0 to 3); 0 outside the table.
  static int argument_count(const int& code);
  // The error (negative) or warning (positive) code of a message number; 0 for
  // 7415, -1 (UNKNOWN_ERROR) or 1 for a number that belongs to no code.
  static int i18n_message_id_to_error(const long& id);
  static int i18n_message_id_to_warning(const long& id);
  // The whole table is common to agent and console.
  static bool isCommon(const int& code);
  static bool isAgent(const int& code);
  static bool isConsole(const int& code);
};

#pragma pop_macro("OK")
