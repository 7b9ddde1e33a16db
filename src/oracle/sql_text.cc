/*
 * Checks and quotes text that goes into Oracle SQL statements or file names, using ASCII-only
 * character classes, so bytes outside ASCII never count as letters or digits.
 */
#include "oracle/sql_text.h"

namespace OraclePlugin {

namespace {
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLetter(char c) { return IsUpper(c) || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameTail(char c) { return c == '_' || c == '$' || c == '#'; }

// Like IsPlainIdentifier but accepts lowercase: "v$instance" passes, while "1x", "a-b" and ""
// fail.
bool IsLooseIdentifier(const std::string& s) {
  if (s.empty() || !IsLetter(s[0])) return false;
  for (char c : s)
    if (!IsLetter(c) && !IsDigit(c) && !IsNameTail(c)) return false;
  return true;
}
}  // namespace

std::string SqlLiteral(const std::string& value) {
  std::string out;
  out.reserve(value.size() + 2);
  for (char c : value) {
    out += c;
    // Doubling is the only escape inside '...': A'B becomes A''B; the caller adds the outer
    // quotes.
    if (c == '\'') out += '\'';
  }
  return out;
}

bool IsPlainIdentifier(const std::string& name) {
  if (name.empty() || !IsUpper(name[0])) return false;
  for (char c : name)
    if (!IsUpper(c) && !IsDigit(c) && !IsNameTail(c)) return false;
  return true;
}

bool SqlIdentifier(const std::string& name, std::string& out) {
  if (IsPlainIdentifier(name)) {
    out = name;
    return true;
  }
  if (name.empty() || name.find('"') != std::string::npos || name.find('\0') != std::string::npos) return false;
  // Any other byte stays inside the quotes, so "X; DROP" is sent as the single name "X; DROP",
  // since no '"' can close it early.
  out = "\"" + name + "\"";
  return true;
}

bool IsObjectName(const std::string& name) {
  size_t dot = name.find('.');
  if (dot == std::string::npos) return IsLooseIdentifier(name);
  // Only the first dot splits: "a.b.c" leaves "b.c" as the second part, which fails because '.' is
  // not a name character.
  return IsLooseIdentifier(name.substr(0, dot)) && IsLooseIdentifier(name.substr(dot + 1));
}

bool IsAllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

bool SafeFileComponent(const std::string& name, std::string& out) {
  // Only these two are refused; other dotted names are kept, so "../../x" becomes ".._.._x" with
  // no '/' left.
  if (name == "." || name == "..") return false;
  out.clear();
  out.reserve(name.size());
  for (char c : name) out += (IsLetter(c) || IsDigit(c) || c == '.' || c == '_' || c == '-') ? c : '_';
  return true;
}

}  // namespace OraclePlugin
