/*
 * Builds the list of job types the agent offers and converts between job types and plug-in codes.
 * JTmap::init folds a static relation table into a map from job type to data sources and features,
 * ordered by job-type value. load rebuilds that map on each call and reads the agent
 * configuration. It then walks the map and keeps only the sources that are available, dropping a
 * job type whose required source is missing. Both convert overloads scan kCodes.
 */
#include "features/job_types.h"

#include <algorithm>
#include <cstdint>

#include "agent/agent_info.h"
#include "vault/data_sources.h"
#include "vault/matcher.h"
#include "vault/paramlist.h"

namespace zoze {

namespace {

// Job type <-> plug-in code. SYSTEM_VOLUME's code 12 is the BMR plug-in's,
// which stands for no job type of its own: that row is one way only.
struct CodeRow {
  JobTypeName::values type;
  Plugins::PluginCode code;
  // When false, the row maps type to code but is skipped for code to type.
  bool backward;
};
// Both converts return the first matching row, so row order decides any duplicate.
constexpr CodeRow kCodes[] = {
    {JobTypeName::EXCH, Plugins::PLUGIN_EXCH, true},
    {JobTypeName::EXCHMAPI, Plugins::PLUGIN_EXCHMAPI, true},
    {JobTypeName::ORACLE, Plugins::PLUGIN_ORACLE, true},
    {JobTypeName::VAULT, Plugins::PLUGIN_VAULT, true},
    {JobTypeName::EXCHANGE_VSS, Plugins::PLUGIN_EXCHANGE_VSS, true},
    {JobTypeName::EXCHANGE_2010, Plugins::PLUGIN_EXCHANGE_2010, true},
    {JobTypeName::VSPHERE, Plugins::PLUGIN_VSPHERE, true},
    {JobTypeName::SQL_2012, Plugins::PLUGIN_SQL_2012, true},
    {JobTypeName::VOLUMEIMAGE, Plugins::PLUGIN_VOLUMEIMAGE, true},
    {JobTypeName::SYSTEM_VOLUME, Plugins::PLUGIN_BMR, false},
};

}  // namespace

void JTmap::init() {
  struct Relation {
    int32_t jobType;
    int32_t dataSource;
    uint8_t required;
    const char* features;
  };
  constexpr int32_t kEnd = JobTypeName::list_bound;  // 20
  static const Relation jt_relation[] = {
      {JobTypeName::LOCAL_FILE, DataSourceType::LOCAL_FILE, 1, "DEFERRABLE, MULTIPLE_SAFESET_RESTORE"},
      {JobTypeName::LOCAL_FILE, DataSourceType::SYSTEM_STATE, 0, nullptr},
      {JobTypeName::LOCAL_FILE, DataSourceType::RSM, 0, nullptr},
      {JobTypeName::LOCAL_FILE, DataSourceType::EVENT_LOGS, 0, nullptr},
      {JobTypeName::LOCAL_FILE, DataSourceType::TERMINAL_SERVICES, 0, nullptr},
      {JobTypeName::LOCAL_FILE, DataSourceType::BMR, 0, nullptr},
      {JobTypeName::NFS_FILE, DataSourceType::NFS_FILE, 1, "DEFERRABLE, MULTIPLE_SAFESET_RESTORE"},
      {JobTypeName::ORACLE, DataSourceType::ORACLE, 1, nullptr},
      {JobTypeName::VMWARE, DataSourceType::VMWARE, 1, nullptr},
      {JobTypeName::VSPHERE, DataSourceType::VSPHERE, 1, nullptr},
      {kEnd, DataSourceType::UNKNOWN, 0, nullptr},
  };
  // The loop ends at the sentinel row, not at the array size, so the sentinel must stay last.
  for (const Relation* row = jt_relation; row->jobType != kEnd; ++row) {
    const DSinfo source{static_cast<DataSourceType::values>(row->dataSource), row->required != 0};
    std::vector<std::string> features;
    // "DEFERRABLE, MULTIPLE_SAFESET_RESTORE" becomes two entries; the tests expect no leading
    // space on the second.
    if (row->features != nullptr) features = ParamList(",").parse(row->features).to_list();
    const auto type = static_cast<JobTypeName::values>(row->jobType);
    // A repeated job type reuses its entry, so LOCAL_FILE's six rows collect into one entry with
    // six sources.
    auto [at, added] = try_emplace(type);
    JTinfo& info = at->second;
    info.dataSources.push_back(source);
    info.features.insert(info.features.end(), features.begin(), features.end());
  }
}

int JobTypeManager::load(std::vector<agentdata__JobType>& jobTypes, bool withFields) {
  JTmap relation;
  relation.init();

  agentdata__AgentConfiguration config;
  config.AgentInfo(m_agentInfo);
  config.load(false);

  const Matcher exchmapi("EXCHMAPI", false);
  // True if any EXCHMAPI plug-in has a non-empty profile; it later sets the EXCHMAPI source's
  // configured flag.
  const bool exchmapiProfile =
      std::any_of(config.plugins.begin(), config.plugins.end(), [&](const agentdata__PluginSettings& plugin) {
        return exchmapi(plugin) && !plugin.credentials.profile.empty();
      });
  const bool appliance = m_agentInfo->isVSphereApplianceAgent();

  // Cleared first, so the result replaces the old list; an exception after this point leaves it
  // partly filled.
  jobTypes.clear();
  bool exchange = false;
  for (const auto& [type, info] : relation) {
    // On a vSphere appliance only VSPHERE is considered, and the break below stops the walk after
    // it.
    if (appliance && type != JobTypeName::VSPHERE) continue;
    agentdata__JobType jobType;
    jobType.nameValue = type;
    jobType.name = JobTypeName::to_str(type);
    jobType.features = info.features;
    bool dropped = false;
    for (const JTmap::DSinfo& source : info.dataSources) {
      if (!config.dataSourceAvailable(source.type)) {
        // A missing required source drops the whole job type, while a missing optional source is
        // only left out.
        if (source.required) {
          dropped = true;
          break;
        }
        continue;
      }
      const agentdata__DataSource* record = DataSources::instance()->detailsFor(source.type);
      // A source with no details is left out, but its job type is kept.
      if (record == nullptr) continue;
      // Fields are cleared on a copy, so the shared details record stays whole.
      agentdata__DataSource copy = *record;
      if (!withFields) copy.fields.clear();
      if (source.type == DataSourceType::EXCHMAPI) copy.configured = exchmapiProfile;
      if (source.type == DataSourceType::EXCHANGE_VSS || source.type == DataSourceType::EXCHANGE_2010) exchange = true;
      jobType.dataSources.push_back(std::move(copy));
    }
    if (!dropped) jobTypes.push_back(std::move(jobType));
    if (appliance) break;
  }

  if (exchange) {
    auto exch = std::find_if(jobTypes.begin(), jobTypes.end(),
                             [](const agentdata__JobType& t) { return t.nameValue == JobTypeName::EXCH; });
    // Only the first EXCH entry is removed, and only when an Exchange VSS or 2010 source was kept.
    if (exch != jobTypes.end()) jobTypes.erase(exch);
  }
  return 0;
}

Plugins::PluginCode JobTypeManager::convert(JobTypeName::values type) {
  for (const CodeRow& row : kCodes)
    if (row.type == type) return row.code;
  return Plugins::PLUGIN_NONE;
}

JobTypeName::values JobTypeManager::convert(Plugins::PluginCode code) {
  // The BMR row is skipped here, so PLUGIN_BMR gives unknown_value.
  for (const CodeRow& row : kCodes)
    if (row.backward && row.code == code) return row.type;
  return JobTypeName::unknown_value;
}

}  // namespace zoze
