/*
 * Loads a plug-in shared object with dlopen and binds the three exports it must have, keeping the
 * handle and typed function pointers in the PluginLibrary until Close or destruction. Open must
 * succeed before CheckVersion, Version, NewFactory or Symbol can give anything. Until then each of
 * those checks its pointer and answers false, empty or null. Failures come back as one line in the
 * caller's error string.
 */
#include "platform/plugins/loader.h"

#include <dlfcn.h>

namespace Plugins {

namespace {

// dlerror returns the latest dynamic-linker message and clears it, or returns null when there is
// none, so a fixed text stands in.
std::string LastDlError() {
  const char* e = dlerror();
  return e ? std::string(e) : std::string("unknown error");
}

}  // namespace

PluginLibrary::~PluginLibrary() { Close(); }

bool PluginLibrary::Open(const std::string& path, std::string* error) {
  // Closing first means a second Open never leaks the earlier handle or keeps its bound pointers.
  Close();
  // Clears any stale message so that LastDlError after a failed dlopen reports this call.
  dlerror();
  // A path without a slash would be searched for along the library path;
  // the agent names its plug-ins exactly.
  std::string exact = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW resolves every undefined symbol at load, so a missing dependency fails here rather
  // than at a later call. RTLD_LOCAL keeps the plug-in's symbols out of lookups made by other
  // libraries.
  void* handle = dlopen(exact.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) *error = "cannot load plug-in " + path + ": " + LastDlError();
    return false;
  }
  struct Export {
    const char* name;
    void** slot;
  };
  void* getFactory = nullptr;
  void* checkVersion = nullptr;
  void* getVersion = nullptr;
  // Every export is required. The first missing one unloads the handle and returns, leaving the
  // object closed because Close already ran.
  for (Export e : {Export{kGetFactoryExport, &getFactory}, Export{kCheckVersionExport, &checkVersion},
                   Export{kGetVersionExport, &getVersion}}) {
    dlerror();
    *e.slot = dlsym(handle, e.name);
    if (!*e.slot) {
      if (error) *error = "plug-in " + path + " does not export " + e.name;
      dlclose(handle);
      return false;
    }
  }
  // Members are set only after all three exports resolved, so a failed Open never leaves a
  // half-bound object.
  m_handle = handle;
  m_path = path;
  m_getFactory = reinterpret_cast<GetFactoryFunction>(getFactory);
  m_checkVersion = reinterpret_cast<CheckVersionFunction>(checkVersion);
  m_getVersion = reinterpret_cast<GetVersionFunction>(getVersion);
  return true;
}

bool PluginLibrary::CheckVersion(const std::string& agentVersion, std::string* error) {
  if (!m_checkVersion) {
    if (error) *error = "no plug-in loaded";
    return false;
  }
  // Any nonzero answer counts as refusal, and the number is put into the message.
  int result = m_checkVersion(agentVersion.c_str());
  if (result != 0) {
    if (error)
      *error = "plug-in " + m_path + " (version " + Version() + ") refuses agent version " + agentVersion +
               " (check result " + std::to_string(result) + ")";
    return false;
  }
  return true;
}

std::string PluginLibrary::Version() const {
  // A null answer from the plug-in becomes empty text, since building a std::string from null is
  // undefined.
  const char* v = m_getVersion ? m_getVersion() : nullptr;
  return v ? std::string(v) : std::string();
}

IFactory* PluginLibrary::NewFactory() const { return m_getFactory ? m_getFactory() : nullptr; }

void* PluginLibrary::Symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }

void PluginLibrary::Close() {
  // Clearing the pointers makes every accessor answer as unloaded. m_path is left as it was.
  if (m_handle) dlclose(m_handle);
  m_handle = nullptr;
  m_getFactory = nullptr;
  m_checkVersion = nullptr;
  m_getVersion = nullptr;
}

}  // namespace Plugins
