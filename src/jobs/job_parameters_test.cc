// Restore and backup parameter files: each file read back through the keyed
// file and compared with the keys a case expects, the order and names of the
// files, the XML copies without passwords, and failures that leave the
// files written before intact.
#include "jobs/job_parameters.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "agent/vault_slots.h"
#include "agentbase/code_of_test.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "jobs/pair_list_text.h"
#include "platform/ccl/encoding.h"
#include "platform/client/filefaults.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "schema/data_stream.h"

namespace {

using agentbasetest::CodeOf;
using Keys = std::map<int, std::string>;
namespace DS = DataSourceType;
namespace RCA = RestoreCollisionAction;

// Every key of a parameter file as "<kind>:<value>", read through the keyed
// file's own getters (passwords in clear).
Keys ReadKeys(const std::string &path)
{
    // Loads a file written by the code under test. LoadFromFile returns 1 on success, and every
    // parameter file is expected to carry the same format version number and version text.
    VTaskData file(path, false);
    EXPECT_EQ(file.LoadFromFile(""), 1) << path;
    EXPECT_EQ(file.GetVersion(), 920);
    EXPECT_EQ(file.GetVersionText(), "9.41.1020");
    Keys keys;
    // The item's type tag picks the getter, and the prefix in the result (S, R, N, B, P) keeps
    // kinds apart. For example, a value written raw never compares equal to the same text written
    // as a string.
    for (const auto &[key, item] : file.Items())
    {
        std::string text;
        switch (item.type)
        {
        case VTaskData::kString:
            file.GetString(key, &text);
            keys[key] = "S:" + text;
            break;
        case VTaskData::kRaw:
            file.GetRaw(key, &text);
            keys[key] = "R:" + text;
            break;
        case VTaskData::kNumeric: {
            // The starting value is what the entry shows if the getter leaves it untouched. A
            // numeric key that does not read would then appear as N:-1 rather than as a plausible
            // number.
            int32_t number = -1;
            file.GetNumeric(key, &number);
            keys[key] = "N:" + std::to_string(number);
            break;
        }
        case VTaskData::kBool: {
            bool flag = false;
            file.GetBool(key, &flag);
            keys[key] = flag ? "B:true" : "B:false";
            break;
        }
        // The getter yields the clear text, so cases can compare passwords by value. Separate
        // checks with ReadFile show that the file's bytes do not hold that text.
        case VTaskData::kPassword:
            file.GetPassword(key, &text);
            keys[key] = "P:" + text;
            break;
        // Any type this switch does not know is kept as "?", not dropped. The map then differs
        // from the expected keys and the comparison fails.
        default:
            keys[key] = "?";
        }
    }
    return keys;
}

// The names of the files in dir.
std::vector<std::string> Files(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no set order, so the names are sorted before being compared with
    // fixed vectors. A temporary file left behind by a failed save would show up in the list.
    std::sort(names.begin(), names.end());
    return names;
}

unsigned ModeOf(const std::string &path)
{
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    // Only the permission bits are kept and the file-type bits of st_mode are dropped. A regular
    // file with mode 0600 then gives exactly 0600u.
    return st.st_mode & 07777;
}

// The per-source restore keys of a LOCAL_FILE source without parameters
// (the catalogue's defaults); 2002 is the restore's own flag.
const Keys kLocalFileRestore = {{2008, "S:FALSE"}, {2009, "S:FALSE"}, {2010, "S:FALSE"}};
// The per-source backup keys of a LOCAL_FILE source without parameters.
const Keys kLocalFileBackup = {{1006, "S:FALSE"}, {1007, "S:FALSE"}, {1027, "S:FALSE"}};

// base is taken by value, so the shared default constants stay unchanged. Entries of more replace
// entries of base with the same key, and new keys are added. For example, With(kLocalFileRestore,
// {{2002, "B:true"}}) gives the three defaults plus 2002.
Keys With(Keys base, const Keys &more)
{
    for (const auto &[key, value] : more)
        base[key] = value;
    return base;
}

// Overrides the program directory, where the XML copies go, with a second temporary directory.
// This lets a case list the parameter files and the copies apart. The data directory is passed to
// the base class with nullptr as its second argument.
class AgentWithPrograms : public zoze::AgentInfo
{
public:
    AgentWithPrograms(const std::string &data, std::string programs)
        : zoze::AgentInfo(data, nullptr), programs_(std::move(programs))
    {}
    std::string getAgentProgramDir() override { return programs_; }

private:
    std::string programs_;
};

class JobParametersTest : public ::testing::Test
{
protected:
    // Writes Global.tqc with the vault computer id VC-0 in the first vault slot. The expected keys
    // show the job's destination VC-0 resolved to the slot reference Server0, so that resolution
    // depends on this file.
    void SetUp() override
    {
        VTaskData global(data_ / "Global.tqc", true);
        global.SetString(zoze::vault_slots::kVaultComputerId + 0, "VC-0");
        ASSERT_GT(global.SaveToFile(""), 0);
        // soap_default ties the job to ctx_. ctx_ is declared before job_, so it is built first
        // and destroyed last.
        job_.soap_default(ctx_.get());
        job_.AgentInfo(&info_);
        job_.name = "Daily";
        job_.jobId = "Daily:0123";
        // The default job is a native, UTF-8, LOCAL_FILE job with one source. Cases change the
        // encoding, the nativeness, the type or the first source's container to reach other
        // branches.
        job_.nativeJob = true;
        job_.typeValue = JobTypeName::LOCAL_FILE;
        job_.processing.destination = "VC-0";
        job_.processing.nameEncodingValue = NameEncodingType::UTF8;
        job_.sources.push_back(Source(DS::LOCAL_FILE, {"/data/"}));
    }
    // Clears any system code page set during a case, so the conversion of ANSI texts in one case
    // cannot carry into the next.
    void TearDown() override { qvccl::Encoding::SetSystemCodePage(""); }

    // Builds a source tied to ctx_. Includes and excludes default to empty, and a source without
    // includes writes no 2005 key, as RestoreSettingsOfTheOptions shows.
    agentdata__JobSource Source(DS::values type, const std::vector<std::string> &includes = {},
                                const std::vector<std::string> &excludes = {})
    {
        agentdata__JobSource source;
        source.soap_default(ctx_.get());
        source.dataSourceValue = type;
        source.addIncludes(includes);
        source.addExcludes(excludes);
        return source;
    }

    // The destination defaults to /restore, which appears as raw key 2003 with 2002 false. An
    // empty destination leaves 2003 out and writes 2002 true, as the cases passing "" show.
    agentdata__RestoreOptions Restore(unsigned safeset, std::vector<agentdata__JobSource> sources,
                                      const std::string &destination = "/restore")
    {
        agentdata__RestoreOptions options;
        options.soap_default(ctx_.get());
        options.safesetId = safeset;
        options.destination = destination;
        options.dataSources = std::move(sources);
        return options;
    }

    // No processing override is set. Such options write only the per-source keys and the two retry
    // keys 1021 and 1022.
    agentdata__BackupOptions Backup(std::vector<agentdata__JobSource> sources)
    {
        agentdata__BackupOptions options;
        options.soap_default(ctx_.get());
        options.sources = std::move(sources);
        return options;
    }

    // A processing override equal to the job's own.
    agentdata__JobProcessing *SameProcessing()
    {
        // Copies five members of the job's processing. With all of them equal, the backup file
        // gets no processing keys (see BackupProcessingOverrides), and a case changes one member
        // to see its key written.
        auto *processing = soap_new_agentdata__JobProcessing(ctx_.get());
        processing->destination = job_.processing.destination;
        processing->retentionId = job_.processing.retentionId;
        processing->deferAfter = job_.processing.deferAfter;
        processing->quickFileScan = job_.processing.quickFileScan;
        processing->deltaProcessing = job_.processing.deltaProcessing;
        return processing;
    }

    std::string SaveRestore(std::vector<agentdata__RestoreOptions> &options, bool xmlCopy = false)
    {
        // files starts as "unset", so a call that leaves it untouched can be told apart from one
        // that sets an empty list. The result is expected to be 0. A thrown code is not caught
        // here and fails the test as an exception.
        std::string files = "unset";
        EXPECT_EQ(jobs::SaveRestoreParameters(job_, &info_, options, files, xmlCopy), 0);
        return files;
    }

    std::string SaveBackup(std::vector<agentdata__BackupOptions> &options, bool xmlCopy = false)
    {
        std::string files = "unset";
        EXPECT_EQ(jobs::SaveBackupParameters(job_, &info_, options, files, xmlCopy), 0);
        return files;
    }

    // The keys of the only restore file of one options object.
    Keys RestoreKeys(agentdata__RestoreOptions options)
    {
        // One options object writes one file, so the returned list of names is that single name,
        // joined onto the data directory and read back.
        std::vector<agentdata__RestoreOptions> list{std::move(options)};
        const std::string name = SaveRestore(list);
        return ReadKeys(data_ / name);
    }

    Keys BackupKeys(agentdata__BackupOptions options)
    {
        std::vector<agentdata__BackupOptions> list{std::move(options)};
        const std::string name = SaveBackup(list);
        return ReadKeys(data_ / name);
    }

    std::string PairListText(const jobs::Pairs &pairs) { return jobs::WritePairList(pairs); }

    // Serialises a named list through its stream operator. Custom information carries lists as
    // this text, not as objects.
    std::string NamedListText(const std::string &name, const std::vector<std::string> &values)
    {
        agentdata__NamedList list(ctx_.get(), name, false);
        for (const std::string &value : values)
            list.push_back(value);
        std::ostringstream out;
        out << list;
        return out.str();
    }

    clienttest::TempDir data_;
    clienttest::TempDir programs_;
    // info_ reads the paths of data_ and programs_, which are declared above it and so built
    // first. Each path is passed with a trailing slash.
    AgentWithPrograms info_{data_.path() + "/", programs_.path() + "/"};
    // Every options and source object is tied to this context by soap_default.
    // XmlCopiesHoldNoPasswords compares restore[0].soap with it to show the copy leaves the
    // options' context as it was.
    std::unique_ptr<vazurar_notificationProxy> ctx_ = std::make_unique<vazurar_notificationProxy>();
    agentdata__JobConfig job_;
};

// Files follow the safeset numbers, whatever the given order; the source is
// resolved to the vault's slot reference or to the catalog's SSI file.
TEST_F(JobParametersTest, RestoreFilesAreWrittenInSafesetOrder)
{
    std::vector<agentdata__RestoreOptions> options;
    // A comma, a quote and a caret in an include show the escaping. In key 2005 they appear as
    // ^2C, ^22 and ^5E, each selector is quoted, and the list is joined with ", ". Excludes go to
    // 2006 in the same form.
    options.push_back(Restore(12, {Source(DS::LOCAL_FILE, {"/data/a b/", "/data/x,y\"^z"}, {"/data/tmp/"})}));
    // With a source folder, the safeset is named as that folder's SSI file, /backups/00000012.SSI,
    // instead of the vault's slot reference.
    options.back().source = "/backups";
    options.back().password = "s3cret";
    // An empty destination drops key 2003 and sets 2002 true. The other options, with /restore,
    // get 2002 false.
    options.push_back(Restore(3, {Source(DS::LOCAL_FILE, {"/data/"})}, ""));
    // Safeset 12 is given first and 3 second, yet the names come out in safeset order. The
    // caller's vector is sorted in place, as the next two checks show.
    EXPECT_EQ(SaveRestore(options), "Daily_00000003.vpr,Daily_00000012.vpr");
    EXPECT_EQ(options[0].safesetId, 3u);
    EXPECT_EQ(options[1].safesetId, 12u);

    EXPECT_EQ(ReadKeys(data_ / "Daily_00000003.vpr"), With(kLocalFileRestore, {
                                                                                  {2001, "S:Server0:00000003"},
                                                                                  {2002, "B:true"},
                                                                                  {2005, "R:\"/data/\""},
                                                                              }));
    EXPECT_EQ(ReadKeys(data_ / "Daily_00000012.vpr"),
              With(kLocalFileRestore, {
                                          {104, "P:s3cret"},
                                          {2001, "S:/backups/00000012.SSI"},
                                          {2002, "B:false"},
                                          {2003, "R:/restore"},
                                          {2005, "R:\"/data/a b/\", \"/data/x^2Cy^22^5Ez\""},
                                          {2006, "R:\"/data/tmp/\""},
                                      }));
    // The password is protected in the file's bytes.
    EXPECT_EQ(clienttest::ReadFile(data_ / "Daily_00000012.vpr").find("s3cret"), std::string::npos);
}

TEST_F(JobParametersTest, RepeatedAndMissingSafesets)
{
    std::vector<agentdata__RestoreOptions> options;
    // Two options with safeset 5 write the same name twice. The later one, written last, is what
    // the file holds.
    options.push_back(Restore(5, {Source(DS::LOCAL_FILE, {"/first/"})}));
    options.push_back(Restore(5, {Source(DS::LOCAL_FILE, {"/second/"})}));
    EXPECT_EQ(SaveRestore(options), "Daily_00000005.vpr,Daily_00000005.vpr");
    EXPECT_EQ(ReadKeys(data_ / "Daily_00000005.vpr").at(2005), "R:\"/second/\"");

    // An empty vector writes no file and sets files to the empty string; it is not an error.
    std::vector<agentdata__RestoreOptions> none;
    EXPECT_EQ(SaveRestore(none), "");

    // Options without data sources stop the request; what was written stays.
    std::vector<agentdata__RestoreOptions> broken;
    broken.push_back(Restore(7, {Source(DS::LOCAL_FILE, {"/data/"})}));
    // Safeset 8 has no data sources. The sort puts it after 7, so file 7 is written before the
    // failure stops the loop, and it is not removed.
    broken.push_back(Restore(8, {}));
    std::string files = "unset", argument;
    // CodeOf catches the exception and returns its code. It also stores the exception's argument,
    // here the job id, in argument.
    EXPECT_EQ(CodeOf([&] { jobs::SaveRestoreParameters(job_, &info_, broken, files, false); }, &argument),
              -Status::CANNOT_SAVE_RESTORE_OPTIONS);
    EXPECT_EQ(argument, "Daily:0123");
    // files is assigned only after every file is written, so a failure leaves the starting value.
    EXPECT_EQ(files, "unset");
    // Files 5 and 7 remain from before the failure. There is no file for safeset 8 and no
    // temporary file.
    EXPECT_EQ(Files(data_.path()),
              (std::vector<std::string>{"Daily_00000005.vpr", "Daily_00000007.vpr", "Global.tqc"}));
}

TEST_F(JobParametersTest, JobNamesAreRefusedBeforeAnyFile)
{
    std::vector<agentdata__RestoreOptions> restore;
    restore.push_back(Restore(1, {Source(DS::LOCAL_FILE, {"/data/"})}));
    std::vector<agentdata__BackupOptions> backup;
    backup.push_back(Backup({Source(DS::LOCAL_FILE)}));
    std::string files;
    // Restore files are named after the job id's name part, backup files
    // after the job's name.
    for (const char *name : {"", "..", "*", "a\\b"})
    {
        SCOPED_TRACE(name);
        // Restore files take their name from the job id, so the refused name is placed inside the
        // id. xmlCopy is true, yet the refusal comes before any copy, as the empty program
        // directory at the end shows.
        job_.jobId = std::string("x/") + name + ":0123";
        EXPECT_EQ(CodeOf([&] { jobs::SaveRestoreParameters(job_, &info_, restore, files, true); }),
                  -Status::BAD_PARAMETER_VALUE);
        // Backup files take their name from the job's name, so the same names are refused there.
        job_.name = name;
        EXPECT_EQ(CodeOf([&] { jobs::SaveBackupParameters(job_, &info_, backup, files, true); }),
                  -Status::BAD_PARAMETER_VALUE);
    }
    // A slash in the job name is refused as well.
    job_.name = "a/b";
    EXPECT_EQ(CodeOf([&] { jobs::SaveBackupParameters(job_, &info_, backup, files, true); }),
              -Status::BAD_PARAMETER_VALUE);
    // Only the file written by SetUp is in the data directory, so every refusal happened before
    // any file was written.
    EXPECT_EQ(Files(data_.path()), std::vector<std::string>{"Global.tqc"});
    EXPECT_TRUE(Files(programs_.path()).empty());
}

// Log settings, collision actions and the custom information.
TEST_F(JobParametersTest, RestoreSettingsOfTheOptions)
{
    agentdata__JobLogSettings log;
    log.createLog = true;
    // UNKNOWN level and format are written as NONE in 402 and BRIEF in 403, and createLog is
    // written as true in 401.
    log.levelValue = JobLogLevel::UNKNOWN;
    log.formatValue = JobLogFormat::UNKNOWN;
    agentdata__RestoreOptions unset = Restore(1, {Source(DS::LOCAL_FILE)}, "");
    unset.logSettings = &log;
    // An UNSET action writes neither 2007 nor 2048, as the expected keys show.
    unset.existingFileActionValue = RCA::UNSET;
    EXPECT_EQ(RestoreKeys(unset), With(kLocalFileRestore, {
                                                              {401, "B:true"},
                                                              {402, "S:NONE"},
                                                              {403, "S:BRIEF"},
                                                              {2001, "S:Server0:00000001"},
                                                              {2002, "B:true"},
                                                          }));

    struct Action
    {
        RCA::values action;
        const char *overwrite;
        const char *text;
    };
    // Each action maps to the pair 2007 and 2048. Only PROMPT_OVERWRITE_EXISTING gives 2007 false.
    // OVERWRITE and PROMPT share the text Overwrite, and the two rename actions differ only in
    // 2048.
    for (const Action &a : {Action{RCA::OVERWRITE_EXISTING, "B:true", "S:Overwrite"},
                            Action{RCA::PROMPT_OVERWRITE_EXISTING, "B:false", "S:Overwrite"},
                            Action{RCA::SKIP_INCOMING, "B:true", "S:Skip"},
                            Action{RCA::RENAME_INCOMING, "B:true", "S:Incoming"},
                            Action{RCA::RENAME_EXISTING, "B:true", "S:Existing"}})
    {
        SCOPED_TRACE(RCA::to_str(a.action));
        agentdata__RestoreOptions options = Restore(1, {Source(DS::LOCAL_FILE)}, "");
        // log is the object unset pointed to, reused here with a real level and format. These are
        // written as FILES and FULL.
        log.levelValue = JobLogLevel::FILES;
        log.formatValue = JobLogFormat::FULL;
        options.logSettings = &log;
        options.existingFileActionValue = a.action;
        const Keys keys = RestoreKeys(options);
        EXPECT_EQ(keys.at(2007), a.overwrite);
        EXPECT_EQ(keys.at(2048), a.text);
        EXPECT_EQ(keys.at(402), "S:FILES");
        EXPECT_EQ(keys.at(403), "S:FULL");
    }
}

TEST_F(JobParametersTest, RestoreCustomInformation)
{
    // "many" is not a number, so 2512 is written as 0. "64K" stays a string in 2511. ImageFile and
    // SharePath are in the list, yet none of the expected keys carries their values.
    const jobs::Pairs pairs = {
        {"EnableBandwidthThrottling", "FALSE"}, {"MountPoint", "/mnt/r"},          {"ShareUser", "bob"},
        {"SharePassword", "sh4re"},             {"MountTimeout", "30"},            {"SafesetReadCacheBlockSize", "64K"},
        {"SafesetReadCacheSize", "many"},       {"ImageFile", "/img"},             {"SharePath", "//s/p"},
    };
    auto options = [&](const char *operation) {
        agentdata__RestoreOptions o = Restore(1, {Source(DS::LOCAL_FILE)}, "");
        // Only the named list called iScsiInitiatorsList gives a key: its values joined by commas
        // in 2509. The list named other writes nothing.
        o.customInfo.emplace_back(CustomObjectTypes::PairList, PairListText(pairs));
        o.customInfo.emplace_back(CustomObjectTypes::NamedList,
                                  NamedListText("iScsiInitiatorsList", {"iqn.1", "iqn.2"}));
        o.customInfo.emplace_back(CustomObjectTypes::NamedList, NamedListText("other", {"x"}));
        if (operation)
            o.customInfo.emplace_back(CustomObjectTypes::JobOperationType, operation);
        return o;
    };
    const Keys common = With(kLocalFileRestore, {
                                                    {219, "B:false"},
                                                    {2001, "S:Server0:00000001"},
                                                    {2002, "B:true"},
                                                    {2501, "S:/mnt/r"},
                                                    {2502, "S:bob"},
                                                    {2503, "P:sh4re"},
                                                    {2509, "S:iqn.1,iqn.2"},
                                                    {2511, "S:64K"},
                                                    {2512, "N:0"},
                                                });
    // Without an operation type, the mount time-out 30 is written as the number 2505.
    EXPECT_EQ(RestoreKeys(options(nullptr)), With(common, {{2505, "N:30"}}));
    // An RVMR mount takes no mount time-out.
    EXPECT_EQ(RestoreKeys(options("RVMR_MOUNT")), common);
    // This reads the file of the last call. The share password is a password item there, and its
    // clear text is not in the file's bytes.
    EXPECT_EQ(clienttest::ReadFile(data_ / "Daily_00000001.vpr").find("sh4re"), std::string::npos);

    // Throttling stays on for anything but "false".
    agentdata__RestoreOptions on = Restore(1, {Source(DS::LOCAL_FILE)}, "");
    // "no" keeps 219 true, while "FALSE" in the shared pair list set it false.
    on.customInfo.emplace_back(CustomObjectTypes::PairList, PairListText({{"EnableBandwidthThrottling", "no"}}));
    EXPECT_EQ(RestoreKeys(on).at(219), "B:true");

    // A custom text that does not parse stops the request for either kind of list. The error is
    // the restore error, and the job id is the argument.
    for (CustomObjectTypes::values type : {CustomObjectTypes::PairList, CustomObjectTypes::NamedList})
    {
        SCOPED_TRACE(CustomObjectTypes::to_str(type));
        std::vector<agentdata__RestoreOptions> bad;
        bad.push_back(Restore(2, {Source(DS::LOCAL_FILE)}));
        bad.back().customInfo.emplace_back(type, "<not-closed");
        std::string files, argument;
        EXPECT_EQ(CodeOf([&] { jobs::SaveRestoreParameters(job_, &info_, bad, files, false); }, &argument),
                  -Status::CANNOT_SAVE_RESTORE_OPTIONS);
        EXPECT_EQ(argument, "Daily:0123");
    }
    // Safeset 2 got no file in either failing call, so the parse fails before the save.
    EXPECT_FALSE(std::filesystem::exists(data_ / "Daily_00000002.vpr"));
}

// Sources whose selectors stand for the whole source, and the system state.
TEST_F(JobParametersTest, RestoreOfWholeSources)
{
    // SYSTEM_STATE writes 2017 true and no selector, and its include is ignored. RSM, event logs
    // and terminal services each add one whole-source selector to 2005. None of the LOCAL_FILE
    // default keys appear.
    EXPECT_EQ(RestoreKeys(Restore(1, {Source(DS::SYSTEM_STATE, {"/ignored/"}), Source(DS::RSM),
                                      Source(DS::EVENT_LOGS), Source(DS::TERMINAL_SERVICES)})),
              (Keys{
                  {2001, "S:Server0:00000001"},
                  {2002, "B:false"},
                  {2003, "R:/restore"},
                  {2005, "R:\"$RSM$:\\.\\*.*\", \"$EVTL$:\\.\\*.*\", \"$TS$:\\.\\*.*\""},
                  {2017, "B:true"},
              }));
}

TEST_F(JobParametersTest, RestoreOfExchangeSources)
{
    agentdata__JobSource exch = Source(DS::EXCH, {"/Server1/Mailbox/"});
    // For EXCH, the source's top-level container name is written to 2030, and the includes go to
    // 2026 with a $EXCH$: prefix instead of 2005.
    exch.topLevelContainer.name = "Server1";
    agentdata__RestoreOptions options = Restore(1, {exch});
    // SKIP_INCOMING is asked for, yet Exchange sources force RENAME_EXISTING.
    options.existingFileActionValue = RCA::SKIP_INCOMING;
    std::vector<agentdata__RestoreOptions> list{options};
    SaveRestore(list);
    // The forced action is written back into the caller's options, not only into the file.
    EXPECT_EQ(list[0].existingFileActionValue, RCA::RENAME_EXISTING);
    EXPECT_EQ(ReadKeys(data_ / "Daily_00000001.vpr"), (Keys{
                                                          {2001, "S:Server0:00000001"},
                                                          {2002, "B:false"},
                                                          {2003, "R:/restore"},
                                                          {2007, "B:true"},
                                                          {2026, "R:\"$EXCH$:/Server1/Mailbox/\""},
                                                          {2030, "S:Server1"},
                                                          {2048, "S:Existing"},
                                                      }));

    // For EXCHMAPI, the server in 2032 comes from the job's first source, not from the restored
    // source.
    job_.sources.front().topLevelContainer.name = "JobServer";
    agentdata__JobSource mapi = Source(DS::EXCHMAPI, {"/Server2/Box/"}, {"/Server2/Box/Junk/"});
    // A .pst destination makes 2003 the fixed text "Exchange MAPI". The path goes to 2042 and 2043
    // reads PST. 2048 reads Existing although no action was set.
    EXPECT_EQ(RestoreKeys(Restore(1, {mapi}, "/pst/out.pst")), (Keys{
                                                                   {2001, "S:Server0:00000001"},
                                                                   {2003, "R:Exchange MAPI"},
                                                                   {2005, "R:\"$EXCHMAPI$:/Server2/Box/\""},
                                                                   {2006, "R:\"$EXCHMAPI$:/Server2/Box/Junk/\""},
                                                                   {2007, "B:true"},
                                                                   {2032, "S:JobServer"},
                                                                   {2042, "R:/pst/out.pst"},
                                                                   {2043, "S:PST"},
                                                                   {2048, "S:Existing"},
                                                               }));
    // For a non-native job with no destination, 2043 reads Original, and neither 2032 nor 2042 is
    // written.
    job_.nativeJob = false;
    EXPECT_EQ(RestoreKeys(Restore(1, {mapi}, "")), (Keys{
                                                       {2001, "S:Server0:00000001"},
                                                       {2003, "R:Exchange MAPI"},
                                                       {2005, "R:\"$EXCHMAPI$:/Server2/Box/\""},
                                                       {2006, "R:\"$EXCHMAPI$:/Server2/Box/Junk/\""},
                                                       {2007, "B:true"},
                                                       {2043, "S:Original"},
                                                       {2048, "S:Existing"},
                                                   }));
}

TEST_F(JobParametersTest, RestoreOfVsphereSources)
{
    // Builds a vSphere source from field and value pairs, added with the names exactly as given.
    auto vsphere = [&](std::vector<std::pair<std::string, std::string>> parameters) {
        agentdata__JobSource source = Source(DS::VSPHERE);
        for (const auto &[field, value] : parameters)
            source.addParameter(field, value);
        return source;
    };
    const auto withOperation = [](agentdata__RestoreOptions options, const char *operation) {
        options.customInfo.emplace_back(CustomObjectTypes::JobOperationType, operation);
        return options;
    };
    // The catalogue's restore defaults of a vSphere source.
    const Keys defaults = {{1421, "S:FALSE"}, {1426, "S:FALSE"}, {1427, "S:FALSE"}, {1434, "S:TRUE"}};

    // With the fallback host set and a MOUNT operation, the destination in 2003 is built from the
    // datastore and the registration host. 1427 takes the given true over the default FALSE.
    const auto fallback = vsphere({{"vsphere_alwaysusefallbackhost", "true"},
                                   {"vSphere_RestoreToDatastore", "ds1"},
                                   {"vSphere_RestoreToDatastoreFolder", "/vm/f"},
                                   {"vSphere_RegistrationHostAfterRestore", "esx1"}});
    EXPECT_EQ(RestoreKeys(withOperation(Restore(1, {fallback}), "MOUNT")),
              With(defaults, {
                                 {1422, "S:esx1"},
                                 {1423, "S:ds1"},
                                 {1424, "S:/vm/f"},
                                 {1427, "S:true"},
                                 {2001, "S:Server0:00000001"},
                                 {2002, "B:false"},
                                 {2003, "R:datastore=ds1&host=esx1"},
                                 {2504, "S:EldosCbFS4VRA"},
                                 {2507, "S:vSphereMount"},
                             }));

    const auto folder = vsphere({{"vSphere_RestoreToDatastore", "ds1"}, {"vSphere_RestoreToDatastoreFolder", "/vm/f"}});
    // With RVMR_MOUNT, 2003 is built from the datastore and the folder, even though the options'
    // destination is empty. 2507 lists two extensions, and 2508 and 2517 are added.
    EXPECT_EQ(RestoreKeys(withOperation(Restore(1, {folder}, ""), "RVMR_MOUNT")),
              With(defaults, {
                                 {1423, "S:ds1"},
                                 {1424, "S:/vm/f"},
                                 {2001, "S:Server0:00000001"},
                                 {2002, "B:false"},
                                 {2003, "R:datastore=ds1&folder=/vm/f"},
                                 {2504, "S:EldosCbFS4VRA"},
                                 {2507, "S:IscsiTargetExtension,VraRvmrExtension"},
                                 {2508, "B:false"},
                                 {2517, "B:true"},
                             }));

    // Neither: the generic destination.
    EXPECT_EQ(RestoreKeys(Restore(1, {vsphere({{"vSphere_RestoreToDatastore", "ds1"}})})),
              With(defaults, {
                                 {1423, "S:ds1"},
                                 {2001, "S:Server0:00000001"},
                                 {2002, "B:false"},
                                 {2003, "R:/restore"},
                             }));
}

// A source without a type reads its selectors with the type of the job's
// first source (its own parameters have no catalogue entry); an ANSI job's
// selectors and destination are in the system code page.
TEST_F(JobParametersTest, RestoreOfAnAnsiJob)
{
    // ANSI encoding makes the destination and selectors convert from UTF-8 to the system code
    // page. In the expected keys, each two-byte UTF-8 sequence becomes a single byte.
    job_.processing.nameEncodingValue = NameEncodingType::ANSI;
    agentdata__JobSource untyped = Source(DS::LOCAL_FILE, {"/d\xC3\xA4ta/"});
    // The untyped source keeps its selectors, read with the job's first source type. No LOCAL_FILE
    // default keys are written for it.
    untyped.dataSourceValue = DS::UNKNOWN;
    EXPECT_EQ(RestoreKeys(Restore(1, {untyped}, "/r\xC3\xBC" "ck")), (Keys{
                                                                         {2001, "S:Server0:00000001"},
                                                                         {2002, "B:false"},
                                                                         {2003, "R:/r\xFC" "ck"},
                                                                         {2005, "R:\"/d\xE4ta/\""},
                                                                     }));

    std::vector<agentdata__RestoreOptions> euro;
    // This three-byte sequence does not convert. The request fails with UNKNOWN_ERROR, and no file
    // for safeset 2 is written.
    euro.push_back(Restore(2, {Source(DS::LOCAL_FILE, {"/\xE2\x82\xAC/"})}));
    std::string files;
    EXPECT_EQ(CodeOf([&] { jobs::SaveRestoreParameters(job_, &info_, euro, files, false); }), -Status::UNKNOWN_ERROR);
    EXPECT_FALSE(std::filesystem::exists(data_ / "Daily_00000002.vpr"));
}

// The copies hold no password, have mode 0600 also over an older copy, and
// carry the resolved source; the caller's options are as they were.
TEST_F(JobParametersTest, XmlCopiesHoldNoPasswords)
{
    agentdata__JobSource source = Source(DS::LOCAL_FILE, {"/data/"});
    agentdata__Credentials credentials;
    credentials.username = "admin";
    credentials.password = "cr3d";
    // passwordChanged is true, so the checks below show the copy does not change the flag in the
    // caller's credentials.
    credentials.passwordChanged = true;
    source.credentials.push_back(credentials);
    // Application-aware settings of vSphere machines: common and per-machine
    // passwords.
    agentdata__vCenterVMsAppAwareSettings settings;
    // The settings are serialised into custom information. The passwords in that text must be
    // blanked too, both the common one and the per-machine one.
    settings.soap_default(ctx_.get());
    settings.generic_username = "guest";
    settings.generic_password = "g3neric";
    settings.vm_settings.resize(1);
    settings.vm_settings[0].id = "vm-7";
    settings.vm_settings[0].username = "vmuser";
    settings.vm_settings[0].password = "m4chine";
    std::ostringstream settingsText;
    settingsText << settings;
    source.customInfo.emplace_back(CustomObjectTypes::vCenterVMsAppAwareSettings, settingsText.str());
    std::vector<agentdata__RestoreOptions> restore;
    restore.push_back(Restore(4, {source}));
    restore.back().password = "s3cret";
    restore.back().source = "/backups";
    restore.back().customInfo.emplace_back(CustomObjectTypes::PairList,
                                           PairListText({{"SharePassword", "sh4re"}, {"ShareUser", "bob"}}));
    // Kept to show that the caller's custom text is the same string after the call.
    const std::string pairText = restore.back().customInfo.back().xmlObject;
    const std::string copy = programs_ / "Daily_00000004.vpr.xml";
    // An older copy with mode 0644 is in place. The new copy must replace it and end with mode
    // 0600.
    clienttest::WriteFile(copy, "old");
    ASSERT_EQ(chmod(copy.c_str(), 0644), 0);

    EXPECT_EQ(SaveRestore(restore, true), "Daily_00000004.vpr");
    const std::string text = clienttest::ReadFile(copy);
    EXPECT_NE(text.find("<RestoreOptions"), std::string::npos) << text;
    // The copy holds the resolved SSI path, not the /backups folder that was given.
    EXPECT_NE(text.find("/backups/00000004.SSI"), std::string::npos) << text;
    // User names stay in the copy; only the password members are blanked.
    EXPECT_NE(text.find("admin"), std::string::npos) << text;
    EXPECT_NE(text.find("bob"), std::string::npos) << text;
    EXPECT_NE(text.find("vmuser"), std::string::npos) << text;
    for (const char *secret : {"s3cret", "cr3d", "sh4re", "g3neric", "m4chine"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_EQ(ModeOf(copy), 0600u);
    // Each member that the copy changes is back as it was: source folder, password, credentials
    // with their flag, both custom texts, and the context.
    EXPECT_EQ(restore[0].source, "/backups");
    EXPECT_EQ(restore[0].password, "s3cret");
    EXPECT_EQ(restore[0].dataSources[0].credentials[0].password, "cr3d");
    EXPECT_TRUE(restore[0].dataSources[0].credentials[0].passwordChanged);
    EXPECT_EQ(restore[0].customInfo[0].xmlObject, pairText);
    EXPECT_EQ(restore[0].dataSources[0].customInfo[0].xmlObject, settingsText.str());
    EXPECT_EQ(restore[0].soap, ctx_.get());

    std::vector<agentdata__BackupOptions> backup;
    // One source with an overridden destination, then two sources with the job's processing. The
    // sort by source count keeps this order, so the override is file 1.
    backup.push_back(Backup({source}));
    backup.back().processing = SameProcessing();
    backup.back().processing->destination = "/elsewhere";
    backup.push_back(Backup({source, source}));
    backup.back().processing = SameProcessing();
    EXPECT_EQ(SaveBackup(backup, true), "Daily_00000001.vpb,Daily_00000002.vpb");
    const std::string folder = clienttest::ReadFile(programs_ / "Daily_00000001.vpb.xml");
    const std::string vault = clienttest::ReadFile(programs_ / "Daily_00000002.vpb.xml");
    EXPECT_NE(vault.find("<BackupOptions"), std::string::npos) << vault;
    // The second copy carries its destination VC-0 as the vault's slot reference.
    EXPECT_NE(vault.find("Server0:"), std::string::npos) << vault;
    EXPECT_EQ(folder.find("/elsewhere"), std::string::npos) << folder;
    for (const std::string *text : {&folder, &vault})
        for (const char *secret : {"cr3d", "g3neric", "m4chine"})
            EXPECT_EQ(text->find(secret), std::string::npos) << secret;
    EXPECT_NE(folder.find("vmuser"), std::string::npos) << folder;
    EXPECT_EQ(ModeOf(programs_ / "Daily_00000002.vpb.xml"), 0600u);
    // After the copies, the override destination and the second options' credentials are as they
    // were given.
    EXPECT_EQ(backup[0].processing->destination, "/elsewhere");
    EXPECT_EQ(backup[1].processing->destination, "VC-0");
    EXPECT_EQ(backup[1].sources[1].credentials[0].password, "cr3d");
}

// Failures of the second file: the code, the first file intact, nothing of
// the second and no temporary file.
TEST_F(JobParametersTest, FailuresOfTheSecondFile)
{
    struct Case
    {
        csl::FileFaults::Kind fault;
        bool xmlCopy;  // the fault hits the second XML copy, else the second file
        int restore;
        int backup;
    };
    // A full disk on a restore file gives AGENT_DISK_IS_FULL, but on a backup file it gives the
    // generic backup error. Any fault on an XML copy gives UNKNOWN_ERROR for both.
    const Case cases[] = {
        {csl::FileFaults::kDiskFull, false, -Status::AGENT_DISK_IS_FULL, -Status::CANNOT_SAVE_BACKUP_OPTIONS},
        {csl::FileFaults::kIoError, false, -Status::CANNOT_SAVE_RESTORE_OPTIONS, -Status::CANNOT_SAVE_BACKUP_OPTIONS},
        {csl::FileFaults::kRenameError, false, -Status::CANNOT_SAVE_RESTORE_OPTIONS,
         -Status::CANNOT_SAVE_BACKUP_OPTIONS},
        {csl::FileFaults::kDiskFull, true, -Status::UNKNOWN_ERROR, -Status::UNKNOWN_ERROR},
        {csl::FileFaults::kOpenError, true, -Status::UNKNOWN_ERROR, -Status::UNKNOWN_ERROR},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.fault) + (c.xmlCopy ? " on the copy" : " on the file"));
        // Each case gets new directories, so leftovers of one case cannot hide those of another.
        // job_ still names Daily.
        clienttest::TempDir data, programs;
        AgentWithPrograms info(data.path() + "/", programs.path() + "/");
        std::vector<agentdata__RestoreOptions> restore;
        restore.push_back(Restore(1, {Source(DS::LOCAL_FILE, {"/one/"})}));
        restore.push_back(Restore(2, {Source(DS::LOCAL_FILE, {"/two/"})}));
        std::vector<agentdata__BackupOptions> backup;
        backup.push_back(Backup({Source(DS::LOCAL_FILE)}));
        backup.push_back(Backup({Source(DS::LOCAL_FILE), Source(DS::LOCAL_FILE)}));
        std::string files = "unset";
        {
            // The fault is active only inside this scope and hits the path with the given suffix.
            // The first file and its copy are written normally.
            csl::ScopedFileFault fault(c.fault, c.xmlCopy ? "_00000002.vpr.xml" : "_00000002.vpr");
            EXPECT_EQ(CodeOf([&] { jobs::SaveRestoreParameters(job_, &info, restore, files, c.xmlCopy); }), c.restore);
        }
        {
            csl::ScopedFileFault fault(c.fault, c.xmlCopy ? "_00000002.vpb.xml" : "_00000002.vpb");
            EXPECT_EQ(CodeOf([&] { jobs::SaveBackupParameters(job_, &info, backup, files, c.xmlCopy); }), c.backup);
        }
        // Neither failing call assigned files.
        EXPECT_EQ(files, "unset");
        // Only the first files remain, with nothing of the second and no temporary file.
        // Global.tqc is absent because this case's data directory is new.
        EXPECT_EQ(Files(data.path()), (std::vector<std::string>{"Daily_00000001.vpb", "Daily_00000001.vpr"}));
        EXPECT_EQ(ReadKeys(data / "Daily_00000001.vpr").at(2005), "R:\"/one/\"");
        // The first backup file is intact: the LOCAL_FILE defaults plus the two retry keys.
        EXPECT_EQ(ReadKeys(data / "Daily_00000001.vpb"), With(kLocalFileBackup, {{1021, "B:false"}, {1022, "N:0"}}));
        const std::vector<std::string> copies = {"Daily_00000001.vpb.xml", "Daily_00000001.vpr.xml"};
        // The first copies exist only when xmlCopy is on, and they stay after the second copy
        // fails.
        EXPECT_EQ(Files(programs.path()), c.xmlCopy ? copies : std::vector<std::string>{});
    }
}

// Files by position after a stable sort by the number of sources.
TEST_F(JobParametersTest, BackupFilesFollowTheNumberOfSources)
{
    auto source = [&](const std::string &marker) {
        agentdata__JobSource s = Source(DS::LOCAL_FILE);
        // The marker in IgnoreSecurity is written to 1007, so each options object's sources can be
        // told apart after the sort.
        s.addParameter("IgnoreSecurity", marker);
        return s;
    };
    std::vector<agentdata__BackupOptions> options;
    // Source counts 3, 1, 2, 2 sort to 1, 2, 2, 3. The sort is stable, so the 2a options stay
    // before the 2c options.
    options.push_back(Backup({source("3a"), source("3b"), source("3c")}));
    options.push_back(Backup({source("1")}));
    options.push_back(Backup({source("2a"), source("2b")}));
    options.push_back(Backup({source("2c"), source("2d")}));
    // Names are numbered by position after the sort, from 1, and not by any member of the options.
    EXPECT_EQ(SaveBackup(options), "Daily_00000001.vpb,Daily_00000002.vpb,Daily_00000003.vpb,Daily_00000004.vpb");
    const std::vector<std::string> first = {"1", "2a", "2c", "3a"};
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ(options[i].sources.size(), i == 0 ? 1u : i == 3 ? 3u : 2u);
        EXPECT_EQ(options[i].sources[0].parameters[0].value, first[i]);
        // Every source writes the same keys: the first file's value is that of its only source.
    }
    EXPECT_EQ(ReadKeys(data_ / "Daily_00000001.vpb"),
              With(kLocalFileBackup, {{1007, "S:1"}, {1021, "B:false"}, {1022, "N:0"}}));

    // A second call numbers from 1 again and overwrites Daily_00000001.vpb.
    std::vector<agentdata__BackupOptions> one;
    one.push_back(Backup({source("x")}));
    EXPECT_EQ(SaveBackup(one), "Daily_00000001.vpb");
    std::vector<agentdata__BackupOptions> none;
    // An empty vector writes nothing and gives an empty list.
    EXPECT_EQ(SaveBackup(none), "");
}

TEST_F(JobParametersTest, BackupProcessingOverrides)
{
    // Without processing: only the sources' keys and the retry keys.
    EXPECT_EQ(BackupKeys(Backup({Source(DS::LOCAL_FILE)})),
              With(kLocalFileBackup, {{1021, "B:false"}, {1022, "N:0"}}));

    // Equal to the job's: nothing, whatever form the destination has.
    agentdata__BackupOptions same = Backup({Source(DS::LOCAL_FILE)});
    // An override equal to the job's processing writes no processing keys.
    same.processing = SameProcessing();
    EXPECT_EQ(BackupKeys(same), With(kLocalFileBackup, {{1021, "B:false"}, {1022, "N:0"}}));

    agentdata__BackupOptions other = Backup({Source(DS::LOCAL_FILE)});
    other.processing = SameProcessing();
    // Each changed member writes its own key: deferAfter in 1016, retentionId in 1012,
    // quickFileScan in 1019 and deltaProcessing in 1026. A folder destination goes to 1001 with a
    // trailing slash added.
    other.processing->deferAfter = 90;
    other.processing->quickFileScan = !job_.processing.quickFileScan;
    other.processing->retentionId = "weekly";
    other.processing->deltaProcessing = !job_.processing.deltaProcessing;
    other.processing->destination = "/backups";
    EXPECT_EQ(BackupKeys(other), With(kLocalFileBackup, {
                                                            {1001, "S:/backups/"},
                                                            {1012, "S:weekly"},
                                                            {1016, "N:90"},
                                                            {1019, other.processing->quickFileScan ? "B:true" : "B:false"},
                                                            {1021, "B:false"},
                                                            {1022, "N:0"},
                                                            {1026, other.processing->deltaProcessing ? "B:true" : "B:false"},
                                                        }));

    // A vault's computer id is written as it is.
    job_.processing.destination = "/local";
    // The job's destination is now a folder. An override naming the vault computer id VC-0 is
    // written as VC-0, not as a slot reference.
    agentdata__BackupOptions vault = Backup({Source(DS::LOCAL_FILE)});
    vault.processing = SameProcessing();
    vault.processing->destination = "VC-0";
    EXPECT_EQ(BackupKeys(vault).at(1001), "S:VC-0");

    // Exchange jobs never scan quickly.
    job_.typeValue = JobTypeName::EXCHANGE_2010;
    // For an EXCHANGE_2010 job, 1019 is written false even though the processing equals the job's.
    agentdata__BackupOptions exchange = Backup({Source(DS::LOCAL_FILE)});
    exchange.processing = SameProcessing();
    EXPECT_EQ(BackupKeys(exchange).at(1019), "B:false");
}

TEST_F(JobParametersTest, BackupRetryParameters)
{
    struct Case
    {
        std::vector<std::pair<std::string, std::string>> parameters;
        const char *useRetry;
        const char *retryDelay;
    };
    // The field name "useretry" matches in lower case, and the value "TRUE" counts as true while
    // "yes" does not. A RetryDelay that is not a number leaves 0. With a repeated field the last
    // value, 8, is written, and an unknown field is ignored.
    const Case cases[] = {
        {{{"useretry", "TRUE"}}, "B:true", "N:0"},
        {{{"UseRetry", "yes"}}, "B:false", "N:0"},
        {{{"RetryDelay", "15"}}, "B:false", "N:15"},
        {{{"RETRYDELAY", "soon"}}, "B:false", "N:0"},
        {{{"RetryDelay", "7"}, {"NoSuchField", "9"}, {"RetryDelay", "8"}, {"UseRetry", "true"}}, "B:true", "N:8"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.parameters.front().first + "=" + c.parameters.front().second);
        // The retry keys 1021 and 1022 come from the source's parameters, here an ORACLE source.
        // Without those parameters they read false and 0.
        agentdata__JobSource source = Source(DS::ORACLE);
        for (const auto &[field, value] : c.parameters)
            source.addParameter(field, value);
        const Keys keys = BackupKeys(Backup({source}));
        EXPECT_EQ(keys.at(1021), c.useRetry);
        EXPECT_EQ(keys.at(1022), c.retryDelay);
    }
}

}  // namespace
