// Job status files: save, load, the clearing of a ransomware finding, and
// what a damaged file, a failing disk or a hostile job id does to them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_info.h"
#include "agent/custom_info.h"
#include "agentbase/code_of_test.h"
#include "agentbase/convert.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "platform/client/filefaults.h"
#include "platform/client/testutil_test.h"
#include "schema/data_stream.h"

namespace {

using agentbasetest::CodeOf;

// path_to turns this id into the folder Daily, which SetUp creates, so both status files of this
// id sit in Daily.
const char *const kId = "Daily:6f1c-22";

std::string TimeText(const agentdata__JobStatus &status)
{
    // A status with no parsed time reads as "none", so two statuses without a time compare equal
    // and one with a time differs from one without.
    return status.ParsedDateTime() ? zoze::to_str(*status.ParsedDateTime(), false) : "none";
}

agentdata__CustomObject NamedListObject(const std::string &name, const std::vector<std::string> &values)
{
    // The list is rendered in a context that ends on return; the custom object is built from the
    // rendered text alone, so it keeps nothing from that context.
    auto context = std::make_unique<vazurar_notificationProxy>();
    agentdata__NamedList list(context.get(), name, false);
    for (const std::string &value : values)
        list.push_back(value);
    std::ostringstream out;
    out << list;
    return agentdata__CustomObject(CustomObjectTypes::NamedList, out.str());
}

std::vector<std::string> Attributes(const agentdata__JobStatus &status)
{
    agentdata__NamedList list;
    // A missing ATTRIBUTES list gives {"none"}, so it never compares equal to an empty list or to
    // a real one.
    if (!zoze::CustomInfo::GetNamedList(status.customInfo, "ATTRIBUTES", list))
        return {"none"};
    return list.values;
}

std::string WithoutLineBreaks(const std::string &text)
{
    std::string joined;
    for (char c : text)
        if (c != '\n')
            joined += c;
    return joined;
}

// Every path under dir, sorted, so two listings are equal only when no file or folder was added or
// left behind, such as a temporary file of a failed write.
std::vector<std::string> Entries(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own temporary folder and an AgentInfo rooted there; SetUp adds the Daily
// folder that kId's status files go into.
class JobStatusTest : public ::testing::Test
{
protected:
    void SetUp() override { std::filesystem::create_directory(dir_ / "Daily"); }

    // The same path that path_to gives for kId and BACKUP, as PathsOfTheStatusFiles checks.
    std::string backupFile() const { return dir_ / "Daily/BackupStatus.xml"; }

    // A completed backup with every member set.
    agentdata__JobStatus Sample(const std::vector<std::string> &attributes = {"DEFERRED"})
    {
        agentdata__JobStatus status;
        status.AgentInfo(&info_);
        status.jobId = kId;
        status.typeValue = JobStatusType::BACKUP;
        status.resultValue = JobStatusResults::COMPLETED;
        // The last argument is an offset in minutes: -330 is written as -05:30, and 97 shows as
        // the fraction .97 in the saved time.
        status.SetDateTime(clienttest::MakeIsotime(2026, 3, 29, 1, 59, 58, 97, 0, 0, ISO_TYPE_LOCAL, -330));
        // originalSize is above the 32-bit range and warnings above the 16-bit range, so a
        // narrowed field would show in the round trip.
        status.originalSize = 5'000'000'123LL;
        status.errors = 3;
        status.warnings = 70000;
        status.logFile = "/var/log/agent/Daily 0329.XLOG";
        status.customInfo.push_back(NamedListObject("ATTRIBUTES", attributes));
        return status;
    }

    void SaveSample(const std::vector<std::string> &attributes = {"DEFERRED"})
    {
        agentdata__JobStatus status = Sample(attributes);
        status.AgentInfo(&info_);
        // An ASSERT in a void helper ends only the helper; the calling test goes on after a failed
        // save.
        ASSERT_EQ(status.save(), 0);
    }

    clienttest::TempDir dir_;
    // Declared after dir_ so that dir_ is built first, since its path is read here.
    zoze::AgentInfo info_{dir_.path() + "/", nullptr};
};

void ExpectSameStatus(const agentdata__JobStatus &a, const agentdata__JobStatus &b)
{
    EXPECT_EQ(a.jobId, b.jobId);
    EXPECT_EQ(a.typeValue, b.typeValue);
    // a's text is checked against b's value, so a text that disagrees with its own value is caught
    // even when both texts match.
    EXPECT_EQ(a.type, JobStatusType::to_str(b.typeValue));
    EXPECT_EQ(a.resultValue, b.resultValue);
    EXPECT_EQ(TimeText(a), TimeText(b));
    EXPECT_EQ(a.originalSize, b.originalSize);
    EXPECT_EQ(a.errors, b.errors);
    EXPECT_EQ(a.warnings, b.warnings);
    EXPECT_EQ(a.logFile, b.logFile);
    ASSERT_EQ(a.customInfo.size(), b.customInfo.size());
    // The file's line breaks are dropped when it is read, also those of the
    // nested documents, which read the same without them.
    for (size_t i = 0; i < a.customInfo.size(); ++i)
    {
        EXPECT_EQ(a.customInfo[i].objectIdValue, b.customInfo[i].objectIdValue);
        EXPECT_EQ(WithoutLineBreaks(a.customInfo[i].xmlObject), WithoutLineBreaks(b.customInfo[i].xmlObject));
    }
    EXPECT_EQ(Attributes(a), Attributes(b));
}

TEST_F(JobStatusTest, PathsOfTheStatusFiles)
{
    const std::string folder = dir_.path() + "/Daily/";
    EXPECT_EQ(agentdata__JobStatus::path_to(&info_, kId, JobStatusType::BACKUP), folder + "BackupStatus.xml");
    EXPECT_EQ(agentdata__JobStatus::path_to(&info_, kId, JobStatusType::RESTORE), folder + "RestoreStatus.xml");
    // MOUNT has no file of its own, so its path is the job folder itself, with the trailing
    // separator.
    EXPECT_EQ(agentdata__JobStatus::path_to(&info_, kId, JobStatusType::MOUNT), folder);
}

TEST_F(JobStatusTest, SavedStatusLoadsAsItWas)
{
    agentdata__JobStatus copy = Sample();
    copy.AgentInfo(&info_);
    ASSERT_EQ(copy.save(), 0);
    // Saving leaves the object's own parsed time as it was.
    EXPECT_EQ(TimeText(copy), "2026-03-29T01:59:58.97-05:30");

    for (int kind : {JobStatusType::BACKUP, JobStatusType::RESTORE})
    {
        // In the second pass the same object is saved as RESTORE; the BACKUP file from the first
        // save stays.
        if (kind == JobStatusType::RESTORE)
        {
            copy.typeValue = JobStatusType::RESTORE;
            ASSERT_EQ(copy.save(), 0);
        }
        // Into an object without a context and into one with a context.
        agentdata__JobStatus loaded;
        loaded.AgentInfo(&info_);
        ASSERT_EQ(loaded.load(kId, static_cast<JobStatusType::values>(kind)), 0);
        ExpectSameStatus(loaded, copy);

        auto context = std::make_unique<vazurar_notificationProxy>();
        agentdata__JobStatus attached;
        attached.soap_default(context.get());
        attached.AgentInfo(&info_);
        ASSERT_EQ(attached.load(kId, static_cast<JobStatusType::values>(kind)), 0);
        // load copies into the object's existing context and keeps it, instead of leaving the
        // object without one.
        EXPECT_EQ(attached.soap, context.get());
        ExpectSameStatus(attached, copy);
    }
    EXPECT_TRUE(std::filesystem::exists(dir_ / "Daily/RestoreStatus.xml"));
}

TEST_F(JobStatusTest, LineBreaksCarryNoMeaning)
{
    SaveSample();
    const std::string text = clienttest::ReadFile(backupFile());
    // The saved file must really have line breaks, or the single-line comparison below would prove
    // nothing.
    ASSERT_NE(text.find('\n'), std::string::npos);
    agentdata__JobStatus multi;
    multi.AgentInfo(&info_);
    ASSERT_EQ(multi.load(kId, JobStatusType::BACKUP), 0);

    // The same document on one line must read to the same status as the multi-line one.
    clienttest::WriteFile(backupFile(), WithoutLineBreaks(text));
    agentdata__JobStatus single;
    single.AgentInfo(&info_);
    ASSERT_EQ(single.load(kId, JobStatusType::BACKUP), 0);
    ExpectSameStatus(single, multi);
}

TEST_F(JobStatusTest, LoadTakesTheIdAndKindOfTheCall)
{
    agentdata__JobStatus other = Sample();
    other.jobId = "Weekly:77";
    other.typeValue = JobStatusType::RESTORE;
    auto context = std::make_unique<vazurar_notificationProxy>();
    // Rendering needs a context; it is set back to null at once so other does not keep pointing at
    // it.
    other.soap = context.get();
    std::ostringstream out;
    out << other;
    other.soap = nullptr;
    clienttest::WriteFile(backupFile(), out.str());

    agentdata__JobStatus loaded;
    loaded.AgentInfo(&info_);
    // The file holds Weekly:77 and RESTORE, but the loaded id and kind are those of the call,
    // while the other members come from the file.
    ASSERT_EQ(loaded.load(kId, JobStatusType::BACKUP), 0);
    EXPECT_EQ(loaded.jobId, kId);
    EXPECT_EQ(loaded.typeValue, JobStatusType::BACKUP);
    EXPECT_EQ(loaded.type, "BACKUP");
    EXPECT_EQ(loaded.logFile, other.logFile);
}

TEST_F(JobStatusTest, UnreadableFilesLeaveTheObjectAlone)
{
    SaveSample();
    const std::string good = clienttest::ReadFile(backupFile());
    // Each case changes one spot of a good file; the EXPECT_NE reports a marker the writer no
    // longer produces, so a case cannot quietly equal the good file.
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // Damaged documents: a value outside its list, a time that does not parse, no bytes, a
    // document cut short in originalSize, plain text, and a root with no closing tag.
    const struct
    {
        const char *name;
        std::string text;
    } cases[] = {
        {"unknown kind", replaced(">BACKUP<", ">NIGHTLY<")},
        {"outcome UNKNOWN", replaced(">COMPLETED<", ">UNKNOWN<")},
        {"no valid time", replaced(">2026-03-29T01:59:58.97-05:30<", ">yesterday<")},
        {"empty file", ""},
        {"truncated", good.substr(0, good.find("originalSize") + 16)},
        {"no XML", "BackupStatus: COMPLETED\n"},
        {"unclosed root", good.substr(0, good.rfind("</"))},
    };
    for (const auto &c : cases)
    {
        clienttest::WriteFile(backupFile(), c.text);
        agentdata__JobStatus status;
        status.AgentInfo(&info_);
        status.logFile = "kept";
        // load reads into a separate object and copies only after the whole document read, so a
        // failure throws UNKNOWN_ERROR and leaves logFile, jobId and the time untouched.
        EXPECT_EQ(CodeOf([&] { status.load(kId, JobStatusType::BACKUP); }), -Status::UNKNOWN_ERROR) << c.name;
        EXPECT_EQ(status.logFile, "kept") << c.name;
        EXPECT_EQ(status.jobId, "") << c.name;
        EXPECT_EQ(status.ParsedDateTime(), nullptr) << c.name;
    }

    // A directory where the file should be.
    std::filesystem::remove(backupFile());
    // The existence check passes for a directory, so the failure comes from reading it, with the
    // same code as a damaged file.
    std::filesystem::create_directory(backupFile());
    agentdata__JobStatus status;
    status.AgentInfo(&info_);
    EXPECT_EQ(CodeOf([&] { status.load(kId, JobStatusType::BACKUP); }), -Status::UNKNOWN_ERROR);
    EXPECT_EQ(status.jobId, "");
}

TEST_F(JobStatusTest, BinaryCustomObjectsNeedAContext)
{
    SaveSample();
    std::string text = clienttest::ReadFile(backupFile());
    const std::string empty = "<agentdata:binaryObject></agentdata:binaryObject>";
    ASSERT_NE(text.find(empty), std::string::npos);
    // The empty element is given four bytes of content, the same four that the attached load
    // checks below.
    text.replace(text.find(empty), empty.size(), "<agentdata:binaryObject>AAECAw==</agentdata:binaryObject>");
    clienttest::WriteFile(backupFile(), text);

    // The bytes live in a context: a status without one cannot keep them,
    // and never points into the reader's context once it is gone.
    agentdata__JobStatus loose;
    loose.AgentInfo(&info_);
    ASSERT_EQ(loose.load(kId, JobStatusType::BACKUP), 0);
    ASSERT_EQ(loose.customInfo.size(), 1u);
    // Without a context of its own the status cannot keep bytes held by the reader's context, so
    // load drops them: size zero and no context left.
    EXPECT_EQ(loose.customInfo[0].binaryObject.__size, 0);
    EXPECT_EQ(loose.customInfo[0].soap, nullptr);

    auto context = std::make_unique<vazurar_notificationProxy>();
    agentdata__JobStatus attached;
    attached.soap_default(context.get());
    attached.AgentInfo(&info_);
    ASSERT_EQ(attached.load(kId, JobStatusType::BACKUP), 0);
    ASSERT_EQ(attached.customInfo.size(), 1u);
    const xsd__base64Binary &blob = attached.customInfo[0].binaryObject;
    // With a context the bytes are kept in full.
    ASSERT_EQ(blob.__size, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(blob.__ptr), 4), std::string("\0\1\2\3", 4));

    agentdata__JobStatus cleared;
    cleared.AgentInfo(&info_);
    // The list holds only DEFERRED, so clearing saves the file while the reading context still
    // holds the bytes, which stay in the file; only after that is the object cut loose, dropping
    // them from customInfo.
    ASSERT_EQ(cleared.ClearRansomwareDetectionStatus(kId), 0);
    EXPECT_EQ(cleared.customInfo[0].binaryObject.__size, 0);
    EXPECT_NE(clienttest::ReadFile(backupFile()).find("AAECAw=="), std::string::npos);
}

TEST_F(JobStatusTest, NoFileIsNoStatus)
{
    agentdata__JobStatus status;
    status.AgentInfo(&info_);
    status.logFile = "kept";
    // A missing file is the plain answer -1, not an exception, and the object stays as it was.
    EXPECT_EQ(status.load(kId, JobStatusType::BACKUP), -1);
    EXPECT_EQ(status.load(kId, JobStatusType::RESTORE), -1);
    EXPECT_EQ(status.logFile, "kept");
    EXPECT_EQ(status.jobId, "");
}

// Only the first finding in the list is replaced: in the third case the error finding changes
// while the later RANSOMWARE_DETECTED stays; DISABLED is no finding and is left as it is.
TEST_F(JobStatusTest, ClearingARansomwareFinding)
{
    const struct
    {
        std::vector<std::string> before;
        std::vector<std::string> after;
    } cases[] = {
        {{"DEFERRED", "RANSOMWARE_DETECTED"}, {"DEFERRED", "RANSOMWARE_NOT_DETECTED"}},
        {{"RANSOMWARE_DETECTION_NOT_RUN"}, {"RANSOMWARE_NOT_DETECTED"}},
        {{"RANSOMWARE_DETECTION_ERROR", "RANSOMWARE_DETECTED"}, {"RANSOMWARE_NOT_DETECTED", "RANSOMWARE_DETECTED"}},
        {{"RANSOMWARE_DETECTION_DISABLED"}, {"RANSOMWARE_DETECTION_DISABLED"}},
    };
    for (const auto &c : cases)
    {
        // Each case overwrites the same file with its own list.
        SaveSample(c.before);
        {
            // Once loaded and saved, the nested lists are on one line.
            agentdata__JobStatus once;
            once.AgentInfo(&info_);
            ASSERT_EQ(once.load(kId, JobStatusType::BACKUP), 0);
            ASSERT_EQ(once.save(), 0);
        }
        const std::string before = clienttest::ReadFile(backupFile());
        // A status with a list of attributes is written back in every case,
        // which shows in the modification time.
        const timespec past[2] = {{1000, 0}, {1000, 0}};
        // Setting the modification time to 1000 seconds makes any later write show.
        ASSERT_EQ(utimensat(AT_FDCWD, backupFile().c_str(), past, 0), 0);
        agentdata__JobStatus status;
        status.AgentInfo(&info_);
        status.logFile = "emptied";
        ASSERT_EQ(status.ClearRansomwareDetectionStatus(kId), 0) << c.before[0];
        // The clearing ends without the context it read through, on every path.
        EXPECT_EQ(status.soap, nullptr);
        EXPECT_EQ(Attributes(status), c.after);
        struct stat written {};
        ASSERT_EQ(stat(backupFile().c_str(), &written), 0);
        EXPECT_NE(written.st_mtim.tv_sec, 1000) << c.before[0];

        agentdata__JobStatus reread;
        reread.AgentInfo(&info_);
        ASSERT_EQ(reread.load(kId, JobStatusType::BACKUP), 0);
        EXPECT_EQ(Attributes(reread), c.after);
        // What clearing left in the object must match what it wrote to the file.
        ExpectSameStatus(status, reread);
        if (c.before == c.after)
        {
            // A list with no finding is still saved, but byte for byte as it was once normalised
            // by the load and save above.
            EXPECT_EQ(clienttest::ReadFile(backupFile()), before);  // rewritten unchanged
        }
    }
}

// Without an attributes list clearing returns 0 without saving; without a file it returns -1.
TEST_F(JobStatusTest, ClearingWithoutAttributesOrFile)
{
    agentdata__JobStatus plain = Sample();
    plain.AgentInfo(&info_);
    plain.customInfo.clear();
    ASSERT_EQ(plain.save(), 0);
    struct stat old {};
    ASSERT_EQ(stat(backupFile().c_str(), &old), 0);
    const std::string before = clienttest::ReadFile(backupFile());
    // Any rewrite would show in the modification time.
    const timespec past[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, backupFile().c_str(), past, 0), 0);

    agentdata__JobStatus status;
    status.AgentInfo(&info_);
    EXPECT_EQ(status.ClearRansomwareDetectionStatus(kId), 0);
    EXPECT_EQ(status.soap, nullptr);
    struct stat now {};
    ASSERT_EQ(stat(backupFile().c_str(), &now), 0);
    // No attributes list means no save, so the time set above stays.
    EXPECT_EQ(now.st_mtim.tv_sec, 1000);
    EXPECT_EQ(clienttest::ReadFile(backupFile()), before);

    // Without a file the object is emptied all the same.
    std::filesystem::remove(backupFile());
    status.logFile = "emptied";
    // soap_default empties the object before load finds no file, so logFile is empty after the -1.
    EXPECT_EQ(status.ClearRansomwareDetectionStatus(kId), -1);
    EXPECT_EQ(status.logFile, "");
    EXPECT_EQ(status.jobId, "");
    EXPECT_EQ(status.soap, nullptr);
}

// Each fault hits the file named BackupStatus; the saved list holds a finding, so clearing also
// reaches save and fails there.
TEST_F(JobStatusTest, FailedWritesKeepTheOldFile)
{
    SaveSample({"RANSOMWARE_DETECTED"});
    const std::string before = clienttest::ReadFile(backupFile());
    const std::vector<std::string> entries = Entries(dir_.path());
    for (auto kind : {csl::FileFaults::kDiskFull, csl::FileFaults::kIoError, csl::FileFaults::kOpenError,
                      csl::FileFaults::kRenameError})
    {
        const csl::ScopedFileFault fault(kind, "BackupStatus");
        agentdata__JobStatus status = Sample({"DEFERRED"});
        status.AgentInfo(&info_);
        // A value other than the saved one, so a write that wrongly went through would change the
        // file.
        status.warnings = 1;
        EXPECT_EQ(CodeOf([&] { status.save(); }), -Status::UNKNOWN_ERROR) << kind;
        agentdata__JobStatus clearing;
        clearing.AgentInfo(&info_);
        EXPECT_EQ(CodeOf([&] { clearing.ClearRansomwareDetectionStatus(kId); }), -Status::UNKNOWN_ERROR) << kind;
        // The object ends without the context even when clearing throws.
        EXPECT_EQ(clearing.soap, nullptr);
        EXPECT_EQ(clienttest::ReadFile(backupFile()), before) << kind;
        EXPECT_EQ(Entries(dir_.path()), entries) << kind;  // no temporary file left
    }
}

TEST_F(JobStatusTest, RefusedIdsAndKindsTouchNothing)
{
    // The folder is removed first, so any write would have to create something, and the listing at
    // the end would show it.
    std::filesystem::remove_all(dir_ / "Daily");
    for (const std::string id : {"..:guid", ".", "", "Daily\n:guid", "a/..:g"})
    {
        agentdata__JobStatus status = Sample();
        status.AgentInfo(&info_);
        status.jobId = id;
        EXPECT_EQ(CodeOf([&] { agentdata__JobStatus::path_to(&info_, id, JobStatusType::BACKUP); }),
                  -Status::BAD_PARAMETER_VALUE);
        // Every id is refused by the job-name rule in path_to before any file is looked at.
        EXPECT_EQ(CodeOf([&] { status.load(id, JobStatusType::BACKUP); }), -Status::BAD_PARAMETER_VALUE);
        EXPECT_EQ(CodeOf([&] { status.save(); }), -Status::BAD_PARAMETER_VALUE);
        status.logFile = "kept";
        // path_to runs before the object is emptied, so a refused id leaves logFile as it was.
        EXPECT_EQ(CodeOf([&] { status.ClearRansomwareDetectionStatus(id); }), -Status::BAD_PARAMETER_VALUE);
        EXPECT_EQ(status.logFile, "kept");
    }
    // MOUNT names the job folder itself, present or missing.
    for (bool folder : {false, true})
    {
        if (folder)
            std::filesystem::create_directory(dir_ / "Daily");
        agentdata__JobStatus status = Sample();
        status.AgentInfo(&info_);
        status.typeValue = JobStatusType::MOUNT;
        // MOUNT gets through path_to but fails the file check, with UNKNOWN_ERROR instead of
        // BAD_PARAMETER_VALUE.
        EXPECT_EQ(CodeOf([&] { status.save(); }), -Status::UNKNOWN_ERROR);
        EXPECT_EQ(CodeOf([&] { status.load(kId, JobStatusType::MOUNT); }), -Status::UNKNOWN_ERROR);
    }
    // All that remains is the Daily folder made in the second pass, and it is empty.
    EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{dir_ / "Daily"});
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "Daily"));
}

// The time is held in the object, so a copy must hold its own time and still read it after the
// source and its context are gone.
TEST(JobStatusCopies, CopiesKeepTheirOwnTime)
{
    auto context = std::make_unique<vazurar_notificationProxy>();
    auto source = std::make_unique<agentdata__JobStatus>();
    source->soap_default(context.get());
    source->dateTime = "2026-01-02T03:04:05.06+01:00";
    source->get(context.get());
    source->customInfo.emplace_back(context.get(), CustomObjectTypes::NamedList, "<x/>");

    agentdata__JobStatus copy(*source);
    agentdata__JobStatus assigned;
    assigned = *source;
    source.reset();
    context.reset();
    EXPECT_EQ(TimeText(copy), "2026-01-02T03:04:05.06+01:00");
    EXPECT_EQ(TimeText(assigned), "2026-01-02T03:04:05.06+01:00");
    // Neither the assigned status nor its custom object carries the source's context.
    EXPECT_EQ(assigned.soap, nullptr);
    ASSERT_EQ(assigned.customInfo.size(), 1u);
    EXPECT_EQ(assigned.customInfo[0].soap, nullptr);

    // Onto itself: nothing changes.
    const isotime *held = assigned.ParsedDateTime();
    const agentdata__JobStatus &same = assigned;
    // Assignment to itself and init from itself keep the same held time instead of releasing it
    // first.
    assigned = same;
    assigned.init(&same);
    EXPECT_EQ(assigned.ParsedDateTime(), held);
    EXPECT_EQ(TimeText(assigned), "2026-01-02T03:04:05.06+01:00");
}

}  // namespace
