// The backup request of a job, filled from the job's parameters, and the
// two small helpers beside it.
#pragma once

#include <cstdint>

class VTaskData;

// How many vSphere VM sections a job file holds: keys 213000 + i present
// one after the other from i = 0, stopping at the first missing key; at
// most 1000. A key counts as present when GetString answers anything other
// than 0, so a key that exists but cannot be read still counts.
int32_t prs_GetNumberOfVSphereVMSections(VTaskData& taskData);

// megabytes x 1,048,576; 4096 and above throw std::overflow_error.
uint32_t MegabytesToBytes32(unsigned megabytes);
