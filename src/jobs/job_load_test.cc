// Reading job files: the summary, the job type and the load, over job files
// written by hand in the keyed file's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "agent/agent_info.h"
#include "agent/vault_slots.h"
#include "agentbase/code_of_test.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "jobs/job_config.h"
#include "jobs/job_file_text_test.h"
#include "platform/ccl/encoding.h"
#include "platform/ccl/signature.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"

namespace {

using agentbasetest::CodeOf;
using jobtest::JobFile;

// kGuid is the job guid the rows register, so a registered job is expected to load with the id
// "Daily:" followed by it. The rows write kNullGuid to mark a file no vault registered; those rows
// expect no id, a job that is not native, and BAD_JOB_FORMAT.
const std::string kGuid = "11111111-2222-3333-4444-555555555555";
const std::string kNullGuid = "00000000-0000-0000-0000-000000000000";

// An environment over a data directory whose global configuration holds
// the vault "VC0" in slot 0, stored for the computer "stored-host".
class JobLoadTest : public ::testing::Test
{
protected:
    // Writes the global configuration into the temporary directory before each test. The summaries
    // and loads expect "stored-host" as the computer of any job whose vault is VC0, and that name
    // comes only from this slot.
    void SetUp() override
    {
        VTaskData global(dir_ / "Global.tqc", true);
        // The slot number is added to the base key, so "+ 0" writes slot 0; the computer name
        // below uses the same offset so the two values belong to one slot.
        global.SetString(zoze::vault_slots::kVaultComputerId + 0, "VC0");
        global.SetString(zoze::vault_slots::kComputerName + 0, "stored-host");
        global.SetVersion(920);
        // The save is expected to return a positive count. ASSERT stops SetUp here so no test runs
        // without the global file.
        ASSERT_GT(global.SaveToFile(""), 0);
    }

    // Resets a fresh summary against proxy_ and has loadJobInfo fill it from the given file, which
    // may be null, and from the global slots that info_ reads. The call is expected to return 0.
    // Calls that must throw go through CodeOf instead, not through this helper.
    agentdata__JobInfo Summary(const std::string &name, VTaskData *file)
    {
        agentdata__JobInfo info;
        // soap_default gives the members their reset values, which the unregistered row expects
        // for every member the load leaves alone.
        info.soap_default(&proxy_);
        EXPECT_EQ(agentdata__JobConfig::loadJobInfo(name, info, file, &info_), 0);
        return info;
    }

    // Members are built in declaration order, so dir_ must stay declared before info_: info_ is
    // built from dir_'s path with a trailing "/".
    clienttest::TempDir dir_;
    zoze::AgentInfo info_{dir_.path() + "/", nullptr};
    // proxy_ is handed to every soap_default call in these tests, including those for sources
    // pushed onto a job.
    vazurar_notificationProxy proxy_;
};

// Maps the hand-written job keys to a job type. A true 1035 makes a file job an NFS job, and a
// plug-in name in 14 wins over 1035 when that plug-in has a job type. BMR has no job type, so it
// falls back to the file rules, where 1035 still gives NFS_FILE. A plug-in name the types do not
// know gives LOCAL_FILE, and so does an empty file.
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
        // PrintToString puts the row's lines in the failure message, since the rows carry no
        // labels.
        EXPECT_EQ(agentdata__JobConfig::jobTypeOf(&file), row.type) << ::testing::PrintToString(row.lines);
    }
    // Only a missing file gives BAD_JOB_FORMAT. An empty file is still a local file job.
    EXPECT_EQ(agentdata__JobConfig::jobTypeOf(nullptr), JobTypeName::BAD_JOB_FORMAT);
}

// Each row gives the summary members expected from a job file read under the name "Daily". The
// rows show that a job is native only when it is registered, not taken over, and either its
// destination is the slot holding its vault or its destination is no slot at all. The computer
// name comes from the matching slot unless the file names one of its own in 217.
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
    // The guid line is shared by all registered rows, so every registered job id is "Daily:"
    // followed by kGuid.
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
    // Example: in the second row, slot 0 holds VC0 but the file names VC9. The job is therefore
    // not native, and its computer is "far-host" from key 217, not "stored-host".
    for (const Row &row : rows)
    {
        // SCOPED_TRACE adds the row label to every failed expectation inside this iteration.
        SCOPED_TRACE(row.label);
        VTaskData file = JobFile(row.lines);
        // Every row is read under "Daily". A row that expects another name, such as "Theirs",
        // shows the file's key 216 winning over the name passed in, while the id is still built
        // from "Daily".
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
        // None of these rows is a volume image job, and the summary adds custom information only
        // for those, so it stays empty here.
        EXPECT_TRUE(info.customInfo.empty());
    }
}

// A missing file does not throw. The name is kept and the type text becomes the id's suffix, so
// "Lost" gives "Lost:BAD_JOB_FORMAT".
TEST_F(JobLoadTest, SummaryOfAMissingFileOrName)
{
    const agentdata__JobInfo info = Summary("Lost", nullptr);
    EXPECT_EQ(info.name, "Lost");
    EXPECT_EQ(info.typeValue, JobTypeName::BAD_JOB_FORMAT);
    EXPECT_EQ(info.type, "BAD_JOB_FORMAT");
    EXPECT_EQ(info.jobId, "Lost:BAD_JOB_FORMAT");

    // This summary is never reset, because every call on it is expected to throw before it is
    // filled.
    agentdata__JobInfo other;
    VTaskData file = JobFile({});
    // CodeOf returns the status the call raises. An empty name is refused with JOB_NOT_PROVIDED
    // whether a file is given or not.
    EXPECT_EQ(CodeOf([&] { agentdata__JobConfig::loadJobInfo("", other, &file, &info_); }), -Status::JOB_NOT_PROVIDED);
    EXPECT_EQ(CodeOf([&] { agentdata__JobConfig::loadJobInfo("", other, nullptr, &info_); }), -Status::JOB_NOT_PROVIDED);
    std::string argument;
    // A name holding "?" is refused with BAD_PARAMETER_VALUE, and CodeOf also yields the offending
    // name as the exception's argument.
    EXPECT_EQ(CodeOf([&] { agentdata__JobConfig::loadJobInfo("a?b", other, &file, &info_); }, &argument),
              -Status::BAD_PARAMETER_VALUE);
    EXPECT_EQ(argument, "a?b");
}

// A volume image job always carries exactly one ENABLE_SQL_SERVER_AWARENESS pair. It reads "true"
// when 1607 is set and "false" when the key is absent.
TEST_F(JobLoadTest, SummaryOfAVolumeImageJobCarriesItsSqlAwareness)
{
    for (const bool aware : {true, false})
    {
        std::vector<std::string> lines = {"14 S \"VOLUMEIMAGE\"", "211 S \"VC0\"", "212 S \"" + kGuid + "\"",
                                          "1001 S \"Server0:\""};
        // The same lines are used in both passes; only the 1607 line differs.
        if (aware)
            lines.push_back("1607 B \"1\"");
        VTaskData file = JobFile(lines);
        const agentdata__JobInfo info = Summary("Image", &file);
        EXPECT_EQ(info.typeValue, JobTypeName::VOLUMEIMAGE);
        const auto pairs = jobs::GetPairsFromCustomInfo(info.customInfo, "ENABLE_SQL_SERVER_AWARENESS");
        // ASSERT, not EXPECT, because pairs[0] is read on the next line.
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(pairs[0].value, aware ? "true" : "false");
    }
    // Only for a job of this computer.
    VTaskData file = JobFile({"14 S \"VOLUMEIMAGE\"", "211 S \"VC0\"", "212 S \"" + kGuid + "\"",
                              "216 S \"Theirs\"", "1607 B \"1\""});
    EXPECT_TRUE(Summary("Image", &file).customInfo.empty());
}

// ---- The load ---------------------------------------------------------------

// The loaded job as text: identity, every source (type, container,
// selectors, credentials, custom objects, parameters), the job's pairs and
// the members the load sets.
std::string Digest(const agentdata__JobConfig &job)
{
    // Builds one header line, one line per source in the job's order, a "pairs:" line, and a line
    // of processing members followed by the local identifiers. The expected digests in the tests
    // below compare against this exact layout.
    std::ostringstream out;
    out << job.type << (job.nativeJob ? " native" : " foreign") << " name=" << job.name << " id=" << job.jobId
        << " vault=" << job.vaultComputerId << " computer=" << job.computerName << "\n";
    for (const agentdata__JobSource &source : job.sources)
    {
        out << DataSourceType::to_str(source.dataSourceValue);
        const agentdata__ObjectSpec &top = source.topLevelContainer;
        // The top-level container is printed only when it has a name or a display name, so a
        // source without one shows no "top=" at all.
        if (!top.name.empty() || !top.displayName.empty())
            out << " top=" << top.name << "|" << top.displayName << "|" << ObjectType::to_str(top.typeValue)
                << (top.localize ? "|localized" : "");
        // Walks the include list and then the exclude list of the same source. to_selectors turns
        // each list back into the item strings for that source type, so unescaped items appear
        // after " in=" or " ex=".
        for (const auto &[label, list] : {std::pair{" in=", &source.include}, std::pair{" ex=", &source.exclude}})
            for (const std::string &item : agentdata__ObjectSelector::to_selectors(*list, source.dataSourceValue))
                out << label << item;
        // Passwords are printed, so the password test can tell from the digest whether a load read
        // them.
        for (const agentdata__Credentials &c : source.credentials)
            out << " cred=" << CredentialConsumer::to_str(c.consumerValue) << ":"
                << CredentialMethod::to_str(c.methodValue) << ":" << c.username << ":" << c.password << ":"
                << c.domain;
        for (const agentdata__CustomObject &object : source.customInfo)
            out << " custom=" << CustomObjectTypes::to_str(object.objectIdValue);
        for (const agentdata__Pair &pair : source.parameters)
            out << " " << pair.field << "=" << pair.value;
        out << "\n";
    }
    out << "pairs:";
    // ToPairList yields nothing for a custom object that is not a pair list, so objects such as
    // the vSphere application settings add no text to this line.
    for (const agentdata__CustomObject &object : job.customInfo)
        if (const auto list = jobs::ToPairList(object))
            for (const agentdata__Pair &pair : list->entries)
                out << " " << pair.field << "=" << pair.value;
    const agentdata__JobProcessing &p = job.processing;
    // A "*" is printed when allCommonFilters is set, and each listed filter follows with a ";"
    // after it. Example: "a.flt" and "b.flt" print as "filters=a;b;".
    out << "\nto=" << p.destination << " filters=" << (job.allCommonFilters ? "*" : "");
    for (const std::string &filter : job.commonFilters)
        out << filter << ";";
    out << " encoding=" << NameEncodingType::to_str(p.nameEncodingValue) << " prescan-off=" << p.disablePrescan
        << " encryption=" << EncryptionType::to_str(job.encryption.methodValue) << ":" << job.encryption.password
        << " log=" << JobLogLevel::to_str(job.log.levelValue) << " tape=" << job.tape.tapeLabel
        << " verify=" << job.verifyBackupEnabled
        << " ransomware=" << job.ransomwareDetectionParameters.ransomware_detection_enabled
        << " schedule=" << job.scheduleLoaded << "\nlocal=" << job.local.jobGuid << "|" << job.local.vaultGuid
        << "|" << job.local.vaultComputerId << "|" << job.local.buildVersion << "\n";
    // Every row compares this whole string, so a change to the layout above changes every expected
    // digest in the file.
    return out.str();
}

class JobFileLoadTest : public JobLoadTest
{
protected:
    // Resets a job and attaches info_, so the load can reach the global slots and the job file
    // path of a name.
    agentdata__JobConfig Job()
    {
        agentdata__JobConfig job;
        job.soap_default(&proxy_);
        job.AgentInfo(&info_);
        return job;
    }
    // The job of the file, loaded without schedule and passwords.
    std::string Loaded(VTaskData &file, const std::string &name = "Daily")
    {
        agentdata__JobConfig job = Job();
        // The load is expected to return 0. Tests that need a refusal call LoadJobFrom through
        // CodeOf instead.
        EXPECT_EQ(jobs::LoadJobFrom(job, file, name, false, false), 0);
        // The configuration signature is that of the file read.
        EXPECT_EQ(job.Signature(), qvccl::Signature::of(file) + "~");
        return Digest(job);
    }
    std::string Loaded(const std::vector<std::string> &lines, const std::string &name = "Daily")
    {
        // The file is written under dir_ as the name plus ".tqc", so the path a refusal reports is
        // that file.
        VTaskData file = JobFile(lines, dir_ / (name + ".tqc"));
        return Loaded(file, name);
    }
};

// The registered rows share these lines: the guid, the vault VC0, which slot 0 holds, and the UTF8
// name encoding.
const std::string kGuidLine = "212 S \"11111111-2222-3333-4444-555555555555\"";
const std::string kRegistered = "211 S \"VC0\"";
const std::string kUtf8 = "1080 S \"UTF8\"";
// What most jobs load alike: the job's pairs for missing keys, the
// catalogue's file parameters, and the local identifiers.
const std::string kPairs =
    "EnableBandwidthThrottling=true BackupThreadModel=Default RestoreThreadModel=Default SupportLegacyCompression=false";
// These three file parameters are expected on every file source the load builds, including the
// unregistered and taken-over rows.
const std::string kFileParameters = "IgnoreAlternateData=FALSE IgnoreSecurity=FALSE SuppressArchiveBitProcessing=FALSE";
// Holds the job guid, an empty vault guid, VC0 and the build version, as every registered row is
// expected to load them.
const std::string kLocal = "local=11111111-2222-3333-4444-555555555555||VC0|9.41.1020\n";

// Each row writes one job type's keys and compares the whole digest of the loaded job. Keys a row
// leaves out show their defaults in the digest: prescan-off=1, verify=0 and an empty destination.
TEST_F(JobFileLoadTest, EveryJobTypeLoadsToItsMembers)
{
    struct Row
    {
        std::string label;
        std::vector<std::string> lines;
        std::string digest;
    };
    const std::vector<Row> rows = {
        {"local files",
         {"104 S \"unread\"", kRegistered, kGuidLine, R"(1001 S "Server0:")",
          R"(1003 R "\"/home\", \"/etc/a^2Cb\"")", R"(1004 R "\"/home/tmp\"")", kUtf8,
          R"(1081 S "\"a.flt\", \"b.flt\"")", R"(2951 B "1")", R"(3501 S "root")"},
         "LOCAL_FILE native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "LOCAL_FILE in=/home in=/etc/a,b ex=/home/tmp " + kFileParameters + "\n"
         "pairs: " + kPairs + "\n"
         "to=VC0 filters=a;b; encoding=UTF8 prescan-off=0 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
        {"NFS files, listed with plain commas, with retry settings of their own",
         {kRegistered, kGuidLine, R"(1003 R "/srv/a,/srv/b")", R"(1035 B "1")", kUtf8, R"(1491 N "3")",
          R"(1492 N "60")", R"(9941 B "1")"},
         "NFS_FILE native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "NFS_FILE in=/srv/a in=/srv/b " + kFileParameters + "\n"
         "pairs: NumberOfRetries=3 DelayBeforeRetry=60 " + kPairs + "\n"
         "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=1 schedule=NOT_LOADED\n" +
             kLocal},
        {"vault", {R"(14 S "VAULT")", kRegistered, kGuidLine, R"(1003 R "\"VC9/Other\"")", kUtf8},
         "VAULT native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "VAULT in=VC9/Other\n"
         "pairs: " + kPairs + "\n"
         "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
        {"Exchange",
         {R"(14 S "EXCH")", kRegistered, kGuidLine,
          R"(1031 R "\"$EXCH$:/First Group/Store^5E1/box\", \"$EXCH$:/First Group/Store2/x\"")",
          R"(1034 S "/First Group")", kUtf8},
         "EXCH native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "EXCH top=$EXCH$:/First Group/|/First Group|UNKNOWN in=$EXCH$:/First Group/Store^1/box in=$EXCH$:/First Group/Store2/x\n"
         "pairs: " + kPairs + "\n"
         "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
        {"Exchange mailboxes",
         {R"(14 S "EXCHMAPI")", kRegistered, kGuidLine, R"(1003 R "\"$EXCHMAPI$:/Jane/Inbox^5Ex\"")",
          R"(1004 R "\"$EXCHMAPI$:/Jane/Junk\"")", R"(1040 S "/Mailboxes")", R"(1059 N "1")", kUtf8},
         "EXCHMAPI native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "EXCHMAPI top=/Mailboxes||UNKNOWN in=$EXCHMAPI$:/Mailboxes/Jane/Inbox^x ex=$EXCHMAPI$:/Mailboxes/Jane/Junk\n"
         "pairs: " + kPairs + "\n"
         "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
        {"Oracle",
         {R"(14 S "ORACLE")", kRegistered, kGuidLine, kUtf8, R"(1203 B "1")", R"(1204 N "30")",
          R"(12120 S "ORCL")", R"(12130 S "sys")"},
         "ORACLE native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "ORACLE top=ORCL|ORCL|ORACLE_DATABASE cred=ORACLE:PASSWORD:sys::\n"
         "pairs: DeleteOracleArchiveLogs=true NumberOfDaysToKeepArchivedOracleLogs=30 " + kPairs + "\n"
         "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
        {"Oracle without its log settings, thread models and throttling given",
         {R"(14 S "ORACLE")", R"(219 B "0")", kRegistered, kGuidLine, kUtf8, R"(1083 S "Single")",
          R"(1085 B "1")"},
         "ORACLE native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "ORACLE\n"
         "pairs: DeleteOracleArchiveLogs=false NumberOfDaysToKeepArchivedOracleLogs=180 EnableBandwidthThrottling=false BackupThreadModel=Single RestoreThreadModel=Default SupportLegacyCompression=true\n"
         "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
        {"vSphere",
         {R"(14 S "VSPHERE")", kRegistered, kGuidLine, R"(1003 R "\"$VSPHERE$:/dc/vm1\"")", kUtf8, R"(3010 B "1")",
          R"(201000 S "guest")", R"(203000 S "VSS_copy")", R"(213000 S "vm-1")"},
         "VSPHERE native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "VSPHERE in=$VSPHERE$:/dc/vm1 custom=vCenterVMsAppAwareSettings\n"
         "pairs: EnableApplicationAwareness=true " + kPairs + "\n"
         "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=1 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
        // SQL Server jobs keep no items in 1003 (the load reads none for them).
        {"SQL Server",
         {R"(14 S "SQL_2012")", kRegistered, kGuidLine, R"(1003 R "\"/SQLSRV/INST1/db^41\"")", kUtf8,
          R"(3491 S "svc")", R"(3493 S "CORP")", R"(12030 S "sa")"},
         "SQL_2012 native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "SQL_2012 cred=SQL_SERVER:PASSWORD:sa:: cred=LOCAL_SYSTEM:PASSWORD:svc::CORP\n"
         "pairs: " + kPairs + "\n"
         "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
        {"volume image with SQL awareness",
         {R"(14 S "VOLUMEIMAGE")", kRegistered, kGuidLine, kUtf8, R"(1607 B "1")", R"(3491 S "svc")",
          R"(12030 S "sa")"},
         "VOLUMEIMAGE native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "VOLUMEIMAGE cred=SQL_SERVER:PASSWORD:sa:: cred=LOCAL_SYSTEM:PASSWORD:svc::\n"
         "pairs: " + kPairs + "\n"
         "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
        {"volume image without", {R"(14 S "VOLUMEIMAGE")", kRegistered, kGuidLine, kUtf8, R"(12030 S "sa")"},
         "VOLUMEIMAGE native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "VOLUMEIMAGE\n"
         "pairs: " + kPairs + "\n"
         "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
        {"not registered",
         {R"(210 S "00000000-0000-0000-0000-000000000000")", R"(211 S "00000000-0000-0000-0000-000000000000")",
          R"(212 S "00000000-0000-0000-0000-000000000000")", kUtf8},
         " foreign name=Daily id= vault=00000000-0000-0000-0000-000000000000 computer=\n"
         "LOCAL_FILE " + kFileParameters + "\n"
         "pairs: " + kPairs + "\n"
         "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n"
         "local=00000000-0000-0000-0000-000000000000|00000000-0000-0000-0000-000000000000|00000000-0000-0000-0000-000000000000|9.41.1020\n"},
        {"taken over from a vault",
         {kRegistered, kGuidLine, R"(216 S "Theirs")", R"(217 S "owner")", R"(1001 S "Server0:")", kUtf8},
         "LOCAL_FILE foreign name=Theirs id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=owner\n"
         "LOCAL_FILE " + kFileParameters + "\n"
         "pairs: " + kPairs + "\n"
         "to=VC0 filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(Loaded(row.lines), row.digest);
    }
}

// Covers how the item list is split into sources, how escapes are undone, how names are decoded,
// and the "*" filter.
TEST_F(JobFileLoadTest, ListsMarkersAndEncodings)
{
    struct Row
    {
        std::string label;
        std::vector<std::string> lines;
        std::string sources;
    };
    const std::vector<Row> rows = {
        {"markers make whole sources, in marker order, before the main one",
         {kRegistered, kGuidLine, R"(1003 R "\"$TS$:\\.\\*.*\", \"/data\", \"$RSM$:\\.\\*.*\"")", kUtf8},
         "LOCAL_FILE native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "RSM\n"
         "TERMINAL_SERVICES\n"
         "LOCAL_FILE in=/data " + kFileParameters + "\n"
         "pairs: " + kPairs + "\n"
         "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
        {"bare metal wins over the system state",
         {kRegistered, kGuidLine, R"(1029 B "1")", kUtf8, R"(1087 B "1")"},
         "LOCAL_FILE native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "BMR SupportBMRRecovery=1\n"
         "LOCAL_FILE " + kFileParameters + "\n"
         "pairs: " + kPairs + "\n"
         "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
        {"the system state alone", {kRegistered, kGuidLine, R"(1029 B "1")", kUtf8},
         "LOCAL_FILE native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "SYSTEM_STATE\n"
         "LOCAL_FILE " + kFileParameters + "\n"
         "pairs: " + kPairs + "\n"
         "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
        {"escapes and quotes", {kRegistered, kGuidLine, R"(1003 R "\"/a^22b^5Ec\", \"/d, e\", \"/f^2C g\"")", kUtf8},
         "LOCAL_FILE native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "LOCAL_FILE in=/a\"b^c in=/d, e in=/f, g " + kFileParameters + "\n"
         "pairs: " + kPairs + "\n"
         "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
        {"no name encoding: Latin-1 bytes", {kRegistered, kGuidLine, R"(1003 R "\"/caf\xe9\"")"},
         "LOCAL_FILE native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "LOCAL_FILE in=/caf\xC3\xA9 " + kFileParameters + "\n"
         "pairs: " + kPairs + "\n"
         "to= filters= encoding=ANSI prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
        {"all common filters", {kRegistered, kGuidLine, kUtf8, R"(1081 S "\"a.flt\", \"*\"")"},
         "LOCAL_FILE native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 computer=stored-host\n"
         "LOCAL_FILE " + kFileParameters + "\n"
         "pairs: " + kPairs + "\n"
         "to= filters=* encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
             kLocal},
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.label);
        const std::string digest = Loaded(row.lines);
        EXPECT_EQ(digest, row.sources);
    }
}

// Each case starts from a job that already holds one UNC_FILE source. After the refusal it must
// still hold exactly that source.
TEST_F(JobFileLoadTest, RefusedFilesAddNoSource)
{
    // Every refusal is the agent's -610 with the file's path, and the
    // sources the job held stay as they were.
    const auto refused = [&](VTaskData &file) {
        agentdata__JobConfig job = Job();
        job.sources.push_back(agentdata__JobSource());
        job.sources.back().soap_default(&proxy_);
        job.sources.back().dataSourceValue = DataSourceType::UNC_FILE;
        std::string argument;
        EXPECT_EQ(CodeOf([&] { jobs::LoadJobFrom(job, file, "Daily", false, false); }, &argument),
                  -Status::CANNOT_LOAD_JOB_CONFIG);
        EXPECT_EQ(argument, file.GetFileName());
        EXPECT_EQ(job.sources.size(), 1u);
    };
    {
        SCOPED_TRACE("an Exchange job without item");
        // An EXCH job whose 1031 list is empty is refused.
        VTaskData file = JobFile({R"(14 S "EXCH")", kRegistered, kGuidLine, R"(1031 R "")", R"(1034 S "/G")"},
                                 dir_ / "Daily.tqc");
        refused(file);
    }
    {
        SCOPED_TRACE("an ANSI job whose bytes the code page does not hold");
        // With the system code page set to UTF-8, an ANSI file holding a byte that code page
        // cannot decode is refused.
        qvccl::Encoding::SetSystemCodePage("UTF-8");
        VTaskData file = JobFile({kRegistered, kGuidLine, R"(1003 R "\"/caf\xe9\"")"}, dir_ / "Daily.tqc");
        refused(file);
        // Restores the default code page so later tests decode ANSI files as the earlier rows
        // expect.
        qvccl::Encoding::SetSystemCodePage("");
    }
}

// Covers how the id already set on the job is compared with the file.
TEST_F(JobFileLoadTest, TheJobIdIsCheckedAgainstTheFile)
{
    VTaskData registered = JobFile({kRegistered, kGuidLine, kUtf8});
    // A stale id of a job made again under its name loads the job as it is
    // now; the id stays the one given.
    agentdata__JobConfig job = Job();
    job.jobId = "Daily:stale";
    // "Daily:stale" names the right job but a guid the file does not hold. The load still succeeds
    // and keeps the given id instead of replacing it.
    EXPECT_EQ(jobs::LoadJobFrom(job, registered, "Daily", false, false), 0);
    EXPECT_EQ(job.jobId, "Daily:stale");

    // A job no vault registered has no id to match.
    VTaskData fresh = JobFile({R"(212 S "00000000-0000-0000-0000-000000000000")", kUtf8});
    agentdata__JobConfig other = Job();
    other.jobId = "Daily:stale";
    std::vector<std::string> arguments;
    try
    {
        jobs::LoadJobFrom(other, fresh, "Daily", false, false);
        // Reached only if no exception was thrown, which marks the test failed.
        ADD_FAILURE();
    }
    catch (const zoze::VAZurarException &e)
    {
        EXPECT_EQ(e.code, -Status::JOB_ID_MISMATCH);
        // The arguments are the id given and the file's id, which is empty for an unregistered
        // job.
        EXPECT_EQ(e.arguments, (std::vector<std::string>{"Daily:stale", ""}));
    }
    // The refused load adds no source to the job.
    EXPECT_TRUE(other.sources.empty());
}

// Loads the same file twice into one job, to show what each load appends.
TEST_F(JobFileLoadTest, TheLoadAppendsToWhatTheJobHeld)
{
    VTaskData file = JobFile({kRegistered, kGuidLine, R"(1003 R "\"/data\"")", kUtf8, R"(3501 S "root")",
                              R"(3503 S "HOME")", R"(3511 S "share-user")"});
    agentdata__JobConfig job = Job();
    job.sources.push_back(agentdata__JobSource());
    job.sources.back().soap_default(&proxy_);
    job.sources.back().dataSourceValue = DataSourceType::UNC_FILE;
    ASSERT_EQ(jobs::LoadJobFrom(job, file, "Daily", false, false), 0);
    ASSERT_EQ(jobs::LoadJobFrom(job, file, "Daily", false, false), 0);
    // The held source first, read for its credentials at every load; each
    // load adds its main source, parameters and pairs once more.
    EXPECT_EQ(Digest(job),
              "LOCAL_FILE native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 "
              "computer=stored-host\n"
              "UNC_FILE cred=NETWORK_SHARE:PASSWORD:share-user:: cred=LOCAL_SYSTEM:PASSWORD:root::HOME "
              "cred=NETWORK_SHARE:PASSWORD:share-user:: cred=LOCAL_SYSTEM:PASSWORD:root::HOME\n"
              "LOCAL_FILE in=/data " + kFileParameters + " " + kFileParameters + "\n"
              "LOCAL_FILE in=/data " + kFileParameters + "\n"
              "pairs: " + kPairs + " " + kPairs + "\n"
              "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN: log=UNKNOWN tape= verify=0 ransomware=0 "
              "schedule=NOT_LOADED\n" +
                  kLocal);
}

TEST_F(JobFileLoadTest, PasswordsOnlyWhenAsked)
{
    // The protected values are made under a key file of the test; the load
    // without passwords then runs with no key file at all.
    const std::string keyFile = dir_ / "taskdata.key";
    const std::string noKeyFile = dir_ / "absent/taskdata.key";
    TaskDataKeyFile::SetPath(keyFile);
    VTaskData file = JobFile({R"(14 S "ORACLE")", kRegistered, kGuidLine, kUtf8, R"(1251 S "vc-admin")",
                              R"(1258 B "1")", R"(1259 S "VDOM")", R"(3501 S "root")", R"(3511 S "share")",
                              R"(12130 S "sys")"});
    // Key 104 is the encryption password. The other four belong to the vCenter, local system,
    // share and Oracle credentials, in the order of the pairs below.
    const std::vector<int> passwordKeys = {104, 1252, 3502, 3513, 12140};
    for (const auto &[key, clear] : std::vector<std::pair<int, std::string>>{
             {104, "crypt"}, {1252, "vm-pw"}, {3502, "system-pw"}, {3513, "share-pw"}, {12140, "oracle-pw"}})
        ASSERT_EQ(file.SetPassword(key, clear), 1);

    // Sources the job held are read too: a share and a vCenter's machines.
    const auto load = [&](bool withPasswords) {
        agentdata__JobConfig job = Job();
        for (const DataSourceType::values type : {DataSourceType::UNC_FILE, DataSourceType::VMWARE})
        {
            job.sources.push_back(agentdata__JobSource());
            job.sources.back().soap_default(&proxy_);
            job.sources.back().dataSourceValue = type;
        }
        EXPECT_EQ(jobs::LoadJobFrom(job, file, "Daily", false, withPasswords), 0);
        return Digest(job);
    };
    TaskDataKeyFile::SetPath(noKeyFile);
    std::vector<int> read;
    // Records every key read from the file from here on, so the test can check afterwards that no
    // password key was read.
    taskdata_testing::SetReadHook([&](int key) {
        read.push_back(key);
        return 1;
    });
    // The five arguments fill the password slots in the digest; empty strings give the digest of a
    // load without passwords.
    const auto expected = [](const std::string &share, const std::string &system, const std::string &vcenter,
                             const std::string &oracle, const std::string &encryption) {
        return "ORACLE native name=Daily id=Daily:11111111-2222-3333-4444-555555555555 vault=VC0 "
               "computer=stored-host\n"
               "UNC_FILE cred=NETWORK_SHARE:PASSWORD:share:" + share + ": cred=LOCAL_SYSTEM:PASSWORD:root:" + system +
               ":\n"
               "VMWARE cred=VMWARE_VCENTER:PASSWORD:vc-admin:" + vcenter +
               ":VDOM UseHTTPS=TRUE SnapshotQuiesceGuestFS=TRUE SnapshotMemory=FALSE UseVCenterForAPI=1 "
               "SnapshotRevertImpact=3\n"
               "ORACLE cred=ORACLE:PASSWORD:sys:" + oracle + ":\n"
               "pairs: DeleteOracleArchiveLogs=false NumberOfDaysToKeepArchivedOracleLogs=180 " + kPairs + "\n"
               "to= filters= encoding=UTF8 prescan-off=1 encryption=UNKNOWN:" + encryption +
               " log=UNKNOWN tape= verify=0 ransomware=0 schedule=NOT_LOADED\n" +
               kLocal;
    };
    // Without passwords, every password field is empty.
    EXPECT_EQ(load(false), expected("", "", "", "", ""));
    // The hook is cleared here so the load with passwords below is not recorded.
    taskdata_testing::SetReadHook({});
    for (const int key : passwordKeys)
        EXPECT_EQ(std::count(read.begin(), read.end(), key), 0) << key;
    // A load without passwords must not create a key file at the absent path either.
    EXPECT_FALSE(std::filesystem::exists(noKeyFile));

    TaskDataKeyFile::SetPath(keyFile);
    // With the key file back in place, every password is expected in its credential, and "crypt"
    // becomes the encryption password.
    EXPECT_EQ(load(true), expected("share-pw", "system-pw", "vm-pw", "oracle-pw", "crypt"));
    // Clears the key file path so later tests do not use this test's key file.
    TaskDataKeyFile::SetPath("");
}

TEST_F(JobFileLoadTest, LoadReadsTheJobFileOfItsName)
{
    agentdata__JobConfig job = Job();
    std::string argument;
    // Before any file exists, load by name is refused with CANNOT_LOAD_JOB_CONFIG, and the
    // argument is the path info_ gives for that name.
    EXPECT_EQ(CodeOf([&] { job.load("Daily", false, false); }, &argument), -Status::CANNOT_LOAD_JOB_CONFIG);
    EXPECT_EQ(argument, info_.jobConfigFile("Daily"));

    VTaskData file = JobFile({kRegistered, kGuidLine, R"(1003 R "\"/data\"")", kUtf8}, info_.jobConfigFile("Daily"));
    ASSERT_GT(file.SaveToFile(""), 0);
    std::string before;
    // Keeps the saved bytes to compare after the load.
    ASSERT_EQ(file.SaveToBuffer(before), 1);

    // By an id without ":" (the name alone): the id becomes the file's.
    agentdata__JobConfig byId = Job();
    // Asking for the schedule without a schedule file gives SCHEDULE_FILE_MISSING. The job is
    // still loaded, its id taken from the file, and the schedule is still marked LOADED.
    EXPECT_EQ(byId.loadByJobId("Daily", true, false), Status::SCHEDULE_FILE_MISSING);
    EXPECT_EQ(byId.jobId, "Daily:11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(byId.scheduleLoadedValue, JobScheduleLoadResults::LOADED);
    EXPECT_EQ(byId.sources.size(), 1u);

    // The load never writes.
    VTaskData after(info_.jobConfigFile("Daily"), true);
    ASSERT_EQ(after.LoadFromFile(), 1);
    std::string text;
    ASSERT_EQ(after.SaveToBuffer(text), 1);
    EXPECT_EQ(text, before);
}

}  // namespace
