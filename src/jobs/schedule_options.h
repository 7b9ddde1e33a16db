#pragma once
// Extra schedule options travel as pair lists in the options' custom info.
#include <string>
#include <vector>

#include "dataH.h"

// Appends a PairList custom object holding the one pair name = value.
void AddOptionValueToCustomInfo(std::vector<agentdata__CustomObject>& customInfo, const std::string& name,
                                const std::string& value);
