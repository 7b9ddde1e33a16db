// Values put into the connector's statements. Tablespace names come from the
// database and the save-set name from the agent's request; none of them may
// change what a statement does.
#pragma once

#include <string>

namespace OraclePlugin {

// The content of a '...' literal: every ' doubled.
std::string SqlLiteral(const std::string& value);

// A name in Oracle's plain identifier form [A-Z][A-Z0-9_$#]*, sent unquoted.
bool IsPlainIdentifier(const std::string& name);

// The name as an identifier: unquoted in plain form, else in double quotes.
// False for a name that cannot be quoted (empty, or holding '"' or NUL).
bool SqlIdentifier(const std::string& name, std::string& out);

// A name with an optional owner ("V$DATABASE", "sys.v$instance"): each part
// a letter followed by letters, digits, '_', '$' or '#', any case.
bool IsObjectName(const std::string& name);

// True for a non-empty text of decimal digits only.
bool IsAllDigits(const std::string& text);

// One file-name component: bytes outside [A-Za-z0-9._-] become '_'. False
// for "." and "..", which would name a directory.
bool SafeFileComponent(const std::string& name, std::string& out);

}  // namespace OraclePlugin
