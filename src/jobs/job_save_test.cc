// A job saved and removed over a temporary data directory whose global
// configuration holds the simulated vault in slot 0, and the save's
// failures, each leaving nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "diduvazurar_notificationProxy.h"
#include "messages/recording_logger_test.h"
#include "platform/client/addressmap.h"
#include "platform/client/filefaults.h"
#include "platform/trace/trace_capture_test.h"
#include "schema/data_stream.h"
#include "vaultconn/vaultconn_test_support.h"

namespace {

namespace fs = std::filesystem;
using vaultconntest::CodeOf;
using vaultconntest::kCid;

const char *kEncryptionSecret = "Enc-Secret-7q";
const std::string kOpts = "/deferafter=0 /delta=false /quickscan=false /retention= /compression=NORMAL /type=FULL";

std::string Bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SaveJob : public vaultconntest::VaultFixture
{
protected:
    void SetUp() override
    {
        VaultFixture::SetUp();
        vault_->SetFeature("SupportTaskIpBinding", "1");
        vault_->SetNewTaskBinding("10.1.2.3:2546");
        Serve();
        VTaskData global(agent_->globalConfigFile(), true);
        ASSERT_GT(global.SaveToFile(""), 0);
        settings_.AgentInfo(agent_.get());
        settings_.passwordChanged = true;
        ASSERT_EQ(settings_.save(false), 0);
        std::ofstream(agent_->scheduleConfigFile()) << "";
    }

    // A file job read from its XML form.
    agentdata__JobConfig Job(const std::string &name)
    {
        agentdata__JobConfig built;
        built.soap = &proxy_;
        built.name = name;
        built.typeValue = JobTypeName::LOCAL_FILE;
        built.vaultComputerId = kCid;
        built.processing.nameEncodingValue = NameEncodingType::UTF8;
        agentdata__JobSource source("LOCAL_FILE");
        source.soap = &proxy_;
        source.dataSourceValue = DataSourceType::LOCAL_FILE;
        source.addIncludes({"/data/a,b/*", "/data/q\"uote/*"});
        source.addExcludes({"/data/c^d/*"});
        built.sources.push_back(source);
        built.encryption.password = kEncryptionSecret;
        built.encryption.passwordChanged = true;
        EXPECT_TRUE(built.LoadJobRetrySettings("3", "600"));
        agentdata__ScheduleEntry entry;
        entry.AgentInfo(agent_.get());
        entry.JobType(JobTypeName::LOCAL_FILE);
        EXPECT_EQ(entry.parse("0/4/*/*/* TQ backup " + name + " " + kOpts), 0);
        built.schedule.push_back(entry);
        std::ostringstream xml;
        xml << built;
        agentdata__JobConfig job;
        job.soap = &proxy_;
        std::istringstream in(xml.str());
        data_stream::read(in, job, data_stream::kTree);
        job.AgentInfo(agent_.get());
        return job;
    }
    std::string JobFile(const std::string &name) const { return data_.path() + "/" + name + ".tqc"; }
    std::string Schedule() const { return Bytes(agent_->scheduleConfigFile()); }
    VTaskData Stored(const std::string &name) const
    {
        VTaskData file(JobFile(name), true);
        EXPECT_EQ(file.LoadFromFile(""), 1);
        return file;
    }

    vazurar_notificationProxy proxy_;
};

TEST_F(SaveJob, SavedAndRemoved)
{
    tracetest::TraceCapture trace;
    csl::QVTrace::EnableAll(true);
    messagetest::RecordingLogger log;

    agentdata__JobConfig other = Job("Daily2");
    ASSERT_EQ(other.save(true, true, false), 0);
    const std::string otherBytes = Bytes(JobFile("Daily2"));

    // 1. A new job.
    agentdata__JobConfig job = Job("Daily");
    ASSERT_EQ(job.save(true, true, false), 0);
    VTaskData file = Stored("Daily");
    std::string text;
    file.GetString(1001, text);
    EXPECT_EQ(text, "Server0:");
    file.GetRaw(1003, text);
    // Quoted and '^'-escaped: the separator and the quote never stand bare.
    EXPECT_EQ(text, "\"/data/a^2Cb/*\", \"/data/q^22uote/*\"") << text;
    file.GetRaw(1004, text);
    EXPECT_NE(text.find("^"), std::string::npos) << text;
    file.GetString(1491, text);
    EXPECT_EQ(text, "3");
    file.GetString(1492, text);
    EXPECT_EQ(text, "600");
    EXPECT_EQ(file.Items().at(104).type, VTaskData::kPassword);
    file.GetString(212, text);
    EXPECT_EQ(text, vault_->Computers().at(0).tasks.back().info.m_taskIdString);
    file.GetString(211, text);
    EXPECT_EQ(text, kCid);
    file.GetString(210, text);
    EXPECT_EQ(text, settings_.vaultGuid);
    EXPECT_EQ(Bytes(JobFile("Daily")).find(kEncryptionSecret), std::string::npos);
    EXPECT_NE(Schedule().find("TQ backup Daily "), std::string::npos) << Schedule();
    qvccl::AddressMap binding;
    ASSERT_TRUE(binding.Load(data_.path() + "/Daily/Daily.binding"));
    EXPECT_EQ(binding.begin()->second, std::vector<std::string>{"10.1.2.3:2546"});
    std::vector<agentdata__JobInfo> jobs;
    agent_->getJobList("", jobs, &proxy_);
    EXPECT_EQ(jobs.size(), 2u);

    // 5. Removed.
    const std::string otherLines = Schedule();
    ASSERT_EQ(job.remove(), 0);
    EXPECT_FALSE(fs::exists(JobFile("Daily")));
    EXPECT_FALSE(fs::exists(data_.path() + "/Daily"));
    EXPECT_EQ(Schedule().find("TQ backup Daily "), std::string::npos);
    EXPECT_NE(Schedule().find("TQ backup Daily2 "), std::string::npos);
    EXPECT_EQ(Bytes(JobFile("Daily2")), otherBytes);
    jobs.clear();
    agent_->getJobList("", jobs, &proxy_);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].name, "Daily2");

    for (const auto &[category, line] : trace.lines)
        EXPECT_EQ(line.find(kEncryptionSecret), std::string::npos) << line;
    EXPECT_EQ(log.All().find(kEncryptionSecret), std::string::npos);
}

TEST_F(SaveJob, FailuresLeaveNothingBehind)
{
    const std::string schedule = Schedule();
    struct Case
    {
        const char *what;
        std::function<void(agentdata__JobConfig &)> change;
        int code;
    };
    const Case cases[] = {
        {"unsupported", [](agentdata__JobConfig &j) { j.typeValue = JobTypeName::DPM; }, -10001},
        {"no name", [](agentdata__JobConfig &j) { j.name.clear(); }, -603},
        {"unknown vault", [](agentdata__JobConfig &j) { j.vaultComputerId = "nowhere"; }, -806},
        {"one retry pair",
         [](agentdata__JobConfig &j) {
             j.customInfo.clear();
             j.LoadJobRetrySettings("3", "");
         },
         -617},
        {"no password",
         [](agentdata__JobConfig &j) {
             j.encryption.password.clear();
             j.encryption.passwordChanged = false;
         },
         -6},
        {"bad name", [](agentdata__JobConfig &j) { j.name = "a/b"; }, -6},
    };
    for (const Case &c : cases)
    {
        agentdata__JobConfig job = Job("Failing");
        c.change(job);
        messagetest::RecordingLogger log;
        EXPECT_EQ(CodeOf([&] { job.save(true, true, false); }), c.code) << c.what;
        EXPECT_FALSE(fs::exists(JobFile("Failing"))) << c.what;
        EXPECT_EQ(Schedule(), schedule) << c.what;
        if (c.code == -617)
        {
            EXPECT_EQ(log.Count(10442), 1u);
        }
    }

    // Refused by the vault: the job goes again.
    vault_->AddFault({"CreateTask", "answer", 0, "0"});
    agentdata__JobConfig refused = Job("Failing");
    EXPECT_EQ(CodeOf([&] { refused.save(true, true, false); }), -607);
    EXPECT_FALSE(fs::exists(JobFile("Failing")));
    EXPECT_EQ(Schedule().find("Failing"), std::string::npos);
    vault_->ClearFaults();

    // A job of that name exists.
    agentdata__JobConfig job = Job("Kept");
    ASSERT_EQ(job.save(true, true, false), 0);
    const std::string before = Bytes(JobFile("Kept"));
    EXPECT_EQ(CodeOf([&] { job.save(true, true, false); }), -614);
    EXPECT_EQ(Bytes(JobFile("Kept")), before);
}

TEST_F(SaveJob, XmlCopyIsOwnerOnlyWithoutPasswords)
{
    agentdata__JobConfig job = Job("Copied");
    agentdata__Credentials credential;
    credential.consumerValue = CredentialConsumer::LOCAL_SYSTEM;
    credential.username = "backup";
    credential.password = "Cred-Secret-9z";
    credential.passwordChanged = true;
    job.sources[0].credentials.push_back(credential);
    ASSERT_EQ(job.save(true, true, true), 0);
    const std::string copy = JobFile("Copied") + ".xml";
    const std::string text = Bytes(copy);
    EXPECT_NE(text.find("<JobConfig"), std::string::npos);
    EXPECT_NE(text.find("backup"), std::string::npos);
    EXPECT_EQ(text.find(kEncryptionSecret), std::string::npos);
    EXPECT_EQ(text.find("Cred-Secret-9z"), std::string::npos);
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Bytes(JobFile("Copied")).find("Cred-Secret-9z"), std::string::npos);

    // A save that fails takes its copy with it.
    agentdata__JobConfig failing = Job("Gone");
    failing.customInfo.clear();
    failing.LoadJobRetrySettings("x", "1");
    EXPECT_EQ(CodeOf([&] { failing.save(true, true, true); }), -617);
    EXPECT_FALSE(fs::exists(JobFile("Gone") + ".xml"));
}

TEST_F(SaveJob, RemoveChecksBeforeTouchingFiles)
{
    agentdata__JobConfig nothing;
    nothing.AgentInfo(agent_.get());
    EXPECT_EQ(CodeOf([&] { nothing.remove(); }), -603);
    for (const char *name : {"Global", "*", "..", "a/b"})
    {
        agentdata__JobConfig bad;
        bad.AgentInfo(agent_.get());
        bad.name = name;
        EXPECT_EQ(CodeOf([&] { bad.remove(); }), -6) << name;
    }
    agentdata__JobConfig job = Job("Daily");
    ASSERT_EQ(job.save(true, true, false), 0);
    agentdata__JobConfig stranger;
    stranger.AgentInfo(agent_.get());
    stranger.jobId = "Daily:11111111-0000-0000-0000-000000000000";
    EXPECT_EQ(CodeOf([&] { stranger.remove(); }), -601);
    EXPECT_TRUE(fs::exists(JobFile("Daily")));
    EXPECT_TRUE(fs::exists(data_.path() + "/Daily/Daily.binding"));
}

}  // namespace
