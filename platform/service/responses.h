// The agent service's responses that the agent library fills for a
// plug-in request (the members it fills, nothing more). The service's own
// generated classes carry more; these stand in for them.
#pragma once

#include <vector>

#include "dataH.h"

// The result of a credentials check.
class agentservice__VerifyCredentialsResponse {
 public:
  int statusCode = 0;
  struct soap* soap = nullptr;
};

// The live objects of a data source.
class agentservice__GetLiveObjectsResponse {
 public:
  int statusCode = 0;
  std::vector<agentdata__DataSourceLiveObject> liveObjects;
  // The context the objects are bound to (may be null).
  struct soap* soap = nullptr;
};

// A page of a safeset catalog browse or search: where the page lies and its
// entries.
class zoze__browseSafesetCatalogResponse {
 public:
  agentdata__BrowsePosition position;
  agentdata__SafesetEntryInfoList entryList;
  struct soap* soap = nullptr;
};
