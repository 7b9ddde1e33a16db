// Reading job files: the summary, the job type and the load, over job files
// written by hand in the keyed file's text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "agent/vault_slots.h"
#include "agentbase/code_of_test.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "jobs/job_config.h"
#include "jobs/job_file_text_test.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"

namespace {

using agentbasetest::CodeOf;
using jobtest::JobFile;

const std::string kGuid = "11111111-2222-3333-4444-555555555555";
const std::string kNullGuid = "00000000-0000-0000-0000-000000000000";

// An environment over a data directory whose global configuration holds
// the vault "VC0" in slot 0, stored for the computer "stored-host".
class JobLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VTaskData global(dir_ / "Global.tqc", true);
        global.SetString(zoze::vault_slots::kVaultComputerId + 0, "VC0");
        global.SetString(zoze::vault_slots::kComputerName + 0, "stored-host");
        global.SetVersion(920);
        ASSERT_GT(global.SaveToFile(""), 0);
    }

    agentdata__JobInfo Summary(const std::string &name, VTaskData *file)
    {
        agentdata__JobInfo info;
        info.soap_default(&proxy_);
        EXPECT_EQ(agentdata__JobConfig::loadJobInfo(name, info, file, &info_), 0);
        return info;
    }

    clienttest::TempDir dir_;
    zoze::AgentInfo info_{dir_.path() + "/", nullptr};
    vazurar_notificationProxy proxy_;
};

TEST_F(JobLoadTest, JobTypeOfAFile)
{
    struct Row
    {
        std::vector<std::string> lines;
        JobTypeName::values type;
    };
    const std::vector<Row> rows = {
        {{}, JobTypeName::LOCAL_FILE},
        {{"1035 B \"1\""}, JobTypeName::NFS_FILE},
        {{"1035 B \"0\""}, JobTypeName::LOCAL_FILE},
        {{"14 S \"ORACLE\"", "1035 B \"1\""}, JobTypeName::ORACLE},
        // Letter case does not count; a plug-in without a job type of its
        // own is a file job.
        {{"14 S \"vsphere\""}, JobTypeName::VSPHERE},
        {{"14 S \"BMR\"", "1035 B \"1\""}, JobTypeName::NFS_FILE},
        {{"14 S \"no such plug-in\""}, JobTypeName::LOCAL_FILE},
    };
    for (const Row &row : rows)
    {
        VTaskData file = JobFile(row.lines);
        EXPECT_EQ(agentdata__JobConfig::jobTypeOf(&file), row.type) << ::testing::PrintToString(row.lines);
    }
    EXPECT_EQ(agentdata__JobConfig::jobTypeOf(nullptr), JobTypeName::BAD_JOB_FORMAT);
}

TEST_F(JobLoadTest, SummaryOfAJobFile)
{
    struct Row
    {
        std::string label;
        std::vector<std::string> lines;
        std::string name, type, jobId, vaultComputerId, computerName, description;
        JobTypeName::values typeValue;
        bool native;
        std::vector<std::string> plugins;
    };
    const std::string guid = "212 S \"" + kGuid + "\"";
    const std::vector<Row> rows = {
        {"file job of this computer's vault",
         {"211 S \"VC0\"", guid, "213 S \"nightly\"", "1001 S \"Server0:\""},
         "Daily", "LOCAL_FILE", "Daily:" + kGuid, "VC0", "stored-host", "nightly",
         JobTypeName::LOCAL_FILE, true, {}},
        {"a slot that holds another vault: not native, the owner's computer",
         {"14 S \"ORACLE\"", "211 S \"VC9\"", guid, "217 S \"far-host\"", "1001 S \"Server0:\""},
         "Daily", "ORACLE", "Daily:" + kGuid, "VC9", "far-host", "",
         JobTypeName::ORACLE, false, {"ORACLE"}},
        {"a destination that is no slot: native, no slot holds its vault",
         {"14 S \"VAULT\"", "211 S \"VC9\"", guid, "1001 S \"/backups\""},
         "Daily", "VAULT", "Daily:" + kGuid, "VC9", "", "",
         JobTypeName::VAULT, true, {"VAULT"}},
        {"taken over from a vault: its name there, never native",
         {"211 S \"VC0\"", guid, "216 S \"Theirs\"", "217 S \"owner\"", "1001 S \"Server0:\""},
         "Theirs", "LOCAL_FILE", "Daily:" + kGuid, "VC0", "owner", "",
         JobTypeName::LOCAL_FILE, false, {}},
        {"a plug-in the job types do not know",
         {"14 S \"BMR\"", "211 S \"VC0\"", guid, "1035 B \"1\""},
         "Daily", "NFS_FILE", "Daily:" + kGuid, "VC0", "stored-host", "",
         JobTypeName::NFS_FILE, true, {"BMR"}},
        {"not registered: no id, no type text, the rest as reset",
         {"211 S \"" + kNullGuid + "\"", "212 S \"" + kNullGuid + "\"", "213 S \"new\""},
         "Daily", "", "", kNullGuid, "", "new",
         JobTypeName::BAD_JOB_FORMAT, false, {}},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.label);
        VTaskData file = JobFile(row.lines);
        const agentdata__JobInfo info = Summary("Daily", &file);
        EXPECT_EQ(info.name, row.name);
        EXPECT_EQ(info.type, row.type);
        EXPECT_EQ(info.typeValue, row.typeValue);
        EXPECT_EQ(info.jobId, row.jobId);
        EXPECT_EQ(info.vaultComputerId, row.vaultComputerId);
        EXPECT_EQ(info.computerName, row.computerName);
        EXPECT_EQ(info.description, row.description);
        EXPECT_EQ(info.nativeJob, row.native);
        EXPECT_EQ(info.plugins, row.plugins);
        EXPECT_TRUE(info.customInfo.empty());
    }
}

TEST_F(JobLoadTest, SummaryOfAMissingFileOrName)
{
    const agentdata__JobInfo info = Summary("Lost", nullptr);
    EXPECT_EQ(info.name, "Lost");
    EXPECT_EQ(info.typeValue, JobTypeName::BAD_JOB_FORMAT);
    EXPECT_EQ(info.type, "BAD_JOB_FORMAT");
    EXPECT_EQ(info.jobId, "Lost:BAD_JOB_FORMAT");

    agentdata__JobInfo other;
    VTaskData file = JobFile({});
    EXPECT_EQ(CodeOf([&] { agentdata__JobConfig::loadJobInfo("", other, &file, &info_); }), -Status::JOB_NOT_PROVIDED);
    EXPECT_EQ(CodeOf([&] { agentdata__JobConfig::loadJobInfo("", other, nullptr, &info_); }), -Status::JOB_NOT_PROVIDED);
    std::string argument;
    EXPECT_EQ(CodeOf([&] { agentdata__JobConfig::loadJobInfo("a?b", other, &file, &info_); }, &argument),
              -Status::BAD_PARAMETER_VALUE);
    EXPECT_EQ(argument, "a?b");
}

TEST_F(JobLoadTest, SummaryOfAVolumeImageJobCarriesItsSqlAwareness)
{
    for (const bool aware : {true, false})
    {
        std::vector<std::string> lines = {"14 S \"VOLUMEIMAGE\"", "211 S \"VC0\"", "212 S \"" + kGuid + "\"",
                                          "1001 S \"Server0:\""};
        if (aware)
            lines.push_back("1607 B \"1\"");
        VTaskData file = JobFile(lines);
        const agentdata__JobInfo info = Summary("Image", &file);
        EXPECT_EQ(info.typeValue, JobTypeName::VOLUMEIMAGE);
        const auto pairs = jobs::GetPairsFromCustomInfo(info.customInfo, "ENABLE_SQL_SERVER_AWARENESS");
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(pairs[0].value, aware ? "true" : "false");
    }
    // Only for a job of this computer.
    VTaskData file = JobFile({"14 S \"VOLUMEIMAGE\"", "211 S \"VC0\"", "212 S \"" + kGuid + "\"",
                              "216 S \"Theirs\"", "1607 B \"1\""});
    EXPECT_TRUE(Summary("Image", &file).customInfo.empty());
}

}  // namespace
