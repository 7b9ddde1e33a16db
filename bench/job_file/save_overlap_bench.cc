// Saves of the data folder that overlap a slow one, in processes of their
// own as the agent's programs run them:
// 1. while a new job's registration waits 3 s for its vault (a simulated
//    vault, in a process of its own, holds the task creation until the
//    session's 3 s bound ends the call), a configuration load, a parameter
//    save of another job, a save of another job with its schedule lines, a
//    configuration save and a removal of another job, each read before
//    and started once the vault holds the creation: each within 100 ms (its
//    time alone, the median of three processes, and the ratio printed);
// 2. loads of a job whose creation (registered locally after 1.5 s) is under
//    way in another process answer -602, the load after it the registered
//    job;
// 3. two 5 s races: one process loops load and parameter save (then load
//    and save with a changed schedule hour) of a job, the other its
//    creation and removal. Right after each removal answered 0, and once
//    the save then under way has ended, nothing of the job is left; a new
//    job holds no parameter file written before its creation;
// 4. a mixed stress of 4 processes for 30 s: saves of one shared job and of
//    each process's own job, creations of one name (in two letter cases) by
//    every process and of new names, parameter saves, configuration saves
//    and loads, job lists, saves of a job that one process removes and
//    creates again, configuration saves to a named copy with another key
//    pair. Job and configuration saves increment a counter that the saved
//    object holds (read, add one, save); at the end each stored counter
//    must equal the successful saves counted by all processes (for the
//    removed job, those of its last generation). A name is created at most
//    once, every creation that answered 0 is listed and no job that nobody
//    created; no list lacks a job that was complete when it began. A
//    process that does not end within the time and a margin is killed and
//    counted as a deadlock. Goals: no lost update, no deadlock, no
//    unexpected answer, no lock failure, nothing left after a job list, the
//    certificate file the configuration's, no new file in /dev/shm;
// 5. a computer takeover from a simulated vault (its own process, in a data
//    folder of its own) while one process saves the job it places and
//    another the configuration (read, add one, save): the vault's copies
//    hold counters far above the local files', so at the end each file's
//    counter is the copy's plus the saves answered 0 that read the copy
//    (none lost, and no save of the file as it was before replaced the
//    copy), and the schedule file keeps the line only the copy has;
// 6. the vault's job download of a computer's task (its own data folder and
//    simulated vault, a resynchronisation of 300 ms) in 8 rounds, while two
//    processes create a job of its local name (registered locally) and then
//    save it (read, add one, save); their creations start well before the
//    download's placement, well after it, and close to it on either side.
//    A download answered 0 left its file (the vault's: owner name, counter
//    far above a created job's) with every save answered 0 that read it;
//    one answered -614 left the created job with all its saves.
// One summary line at the end; exit status 1 when a goal is missed.
//
//   save_overlap_bench [DIRECTORY] [--seconds N]
//       (defaults: /dev/shm and 30 s; what the bench writes is removed)
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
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
#include "messages/logger.h"
#include "messages/vi18n_error.h"
#include "platform/client/files_constants.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/vault/session.h"
#include "platform/vault/simvault.h"
#include "platform/vault/tls.h"
#include "records/save_lock.h"
#include "schema/data_stream.h"
#include "vaultconn/vault_connection.h"

namespace {

namespace fs = std::filesystem;

const char* const kVaultId = "11111111-2222-3333-4444-555555555555";
const char* const kCid = "c0000000-0000-0000-0000-000000000001";
const char* const kPassword = "Xq7-vault-secret";
constexpr int kRegistrationMs = 3000;
constexpr double kGoalMs = 100;
constexpr int kSignatureMismatch = -5;
constexpr int kJobExists = -614;
constexpr int kCannotLoadJob = -610;
constexpr int kJobDoesNotExist = -602;
// An exception that carries no agent code.
constexpr int kOtherFailure = INT_MIN + 1;
// A save lock that failed (60/8377).
constexpr int kLockFailure = INT_MIN + 2;

int CodeOfError(const VI18NError& e)
{
    return e.GetModule() == 60 && e.GetNumber() == 8377 ? kLockFailure : kOtherFailure;
}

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
    catch (const VI18NError& e)
    {
        return CodeOfError(e);
    }
    catch (VI18NError* e)
    {
        const int code = CodeOfError(*e);
        delete e;
        return code;
    }
    catch (...)
    {
        return kOtherFailure;
    }
}

// Counts the save lock's failure messages (60/9487) logged by this process
// and the processes forked from it, into memory they share.
class LockFailureLog : public I18NMessage::Logger
{
public:
    explicit LockFailureLog(std::atomic<long>* count) : Logger(I18NMessage::SEVERITY_DEBUG), count_(count)
    {
        I18NMessage::Message::s_defaultLogger = this;
    }
    ~LockFailureLog() override
    {
        if (I18NMessage::Message::s_defaultLogger == this)
            I18NMessage::Message::s_defaultLogger = nullptr;
    }
    int Log(std::string* record, I18NMessage::MessageSeverity, bool) override
    {
        if (record->rfind("<M ID=\"9487\"", 0) == 0)
            ++*count_;
        return 1;
    }

private:
    std::atomic<long>* count_;
};

// A small object in memory shared with the processes forked after it.
template <class T>
class Shared
{
public:
    Shared()
    {
        void* memory = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::runtime_error("no shared memory");
        object_ = new (memory) T;
    }
    ~Shared() { munmap(object_, sizeof(T)); }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    T& operator*() const { return *object_; }
    T* operator->() const { return object_; }

private:
    T* object_;
};

// The wall clock as file times read it (a file written later never has an
// earlier time).
struct timespec CoarseNow()
{
    struct timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}
bool Before(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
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

using VaultSetup = std::function<void(vaultsim::Vault&)>;
// Told each call's log line, in the server's thread before it answers.
using CallWatch = std::function<void(const std::string&)>;

// Holds every task creation until the client goes.
void HoldCreations(vaultsim::Vault& vault)
{
    vault.AddFault({"CreateTask", "hold", 0, ""});
}

// Serves the vault of the state folder until control closes: its port goes
// to portOut (-1 when it does not start), a byte to holdOut at each hold.
void Serve(const std::string& state, const std::string& keys, const VaultSetup& setup, const CallWatch& watch,
           int portOut, int holdOut, int control)
{
    vaultsim::Vault vault(state);
    vault.SetIdentity(kVaultId);
    vault.SetLogin("acme", "backup", kPassword);
    vault.AddComputer(kCid, "bench-host");
    setup(vault);
    vaultsim::VaultServer server(&vault, vaultsim::KeyFiles::In(keys));
    server.SetHoldCallback([holdOut](const std::string&) { WriteAll(holdOut, "h", 1); });
    if (watch)
        server.SetCallCallback(watch);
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
// a vault thread. setup readies it (HoldCreations: it holds every task
// creation until the client goes and tells each hold through holdFd); watch,
// when given, sees each call before it is answered.
struct VaultProcess
{
    VaultProcess(const std::string& state, const std::string& keys, const VaultSetup& setup,
                 const CallWatch& watch = nullptr)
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
                Serve(state, keys, setup, watch, up[1], hold[1], control[0]);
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
    // The stored job; its load's answer thrown as the agent's exception.
    std::unique_ptr<agentdata__JobConfig> Loaded(const std::string& name)
    {
        auto job = std::make_unique<agentdata__JobConfig>();
        job->AgentInfo(&info);
        job->soap = &proxy;
        if (const int answer = job->load(name, true, false); answer != 0)
            throw zoze::VAZurarException(answer);
        return job;
    }
    // A removal as the agent makes it: the job loaded, then removed.
    int Remove(const std::string& name)
    {
        return CodeOf([&] { return Loaded(name)->remove(); });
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
        local.jobGuid = !guid.empty() ? guid
                                      : "11111111-0000-" + std::to_string(1000 + getpid() % 9000) + "-0000-" +
                                            std::to_string(100000000000 + ++registered);
        task->SetString(jobs::key::JOB_GUID, local.jobGuid, true);
        task->SetString(jobs::key::VAULT_GUID, vault.vaultGuid, true);
        task->SetString(jobs::key::VAULT_COMPUTER_ID, vault.vaultComputerId, true);
        jobId = makeId(name, local.jobGuid);
        return 0;
    }
    int wait = 0;
    std::string guid;  // when not empty, the GUID it registers
};

// ---- What a data folder holds of a job ------------------------------------

std::string DataPath(const std::string& data, const std::string& file)
{
    return data + "/" + file;
}

bool Exists(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

// The job whose parameter file ("<job>_<8 characters>.vp<one>") file is,
// empty for another file.
std::string ParameterFileJob(const std::string& file)
{
    const size_t n = file.size();
    if (n < 14 || file.compare(n - 4, 3, ".vp") != 0 || file[n - 13] != '_')
        return {};
    return file.substr(0, n - 13);
}

// The parameter files of job in the folder, with their change times.
std::vector<std::pair<std::string, struct timespec>> ParameterFiles(const std::string& data, const std::string& job)
{
    std::vector<std::pair<std::string, struct timespec>> files;
    for (const std::string& name : Entries(data))
    {
        struct stat st{};
        if (ParameterFileJob(name) == job && lstat(DataPath(data, name).c_str(), &st) == 0)
            files.emplace_back(name, st.st_mtim);
    }
    return files;
}

// The jobs named by the schedule file's lines (one name per line; a line
// disabled with "#!!" counts).
std::vector<std::string> ScheduledJobs(const std::string& data)
{
    std::vector<std::string> jobs;
    std::ifstream in(DataPath(data, "Schedule.Cfg"));
    const std::string marker = " TQ backup ";
    for (std::string line; std::getline(in, line);)
    {
        // The header's examples are comments; a disabled line is not.
        if (line.starts_with("#") && !line.starts_with("#!!"))
            continue;
        const size_t at = line.find(marker);
        if (at == std::string::npos)
            continue;
        const size_t begin = at + marker.size();
        jobs.push_back(line.substr(begin, line.find(' ', begin) - begin));
    }
    return jobs;
}

long LinesOf(const std::string& data, const std::string& job)
{
    const std::vector<std::string> jobs = ScheduledJobs(data);
    return std::count(jobs.begin(), jobs.end(), job);
}

// What saves and creations that went wrong leave in a data folder.
struct Leftovers
{
    long unregistered = 0;  // job files with the null GUID
    long temporaries = 0;   // temporary files of saves
    long parameters = 0;    // parameter files without their job file
    long lines = 0;         // schedule lines of a job whose file is gone
    long total() const { return unregistered + temporaries + parameters + lines; }
};

Leftovers LeftoversIn(const std::string& data, zoze::AgentInfo& info)
{
    Leftovers left;
    for (const std::string& name : Entries(data))
    {
        if (name.starts_with(".") && name.find(".tmp") != std::string::npos)
        {
            std::fprintf(stderr, "left: temporary file %s\n", name.c_str());
            ++left.temporaries;
        }
        const std::string job = ParameterFileJob(name);
        if (!job.empty() && !Exists(DataPath(data, job + ".tqc")))
        {
            std::fprintf(stderr, "left: parameter file %s without its job\n", name.c_str());
            ++left.parameters;
        }
        if (name.size() > 4 && name.ends_with(".tqc"))
        {
            std::string guid;
            CodeOf([&] {
                std::unique_ptr<VTaskData> file(info.loadConfigFromFile(DataPath(data, name)));
                if (file)
                    file->GetString(jobs::key::JOB_GUID, guid);
                return 0;
            });
            if (guid == jobs::NULL_GUID)
            {
                std::fprintf(stderr, "left: unregistered job file %s\n", name.c_str());
                ++left.unregistered;
            }
        }
    }
    for (const std::string& job : ScheduledJobs(data))
        if (!Exists(DataPath(data, job + ".tqc")))
        {
            std::fprintf(stderr, "left: schedule line of %s without its job\n", job.c_str());
            ++left.lines;
        }
    return left;
}

// Whether AgentCertificate.pem holds the key pair of VAZurar.xml. Read under
// the configuration's save lock, so that no save is between its two writes.
bool CertificateAgrees(Agent& agent, const std::string& data)
{
    const std::string path = agentdata__VAZurarConfiguration::configPath(&agent.info, "");
    csl::FileSaveLock lock(path, csl::SaveLockRank::kConfiguration);
    agentdata__VAZurarConfiguration document(&agent.proxy, &agent.info);
    std::string signature;
    // By its path: a load of the default file would repair a disagreement.
    if (document.load(signature, true, path) != 0)
        return false;
    std::unique_ptr<X509, decltype(&X509_free)> certificate(document.AgentCertificate(), X509_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(document.PrivateKey(), EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    if (!certificate || !key || !out || PEM_write_bio_X509(out.get(), certificate.get()) != 1 ||
        PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return false;
    char* text = nullptr;
    const long n = BIO_get_mem_data(out.get(), &text);
    std::ifstream in(DataPath(data, csl::Files::SERVER_CERTIFICATE), std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return n > 0 && stored == std::string(text, static_cast<size_t>(n));
}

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
        {"removal of another job",
         [data]() -> Prepared::Run {
             auto agent = std::make_shared<Agent>(data);
             const std::string name = "Gone" + std::to_string(getpid());
             if (agent->Fill(std::make_unique<LocalJob>(), name)->save(true, true, false) != 0)
                 throw std::runtime_error("cannot create " + name);
             std::shared_ptr<agentdata__JobConfig> job = agent->Stored(name);
             return [agent, job] { return job->remove(); };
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

// ---- Loads of a job whose creation is under way ----------------------------

// A creation that registers locally for 1.5 s in a process of its own:
// loads of its name meanwhile answer -602 (the job does not exist yet), and
// the load after it returns the registered job. Counts of wrong answers.
void LoadsDuringCreation(const std::string& data, BenchGoals& goals)
{
    const std::string name = "Pending";
    Prepared creation([data, name]() -> Prepared::Run {
        auto agent = std::make_shared<Agent>(data);
        std::shared_ptr<LocalJob> job = agent->Fill(std::make_unique<LocalJob>(), name);
        job->wait = 1500;
        return [agent, job] { return job->save(true, true, false); };
    });
    if (!creation.Ready())
    {
        goals.Missing("loads during a creation");
        return;
    }
    creation.Go();
    const double until = NowMs() + 10000;
    while (!Exists(DataPath(data, name + ".tqc")) && NowMs() < until)
        usleep(1000);
    struct Load
    {
        int answer;
        double end;
        std::string jobId;
    };
    std::vector<Load> during;
    for (int i = 0; i < 3; ++i)
    {
        Agent agent(data);
        Load load;
        load.answer = CodeOf([&] {
            load.jobId = agent.Loaded(name)->jobId;
            return 0;
        });
        load.end = NowMs();
        during.push_back(load);
        usleep(200 * 1000);
    }
    const Prepared::Result created = creation.Wait();
    long wrongDuring = 0, counted = 0;
    std::string answers;
    for (const Load& load : during)
    {
        // Only loads that ended before the creation did count.
        if (load.end >= created.end)
            continue;
        ++counted;
        wrongDuring += load.answer != kJobDoesNotExist;
        answers += (answers.empty() ? "" : ", ") + std::to_string(load.answer) +
                   (load.answer == 0 ? " (job id \"" + load.jobId + "\")" : "");
    }
    Agent agent(data);
    std::string jobId, guid;
    const int answer = CodeOf([&] {
        std::unique_ptr<agentdata__JobConfig> job = agent.Loaded(name);
        jobId = job->jobId;
        guid = job->local.jobGuid;
        return 0;
    });
    const long wrongAfter = created.answer != 0 || answer != 0 || guid.empty() || guid == jobs::NULL_GUID ||
                            jobId != agentdata__JobConfig::makeId(name, guid);
    std::printf("loads of a job during its creation (%.2f s, answer %d): %s; after it: answer %d, job id \"%s\"\n",
                created.ms() / 1000, created.answer, counted ? answers.c_str() : "none inside the creation", answer,
                jobId.c_str());
    if (counted == 0)
        goals.Missing("wrong answers of loads during a creation");
    else
        goals.CountAtMost("wrong answers of loads during a creation", wrongDuring, 0);
    goals.CountAtMost("wrong answers of the load after it", wrongAfter, 0);
}

// ---- Removals racing saves of the same job -------------------------------

// Waits for the processes until endMs: how many had to be killed (a hang);
// failed counts those that ended with another status than 0.
long EndOrKill(const std::vector<pid_t>& pids, double endMs, long* failed,
               const std::function<std::string(size_t)>& describe)
{
    std::vector<bool> alive(pids.size(), true);
    size_t running = pids.size();
    while (running > 0 && NowMs() < endMs)
    {
        for (size_t i = 0; i < pids.size(); ++i)
        {
            int status = 0;
            if (alive[i] && waitpid(pids[i], &status, WNOHANG) == pids[i])
            {
                alive[i] = false;
                --running;
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                {
                    std::fprintf(stderr, "process %s ended with status %d\n", describe(i).c_str(), status);
                    ++*failed;
                }
            }
        }
        usleep(20 * 1000);
    }
    long killed = 0;
    for (size_t i = 0; i < pids.size(); ++i)
    {
        if (!alive[i])
            continue;
        std::printf("process %s did not end in time and was killed\n", describe(i).c_str());
        kill(pids[i], SIGKILL);
        waitpid(pids[i], nullptr, 0);
        ++killed;
    }
    return killed;
}

// Runs body in a process of its own; its pid.
pid_t Fork(const std::function<void()>& body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        try
        {
            body();
        }
        catch (const std::exception& e)
        {
            std::fprintf(stderr, "process %d failed: %s\n", getpid(), e.what());
            _exit(3);
        }
        catch (...)
        {
            _exit(3);
        }
        _exit(0);
    }
    if (pid < 0)
        throw std::runtime_error("no fork");
    return pid;
}

enum class RacingSave
{
    kParameters,  // load and parameter save with backup options
    kSchedule,    // load and save with a changed schedule hour
};

// What the two processes of a race counted, in memory they share.
struct RaceRecord
{
    std::atomic<bool> stop{false};
    std::atomic<long> begun{0}, ended{0};  // the saver's saves
    long saves = 0, refused = 0, saveUnexpected = 0;
    int lastSaveUnexpected = 0;
    long creations = 0, removals = 0, removerUnexpected = 0;
    int lastRemoverUnexpected = 0;
    long orphans = 0;          // parameter files left by a removal
    long inherited = 0;        // parameter files a new job had from before its creation
    long left = 0;             // anything of the job left by a removal
    long back = 0;             // job files back after a removal
    long backWithoutLine = 0;  // ... without their schedule line
    long linesWithoutJob = 0;  // schedule lines left without the job file
    long unended = 0;          // overlapping saves that did not end within 10 s
};

// Whether an answer of a save racing a removal is one that writes nothing:
// the job is gone (-610), under creation (-602) or changed since its load.
bool Refused(int answer)
{
    return answer == kCannotLoadJob || answer == kJobDoesNotExist || answer == kSignatureMismatch;
}

[[noreturn]] void RaceSaver(RacingSave kind, const std::string& data, const std::string& name, RaceRecord& race,
                            double endMs)
{
    std::mt19937 random(17);
    while (!race.stop && NowMs() < endMs)
    {
        ++race.begun;
        Agent agent(data);
        const int answer = CodeOf([&] {
            std::unique_ptr<agentdata__JobConfig> job = agent.Loaded(name);
            if (kind == RacingSave::kParameters)
            {
                std::vector<agentdata__BackupOptions> options =
                    agent.Backup(*job, static_cast<int>(10 + random() % 100));
                std::string files;
                return job->saveParameters(options, files, false);
            }
            job->description = std::to_string(CounterOf(job->description) + 1);
            if (!job->schedule.empty())
                job->schedule[0].cycle.hour = (job->schedule[0].cycle.hour + 1) % 24;
            return job->save(true, false, false);
        });
        ++race.ended;
        if (answer == 0)
            ++race.saves;
        else if (Refused(answer))
            ++race.refused;
        else
        {
            ++race.saveUnexpected;
            race.lastSaveUnexpected = answer;
        }
    }
    _exit(0);
}

[[noreturn]] void RaceRemover(RacingSave kind, const std::string& data, const std::string& name, RaceRecord& race,
                              double endMs)
{
    std::mt19937 random(29);
    const auto unexpected = [&](int answer) {
        ++race.removerUnexpected;
        race.lastRemoverUnexpected = answer;
    };
    while (NowMs() < endMs)
    {
        // Creation: the parameter files it finds written before it began
        // belong to an earlier job of the name.
        const struct timespec begun = CoarseNow();
        Agent agent(data);
        const int created =
            CodeOf([&] { return agent.Fill(std::make_unique<LocalJob>(), name)->save(true, true, false); });
        if (created != 0)
        {
            unexpected(created);
            // A job file back after a removal takes the name: remove it.
            agent.Remove(name);
            continue;
        }
        ++race.creations;
        for (const auto& [file, time] : ParameterFiles(data, name))
            race.inherited += Before(time, begun);
        usleep(static_cast<useconds_t>(random() % 3000));

        const int removed = agent.Remove(name);
        if (removed != 0)
        {
            unexpected(removed);
            continue;
        }
        ++race.removals;
        // Right after the removal, and once the save that overlapped it has
        // ended: a save either ended before the removal or writes nothing.
        const long overlapping = race.begun;
        std::set<std::string> orphans;
        for (const auto& [file, time] : ParameterFiles(data, name))
            orphans.insert(file);
        const double until = NowMs() + 10000;
        while (race.ended < overlapping && NowMs() < until)
            usleep(100);
        if (race.ended < overlapping)
        {
            ++race.unended;
            break;
        }
        const std::vector<std::pair<std::string, struct timespec>> files = ParameterFiles(data, name);
        for (const auto& [file, time] : files)
            orphans.insert(file);
        race.orphans += static_cast<long>(orphans.size());
        if (kind == RacingSave::kSchedule)
        {
            const bool back = Exists(DataPath(data, name + ".tqc"));
            const long lines = LinesOf(data, name);
            race.left += back + Exists(DataPath(data, name + ".tqc.xml")) + static_cast<long>(files.size()) + lines;
            race.back += back;
            race.backWithoutLine += back && lines == 0;
            race.linesWithoutJob += back ? 0 : lines;
            if (back)
                agent.Remove(name);
        }
    }
    race.stop = true;
    _exit(0);
}

struct RaceFigures
{
    long orphans = -1, inherited = -1, left = -1, backWithoutLine = -1, linesWithoutJob = -1, hangs = -1,
         unexpected = -1;
};

// One process loops load and save of job name, the other loops its creation
// (registered locally) and removal, for the seconds given.
RaceFigures RemovalRace(RacingSave kind, const std::string& data, double seconds)
{
    const std::string name = kind == RacingSave::kParameters ? "Racer" : "Racer2";
    const Shared<RaceRecord> race;
    const double end = NowMs() + seconds * 1000;
    std::vector<pid_t> pids;
    pids.push_back(Fork([&] { RaceSaver(kind, data, name, *race, end); }));
    pids.push_back(Fork([&] { RaceRemover(kind, data, name, *race, end); }));
    long failed = 0;
    RaceFigures figures;
    figures.hangs = EndOrKill(pids, end + 20000, &failed, [](size_t i) { return std::string(i ? "remover" : "saver"); });
    figures.hangs += race->unended;
    figures.unexpected = failed + race->saveUnexpected + race->removerUnexpected;
    figures.orphans = race->orphans;
    figures.inherited = race->inherited;
    figures.left = race->left;
    figures.backWithoutLine = race->backWithoutLine;
    figures.linesWithoutJob = race->linesWithoutJob;
    std::printf("removals racing %s (%.0f s): %ld creations, %ld removals; %ld saves answered 0, %ld refused, %ld "
                "unexpected (last %d); remover's unexpected answers %ld (last %d); parameter files left by a "
                "removal %ld, parameter files of an earlier job in a new one %ld",
                kind == RacingSave::kParameters ? "parameter saves" : "saves with schedule lines", seconds,
                race->creations, race->removals, race->saves, race->refused, race->saveUnexpected,
                race->lastSaveUnexpected, race->removerUnexpected, race->lastRemoverUnexpected, race->orphans,
                race->inherited);
    if (kind == RacingSave::kSchedule)
        std::printf("; files and lines left by a removal %ld (job files back %ld, of them without their schedule "
                    "line %ld; schedule lines without the job file %ld)",
                    race->left, race->back, race->backWithoutLine, race->linesWithoutJob);
    std::printf("; hangs %ld\n", figures.hangs);
    std::fflush(stdout);
    // What the race leaves of its job goes before the next scenario.
    Agent agent(data);
    agent.Remove(name);
    return figures;
}

void MeasureRemovalRaces(const std::string& data, BenchGoals& goals)
{
    const RaceFigures parameters = RemovalRace(RacingSave::kParameters, data, 5);
    goals.CountAtMost("parameter files left by a removal", parameters.orphans, 0);
    goals.CountAtMost("earlier parameter files in a new job", parameters.inherited, 0);
    const RaceFigures schedule = RemovalRace(RacingSave::kSchedule, data, 5);
    goals.CountAtMost("files and lines left by a removal racing saves", schedule.left, 0);
    goals.CountAtMost("jobs back without their schedule line", schedule.backWithoutLine, 0);
    goals.CountAtMost("schedule lines of a removed job", schedule.linesWithoutJob, 0);
    goals.CountAtMost("removal races: hangs", parameters.hangs + schedule.hangs, 0);
    goals.CountAtMost("removal races: unexpected answers", parameters.unexpected + schedule.unexpected, 0);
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
    kSaveChurned,
    kChurn,
    kConfigCopy,
    kOps
};
const char* const kOpNames[kOps] = {"save of the shared job", "save of its own job", "creation of one name",
                                    "creation of a new name", "parameter save", "configuration save",
                                    "configuration load", "job list", "save of the churned job",
                                    "removal and creation", "configuration copy"};
const int kWeights[kOps] = {3, 2, 1, 1, 2, 1, 2, 1, 2, 1, 1};
// The job that one process removes and creates again while the others save
// it; its GUID tells its generation.
const char* const kChurned = "Churned";
constexpr int kChurner = 0;
constexpr int kMaxGenerations = 1 << 16;
const char* const kGenerationPrefix = "22222222-0000-0000-0000-";

std::string GenerationGuid(int generation)
{
    char text[16];
    std::snprintf(text, sizeof text, "%012d", generation);
    return kGenerationPrefix + std::string(text);
}
// The generation of a churned job's id, -1 for another.
int GenerationOf(const std::string& jobId)
{
    const size_t at = jobId.rfind(':');
    if (at == std::string::npos || jobId.compare(at + 1, std::strlen(kGenerationPrefix), kGenerationPrefix) != 0)
        return -1;
    const long n = CounterOf(jobId.substr(at + 1 + std::strlen(kGenerationPrefix)));
    return n >= 0 && n < kMaxGenerations ? static_cast<int>(n) : -1;
}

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
    long listsEnded = 0;       // job lists that a removal ended (-602)
    long lockFailures = 0;     // answers carrying 60/8377
    long certificateMisses = 0;  // AgentCertificate.pem not VAZurar.xml's after a copy's save
    long churnedUnknown = 0;   // saves of the churned job answered 0 without its generation
    int sameTried = 0, newTried = 0;
    int sameName[kMaxNames];  // the round of each creation of one name
    signed char sameAnswer[kMaxNames];
    signed char newAnswer[kMaxNames];
};

struct StressRecord
{
    std::atomic<int> sameRound{0};
    std::atomic<int> generation{0};  // of the churned job
    std::atomic<long> churnedSaves[kMaxGenerations] = {};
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

// The key pair that named copies of the configuration are saved with
// (made once: a key pair takes seconds to make).
struct KeyPair
{
    std::shared_ptr<X509> certificate;
    std::shared_ptr<EVP_PKEY> key;
};

KeyPair OtherKeyPair(Agent& agent)
{
    agentdata__VAZurarConfiguration other(&agent.proxy, &agent.info);
    other.generateSecrets();
    return {std::shared_ptr<X509>(other.AgentCertificate(), X509_free),
            std::shared_ptr<EVP_PKEY>(other.PrivateKey(), EVP_PKEY_free)};
}

// One operation of the stress by process p; its answer.
int StressOperation(Op op, int p, Agent& agent, ProcessRecord& me, StressRecord& all, std::mt19937& random,
                    const KeyPair& copyKeys)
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
    {
        const int which = static_cast<int>(random() % 3);
        const std::string name = which == 0 ? "Shared" : which == 1 ? OwnName(p) : kChurned;
        const int answer = CodeOf([&] {
            std::unique_ptr<agentdata__JobConfig> job = agent.Loaded(name);
            std::vector<agentdata__BackupOptions> options = agent.Backup(*job, static_cast<int>(random() % 120));
            std::string files;
            return job->saveParameters(options, files, false);
        });
        // The churned job may be gone or under creation.
        return name == kChurned && (answer == kCannotLoadJob || answer == kJobDoesNotExist) ? 0 : answer;
    }
    case kChurn:
    {
        const int removed = agent.Remove(kChurned);
        std::unique_ptr<LocalJob> job = agent.Fill(std::make_unique<LocalJob>(), kChurned);
        job->guid = GenerationGuid(++all.generation);
        const int created = CodeOf([&] { return job->save(true, true, false); });
        return removed != 0 ? removed : created;
    }
    case kSaveChurned:
    {
        int generation = -1;
        const int answer = CodeOf([&] {
            std::unique_ptr<agentdata__JobConfig> job = agent.Loaded(kChurned);
            generation = GenerationOf(job->jobId);
            job->description = std::to_string(CounterOf(job->description) + 1);
            if (!job->schedule.empty() && random() % 2)
                job->schedule[0].cycle.hour = static_cast<int>(random() % 24);
            return job->save(true, false, false);
        });
        if (answer == 0 && generation >= 0)
            ++all.churnedSaves[generation];
        else if (answer == 0)
            ++me.churnedUnknown;
        return Refused(answer) ? 0 : answer;
    }
    case kConfigCopy:
    {
        // A named copy with a key pair of its own: the certificate file
        // stays the default file's.
        const int answer = CodeOf([&] {
            agentdata__VAZurarConfiguration configuration(&agent.proxy, &agent.info);
            std::string signature;
            if (const int loaded = configuration.load(signature, true, ""); loaded != 0)
                return loaded;
            configuration.AgentCertificate(copyKeys.certificate.get());
            configuration.PrivateKey(copyKeys.key.get());
            return configuration.save(signature, true, "VAZurarCopy.xml");
        });
        if (answer == 0)
            me.certificateMisses += CodeOf([&] { return CertificateAgrees(agent, agent.info.getAgentDataDir()) ? 0 : 1; }) != 0;
        return answer;
    }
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
        // A job file removed between the list's search and its read ends
        // the list (-602): the churned job's removal.
        if (answer == kJobDoesNotExist)
        {
            ++me.listsEnded;
            return 0;
        }
        for (const std::string& name : expected)
            if (!Contains(listed, name) && ++me.listMisses <= 3)
                std::fprintf(stderr, "a job list (answer %d, %zu jobs) lacks %s\n", answer, listed.size(),
                             name.c_str());
        return answer;
    }
    default:
        return 0;
    }
}

[[noreturn]] void StressProcess(int p, const std::string& data, StressRecord& all, double endMs,
                                const KeyPair& copyKeys)
{
    ProcessRecord& me = all.processes[p];
    std::mt19937 random(7919u * static_cast<unsigned>(p) + 1);
    std::discrete_distribution<int> pick(std::begin(kWeights), std::end(kWeights));
    while (NowMs() < endMs)
    {
        Op op = static_cast<Op>(pick(random));
        // One process removes and creates the churned job; the others save it.
        if (op == kChurn && p != kChurner)
            op = kSaveChurned;
        me.current = op;
        const double t0 = NowMs();
        // A context of its own for each operation: what it allocates goes with it.
        Agent agent(data);
        const int answer = StressOperation(op, p, agent, me, all, random, copyKeys);
        me.slowestMs[op] = std::max(me.slowestMs[op], NowMs() - t0);
        me.current = -1;
        ++me.done[op];
        me.lockFailures += answer == kLockFailure;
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
    long lockFailures = -1, leftovers = -1, certificateMisses = -1;
};

StressFigures Stress(const std::string& data, int seconds, std::atomic<long>& loggedLockFailures)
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
    {
        std::unique_ptr<LocalJob> churned = agent.Fill(std::make_unique<LocalJob>(), kChurned);
        churned->guid = GenerationGuid(0);
        if (churned->save(true, true, false) != 0)
            throw std::runtime_error("cannot create the churned job");
    }
    const long loggedBefore = loggedLockFailures;
    const KeyPair copyKeys = OtherKeyPair(agent);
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
                StressProcess(p, data, all, end, copyKeys);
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
    long sharedSaves = 0, configSaves = 0, listMisses = 0, listsEnded = 0, unexpected = crashed;
    long lockFailures = loggedLockFailures - loggedBefore, certificateMisses = 0, churnedUnknown = 0;
    long done[kOps] = {}, failed[kOps] = {};
    double slowest[kOps] = {};
    int lastFailure[kOps] = {};
    for (const ProcessRecord& r : all.processes)
    {
        sharedSaves += r.sharedSaves;
        configSaves += r.configSaves;
        listMisses += r.listMisses;
        listsEnded += r.listsEnded;
        lockFailures += r.lockFailures;
        certificateMisses += r.certificateMisses;
        churnedUnknown += r.churnedUnknown;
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
    // The churned job as its last generation: its counter against the saves
    // of that generation answered 0.
    long lostChurned = 1, churnedCounter = -1;
    int generation = -1;
    CodeOf([&] {
        std::unique_ptr<agentdata__JobConfig> job = agent.Loaded(kChurned);
        generation = GenerationOf(job->jobId);
        churnedCounter = CounterOf(job->description);
        if (generation >= 0)
            lostChurned = std::labs(churnedCounter - all.churnedSaves[generation]);
        return 0;
    });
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
    figures.lost = lostShared + lostOwn + lostChurned + lostConfig + twice + unlisted + uncreated + listMisses;
    figures.unexpected = unexpected;
    figures.lockFailures = lockFailures;
    // After the one job list above: what went wrong is left.
    const Leftovers left = LeftoversIn(data, agent.info);
    figures.leftovers = left.total();
    certificateMisses += CodeOf([&] { return CertificateAgrees(agent, data) ? 0 : 1; }) != 0;
    figures.certificateMisses = certificateMisses;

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
    std::printf("lost updates %ld: shared job %ld, own jobs %ld, churned job %ld (generation %d of %d, counter %ld; "
                "%ld saves answered 0 without a generation), configuration %ld, one name created twice %ld, "
                "created but not listed %ld, listed but not created %ld, complete jobs missing from lists %ld; "
                "deadlocks %ld; unexpected answers %ld (processes that failed %ld)\n",
                figures.lost, lostShared, lostOwn, lostChurned, generation, all.generation.load(), churnedCounter,
                churnedUnknown, lostConfig, twice, unlisted, uncreated, listMisses, figures.deadlocks,
                figures.unexpected, crashed);
    std::printf("lock failures %ld (answers 60/8377 and logged 60/9487); left after one job list %ld (unregistered "
                "job files %ld, temporary files %ld, parameter files without their job %ld, schedule lines without "
                "their job %ld); certificate file not the configuration's %ld; job lists ended by a removal (-602, "
                "not counted) %ld\n",
                lockFailures, figures.leftovers, left.unregistered, left.temporaries, left.parameters, left.lines,
                certificateMisses, listsEnded);
    std::fflush(stdout);
    return figures;
}

// ---- Setup --------------------------------------------------------------------

// The settings that reach the simulated vault on port.
agentdata__VaultSettings SettingsOf(int port)
{
    agentdata__VaultSettings settings;
    settings.networkAddresses = {"127.0.0.1"};
    settings.ports = {port};
    settings.account = "acme";
    settings.username = "backup";
    settings.password = kPassword;
    settings.vaultComputerId = kCid;
    settings.vaultGuid = kVaultId;
    return settings;
}

// The data folder: a global configuration with the vault in slot 0, an empty
// schedule, the agent configuration with its key pair, and the job "Other".
void MakeDataFolder(const std::string& data, int port)
{
    Agent agent(data);
    VTaskData global(agent.info.globalConfigFile(), true);
    if (global.SaveToFile("") <= 0)
        throw std::runtime_error("cannot write the global configuration");
    agentdata__VaultSettings settings = SettingsOf(port);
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

// ---- A takeover while saves of its files go on ---------------------------------

// A scenario's own data folder (its vault's port set at its connection) and
// its vault's state folder.
void DataFolderOfItsOwn(const std::string& data, const std::string& state)
{
    fs::create_directory(data);
    fs::create_directory(state);
    MakeDataFolder(data, 1);
}

// The counters of the vault's copies: far above what local saves reach.
constexpr long kVaultMark = 1000000;
const char* const kTakeoverTid = "t0000000-0000-0000-0000-000000000001";

// The computer's files on the vault: the local job and configuration with
// their counters at kVaultMark, the local schedule with a line of a job only
// the vault has, a global configuration with the vault in slot 3.
struct VaultCopies
{
    std::string job, configuration, schedule, global;
};

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

VaultCopies TakeoverFiles(const std::string& data)
{
    Agent agent(data);
    if (agent.Fill(std::make_unique<LocalJob>(), "Daily")->save(true, true, false) != 0)
        throw std::runtime_error("cannot create the job Daily");
    VaultCopies copies;
    for (const long counter : {kVaultMark, 0L})
    {
        std::unique_ptr<agentdata__JobConfig> job = agent.Stored("Daily");
        job->description = std::to_string(counter);
        if (job->save(true, false, false) != 0)
            throw std::runtime_error("cannot save the job Daily");
        if (counter == kVaultMark)
            copies.job = Bytes(DataPath(data, "Daily.tqc"));
    }
    copies.schedule = Bytes(DataPath(data, "Schedule.Cfg"));
    const size_t at = copies.schedule.find(" TQ backup Daily ");
    if (at == std::string::npos)
        throw std::runtime_error("the job Daily has no schedule line");
    const size_t begin = copies.schedule.rfind('\n', at) + 1;
    std::string line = copies.schedule.substr(begin, copies.schedule.find('\n', at) + 1 - begin);
    line.replace(at - begin, std::strlen(" TQ backup Daily "), " TQ backup VaultOnly ");
    copies.schedule += line;
    agentdata__VAZurarConfiguration configuration(&agent.proxy, &agent.info);
    std::string signature;
    if (configuration.load(signature, true, "") != 0)
        throw std::runtime_error("the configuration does not load");
    configuration.defaultNotificationRetryAttempts = kVaultMark;
    std::ostringstream text;
    text << configuration;
    copies.configuration = text.str();
    VTaskData global("");
    global.SetString(10303, kVaultId);
    global.SetString(10313, "vc-3");
    global.SetString(10063, "acme");
    global.SetString(10073, "backup");
    global.SetString(10023, "10.0.0.3");
    if (global.SaveToBuffer(copies.global) <= 0)
        throw std::runtime_error("cannot write the vault's global configuration");
    return copies;
}

// Saves counted by what they read: answered 0 after reading the vault's
// copy (a counter from kVaultMark on) or a local file; refused; others.
struct CountedSaves
{
    long vault = 0, local = 0, refused = 0, unexpected = 0;
    int lastUnexpected = 0;
    void Count(int answer, long read)
    {
        if (answer == 0)
            ++(read >= kVaultMark ? vault : local);
        else if (Refused(answer))
            ++refused;
        else
        {
            ++unexpected;
            lastUnexpected = answer;
        }
    }
};

// A save of job name that adds one to its counter (the description) and
// moves its first schedule line an hour on; the counter it read to *read.
int SaveNextCount(Agent& agent, const std::string& name, long* read)
{
    return CodeOf([&] {
        std::unique_ptr<agentdata__JobConfig> job = agent.Loaded(name);
        *read = CounterOf(job->description);
        job->description = std::to_string(*read + 1);
        if (!job->schedule.empty())
            job->schedule[0].cycle.hour = (job->schedule[0].cycle.hour + 1) % 24;
        return job->save(true, false, false);
    });
}

// What the processes of the takeover counted, in memory they share.
struct TakeoverRecord
{
    std::atomic<bool> stop{false};
    CountedSaves saves[2];  // of the job, of the configuration
    int takeover = INT_MIN;
    double takeoverMs = 0;
};

// Process which (0: the job, 1: the configuration) loops read, add one, save.
[[noreturn]] void TakeoverSaver(int which, const std::string& data, TakeoverRecord& record)
{
    while (!record.stop)
    {
        Agent agent(data);
        long read = -1;
        const int answer = CodeOf([&] {
            if (which == 0)
                return SaveNextCount(agent, "Daily", &read);
            agentdata__VAZurarConfiguration configuration(&agent.proxy, &agent.info);
            std::string signature;
            if (const int loaded = configuration.load(signature, true, ""); loaded != 0)
                return loaded;
            read = configuration.defaultNotificationRetryAttempts;
            ++configuration.defaultNotificationRetryAttempts;
            return configuration.save(signature, false, "");
        });
        record.saves[which].Count(answer, read);
    }
    _exit(0);
}

// The computer's takeover in data (its own folder) from a simulated vault
// that holds the computer's copies, while one process saves the job and
// another the configuration: every save answered 0 after it read the
// vault's copy is in the file at the end (the counter is the copy's plus
// those saves), so none is lost to the takeover and no save of the file as
// it was before replaced the vault's copy; the schedule file keeps the line
// only the vault's copy has.
void TakeoverDuringSaves(const std::string& data, const std::string& state, const std::string& keys,
                         BenchGoals& goals)
{
    DataFolderOfItsOwn(data, state);
    const VaultCopies copies = TakeoverFiles(data);
    prs_setdatadir(data);
    VaultProcess vault(state, keys, [&copies](vaultsim::Vault& v) {
        v.AddTask(kCid, kTakeoverTid, "Daily");
        v.PutFile(kCid, kTakeoverTid, "Daily.tqc", copies.job);
        v.PutFile(kCid, "", "Global.tqc", copies.global);
        v.PutFile(kCid, "", "VAZurar.xml", copies.configuration);
        v.PutFile(kCid, "", "Schedule.Cfg", copies.schedule);
    });
    if (vault.port <= 0)
        throw std::runtime_error("the simulated vault of the takeover does not serve");
    const Shared<TakeoverRecord> record;
    std::vector<pid_t> pids;
    for (int which = 0; which < 2; ++which)
        pids.push_back(Fork([&, which] { TakeoverSaver(which, data, *record); }));
    const int port = vault.port;
    pids.push_back(Fork([&] {
        usleep(300 * 1000);
        Agent agent(data);
        agentdata__VaultSettings settings = SettingsOf(port);
        const double start = NowMs();
        record->takeover = CodeOf([&] {
            zoze::VaultConnection connection(&agent.info);
            connection.initialize(&settings);
            connection.connect();
            ComputerInfo_t computer;
            computer.m_computerIdString = kCid;
            computer.m_nodeName = "bench-host";
            connection.reregisterComputer(computer);
            return 0;
        });
        record->takeoverMs = NowMs() - start;
        usleep(300 * 1000);
        record->stop = true;
    }));
    long failed = 0;
    const long hangs = EndOrKill(pids, NowMs() + 30000, &failed, [](size_t i) {
        return std::string(i == 0 ? "saving the job" : i == 1 ? "saving the configuration" : "of the takeover");
    });
    record->stop = true;

    Agent agent(data);
    long job = -1, configuration = -1;
    CodeOf([&] {
        job = CounterOf(agent.Loaded("Daily")->description);
        return 0;
    });
    CodeOf([&] {
        agentdata__VAZurarConfiguration document(&agent.proxy, &agent.info);
        std::string signature;
        if (document.load(signature, true, "") == 0)
            configuration = document.defaultNotificationRetryAttempts;
        return 0;
    });
    // A counter below the copy's: a save of the older file replaced the
    // copy (one file lost); else the saves of the copy it lacks.
    const auto lost = [](long counter, long saves) {
        return counter < kVaultMark ? 1 : std::labs(counter - kVaultMark - saves);
    };
    const CountedSaves& jobSaves = record->saves[0];
    const CountedSaves& configurationSaves = record->saves[1];
    const long lostJob = lost(job, jobSaves.vault);
    const long lostConfiguration = lost(configuration, configurationSaves.vault);
    const long lostLine = LinesOf(data, "VaultOnly") == 0;
    const long unexpected = failed + jobSaves.unexpected + configurationSaves.unexpected;
    std::printf("takeover during saves: answer %d in %.0f ms; job saves answered 0 %ld (%ld of the vault's copy), "
                "refused %ld, unexpected %ld (last %d), counter %ld (lost %ld); configuration saves answered 0 %ld "
                "(%ld of the vault's copy), refused %ld, unexpected %ld (last %d), counter %ld (lost %ld); the "
                "vault's schedule line %s; hangs %ld\n",
                record->takeover, record->takeoverMs, jobSaves.vault + jobSaves.local, jobSaves.vault,
                jobSaves.refused, jobSaves.unexpected, jobSaves.lastUnexpected, job, lostJob,
                configurationSaves.vault + configurationSaves.local, configurationSaves.vault,
                configurationSaves.refused, configurationSaves.unexpected, configurationSaves.lastUnexpected,
                configuration, lostConfiguration,
                lostLine ? "lost" : "kept", hangs);
    std::fflush(stdout);
    if (record->takeover != 0)
        goals.Missing("takeover during saves");
    else
        goals.CountAtMost("files and saves lost in a takeover during saves", lostJob + lostConfiguration + lostLine,
                          0);
    goals.CountAtMost("takeover during saves: hangs", hangs, 0);
    goals.CountAtMost("takeover during saves: unexpected answers", unexpected, 0);
}

// ---- A job download while its name is created and saved ----------------------

// The download's resynchronisation: the vault answers its last call this
// late, so that the placement's time is known to the racing creations.
constexpr int kResyncMs = 300;
constexpr int kDownloadRounds = 8;
const char* const kDownloadHost = "bench-host";
const char* const kVaultJobGuid = "33333333-0000-0000-0000-000000000001";

std::string DownloadTask(int round)
{
    return "Dl" + std::to_string(round);
}
std::string DownloadTid(int round)
{
    char text[48];
    std::snprintf(text, sizeof text, "d0000000-0000-0000-0000-%012d", round);
    return text;
}
std::string DownloadedName(int round)
{
    TaskInfo_t task;
    task.m_taskName = DownloadTask(round);
    task.m_computerIdString = kCid;
    return zoze::VaultConnection::localJobName(task, kDownloadHost);
}

// What a round's processes counted, in memory shared with the vault's
// process too.
struct DownloadRound
{
    std::atomic<bool> stop{false};
    std::atomic<double> resyncAt{0};  // when the vault answers the resynchronisation
    int download = INT_MIN;
    double downloadEnd = 0;
    long notInPlace = 0;  // the download answered 0, its file was not there
    int creation[2] = {INT_MIN, INT_MIN};
    long creationUnexpected[2] = {};
    CountedSaves saves[2];
};

struct DownloadRecord
{
    std::atomic<int> round{-1};
    DownloadRound rounds[kDownloadRounds];
};

// The owner name (key 216) and job GUID of the job file of name; empty when
// it does not load.
std::pair<std::string, std::string> OwnerAndGuid(Agent& agent, const std::string& name)
{
    std::pair<std::string, std::string> keys;
    CodeOf([&] {
        std::unique_ptr<VTaskData> file(agent.info.loadConfigFromFile(agent.info.jobConfigFile(name)));
        if (file)
        {
            file->GetString(jobs::key::OWNER_JOB_NAME, keys.first);
            file->GetString(jobs::key::JOB_GUID, keys.second);
        }
        return 0;
    });
    return keys;
}

// Process p of a round: from the time given on, the creation of the
// download's local name (registered locally) until it answers 0 or -614,
// then loads and saves of it (read, add one, save) until the round stops.
[[noreturn]] void DownloadRacer(int p, int round, double afterResyncMs, const std::string& data, DownloadRound& rec)
{
    const std::string name = DownloadedName(round);
    {
        Agent agent(data);
        std::unique_ptr<LocalJob> job = agent.Fill(std::make_unique<LocalJob>(), name);
        job->wait = 20;
        job->guid = "44444444-0000-0000-0000-00000000000" + std::to_string(p);
        while (rec.resyncAt == 0 && !rec.stop)
            usleep(100);
        const double at = rec.resyncAt + afterResyncMs;
        while (NowMs() < at - 1 && !rec.stop)
            usleep(200);
        while (NowMs() < at && !rec.stop)
        {
        }
        for (;;)
        {
            rec.creation[p] = CodeOf([&] { return job->save(true, true, false); });
            if (rec.creation[p] == 0 || rec.creation[p] == kJobExists || rec.stop)
                break;
            ++rec.creationUnexpected[p];
            usleep(1000);
        }
    }
    while (!rec.stop)
    {
        Agent agent(data);
        long read = -1;
        const int answer = SaveNextCount(agent, name, &read);
        rec.saves[p].Count(answer, read);
    }
    _exit(0);
}

// The vault's job download of a computer's task while two processes create
// a job of its local name and then save it, in rounds whose creations start
// before the download's placement, after it, and close to it on either
// side. The vault's job file carries its counter at kVaultMark, a created
// job's starts at 0. A download answered 0: its file in place right after
// it, and at the end the vault's (owner name, counter the mark plus the saves
// answered 0 that read it); else it answers -614 and the created job stays
// with its saves. Counted: files lost to a save, saves lost to the download,
// hangs, unexpected answers.
void DownloadDuringSaves(const std::string& data, const std::string& state, const std::string& keys,
                         BenchGoals& goals)
{
    DataFolderOfItsOwn(data, state);
    std::string vaultJob;
    {
        Agent agent(data);
        std::unique_ptr<LocalJob> job = agent.Fill(std::make_unique<LocalJob>(), "VaultSource");
        job->guid = kVaultJobGuid;
        job->description = std::to_string(kVaultMark);
        if (job->save(true, true, false) != 0)
            throw std::runtime_error("cannot create the job VaultSource");
        vaultJob = Bytes(DataPath(data, "VaultSource.tqc"));
    }
    prs_setdatadir(data);
    const Shared<DownloadRecord> record;
    DownloadRecord* shared = &*record;
    VaultProcess vault(
        state, keys,
        [&vaultJob](vaultsim::Vault& v) {
            for (int round = 0; round < kDownloadRounds; ++round)
            {
                v.AddTask(kCid, DownloadTid(round), DownloadTask(round));
                v.PutFile(kCid, DownloadTid(round), DownloadTask(round) + ".tqc", vaultJob);
                v.AddSafeset(kCid, DownloadTid(round), 1);
            }
        },
        [shared](const std::string& line) {
            if (line.find(": Catalogs") == std::string::npos)
                return;
            if (const int round = shared->round; round >= 0)
            {
                double none = 0;
                shared->rounds[round].resyncAt.compare_exchange_strong(none, NowMs() + kResyncMs);
            }
            usleep(kResyncMs * 1000);
        });
    if (vault.port <= 0)
        throw std::runtime_error("the simulated vault of the download does not serve");
    const int port = vault.port;

    // When the creations start against the placement: well before it (during
    // the resynchronisation) and well after it, then close to it on either
    // side (the placement's lag after the vault's answer measured by the
    // rounds that placed).
    const double offsets[kDownloadRounds] = {-kResyncMs / 2.0, 60, -1.5, 1, -0.8, 0.5, -0.3, 0.2};
    double lag = -1;
    long hangs = 0, failed = 0, unexpected = 0, filesLost = 0, savesLost = 0;
    long placedFirst = 0, createdFirst = 0, created = 0, vaultSaves = 0, localSaves = 0, refused = 0;
    int lastUnexpected = 0;
    std::string rounds;
    for (int round = 0; round < kDownloadRounds; ++round)
    {
        DownloadRound& rec = record->rounds[round];
        record->round = round;
        const double afterResync = std::max(0.0, lag) + offsets[round];
        std::vector<pid_t> pids;
        for (int p = 0; p < 2; ++p)
            pids.push_back(Fork([&, p] { DownloadRacer(p, round, afterResync + p * 0.4, data, rec); }));
        pids.push_back(Fork([&] {
            Agent agent(data);
            agentdata__VaultSettings settings = SettingsOf(port);
            agentdata__VaultComputer computer;
            computer.computerId = kCid;
            computer.hostName = kDownloadHost;
            rec.download = CodeOf([&] {
                zoze::VaultConnection connection(&agent.info);
                connection.initialize(&settings);
                connection.connect();
                connection.downloadJobForComputer(kCid, computer, DownloadTask(round), 0);
                rec.downloadEnd = NowMs();
                return 0;
            });
            if (rec.downloadEnd == 0)
                rec.downloadEnd = NowMs();
            if (rec.download == 0)
                rec.notInPlace = OwnerAndGuid(agent, DownloadedName(round)).first != DownloadTask(round);
            usleep(200 * 1000);
            rec.stop = true;
        }));
        hangs += EndOrKill(pids, NowMs() + 20000, &failed, [round](size_t i) {
            return (i < 2 ? "creating and saving" : "downloading") + std::string(" in download round ") +
                   std::to_string(round);
        });
        rec.stop = true;

        // What the file holds at the end.
        const std::string name = DownloadedName(round);
        Agent agent(data);
        long counter = -1;
        CodeOf([&] {
            counter = CounterOf(agent.Loaded(name)->description);
            return 0;
        });
        const auto [owner, guid] = OwnerAndGuid(agent, name);
        const bool vaults = owner == DownloadTask(round) && guid == kVaultJobGuid && counter >= kVaultMark;
        const bool createds = owner.empty() && guid.starts_with("44444444-") && counter >= 0 && counter < kVaultMark;
        long madeHere = 0, vaultRead = 0, localRead = 0;
        for (int p = 0; p < 2; ++p)
        {
            madeHere += rec.creation[p] == 0;
            const CountedSaves& saves = rec.saves[p];
            vaultRead += saves.vault;
            localRead += saves.local;
            refused += saves.refused;
            unexpected += rec.creationUnexpected[p] + saves.unexpected;
            if (saves.unexpected)
                lastUnexpected = saves.lastUnexpected;
            if (rec.creation[p] != 0 && rec.creation[p] != kJobExists)
            {
                ++unexpected;
                lastUnexpected = rec.creation[p];
            }
        }
        created += madeHere;
        vaultSaves += vaultRead;
        localSaves += localRead;
        long lostFiles = 0, lostSaves = 0;
        if (rec.download == 0)
        {
            ++placedFirst;
            // Its file right after it, and at the end with every save of it
            // (a file replaced is one file lost, whatever its counter).
            lostFiles = rec.notInPlace || !vaults ? 1 : std::labs(counter - kVaultMark - vaultRead);
            // A creation answered 0 too: one of the two replaced the other.
            if (vaults && madeHere > 0)
                lostSaves = madeHere + localRead;
            if (lag < 0 || rec.downloadEnd - rec.resyncAt < lag)
                lag = rec.downloadEnd - rec.resyncAt;
        }
        else if (rec.download == kJobExists)
        {
            ++createdFirst;
            // The created job with its saves; a save of the vault's file:
            // it was placed after all, and then replaced.
            lostSaves = createds ? std::labs(counter - localRead) : 1 + localRead;
            lostFiles = vaultRead > 0;
            if (madeHere == 0)
                ++unexpected;
        }
        else
        {
            ++unexpected;
            lastUnexpected = rec.download;
        }
        filesLost += lostFiles;
        savesLost += lostSaves;
        char text[96];
        std::snprintf(text, sizeof text, "%s%+.1f ms: %d/%d,%d%s", rounds.empty() ? "" : "; ", offsets[round],
                      rec.download, rec.creation[0], rec.creation[1], lostFiles + lostSaves ? " LOST" : "");
        rounds += text;
    }
    record->round = -1;
    std::printf("job download during saves: %d rounds, the download placed first %ld, a creation first %ld "
                "(resynchronisation %d ms, placement %.1f ms after its answer); creations answered 0 %ld; saves "
                "answered 0 %ld of the vault's file, %ld of a created job, refused %ld; files lost to a save %ld, "
                "saves lost to the download %ld, unexpected %ld (last %d), hangs %ld\n",
                kDownloadRounds, placedFirst, createdFirst, kResyncMs, lag, created, vaultSaves, localSaves, refused,
                filesLost, savesLost, unexpected + failed, lastUnexpected, hangs);
    std::printf("  rounds (creations' start against the placement: download/creations' answers): %s\n",
                rounds.c_str());
    std::fflush(stdout);
    if (placedFirst == 0 || createdFirst == 0)
        goals.Missing("job download during saves: both orders");
    goals.CountAtMost("job download during saves: files lost to a save", filesLost, 0);
    goals.CountAtMost("job download during saves: saves lost to the download", savesLost, 0);
    goals.CountAtMost("job download during saves: hangs", hangs, 0);
    goals.CountAtMost("job download during saves: unexpected answers", unexpected + failed, 0);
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
    const Shared<std::atomic<long>> logged;
    const LockFailureLog log(&*logged);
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
        VaultProcess vault(folder.state, folder.keys, HoldCreations);
        if (vault.port <= 0)
            throw std::runtime_error("the simulated vault does not serve");
        MakeDataFolder(folder.data, vault.port);
        MeasureOverlaps(folder.data, vault.holdFd, goals);
        LoadsDuringCreation(folder.data, goals);
        MeasureRemovalRaces(folder.data, goals);
        const StressFigures stress = Stress(folder.data, seconds, *logged);
        goals.CountAtMost("stress lost updates", stress.lost, 0);
        goals.CountAtMost("deadlocks", stress.deadlocks, 0);
        goals.CountAtMost("unexpected answers", stress.unexpected, 0);
        goals.CountAtMost("lock failures", stress.lockFailures, 0);
        goals.CountAtMost("left after one job list", stress.leftovers, 0);
        goals.CountAtMost("certificate file not the configuration's", stress.certificateMisses, 0);
        TakeoverDuringSaves(folder.root + "/takeover", folder.root + "/takeover-vault", folder.keys, goals);
        DownloadDuringSaves(folder.root + "/download", folder.root + "/download-vault", folder.keys, goals);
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
