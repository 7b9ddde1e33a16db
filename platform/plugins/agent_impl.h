// The services the agent library hands a plug-in for a request of its own
// (credentials checks, live objects, restore browses): the configuration
// service filled from a saved global configuration, and the log service of
// one plug-in code.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/plugins/agent_services.h"
#include "platform/plugins/codes.h"

struct VMemoryBuffer;

namespace Plugins::testing {

// Called with "CfgServiceAgentImpl", "LogServiceImpl" or "CredentialsInfo"
// when such an object is destroyed, so a test sees the order in which a
// requester releases what it made. Null (the default) switches it off.
using LifetimeObserver = std::function<void(const char* what)>;
void SetLifetimeObserver(LifetimeObserver observer);
void NoteDestroyed(const char* what);

}  // namespace Plugins::testing

// Global scope, as the agent library names it.
class CfgServiceAgentImpl : public Plugins::TokenValues {
 public:
  CfgServiceAgentImpl() = default;
  CfgServiceAgentImpl(const CfgServiceAgentImpl&) = delete;
  CfgServiceAgentImpl& operator=(const CfgServiceAgentImpl&) = delete;
  ~CfgServiceAgentImpl() override;

  // How the password items of a buffer are handed out: deciphered, or
  // still in the protected form in which the keyed file stores them (for a
  // plug-in that must not see them in clear).
  enum class Passwords { kDeciphered, kAsStored };

  // Adds the values of a keyed file saved into buffer (VTaskData's buffer
  // form); a value the buffer holds replaces one set before under the same
  // token, other values stay. Password items become protected values, either
  // deciphered (one that cannot be deciphered is left out) or as stored. 1 on
  // success; 0 for a null buffer, and the keyed file's own result (<= 0) for
  // one that does not load, in which case nothing changes. The buffer is not
  // kept.
  int initialize(const VMemoryBuffer* buffer, Passwords passwords = Passwords::kDeciphered);

  // Setters by token; a protected value is handed out only by
  // getProtectedText.
  void setText(int token, const std::string& value) { Set(token, value, false); }
  void setProtectedText(int token, const std::string& value) { Set(token, value, true); }

  // What the requester tells the plug-in it is served for (3: a restore
  // browse); 0 by default.
  int mode = 0;
};

// Global scope, as the agent library names it.
class LogServiceImpl : public Plugins::ILogService {
 public:
  explicit LogServiceImpl(Plugins::PluginCode code) : m_code(code) {}
  LogServiceImpl(const LogServiceImpl&) = delete;
  LogServiceImpl& operator=(const LogServiceImpl&) = delete;
  ~LogServiceImpl() override { Plugins::testing::NoteDestroyed("LogServiceImpl"); }

  void lock() override { m_lock.lock(); }
  void unlock() override { m_lock.unlock(); }
  // The default logger of the message library (null: off). Defined in the
  // message library (src/messages/log_service.cc), which the framework sits
  // below: its virtual table goes with that definition into the module that
  // makes the service, so the logger read is that module's, also where a
  // plug-in carries a copy of the message library.
  I18NMessage::Logger* getLogger() override;
  int getPluginCode() override { return m_code; }
  void flush() override {}

 private:
  Plugins::PluginCode m_code;
  std::recursive_mutex m_lock;
};

