// The plug-in registry of the agent library: plug-ins by name, each either a
// shared object loaded from the agent's programs directory (the library file
// of its code's descriptor) on first use, or a factory registered in this
// process (tests, hosts that link a plug-in in). It hands out browse objects,
// takes them back, and walks the loaded plug-ins' selection lists for a
// backup request. A failure inside a plug-in call is kept as the pending
// error (m_error) for the requester to log and reset.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/client/verror.h"
#include "platform/plugins/interfaces.h"
#include "platform/plugins/loader.h"

struct req;
struct logopt;

namespace Plugins {

// A copyable error slot: no error, or a copy of a client-library error of
// any kind (a VI18NError stays one, with its message).
class PendingError {
 public:
  PendingError() = default;
  explicit PendingError(const VError& error) : m_error(error.Clone()) {}
  PendingError(const PendingError& other) : m_error(other.m_error ? other.m_error->Clone() : nullptr) {}
  PendingError& operator=(const PendingError& other) {
    if (this != &other) m_error.reset(other.m_error ? other.m_error->Clone() : nullptr);
    return *this;
  }
  PendingError(PendingError&&) = default;
  PendingError& operator=(PendingError&&) = default;

  bool IsError() const { return m_error && m_error->IsError(); }
  // The error (null when none); dynamic_cast tells its kind.
  const VError* get() const { return m_error.get(); }
  // Logs the error as its kind does; 0 when there is none.
  int LogShow(logopt* options = nullptr, const std::string& origin = std::string()) const {
    return m_error ? m_error->LogShow(options, origin) : 0;
  }
  void Reset() { m_error.reset(); }

 private:
  std::unique_ptr<VError> m_error;
};

// Ends a browse object the registry handed out for the named plug-in:
// terminate(), then IPlugins::deleteBrowse; whatever either throws is
// dropped. Null is left alone.
void ReleaseBrowse(const std::string& name, IBrowse* browse);

}  // namespace Plugins

class IPlugins {
 public:
  // The process-wide registry. reload true first unloads every plug-in
  // loaded from a shared object that has no browse object out, so the next
  // request loads it again; registered factories stay.
  static IPlugins* instance(bool reload);

  // A new browse object of the named plug-in (names compare without regard
  // to letter case), or null: no such plug-in, it cannot be loaded, or it
  // gives none (a failure leaves the pending error).
  Plugins::IBrowse* newBrowse(const std::string& name);
  // The plug-in's browse over a restored catalog, or null as newBrowse.
  Plugins::IBrowse* new_browse_restore(const std::string& name);
  // Takes back a browse object this registry handed out (after its
  // terminate()): the plug-in that made it deletes it. 1 done; 0 for null or
  // an object this registry did not hand out (left alone).
  int deleteBrowse(const std::string& name, Plugins::IBrowse* browse);

  // Backup preparation over the plug-ins loaded so far: initBackup answers
  // how many there are; processInclude and processExclude walk each one's
  // selection list (with the services of SetServices) and add its include
  // or exclude items to the request's selection list when the request is a
  // backup request (bckreq), sort order 2. They answer the number of items
  // found, or -1 when a plug-in failed (the pending error tells why). flags
  // is reserved (0).
  int initBackup();
  int processInclude(int flags, req* request);
  int processExclude(int flags, req* request);
  // Services handed to the selection lists (null: none); not owned.
  void SetServices(Plugins::ICfgService* config, Plugins::ILogService* log);

  // Makes factory the plug-in of that name in this process, in place of any
  // shared object of the name; the factory is not owned and must outlive
  // its registration and every browse object it made.
  void Register(const std::string& name, Plugins::IFactory* factory);
  void Unregister(const std::string& name);
  // Where shared objects are looked for; empty (the default): the agent's
  // programs directory (prs_getprogramsdir).
  void SetDirectory(const std::string& directory);

  // The pending error: copy it, then reset it (ResetError) before the next
  // request.
  Plugins::PendingError m_error;
  void ResetError() { m_error.Reset(); }

 private:
  struct Plugin {
    Plugins::IFactory* factory = nullptr;
    std::unique_ptr<Plugins::PluginLibrary> library;  // null: registered
    std::unique_ptr<Plugins::IFactory> ownedFactory;  // of a loaded library
    int browsesOut = 0;
  };
  enum class BrowseKind { kBrowse, kRestore };

  IPlugins() = default;
  Plugin* Find(const std::string& name);  // loads a shared object on demand
  Plugins::IBrowse* MakeBrowse(const std::string& name, BrowseKind kind);
  int WalkSelections(bool include, req* request);
  void KeepError(const std::exception_ptr& failure);
  void UnloadIdle();

  std::recursive_mutex m_lock;
  std::map<std::string, Plugin> m_plugins;  // by upper-cased name
  std::map<Plugins::IBrowse*, Plugin*> m_browses;
  std::string m_directory;
  Plugins::ICfgService* m_config = nullptr;
  Plugins::ILogService* m_log = nullptr;
};
