/*
 * Implements in-memory token configuration values, the text-file loader that fills them, and a
 * stream trace sink. TokenFileConfig::Load reads the file and hands the text to Parse. Parse
 * builds a complete new value map and only then replaces the stored one, so a failing line leaves
 * the earlier values in place. Getters find a token through Find and hand text out either as a
 * std::string or through CopyOut into a caller's buffer. Protected values are refused by every
 * getter except getProtectedText. Pointers live in a separate map, which only Erase shares with
 * the values.
 */
#include "platform/plugins/agent_services.h"

#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/safe/safe.h"

namespace Plugins {

namespace {

// Newlines are already removed by getline; counting '\r' as blank strips the carriage return from
// lines of a CRLF file.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A non-negative decimal token that fits an int.
bool ParseToken(const std::string& s, int* token) {
  // At most 10 digits keeps v below 10^10, so the long long cannot overflow. Example: "2147483648"
  // passes this check but fails the INT_MAX test.
  if (s.empty() || s.size() > 10) return false;
  long long v = 0;
  for (char c : s) {
    if (!safe::IsDigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + (c - '0');
  }
  if (v > INT_MAX) return false;
  *token = static_cast<int>(v);
  return true;
}

// The whole text as a decimal int, with an optional sign.
bool ParseInt(const std::string& text, int* out) {
  // strtoll accepts a leading sign, but the end check below requires the whole trimmed text to be
  // consumed. " -42 " gives -42; "4x" and "" are refused.
  std::string s = Trim(text);
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = strtoll(s.c_str(), &end, 10);
  if (errno != 0 || end != s.c_str() + s.size() || v < INT_MIN || v > INT_MAX) return false;
  if (!safe::IsDigit(static_cast<unsigned char>(s.back()))) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

bool TokenFileConfig::Load(const std::string& path, std::string* error) {
  struct stat st;
  // A directory is refused up front with an EISDIR message, before any attempt to read it.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (error) *error = "cannot read token file " + path + ": " + strerror(EISDIR);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    if (error) *error = "cannot read token file " + path + ": " + strerror(errno);
    return false;
  }
  if (!Parse(text.str(), "token file " + path, error)) return false;
  // This runs after Parse because Parse clears m_warnings. It warns when any group or other
  // permission bit is set: mode 0640 warns, 0600 does not.
  if (m_anyProtected && stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    m_warnings.push_back("token file " + path + " holds protected values but others can read it");
  return true;
}

bool TokenFileConfig::Parse(const std::string& text, const std::string& name, std::string* error) {
  std::map<int, Value> values;
  std::string line;
  int lineNo = 0;
  bool anyProtected = false;
  // Every failure names the file and the 1-based line, then returns false without touching the
  // stored values.
  auto fail = [&](const std::string& why) {
    if (error) *error = name + ", line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  std::istringstream in(text);
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so the number reported matches the file's own line.
    ++lineNo;
    std::string t = Trim(line);
    // A '#' starts a comment only at the beginning of a trimmed line; "1 = a # b" keeps the value
    // "a # b".
    if (t.empty() || t[0] == '#') continue;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return fail("expected TOKEN = VALUE");
    std::string key = Trim(t.substr(0, eq));
    std::string value = Trim(t.substr(eq + 1));
    bool isProtected = false;
    // The key is split at its first blank, and the rest must be exactly "protected". "12140
    // protected = x" gives token 12140, protected.
    size_t blank = key.find_first_of(" \t");
    if (blank != std::string::npos) {
      if (Trim(key.substr(blank)) != "protected") return fail("expected TOKEN [protected] = VALUE");
      isProtected = true;
      key = key.substr(0, blank);
    }
    int token = 0;
    if (!ParseToken(key, &token)) return fail("bad token \"" + key + "\"");
    // Quotes are stripped only when both ends are quotes and there are at least two characters, so
    // a lone '"' stays as the value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // Duplicates are checked within this text only, since values holds nothing from an earlier
    // load.
    if (values.count(token)) return fail("token " + key + " given twice");
    values[token] = Value{value, isProtected};
    anyProtected = anyProtected || isProtected;
  }
  // This is the commit point, reached only after every line has parsed.
  m_values = std::move(values);
  m_warnings.clear();
  m_anyProtected = anyProtected;
  return true;
}

void TokenValues::Set(int token, const std::string& value, bool isProtected) {
  // Replaces both the text and the protected flag of an existing token; the pointer map is not
  // touched.
  m_values[token] = Value{value, isProtected};
}

void TokenValues::Erase(int token) {
  m_values.erase(token);
  // Removes the token from both maps, so a later getPointer for it also returns 0.
  m_pointers.erase(token);
}

void TokenValues::SetPointer(int token, void* value) { m_pointers[token] = value; }

int TokenValues::setPointerValue(int token, uintptr_t value) {
  SetPointer(token, reinterpret_cast<void*>(value));
  return 1;
}

const TokenValues::Value* TokenValues::Find(int token) const {
  auto it = m_values.find(token);
  return it == m_values.end() ? nullptr : &it->second;
}

// On entry *length is the buffer's capacity, terminator included. With "abc" and capacity 8, it
// copies 4 bytes, sets *length to 3 and returns 1. With capacity 3, it sets an empty string, sets
// *length to 4 (the size needed) and returns -1. Text containing a NUL is refused the same way.
int TokenValues::CopyOut(const std::string& text, char* buffer, int* length) {
  if (!buffer || !length || *length <= 0) return -1;
  if (text.size() + 1 > static_cast<size_t>(*length) || text.find('\0') != std::string::npos) {
    buffer[0] = '\0';
    *length = static_cast<int>(std::min<size_t>(text.size() + 1, INT_MAX));
    return -1;
  }
  safe::MemoryCopy(buffer, static_cast<size_t>(*length), text.c_str(), text.size() + 1);
  *length = static_cast<int>(text.size());
  return 1;
}

int TokenValues::getString(int token, std::string& value) {
  const Value* v = Find(token);
  // 0 covers both a missing and a protected token, so a caller cannot tell them apart.
  if (!v || v->isProtected) return 0;
  value = v->text;
  return 1;
}

int TokenValues::getText(int token, char* buffer, int* length) {
  const Value* v = Find(token);
  if (!v || v->isProtected) return 0;
  return CopyOut(v->text, buffer, length);
}

int TokenValues::getTextList(int token, std::string& value) { return getString(token, value); }

// No protected check here, so plain values are also handed out by this getter.
int TokenValues::getProtectedText(int token, char* buffer, int* length) {
  const Value* v = Find(token);
  if (!v) return 0;
  return CopyOut(v->text, buffer, length);
}

int TokenValues::getPointer(int token, void** value) {
  auto it = m_pointers.find(token);
  if (it == m_pointers.end() || !value) return 0;
  *value = it->second;
  return 1;
}

// index and flags are ignored. Any protected, missing or non-integer value gives 0 and leaves
// *value unchanged.
int TokenValues::getInt(int token, int* value, int, int) {
  const Value* v = Find(token);
  int parsed = 0;
  if (!v || v->isProtected || !value || !ParseInt(v->text, &parsed)) return 0;
  *value = parsed;
  return 1;
}

int TokenValues::getInteger(int token, int* value, int index, int flags) {
  return getInt(token, value, index, flags);
}

int TokenValues::getBool(int token, bool* value, int, int) {
  const Value* v = Find(token);
  if (!v || v->isProtected || !value) return 0;
  std::string s = Trim(v->text);
  // Matching is case-insensitive on the trimmed text, so "YES" and " Off " are accepted.
  for (const char* yes : {"1", "true", "yes", "on"}) {
    if (strcasecmp(s.c_str(), yes) == 0) {
      *value = true;
      return 1;
    }
  }
  for (const char* no : {"0", "false", "no", "off"}) {
    if (strcasecmp(s.c_str(), no) == 0) {
      *value = false;
      return 1;
    }
  }
  // Any other text gives 0 and leaves *value unchanged.
  return 0;
}

void StreamTrace::write(const char* line) {
  if (!m_out || !line) return;
  fprintf(m_out, "%s\n", line);
  // Each line is flushed at once, so the trace is complete even if the process stops abruptly.
  fflush(m_out);
}

}  // namespace Plugins
