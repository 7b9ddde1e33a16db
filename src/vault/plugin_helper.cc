/*
 * Chooses per-plug-in behaviour for turning browse items into safeset catalog entries.
 * PluginHelper's virtual methods keep every item and otherwise change nothing; VSpherePluginHelper
 * overrides the entry conversion and the browse-type lookup. PluginHelperFactory::Create returns a
 * VSpherePluginHelper for PLUGIN_VSPHERE and a null pointer for any other code, so callers must
 * test the result. A conversion fills the entry's identity, flags, size and names, then passes
 * each known metadata key to AddCustomInfo, which writes that key's values as one NamedList
 * through a proxy that lives only for the conversion.
 */
#include "vault/plugin_helper.h"

#include <sstream>

#include "agentbase/convert.h"
#include "diduvazurar_notificationProxy.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/isotime.h"
#include "platform/plugins/agent_impl.h"
#include "platform/plugins/vsphere_helper.h"
#include "platform/trace/trace.h"
#include "schema/data_stream.h"

namespace zoze {

// Both arguments are ignored, so the base helper keeps every browse item.
bool PluginHelper::IsEntryRequired(const Plugins::BROWSE_INFO&, bool) { return true; }

void PluginHelper::ConvertToSafesetEntry(const Plugins::BROWSE_INFO&, unsigned int, DataSourceType::values,
                                         NameEncodingType::values, agentdata__SafesetEntryInfo&) {}

void PluginHelper::ExtractObjectBrowseType(CfgServiceAgentImpl*, std::string&) {}

void PluginHelper::UpdateJobSource(agentdata__JobSource*) {}

PluginHelper::~PluginHelper() = default;

std::shared_ptr<VSpherePluginHelper> VSpherePluginHelper::Create() { return std::make_shared<VSpherePluginHelper>(); }

void VSpherePluginHelper::ConvertToSafesetEntry(const Plugins::BROWSE_INFO& info, unsigned int safesetId,
                                                DataSourceType::values dataSource,
                                                NameEncodingType::values nameEncoding,
                                                agentdata__SafesetEntryInfo& entry) {
  csl::QVTrace::Printf(csl::tZOZE, "ConvertToSafesetEntry dataSource[%d] nameEncoding[%d]", static_cast<int>(dataSource),
                       static_cast<int>(nameEncoding));
  entry.safesetId = safesetId;
  entry.typeValue = info.objectType;
  entry.type = ObjectType::to_str(entry.typeValue);
  // The dataSource argument only reaches the trace above; the entry is marked VSPHERE whatever the
  // caller passed.
  entry.dataSourceValue = DataSourceType::VSPHERE;
  entry.dataSource = DataSourceType::to_str(entry.dataSourceValue);
  // Attributes are appended, never cleared, so ones already on the entry stay first; new ones
  // follow in the order NONBROWSEABLE, NONSELECTABLE, RANSOMWARE_DETECTED.
  if (!info.browseable) entry.attributes.push_back(SafesetEntryProperty::to_str(SafesetEntryProperty::NONBROWSEABLE));
  if (!info.selectable) entry.attributes.push_back(SafesetEntryProperty::to_str(SafesetEntryProperty::NONSELECTABLE));
  if (info.ransomwareDetected)
    entry.attributes.push_back(SafesetEntryProperty::to_str(SafesetEntryProperty::RANSOMWARE_DETECTED));
  entry.date = to_str(NULL_ISOTIME, false);
  entry.size = static_cast<decltype(entry.size)>(info.size);

  const Plugins::BROWSE_INFO::NamePart* display = nullptr;
  const Plugins::BROWSE_INFO::NamePart* lastName = nullptr;
  // The display name is the first part of kind 1, else the last part of kind 0, else empty: parts
  // {1 first},{1 second},{0 d} give "first", and parts {0 a},{0 b} give "b".
  for (const auto& part : info.nameParts) {
    if (part.kind == 1 && !display) display = &part;
    if (part.kind == 0) lastName = &part;
  }
  entry.spec.displayName = display ? display->text : lastName ? lastName->text : std::string();

  const std::string separator = qvccl::FilenameHelper::POSIX_PATH_SEPARATOR;
  if (Plugins::vsphere_helper::IsVM(info.objectType)) {
    entry.spec.name = separator + "$VSPHERE$" + separator + info.getName();
  } else if (Plugins::vsphere_helper::IsVMDK(info.objectType)) {
    entry.spec.name = separator + info.getName();
  } else {
    // By this point safesetId, types, attributes, date, size and display name are already set; the
    // throw leaves them filled and the name as it was.
    csl::QVTrace::Printf(csl::tZOZE, "ConvertToSafesetEntry: object type[%d] not recognised",
                         static_cast<int>(info.objectType));
    throw QVTRACE_THROW(VI18NError(Plugins::log_codes[Plugins::PLUGIN_VSPHERE], 8821,
                                   I18NMessage::Parameter("ConvertToSafesetEntry")));
  }
  entry.spec.localize = false;
  entry.spec.typeValue = entry.typeValue;
  entry.spec.type = entry.type;

  // The deleter calls destroy() before delete; the proxy is shared only with the AddCustomInfo
  // calls below and goes when this function returns.
  std::shared_ptr<vazurar_notificationProxy> context(new vazurar_notificationProxy, [](vazurar_notificationProxy* p) {
    p->destroy();
    delete p;
  });
  // The keys are tried in this fixed order, so custom objects follow it rather than the metadata
  // map's sorted order.
  for (VSphereCatalogMetadataItems::values key :
       {VSphereCatalogMetadataItems::HOST, VSphereCatalogMetadataItems::DATASTORES,
        VSphereCatalogMetadataItems::DISK_PROVISIONING, VSphereCatalogMetadataItems::RECOVERY_APPLIANCE_TYPE})
    AddCustomInfo(VSphereCatalogMetadataItems::to_str(key), context, info.metadata, entry.customInfo);
}

void VSpherePluginHelper::AddCustomInfo(const std::string& key,
                                        const std::shared_ptr<vazurar_notificationProxy>& context,
                                        const std::map<std::string, std::list<std::string>>& metadata,
                                        std::vector<agentdata__CustomObject>& customInfo) {
  auto found = metadata.find(key);
  // An exact, case-sensitive lookup; a missing key adds nothing, while a key with an empty value
  // list still adds an object.
  if (found == metadata.end()) return;
  std::string text;
  {
    // The list lives only in this block, so it is destroyed before the text is stored.
    agentdata__NamedList list(context.get(), key, false);
    for (const std::string& value : found->second) list.push_back(value);
    std::ostringstream out;
    out << list;
    text = out.str();
  }
  customInfo.emplace_back(CustomObjectTypes::NamedList, text);
}

void VSpherePluginHelper::ExtractObjectBrowseType(CfgServiceAgentImpl* config, std::string& type) {
  // A null config leaves type as it was.
  if (config) config->getString(1425, type);
}

std::shared_ptr<PluginHelper> PluginHelperFactory::Create(Plugins::PluginCode code) {
  if (code == Plugins::PLUGIN_VSPHERE) return VSpherePluginHelper::Create();
  return nullptr;
}

}  // namespace zoze
