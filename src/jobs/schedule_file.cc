// One job's share of the schedule file. A save holds the file's save lock
// while it re-reads the other jobs' lines and writes the whole file through a
// temporary file renamed over it, so the scheduler daemon only ever reads a
// whole file and no save drops another's lines.
#include "jobs/schedule_file.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "agent/agent_info.h"
#include "agentbase/convert.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "features/features.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"
#include "platform/ccl/signature.h"
#include "platform/client/sysfile.h"
#include "platform/trace/trace.h"
#include "records/save_lock.h"
#include "records/trigger_reader.h"
#include "vault/matcher.h"

using namespace qvtrace;

namespace {

std::string SchedulePath(zoze::AgentInfo *info)
{
    if (info == nullptr)
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::CANNOT_OPEN_SCHEDULE));
    return info->scheduleConfigFile();
}

// The retentions the agent configuration holds now.
std::unique_ptr<agentdata__AgentConfiguration> Retentions(zoze::AgentInfo *info)
{
    auto config = std::make_unique<agentdata__AgentConfiguration>();
    config->AgentInfo(info);
    config->load(false);
    return config;
}

bool UnknownRetention(agentdata__AgentConfiguration &config, const agentdata__ScheduleEntry &entry)
{
    return !entry.options.retention.empty() && !config.validRetention(entry.options.retention);
}

// The names of the custom scripts the scheduler may run now. The live list
// is read from the folder at each call, so a manager of our own answers as
// the host's would.
std::vector<std::string> ScriptNames(zoze::AgentInfo *info)
{
    std::vector<std::string> names;
    zoze::FeatureManager(info).live(LiveFeatureType::SCHEDULE_SCRIPTS, names);
    return names;
}

// Parses one line into entry and checks it for the job: 0 to keep the entry,
// 1 for another job's line, 2 for a line dropped without fault, -1 for a bad
// line. A line the cycle or number readers refuse is a bad line like any
// other, so that one such line does not stop every job's schedule.
int ReadLine(const std::string &line, agentdata__ScheduleEntry &entry, const zoze::Matcher &job,
             zoze::AgentInfo *info, agentdata__AgentConfiguration &config, const std::vector<std::string> &scripts)
{
    try {
        const int rc = entry.parse(line);
        if (rc != 0)
            return rc < 0 ? -1 : 2;
        if (!job(entry))
            return 1;
        entry.legacy = false;
        switch (entry.operationValue) {
        case ScheduleOperationType::BACKUP:
            if (!qvccl::File::exists(info->jobConfigFile(entry.identifier)) || UnknownRetention(config, entry))
                return 2;
            break;
        case ScheduleOperationType::CUSTOM:
            entry.legacy = std::none_of(scripts.begin(), scripts.end(), zoze::Matcher(entry.identifier, true));
            break;
        default:
            break;
        }
        return 0;
    } catch (const zoze::VAZurarException &e) {
        QVTRACE(tZOZE, "Schedule line refused (%d)", e.code);
    } catch (VI18NError *e) {
        QVTRACE(tZOZE, "Schedule line refused (message %d)", e->GetNumber());
        delete e;
    } catch (const VI18NError &e) {
        QVTRACE(tZOZE, "Schedule line refused (message %d)", e.GetNumber());
    } catch (const std::exception &e) {
        QVTRACE(tZOZE, "Schedule line refused (%s)", e.what());
    }
    return -1;
}

}  // namespace

int agentdata__ScheduleEntryList::load(std::string jobName, JobTypeName::values jobType)
{
    const std::string path = SchedulePath(agentInfo);
    QVTRACE(tZOZE, "load schedule of [%s] from %s", jobName.c_str(), path.c_str());
    if (!qvccl::File::exists(path))
        return Status::SCHEDULE_FILE_MISSING;
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::CANNOT_OPEN_SCHEDULE));
    std::string text;
    {
        std::ostringstream whole;
        whole << in.rdbuf();
        text = std::move(whole).str();
    }

    entries.clear();
    // An entry has no move: room for every line up front, so that no entry
    // is copied when the list grows, and each is parsed where it stays.
    entries.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::string signed_;
    bool bad = false;
    const zoze::Matcher job(jobName, true);
    const std::unique_ptr<agentdata__AgentConfiguration> config = Retentions(agentInfo);
    const std::vector<std::string> scripts = ScriptNames(agentInfo);

    std::string line;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        line.assign(text, start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '\r')
            continue;
        agentdata__ScheduleEntry &entry = entries.emplace_back();
        entry.AgentInfo(agentInfo);
        entry.JobType(jobType);
        const int read = ReadLine(line, entry, job, agentInfo, *config, scripts);
        if (read != 0)
            entries.pop_back();
        switch (read) {
        case 0:
            signed_ += line;
            break;
        case 1:
            otherJobLines.push_back(line);
            break;
        case -1:
            bad = true;
            break;
        default:
            break;
        }
    }
    storedSignature = qvccl::Signature::of(signed_);
    return bad ? Status::SCHEDULE_BAD_ENTRY_SKIPPED_ON_LOAD : 0;
}

int agentdata__ScheduleEntryList::save(std::string jobName, JobTypeName::values jobType)
{
    const std::string path = SchedulePath(agentInfo);
    QVTRACE(tZOZE, "save schedule of [%s] to %s", jobName.c_str(), path.c_str());
    // Held from the read of the other jobs' lines to the rename, so two
    // jobs saved at once both keep their lines.
    const csl::FileSaveLock lock(path, csl::SaveLockRank::kSchedule);
    if (!jobName.empty()) {
        // The other jobs' lines as the file holds them now.
        agentdata__ScheduleEntryList current;
        current.AgentInfo(agentInfo);
        current.load(jobName, jobType);
        otherJobLines.swap(current.otherJobLines);
    }

    std::string version;
    agentInfo->GetVersionInfo(nullptr, nullptr, nullptr, &version);
    std::string text = qvccl::string::format_string(SCHEDULE_CFG_HEADER, version.c_str(),
                                                    zoze::to_str(zoze::now(), false).c_str());
    const zoze::Matcher job(jobName, true);
    const std::unique_ptr<agentdata__AgentConfiguration> config = Retentions(agentInfo);
    for (const std::string &line : otherJobLines)
        text += line + "\n";
    csl::TriggersReader triggers;
    triggers.ReadTriggersFromSchedule(otherJobLines);

    std::string signed_;
    int result = 0;
    for (agentdata__ScheduleEntry &entry : entries) {
        if (entry.enabled && !entry.trigger.empty() && triggers.HasTriggers())
            throw QVTRACE_THROW(zoze::VAZurarException(-Status::SCHEDULE_ANOTHER_TRIGGER_PRESENT));
        if (UnknownRetention(*config, entry))
            throw QVTRACE_THROW(zoze::VAZurarException(-Status::SCHEDULE_UNKNOWN_RETENTION));
        entry.JobType(jobType);
        entry.AgentInfo(agentInfo);
        std::string line;
        try {
            line = entry.to_str();
        } catch (const zoze::VAZurarException &e) {
            QVTRACE(tZOZE, "Schedule entry [%s] not written (%d)", entry.identifier.c_str(), e.code);
            result = -1;
        }
        if (line.empty())
            continue;
        if (job(entry))
            signed_ += line;
        text += line + "\n";
    }
    storedSignature = qvccl::Signature::of(signed_);

    // A failed write leaves the old file as it was, never a part of the new.
    if (csl::WriteFileAtomically(path, text) <= 0)
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::CANNOT_OPEN_SCHEDULE));
    return result;
}

void agentdata__ScheduleEntryList::remove(std::string jobName)
{
    if (entries.empty())
        return;
    entries.erase(std::remove_if(entries.begin(), entries.end(), zoze::Matcher(jobName, true)), entries.end());
}

std::vector<std::string> agentdata__ScheduleEntryList::OtherJobLines() const
{
    return otherJobLines;
}
