// The result of a job's last backup and last restore, kept in the job's
// folder as one XML document per kind ("BackupStatus.xml",
// "RestoreStatus.xml"), and the clearing of a ransomware finding in it.
//
// A status file is written whole into a temporary file and renamed over the
// old one, so the last good status never gives way to a half-written one.
// The file is outside input: it is read through a context of its own that
// carries the data reader bounds, and nothing reaches this object unless the
// whole document read as a status.

#include <algorithm>
#include <array>
#include <memory>
#include <sstream>
#include <string>

#include "agent/agent_info.h"
#include "agent/custom_info.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "jobs/joined_lines.h"
#include "diduvazurar_notificationProxy.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/filename.h"
#include "platform/client/files_constants.h"
#include "platform/client/sysfile.h"
#include "platform/trace/trace.h"
#include "schema/data_limits.h"
#include "schema/data_stream.h"

namespace {

// Status files are job data, not meant for every user of the machine.
constexpr unsigned int kFileMode = 0640;

[[noreturn]] void Fail()
{
    throw QVTRACE_THROW(zoze::VAZurarException(-Status::UNKNOWN_ERROR));
}

bool HasFile(JobStatusType::values kind)
{
    return kind == JobStatusType::BACKUP || kind == JobStatusType::RESTORE;
}

// Only BACKUP and RESTORE have a file; any other kind's path is the job
// folder itself, which must never be read or replaced as a status.
void RequireFile(JobStatusType::values kind)
{
    if (!HasFile(kind))
        Fail();
}

// A context for one call; it carries the reader bounds because status files
// are read through it.
std::unique_ptr<vazurar_notificationProxy> ThrowAwayContext()
{
    auto proxy = std::make_unique<vazurar_notificationProxy>();
    data_limits::apply(proxy.get());
    return proxy;
}

// Custom objects whose bytes live in a context that is about to go: they
// are cut loose from it (the bytes go with the context).
void Detach(std::vector<agentdata__CustomObject> &objects, const struct soap *dying)
{
    for (agentdata__CustomObject &object : objects)
    {
        if (object.soap == dying)
            object.soap = nullptr;
        if (object.binaryObject.soap == dying)
        {
            object.binaryObject.__ptr = nullptr;
            object.binaryObject.__size = 0;
            object.binaryObject.soap = nullptr;
        }
    }
}

// The whole status as one document, rendered through ctx; throws -1 when
// the writer fails.
std::string Render(agentdata__JobStatus &status, struct soap *ctx)
{
    struct soap *const own = status.soap;
    status.soap = ctx;
    ctx->error = SOAP_OK;
    std::ostringstream out;
    try
    {
        out << status;
    }
    catch (...)
    {
        status.soap = own;
        throw;
    }
    status.soap = own;
    if (ctx->error != SOAP_OK || out.str().empty())
        Fail();
    return out.str();
}

}  // namespace

void agentdata__JobStatus::SetDateTime(const isotime &time)
{
    dateTimeTime = dateTimeHolder.hold(&time);
}

void agentdata__JobStatus::AgentInfo(zoze::AgentInfo *info)
{
    agentInfo = info;
}

std::string agentdata__JobStatus::path_to(zoze::AgentInfo *info, const std::string &jobId,
                                          const JobStatusType::values &kind)
{
    // The id comes from management requests and names a folder: a name the
    // job-name rule refuses never reaches the file system.
    const std::string name = agentdata__JobConfig::idToName(jobId);
    if (!agentdata__JobConfig::validJobName(name))
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::BAD_PARAMETER_VALUE, name));
    if (!info)
        Fail();
    VFileName path(info->jobPath(jobId), -1, false);
    if (kind == JobStatusType::BACKUP)
        path.SetPart(VFileName::FILENAME, csl::Files::BACKUP_STATUS);
    else if (kind == JobStatusType::RESTORE)
        path.SetPart(VFileName::FILENAME, csl::Files::RESTORE_STATUS);
    return path.GetFullName();
}

int agentdata__JobStatus::load(const std::string &jobId, const JobStatusType::values &kind)
{
    QVTRACE_SCOPE(qvtrace::tZOZE);
    const std::string path = path_to(agentInfo, jobId, kind);
    RequireFile(kind);
    if (!qvccl::File::exists(path))
        return -1;
    const std::string text = jobs::ReadJoinedLines(path, -Status::UNKNOWN_ERROR);

    auto context = ThrowAwayContext();
    {
        agentdata__JobStatus read;
        read.soap_default(context.get());
        std::istringstream in(text);
        in >> read;  // throws -1 for a document that is no status
        if (context->error != SOAP_OK)
            Fail();
        init(&read);
        // Nested copies made for a status without a context of its own
        // would still point into the one that goes now.
        Detach(customInfo, context.get());
    }
    this->jobId = jobId;
    typeValue = kind;
    type = JobStatusType::to_str(kind);
    return 0;
}

int agentdata__JobStatus::save()
{
    QVTRACE_SCOPE(qvtrace::tZOZE);
    const std::string path = path_to(agentInfo, jobId, typeValue);
    RequireFile(typeValue);
    std::string text;
    if (soap)
        text = Render(*this, soap);
    else
        text = Render(*this, ThrowAwayContext().get());
    if (csl::WriteFileAtomically(path, text, kFileMode) <= 0)
    {
        QVTRACE(csl::tZOZE, "ERROR: cannot write %s", path.c_str());
        Fail();
    }
    return 0;
}

int agentdata__JobStatus::ClearRansomwareDetectionStatus(const std::string &jobId)
{
    QVTRACE_SCOPE(qvtrace::tZOZE);
    path_to(agentInfo, jobId, JobStatusType::BACKUP);  // a refused id changes nothing

    auto context = ThrowAwayContext();
    zoze::AgentInfo *const info = agentInfo;
    soap_default(context.get());
    agentInfo = info;
    // The object ends without the context, whatever happens.
    struct Release
    {
        agentdata__JobStatus &status;
        const struct soap *context;
        ~Release()
        {
            Detach(status.customInfo, context);
            status.soap = nullptr;
        }
    } release{*this, context.get()};

    const int loaded = load(jobId, JobStatusType::BACKUP);
    if (loaded != 0)
        return loaded;

    const std::string listName = JobStatusNamedListItems::to_str(JobStatusNamedListItems::ATTRIBUTES);
    agentdata__NamedList attributes;
    if (!zoze::CustomInfo::GetNamedList(customInfo, listName, attributes))
        return 0;

    const std::array<std::string, 3> findings = {
        JobStatusAttributes::to_str(JobStatusAttributes::RANSOMWARE_DETECTED),
        JobStatusAttributes::to_str(JobStatusAttributes::RANSOMWARE_DETECTION_NOT_RUN),
        JobStatusAttributes::to_str(JobStatusAttributes::RANSOMWARE_DETECTION_ERROR),
    };
    auto finding = std::find_if(attributes.values.begin(), attributes.values.end(), [&](const std::string &item) {
        return std::find(findings.begin(), findings.end(), item) != findings.end();
    });
    if (finding == attributes.values.end())
        return save();

    *finding = JobStatusAttributes::to_str(JobStatusAttributes::RANSOMWARE_NOT_DETECTED);
    if (!zoze::CustomInfo::SetNamedList(customInfo, listName, attributes))
        return -Status::BAD_PARAMETER_VALUE;
    return save();
}
