// Services that the agent hands to a plug-in. The agent owns them; a plug-in
// only calls them and never frees them.
#pragma once

#include <cstdint>
#include <string>

namespace I18NMessage {
class Logger;
}

namespace Plugins {

// The agent's configuration, read by integer token. Every read returns an
// int: > 0 the value exists and was written, 0 the token is absent (or its
// value does not have the asked type), < 0 the value exists but could not be
// handed out (for example a buffer too small).
class ICfgService {
 public:
  virtual ~ICfgService() = default;

  // The whole value as text.
  virtual int getString(int token, std::string& value) = 0;
  // The value into a caller buffer. *length: in, the buffer size; out, the
  // length of the text written (without its terminating zero), or the size
  // needed (with the zero) when the result is < 0, in which case the buffer
  // holds the empty text. A protected value is not handed out here.
  virtual int getText(int token, char* buffer, int* length) = 0;
  // A value of any kind as a list of texts separated by line feeds.
  virtual int getTextList(int token, std::string& value) = 0;
  // As getText; a protected value is handed out in clear text.
  virtual int getProtectedText(int token, char* buffer, int* length) = 0;
  // A pointer value that the agent stored under the token.
  virtual int getPointer(int token, void** value) = 0;
  // A decimal number. index and flags are reserved and passed as 0.
  virtual int getInt(int token, int* value, int index, int flags) = 0;
  virtual int getInteger(int token, int* value, int index, int flags) = 0;
  // 1, true, yes, on / 0, false, no, off in any letter case.
  virtual int getBool(int token, bool* value, int index, int flags) = 0;
  // Stores a pointer-sized value under the token, read back with
  // getPointer: > 0 kept, 0 the service keeps no such values.
  virtual int setPointerValue(int token, uintptr_t value) {
    (void)token, (void)value;
    return 0;
  }
};

// The agent's logging: the logger a plug-in installs as its default logger.
class ILogService {
 public:
  virtual ~ILogService() = default;
  virtual void lock() = 0;
  virtual void unlock() = 0;
  // Null means logging is off.
  virtual I18NMessage::Logger* getLogger() = 0;
  // Plug-in code the service logs for (25 when none).
  virtual int getPluginCode() = 0;
  virtual void flush() = 0;
};

// Progress of a long operation.
class IProgressService {
 public:
  virtual ~IProgressService() = default;
  // An object has been started (name) or grown by bytes.
  virtual void objectStarted(const char* name) = 0;
  virtual void bytesProcessed(uint64_t bytes) = 0;
};

// The agent's trace sink.
class ITrace {
 public:
  virtual ~ITrace() = default;
  // One finished trace line, without a line end.
  virtual void write(const char* line) = 0;
  virtual bool isEnabled() = 0;
};

}  // namespace Plugins
