// The job types the agent offers: a static relation of job types to the
// data sources such a job may back up, turned into agentdata__JobType
// records filtered by the plug-ins configured on the agent; and the
// conversions between job types and plug-in codes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dataH.h"
#include "enums/enum.h"
#include "platform/plugins/codes.h"

namespace zoze {

class AgentInfo;

namespace jtmap_detail {

struct DSinfo {
  DataSourceType::values type;
  bool required;
};

struct JTinfo {
  std::vector<DSinfo> dataSources;  // in table order
  std::vector<std::string> features;
};

}  // namespace jtmap_detail

// Job type -> its data sources and features, ordered by the job type's value.
class JTmap : public std::map<JobTypeName::values, jtmap_detail::JTinfo> {
 public:
  using DSinfo = jtmap_detail::DSinfo;
  using JTinfo = jtmap_detail::JTinfo;

  // Adds the rows of the relation table.
  void init();
};

class JobTypeManager {
 public:
  // info (not owned) is the agent whose configuration load reads.
  explicit JobTypeManager(AgentInfo* info) : m_agentInfo(info) {}

  // Replaces jobTypes by the job types this agent offers; without
  // withFields their data sources carry no fields. Returns 0; exceptions of
  // the configuration reading pass on (jobTypes may be partly filled).
  int load(std::vector<agentdata__JobType>& jobTypes, bool withFields);

  // Job type -> plug-in code: PLUGIN_NONE (25) for a type without a plug-in.
  static Plugins::PluginCode convert(JobTypeName::values type);
  // Plug-in code -> job type: 23 (no member) for a code without one. Code 12
  // comes from SYSTEM_VOLUME but does not lead back to it.
  static JobTypeName::values convert(Plugins::PluginCode code);

 private:
  AgentInfo* m_agentInfo;
};

}  // namespace zoze
