// The backup request of a job, filled from the job's parameters, and the
// two small helpers beside it.
#pragma once

#include <cstdint>

class VTaskData;
struct bckreq;

// Fills the backup request from the current job's parameters (prs_setjob),
// under the parameter lock for the whole call. Returns when the request is
// complete; otherwise throws a VI18NError* (module 45) the catcher deletes:
// 5155 no retention options, 5156 nothing selected, 4374 (with message 5157)
// exclusions, extended-attribute selections, backup name or the job's
// folder failed, 5158 an unexpected error; errors of the parameter readers
// (missing or invalid values) are wrapped. On failure the request keeps
// what was written before. Sets the process-wide csl::DoPrescanning,
// csl::DoACLs and qvccl::Encoding::s_toCodePage without a lock.
void prs_bckreq(bckreq* request);

// How many vSphere VM sections a job file holds: keys 213000 + i present
// one after the other from i = 0, stopping at the first missing key; at
// most 1000. A key counts as present when GetString answers anything other
// than 0, so a key that exists but cannot be read still counts.
int32_t prs_GetNumberOfVSphereVMSections(VTaskData& taskData);

// megabytes x 1,048,576; 4096 and above throw std::overflow_error.
uint32_t MegabytesToBytes32(unsigned megabytes);
