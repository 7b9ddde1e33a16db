/*
 * Tests how FeatureManager::load and make serve feature answers through the manager's cache. Each
 * test reads the global Computations counter around calls, so a call answered from the cache
 * counts 0 and a computed one counts 1. Only rows marked cacheable that end with status 0 and a
 * non-empty list are kept, and they stay as first computed for the life of that manager. The tests
 * also cover statuses, out-of-range types, failed locks and thrown errors: the caller's list stays
 * untouched and the lock is released. A final test checks that concurrent loads give the same
 * answers as serial ones.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agentbase/code_of_test.h"
#include "agentbase/status.h"
#include "featureoptions/feature_options.h"
#include "featureoptions/feature_options_test.h"
#include "features/features.h"
#include "messages/vi18n_error.h"
#include "platform/client/lockable.h"

namespace {

using featureoptionstest::AgentHost;
using featureoptionstest::Answer;
using zoze::feature_options::testing::Computations;

// Renders one load as the text Answer builds, the form the expectations compare with.
std::string Load(zoze::FeatureManager& manager, FeatureType::values type) {
  return Answer([&](std::vector<std::string>& v) { return manager.load(type, v); });
}

// How many answers a call computes.
template <class F>
unsigned long ComputedBy(F f) {
  // Difference of the global computation counter, so a call answered from the cache gives 0.
  const unsigned long before = Computations();
  f();
  return Computations() - before;
}

struct ManagerHost : AgentHost {
  // The manager member is built from the base's info before this body runs. The files are written
  // here, still before any load.
  ManagerHost() {
    WriteGlobal("");
    WriteAgentConfiguration(AgentManagementModes::NORMAL);
  }
  zoze::FeatureManager manager{&info};
};

TEST(FeatureManager, CacheableAnswersAreComputedOnce) {
  ManagerHost host;
  // The first load computes and caches COMPRESSION; the second is answered from m_cache.
  EXPECT_EQ(ComputedBy([&] { EXPECT_EQ(Load(host.manager, FeatureType::COMPRESSION), "BETTER"); }), 1u);
  EXPECT_EQ(ComputedBy([&] { EXPECT_EQ(Load(host.manager, FeatureType::COMPRESSION), "BETTER"); }), 0u);
  // make itself always computes, and refreshes the cached list.
  EXPECT_EQ(ComputedBy([&] {
              EXPECT_EQ(Answer([&](std::vector<std::string>& v) { return host.manager.make(FeatureType::COMPRESSION, v); }),
                        "BETTER");
            }),
            1u);
}

TEST(FeatureManager, EveryCacheTableRowHasItsCacheability) {
  ManagerHost host;
  // Walks the cache table up to its end marker, the same rows load copies into m_cacheability.
  for (const zoze::FeatureCacheRow* row = zoze::feature_cache_config; row->type != zoze::kFeatureTableEnd; ++row) {
    SCOPED_TRACE(FeatureType::to_str(row->type));
    std::vector<std::string> first;
    const int status = host.manager.load(row->type, first);
    // Empty lists and statuses are never cached, whatever the row says.
    const bool kept = row->cacheable != 0 && status == 0 && !first.empty();
    std::vector<std::string> second;
    // The second load computes again unless the first left the list in the cache, and any status
    // must repeat exactly.
    EXPECT_EQ(ComputedBy([&] { EXPECT_EQ(host.manager.load(row->type, second), status); }), kept ? 0u : 1u);
    if (status == 0) {
      EXPECT_EQ(second, first);
    }
  }
}

TEST(FeatureManager, AnswersComputedAtEveryCall) {
  ManagerHost host;
  // AGENT_TIME_ZONE is not cacheable; WIN2K8_SYSTEM_STATE is, but its list is
  // empty; AGENT_MODE and ALLOW_SYSTEM_STATE have no row.
  host.SetZozeVersion(4);
  // -330 renders as "-05:30"; after the move to 60 the next load shows "+01:00", proving nothing
  // was cached.
  agent_clock::SetZone(-330);
  EXPECT_EQ(Load(host.manager, FeatureType::AGENT_TIME_ZONE), "-05:30");
  agent_clock::SetZone(60);
  EXPECT_EQ(ComputedBy([&] { EXPECT_EQ(Load(host.manager, FeatureType::AGENT_TIME_ZONE), "+01:00"); }), 1u);
  for (int i = 0; i < 2; ++i) {
    // Cacheable but empty, so make never stores it and each of the two loads computes.
    EXPECT_EQ(ComputedBy([&] { EXPECT_EQ(Load(host.manager, FeatureType::WIN2K8_SYSTEM_STATE), ""); }), 1u);
  }
  // Without a row, load enters AGENT_MODE as not cacheable, so the rewritten configuration shows
  // at once.
  EXPECT_EQ(Load(host.manager, FeatureType::AGENT_MODE), "NORMAL");
  host.WriteAgentConfiguration(AgentManagementModes::DESKTOP_RESTRICTED);
  EXPECT_EQ(Load(host.manager, FeatureType::AGENT_MODE), "READONLY");
}

TEST(FeatureManager, CachedAnswersOutliveTheirFacts) {
  ManagerHost host;
  EXPECT_EQ(Load(host.manager, FeatureType::ACCESS_CONTROLS), "false");
  EXPECT_EQ(Load(host.manager, FeatureType::LINUX_BMR_SUPPORTED), "false");
  EXPECT_EQ(Load(host.manager, FeatureType::EXPOSE_LOG_OPTIONS), "true");
  // New facts after the first loads leave the cached answers as they were; a manager never drops a
  // cached list.
  host.WriteGlobal("/data");
  host.MakeAppliance();
  EXPECT_EQ(Load(host.manager, FeatureType::ACCESS_CONTROLS), "false");
  EXPECT_EQ(Load(host.manager, FeatureType::LINUX_BMR_SUPPORTED), "false");
  EXPECT_EQ(Load(host.manager, FeatureType::EXPOSE_LOG_OPTIONS), "true");
  // A new manager sees the facts of now.
  zoze::FeatureManager fresh(&host.info);
  // A new manager has an empty cache, so it computes from the present facts.
  EXPECT_EQ(Load(fresh, FeatureType::ACCESS_CONTROLS), "true");
  EXPECT_EQ(Load(fresh, FeatureType::EXPOSE_LOG_OPTIONS), "false");
}

TEST(FeatureManager, StatusesLeaveTheListAndTheCacheAlone) {
  ManagerHost host;
  // A status from the computation comes back as the answer and is not cached.
  EXPECT_EQ(Load(host.manager, FeatureType::UNICODE_PASSWORD), "#-8");
  EXPECT_EQ(Load(host.manager, FeatureType::SYSTEM_STATE), "#7");
  // 77 is refused before any table is touched: nothing is computed ...
  EXPECT_EQ(ComputedBy([&] { EXPECT_EQ(Load(host.manager, FeatureType::values(77)), "#-8"); }), 0u);
  // ... nor the lock.
  OS::testing::FailLocks(1);
  // FailLocks(1) is still pending here because the 77 load returns before taking the lock. The
  // COMPRESSION load then consumes it and gets UNKNOWN_ERROR.
  EXPECT_EQ(Load(host.manager, FeatureType::values(77)), "#-8");
  EXPECT_EQ(Load(host.manager, FeatureType::COMPRESSION), "#-1");
  // make has no range check of its own; the computation gives the same status for 77.
  EXPECT_EQ(Answer([&](std::vector<std::string>& v) { return host.manager.make(FeatureType::values(77), v); }), "#-8");
}

TEST(FeatureManager, AFailedLockGivesUnknownErrorAndCachesNothing) {
  ManagerHost host;
  // Each FailLocks(1) fails one lock: first load's own ScopedLock, then make's.
  OS::testing::FailLocks(1);
  EXPECT_EQ(Load(host.manager, FeatureType::COMPRESSION), "#-1");
  OS::testing::FailLocks(1);
  EXPECT_EQ(Answer([&](std::vector<std::string>& v) { return host.manager.make(FeatureType::COMPRESSION, v); }),
            "#-1");
  // Neither failure cached anything, so this load computes.
  EXPECT_EQ(ComputedBy([&] { EXPECT_EQ(Load(host.manager, FeatureType::COMPRESSION), "BETTER"); }), 1u);
  // The lock is free again: another thread can take it.
  std::thread([&] { EXPECT_EQ(Load(host.manager, FeatureType::COMPRESSION), "BETTER"); }).join();
}

TEST(FeatureManager, AnUnreadableConfigurationPassesWithNothingCached) {
  ManagerHost host;
  host.SetZozeVersion(5);
  // Without the agent configuration, computing ALLOW_SYSTEM_STATE throws a VI18NError pointer,
  // which the test deletes before rethrowing.
  std::filesystem::remove(host.agentConfiguration());
  std::vector<std::string> values = {"kept"};
  // Twice, to show the failed computation left nothing in the cache.
  for (int i = 0; i < 2; ++i) {
    EXPECT_THROW(
        {
          try {
            host.manager.load(FeatureType::ALLOW_SYSTEM_STATE, values);
          } catch (VI18NError* e) {
            EXPECT_EQ(e->GetNumber(), 8263);
            delete e;
            throw;
          }
        },
        VI18NError*);
  }
  // make assigns values only after a successful computation, so a throw leaves the caller's list
  // as it was.
  EXPECT_EQ(values, std::vector<std::string>{"kept"});
  // The lock was released.
  std::thread([&] { EXPECT_EQ(Load(host.manager, FeatureType::COMPRESSION), "BETTER"); }).join();
}

TEST(FeatureManager, CustomScheduleIdentifiersAreReadAtEveryCall) {
  ManagerHost host;
  const std::string schedule = host.info.scheduleConfigFile();
  clienttest::WriteFile(schedule, "0/3/*/*/* /opt/x/run.sh\n");
  EXPECT_EQ(Load(host.manager, FeatureType::SCHEDULE_CUSTOM_IDENTIFIERS), "/opt/x/run.sh");
  clienttest::WriteFile(schedule, "0/3/*/*/* /opt/x/run.sh\n0/4/*/*/* /opt/y/run.sh\n");
  // The file is reread on each call, so the second identifier appears at once.
  EXPECT_EQ(Load(host.manager, FeatureType::SCHEDULE_CUSTOM_IDENTIFIERS), "/opt/x/run.sh,/opt/y/run.sh");
  std::filesystem::remove(schedule);
  // A missing schedule file gives a status, not an exception.
  EXPECT_EQ(Load(host.manager, FeatureType::SCHEDULE_CUSTOM_IDENTIFIERS), "#761");
  // The schedule file's exception passes out of load; the lock is released.
  featureoptionstest::Socket unreadable(schedule);
  // A socket bound at the path is there but cannot be opened as a file; where binding fails, the
  // rest is skipped.
  if (!unreadable.bound()) GTEST_SKIP() << "no socket at " << schedule;
  std::vector<std::string> values = {"kept"};
  // CodeOf catches what load throws and reports its code.
  EXPECT_EQ(agentbasetest::CodeOf([&] { host.manager.load(FeatureType::SCHEDULE_CUSTOM_IDENTIFIERS, values); }),
            -Status::CANNOT_OPEN_SCHEDULE);
  EXPECT_EQ(values, std::vector<std::string>{"kept"});
  std::thread([&] { EXPECT_EQ(Load(host.manager, FeatureType::COMPRESSION), "BETTER"); }).join();
}

TEST(FeatureManager, ThreadsSeeTheSerialAnswers) {
  ManagerHost host;
  host.SetZozeVersion(4);
  // The mix has cacheable, uncached, empty, rowless, status-giving and refused types, 77 among
  // them.
  const std::vector<FeatureType::values> mix = {
      FeatureType::COMPRESSION,     FeatureType::AGENT_TIME_ZONE,      FeatureType::ENCRYPTION,
      FeatureType::AGENT_MODE,      FeatureType::WIN2K8_SYSTEM_STATE, FeatureType::ACCESS_CONTROLS,
      FeatureType::UNICODE_PASSWORD, FeatureType::SYSTEM_STATE,        FeatureType::ALLOW_SYSTEM_STATE,
      FeatureType::SCHEDULE_CYCLE,  FeatureType::EXPOSE_LOG_OPTIONS,   FeatureType::values(77)};
  std::map<FeatureType::values, std::string> serial;
  {
    // A separate manager gives the serial answers, so the shared manager's cache starts empty for
    // the threads.
    zoze::FeatureManager alone(&host.info);
    for (auto type : mix) serial[type] = Load(alone, type);
  }
  std::vector<std::map<FeatureType::values, std::string>> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        for (size_t i = 0; i < mix.size(); ++i) {
          // Each thread starts at its own offset in the mix, so threads race on different types
          // and fill the cache in different orders.
          auto type = mix[(i + t) % mix.size()];
          // Seeded, because a status leaves the list alone; on a status only the code is recorded.
          std::vector<std::string> values = {"caller's", "list"};
          const int status = host.manager.load(type, values);
          // Built in the same form as the serial answers, "#" and the status or the values joined
          // by commas, so the maps compare directly.
          std::string text = status != 0 ? "#" + std::to_string(status) : "";
          if (status == 0)
            for (const auto& v : values) text += (text.empty() ? "" : ",") + v;
          seen[t][type] = text;
        }
    });
  }
  for (auto& thread : threads) thread.join();
  // Each thread's last answer for every type must equal the single-threaded one.
  for (const auto& answers : seen) EXPECT_EQ(answers, serial);
}

}  // namespace
