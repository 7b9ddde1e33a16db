/*
 * Implements IPlugins, a process-wide registry guarded by one recursive mutex. Find resolves a
 * name by upper-casing it and returning a registered or already loaded entry. Failing that, it
 * maps the name to a plug-in code, loads that descriptor's shared object, checks the agent version
 * and keeps the library together with its factory. MakeBrowse records each browse it hands out
 * with its plug-in and counts it in browsesOut. deleteBrowse undoes both, and UnloadIdle drops
 * only loaded entries that have no browse out. Exceptions from plug-in calls become the pending
 * error.
 */
#include "platform/plugins/registry.h"

#include <exception>
#include <stdexcept>

#include "platform/client/sysinfo.h"
#include "platform/client/vault_records.h"
#include "platform/trace/trace.h"

namespace {

// Upper-cases ASCII only: "Oracle" gives "ORACLE", and other bytes stay as they are. The result is
// the map key, which makes names match without regard to case.
std::string Upper(const std::string& name) {
  std::string key = name;
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

// The agent's version, offered to a plug-in before it is used.
constexpr const char* kAgentVersion = "9.41.1020";

}  // namespace

// The function-local static is built once, on the first call.
IPlugins* IPlugins::instance(bool reload) {
  static IPlugins registry;
  if (reload) registry.UnloadIdle();
  return &registry;
}

void IPlugins::UnloadIdle() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  for (auto it = m_plugins.begin(); it != m_plugins.end();) {
    // Registered entries (library null) are kept. Erasing a loaded entry destroys ownedFactory
    // before library, in reverse order of declaration, so the factory is deleted while its code is
    // still mapped.
    if (it->second.library && it->second.browsesOut == 0)
      it = m_plugins.erase(it);
    else
      ++it;
  }
}

void IPlugins::Register(const std::string& name, Plugins::IFactory* factory) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // Removes any earlier entry and its browse records, so the new factory starts with no library
  // and browsesOut 0. The nested lock succeeds because the mutex is recursive.
  Unregister(name);
  Plugin& plugin = m_plugins[Upper(name)];
  plugin.factory = factory;
}

void IPlugins::Unregister(const std::string& name) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  auto found = m_plugins.find(Upper(name));
  if (found == m_plugins.end()) return;
  // m_browses holds raw Plugin pointers, so its records are dropped before the entry goes. After
  // that, deleteBrowse answers 0 for those objects.
  for (auto it = m_browses.begin(); it != m_browses.end();) {
    if (it->second == &found->second)
      it = m_browses.erase(it);
    else
      ++it;
  }
  m_plugins.erase(found);
}

void IPlugins::SetDirectory(const std::string& directory) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_directory = directory;
}

void IPlugins::SetServices(Plugins::ICfgService* config, Plugins::ILogService* log) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_config = config;
  m_log = log;
}

// Rethrowing is how the exception's type is examined. A thrown VError pointer is copied and then
// deleted, and a VError object is copied. A std::exception keeps its text, and anything else gets
// a fixed message.
void IPlugins::KeepError(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (VError* e) {
    m_error = Plugins::PendingError(*e);
    delete e;
  } catch (const VError& e) {
    m_error = Plugins::PendingError(e);
  } catch (const std::exception& e) {
    m_error = Plugins::PendingError(VError(VString(e.what())));
  } catch (...) {
    m_error = Plugins::PendingError(VError(VString("plug-in call failed")));
  }
}

// Takes no lock itself. MakeBrowse calls it with m_lock held.
IPlugins::Plugin* IPlugins::Find(const std::string& name) {
  const std::string key = Upper(name);
  auto found = m_plugins.find(key);
  if (found != m_plugins.end()) return &found->second;

  // The code lookup gets the name as given, not the upper-cased key.
  const Plugins::PluginCode code = Plugins::string2code(name);
  const Plugins::Descriptor* descriptor = Plugins::Info(code);
  if (!descriptor) return nullptr;
  std::string directory = m_directory.empty() ? prs_getprogramsdir() : m_directory;
  // For example "/opt/agent" and "oracle.so" give "/opt/agent/oracle.so". An empty directory
  // leaves the bare file name, which Open prefixes with "./".
  if (!directory.empty() && directory.back() != '/') directory += '/';
  auto library = std::make_unique<Plugins::PluginLibrary>();
  std::string why;
  // A failed load or a refused version is only traced and nothing is kept, so the next request
  // tries to load again.
  if (!library->Open(directory + descriptor->dll_name(), &why) || !library->CheckVersion(kAgentVersion, &why)) {
    csl::QVTrace::Printf(csl::tZOZE, "plug-in %s not loaded: %s", descriptor->name, why.c_str());
    return nullptr;
  }
  // factory is declared after library, so an early return or an exception from initialize deletes
  // the factory while the library is still loaded.
  std::unique_ptr<Plugins::IFactory> factory(library->NewFactory());
  if (!factory) {
    csl::QVTrace::Printf(csl::tZOZE, "plug-in %s gives no factory", descriptor->name);
    return nullptr;
  }
  factory->initialize(nullptr);
  Plugin& plugin = m_plugins[key];
  plugin.factory = factory.get();
  // The raw factory pointer is what every call uses, whether the entry is loaded or registered.
  plugin.library = std::move(library);
  plugin.ownedFactory = std::move(factory);
  return &plugin;
}

Plugins::IBrowse* IPlugins::MakeBrowse(const std::string& name, BrowseKind kind) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  try {
    Plugin* plugin = Find(name);
    if (!plugin) return nullptr;
    Plugins::IBrowse* browse =
        kind == BrowseKind::kBrowse ? plugin->factory->newBrowse() : plugin->factory->newBrowseRestore();
    if (!browse) return nullptr;
    // The record lets deleteBrowse find the plug-in that made the object and keeps UnloadIdle away
    // from that library.
    m_browses[browse] = plugin;
    ++plugin->browsesOut;
    return browse;
  } catch (...) {
    KeepError(std::current_exception());
    return nullptr;
  }
}

Plugins::IBrowse* IPlugins::newBrowse(const std::string& name) { return MakeBrowse(name, BrowseKind::kBrowse); }

Plugins::IBrowse* IPlugins::new_browse_restore(const std::string& name) {
  return MakeBrowse(name, BrowseKind::kRestore);
}

int IPlugins::deleteBrowse(const std::string& name, Plugins::IBrowse* browse) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  auto found = m_browses.find(browse);
  // Null and unknown objects are traced and left alone.
  if (!browse || found == m_browses.end()) {
    csl::QVTrace::Printf(csl::tZOZE, "deleteBrowse: not a browse object of plug-in %s", name.c_str());
    return 0;
  }
  Plugin* plugin = found->second;
  // The record is removed before the plug-in call, so a throwing deleteBrowse still counts the
  // browse as returned and answers 1.
  m_browses.erase(found);
  --plugin->browsesOut;
  try {
    plugin->factory->deleteBrowse(browse);
  } catch (...) {
    KeepError(std::current_exception());
  }
  return 1;
}

int IPlugins::initBackup() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // Counts every entry, registered and loaded alike.
  return static_cast<int>(m_plugins.size());
}

int IPlugins::WalkSelections(bool include, req* request) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // The cast gives null when the request is not a bckreq, and items are then only counted.
  bckreq* backup = dynamic_cast<bckreq*>(request);
  int found = 0;
  // Walks only entries already present; nothing is loaded here.
  for (auto& [name, plugin] : m_plugins) {
    Plugins::ISelectionList* list = nullptr;
    try {
      list = plugin.factory->newSelectionList();
      if (!list) continue;
      list->initialize(Plugins::SELECTION_BACKUP, m_config, m_log);
      Plugins::SelectionItem item{};
      // first is true for the first call only. The walk ends when the list answers false.
      for (bool first = true; include ? list->getNextIncludeItem(first, &item, request)
                                      : list->getNextExcludeItem(first, &item, request);
           first = false) {
        // Forces a terminator in case the plug-in filled the whole buffer.
        item.selection[sizeof item.selection - 1] = '\0';
        ++found;
        // Includes are added with 1 and excludes with 2.
        if (backup) backup->selection.Add(VSelectionItem(VFileName(item.selection), include ? 1 : 2), 2);
        // Resets the item so a shorter next item carries nothing over from this one.
        item = Plugins::SelectionItem{};
      }
      list->terminate();
      plugin.factory->deleteSelectionList(list);
    } catch (...) {
      KeepError(std::current_exception());
      if (list) {
        try {
          plugin.factory->deleteSelectionList(list);
        } catch (...) {
        }
      }
      return -1;
    }
  }
  return found;
}

int IPlugins::processInclude(int, req* request) { return WalkSelections(true, request); }
int IPlugins::processExclude(int, req* request) { return WalkSelections(false, request); }

// An unknown code gives an empty name, which deleteBrowse uses only in its trace.
void Plugins::IBrowse::Deallocator::operator()(IBrowse* browse) const {
  const Descriptor* descriptor = Info(m_code);
  ReleaseBrowse(descriptor ? descriptor->name : "", browse);
}

// Both steps swallow exceptions so this can run in a deleter. instance(false) never unloads
// anything.
void Plugins::ReleaseBrowse(const std::string& name, IBrowse* browse) {
  if (!browse) return;
  try {
    browse->terminate();
  } catch (...) {
  }
  try {
    IPlugins::instance(false)->deleteBrowse(name, browse);
  } catch (...) {
  }
}
