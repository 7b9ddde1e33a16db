// Saves of the data folder that overlap a slow one, in processes of their
// own as the agent's programs run them:
// 1. while a new job's registration waits 3 s for its vault (a simulated
//    vault, in a process of its own, holds the task creation until the
//    session's 3 s bound ends the call), a configuration load, a parameter
//    save of another job, a save of another job with its schedule lines and
//    a configuration save, each read before and started once the vault holds
//    the creation: each within 100 ms (its time alone, the median of three
//    processes, and the ratio printed);
// 2. a mixed stress of 4 processes for 30 s: saves of one shared job and of
//    each process's own job, creations of one name (in two letter cases) by
//    every process and of new names, parameter saves, configuration saves
//    and loads, job lists. Job and configuration saves increment a counter
//    that the saved object holds (read, add one, save); at the end each
//    stored counter must equal the successful saves counted by all
//    processes. A name is created at most once, every creation that answered
//    0 is listed and no job that nobody created; no list lacks a job that
//    was complete when it began. A process that does not end within the
//    time and a margin is killed and counted as a deadlock. Goals: no lost
//    update, no deadlock, no unexpected answer, no new file in /dev/shm.
// One summary line at the end; exit status 1 when a goal is missed.
//
//   save_overlap_bench [DIRECTORY] [--seconds N]
//       (defaults: /dev/shm and 30 s; what the bench writes is removed)
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "agent/agent_configuration_file.h"
#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "bench/goal.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "jobs/job_config.h"
#include "jobs/job_file_format.h"
#include "messages/vi18n_error.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/vault/session.h"
#include "platform/vault/simvault.h"
#include "platform/vault/tls.h"
#include "schema/data_stream.h"

namespace {

namespace fs = std::filesystem;

const char* const kVaultId = "11111111-2222-3333-4444-555555555555";
const char* const kCid = "c0000000-0000-0000-0000-000000000001";
const char* const kPassword = "Xq7-vault-secret";
constexpr int kRegistrationMs = 3000;
constexpr double kGoalMs = 100;
constexpr int kSignatureMismatch = -5;
constexpr int kJobExists = -614;
// An exception that carries no agent code.
constexpr int kOtherFailure = INT_MIN + 1;

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <class F>
int CodeOf(F f)
{
    try
    {
        return f();
    }
    catch (const zoze::VAZurarException& e)
    {
        return e.code;
    }
    catch (VI18NError* e)
    {
        delete e;
        return kOtherFailure;
    }
    catch (...)
    {
        return kOtherFailure;
    }
}

bool WriteAll(int fd, const void* data, size_t n)
{
    return write(fd, data, n) == static_cast<ssize_t>(n);
}
bool ReadAll(int fd, void* data, size_t n)
{
    return read(fd, data, n) == static_cast<ssize_t>(n);
}

// A byte from fd within ms; false when none came.
bool ByteWithin(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    return poll(&p, 1, ms) == 1 && read(fd, &c, 1) == 1;
}

std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

// The folder of the run: the agent's data folder, the vault's state and
// the test keys; removed at the end, whatever happened.
struct RunFolder
{
    explicit RunFolder(const std::string& base)
    {
        std::string pattern = base + "/save_overlap_bench_XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder in " + base);
        root = pattern;
        data = root + "/data";
        state = root + "/vault";
        keys = root + "/keys";
        for (const std::string& dir : {data, state, keys})
            fs::create_directory(dir);
    }
    ~RunFolder()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string root, data, state, keys;
};

// Serves the vault of the state folder until control closes: its port goes
// to portOut (-1 when it does not start), a byte to holdOut at each hold.
void Serve(const std::string& state, const std::string& keys, int portOut, int holdOut, int control)
{
    vaultsim::Vault vault(state);
    vault.SetIdentity(kVaultId);
    vault.SetLogin("acme", "backup", kPassword);
    vault.AddComputer(kCid, "bench-host");
    vault.AddFault({"CreateTask", "hold", 0, ""});
    vaultsim::VaultServer server(&vault, vaultsim::KeyFiles::In(keys));
    server.SetHoldCallback([holdOut](const std::string&) { WriteAll(holdOut, "h", 1); });
    std::string error;
    const int port = server.Start(0, &error) ? server.port() : -1;
    if (port < 0)
        std::fprintf(stderr, "the simulated vault does not start: %s\n", error.c_str());
    WriteAll(portOut, &port, sizeof port);
    char c;
    while (read(control, &c, 1) > 0)
    {
    }
    server.Stop();
}

// The simulated vault in a process of its own, forked before any thread of
// it runs: the bench's other processes are forked from one that never ran
// a vault thread. It holds every task creation until the client goes and
// tells each hold through holdFd.
struct VaultProcess
{
    VaultProcess(const std::string& state, const std::string& keys)
    {
        int up[2], hold[2], control[2];
        if (pipe(up) != 0 || pipe(hold) != 0 || pipe(control) != 0)
            throw std::runtime_error("no pipe");
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0)
        {
            close(up[0]);
            close(hold[0]);
            close(control[1]);
            try
            {
                Serve(state, keys, up[1], hold[1], control[0]);
            }
            catch (...)
            {
                _exit(1);
            }
            _exit(0);
        }
        close(up[1]);
        close(hold[1]);
        close(control[0]);
        holdFd = hold[0];
        controlFd = control[1];
        if (pid < 0 || !ReadAll(up[0], &port, sizeof port) || port <= 0)
            port = -1;
        close(up[0]);
    }
    ~VaultProcess()
    {
        close(controlFd);
        close(holdFd);
        if (pid > 0)
            waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;
    int port = -1;
    int holdFd = -1, controlFd = -1;
};

const char* const kJobXml = R"(<JobConfig xmlns:agentdata="urn:agent-management-data-structures">
  <agentdata:name>Daily</agentdata:name>
  <agentdata:type>LOCAL_FILE</agentdata:type>
  <agentdata:nativeJob>true</agentdata:nativeJob>
  <agentdata:vaultComputerId>c0000000-0000-0000-0000-000000000001</agentdata:vaultComputerId>
  <agentdata:description>0</agentdata:description>
  <agentdata:sources>
    <agentdata:dataSource>LOCAL_FILE</agentdata:dataSource>
    <agentdata:include>
      <agentdata:startLocation>/data/projects/</agentdata:startLocation>
      <agentdata:separator>/</agentdata:separator>
      <agentdata:specs><agentdata:name>*</agentdata:name></agentdata:specs>
      <agentdata:returnType>ALL</agentdata:returnType>
    </agentdata:include>
    <agentdata:exclude>
      <agentdata:startLocation>/data/projects/tmp/</agentdata:startLocation>
      <agentdata:separator>/</agentdata:separator>
      <agentdata:specs><agentdata:name>*</agentdata:name></agentdata:specs>
      <agentdata:returnType>ALL</agentdata:returnType>
    </agentdata:exclude>
  </agentdata:sources>
  <agentdata:processing>
    <agentdata:compressionLevel>SMALLER</agentdata:compressionLevel>
    <agentdata:nameEncoding>UTF8</agentdata:nameEncoding>
  </agentdata:processing>
  <agentdata:encryption>
    <agentdata:password>Enc-Secret-7q</agentdata:password>
    <agentdata:passwordChanged>true</agentdata:passwordChanged>
  </agentdata:encryption>
  <agentdata:log>
    <agentdata:createLog>true</agentdata:createLog>
    <agentdata:level>SUMMARY</agentdata:level>
    <agentdata:format>FULL</agentdata:format>
    <agentdata:purgeExpiredOnly>false</agentdata:purgeExpiredOnly>
    <agentdata:maxLogCopies>5</agentdata:maxLogCopies>
  </agentdata:log>
  <agentdata:schedule>
    <agentdata:operation>BACKUP</agentdata:operation>
    <agentdata:identifier>Daily</agentdata:identifier>
    <agentdata:timeBetweenTriggersInMinutes>-1</agentdata:timeBetweenTriggersInMinutes>
    <agentdata:cycle>
      <agentdata:type>WEEKLY</agentdata:type>
      <agentdata:hour>4</agentdata:hour>
      <agentdata:minute>0</agentdata:minute>
      <agentdata:daysOfWeek>*</agentdata:daysOfWeek>
      <agentdata:daysOfMonth>*</agentdata:daysOfMonth>
    </agentdata:cycle>
    <agentdata:options>
      <agentdata:compressionLevel>NORMAL</agentdata:compressionLevel>
      <agentdata:backupType>FULL</agentdata:backupType>
    </agentdata:options>
    <agentdata:enabled>true</agentdata:enabled>
  </agentdata:schedule>
</JobConfig>)";

// The agent's view of the data folder, one per process.
struct Agent
{
    explicit Agent(const std::string& data) : info(data + "/", nullptr) {}
    zoze::AgentInfo info;
    vazurar_notificationProxy proxy;

    // A new file job of that name, its counter (the description) at 0.
    std::unique_ptr<agentdata__JobConfig> NewJob(const std::string& name)
    {
        auto job = std::make_unique<agentdata__JobConfig>();
        return Fill(std::move(job), name);
    }
    template <class Job>
    std::unique_ptr<Job> Fill(std::unique_ptr<Job> job, const std::string& name)
    {
        std::istringstream in(kJobXml);
        job->soap = &proxy;
        data_stream::read(in, *job, data_stream::kTree);
        if (proxy.error != SOAP_OK)
            throw std::runtime_error("the job's XML does not read");
        job->AgentInfo(&info);
        job->name = name;
        for (agentdata__ScheduleEntry& entry : job->schedule)
            entry.identifier = name;
        return job;
    }
    std::unique_ptr<agentdata__JobConfig> Stored(const std::string& name)
    {
        auto job = std::make_unique<agentdata__JobConfig>();
        job->AgentInfo(&info);
        job->soap = &proxy;
        if (job->load(name, true, false) != 0)
            throw std::runtime_error("the job " + name + " does not load");
        return job;
    }
    std::vector<agentdata__BackupOptions> Backup(const agentdata__JobConfig& job, int minutes)
    {
        agentdata__JobSource source;
        source.soap_default(&proxy);
        source.dataSourceValue = DataSourceType::LOCAL_FILE;
        source.addIncludes({"/data/projects/"});
        agentdata__BackupOptions options;
        options.soap_default(&proxy);
        options.sources = {source};
        agentdata__JobProcessing* processing = soap_new_agentdata__JobProcessing(&proxy);
        *processing = job.processing;
        processing->deferAfter = minutes;
        options.processing = processing;
        return {options};
    }
    std::vector<std::string> Listed(int* answer)
    {
        std::vector<agentdata__JobInfo> jobs;
        *answer = CodeOf([&] { return info.getJobList("", jobs, &proxy); });
        std::vector<std::string> names;
        for (const agentdata__JobInfo& job : jobs)
            names.push_back(job.name);
        return names;
    }
};

long CounterOf(const std::string& text)
{
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' ? n : -1;
}

// A job registered without its vault, after a wait that stands for the
// vault's answer.
class LocalJob : public agentdata__JobConfig
{
public:
    int RegisterNewJob(agentdata__VaultSettings& vault, VTaskData* task) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        static int registered = 0;
        local.jobGuid = "11111111-0000-" + std::to_string(1000 + getpid() % 9000) + "-0000-" +
                        std::to_string(100000000000 + ++registered);
        task->SetString(jobs::key::JOB_GUID, local.jobGuid, true);
        task->SetString(jobs::key::VAULT_GUID, vault.vaultGuid, true);
        task->SetString(jobs::key::VAULT_COMPUTER_ID, vault.vaultComputerId, true);
        jobId = makeId(name, local.jobGuid);
        return 0;
    }
    int wait = 0;
};

// ---- 1. Operations during a registration ----------------------------------

// A child process that reads what it needs (prepare), tells it is ready,
// waits for Go, then runs the operation and hands back its answer and its
// start and end times.
class Prepared
{
public:
    using Run = std::function<int()>;
    explicit Prepared(const std::function<Run()>& prepare)
    {
        if (pipe(up_) != 0 || pipe(down_) != 0)
            throw std::runtime_error("no pipe");
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ != 0)
        {
            close(up_[1]);
            close(down_[0]);
            return;
        }
        close(up_[0]);
        close(down_[1]);
        Run run;
        Result result;
        try
        {
            run = prepare();
        }
        catch (const std::exception& e)
        {
            std::fprintf(stderr, "preparation failed: %s\n", e.what());
            _exit(2);
        }
        catch (...)
        {
            std::fprintf(stderr, "preparation failed\n");
            _exit(2);
        }
        char c = 'r';
        if (!WriteAll(up_[1], &c, 1) || !ReadAll(down_[0], &c, 1))
            _exit(2);
        result.start = NowMs();
        result.answer = CodeOf(run);
        result.end = NowMs();
        WriteAll(up_[1], &result, sizeof result);
        _exit(0);
    }
    ~Prepared()
    {
        if (pid_ > 0 && !reaped_)
        {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(up_[0]);
        close(down_[1]);
    }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    struct Result
    {
        int answer = INT_MIN;
        double start = 0, end = 0;
        double ms() const { return end - start; }
    };
    bool Ready() { return ByteWithin(up_[0], 30000); }
    void Go()
    {
        const char c = 'g';
        WriteAll(down_[1], &c, 1);
    }
    // Waits for the child (up to ms): its result, answer INT_MIN when it
    // gave none.
    Result Wait(int ms = 60000)
    {
        Result result;
        pollfd p{up_[0], POLLIN, 0};
        if (poll(&p, 1, ms) != 1 || !ReadAll(up_[0], &result, sizeof result))
            result = Result();
        if (result.answer == INT_MIN)
            kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        reaped_ = true;
        return result;
    }

private:
    int up_[2] = {-1, -1};
    int down_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool reaped_ = false;
};

struct Operation
{
    const char* what;
    std::function<Prepared::Run()> prepare;  // runs in the child
};

std::vector<Operation> Operations(const std::string& data)
{
    return {
        {"configuration load",
         [data]() -> Prepared::Run {
             auto agent = std::make_shared<Agent>(data);
             return [agent] {
                 agentdata__VAZurarConfiguration configuration(&agent->proxy, &agent->info);
                 std::string signature;
                 return configuration.load(signature, true, "");
             };
         }},
        {"parameter save of another job",
         [data]() -> Prepared::Run {
             auto agent = std::make_shared<Agent>(data);
             std::shared_ptr<agentdata__JobConfig> job = agent->Stored("Other");
             auto options = std::make_shared<std::vector<agentdata__BackupOptions>>(agent->Backup(*job, 45));
             return [agent, job, options] {
                 std::string files;
                 return job->saveParameters(*options, files, false);
             };
         }},
        {"save of another job with its schedule lines",
         [data]() -> Prepared::Run {
             auto agent = std::make_shared<Agent>(data);
             std::shared_ptr<agentdata__JobConfig> job = agent->Stored("Other");
             job->description = std::to_string(CounterOf(job->description) + 1);
             return [agent, job] { return job->save(true, false, false); };
         }},
        {"configuration save",
         [data]() -> Prepared::Run {
             auto agent = std::make_shared<Agent>(data);
             auto configuration = std::make_shared<agentdata__VAZurarConfiguration>(&agent->proxy, &agent->info);
             auto signature = std::make_shared<std::string>();
             if (configuration->load(*signature, true, "") != 0)
                 throw std::runtime_error("the configuration does not load");
             ++configuration->defaultNotificationRetryAttempts;
             return [agent, configuration, signature] { return configuration->save(*signature, false, ""); };
         }},
    };
}

Prepared::Result Alone(const Operation& op)
{
    Prepared child(op.prepare);
    if (!child.Ready())
        return {};
    child.Go();
    return child.Wait();
}

struct Overlap
{
    Prepared::Result op, registration;
    bool held = false;  // the vault held the creation before the operation began
};

// The operation started once the vault holds a new job's registration.
Overlap DuringRegistration(const Operation& op, const std::string& data, const std::string& name, int holdFd)
{
    Overlap overlap;
    while (ByteWithin(holdFd, 0))
    {
    }
    Prepared child(op.prepare);
    if (!child.Ready())
        return overlap;
    Prepared registration([data, name]() -> Prepared::Run {
        auto agent = std::make_shared<Agent>(data);
        std::shared_ptr<agentdata__JobConfig> job = agent->NewJob(name);
        return [agent, job] { return job->save(true, true, false); };
    });
    if (!registration.Ready())
        return overlap;
    registration.Go();
    overlap.held = ByteWithin(holdFd, 10000);
    child.Go();
    overlap.op = child.Wait();
    overlap.registration = registration.Wait();
    return overlap;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void MeasureOverlaps(const std::string& data, int holdFd, BenchGoals& goals)
{
    int n = 0;
    for (const Operation& op : Operations(data))
    {
        std::vector<double> alone;
        bool aloneFailed = false;
        for (int i = 0; i < 3; ++i)
        {
            const Prepared::Result r = Alone(op);
            aloneFailed |= r.answer != 0;
            alone.push_back(r.ms());
        }
        const Overlap overlap = DuringRegistration(op, data, "Held" + std::to_string(++n), holdFd);
        const double peer = Median(alone);
        const double during = overlap.op.ms();
        const bool inside = overlap.held && overlap.op.answer == 0 && overlap.op.start < overlap.registration.end;
        std::printf("%-45s %8.1f ms during a registration of %.2f s (answer %d), %7.2f ms alone (answer %s), "
                    "ratio %.0f%s\n",
                    op.what, during, overlap.registration.ms() / 1000, overlap.registration.answer, peer,
                    aloneFailed ? "failed" : "0", peer > 0 ? during / peer : 0.0,
                    inside ? "" : " [not measured inside the registration]");
        std::fflush(stdout);
        const std::string what = std::string(op.what) + " during a registration, ms";
        if (!inside || aloneFailed || overlap.registration.ms() < kRegistrationMs * 0.9)
            goals.Missing(what.c_str());
        else
            goals.AtMost(what.c_str(), during, kGoalMs);
        char note[160];
        std::snprintf(note, sizeof note, "%s alone %.2f ms (ratio %.0f)", op.what, peer,
                      peer > 0 ? during / peer : 0.0);
        goals.Note(note);
    }
}

// ---- 2. The mixed stress -----------------------------------------------------

constexpr int kProcesses = 4;
constexpr int kMaxNames = 1 << 15;

enum Op
{
    kSaveShared,
    kSaveOwn,
    kCreateSame,
    kCreateNew,
    kParameters,
    kConfigSave,
    kConfigLoad,
    kList,
    kOps
};
const char* const kOpNames[kOps] = {"save of the shared job", "save of its own job", "creation of one name",
                                    "creation of a new name", "parameter save", "configuration save",
                                    "configuration load", "job list"};
const int kWeights[kOps] = {3, 2, 1, 1, 2, 1, 2, 1};

// What one process did, in memory shared with the parent (no named object).
struct ProcessRecord
{
    std::atomic<int> current{-1};
    long done[kOps] = {};
    long unexpected[kOps] = {};
    int lastUnexpected[kOps] = {};
    double slowestMs[kOps] = {};
    long sharedSaves = 0, ownSaves = 0, configSaves = 0;
    long listMisses = 0;
    int sameTried = 0, newTried = 0;
    int sameName[kMaxNames];  // the round of each creation of one name
    signed char sameAnswer[kMaxNames];
    signed char newAnswer[kMaxNames];
};

struct StressRecord
{
    std::atomic<int> sameRound{0};
    ProcessRecord processes[kProcesses];
};

std::string OwnName(int p)
{
    return "Own" + std::to_string(p);
}
// Processes of odd number create the one name in capitals.
std::string SameName(int p, int round)
{
    return (p % 2 ? "TWIN" : "Twin") + std::to_string(round);
}
std::string NewName(int p, int k)
{
    return "New" + std::to_string(p) + "x" + std::to_string(k);
}
signed char AnswerClass(int answer)
{
    return answer == 0 ? 0 : answer == kJobExists ? 1 : 2;
}

std::string Folded(std::string name)
{
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// One operation of the stress by process p; its answer.
int StressOperation(Op op, int p, Agent& agent, ProcessRecord& me, StressRecord& all, std::mt19937& random)
{
    switch (op)
    {
    case kSaveShared:
    case kSaveOwn:
    {
        const std::string name = op == kSaveShared ? "Shared" : OwnName(p);
        const int answer = CodeOf([&] {
            std::unique_ptr<agentdata__JobConfig> job = agent.Stored(name);
            job->description = std::to_string(CounterOf(job->description) + 1);
            if (!job->schedule.empty() && random() % 2)
                job->schedule[0].cycle.hour = static_cast<int>(random() % 24);
            return job->save(true, false, false);
        });
        if (answer == 0)
            ++(op == kSaveShared ? me.sharedSaves : me.ownSaves);
        return answer == kSignatureMismatch ? 0 : answer;
    }
    case kCreateSame:
    {
        // Every process tries the round's name once; the round goes on when
        // this process has tried it.
        int round = all.sameRound.load();
        if (me.sameTried > 0 && me.sameName[me.sameTried - 1] >= round)
        {
            round = me.sameName[me.sameTried - 1] + 1;
            int expected = round - 1;
            all.sameRound.compare_exchange_strong(expected, round);
        }
        if (me.sameTried >= kMaxNames)
            return 0;
        std::unique_ptr<LocalJob> job = agent.Fill(std::make_unique<LocalJob>(), SameName(p, round));
        job->wait = 20;
        const int answer = CodeOf([&] { return job->save(true, true, false); });
        me.sameName[me.sameTried] = round;
        me.sameAnswer[me.sameTried] = AnswerClass(answer);
        ++me.sameTried;
        return answer == kJobExists ? 0 : answer;
    }
    case kCreateNew:
    {
        if (me.newTried >= kMaxNames)
            return 0;
        std::unique_ptr<LocalJob> job = agent.Fill(std::make_unique<LocalJob>(), NewName(p, me.newTried));
        job->wait = 20;
        const int answer = CodeOf([&] { return job->save(true, true, false); });
        me.newAnswer[me.newTried++] = AnswerClass(answer);
        return answer;
    }
    case kParameters:
        return CodeOf([&] {
            std::unique_ptr<agentdata__JobConfig> job = agent.Stored(random() % 2 ? "Shared" : OwnName(p));
            std::vector<agentdata__BackupOptions> options = agent.Backup(*job, static_cast<int>(random() % 120));
            std::string files;
            return job->saveParameters(options, files, false);
        });
    case kConfigSave:
    {
        const int answer = CodeOf([&] {
            agentdata__VAZurarConfiguration configuration(&agent.proxy, &agent.info);
            std::string signature;
            if (const int loaded = configuration.load(signature, true, ""); loaded != 0)
                return loaded;
            ++configuration.defaultNotificationRetryAttempts;
            return configuration.save(signature, false, "");
        });
        if (answer == 0)
            ++me.configSaves;
        return answer == kSignatureMismatch ? 0 : answer;
    }
    case kConfigLoad:
        return CodeOf([&] {
            agentdata__VAZurarConfiguration configuration(&agent.proxy, &agent.info);
            std::string signature;
            return configuration.load(signature, true, "");
        });
    case kList:
    {
        // Jobs complete before the list began must be in it.
        std::vector<std::string> expected{"Shared"};
        for (int q = 0; q < kProcesses; ++q)
            expected.push_back(OwnName(q));
        for (int k = 0; k < me.newTried; ++k)
            if (me.newAnswer[k] == 0)
                expected.push_back(NewName(p, k));
        for (int k = 0; k < me.sameTried; ++k)
            if (me.sameAnswer[k] == 0)
                expected.push_back(SameName(p, me.sameName[k]));
        int answer = 0;
        const std::vector<std::string> listed = agent.Listed(&answer);
        for (const std::string& name : expected)
            if (!Contains(listed, name))
                ++me.listMisses;
        return answer;
    }
    default:
        return 0;
    }
}

[[noreturn]] void StressProcess(int p, const std::string& data, StressRecord& all, double endMs)
{
    ProcessRecord& me = all.processes[p];
    std::mt19937 random(7919u * static_cast<unsigned>(p) + 1);
    std::discrete_distribution<int> pick(std::begin(kWeights), std::end(kWeights));
    while (NowMs() < endMs)
    {
        const Op op = static_cast<Op>(pick(random));
        me.current = op;
        const double t0 = NowMs();
        // A context of its own for each operation: what it allocates goes with it.
        Agent agent(data);
        const int answer = StressOperation(op, p, agent, me, all, random);
        me.slowestMs[op] = std::max(me.slowestMs[op], NowMs() - t0);
        me.current = -1;
        ++me.done[op];
        if (answer != 0)
        {
            ++me.unexpected[op];
            me.lastUnexpected[op] = answer;
        }
    }
    _exit(0);
}

struct StressFigures
{
    long lost = -1, deadlocks = -1, unexpected = -1;
};

StressFigures Stress(const std::string& data, int seconds)
{
    StressFigures figures;
    void* memory = mmap(nullptr, sizeof(StressRecord), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::runtime_error("no shared memory");
    StressRecord& all = *new (memory) StressRecord;
    struct Unmap
    {
        void* memory;
        ~Unmap() { munmap(memory, sizeof(StressRecord)); }
    } unmap{memory};

    // The jobs and the configuration counter the processes save.
    Agent agent(data);
    for (const std::string& name : {std::string("Shared"), OwnName(0), OwnName(1), OwnName(2), OwnName(3)})
        if (agent.Fill(std::make_unique<LocalJob>(), name)->save(true, true, false) != 0)
            throw std::runtime_error("cannot create " + name);
    long configStart = 0;
    {
        agentdata__VAZurarConfiguration configuration(&agent.proxy, &agent.info);
        std::string signature;
        if (configuration.load(signature, true, "") != 0)
            throw std::runtime_error("the configuration does not load");
        configStart = configuration.defaultNotificationRetryAttempts;
    }

    std::fflush(nullptr);
    const double start = NowMs();
    const double end = start + seconds * 1000.0;
    pid_t pids[kProcesses];
    for (int p = 0; p < kProcesses; ++p)
    {
        pids[p] = fork();
        if (pids[p] == 0)
        {
            try
            {
                StressProcess(p, data, all, end);
            }
            catch (...)
            {
                _exit(3);
            }
        }
    }
    // The watchdog: every process ends within the time and a margin.
    const double margin = 30000;
    int running = kProcesses;
    long crashed = 0;
    bool alive[kProcesses];
    std::fill(std::begin(alive), std::end(alive), true);
    while (running > 0 && NowMs() < end + margin)
    {
        for (int p = 0; p < kProcesses; ++p)
        {
            int status = 0;
            if (alive[p] && waitpid(pids[p], &status, WNOHANG) == pids[p])
            {
                alive[p] = false;
                --running;
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                {
                    std::fprintf(stderr, "stress process %d ended with status %d\n", p, status);
                    ++crashed;
                }
            }
        }
        usleep(50 * 1000);
    }
    figures.deadlocks = 0;
    for (int p = 0; p < kProcesses; ++p)
    {
        if (!alive[p])
            continue;
        const int op = all.processes[p].current.load();
        std::printf("stress process %d did not end %.0f s after its time, in: %s\n", p, margin / 1000,
                    op >= 0 ? kOpNames[op] : "(between operations)");
        kill(pids[p], SIGKILL);
        waitpid(pids[p], nullptr, 0);
        ++figures.deadlocks;
    }
    const double ranS = (NowMs() - start) / 1000;

    // What is stored against what the processes counted.
    long sharedSaves = 0, configSaves = 0, listMisses = 0, unexpected = crashed;
    long done[kOps] = {}, failed[kOps] = {};
    double slowest[kOps] = {};
    int lastFailure[kOps] = {};
    for (const ProcessRecord& r : all.processes)
    {
        sharedSaves += r.sharedSaves;
        configSaves += r.configSaves;
        listMisses += r.listMisses;
        for (int op = 0; op < kOps; ++op)
        {
            done[op] += r.done[op];
            failed[op] += r.unexpected[op];
            unexpected += r.unexpected[op];
            slowest[op] = std::max(slowest[op], r.slowestMs[op]);
            if (r.unexpected[op])
                lastFailure[op] = r.lastUnexpected[op];
        }
    }
    const auto counterOf = [&](const std::string& name) {
        long n = -1;
        CodeOf([&] {
            n = CounterOf(agent.Stored(name)->description);
            return 0;
        });
        return n;
    };
    long lostShared = std::labs(counterOf("Shared") - sharedSaves);
    long lostOwn = 0;
    for (int p = 0; p < kProcesses; ++p)
        lostOwn += std::labs(counterOf(OwnName(p)) - all.processes[p].ownSaves);
    long lostConfig = 0;
    {
        agentdata__VAZurarConfiguration configuration(&agent.proxy, &agent.info);
        std::string signature;
        const int loaded = CodeOf([&] { return configuration.load(signature, true, ""); });
        lostConfig = loaded == 0 ? std::labs(static_cast<long>(configuration.defaultNotificationRetryAttempts) - configStart - configSaves) : 1;
    }
    int listAnswer = 0;
    const std::vector<std::string> listed = agent.Listed(&listAnswer);
    std::set<std::string> listedFolded;
    for (const std::string& name : listed)
        listedFolded.insert(Folded(name));
    long twice = 0, unlisted = 0, uncreated = 0, sameNames = 0, newNames = 0;
    std::vector<int> zeros(kMaxNames + 1, 0), tried(kMaxNames + 1, 0);
    for (int p = 0; p < kProcesses; ++p)
    {
        const ProcessRecord& r = all.processes[p];
        for (int k = 0; k < r.sameTried; ++k)
        {
            const int round = std::min(r.sameName[k], kMaxNames);
            ++tried[round];
            zeros[round] += r.sameAnswer[k] == 0;
        }
        for (int k = 0; k < r.newTried; ++k)
        {
            ++newNames;
            const bool isListed = listedFolded.count(Folded(NewName(p, k))) != 0;
            unlisted += r.newAnswer[k] == 0 && !isListed;
            uncreated += r.newAnswer[k] != 0 && isListed;
        }
    }
    for (int round = 0; round <= kMaxNames; ++round)
    {
        if (tried[round] == 0)
            continue;
        ++sameNames;
        const bool isListed = listedFolded.count("twin" + std::to_string(round)) != 0;
        twice += zeros[round] > 1 ? zeros[round] - 1 : 0;
        unlisted += zeros[round] == 1 && !isListed;
        uncreated += zeros[round] == 0 && isListed;
    }
    if (listAnswer != 0)
        ++unexpected;
    figures.lost = lostShared + lostOwn + lostConfig + twice + unlisted + uncreated + listMisses;
    figures.unexpected = unexpected;

    long total = 0;
    for (long n : done)
        total += n;
    std::printf("stress: %d processes, %.1f s, %ld operations; %ld saves of the shared job, %ld configuration "
                "saves counted; %ld names created by every process, %ld new names; %zu jobs listed at the end\n",
                kProcesses, ranS, total, sharedSaves, configSaves, sameNames, newNames, listed.size());
    for (int op = 0; op < kOps; ++op)
    {
        std::printf("  %-26s %7ld done, slowest %8.1f ms", kOpNames[op], done[op], slowest[op]);
        if (failed[op])
            std::printf(", %ld unexpected answers (last %d)", failed[op], lastFailure[op]);
        std::printf("\n");
    }
    std::printf("lost updates %ld: shared job %ld, own jobs %ld, configuration %ld, one name created twice %ld, "
                "created but not listed %ld, listed but not created %ld, complete jobs missing from lists %ld; "
                "deadlocks %ld; unexpected answers %ld (processes that failed %ld)\n",
                figures.lost, lostShared, lostOwn, lostConfig, twice, unlisted, uncreated, listMisses,
                figures.deadlocks, figures.unexpected, crashed);
    std::fflush(stdout);
    return figures;
}

// ---- Setup --------------------------------------------------------------------

// The data folder: a global configuration with the vault in slot 0, an empty
// schedule, the agent configuration with its key pair, and the job "Other".
void MakeDataFolder(const std::string& data, int port)
{
    Agent agent(data);
    VTaskData global(agent.info.globalConfigFile(), true);
    if (global.SaveToFile("") <= 0)
        throw std::runtime_error("cannot write the global configuration");
    agentdata__VaultSettings settings;
    settings.networkAddresses = {"127.0.0.1"};
    settings.ports = {port};
    settings.account = "acme";
    settings.username = "backup";
    settings.password = kPassword;
    settings.vaultComputerId = kCid;
    settings.vaultGuid = kVaultId;
    settings.AgentInfo(&agent.info);
    settings.passwordChanged = true;
    if (settings.save(false) != 0)
        throw std::runtime_error("cannot save the vault settings");
    if (!(std::ofstream(agent.info.scheduleConfigFile()) << ""))
        throw std::runtime_error("cannot write the schedule file");
    agentdata__VAZurarConfiguration configuration(&agent.proxy, &agent.info);
    configuration.generateSecrets();
    std::string signature;
    if (configuration.save(signature, true, "") != 0)
        throw std::runtime_error("cannot save the configuration");
    if (agent.Fill(std::make_unique<LocalJob>(), "Other")->save(true, true, false) != 0)
        throw std::runtime_error("cannot create the job Other");
}

}  // namespace

int main(int argc, char** argv)
{
    std::string base = "/dev/shm";
    int seconds = 30;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::max(1, std::atoi(argv[++i]));
        else if (arg.starts_with("-"))
        {
            std::fprintf(stderr, "usage: save_overlap_bench [DIRECTORY] [--seconds N]\n");
            return 2;
        }
        else
            base = arg;
    }
    BenchGoals goals("save_overlap");
    const std::set<std::string> shmBefore = Entries("/dev/shm");
    std::string root;  // this run's folder
    try
    {
        RunFolder folder(base);
        root = fs::weakly_canonical(folder.root).string();
        std::string error;
        if (!vaultnet::MakeTestPki(folder.keys, &error))
            throw std::runtime_error("no test keys: " + error);
        prs_setdatadir(folder.data);
        TaskDataKeyFile::SetPath(folder.root + "/taskdata.key");
        vaultsession::SetTrustFile(folder.keys + "/ca.pem");
        vaultsession::SetTimeoutMs(kRegistrationMs);
        VaultProcess vault(folder.state, folder.keys);
        if (vault.port <= 0)
            throw std::runtime_error("the simulated vault does not serve");
        MakeDataFolder(folder.data, vault.port);
        MeasureOverlaps(folder.data, vault.holdFd, goals);
        const StressFigures stress = Stress(folder.data, seconds);
        goals.CountAtMost("stress lost updates", stress.lost, 0);
        goals.CountAtMost("deadlocks", stress.deadlocks, 0);
        goals.CountAtMost("unexpected answers", stress.unexpected, 0);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "save_overlap_bench: %s\n", e.what());
        goals.Missing("the run");
    }
    // What the saves could leave are files (semaphores, lock files); a new
    // folder is another program's working folder unless it is this run's.
    long shm = 0, others = 0;
    for (const std::string& name : Entries("/dev/shm"))
    {
        if (shmBefore.count(name))
            continue;
        std::error_code ec;
        if (fs::is_directory("/dev/shm/" + name, ec) && "/dev/shm/" + name != root)
        {
            std::fprintf(stderr, "new in /dev/shm, another program's folder: %s\n", name.c_str());
            ++others;
            continue;
        }
        std::fprintf(stderr, "left in /dev/shm: %s\n", name.c_str());
        ++shm;
    }
    std::printf("new entries in /dev/shm: %ld (and %ld folders of other programs)\n", shm, others);
    goals.CountAtMost("new /dev/shm entries", shm, 0);
    return goals.Finish();
}
