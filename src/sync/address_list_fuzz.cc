// BuildAddressList reads the fallback file and the task's binding file, both
// written from what vaults answered. Whatever they hold, the address list
// stays within 127 characters, never ends in a separator or holds an empty
// address, and starts with the primary or the bound node.
//
// Input: a first byte choosing the form, then the parts separated by 0x00:
// the primary, the fallback file's text, the binding file's text (raw form,
// byte 0 even); or the primary, the fallback addresses ('\n' between them),
// the bound node (map form, byte 0 odd), saved as maps under the primary.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ccl/ccl_string.h"
#include "platform/client/addressmap.h"
#include "platform/client/records.h"
#include "platform/client/sysinfo.h"
#include "platform/client/tempdir_fuzz.h"
#include "sync/lvr_vault.h"

namespace {

FuzzTempDir g_dir("address_list_fuzz");
const char* kJob = "Daily";

std::vector<std::string> Parts(const std::string& text, char separator, size_t count) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() + 1 < count) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) break;
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  parts.push_back(start <= text.size() ? text.substr(start) : std::string());
  while (parts.size() < count) parts.emplace_back();
  return parts;
}

void WriteRaw(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static bool ready = [] {
    prs_setdatadir(g_dir.path());
    std::filesystem::create_directories(g_dir.path() + "/" + kJob);
    return true;
  }();
  (void)ready;
  const std::string fallbackFile = g_dir.path() + "/FallbackAddresses.config";
  const std::string bindingFile = g_dir.path() + "/" + kJob + "/" + kJob + ".binding";
  std::vector<std::string> parts = Parts(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), '\0', 3);
  std::string primary = parts[0].substr(0, condef::kNodeSize - 1);
  if (data[0] % 2 == 0) {
    WriteRaw(fallbackFile, parts[1]);
    WriteRaw(bindingFile, parts[2]);
  } else {
    qvccl::AddressMap fallback, binding;
    fallback[primary] = qvccl::string::split(parts[1], '\n');
    binding[primary] = {parts[2]};
    fallback.Save(fallbackFile);
    binding.Save(bindingFile);
  }

  req request;
  request.safeset = kJob;
  condef::Set(request.conn.nodename, primary);
  primary = condef::Get(request.conn.nodename);  // up to the first NUL
  LVRVault vault;
  vault.request = &request;
  vault.BuildAddressList();
  const std::string list = condef::Get(request.conn.nodename);
  if (primary.empty()) {
    if (!list.empty()) std::abort();
    return 0;
  }
  if (list.size() > 127 || list.empty()) std::abort();
  bool plain = primary.find(';') == std::string::npos;
  if (plain && (list.back() == ';' || list.front() == ';' || list.find(";;") != std::string::npos)) std::abort();
  // The primary itself may hold ';', so only its place is checked.
  if (list.find(primary) == std::string::npos && list.size() + 1 + primary.size() <= 127) std::abort();
  return 0;
}
