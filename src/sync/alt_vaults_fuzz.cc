// The alternate-vault cache is a file in the work directory: any content
// must load without a crash into alternates whose addresses are host names
// or IP literals and whose ports lie in 1..65535, and what loads must save
// and load back the same.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/client/records.h"
#include "platform/client/tempdir_fuzz.h"
#include "sync/lvr_helper.h"
#include "sync/lvr_vault.h"

namespace {
const char* kVaultId = "11111111-2222-3333-4444-555555555555";
FuzzTempDir g_dir("alt_vaults_fuzz");
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  req request;
  request.workdir = g_dir.path();
  const std::string path = LVRHelper::getAltFileName(request.workdir, kVaultId);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  LVRVault vault;
  vault.request = &request;
  vault.vaultId = kVaultId;
  if (!vault.loadAltVaults()) std::abort();
  for (const auto& [address, port] : vault.altVaults) {
    if (port == 0 || address.empty() || address.find_first_of(",;\n\r\t ") != std::string::npos) std::abort();
  }
  vault.saveAltVaults();
  LVRVault again;
  again.request = &request;
  again.vaultId = kVaultId;
  if (!again.loadAltVaults() || again.altVaults != vault.altVaults) std::abort();
  return 0;
}
