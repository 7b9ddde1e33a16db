/*
 * Answers live-feature queries for the feature manager. live takes the manager's lock and builds a
 * search pattern inside the agent data directory. It then runs the disk search and appends a name
 * for each hit: executable schedule scripts, or the base names of filter files. GetLiveFeatures
 * reads no files and takes no lock; it adds one named list per distinct requested name.
 */
#include "features/features.h"

#include <unistd.h>

#include <algorithm>

#include "agent/agent_info.h"
#include "agentbase/status.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/disksearch.h"
#include "platform/client/filename.h"
#include "platform/client/files_constants.h"
#include "platform/client/sysfile.h"
#include "platform/trace/trace.h"

namespace zoze {

namespace {

// Every entry of the search, in the order the search gives them.
template <class F>
void Search(const VFileName& pattern, F each) {
  DiskSearchContext search(pattern.GetFullName(), 3, false, false, nullptr);
  std::string path;
  while (search.GetNextFile(path)) each(path);
}

// The data directory as a folder name: parsed without its closing separator
// its last component would be taken for a file name.
VFileName DataDirPattern(AgentInfo* info) {
  std::string dir = info->getAgentDataDir();
  // "/tmp/agent" becomes "/tmp/agent/", so the search stays inside the directory instead of
  // treating "agent" as a file in its parent.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return VFileName(dir, sidf_get_ns());
}

}  // namespace

int FeatureManager::live(LiveFeatureType::values type, std::vector<std::string>& values) {
  OS::ScopedLock<FeatureManager> guard(*this);
  // Returns before any search, so values are left untouched.
  if (!guard.locked()) {
    QVTRACE(csl::tZOZE, "live feature %d: the lock could not be taken", static_cast<int>(type));
    return -Status::UNKNOWN_ERROR;
  }
  switch (type) {
    case LiveFeatureType::SCHEDULE_SCRIPTS: {
      VFileName pattern = DataDirPattern(m_agentInfo);
      pattern.SetPart(VFileName::DIRECTORY, SCHEDULE_SCRIPTS_FOLDER_NAME);
      pattern.SetPart(VFileName::BASENAME, "*");
      Search(pattern, [&](const std::string& path) {
        // access checks execute permission for this process, so a 0644 file is left out.
        if (!path.empty() && access(path.c_str(), X_OK) == 0)
          values.push_back(VFileName(path).GetPart(VFileName::FILENAME));
      });
      return 0;
    }
    case LiveFeatureType::COMMON_FILTERS: {
      VFileName pattern = DataDirPattern(m_agentInfo);
      pattern.SetPart(VFileName::BASENAME, "*.flt");
      Search(pattern, [&](const std::string& path) {
        // The unipath marker is removed before parsing, so "a.flt" yields "a".
        values.push_back(VFileName(qvccl::FilenameHelper::removeUnipathMarker(path)).GetPart(VFileName::BASENAME));
      });
      return 0;
    }
    case LiveFeatureType::SYSTEM_STATE:
      // This status is positive, unlike the negative codes of the other failures.
      return Status::AGENT_FEATURE_NOT_IMPLEMENTED;
    default:
      return -Status::AGENT_FEATURE_UNKNOWN;
  }
}

int FeatureManager::GetLiveFeatures(zoze__LiveFeaturesRequest request, zoze__LiveFeaturesResponse& response) {
  std::vector<std::string> answered;
  for (const std::string& name : request.names) {
    // The linear lookup compares exact text, so "X" and "x" count as different names.
    if (std::find(answered.begin(), answered.end(), name) != answered.end()) continue;
    agentdata__NamedList entry;
    entry.field = name;
    // is_known_value is tested first so that to_value is only given names it knows. A VRA-mount
    // entry keeps its field and gets no value.
    const bool vraMount =
        LiveFeatures::is_known_value(name) && LiveFeatures::to_value(name) == LiveFeatures::LIVE_FEATURE_VRA_MOUNT;
    if (!vraMount) entry.push_back(LiveFeatureStatus::to_str(LiveFeatureStatus::LIVE_FEATURE_STATUS_NOT_SUPPORTED));
    answered.push_back(name);
    response.liveFeatures.namedProperties.push_back(std::move(entry));
  }
  return 0;
}

}  // namespace zoze
