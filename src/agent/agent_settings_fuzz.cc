// Any bytes as the stored day set (key 235) and console URL (key 1501) of
// the global configuration: load never crashes, the day set always reads as
// seven "0"/"1" characters that save accepts, and at most one URL pair list
// is made. Input: the day set, a NUL byte, the URL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "agent/agent_info.h"
#include "agent/agent_settings.h"
#include "dataH.h"
#include "platform/client/taskdata.h"

namespace {

class Host : public zoze::AgentInfo {
 public:
  Host() : zoze::AgentInfo("/nonexistent/", nullptr) {}
  VTaskData* getGlobalConfig() override {
    auto* file = new VTaskData("");
    file->SetString(zoze::agent_settings::kDaysOfWeek, days);
    file->SetString(zoze::agent_settings::kConsoleUrl, url);
    return file;
  }
  std::string days, url;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  static Host host;
  const size_t cut = input.find('\0');
  host.days = input.substr(0, cut);
  host.url = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  agentdata__AgentConfiguration config;
  config.AgentInfo(&host);
  config.load(false);
  const std::string& days = config.bandwidthThrottling.daysOfWeek;
  if (days.size() != 7 || days.find_first_not_of("01") != std::string::npos) abort();
  if (config.customInfo.size() > 1 || (host.url.empty() && !config.customInfo.empty())) abort();
  return 0;
}
