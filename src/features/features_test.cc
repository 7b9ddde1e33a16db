// The feature manager's live values over real files in a temporary data
// directory, and the live-features answers.
#include "features/features.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "features/live_feature_dispatcher.h"
#include "platform/client/testutil_test.h"
#include "platform/trace/trace_capture_test.h"

namespace {

using Strings = std::vector<std::string>;

class LiveValues : public ::testing::Test {
 protected:
  // Writes a small script under the data directory, creating parent folders first. chmod then sets
  // the exact mode, which the umask cannot narrow.
  void File(const std::string& name, mode_t mode) {
    const std::string path = dir_ / name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    clienttest::WriteFile(path, "#!/bin/sh\n");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }

  clienttest::TempDir dir_;
  // dir_ is declared before host_ and host_ before features_, so each member is built from one
  // that already exists. The trailing '/' gives the data directory in its usual form.
  zoze::AgentInfo host_{dir_.path() + "/", nullptr};
  zoze::FeatureManager features_{&host_};
};

TEST_F(LiveValues, ScheduleScriptsAreTheExecutableFilesAppended) {
  File("ScheduleScripts/backup.sh", 0755);
  File("ScheduleScripts/notes.txt", 0644);  // no execute bit at all: refused even to root
  File("ScheduleScripts/run", 0700);
  // Lies outside the scripts folder, so it must not be listed even though it is executable.
  File("elsewhere.sh", 0755);
  Strings values{"kept"};
  EXPECT_EQ(features_.live(LiveFeatureType::SCHEDULE_SCRIPTS, values), 0);
  // "kept" stays first: live appends after what the list already held.
  EXPECT_EQ(values, (Strings{"kept", "backup.sh", "run"}));
  // Nothing sorted away or merged: a second call appends the same again.
  EXPECT_EQ(features_.live(LiveFeatureType::SCHEDULE_SCRIPTS, values), 0);
  EXPECT_EQ(values, (Strings{"kept", "backup.sh", "run", "backup.sh", "run"}));
}

TEST_F(LiveValues, CommonFiltersAreTheBaseNamesOfFilterFiles) {
  File("a.flt", 0644);
  File("b.txt", 0644);
  // Only the data directory's own files match "*.flt", so a filter file in a subfolder is expected
  // to be missing.
  File("ScheduleScripts/c.flt", 0644);
  Strings values;
  EXPECT_EQ(features_.live(LiveFeatureType::COMMON_FILTERS, values), 0);
  EXPECT_EQ(values, Strings{"a"});
}

// A data directory given without its closing separator is searched all the
// same, not its parent.
TEST_F(LiveValues, DataDirectoryWithoutClosingSeparator) {
  File("ScheduleScripts/backup.sh", 0755);
  File("a.flt", 0644);
  // A second agent whose data directory has no closing separator, over the same files.
  zoze::AgentInfo host{dir_.path(), nullptr};
  zoze::FeatureManager features{&host};
  Strings scripts, filters;
  EXPECT_EQ(features.live(LiveFeatureType::SCHEDULE_SCRIPTS, scripts), 0);
  EXPECT_EQ(features.live(LiveFeatureType::COMMON_FILTERS, filters), 0);
  EXPECT_EQ(scripts, Strings{"backup.sh"});
  EXPECT_EQ(filters, Strings{"a"});
}

TEST_F(LiveValues, NothingThereAppendsNothing) {
  Strings values{"kept"};
  EXPECT_EQ(features_.live(LiveFeatureType::SCHEDULE_SCRIPTS, values), 0);
  EXPECT_EQ(features_.live(LiveFeatureType::COMMON_FILTERS, values), 0);
  EXPECT_EQ(values, Strings{"kept"});
}

TEST_F(LiveValues, OtherTypesAndALockFailureLeaveTheListAlone) {
  File("a.flt", 0644);
  Strings values{"kept"};
  EXPECT_EQ(features_.live(LiveFeatureType::SYSTEM_STATE, values), 7);
  // Values that name no handled type give -8 and append nothing.
  EXPECT_EQ(features_.live(static_cast<LiveFeatureType::values>(2), values), -8);
  EXPECT_EQ(features_.live(static_cast<LiveFeatureType::values>(4), values), -8);
  // Only the next lock attempt fails, so the following call below runs normally.
  OS::testing::FailLocks(1);
  EXPECT_EQ(features_.live(LiveFeatureType::COMMON_FILTERS, values), -1);
  EXPECT_EQ(values, Strings{"kept"});
  // The failed attempt left the lock free.
  EXPECT_EQ(features_.live(LiveFeatureType::COMMON_FILTERS, values), 0);
  EXPECT_EQ(values, (Strings{"kept", "a"}));
}

// field=value|value per entry, joined by "; ".
std::string Answers(const zoze__LiveFeaturesResponse& response) {
  // Renders each entry as field=value|value, so an entry with no values shows as "field=".
  std::string out;
  for (const agentdata__NamedList& entry : response.liveFeatures.namedProperties) {
    if (!out.empty()) out += "; ";
    out += entry.field + "=";
    for (size_t i = 0; i < entry.values.size(); ++i) out += (i ? "|" : "") + entry.values[i];
  }
  return out;
}

TEST(LiveFeatures, EachDistinctNameAnsweredOnce) {
  zoze::FeatureManager features(nullptr);
  zoze__LiveFeaturesRequest request;
  // The repeated last name must be answered once, and the lower-case VRA name must still be
  // recognised.
  request.names = {"LIVE_FEATURE_CBFS_MOUNT", "live_feature_vra_mount", "NO_SUCH_FEATURE", "LIVE_FEATURE_CBFS_MOUNT"};
  zoze__LiveFeaturesResponse response;
  EXPECT_EQ(features.GetLiveFeatures(request, response), 0);
  EXPECT_EQ(Answers(response),
            "LIVE_FEATURE_CBFS_MOUNT=LIVE_FEATURE_STATUS_NOT_SUPPORTED; live_feature_vra_mount=; "
            "NO_SUCH_FEATURE=LIVE_FEATURE_STATUS_NOT_SUPPORTED");
  // Appended to what the response held; an empty request adds nothing.
  EXPECT_EQ(features.GetLiveFeatures(zoze__LiveFeaturesRequest(), response), 0);
  EXPECT_EQ(response.liveFeatures.namedProperties.size(), 3u);
  // The duplicate check covers only one call, so a name new to this request adds a fourth entry.
  request.names = {"LIVE_FEATURE_VOLUME_IMAGE_PLUGIN_MOUNT"};
  EXPECT_EQ(features.GetLiveFeatures(request, response), 0);
  EXPECT_EQ(response.liveFeatures.namedProperties.size(), 4u);
}

// Each handler answers the one status "not available" (value 1) and says
// which feature it was asked for in the service-layer trace.
TEST(LiveFeatures, EveryDispatcherHandlerAnswersNotAvailable) {
  zoze::LiveFeatureDispatcher dispatcher;
  const struct {
    std::function<zoze::LiveFeatureDispatcher::Statuses()> call;
    const char* trace;
  } cases[] = {
      {[&] { return dispatcher.live_feature_cbfs_mount(); }, "Live feature CBFS mount is not available"},
      {[&] { return dispatcher.live_feature_exchange_mapi_restore_to_server(nullptr); },
       "Live feature Exchange MAPI restore to server is not available"},
      {[&] { return dispatcher.live_feature_exchange_mapi_restore_to_file_ansi(nullptr); },
       "Live feature Exchange MAPI restore to ansi file is not available"},
      {[&] { return dispatcher.live_feature_volume_image_plugin_mount(); },
       "Live feature volume image plugin is not available."},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, so each case counts only its own trace lines.
    tracetest::TraceCapture capture;
    // Tracing is switched on inside each capture so that the handler's line is recorded.
    csl::QVTrace::Enable(csl::tZOZE, true);
    const zoze::LiveFeatureDispatcher::Statuses statuses = c.call();
    ASSERT_EQ(statuses.size(), 1u) << c.trace;
    EXPECT_EQ(static_cast<int>(statuses[0]), 1) << c.trace;
    EXPECT_EQ(LiveFeatureStatus::to_str(statuses[0]), "LIVE_FEATURE_STATUS_NOT_AVAILABLE") << c.trace;
    // Exactly one line: the handler traces once and nothing else writes in between.
    ASSERT_EQ(capture.lines.size(), 1u) << c.trace;
    EXPECT_EQ(capture.lines[0].first, csl::tZOZE);
    EXPECT_NE(capture.lines[0].second.find(c.trace), std::string::npos) << capture.lines[0].second;
  }
}

}  // namespace
