// Plug-in helpers: what is particular to one plug-in when the agent library
// turns its browse items into safeset entries, reads a job's object browse
// type, or adjusts a job source read from a job file. Only the vSphere
// plug-in has a helper; every other code gets none.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataH.h"
#include "platform/plugins/codes.h"
#include "platform/plugins/records.h"

class CfgServiceAgentImpl;
class vazurar_notificationProxy;

namespace zoze {

class PluginHelper {
 public:
  // Whether the item becomes a catalog entry; true here.
  virtual bool IsEntryRequired(const Plugins::BROWSE_INFO& info, bool browseMode);
  // Fills entry from the item; nothing here.
  virtual void ConvertToSafesetEntry(const Plugins::BROWSE_INFO& info, unsigned int safesetId,
                                     DataSourceType::values dataSource, NameEncodingType::values nameEncoding,
                                     agentdata__SafesetEntryInfo& entry);
  // Writes the job's object browse type read from its configuration
  // service into type; nothing here.
  virtual void ExtractObjectBrowseType(CfgServiceAgentImpl* config, std::string& type);
  // Adjusts a job source built from a job file; nothing here.
  virtual void UpdateJobSource(agentdata__JobSource* source);
  virtual ~PluginHelper();
};

class VSpherePluginHelper : public PluginHelper {
 public:
  static std::shared_ptr<VSpherePluginHelper> Create();

  // The item as a vSphere catalog entry: a virtual machine named
  // "/$VSPHERE$/<name>", a virtual disk "/<name>"; the metadata items
  // HOST, DATASTORES, DISK_PROVISIONING and RECOVERY_APPLIANCE_TYPE that
  // the item carries become NamedList custom objects. Any other object type
  // throws VI18NError (the vSphere plug-in's module, 8821,
  // "ConvertToSafesetEntry"), the entry left partly filled. Existing
  // attributes and custom objects are kept.
  void ConvertToSafesetEntry(const Plugins::BROWSE_INFO& info, unsigned int safesetId,
                             DataSourceType::values dataSource, NameEncodingType::values nameEncoding,
                             agentdata__SafesetEntryInfo& entry) override;
  // Token 1425 (the restore mode) of the job's configuration service.
  void ExtractObjectBrowseType(CfgServiceAgentImpl* config, std::string& type) override;

  // Appends key's texts of metadata, when it holds the key (exact), as one
  // NamedList custom object written through context (none: no context).
  static void AddCustomInfo(const std::string& key, const std::shared_ptr<vazurar_notificationProxy>& context,
                            const std::map<std::string, std::list<std::string>>& metadata,
                            std::vector<agentdata__CustomObject>& customInfo);
};

class PluginHelperFactory {
 public:
  // The helper of a plug-in code: the vSphere one for 16, else none.
  std::shared_ptr<PluginHelper> Create(Plugins::PluginCode code);
};

}  // namespace zoze
