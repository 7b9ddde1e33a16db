// Registering a new job on a simulated vault, the task binding file, the
// plug-in check, the credential keys and the protected password form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "jobs/job_register.h"
#include "messages/recording_logger_test.h"
#include "platform/client/addressmap.h"
#include "vaultconn/vaultconn_test_support.h"

namespace {

namespace fs = std::filesystem;
using vaultconntest::kCid;
using vaultconntest::BypassObject;
using vaultconntest::CodeOf;

// Address the simulated vault reports for each new task; the binding file is expected to hold it
// as the only address under the connection text.
const char *kBound = "10.20.30.40:2546";

// Each test gets a vault that supports task IP binding and binds new tasks to kBound, plus a job
// named "Nightly" on computer kCid whose job file is file_.
class Register : public vaultconntest::VaultFixture
{
protected:
    void SetUp() override
    {
        VaultFixture::SetUp();
        vault_->SetFeature("SupportTaskIpBinding", "1");
        vault_->SetNewTaskBinding(kBound);
        // Both vault settings are made before Serve(); NoBindingFileWithoutABoundAddress changes
        // them afterwards for its second registration.
        Serve();
        job_.name = "Nightly";
        job_.vaultComputerId = kCid;
        // RegisterNewJob refuses a job without agent info before connecting, so the agent is set
        // here before any test registers.
        job_.AgentInfo(agent_.get());
    }
    std::string Key(int key) const
    {
        std::string text;
        file_.GetString(key, text);
        return text;
    }
    // Where KeepBinding is expected to write: the job's folder under the data directory, then
    // BindingFileName("Nightly").
    std::string BindingFile() const { return data_.path() + "/Nightly/Nightly.binding"; }

    agentdata__JobConfig job_;
    VTaskData file_;
};

TEST_F(Register, WritesTheVaultsIdentifiersAndKeepsTheBoundAddress)
{
    settings_.vaultGuid = "slot-vault-guid";
    messagetest::RecordingLogger log;
    ASSERT_EQ(job_.RegisterNewJob(settings_, &file_), 0);

    // The vault's newest task on its first computer is the one createJob made; its id should be in
    // key 212 and the computer id in 211.
    const std::string task = vault_->Computers().at(0).tasks.back().info.m_taskIdString;
    EXPECT_EQ(Key(212), task);
    EXPECT_EQ(Key(211), kCid);
    // The slot's vault GUID replaces the one the vault wrote.
    EXPECT_EQ(Key(210), "slot-vault-guid");
    // readIdentifiers runs after key 210 is overwritten, so the local GUIDs follow the file, and
    // makeId joins name and job GUID as "Nightly:<task>".
    EXPECT_EQ(job_.local.jobGuid, task);
    EXPECT_EQ(job_.local.vaultGuid, "slot-vault-guid");
    EXPECT_EQ(job_.jobId, "Nightly:" + task);

    // The binding is keyed by the session's connection text, the address
    // the session reached, as the LVR vault connection looks it up.
    qvccl::AddressMap binding;
    ASSERT_TRUE(binding.Load(BindingFile()));
    ASSERT_EQ(binding.size(), 1u);
    // The key is the nodename the session reached on the simulated vault, the same text
    // ConnectionText returns.
    EXPECT_EQ(binding.begin()->first, "127.0.0.1");
    EXPECT_EQ(binding.begin()->second, std::vector<std::string>{kBound});

    ASSERT_EQ(log.Count(8878), 1u) << log.All();
    EXPECT_NE(log.Of(8878)[0].find("Nightly"), std::string::npos);
    EXPECT_NE(log.Of(8878)[0].find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(log.Count(8877), 0u);
    // The vault password must appear in none of the logged messages.
    EXPECT_EQ(log.All().find(vaultconntest::kPassword), std::string::npos);
}

TEST_F(Register, BypassPairGivesTheSatelliteMessage)
{
    // The bypass pair turns bypassSatellite on, which picks message 8877 instead of 8878.
    job_.customInfo.push_back(BypassObject());
    messagetest::RecordingLogger log;
    ASSERT_EQ(job_.RegisterNewJob(settings_, &file_), 0);
    EXPECT_EQ(log.Count(8877), 1u);
    EXPECT_EQ(log.Count(8878), 0u);
}

TEST_F(Register, NoBindingFileWithoutABoundAddress)
{
    // The vault binds nothing, or does not bind tasks at all.
    vault_->SetNewTaskBinding("");
    ASSERT_EQ(job_.RegisterNewJob(settings_, &file_), 0);
    // KeepBinding returns before CreateDir when the address is empty, so no job folder appears.
    EXPECT_FALSE(fs::exists(data_.path() + "/Nightly"));

    vault_->SetNewTaskBinding(kBound);
    vault_->SetFeature("SupportTaskIpBinding", "0");
    agentdata__JobConfig other;
    other.name = "Nightly";
    other.vaultComputerId = kCid;
    other.AgentInfo(agent_.get());
    VTaskData file;
    // A second config and job file register against the vault that now reports no binding support;
    // again no folder is made.
    ASSERT_EQ(other.RegisterNewJob(settings_, &file), 0);
    EXPECT_FALSE(fs::exists(data_.path() + "/Nightly"));
}

TEST_F(Register, AFolderThatCannotBeMadeIsLoggedAndTheJobStaysRegistered)
{
    // A file where the job's folder would go.
    std::ofstream(data_.path() + "/Nightly") << "x";
    messagetest::RecordingLogger log;
    // CreateDir fails on the file, so KeepBinding throws message 9768, catches it by reference and
    // logs it as a warning; registration still succeeds.
    ASSERT_EQ(job_.RegisterNewJob(settings_, &file_), 0);
    ASSERT_EQ(log.Count(9768), 1u) << log.All();
    EXPECT_NE(log.Of(9768)[0].find(" S=\"W\""), std::string::npos) << log.Of(9768)[0];
    EXPECT_EQ(log.Count(8878), 1u);
    EXPECT_FALSE(Key(212).empty());
}

TEST_F(Register, RefusalPassesOnWithTheFilesIdentifiers)
{
    // The fault makes the vault refuse CreateTask, so createJob throws; the catch reads the
    // identifiers from the job file and rethrows.
    vault_->AddFault({"CreateTask", "answer", 0, "0"});
    file_.SetString(212, "00000000-0000-0000-0000-000000000000", true);
    file_.SetString(210, "00000000-0000-0000-0000-000000000000", true);
    // A stale jobId shows that readIdentifiers overwrites it even when registration fails.
    job_.jobId = "stale";
    EXPECT_EQ(CodeOf([&] { job_.RegisterNewJob(settings_, &file_); }), -607);
    EXPECT_EQ(job_.local.jobGuid, "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(job_.jobId, "Nightly:00000000-0000-0000-0000-000000000000");
    // KeepBinding runs only after createJob succeeds, so a refusal leaves no folder.
    EXPECT_FALSE(fs::exists(data_.path() + "/Nightly"));

    // Settings that reach no vault, and an invalid name.
    agentdata__VaultSettings none;
    EXPECT_EQ(CodeOf([&] { job_.RegisterNewJob(none, &file_); }), -800);
    job_.name = "a/b";
    // validJobName rejects "a/b" before any connection is made.
    EXPECT_EQ(CodeOf([&] { job_.RegisterNewJob(settings_, &file_); }), -6);
}

TEST(PluginSupport, RefusesTheUnsupportedPluginsWithMessage9956)
{
    messagetest::RecordingLogger log;
    // DPM is in the unsupported list; one error message names it.
    EXPECT_FALSE(IsPluginSupported(JobTypeName::DPM));
    ASSERT_EQ(log.Count(9956), 1u);
    EXPECT_NE(log.Of(9956)[0].find("DPM"), std::string::npos);
    EXPECT_NE(log.Of(9956)[0].find(" S=\"E\""), std::string::npos) << log.Of(9956)[0];
    for (JobTypeName::values type : {JobTypeName::LOCAL_FILE, JobTypeName::ORACLE, JobTypeName::VSPHERE,
                                     JobTypeName::SQL_2012, JobTypeName::UNKNOWN})
        EXPECT_TRUE(IsPluginSupported(type)) << JobTypeName::to_str(type);
    EXPECT_EQ(log.Count(9956), 1u);
}

TEST(CredentialTokens, Sql2012KeepsTheOtherPair)
{
    clienttest::TempDir keys;
    // The key file path is class-wide state, so each test sets its own and clears it at the end.
    TaskDataKeyFile::SetPath(keys.path() + "/taskdata.key");
    VTaskData sql;
    sql.SetString(1349, "keep", true);
    // For SQL_2012 the function returns after 2106 and 2107, so 1349 keeps "keep" and 1350 is
    // never added.
    SetDefaultCredentialTokens(sql, DataSourceType::SQL_2012);
    std::string text = "x";
    EXPECT_GT(sql.GetString(2106, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_GT(sql.GetPassword(2107, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(sql.Items().at(2107).type, VTaskData::kPassword);
    EXPECT_GT(sql.GetString(1349, text), 0);
    EXPECT_EQ(text, "keep");
    EXPECT_FALSE(sql.HasKey(1350));

    VTaskData other;
    other.SetString(1349, "old", true);
    // Any other type also empties 1349 and adds 1350 as a password.
    SetDefaultCredentialTokens(other, DataSourceType::LOCAL_FILE);
    for (int key : {2106, 2107, 1349, 1350})
        EXPECT_TRUE(other.HasKey(key)) << key;
    EXPECT_GT(other.GetString(1349, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(other.Items().at(1350).type, VTaskData::kPassword);
    TaskDataKeyFile::SetPath("");
}

TEST(EncryptPassword, SixtyFourHexDigitsUnderTheInstallationKey)
{
    clienttest::TempDir keys;
    TaskDataKeyFile::SetPath(keys.path() + "/taskdata.key");
    // An empty password returns "" before any digest is made.
    EXPECT_EQ(encryptPassword("", NameEncodingType::UTF8), "");
    const std::string once = encryptPassword("s3cret", NameEncodingType::UTF8);
    ASSERT_EQ(once.size(), 64u);
    EXPECT_EQ(once.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The encoding parameter is ignored, so ANSI and UTF8 give the same form.
    EXPECT_EQ(encryptPassword("s3cret", NameEncodingType::ANSI), once);
    EXPECT_NE(encryptPassword("s3cres", NameEncodingType::UTF8), once);

    // Another installation key gives another form: no key is built in.
    clienttest::TempDir otherKeys;
    TaskDataKeyFile::SetPath(otherKeys.path() + "/taskdata.key");
    EXPECT_NE(encryptPassword("s3cret", NameEncodingType::UTF8), once);

    // A key file that others may read is refused.
    std::ofstream(keys.path() + "/open.key") << std::string(32, 'k');
    // A key file readable by others is refused, and encryptPassword's throw surfaces as -1.
    fs::permissions(keys.path() + "/open.key", fs::perms(0644));
    TaskDataKeyFile::SetPath(keys.path() + "/open.key");
    EXPECT_EQ(CodeOf([] { encryptPassword("s3cret", NameEncodingType::UTF8); }), -1);
    TaskDataKeyFile::SetPath("");
}

}  // namespace
