// The agent's job list over the job files of a temporary data directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "agent/vault_slots.h"
#include "agentbase/code_of_test.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "platform/ccl/ccl_string.h"
#include "platform/ccl/encoding.h"
#include "messages/vi18n_error.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "platform/trace/trace_capture_test.h"
#include "schema/data_stream.h"

namespace {

using agentbasetest::CodeOf;
using namespace zoze::vault_slots;

const std::string kNullGuid = "00000000-0000-0000-0000-000000000000";

// The environment with a count of the file loads per path, and a hook run
// before each load.
class Host : public zoze::AgentInfo {
 public:
  explicit Host(const std::string& dataDir) : zoze::AgentInfo(dataDir, nullptr) {}
  VTaskData* loadConfigFromFile(const std::string& path) override {
    ++loads[path];
    if (beforeLoad) beforeLoad(path);
    return zoze::AgentInfo::loadConfigFromFile(path);
  }
  std::map<std::string, int> loads;
  std::function<void(const std::string&)> beforeLoad;
};

class JobListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Vault "VC0" in slot 0, "VC1" in slot 1.
    VTaskData global(global_, true);
    for (int slot : {0, 1}) {
      global.SetString(kVaultComputerId + slot, "VC" + std::to_string(slot));
      global.SetString(kComputerName + slot, "host-" + std::to_string(slot));
    }
    Save(global);
  }
  static void Save(VTaskData& file) {
    file.SetVersion(920);
    file.SetVersionText("9.41.1020");
    ASSERT_GT(file.SaveToFile(""), 0);
  }
  // A registered job of this computer, kept by vault vaultComputerId.
  void WriteJob(const std::string& fileName, const std::string& vaultComputerId, const std::string& destination,
                const std::string& guid = "guid-1") {
    VTaskData job(dir_ / fileName, true);
    job.SetString(211, vaultComputerId);
    job.SetString(212, guid);
    job.SetString(1001, destination);
    Save(job);
  }
  std::vector<std::string> Names(const std::string& filter) {
    std::vector<agentdata__JobInfo> jobs;
    EXPECT_EQ(host_.getJobList(filter, jobs, nullptr), 0);
    std::vector<std::string> names;
    for (const agentdata__JobInfo& job : jobs) names.push_back(job.name + "@" + job.computerName);
    return names;
  }

  clienttest::TempDir dir_;
  std::string global_ = dir_ / "Global.tqc";
  Host host_{dir_.path() + "/"};
};

TEST_F(JobListTest, EveryReadableJobOnceAndOnlyJobs) {
  WriteJob("Daily.tqc", "VC0", "Server0:");
  WriteJob("Weekly.tqc", "VC1", "Server1:");
  WriteJob("Offsite.tqc", "VC1", "/mnt/offsite");
  // The global configuration under another spelling, a job not registered
  // yet, a file that is no keyed file, a name no job can have, a directory
  // and a file of another kind: none is listed.
  WriteJob("gLoBaL.tqc", "VC0", "Server0:");
  WriteJob("New.tqc", kNullGuid, "Server0:", kNullGuid);
  clienttest::WriteFile(dir_ / "Broken.tqc", "VTASKDATA 1\nversion 920\n");
  WriteJob("a?b.tqc", "VC0", "Server0:");
  std::filesystem::create_directory(dir_ / "Folder.tqc");
  WriteJob("Daily.tqc.bak", "VC0", "Server0:");

  EXPECT_EQ(Names(""), (std::vector<std::string>{"Daily@host-0", "Offsite@host-1", "Weekly@host-1"}));
  // The filter is the vault computer id, byte for byte.
  EXPECT_EQ(Names("VC1"), (std::vector<std::string>{"Offsite@host-1", "Weekly@host-1"}));
  EXPECT_TRUE(Names("vc1").empty());
  EXPECT_TRUE(Names("VC").empty());
  EXPECT_TRUE(Names("VC1 ").empty());

  // The list goes into an emptied vector; the global configuration is read
  // once for all of the jobs' slot lookups.
  std::vector<agentdata__JobInfo> jobs(5);
  host_.loads.clear();
  ASSERT_EQ(host_.getJobList("", jobs, nullptr), 0);
  EXPECT_EQ(jobs.size(), 3u);
  EXPECT_EQ(host_.loads[global_], 1);
  EXPECT_EQ(host_.loads[dir_ / "Daily.tqc"], 1);
  // Outside the list each lookup reads it anew.
  EXPECT_EQ(agentdata__VaultSettings::find("VC1", &host_), 1);
  EXPECT_EQ(host_.loads[global_], 2);
}

TEST_F(JobListTest, ListsWithoutAGlobalConfiguration) {
  std::remove(global_.c_str());
  WriteJob("Daily.tqc", "VC0", "Server0:");
  WriteJob("Local.tqc", "VC0", "/backups");
  // A slot reference that cannot be read is not this computer's.
  std::vector<agentdata__JobInfo> jobs;
  ASSERT_EQ(host_.getJobList("", jobs, nullptr), 0);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_FALSE(jobs[0].nativeJob);
  EXPECT_TRUE(jobs[1].nativeJob);
  EXPECT_EQ(jobs[1].computerName, "");
}

TEST_F(JobListTest, FailuresOfTheWholeList) {
  WriteJob("A.tqc", "VC0", "Server0:");
  WriteJob("B.tqc", "VC0", "Server0:");
  const std::string b = dir_ / "B.tqc";

  // A job file gone between the search and its load ends the list.
  host_.beforeLoad = [&](const std::string& path) {
    if (path == b) std::remove(b.c_str());
  };
  std::vector<agentdata__JobInfo> jobs;
  EXPECT_EQ(CodeOf([&] { host_.getJobList("", jobs, nullptr); }), -Status::JOB_DOES_NOT_EXIST);
  // What was listed before stays, and nothing of the failed job.
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].name, "A");

  // Anything but the agent's exception becomes -609; errors thrown by
  // pointer are freed.
  WriteJob("B.tqc", "VC0", "Server0:");
  const std::vector<std::function<void()>> throwers = {
      [] { throw std::runtime_error("foreign"); },
      [] { throw new VI18NError(3, 7507); },
      [] { throw VI18NError(3, 7507); },
      [] { throw 7; },
  };
  for (const auto& thrower : throwers) {
    host_.beforeLoad = [&](const std::string& path) {
      if (path == b) thrower();
    };
    EXPECT_EQ(CodeOf([&] { host_.getJobList("", jobs, nullptr); }), -Status::CANNOT_LOAD_JOB_LIST);
  }
  // The agent's exception passes unchanged.
  host_.beforeLoad = [&](const std::string& path) {
    if (path == b) throw zoze::VAZurarException(-Status::UNKNOWN_ERROR);
  };
  EXPECT_EQ(CodeOf([&] { host_.getJobList("", jobs, nullptr); }), -Status::UNKNOWN_ERROR);

  host_.beforeLoad = nullptr;
  EXPECT_EQ(Names("").size(), 2u);
}

// Job files that an older version named in the system code page: the list
// is UTF-8 text, so such a job is listed under its name read in the code
// page, a name that finds the same file again, or it is left out.
TEST_F(JobListTest, NamesThatAreNotUtf8) {
  struct SystemCodePage {
    explicit SystemCodePage(const char* name) { qvccl::Encoding::SetSystemCodePage(name); }
    ~SystemCodePage() { qvccl::Encoding::SetSystemCodePage(""); }
  };
  const std::string cafeLatin1 = "caf\xe9", cafe = "caf\xc3\xa9";
  struct Case {
    const char* what;
    const char* codePage;                // "" the default, ISO-8859-1
    std::vector<std::string> files;      // job file base names; the GUIDs are g0, g1, ...
    std::vector<std::string> listed;     // name:GUID
    std::vector<std::string> fileNames;  // the file each listed name finds
    std::string unlisted;                // the file a warning names ("": none)
  } cases[] = {
      {"a Latin-1 name", "", {cafeLatin1, "Daily"}, {cafe + ":g0", "Daily:g1"}, {cafeLatin1, "Daily"}, ""},
      {"another code page", "CP1252", {"\x80uro"}, {"\xe2\x82\xac" "uro:g0"}, {"\x80uro"}, ""},
      {"no reading in the code page", "UTF-8", {cafeLatin1, "Daily"}, {"Daily:g1"}, {"Daily"}, cafeLatin1},
      {"a UTF-8 file of the reading", "", {cafeLatin1, cafe}, {cafe + ":g1"}, {cafe}, cafeLatin1},
      {"a reading that is no job name (a C1 control)", "", {"a\x85"}, {}, {}, "a\x85"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SystemCodePage page(c.codePage);
    tracetest::TraceCapture trace;
    csl::QVTrace::EnableAll(true);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (entry.path() != global_) std::filesystem::remove(entry.path());
    }
    for (size_t i = 0; i < c.files.size(); ++i) {
      WriteJob(c.files[i] + ".tqc", "VC0", "Server0:", "g" + std::to_string(i));
    }

    vazurar_notificationProxy proxy;
    agentdata__JobInfoList list;
    list.soap = &proxy;
    ASSERT_EQ(host_.getJobList("", list.entries, &proxy), 0);
    std::vector<std::string> listed;
    for (const agentdata__JobInfo& job : list.entries) {
      EXPECT_EQ(job.jobId, job.name + ":" + job.jobId.substr(job.jobId.rfind(':') + 1));
      listed.push_back(job.jobId);
    }
    std::vector<std::string> expected = c.listed;
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
    size_t warnings = 0;
    for (const auto& line : trace.lines) {
      if (line.second.find("WARNING") == std::string::npos) continue;
      ++warnings;
      EXPECT_NE(line.second.find(dir_ / (c.unlisted + ".tqc")), std::string::npos) << line.second;
    }
    EXPECT_EQ(warnings, c.unlisted.empty() ? 0u : 1u);

    // As the agent sends it: text bytes as they are, which must be UTF-8;
    // and it reads back.
    std::ostringstream xml;
    data_stream::write(xml, list, "agentdata:JobInfoList", data_stream::kUtf8Tree);
    ASSERT_EQ(proxy.error, SOAP_OK);
    EXPECT_TRUE(qvccl::string::is_utf8(xml.str())) << xml.str();
    std::istringstream in(xml.str());
    agentdata__JobInfoList back;
    back.soap = &proxy;
    data_stream::read(in, back, data_stream::kUtf8Tree);
    ASSERT_EQ(proxy.error, SOAP_OK);
    ASSERT_EQ(back.entries.size(), list.entries.size());
    std::vector<std::string> found;
    for (size_t i = 0; i < back.entries.size(); ++i) {
      EXPECT_EQ(back.entries[i].name, list.entries[i].name);
      found.push_back(host_.jobFileName(back.entries[i].name));
    }
    expected = c.fileNames;
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
  }
}

TEST_F(JobListTest, AnEmptyDirectoryAndAMissingOne) {
  std::remove(global_.c_str());
  EXPECT_TRUE(Names("").empty());
  Host missing(dir_ / "none/");
  std::vector<agentdata__JobInfo> jobs(1);
  EXPECT_EQ(missing.getJobList("", jobs, nullptr), 0);
  EXPECT_TRUE(jobs.empty());
}

}  // namespace
