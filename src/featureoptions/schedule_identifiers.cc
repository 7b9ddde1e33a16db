// The one read of the schedule file behind SCHEDULE_CUSTOM_IDENTIFIERS.
#include "agent/agent_info.h"
#include "agentbase/status.h"
#include "featureoptions/feature_options.h"

namespace zoze::feature_options {

// The schedule file's reader (agentdata__ScheduleEntryList::load) is not
// built yet: until it is, the answer is "not implemented".
int ReadCustomScheduleIdentifiers(AgentInfo&, std::vector<std::string>&) {
  return -Status::AGENT_FEATURE_NOT_IMPLEMENTED;
}

}  // namespace zoze::feature_options
