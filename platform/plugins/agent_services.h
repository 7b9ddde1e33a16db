// Agent-side implementations of the services a plug-in is handed: what the
// agent host and the tests of a plug-in give it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/plugins/services.h"

namespace Plugins {

// Configuration values by token held in memory: texts, protected texts and
// pointers. Protected values are handed out only by getProtectedText, never
// by getString, getText, getTextList, getInt or getBool.
class TokenValues : public ICfgService {
 public:
  TokenValues() = default;

  // Adds or replaces one value.
  void Set(int token, const std::string& value, bool isProtected = false);
  void Erase(int token);
  void SetPointer(int token, void* value);
  int setPointerValue(int token, uintptr_t value) override;

  int getString(int token, std::string& value) override;
  int getText(int token, char* buffer, int* length) override;
  int getTextList(int token, std::string& value) override;
  int getProtectedText(int token, char* buffer, int* length) override;
  int getPointer(int token, void** value) override;
  int getInt(int token, int* value, int index, int flags) override;
  int getInteger(int token, int* value, int index, int flags) override;
  int getBool(int token, bool* value, int index, int flags) override;

 protected:
  struct Value {
    std::string text;
    bool isProtected = false;
  };
  const Value* Find(int token) const;
  static int CopyOut(const std::string& text, char* buffer, int* length);

  std::map<int, Value> m_values;
  std::map<int, void*> m_pointers;
};

// Configuration values by token, read from a text file:
//
//   # a comment; blank lines are ignored
//   1201 = $ORA$:ORCL
//   1203 = true
//   12140 protected = secret
//   1202 = "  a value with its blanks kept  "
//
// A value runs from the first non-blank after '=' to the last non-blank of
// the line; a value in double quotes is taken literally between the first
// and the last quote. "protected" values are handed out only by
// getProtectedText. A token given twice, a token that is not a non-negative
// decimal number and a line without '=' make the whole file fail to load.
class TokenFileConfig : public TokenValues {
 public:
  TokenFileConfig() = default;

  // Replaces the values by those of the file. False with *error set to one
  // line naming the file (and the line) on any failure.
  bool Load(const std::string& path, std::string* error);
  // The same from a text; name stands for the file in *error.
  bool Parse(const std::string& text, const std::string& name, std::string* error);
  // Remarks made while loading, such as a protected value in a file that
  // others can read.
  const std::vector<std::string>& Warnings() const { return m_warnings; }

 private:
  std::vector<std::string> m_warnings;
  bool m_anyProtected = false;
};

// A log service that hands out a logger it is given (null: logging off).
class SimpleLogService : public ILogService {
 public:
  explicit SimpleLogService(I18NMessage::Logger* logger = nullptr, int pluginCode = 25)
      : m_logger(logger), m_code(pluginCode) {}
  void setLogger(I18NMessage::Logger* logger) { m_logger = logger; }
  void lock() override {}
  void unlock() override {}
  I18NMessage::Logger* getLogger() override { return m_logger; }
  int getPluginCode() override { return m_code; }
  void flush() override {}

 private:
  I18NMessage::Logger* m_logger;
  int m_code;
};

// A trace sink writing each line to a stream (null: discards).
class StreamTrace : public ITrace {
 public:
  explicit StreamTrace(FILE* out) : m_out(out) {}
  void write(const char* line) override;
  bool isEnabled() override { return m_out != nullptr; }

 private:
  FILE* m_out;
};

// Counts what it is told.
class CountingProgress : public IProgressService {
 public:
  void objectStarted(const char*) override { ++m_objects; }
  void bytesProcessed(uint64_t bytes) override { m_bytes += bytes; }
  uint64_t objects() const { return m_objects; }
  uint64_t bytes() const { return m_bytes; }

 private:
  uint64_t m_objects = 0;
  uint64_t m_bytes = 0;
};

}  // namespace Plugins
