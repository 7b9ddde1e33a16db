// The plug-in source of the catalog browser: a job whose restore is browsed
// by objects takes its entries from its plug-in's restore browse. Not built
// yet: choosing it fails with -7 (AGENT_FEATURE_NOT_IMPLEMENTED), so such a
// request is refused rather than answered from the catalog file.
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "catalogs/catalog_browser.h"
#include "platform/plugins/agent_impl.h"
#include "platform/trace/trace.h"

namespace zoze {

namespace {

[[noreturn]] void NotBuilt() {
  throw QVTRACE_THROW(VAZurarException(-Status::AGENT_FEATURE_NOT_IMPLEMENTED, "restore browse by objects"));
}

}  // namespace

void Safeset::CatalogBrowser::openPluginSource(const std::string&) { NotBuilt(); }

void Safeset::CatalogBrowser::InitializeConfigService(std::shared_ptr<CfgServiceAgentImpl>) { NotBuilt(); }

std::shared_ptr<CfgServiceAgentImpl> Safeset::CatalogBrowser::CreateInitializedConfigService() { NotBuilt(); }

bool Safeset::CatalogBrowser::GetNextObject(agentdata__SafesetEntryInfo& entry) {
  InitSafesetEntryInfo(entry);
  return false;
}

}  // namespace zoze
