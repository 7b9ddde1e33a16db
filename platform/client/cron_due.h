// Next due time of a cycle text on the agent clock.
#pragma once

#include "platform/ccl/cron.h"
#include "platform/client/isotime.h"

namespace qvccl {

// The first due minute strictly after `after` (seconds and sub-seconds 0), as
// a local time carrying the zone of that instant. Due times are local wall
// minutes in the zone agent_clock::ZoneBiasAt gives for each instant: a wall
// minute skipped by a forward change is due at the first minute after the
// gap, one repeated by a backward change only at its first occurrence.
// False for an invalid cycle or reference, or when no due time exists (within
// Cron::kSearchYears, or before the year 10000).
bool NextDue(const Cron& cron, const isotime& after, isotime* next);

}  // namespace qvccl
