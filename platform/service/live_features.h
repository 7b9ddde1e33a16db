// The agent service's live-features request and response: the names asked
// for, and the answers as named lists (field: the name as asked; values: the
// status texts).
#pragma once

#include <string>
#include <vector>

#include "dataH.h"

class zoze__LiveFeaturesRequest {
 public:
  std::vector<std::string> names;
  struct soap* soap = nullptr;
};

class zoze__LiveFeaturesResponse {
 public:
  agentdata__LiveFeatures liveFeatures;
  struct soap* soap = nullptr;
};
