// The one read of the schedule file behind SCHEDULE_CUSTOM_IDENTIFIERS.
#include "agent/agent_info.h"
#include "dataH.h"
#include "featureoptions/feature_options.h"

namespace zoze::feature_options {

namespace {
// One past the last job type: no job's type, since every job's lines are read.
constexpr auto kNoJobType = static_cast<JobTypeName::values>(23);
}  // namespace

int ReadCustomScheduleIdentifiers(AgentInfo& info, std::vector<std::string>& identifiers) {
  agentdata__ScheduleEntryList schedule;
  schedule.AgentInfo(&info);
  // An empty job name takes every line of the file.
  const int status = schedule.load(std::string(), kNoJobType);
  if (status != 0) return status;
  identifiers = CustomIdentifiers(schedule.entries);
  return 0;
}

}  // namespace zoze::feature_options
