// A job read from an XML fixture, saved, loaded, saved again, given
// parameter files and removed over a temporary data directory whose global
// configuration holds the simulated vault in slot 0;
// the save's and the removal's failures, each leaving nothing behind or the
// old files as they were.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "agent/agent_configuration_file.h"
#include "agent/agent_keys_test.h"
#include "agentbase/status.h"
#include "diduvazurar_notificationProxy.h"
#include "jobs/job_config.h"
#include "jobs/job_file_format.h"
#include "messages/recording_logger_test.h"
#include "platform/client/addressmap.h"
#include "platform/client/filefaults.h"
#include "platform/client/forked_save_test.h"
#include "platform/trace/trace_capture_test.h"
#include "schema/data_stream.h"
#include "vaultconn/vaultconn_test_support.h"

namespace {

namespace fs = std::filesystem;
using clienttest::kEndBoundMs;
using vaultconntest::CodeOf;
using vaultconntest::kCid;

// The fixture's encryption password.
const char *kEncryptionSecret = "Enc-Secret-7q";

std::string Bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names in folder.
std::set<std::string> Entries(const std::string &folder)
{
    std::set<std::string> found;
    for (const auto &entry : fs::directory_iterator(folder))
        found.insert(entry.path().filename().string());
    return found;
}

// A job whose registration fails for want of vault settings.
class UnregistrableJob : public agentdata__JobConfig
{
public:
    explicit UnregistrableJob(const agentdata__JobConfig &job) : agentdata__JobConfig(job) {}
    int RegisterNewJob(agentdata__VaultSettings &, VTaskData *) override
    {
        throw zoze::VAZurarException(-Status::INVALID_VAULT_SETTINGS);
    }
};

// A job that its vault registers without a connection: a child process
// forked while the served vault's thread allocates could hang in the
// allocator, so tests that fork many creations keep the vault out.
class LocallyRegisteredJob : public agentdata__JobConfig
{
public:
    explicit LocallyRegisteredJob(const agentdata__JobConfig &job) : agentdata__JobConfig(job) {}
    int RegisterNewJob(agentdata__VaultSettings &vault, VTaskData *task) override
    {
        static int registered = 0;
        local.jobGuid = "11111111-0000-0000-0000-" + std::to_string(100000000000 + ++registered);
        task->SetString(jobs::key::JOB_GUID, local.jobGuid, true);
        task->SetString(jobs::key::VAULT_GUID, vault.vaultGuid, true);
        jobId = makeId(name, local.jobGuid);
        return 0;
    }
};

// A job whose registration stops its process (a forked save) until the test
// resumes it: a creation under way for as long as the test wants.
class HeldRegistrationJob : public LocallyRegisteredJob
{
public:
    using LocallyRegisteredJob::LocallyRegisteredJob;
    int RegisterNewJob(agentdata__VaultSettings &vault, VTaskData *task) override
    {
        clienttest::ForkedSave::PauseHere();
        return LocallyRegisteredJob::RegisterNewJob(vault, task);
    }
};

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

    // The fixture's file job under another name.
    agentdata__JobConfig Job(const std::string &name)
    {
        std::istringstream in(Bytes(TESTDATA_DIR "/job_save/daily.xml"));
        agentdata__JobConfig job;
        job.soap = &proxy_;
        data_stream::read(in, job, data_stream::kTree);
        EXPECT_EQ(proxy_.error, SOAP_OK);
        job.AgentInfo(agent_.get());
        job.name = name;
        for (agentdata__ScheduleEntry &entry : job.schedule)
            entry.identifier = name;
        return job;
    }
    std::string JobFile(const std::string &name) const { return data_.path() + "/" + name + ".tqc"; }
    // The schedule file's lines without its comment header.
    std::string Schedule() const
    {
        std::istringstream in(Bytes(agent_->scheduleConfigFile()));
        std::string lines;
        for (std::string line; std::getline(in, line);)
            if (!line.starts_with("#"))
                lines += line + "\n";
        return lines;
    }
    VTaskData Stored(const std::string &name) const
    {
        VTaskData file(JobFile(name), true);
        EXPECT_EQ(file.LoadFromFile(""), 1);
        return file;
    }
    std::vector<std::string> Listed()
    {
        std::vector<agentdata__JobInfo> jobs;
        agent_->getJobList("", jobs, &proxy_);
        std::vector<std::string> names;
        for (const agentdata__JobInfo &info : jobs)
            names.push_back(info.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    size_t TasksCreated() const { return CallsOf("CreateTask").size(); }
    agentdata__JobConfig Loaded()
    {
        agentdata__JobConfig job;
        job.AgentInfo(agent_.get());
        job.soap = &proxy_;
        return job;
    }
    // The job as XML without what a load does not give back as it was
    // saved: the password (loaded without passwords), display forms rebuilt
    // from the selection strings, the local part filled from the file and
    // the custom information (pair lists rewritten with the defaults added).
    std::string Kept(agentdata__JobConfig job)
    {
        job.encryption.password.clear();
        job.encryption.passwordChanged = false;
        job.scheduleLoadedValue = JobScheduleLoadResults::NOT_LOADED;
        job.local.vaultComputerId.clear();
        job.local.buildVersion.clear();
        job.customInfo.clear();
        for (agentdata__JobSource &source : job.sources)
            for (auto *selectors : {&source.include, &source.exclude})
                for (agentdata__ObjectSelector &selector : *selectors)
                {
                    selector.displayLocation.clear();
                    for (auto &spec : selector.specs)
                        spec.displayName.clear();
                }
        std::ostringstream xml;
        xml << job;
        return xml.str();
    }
    agentdata__JobSource FileSource(const std::string &include)
    {
        agentdata__JobSource source;
        source.soap_default(&proxy_);
        source.dataSourceValue = DataSourceType::LOCAL_FILE;
        source.addIncludes({include});
        return source;
    }
    // A vSphere source holding the application-aware settings of machines.
    agentdata__JobSource VsphereSource(const agentdata__vCenterVMsAppAwareSettings &settings)
    {
        std::ostringstream xml;
        xml << settings;
        agentdata__JobSource source;
        source.soap_default(&proxy_);
        source.dataSourceValue = DataSourceType::VSPHERE;
        source.customInfo.emplace_back(CustomObjectTypes::vCenterVMsAppAwareSettings, xml.str());
        return source;
    }
    agentdata__RestoreOptions RestoreOf(unsigned safeset)
    {
        agentdata__RestoreOptions options;
        options.soap_default(&proxy_);
        options.safesetId = safeset;
        options.destination = "/restore";
        options.dataSources = {FileSource("/data/a,b/")};
        return options;
    }
    agentdata__BackupOptions BackupOf()
    {
        agentdata__BackupOptions options;
        options.soap_default(&proxy_);
        options.sources = {FileSource("/data/a,b/")};
        return options;
    }

    // Writers, made in two steps: the job is read when the writer is made
    // (in this process), written when it runs.
    using Writer = std::function<int()>;
    // A save of the job after change (false: nothing to save, answer 1).
    std::function<Writer()> Changed(const std::string &name, std::function<bool(agentdata__JobConfig &)> change)
    {
        return [this, name, change]() -> Writer {
            auto job = std::make_shared<agentdata__JobConfig>(Loaded());
            if (job->load(name, true, false) != 0 || !change(*job))
                return [] { return 1; };
            return [job] { return CodeOf([&] { job->save(true, false, false); }); };
        };
    }
    // A save of the job with its first schedule entry at hour; its answer.
    std::function<Writer()> Update(const std::string &name, int hour)
    {
        return Changed(name, [hour](agentdata__JobConfig &job) {
            if (job.schedule.empty())
                return false;
            job.schedule[0].cycle.hour = hour;
            return true;
        });
    }
    // A save of the job that defers its backups after minutes.
    std::function<Writer()> Defer(const std::string &name, int minutes)
    {
        return Changed(name, [minutes](agentdata__JobConfig &job) {
            job.processing.deferAfter = minutes;
            return true;
        });
    }
    // A save of the job's backup parameters deferring after minutes, the
    // rest of the job's processing kept: the parameter file holds the
    // deferral only when the job's own differs when it is written.
    std::function<Writer()> DeferredBackup(const std::string &name, int minutes)
    {
        return [this, name, minutes]() -> Writer {
            auto job = std::make_shared<agentdata__JobConfig>(Loaded());
            if (job->load(name, true, false) != 0)
                return [] { return 1; };
            auto options = std::make_shared<std::vector<agentdata__BackupOptions>>(1, BackupOf());
            agentdata__JobProcessing *processing = soap_new_agentdata__JobProcessing(&proxy_);
            *processing = job->processing;
            processing->deferAfter = minutes;
            options->front().processing = processing;
            return [job, options] {
                std::string files;
                return CodeOf([&] { job->saveParameters(*options, files, false); });
            };
        };
    }
    // How a created job is registered: by the vault, without it, or without
    // it after a pause (HeldRegistrationJob).
    enum class Registration
    {
        kVault,
        kLocal,
        kHeld
    };
    // A creation of the job.
    std::function<Writer()> Create(const std::string &name, Registration registration = Registration::kVault)
    {
        return [this, name, registration]() -> Writer {
            std::shared_ptr<agentdata__JobConfig> job;
            if (registration == Registration::kHeld)
                job = std::make_shared<HeldRegistrationJob>(Job(name));
            else if (registration == Registration::kLocal)
                job = std::make_shared<LocallyRegisteredJob>(Job(name));
            else
                job = std::make_shared<agentdata__JobConfig>(Job(name));
            return [job] { return CodeOf([&] { job->save(true, true, false); }); };
        };
    }
    // A removal of the job; its answer.
    int Remove(const std::string &name)
    {
        agentdata__JobConfig gone = Loaded();
        gone.name = name;
        return CodeOf([&] { gone.remove(); });
    }
    // The removal as a writer, so that it can be held or overlapped as saves are.
    std::function<Writer()> Removal(const std::string &name)
    {
        return [this, name]() -> Writer { return [this, name] { return Remove(name); }; };
    }
    // The job list's answer (it sweeps what killed creations left).
    int ListCode()
    {
        std::vector<agentdata__JobInfo> jobs;
        return CodeOf([&] { agent_->getJobList("", jobs, &proxy_); });
    }

    // A forced save of a new agent configuration with the tests' key
    // material (and refresh, when not 0); its answer.
    int SaveNewConfiguration(unsigned refresh = 0)
    {
        vazurar_notificationProxy proxy;
        agentdata__VAZurarConfiguration configuration(&proxy, agent_.get());
        agenttest::InstallSecrets(configuration);
        if (refresh != 0)
            configuration.defaultNotificationRefresh = refresh;
        std::string none;
        return CodeOf([&] { configuration.save(none, true, ""); });
    }
    // The agent configuration with the tests' key material, saved.
    void SaveConfiguration() { ASSERT_EQ(SaveNewConfiguration(), 0); }
    // A load of the configuration through its holder: 0 when it loaded.
    std::function<Writer()> ConfigurationLoad()
    {
        return [this]() -> Writer {
            return [dir = data_.path()] {
                zoze::VAZurarConfiguration holder(dir);
                return holder.safe_load() != nullptr ? 0 : 1;
            };
        };
    }
    // A forced save of the configuration with its refresh set. Loaded when
    // it runs: a load may wait for a save under way, which the test holds.
    std::function<Writer()> ConfigurationSave(unsigned refresh)
    {
        return [this, refresh]() -> Writer {
            return [dir = data_.path(), refresh] {
                zoze::VAZurarConfiguration holder(dir);
                if (holder.safe_load() == nullptr)
                    return 1;
                holder.get()->defaultNotificationRefresh = refresh;
                return CodeOf([&] { holder.save(); });
            };
        };
    }
    unsigned RefreshOf()
    {
        zoze::VAZurarConfiguration holder(data_.path());
        const agentdata__VAZurarConfiguration *loaded = holder.safe_load();
        return loaded != nullptr ? loaded->defaultNotificationRefresh : 0;
    }
    int HourOf(const std::string &name)
    {
        agentdata__JobConfig job = Loaded();
        return job.load(name, true, false) == 0 && !job.schedule.empty() ? job.schedule[0].cycle.hour : -1;
    }
    // Temporary files of atomic saves in the data directory.
    std::vector<std::string> Temporaries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(data_.path()))
            if (const std::string name = entry.path().filename().string(); name.find(".tmp") != std::string::npos)
                names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }

    vazurar_notificationProxy proxy_;
};

TEST_F(SaveJob, SavedLoadedSavedAgainAndRemoved)
{
    tracetest::TraceCapture trace;
    csl::QVTrace::EnableAll(true);
    messagetest::RecordingLogger log;

    // A job whose name begins with the first's, with files of its own.
    agentdata__JobConfig other = Job("Daily2");
    ASSERT_EQ(other.save(true, true, false), 0);
    for (const char *file : {"Daily2.cst", "Daily2.lst", "Daily2_00000001.vpb"})
        std::ofstream(data_.path() + "/" + file) << "kept";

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
    EXPECT_EQ(text, "\"/data/c^5Ed/*\"") << text;
    file.GetString(1491, text);
    EXPECT_EQ(text, "3");
    file.GetString(1492, text);
    EXPECT_EQ(text, "600");
    EXPECT_EQ(file.Items().at(104).type, VTaskData::kPassword);
    file.GetString(212, text);
    EXPECT_EQ(text, vault_->Computers().at(0).tasks.back().info.m_taskIdString);
    EXPECT_EQ(job.local.jobGuid, text);
    file.GetString(211, text);
    EXPECT_EQ(text, kCid);
    file.GetString(210, text);
    EXPECT_EQ(text, settings_.vaultGuid);
    EXPECT_EQ(Bytes(JobFile("Daily")).find(kEncryptionSecret), std::string::npos);
    EXPECT_NE(Schedule().find("TQ backup Daily "), std::string::npos) << Schedule();
    qvccl::AddressMap binding;
    ASSERT_TRUE(binding.Load(data_.path() + "/Daily/Daily.binding"));
    EXPECT_EQ(binding.begin()->second, std::vector<std::string>{"10.1.2.3:2546"});
    EXPECT_EQ(Listed(), (std::vector<std::string>{"Daily", "Daily2"}));

    // 2. Loaded by name and by id.
    agentdata__JobConfig byName = Loaded();
    ASSERT_EQ(byName.load("Daily", true, false), 0);
    EXPECT_EQ(Kept(byName), Kept(job));
    EXPECT_EQ(byName.Signature(), job.Signature());
    EXPECT_EQ(jobs::GetPairsFromCustomInfo(byName.customInfo, "NumberOfRetries").at(0).value, "3");
    EXPECT_EQ(jobs::GetPairsFromCustomInfo(byName.customInfo, "DelayBeforeRetry").at(0).value, "600");
    agentdata__JobConfig byId = Loaded();
    ASSERT_EQ(byId.loadByJobId(job.jobId, true, false), 0);
    EXPECT_EQ(Kept(byId), Kept(job));
    EXPECT_EQ(byId.Signature(), job.Signature());

    // 3. Saved again; then another writer changes key 1012.
    ASSERT_EQ(job.save(true, false, false), 0);
    VTaskData changed = Stored("Daily");
    changed.SetString(1012, "other", true);
    ASSERT_GT(changed.SaveToFile(""), 0);
    const std::string before = Bytes(JobFile("Daily"));
    EXPECT_EQ(CodeOf([&] { job.save(true, false, false); }), -5);
    EXPECT_EQ(Bytes(JobFile("Daily")), before);
    agentdata__JobConfig fresh = Loaded();
    ASSERT_EQ(fresh.load("Daily", true, false), 0);
    EXPECT_EQ(fresh.save(true, false, false), 0);

    // 4. Parameter files of a restore and a backup request, from the job as
    // its file holds it: an unsaved change goes with the reload.
    std::vector<agentdata__RestoreOptions> restore{RestoreOf(12), RestoreOf(3)};
    std::vector<agentdata__BackupOptions> backup{BackupOf()};
    std::string files;
    fresh.description = "not saved";
    ASSERT_EQ(fresh.saveParameters(restore, files, false), 0);
    EXPECT_EQ(files, "Daily_00000003.vpr,Daily_00000012.vpr");
    EXPECT_EQ(fresh.description, "");
    fresh.description = "not saved";
    ASSERT_EQ(fresh.saveParameters(backup, files, false), 0);
    EXPECT_EQ(files, "Daily_00000001.vpb");
    EXPECT_EQ(fresh.description, "");

    // 5. Removed, with the files a run leaves.
    for (const char *name : {"Daily.cst", "Daily.lst"})
        std::ofstream(data_.path() + "/" + name) << "gone";
    const std::string global = Bytes(agent_->globalConfigFile());
    const std::string otherBytes = Bytes(JobFile("Daily2"));
    std::string otherLines = Schedule();
    const std::string::size_type line = otherLines.find("TQ backup Daily ");
    ASSERT_NE(line, std::string::npos);
    const std::string::size_type begin = otherLines.rfind('\n', line) + 1;
    otherLines.erase(begin, otherLines.find('\n', line) + 1 - begin);
    ASSERT_EQ(fresh.remove(), 0);
    for (const char *name : {"Daily.tqc", "Daily.cst", "Daily.lst", "Daily_00000001.vpb", "Daily_00000003.vpr",
                             "Daily_00000012.vpr", "Daily"})
        EXPECT_FALSE(fs::exists(data_.path() + "/" + name)) << name;
    EXPECT_EQ(Schedule(), otherLines);
    EXPECT_EQ(Bytes(JobFile("Daily2")), otherBytes);
    EXPECT_EQ(Bytes(agent_->globalConfigFile()), global);
    for (const char *name : {"Daily2.cst", "Daily2.lst", "Daily2_00000001.vpb"})
        EXPECT_EQ(Bytes(data_.path() + "/" + name), "kept") << name;
    EXPECT_EQ(Listed(), std::vector<std::string>{"Daily2"});

    ASSERT_FALSE(trace.lines.empty());
    for (const auto &[category, line] : trace.lines)
        EXPECT_EQ(line.find(kEncryptionSecret), std::string::npos) << line;
    EXPECT_EQ(log.All().find(kEncryptionSecret), std::string::npos);
}

// What a save must give back to the next load, through two cycles: a new
// job loaded, saved again as an existing one and loaded again.
TEST_F(SaveJob, SavedJobsReadBackExactly)
{
    using Items = std::vector<std::string>;
    // The job as one source of the type with these selector strings.
    const auto only = [this](JobTypeName::values job, DataSourceType::values type, Items in, Items ex) {
        return [this, job, type, in, ex](agentdata__JobConfig &j) {
            agentdata__JobSource source;
            source.soap_default(&proxy_);
            source.dataSourceValue = type;
            source.dataSource = DataSourceType::to_str(type);
            source.addIncludes(in);
            source.addExcludes(ex);
            j.typeValue = job;
            j.type = JobTypeName::to_str(job);
            j.sources = {source};
        };
    };
    const auto mailboxes = [&](const std::string &container, Items in, Items ex) {
        for (Items *list : {&in, &ex})
            for (std::string &item : *list)
                item = "$EXCHMAPI$:" + container + item;
        return only(JobTypeName::EXCHMAPI, DataSourceType::EXCHMAPI, in, ex);
    };
    const auto retries = [](const char *count, const char *delay) {
        return [count, delay](agentdata__JobConfig &j) {
            j.customInfo.clear();
            j.LoadJobRetrySettings(count, delay);
        };
    };
    struct Row
    {
        const char *what;
        std::function<void(agentdata__JobConfig &)> change;
    };
    const Row rows[] = {
        {"mailboxes below a container holding a comma",
         mailboxes("/Sales, EMEA", {"/Inbox/Project", "/Sent"}, {"/Junk"})},
        {"mailboxes below a container holding a quote", mailboxes("/R\"D", {"/Inbox/Project"}, {"/Junk"})},
        {"mailboxes below a container holding a caret", mailboxes("/A^2C", {"/Inbox/x^y"}, {"/Junk"})},
        {"mailbox excludes without includes", mailboxes("/Mailboxes", {}, {"/Jane/Junk"})},
        {"retry settings of 2^31", retries("2147483648", "2147483648")},
        {"retry settings of 2^32-1", retries("4294967295", "4294967295")},
        {"Exchange VSS selections",
         only(JobTypeName::EXCHANGE_VSS, DataSourceType::EXCHANGE_VSS, {"/EXCH01/Mailbox Database, 1"},
              {"/EXCH01/Public"})},
        {"Exchange 2010 selections",
         only(JobTypeName::EXCHANGE_2010, DataSourceType::EXCHANGE_2010, {"/DAG/DB1", "/DAG/DB2"}, {})},
        {"volume image selections",
         only(JobTypeName::VOLUMEIMAGE, DataSourceType::VOLUMEIMAGE, {"/", "/boot"}, {"/var/tmp"})},
    };
    // Job type, sources with their selector strings, retry settings.
    const auto digest = [](const agentdata__JobConfig &job) {
        std::ostringstream out;
        out << JobTypeName::to_str(job.typeValue);
        for (const agentdata__JobSource &source : job.sources)
        {
            out << "\n" << DataSourceType::to_str(source.dataSourceValue);
            for (const auto &[label, list] : {std::pair{" in=", &source.include}, std::pair{" ex=", &source.exclude}})
                for (const std::string &item : agentdata__ObjectSelector::to_selectors(*list, source.dataSourceValue))
                    out << label << item;
        }
        for (const char *pair : {"NumberOfRetries", "DelayBeforeRetry"})
            for (const agentdata__Pair &p : jobs::GetPairsFromCustomInfo(job.customInfo, pair))
                out << " " << p.field << "=" << p.value;
        return out.str();
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.what);
        agentdata__JobConfig job = Job("Trip");
        job.schedule.clear();
        row.change(job);
        const std::string saved = digest(job);
        ASSERT_EQ(job.save(false, true, false), 0);
        agentdata__JobConfig first = Loaded();
        EXPECT_EQ(first.load("Trip", false, false), 0);
        EXPECT_EQ(digest(first), saved);
        ASSERT_EQ(first.save(false, false, false), 0);
        agentdata__JobConfig second = Loaded();
        EXPECT_EQ(second.load("Trip", false, false), 0);
        EXPECT_EQ(digest(second), saved);
        ASSERT_EQ(second.remove(), 0);
    }

    // A new job of another computer is named by its id throughout: its
    // file, its vault task, its binding folder and the id it gets back.
    agentdata__JobConfig foreign = Job("Shown");
    foreign.schedule.clear();
    foreign.nativeJob = false;
    foreign.jobId = "Theirs:22222222-0000-0000-0000-000000000000";
    ASSERT_EQ(foreign.save(false, true, false), 0);
    EXPECT_EQ(foreign.jobId, "Theirs:" + foreign.local.jobGuid);
    EXPECT_EQ(foreign.name, "Theirs");
    EXPECT_TRUE(fs::exists(JobFile("Theirs")));
    EXPECT_FALSE(fs::exists(JobFile("Shown")));
    EXPECT_EQ(vault_->Computers().at(0).tasks.back().info.m_taskName, "Theirs");
    EXPECT_TRUE(fs::exists(data_.path() + "/Theirs/Theirs.binding"));
    agentdata__JobConfig byId = Loaded();
    EXPECT_EQ(byId.loadByJobId(foreign.jobId, false, false), 0);

    // A job file whose name a new job could not take still loads and saves.
    fs::copy_file(JobFile("Theirs"), JobFile("Old job"));
    agentdata__JobConfig old = Loaded();
    EXPECT_EQ(old.load("Old job", false, false), 0);
    EXPECT_EQ(old.save(false, false, false), 0);
}

// A new job that fails leaves no job file, no schedule line and, before
// its registration, no task on the vault.
TEST_F(SaveJob, FailuresLeaveNothingBehind)
{
    auto oracle = [this](const char *days) {
        return [this, days](agentdata__JobConfig &j) {
            j.typeValue = JobTypeName::ORACLE;
            j.sources[0].dataSourceValue = DataSourceType::ORACLE;
            j.sources[0].topLevelContainer.name = "ORCL";
            j.customInfo.push_back(jobs::NewPairListObject({{"NumberOfDaysToKeepArchivedOracleLogs", days}}, &proxy_));
        };
    };
    struct Case
    {
        const char *what;
        std::function<void(agentdata__JobConfig &)> change;
        int code;
        bool registered = false;
        std::optional<csl::FileFaults::Kind> fault = std::nullopt;
    };
    const Case cases[] = {
        {"unsupported", [](agentdata__JobConfig &j) { j.typeValue = JobTypeName::DPM; }, -10001},
        {"no name", [](agentdata__JobConfig &j) { j.name.clear(); }, -603},
        {"bad name", [](agentdata__JobConfig &j) { j.name = "a/b"; }, -6},
        // Names a schedule line, the job list or the agent's own folders
        // cannot take.
        {"blank in the name", [](agentdata__JobConfig &j) { j.name = "Failing job"; }, -6},
        {"name not UTF-8", [](agentdata__JobConfig &j) { j.name = "Failing\xe9"; }, -6},
        {"the scripts folder's name", [](agentdata__JobConfig &j) { j.name = "ScheduleScripts"; }, -6},
        {"the scripts folder's name in capitals", [](agentdata__JobConfig &j) { j.name = "SCHEDULESCRIPTS"; }, -6},
        {"unknown vault", [](agentdata__JobConfig &j) { j.vaultComputerId = "nowhere"; }, -806},
        {"oracle days 0", oracle("0"), -6},
        {"oracle days 181", oracle("181"), -6},
        {"oracle days x", oracle("x"), -6},
        {"one retry pair",
         [](agentdata__JobConfig &j) {
             j.customInfo.clear();
             j.LoadJobRetrySettings("3", "");
         },
         -617},
        {"no password, no global one",
         [](agentdata__JobConfig &j) {
             j.encryption.password.clear();
             j.encryption.passwordChanged = false;
         },
         -6},
        {"disk full on the first write", [](agentdata__JobConfig &) {}, -825, false, csl::FileFaults::kDiskFull},
        {"rename error on the first write", [](agentdata__JobConfig &) {}, -611, false, csl::FileFaults::kRenameError},
    };
    const std::string schedule = Schedule();
    fs::create_directory(data_.path() + "/ScheduleScripts");
    std::ofstream(data_.path() + "/ScheduleScripts/run.sh") << "#!/bin/sh\n";
    for (const Case &c : cases)
    {
        agentdata__JobConfig job = Job("Failing");
        c.change(job);
        messagetest::RecordingLogger log;
        const size_t tasks = TasksCreated();
        {
            std::optional<csl::ScopedFileFault> fault;
            if (c.fault)
                fault.emplace(*c.fault, "Failing.tqc");
            EXPECT_EQ(CodeOf([&] { job.save(true, true, false); }), c.code) << c.what;
        }
        EXPECT_FALSE(fs::exists(JobFile("Failing"))) << c.what;
        EXPECT_FALSE(fs::exists(JobFile(job.name))) << c.what;
        EXPECT_TRUE(fs::exists(data_.path() + "/ScheduleScripts/run.sh")) << c.what;
        EXPECT_EQ(Schedule(), schedule) << c.what;
        EXPECT_EQ(TasksCreated(), tasks) << c.what;
        EXPECT_EQ(log.Count(10442), c.code == -617 ? 1u : 0u) << c.what;
        EXPECT_EQ(log.Count(8377), 0u) << c.what;
    }

    // Failures of the registration: the job written first goes again.
    vault_->AddFault({"CreateTask", "answer", 0, "0"});
    agentdata__JobConfig refused = Job("Failing");
    EXPECT_EQ(CodeOf([&] { refused.save(true, true, false); }), -607);
    vault_->ClearFaults();
    UnregistrableJob unregistrable(Job("Failing"));
    EXPECT_EQ(CodeOf([&] { unregistrable.save(true, true, false); }), -811);
    EXPECT_FALSE(fs::exists(JobFile("Failing")));
    EXPECT_EQ(Schedule(), schedule);

    // A job of that name exists.
    agentdata__JobConfig job = Job("Kept");
    ASSERT_EQ(job.save(true, true, false), 0);
    const std::string before = Bytes(JobFile("Kept"));
    EXPECT_EQ(CodeOf([&] { job.save(true, true, false); }), -614);
    EXPECT_EQ(Bytes(JobFile("Kept")), before);

    // A new job that names that job only by its id, or carries its id under
    // a name of its own: neither a refused save nor a failed first write
    // touches the existing job.
    agentdata__JobConfig byId = Job("Other");
    byId.name.clear();
    byId.jobId = job.jobId;
    EXPECT_EQ(CodeOf([&] { byId.save(true, true, false); }), -614);
    agentdata__JobConfig copied = Job("Copied");
    copied.jobId = job.jobId;
    {
        csl::ScopedFileFault full(csl::FileFaults::kDiskFull, "Copied.tqc");
        EXPECT_EQ(CodeOf([&] { copied.save(true, true, false); }), -825);
    }
    EXPECT_EQ(Bytes(JobFile("Kept")), before);
    EXPECT_TRUE(fs::exists(data_.path() + "/Kept/Kept.binding"));
    EXPECT_FALSE(fs::exists(JobFile("Copied")));

    // An existing job: disk full and a failed rename keep its file.
    for (auto [fault, code] : {std::pair{csl::FileFaults::kDiskFull, -825}, {csl::FileFaults::kRenameError, -611}})
    {
        csl::ScopedFileFault scoped(fault, "Kept.tqc");
        EXPECT_EQ(CodeOf([&] { job.save(true, false, false); }), code);
        EXPECT_EQ(Bytes(JobFile("Kept")), before);
    }
    // vSphere machine settings that cannot be saved: the file object lost
    // keys already and is never written back.
    agentdata__vCenterVMsAppAwareSettings settings;
    settings.soap_default(&proxy_);
    settings.vm_settings.resize(1001);
    agentdata__JobConfig machines = job;
    machines.sources.push_back(VsphereSource(settings));
    EXPECT_EQ(CodeOf([&] { machines.save(true, false, false); }), -611);
    EXPECT_EQ(Bytes(JobFile("Kept")), before);
    EXPECT_EQ(job.save(true, false, false), 0);

    // A schedule that cannot be written after an existing job's file was:
    // the same object saves again afterwards (it holds the new signature).
    {
        csl::ScopedFileFault full(csl::FileFaults::kDiskFull, "Schedule.Cfg");
        EXPECT_EQ(CodeOf([&] { job.save(true, false, false); }), -758);
    }
    EXPECT_EQ(job.save(true, false, false), 0);

    // Saved under the name of another job: that job's file stays as it was.
    agentdata__JobConfig second = Job("Second");
    ASSERT_EQ(second.save(true, true, false), 0);
    const std::string secondBytes = Bytes(JobFile("Second"));
    const std::string kept = Bytes(JobFile("Kept"));
    job.name = "Second";
    EXPECT_EQ(CodeOf([&] { job.save(true, false, false); }), -601);
    EXPECT_EQ(Bytes(JobFile("Second")), secondBytes);
    EXPECT_EQ(Bytes(JobFile("Kept")), kept);
}

// saveParameters reads the job from its file first: without one, nothing
// is written.
TEST_F(SaveJob, ParametersNeedTheJobFile)
{
    agentdata__JobConfig missing = Job("Missing");
    std::vector<agentdata__RestoreOptions> restore{RestoreOf(1)};
    std::vector<agentdata__BackupOptions> backup{BackupOf()};
    std::string files = "unset";
    EXPECT_EQ(CodeOf([&] { missing.saveParameters(restore, files, false); }), -610);
    EXPECT_EQ(CodeOf([&] { missing.saveParameters(backup, files, false); }), -610);
    EXPECT_EQ(files, "unset");
    for (const auto &entry : fs::directory_iterator(data_.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("Missing")) << entry.path();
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
    agentdata__vCenterVMsAppAwareSettings settings;
    settings.soap_default(&proxy_);
    settings.generic_username = "vcenter-user";
    settings.generic_password = "Vc-Secret-3k";
    settings.vm_settings.resize(1);
    settings.vm_settings[0].id = "vm-1";
    settings.vm_settings[0].username = "machine-user";
    settings.vm_settings[0].password = "Vm-Secret-5m";
    job.sources.push_back(VsphereSource(settings));
    ASSERT_EQ(job.save(true, true, true), 0);
    const std::string copy = JobFile("Copied") + ".xml";
    const std::string text = Bytes(copy);
    EXPECT_NE(text.find("<JobConfig"), std::string::npos);
    for (const char *kept : {"backup", "vcenter-user", "machine-user"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    for (const char *secret : {kEncryptionSecret, "Cred-Secret-9z", "Vc-Secret-3k", "Vm-Secret-5m"})
    {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        EXPECT_EQ(Bytes(JobFile("Copied")).find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The removal takes the copy with the job.
    ASSERT_EQ(job.remove(), 0);
    EXPECT_FALSE(fs::exists(copy));

    // A save that fails takes its copy with it.
    agentdata__JobConfig failing = Job("Gone");
    failing.customInfo.clear();
    failing.LoadJobRetrySettings("x", "1");
    EXPECT_EQ(CodeOf([&] { failing.save(true, true, true); }), -617);
    EXPECT_FALSE(fs::exists(JobFile("Gone") + ".xml"));
}

TEST_F(SaveJob, RemoveChecksBeforeTouchingFiles)
{
    agentdata__JobConfig job = Job("Daily");
    ASSERT_EQ(job.save(true, true, false), 0);
    const std::string schedule = Schedule();
    struct Case
    {
        const char *name;
        const char *jobId;
        int code;
    };
    const Case cases[] = {
        {"", "", -603},
        {"Global", "", -6},
        {"*", "", -6},
        {"..", "", -6},
        {"a/b", "", -6},
        {"", "*:1", -6},
        {"Daily", "Daily:11111111-0000-0000-0000-000000000000", -601},
        {"Missing", "", -602},
    };
    for (const Case &c : cases)
    {
        agentdata__JobConfig bad;
        bad.AgentInfo(agent_.get());
        bad.name = c.name;
        bad.jobId = c.jobId;
        EXPECT_EQ(CodeOf([&] { bad.remove(); }), c.code) << c.name << c.jobId;
        EXPECT_TRUE(fs::exists(JobFile("Daily"))) << c.name << c.jobId;
        EXPECT_TRUE(fs::exists(data_.path() + "/Daily/Daily.binding")) << c.name << c.jobId;
        EXPECT_EQ(Schedule(), schedule) << c.name << c.jobId;
    }

    // A job of another computer keeps the schedule lines of the name.
    agentdata__JobConfig foreign;
    foreign.AgentInfo(agent_.get());
    foreign.nativeJob = false;
    foreign.jobId = job.jobId;
    ASSERT_EQ(foreign.remove(), 0);
    EXPECT_FALSE(fs::exists(JobFile("Daily")));
    EXPECT_FALSE(fs::exists(data_.path() + "/Daily"));
    EXPECT_EQ(Schedule(), schedule);

    // A job file that is a link to a device: the load answers with the
    // agent's error at once, the job list leaves it out, it is removed.
    fs::create_symlink("/dev/zero", JobFile("Endless"));
    agentdata__JobConfig endless = Loaded();
    EXPECT_EQ(CodeOf([&] { endless.load("Endless", false, false); }), -610);
    EXPECT_TRUE(Listed().empty());
    endless.name = "Endless";
    ASSERT_EQ(endless.remove(), 0);
    EXPECT_FALSE(fs::is_symlink(JobFile("Endless")));

    // A file that is no job file is removed whatever id the caller gives.
    std::ofstream(JobFile("Broken")) << "not a job file";
    agentdata__JobConfig broken;
    broken.AgentInfo(agent_.get());
    broken.jobId = "Broken:11111111-0000-0000-0000-000000000000";
    ASSERT_EQ(broken.remove(), 0);
    EXPECT_FALSE(fs::exists(JobFile("Broken")));
}

// A job whose files and schedule lines an older version named in the system
// code page (a name that is not UTF-8): the job list gives the name read in
// the code page, and that name loads the job and removes all of it; its
// parameter files, which would take the listed name, are refused.
TEST_F(SaveJob, AJobNamedInTheCodePageLoadsAndGoesByItsListedName)
{
    const std::string old = "caf\xe9", listed = "caf\xc3\xa9";
    agentdata__JobConfig job = Job("Cafe");
    ASSERT_EQ(job.save(true, true, false), 0);
    for (const char *suffix : {".cst", ".lst", "_00000001.vpb"})
        std::ofstream(data_.path() + "/Cafe" + suffix) << "run";
    for (const auto &entry : fs::directory_iterator(data_.path()))
        if (const std::string name = entry.path().filename().string(); name.starts_with("Cafe"))
            fs::rename(entry.path(), data_.path() + "/" + old + name.substr(4));
    std::string lines = Bytes(agent_->scheduleConfigFile());
    for (std::string::size_type at; (at = lines.find(" Cafe ")) != std::string::npos;)
        lines.replace(at + 1, 4, old);
    std::ofstream(agent_->scheduleConfigFile(), std::ios::trunc) << lines;
    ASSERT_NE(Schedule().find("TQ backup " + old + " "), std::string::npos) << Schedule();
    agentdata__JobConfig other = Job("Daily");
    ASSERT_EQ(other.save(true, true, false), 0);

    std::vector<agentdata__JobInfo> jobs;
    ASSERT_EQ(agent_->getJobList("", jobs, &proxy_), 0);
    ASSERT_EQ(jobs.size(), 2u);
    const agentdata__JobInfo &info = jobs[0].name == listed ? jobs[0] : jobs[1];
    ASSERT_EQ(info.name, listed);
    EXPECT_EQ(info.jobId, listed + ":" + job.local.jobGuid);

    agentdata__JobConfig byName = Loaded();
    ASSERT_EQ(byName.load(listed, false, false), 0);
    EXPECT_EQ(byName.name, listed);
    EXPECT_EQ(byName.jobId, info.jobId);
    EXPECT_EQ(byName.description, job.description);
    agentdata__JobConfig byId = Loaded();
    ASSERT_EQ(byId.loadByJobId(info.jobId, false, false), 0);
    EXPECT_EQ(byId.name, listed);
    // Parameter files would take the listed name, which the removal of the
    // job never reaches: refused like a save of the job, nothing written.
    {
        const auto names = [&] { return Entries(data_.path()); };
        const std::set<std::string> before = names();
        std::vector<agentdata__RestoreOptions> restore{RestoreOf(1)};
        std::vector<agentdata__BackupOptions> backup{BackupOf()};
        std::string files = "unset";
        EXPECT_EQ(CodeOf([&] { byName.saveParameters(restore, files, false); }), -602);
        EXPECT_EQ(CodeOf([&] { byId.saveParameters(backup, files, true); }), -602);
        EXPECT_EQ(files, "unset");
        EXPECT_EQ(names(), before);
    }
    // A new job cannot take the listed name while the old file holds it.
    agentdata__JobConfig twin = Job(listed);
    EXPECT_EQ(CodeOf([&] { twin.save(true, true, false); }), -614);
    EXPECT_FALSE(fs::exists(data_.path() + "/" + listed + ".tqc"));

    agentdata__JobConfig gone;
    gone.AgentInfo(agent_.get());
    gone.jobId = info.jobId;
    ASSERT_EQ(gone.remove(), 0);
    EXPECT_EQ(gone.name, listed);
    for (const auto &entry : fs::directory_iterator(data_.path()))
    {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.starts_with(old) || name.starts_with(listed)) << name;
    }
    EXPECT_EQ(Listed(), std::vector<std::string>{"Daily"});
    EXPECT_EQ(Schedule().find(old), std::string::npos) << Schedule();
    EXPECT_NE(Schedule().find("TQ backup Daily "), std::string::npos) << Schedule();
}

// Two processes save at once through the same files: the first is held at
// the open of the file it is about to write (its reads done), the second
// starts then. Each gets its own answer and nothing saved is lost.
TEST_F(SaveJob, OverlappingSavesAnswerInTurn)
{
    for (const char *name : {"Shared", "Neighbour"})
    {
        agentdata__JobConfig job = Job(name);
        ASSERT_EQ(job.save(true, true, false), 0) << name;
    }
    struct Case
    {
        const char *what;
        std::function<Writer()> first, second;
        const char *pauseAt;
        int firstAnswer, secondAnswer;
        std::vector<std::string> listed;
        size_t tasks;
        std::function<void()> check;
    };
    const std::vector<std::string> both{"Neighbour", "Shared"};
    const Case cases[] = {
        {"one job by two writers", Update("Shared", 5), Update("Shared", 6), "Shared.tqc", 0, -5, both, 0,
         [&] { EXPECT_EQ(HourOf("Shared"), 5); }},
        {"two jobs' schedule lines", Update("Shared", 7), Update("Neighbour", 8), "Schedule.Cfg", 0, 0, both, 0,
         [&] {
             EXPECT_EQ(HourOf("Shared"), 7);
             EXPECT_EQ(HourOf("Neighbour"), 8);
         }},
        {"one new name twice", Create("Twin"), Create("Twin"), "Twin.tqc", 0, -614,
         {"Neighbour", "Shared", "Twin"}, 1, [] {}},
        {"a new name in another case", Create("Cased"), Create("CASED"), "Cased.tqc", 0, -614,
         {"Cased", "Neighbour", "Shared", "Twin"}, 1, [] {}},
        {"two new jobs", Create("NewA"), Create("NewB"), "Schedule.Cfg", 0, 0,
         {"Cased", "Neighbour", "NewA", "NewB", "Shared", "Twin"}, 2,
         [&] {
             EXPECT_EQ(HourOf("NewA"), 4);
             EXPECT_EQ(HourOf("NewB"), 4);
         }},
        {"a job and its parameters", Defer("Shared", 45), DeferredBackup("Shared", 45), "Shared.tqc", 0, 0,
         {"Cased", "Neighbour", "NewA", "NewB", "Shared", "Twin"}, 0,
         [&] {
             // Written from the job as the first writer saved it.
             VTaskData parameters(data_.path() + "/Shared_00000001.vpb", true);
             ASSERT_EQ(parameters.LoadFromFile(""), 1);
             EXPECT_FALSE(parameters.HasKey(1016));
         }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        const size_t tasks = TasksCreated();
        clienttest::ForkedSave first(c.first(), c.pauseAt);
        ASSERT_TRUE(first.Paused());
        // Read while the first is held: before its write.
        clienttest::ForkedSave second(c.second());
        // The second writer gets the time to overtake the first where it
        // could; where it must wait, it waits whatever the time.
        usleep(100 * 1000);
        first.Resume();
        EXPECT_EQ(first.Answer(), c.firstAnswer);
        EXPECT_EQ(second.Answer(), c.secondAnswer);
        EXPECT_EQ(Listed(), c.listed);
        EXPECT_EQ(TasksCreated() - tasks, c.tasks);
        c.check();
    }
    for (const char *name : {"Shared", "Neighbour", "Twin", "Cased", "NewA", "NewB"})
        EXPECT_NE(Schedule().find(std::string("TQ backup ") + name + " "), std::string::npos) << name;
}

// A job's removal and a save of the same job in two processes: whichever
// comes first holds the job, the other waits for it. A removal after a save
// takes all the save wrote; a save after a removal finds the job gone and
// writes nothing. Either way nothing of the job is left.
TEST_F(SaveJob, RemovalAndSavesOfOneJobAnswerInTurn)
{
    agentdata__JobConfig neighbour = Job("Neighbour");
    ASSERT_EQ(neighbour.save(true, true, false), 0);
    struct Case
    {
        const char *what;
        const char *name;
        std::function<Writer()> first, second;
        const char *pauseAt;
        int firstAnswer, secondAnswer;
    };
    const Case cases[] = {
        {"a save with schedule lines, then the removal", "Saved", Update("Saved", 5), Removal("Saved"), "Saved.tqc",
         0, 0},
        {"a parameter save, then the removal", "Deferred", DeferredBackup("Deferred", 45), Removal("Deferred"),
         "Deferred_00000001.vpb", 0, 0},
        // Held at the schedule file's open, its job file already deleted.
        {"the removal, then a save", "Removed", Removal("Removed"), Update("Removed", 6), "Schedule.Cfg", 0, -610},
        {"the removal, then a parameter save", "Dropped", Removal("Dropped"), DeferredBackup("Dropped", 45),
         "Schedule.Cfg", 0, -610},
    };
    const std::string neighbourBytes = Bytes(JobFile("Neighbour"));
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        agentdata__JobConfig job = Job(c.name);
        ASSERT_EQ(job.save(true, true, true), 0);
        ASSERT_TRUE(fs::exists(JobFile(c.name) + ".xml"));
        // Both read the job now: the second before the first changes it.
        const Writer first = c.first(), second = c.second();
        clienttest::ForkedSave held(first, c.pauseAt);
        ASSERT_TRUE(held.Paused());
        clienttest::ForkedSave other(second);
        EXPECT_FALSE(other.EndsWithin(200)) << "finished while the first held the job";
        held.Resume();
        ASSERT_TRUE(held.EndsWithin(kEndBoundMs)) << "the first still runs after its release";
        ASSERT_TRUE(other.EndsWithin(kEndBoundMs)) << "still waiting after the first ended";
        EXPECT_EQ(held.Answer(), c.firstAnswer);
        EXPECT_EQ(other.Answer(), c.secondAnswer);
        // No job file, XML copy, parameter file, folder or schedule line.
        for (const auto &entry : fs::directory_iterator(data_.path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(c.name)) << entry.path();
        EXPECT_EQ(Schedule().find(std::string("TQ backup ") + c.name + " "), std::string::npos) << Schedule();
        EXPECT_NE(Schedule().find("TQ backup Neighbour "), std::string::npos) << Schedule();
        EXPECT_EQ(Bytes(JobFile("Neighbour")), neighbourBytes);
    }
    EXPECT_EQ(Listed(), std::vector<std::string>{"Neighbour"});
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// A new job's registration held in one process: in another, loads and
// saves of other files and another job's removal finish meanwhile; a
// creation of the held name, in any case, waits for it and then finds the
// name taken. Nothing either saved is lost.
TEST_F(SaveJob, HeldRegistrationHoldsUpOnlyItsName)
{
    ASSERT_NO_FATAL_FAILURE(SaveConfiguration());
    for (const char *name : {"Other", "Spare"})
    {
        agentdata__JobConfig job = Job(name);
        ASSERT_EQ(job.save(true, true, false), 0) << name;
    }
    struct Case
    {
        const char *what;
        const char *held;
        std::function<Writer()> other;
        bool waits;
        int answer;
        std::function<void()> check;
        const char *removed = nullptr;  // the job the other operation removes
    };
    const Case cases[] = {
        {"a configuration load", "HeldA", ConfigurationLoad(), false, 0, [] {}},
        {"another job's parameters", "HeldB", DeferredBackup("Other", 45), false, 0,
         [&] {
             VTaskData parameters(data_.path() + "/Other_00000001.vpb", true);
             ASSERT_EQ(parameters.LoadFromFile(""), 1);
             int32_t deferral = 0;
             EXPECT_GT(parameters.GetNumeric(1016, &deferral), 0);
             EXPECT_EQ(deferral, 45);
         }},
        {"another job with its schedule lines", "HeldC", Update("Other", 9), false, 0,
         [&] { EXPECT_EQ(HourOf("Other"), 9); }},
        {"a configuration save", "HeldD", ConfigurationSave(77), false, 0, [&] { EXPECT_EQ(RefreshOf(), 77u); }},
        {"the held name in another case", "HeldE", Create("HELDE", Registration::kLocal), true, -614, [] {}},
        {"the held name", "HeldF", Create("HeldF", Registration::kLocal), true, -614, [] {}},
        {"another job's removal", "HeldG", Removal("Spare"), false, 0,
         [&] {
             EXPECT_FALSE(fs::exists(JobFile("Spare")));
             EXPECT_EQ(Schedule().find("TQ backup Spare "), std::string::npos) << Schedule();
         },
         "Spare"},
    };
    std::vector<std::string> listed{"Other", "Spare"};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        clienttest::ForkedSave creation(Create(c.held, Registration::kHeld)());
        ASSERT_TRUE(creation.Paused());
        clienttest::ForkedSave second(c.other());
        if (c.waits)
            // Room to overtake the held creation, which it must not take.
            EXPECT_FALSE(second.EndsWithin(200)) << "finished while the creation was held";
        else
            EXPECT_TRUE(second.EndsWithin(kEndBoundMs)) << "still waiting for the held creation";
        creation.Resume();
        ASSERT_TRUE(creation.EndsWithin(kEndBoundMs)) << "the creation still runs after its release";
        ASSERT_TRUE(second.EndsWithin(kEndBoundMs)) << "still waiting after the creation ended";
        EXPECT_EQ(creation.Answer(), 0);
        EXPECT_EQ(second.Answer(), c.answer);
        listed.push_back(c.held);
        if (c.removed != nullptr)
            std::erase(listed, c.removed);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(Listed(), listed);
        for (const std::string &name : {std::string("Other"), std::string(c.held)})
            EXPECT_NE(Schedule().find("TQ backup " + name + " "), std::string::npos) << name << "\n" << Schedule();
        c.check();
    }
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

// Processes that nest the save locks in each way they do run at once, many
// times over: job saves with their schedule lines (which read the agent's
// configuration), creations, parameter saves and removals of jobs, job lists
// that sweep what killed creations left, configuration saves and loads.
// Every process ends, with the answers each operation gives alone; a job
// list may also find a file removed after its search (-602).
TEST_F(SaveJob, NestedSavesInManyProcessesAllEnd)
{
    ASSERT_NO_FATAL_FAILURE(SaveConfiguration());
    agentdata__JobConfig steady = Job("Steady");
    ASSERT_EQ(steady.save(true, true, false), 0);
    // Killed after their job file without GUID was written.
    for (const char *lost : {"LostA", "LostB", "LostC"})
        ASSERT_TRUE(clienttest::KilledAt([&] { Create(lost, Registration::kLocal)()(); },
                                         std::string(lost) + ".tqc", 4))
            << lost;
    ASSERT_TRUE(fs::exists(JobFile("LostA")));

    constexpr int kRounds = 20;
    // Counts and reports an answer that is not among the expected ones.
    const auto wrong = [](const std::string &what, int answer, std::initializer_list<int> expected) {
        if (std::find(expected.begin(), expected.end(), answer) != expected.end())
            return 0;
        fprintf(stderr, "%s answered %d\n", what.c_str(), answer);
        return 1;
    };
    clienttest::ForkedSave saves([&] {
        int wrongs = 0;
        for (int i = 0; i < kRounds; ++i)
            wrongs += wrong("update " + std::to_string(i), Update("Steady", i)()(), {0});
        return wrongs;
    });
    clienttest::ForkedSave creations([&] {
        int wrongs = 0;
        for (int i = 0; i < kRounds; ++i)
        {
            const std::string name = "Brief" + std::to_string(i);
            wrongs += wrong("creation of " + name, Create(name, Registration::kLocal)()(), {0});
            wrongs += wrong("parameters of " + name, DeferredBackup(name, 30)()(), {0});
            wrongs += wrong("removal of " + name, Remove(name), {0});
        }
        return wrongs;
    });
    clienttest::ForkedSave lists([&] {
        int wrongs = 0;
        for (int i = 0; i < kRounds; ++i)
        {
            wrongs += wrong("job list " + std::to_string(i), ListCode(), {0, -602});
            wrongs += wrong("configuration save " + std::to_string(i), ConfigurationSave(200 + i)()(), {0});
            wrongs += wrong("configuration load " + std::to_string(i), ConfigurationLoad()()(), {0});
        }
        return wrongs;
    });
    for (auto [what, process] : {std::pair{"job saves", &saves}, {"creations", &creations}, {"job lists", &lists}})
    {
        if (!process->EndsWithin(kEndBoundMs))
            ADD_FAILURE() << what << " still wait for a lock";
        else
            EXPECT_EQ(process->Answer(), 0) << what << ": wrong answers (the process's output names them)";
    }
    EXPECT_EQ(Listed(), std::vector<std::string>{"Steady"});
    EXPECT_EQ(HourOf("Steady"), kRounds - 1);
    EXPECT_EQ(RefreshOf(), 200u + kRounds - 1);
    for (const char *lost : {"LostA", "LostB", "LostC"})
        EXPECT_FALSE(fs::exists(JobFile(lost))) << lost;
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    EXPECT_NE(Schedule().find("TQ backup Steady "), std::string::npos) << Schedule();
    EXPECT_EQ(Schedule().find("Brief"), std::string::npos) << Schedule();
}

// A save killed at each of its opens, write-outs and renames in turn: no
// file is torn, the next save of the same files removes what the killed one
// left, and a new job's name stays free until its creation is complete.
TEST_F(SaveJob, KilledSavesLeaveNothingTheNextOneKeeps)
{
    agentdata__JobConfig kept = Job("Kept");
    ASSERT_EQ(kept.save(true, true, false), 0);
    // Not of the writers' pattern: stays.
    const std::string foreign = ".Kept.tqc.tmp12_x";
    std::ofstream(data_.path() + "/" + foreign) << "not ours";

    int updates = 0;
    for (int n = 1; n < 100; ++n)
    {
        SCOPED_TRACE("update killed at " + std::to_string(n));
        const Writer update = Update("Kept", n % 24)();
        if (!clienttest::KilledAt([&] { update(); }, data_.path(), n))
            break;
        ++updates;
        EXPECT_NE(HourOf("Kept"), -1);
        EXPECT_EQ(Update("Kept", 3)()(), 0);
        EXPECT_EQ(Temporaries(), std::vector<std::string>{foreign});
    }
    EXPECT_GE(updates, 6);  // the job file's and the schedule's open, write-out and rename

    int creations = 0;
    for (int n = 1; n < 100; ++n)
    {
        SCOPED_TRACE("creation killed at " + std::to_string(n));
        if (!clienttest::KilledAt([&] { Create("Fresh")()(); }, data_.path(), n))
            break;
        ++creations;
        // Either the creation had finished its job file (the job is listed
        // and its name taken) or the name is free again.
        const std::vector<std::string> listed = Listed();
        const bool done = std::find(listed.begin(), listed.end(), "Fresh") != listed.end();
        EXPECT_EQ(Create("Fresh")()(), done ? -614 : 0);
        agentdata__JobConfig gone = Loaded();
        gone.name = "Fresh";
        EXPECT_EQ(CodeOf([&] { gone.remove(); }), 0);
        EXPECT_EQ(Temporaries(), std::vector<std::string>{foreign});
    }
    EXPECT_GE(creations, 6);
}

// Creations killed at any of their file operations, of names that are
// never created again: one job list removes every temporary file and every
// job file without GUID they left.
TEST_F(SaveJob, JobListRemovesWhatKilledCreationsLeft)
{
    int kills = 0;
    for (int i = 0; kills < 50 && i < 200; ++i)
        if (clienttest::KilledAt([&] { Create("Lost" + std::to_string(i), Registration::kLocal)()(); }, data_.path(), 1 + i % 12))
            ++kills;
    EXPECT_EQ(kills, 50);
    const auto unregistered = [&] {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(data_.path()))
        {
            VTaskData file(entry.path().string(), true);
            std::string guid;
            if (entry.path().extension() == ".tqc" && file.LoadFromFile("") == 1 && file.GetString(212, guid) > 0 &&
                guid == "00000000-0000-0000-0000-000000000000")
                names.push_back(entry.path().filename().string());
        }
        return names;
    };
    // What the kills left, so that the list has something to remove.
    EXPECT_FALSE(Temporaries().empty());
    EXPECT_FALSE(unregistered().empty());
    const std::vector<std::string> listed = Listed();
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
    EXPECT_EQ(unregistered(), std::vector<std::string>{});
    // Jobs whose creation was complete stay.
    for (const std::string &name : listed)
        EXPECT_TRUE(fs::exists(JobFile(name))) << name;
}

// The job list leaves what live writers hold: a temporary file of a process
// that runs, and the job file without GUID of a creation under way, held
// after its registration or inside it.
TEST_F(SaveJob, JobListLeavesWhatLiveWritersHold)
{
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const std::string live = ".Kept.tqc.tmp" + std::to_string(getpid()) + "_1";
    const std::string dead = ".Kept.tqc.tmp" + std::to_string(ended) + "_1";
    for (const std::string &name : {live, dead})
        std::ofstream(data_.path() + "/" + name) << "partial";

    struct Case
    {
        const char *name;
        Registration registration;
        const char *pauseAt;  // "": held inside the registration
        int nth;
        std::vector<std::string> listedBefore;
    };
    const Case cases[] = {
        {"Alive", Registration::kLocal, "Alive.tqc", 2, {}},
        {"Waiting", Registration::kHeld, "", 1, {"Alive"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        clienttest::ForkedSave creation(Create(c.name, c.registration)(), c.pauseAt, c.nth);
        ASSERT_TRUE(creation.Paused());
        const std::string unregistered = Bytes(JobFile(c.name));
        ASSERT_NE(unregistered.find("00000000-0000-0000-0000-000000000000"), std::string::npos);
        EXPECT_EQ(Listed(), c.listedBefore);
        EXPECT_EQ(Bytes(JobFile(c.name)), unregistered);
        EXPECT_EQ(Temporaries(), std::vector<std::string>{live});
        creation.Resume();
        ASSERT_TRUE(creation.EndsWithin(kEndBoundMs)) << "the creation still runs after its release";
        EXPECT_EQ(creation.Answer(), 0);
        std::vector<std::string> listed = c.listedBefore;
        listed.push_back(c.name);
        EXPECT_EQ(Listed(), listed);
    }
}

// A job file without GUID is no job to load, by name or by id: a creation
// held inside its registration, and one killed after its first write until
// a job list removes its file. A parameter save of the held creation waits
// for it and writes from the registered job, which loads once the creation
// ends; one of the killed creation's file writes nothing.
TEST_F(SaveJob, AJobFileWithoutGuidDoesNotLoad)
{
    const std::string nullGuid = jobs::NULL_GUID;
    const auto loadCode = [this](const std::string &name, bool byId) {
        agentdata__JobConfig job = Loaded();
        return CodeOf([&] {
            if (byId)
                job.loadByJobId(name + ":" + jobs::NULL_GUID, false, false);
            else
                job.load(name, false, false);
        });
    };
    // Backup parameters of the job, read when it runs.
    const auto parameters = [this](const std::string &name) {
        return [this, name] {
            agentdata__JobConfig job = Loaded();
            job.name = name;
            std::vector<agentdata__BackupOptions> backup{BackupOf()};
            std::string files;
            return CodeOf([&] { job.saveParameters(backup, files, false); });
        };
    };
    const auto parameterFiles = [this](const std::string &name) {
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator(data_.path()))
            if (const std::string file = entry.path().filename().string(); file.starts_with(name + "_"))
                found.push_back(file);
        return found;
    };

    {
        SCOPED_TRACE("a creation held inside its registration");
        clienttest::ForkedSave creation(Create("Held", Registration::kHeld)());
        ASSERT_TRUE(creation.Paused());
        ASSERT_NE(Bytes(JobFile("Held")).find(nullGuid), std::string::npos);
        EXPECT_EQ(loadCode("Held", false), -602);
        EXPECT_EQ(loadCode("Held", true), -602);
        clienttest::ForkedSave backup(parameters("Held"));
        EXPECT_FALSE(backup.EndsWithin(200)) << "the parameter save finished while the creation was held";
        EXPECT_EQ(parameterFiles("Held"), std::vector<std::string>{});
        creation.Resume();
        ASSERT_TRUE(creation.EndsWithin(kEndBoundMs)) << "the creation still runs after its release";
        ASSERT_TRUE(backup.EndsWithin(kEndBoundMs)) << "the parameter save still waits after the creation ended";
        EXPECT_EQ(creation.Answer(), 0);
        EXPECT_EQ(backup.Answer(), 0);
        EXPECT_EQ(parameterFiles("Held"), std::vector<std::string>{"Held_00000001.vpb"});
        std::string guid;
        Stored("Held").GetString(212, guid);
        ASSERT_NE(guid, nullGuid);
        agentdata__JobConfig byName = Loaded();
        ASSERT_EQ(byName.load("Held", false, false), 0);
        EXPECT_EQ(byName.jobId, "Held:" + guid);
        agentdata__JobConfig byId = Loaded();
        EXPECT_EQ(byId.loadByJobId("Held:" + guid, false, false), 0);
    }
    {
        SCOPED_TRACE("a creation killed after its first write");
        ASSERT_TRUE(clienttest::KilledAt([&] { Create("Lost", Registration::kLocal)()(); }, "Lost.tqc", 4));
        ASSERT_NE(Bytes(JobFile("Lost")).find(nullGuid), std::string::npos);
        EXPECT_EQ(loadCode("Lost", false), -602);
        EXPECT_EQ(loadCode("Lost", true), -602);
        EXPECT_EQ(parameters("Lost")(), -602);
        EXPECT_EQ(parameterFiles("Lost"), std::vector<std::string>{});
        // The job list removes the file; then there is no file to load.
        EXPECT_EQ(Listed(), std::vector<std::string>{"Held"});
        EXPECT_FALSE(fs::exists(JobFile("Lost")));
        EXPECT_EQ(loadCode("Lost", false), -610);
    }
}

// Links an administrator made from the data folder to the agent's files in
// another folder stay links: a save replaces the file the chain of links
// ends at (a relative link read from its own folder), and a save killed
// there leaves its temporary file where the next save removes it. A link
// that ends at nothing or in a loop fails the save, and nothing is written.
TEST_F(SaveJob, SavesThroughSymbolicLinksKeepTheLinks)
{
    ASSERT_EQ(Create("Kept")()(), 0);
    ASSERT_NO_FATAL_FAILURE(SaveConfiguration());
    const auto deferral = [this] {
        agentdata__JobConfig job = Loaded();
        return job.load("Kept", false, false) == 0 ? job.processing.deferAfter : -1;
    };
    struct File
    {
        const char *what;
        std::string path;
        // A save of the file holding value.
        std::function<Writer(int)> save;
        std::function<int()> value;
        int broken;  // the answer of a save through a broken link (a job save reads the job first)
    };
    const File files[] = {
        {"the job file", JobFile("Kept"), [&](int v) { return Defer("Kept", v)(); }, deferral, -610},
        {"the schedule file", agent_->scheduleConfigFile(),
         [&](int hour) -> Writer {
             auto job = std::make_shared<agentdata__JobConfig>(Loaded());
             EXPECT_EQ(job->load("Kept", true, false), 0);
             job->schedule.at(0).cycle.hour = hour;
             return [job] { return CodeOf([&] { job->saveSchedule(); }); };
         },
         [&] { return HourOf("Kept"); }, -758},
        {"the agent configuration file", agentdata__VAZurarConfiguration::configPath(agent_.get(), ""),
         [&](int v) -> Writer { return [this, v] { return SaveNewConfiguration(static_cast<unsigned>(v)); }; },
         [&] { return static_cast<int>(RefreshOf()); }, -1},
    };
    enum Shape
    {
        kAbsolute,  // the file's path names the file elsewhere
        kChain,     // a relative link to a relative link beside the file,
                    // which names the file from its own folder
        kDangling,  // a link to a file that is not there
        kLoop,      // a link to a link back to the file's path
    };
    const std::string dataName = fs::path(data_.path()).filename().string();
    int value = 0;  // kept an hour of the day, as the schedule's value
    for (const File &file : files)
        for (Shape shape : {kAbsolute, kChain, kDangling, kLoop})
        {
            SCOPED_TRACE(std::string(file.what) + ", shape " + std::to_string(shape));
            clienttest::TempDir elsewhere;
            const std::string name = fs::path(file.path).filename().string();
            const std::string target = elsewhere / name;
            const std::string up = "../" + fs::path(elsewhere.path()).filename().string() + "/";
            const bool broken = shape == kDangling || shape == kLoop;
            value = value % 20 + 1;
            // A save through a broken link is made before the link breaks:
            // a job save reads the job first.
            Writer save;
            if (broken)
                save = file.save(value);
            fs::rename(file.path, target);
            // Each link and what it names.
            std::vector<std::pair<std::string, std::string>> links;
            if (shape == kAbsolute || shape == kDangling)
                links = {{file.path, shape == kAbsolute ? target : elsewhere / "missing"}};
            else
                links = {{file.path, up + "hop"},
                         {elsewhere / "hop", shape == kChain ? name : "../" + dataName + "/" + name}};
            for (const auto &[link, to] : links)
                fs::create_symlink(to, link);
            const auto linksKept = [&] {
                for (const auto &[link, to] : links)
                    EXPECT_TRUE(fs::is_symlink(link) && fs::read_symlink(link) == to) << link;
            };
            const auto entries = [&] { return Entries(elsewhere.path()); };
            const std::set<std::string> laid = entries();
            const std::string before = Bytes(target);

            if (broken)
            {
                EXPECT_EQ(save(), file.broken);
                linksKept();
                EXPECT_EQ(Bytes(target), before);
                EXPECT_EQ(entries(), laid);
            }
            else
            {
                // Killed at its first write-out: its temporary file made,
                // beside the target.
                ASSERT_TRUE(clienttest::KilledAt([&] { file.save(value + 1)(); }, file.path, 2));
                EXPECT_EQ(entries().size(), laid.size() + 1);
                EXPECT_EQ(file.save(value)(), 0);
                linksKept();
                EXPECT_TRUE(Bytes(target) != before);
                EXPECT_EQ(file.value(), value);
                EXPECT_EQ(entries(), laid);
            }
            EXPECT_EQ(Temporaries(), std::vector<std::string>{});
            for (const auto &link : links)
                fs::remove(link.first);
            fs::rename(target, file.path);
        }
}

}  // namespace
