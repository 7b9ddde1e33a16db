// A scriptable plug-in for tests, registered in process with IPlugins: its
// browse hands out the scripted browse items, credential and configuration
// results and live objects, and every call (with the services' and
// credentials' destruction) is noted in one call record, secrets left out.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/records.h"
#include "platform/plugins/agent_impl.h"
#include "platform/plugins/interfaces.h"
#include "platform/plugins/registry.h"

namespace pluginstest {

// The answers the scripted plug-in and its browses give; a test sets these before making the
// calls.
struct Script {
  bool giveBrowse = true;  // false: newBrowse answers null
  bool failInitialize = false;  // the restore browse's initialize throws
  std::vector<Plugins::BROWSE_INFO> items;
  // verifyResult, extendedResult and liveResult are returned as they are from VerifyCredentials,
  // GetExtendedAgentConfiguration and LiveObjects. extendedValue is written to the caller's value.
  int verifyResult = 0;
  int extendedResult = 0;
  std::string extendedValue;
  int liveResult = 0;
  bool liveGivesList = true;  // false: success without a list
  // A null entry stands for a null pointer in the list.
  std::vector<std::optional<Plugins::LiveObjectInfo>> liveObjects;
};

// What the plug-in was handed, beyond the call record.
struct SeenCredentials {
  // -1 until a credentials object has been described.
  int method = -1;
  int consumer = -1;
  std::string userName, password, domain, profile;
  bool passwordChanged = false;
  std::map<std::string, std::string> context;
};

// Filled in by ScriptedBrowse while it is called, so tests can check arguments without parsing the
// call record.
struct Seen {
  std::optional<SeenCredentials> credentials;  // the last ones, password included
  std::vector<std::pair<std::string, std::string>> options;
  std::string query;
  std::string property;
  // text12020 and pointer12020 read token 12020 both as text and as a pointer. This is the token
  // that CfgServiceTest stores a pointer under.
  std::string text12020;    // getText of a few tokens at initialize, "" when absent
  void* pointer12020 = nullptr;
  // The protected read of 3502 (the password token in CfgServiceTest), "" when it is refused.
  std::string protected3502;
  bool plain3502 = false;  // token 3502 was readable as plain text
  bool configGiven = false;
  bool logGiven = false;
  // The services of the last initialize (they belong to the requester, so
  // read them only while it holds them) and the last request's folders.
  Plugins::ICfgService* config = nullptr;
  Plugins::ILogService* log = nullptr;
  // Copied from the request given to setRequest; "" when that request was null.
  std::string requestWorkdir, requestJob;
};

class ScriptedBrowse;

// Stands in for a loaded plug-in library: the registry reaches its factory calls through the name
// given to the constructor.
class ScriptedPlugin : public Plugins::IFactory {
 public:
  // Registers itself under name; unregisters and stops observing on
  // destruction.
  explicit ScriptedPlugin(std::string name) : m_name(std::move(name)) {
    IPlugins::instance(false)->Register(m_name, this);
    // Replaces any observer already installed, so that destructor notes show up in this plug-in's
    // record prefixed with "~". A test that installs its own observer while a ScriptedPlugin
    // exists takes over these notes.
    Plugins::testing::SetLifetimeObserver([this](const char* what) { Note(std::string("~") + what); });
  }
  ~ScriptedPlugin() override {
    // Lists that a test never released are freed here, before the plug-in unregisters.
    for (auto* list : outstanding) Free(list);
    Plugins::testing::SetLifetimeObserver(nullptr);
    IPlugins::instance(false)->Unregister(m_name);
  }

  void Note(const std::string& call) { calls.push_back(call); }
  // The record as one text, one call a line.
  std::string Record() const {
    std::string all;
    for (const std::string& c : calls) all += c + "\n";
    return all;
  }
  // rfind with position 0 only matches at the start of the text, so this asks whether any call
  // begins with prefix.
  bool Called(const std::string& prefix) const {
    for (const std::string& c : calls)
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }

  // These calls do nothing and are not recorded; only browse calls and lifetime notes reach calls.
  void initialize(Plugins::ILogService*) override {}
  void terminate() override {}
  void initializeTrace(Plugins::ICfgService*, Plugins::ITrace*) override {}
  void terminateTrace() override {}
  const char* getVersion() override { return "9.41.1020"; }
  const char* getDisplayName() override { return m_name.c_str(); }
  void setLogService(Plugins::ILogService*) override {}
  Plugins::IBrowse* newBrowse() override;
  Plugins::IBackup* newBackup() override { return nullptr; }
  Plugins::IRestore* newRestore() override { return nullptr; }
  Plugins::IConfig* newConfig() override { return nullptr; }
  Plugins::ISelectionList* newSelectionList() override { return nullptr; }
  void deleteBrowse(Plugins::IBrowse* browse) override;
  void deleteBackup(Plugins::IBackup*) override {}
  void deleteRestore(Plugins::IRestore*) override {}
  void deleteConfig(Plugins::IConfig*) override {}
  void deleteSelectionList(Plugins::ISelectionList*) override {}
  const char* getPluginVersion() override { return "9.41.1020"; }
  int factoryVersion() override { return 2; }
  // Goes through newBrowse, so a restore browse is counted in browsesOut and recorded as
  // "newBrowse".
  Plugins::IBrowse* newBrowseRestore() override { return newBrowse(); }

  // Deletes every element, null ones included, and then the vector itself. Each list must be freed
  // only once.
  static void Free(std::vector<Plugins::LiveObjectInfo*>* list) {
    for (auto* o : *list) delete o;
    delete list;
  }

  Script script;
  Seen seen;
  // Live-object lists handed out and not yet released.
  std::vector<std::vector<Plugins::LiveObjectInfo*>*> outstanding;
  std::vector<std::string> calls;
  // newBrowse raises it and deleteBrowse lowers it, so 0 means every browse handed out has been
  // given back.
  int browsesOut = 0;

 private:
  std::string m_name;
};

// Records every call into the plug-in that created it, and answers from that plug-in's script. The
// plug-in must outlive the browse.
class ScriptedBrowse : public Plugins::IBrowse {
 public:
  explicit ScriptedBrowse(ScriptedPlugin& plugin) : m_plugin(plugin) {}

  void initialize(Plugins::ICfgService* config, Plugins::ILogService* log, BackupBrowseType::values) override {
    Keep(config, log);
    m_plugin.Note("initialize backup");
  }
  void initialize(const std::string& location, Plugins::ICfgService* config, Plugins::ILogService* log,
                  RestoreBrowseType::values type) override {
    Keep(config, log);
    m_plugin.Note("initialize restore " + location + " " + std::to_string(type));
    // The call is recorded and the services are kept before the scripted throw, so a test still
    // sees what was passed in.
    if (m_plugin.script.failInitialize) throw std::runtime_error("scripted initialize failure");
  }
  void initialize(PluginBrowseOperationType::values operation, Plugins::ICfgService* config,
                  Plugins::ILogService* log) override {
    Keep(config, log);
    m_plugin.Note("initialize " + std::to_string(operation) + (config ? " config" : " no-config") +
                  (log ? " log" : " no-log"));
  }
  // Returns pointers into script.items. Changing items while a walk runs can leave earlier
  // pointers dangling. Without a first call, the walk continues from wherever the last one
  // stopped.
  Plugins::BROWSE_INFO* getNextObject(bool first, const char*) override {
    if (first) m_next = 0;
    m_plugin.Note(first ? "getNextObject first" : "getNextObject");
    if (m_next >= m_plugin.script.items.size()) return nullptr;
    return &m_plugin.script.items[m_next++];
  }
  void terminate() override { m_plugin.Note("terminate"); }
  void setRequest(const req* request) override {
    // The base class gets the request too, before the folders are copied out.
    IBrowse::setRequest(request);
    m_plugin.seen.requestWorkdir = request ? request->workdir : "";
    m_plugin.seen.requestJob = request ? request->safeset : "";
    m_plugin.Note("setRequest");
  }
  int VerifyCredentials(const Plugins::CredentialsInfo* credentials, Plugins::I18NPluginException**) override {
    m_plugin.Note("VerifyCredentials " + Describe(credentials));
    return m_plugin.script.verifyResult;
  }
  int GetExtendedAgentConfiguration(const std::string& property, std::string& value,
                                    const Plugins::CredentialsInfo* credentials,
                                    Plugins::I18NPluginException**) override {
    m_plugin.seen.property = property;
    m_plugin.Note("GetExtendedAgentConfiguration " + property + " " + Describe(credentials));
    value = m_plugin.script.extendedValue;
    return m_plugin.script.extendedResult;
  }
  int LiveObjects(const std::string& query, const std::vector<std::pair<std::string, std::string>>& options,
                  const Plugins::CredentialsInfo* credentials, std::vector<Plugins::LiveObjectInfo*>** objects,
                  Plugins::I18NPluginException**) override {
    m_plugin.seen.query = query;
    m_plugin.seen.options = options;
    m_plugin.Note("LiveObjects " + query + " options=" + std::to_string(options.size()) + " " +
                  Describe(credentials));
    // A list is built only when the caller gave an out pointer and the script asks for one. Each
    // scripted entry is copied onto the heap, and empty entries stay null. The list is tracked in
    // outstanding until it is released.
    if (objects && m_plugin.script.liveGivesList) {
      auto* list = new std::vector<Plugins::LiveObjectInfo*>;
      for (const auto& o : m_plugin.script.liveObjects) list->push_back(o ? new Plugins::LiveObjectInfo(*o) : nullptr);
      m_plugin.outstanding.push_back(list);
      *objects = list;
    }
    return m_plugin.script.liveResult;
  }
  // Only a list this plug-in handed out and still tracks is freed. An unknown or repeated pointer
  // is recorded and left alone.
  void ReleaseLiveObjects(std::vector<Plugins::LiveObjectInfo*>* objects) override {
    m_plugin.Note("ReleaseLiveObjects " + std::to_string(objects ? objects->size() : 0));
    auto& out = m_plugin.outstanding;
    for (auto it = out.begin(); it != out.end(); ++it) {
      if (*it != objects) continue;
      out.erase(it);
      ScriptedPlugin::Free(objects);
      return;
    }
  }

 private:
  // With a null config only the given flags and the pointers are updated; the values read earlier
  // from a config are kept.
  void Keep(Plugins::ICfgService* config, Plugins::ILogService* log) {
    Seen& seen = m_plugin.seen;
    seen.configGiven = config != nullptr;
    seen.logGiven = log != nullptr;
    seen.config = config;
    seen.log = log;
    if (!config) return;
    std::string text;
    seen.text12020 = config->getString(12020, text) > 0 ? text : "";
    void* pointer = nullptr;
    seen.pointer12020 = config->getPointer(12020, &pointer) > 0 ? pointer : nullptr;
    char buffer[256];
    int length = sizeof buffer;
    // length starts at the buffer size; a refused read (result 0 or below) stores "".
    seen.protected3502 = config->getProtectedText(3502, buffer, &length) > 0 ? buffer : "";
    seen.plain3502 = config->getString(3502, text) > 0;
  }
  // The credentials without their password.
  std::string Describe(const Plugins::CredentialsInfo* c) {
    if (!c) return "no-credentials";
    m_plugin.seen.credentials =
        SeenCredentials{c->method, c->consumer, c->userName, c->password, c->domain, c->profile,
                        c->passwordChanged, c->context};
    std::string text = "method=" + std::to_string(c->method) + " consumer=" + std::to_string(c->consumer) +
                       " user=" + c->userName + " domain=" + c->domain + " profile=" + c->profile +
                       " changed=" + (c->passwordChanged ? "1" : "0") + " context=";
    for (const auto& [k, v] : c->context) text += k + ":" + v + ";";
    return text;
  }

  ScriptedPlugin& m_plugin;
  // Index of the next script item that getNextObject hands out.
  size_t m_next = 0;
};

inline Plugins::IBrowse* ScriptedPlugin::newBrowse() {
  Note("newBrowse");
  if (!script.giveBrowse) return nullptr;
  ++browsesOut;
  return new ScriptedBrowse(*this);
}

inline void ScriptedPlugin::deleteBrowse(Plugins::IBrowse* browse) {
  Note("deleteBrowse");
  // Lowers the count for any pointer it is given, so a browse must come back exactly once to keep
  // browsesOut right.
  --browsesOut;
  delete browse;
}

}  // namespace pluginstest
