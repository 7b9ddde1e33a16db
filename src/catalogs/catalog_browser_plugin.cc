// The plug-in source of the catalog browser: a job whose restore is browsed
// by objects takes its entries from its plug-in's restore browse over the
// catalog file of its lowest-numbered safeset that has one, through the
// plug-in's browse helper (a plug-in without one yields nothing).
//
// Secrets: the global configuration reaches the plug-in with its passwords
// in the protected form in which the keyed file stores them, and the
// request's own password only as a protected value; neither is traced.
#include <memory>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "catalogs/catalog_browser.h"
#include "platform/client/membuf.h"
#include "platform/client/taskdata.h"
#include "platform/plugins/agent_impl.h"
#include "platform/plugins/registry.h"
#include "platform/trace/trace.h"
#include "vault/data_sources.h"
#include "vault/plugin_helper.h"

namespace zoze {

namespace {

// What the configuration service tells a restore browse.
constexpr int kRestoreBrowseMode = 3;
constexpr int kNameEncodingToken = 1080;
constexpr int kUserToken = 3501;
constexpr int kPasswordToken = 3502;
constexpr int kDomainToken = 3503;
constexpr int kPluginNameToken = 14;
constexpr size_t kConfigBufferSize = 0x8000;

[[noreturn]] void BrowseError() { throw QVTRACE_THROW(VAZurarException(-Status::BROWSE_ERROR)); }

// Gives a browse object back to the plug-in that made it; the pointer is
// emptied whatever happens.
void GiveBack(const std::string& plugin, Plugins::IBrowse*& browse) {
  Plugins::IBrowse* held = browse;
  browse = nullptr;
  if (held == nullptr) return;
  try {
    IPlugins::instance(false)->deleteBrowse(plugin, held);
  } catch (...) {
    QVTRACE(qvtrace::tZOZE, "restore browse of %s not taken back", plugin.c_str());
  }
}

}  // namespace

void Safeset::CatalogBrowser::openPluginSource(const std::string& catalogFile) {
  const std::string name = Plugins::plugin_names[m_pluginCode];
  IPlugins* plugins = IPlugins::instance(false);
  GiveBack(name, m_browse);
  m_browse = plugins->new_browse_restore(name);
  if (m_browse == nullptr) {
    QVTRACE(qvtrace::tZOZE, "plug-in %s gives no restore browse", name.c_str());
    BrowseError();
  }
  // Whatever fails from here on, the browse object goes back at once: a
  // failure in the constructor leaves no browser to give it back later.
  try {
    if (!m_cfgService) {
      m_cfgService = CreateInitializedConfigService();
    } else {
      InitializeConfigService(m_cfgService);
    }
    m_logService = std::make_shared<LogServiceImpl>(string2code(name));
    m_browse->initialize(catalogFile, m_cfgService.get(), m_logService.get(), m_restoreBrowseType);
    m_request.workdir = m_agentInfo->getAgentDataDir();
    m_request.safeset = m_jobName;
    m_browse->setRequest(&m_request);
  } catch (...) {
    GiveBack(name, m_browse);
    throw;
  }
  QVTRACE(qvtrace::tZOZE, "restore browse of %s over %s (safeset %u)", name.c_str(), catalogFile.c_str(),
          m_currentSafeset);
}

void Safeset::CatalogBrowser::InitializeConfigService(std::shared_ptr<CfgServiceAgentImpl> cfgService) {
  if (!cfgService) BrowseError();
  cfgService->mode = kRestoreBrowseMode;
  cfgService->setText(kNameEncodingToken, NameEncodingType::to_str(NameEncodingType::UTF8));
  // A service filled for an earlier request keeps no credentials of it.
  for (int token : {kUserToken, kPasswordToken, kDomainToken}) cfgService->Erase(token);
  {
    const std::unique_ptr<VTaskData> global = zoze::GlobalConfigOf(m_agentInfo);
    std::unique_ptr<VMemoryBuffer, void (*)(VMemoryBuffer*)> buffer(buf_create(nullptr, kConfigBufferSize),
                                                                    buf_remove);
    if (buffer) global->SaveToBuffer(buffer->bytes);
    if (cfgService->initialize(buffer.get(), CfgServiceAgentImpl::Passwords::kAsStored) < 1) {
      QVTRACE(qvtrace::tZOZE, "the configuration service refuses the global configuration");
      BrowseError();
    }
  }
  if (m_browseInfo != nullptr && m_browseInfo->credentials.consumerValue == CredentialConsumer::LOCAL_SYSTEM) {
    const agentdata__Credentials& credentials = m_browseInfo->credentials;
    cfgService->setText(kUserToken, credentials.username);
    cfgService->setText(kDomainToken, credentials.domain);
    cfgService->setProtectedText(kPasswordToken, credentials.password);
  }
  cfgService->setText(kPluginNameToken, Plugins::plugin_names[m_pluginCode]);
}

std::shared_ptr<CfgServiceAgentImpl> Safeset::CatalogBrowser::CreateInitializedConfigService() {
  auto cfgService = std::make_shared<CfgServiceAgentImpl>();
  InitializeConfigService(cfgService);
  return cfgService;
}

bool Safeset::CatalogBrowser::GetNextObject(agentdata__SafesetEntryInfo& entry) {
  bool result = false;
  InitSafesetEntryInfo(entry);
  if (!m_pluginHelper) m_pluginHelper = PluginHelperFactory().Create(m_pluginCode);
  if (m_browse != nullptr) {
    Plugins::BROWSE_INFO* info = m_browse->getNextObject(m_firstEntry, m_startLocation.c_str());
    if (m_pluginHelper && info != nullptr) {
      // An object not required leaves the entry empty; the batch reader
      // skips it and reads on.
      if (m_pluginHelper->IsEntryRequired(*info, m_browseMode)) {
        m_pluginHelper->ConvertToSafesetEntry(*info, m_currentSafeset, DataSources::code2value(m_pluginCode),
                                              m_nameEncoding, entry);
      }
      result = true;
    }
    m_firstEntry = false;
  }
  return result;
}

}  // namespace zoze
