// Loads a plug-in shared object and binds its exports, as the agent does.
#pragma once

#include <string>

#include "platform/plugins/interfaces.h"

namespace Plugins {

class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // Loads the library and binds getFactory2, checkPluginVersion and
  // getPluginVersion. False with *error set to one line on failure (missing
  // file, not a shared object, a missing export).
  bool Open(const std::string& path, std::string* error);
  // Asks the plug-in whether it works with the agent version; false with
  // *error set when it answers anything but 0.
  bool CheckVersion(const std::string& agentVersion, std::string* error);
  // The plug-in's own version text (empty when it gives none).
  std::string Version() const;
  // A new factory, owned by the caller (release with delete); null when the
  // plug-in gives none.
  IFactory* NewFactory() const;
  // Any further symbol of the library, or null.
  void* Symbol(const char* name) const;
  bool IsOpen() const { return m_handle != nullptr; }
  // Unloads the library; every object of it must be gone.
  void Close();

 private:
  void* m_handle = nullptr;
  std::string m_path;
  GetFactoryFunction m_getFactory = nullptr;
  CheckVersionFunction m_checkVersion = nullptr;
  GetVersionFunction m_getVersion = nullptr;
};

}  // namespace Plugins
