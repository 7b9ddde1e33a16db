// One line of the schedule file and its agentdata__ScheduleEntry form.
// The line is run by the scheduler daemon, so nothing written may add a
// line or an option word of its own: such entries are refused.
#include <string>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "dataH.h"
#include "platform/ccl/ccl_string.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/filename.h"
#include "platform/client/files_constants.h"
#include "platform/client/sysfile.h"
#include "platform/trace/trace.h"
#include "records/schedule_item.h"

using namespace qvtrace;

namespace {

constexpr int kCommentLine = 100750;
constexpr int kEmptyLine = 100751;
constexpr int kUnknownOperation = -751;
constexpr int kBadJobName = -760;
constexpr int kBadEntry = -762;
constexpr int kBadTrigger = -763;

bool HasControl(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

bool HasBlank(const std::string& text)
{
    return text.find_first_of(qvccl::string::WHITESPACE) != std::string::npos;
}

std::string Lower(const std::string& text)
{
    return qvccl::ToLower()(text);
}

// The folder the custom scripts of the schedule live in.
std::string ScriptsFolder(zoze::AgentInfo *info)
{
    std::string dataDir = info ? info->getAgentDataDir() : std::string();
    return qvccl::FilenameHelper::join(dataDir, SCHEDULE_SCRIPTS_FOLDER_NAME, "");
}

// A name with directory levels, or one at the root ("/run.sh"), is run as it
// stands; any other is a script of the scripts folder.
bool HasFolder(const std::string& name)
{
    return VFileName(name).GetNbOfLevels() != 0 || (!name.empty() && name[0] == '/');
}

}  // namespace

void agentdata__ScheduleEntry::Custom(const std::string& command)
{
    operationValue = ScheduleOperationType::CUSTOM;
    VFileName name(command);
    std::string file(name.GetPart(VFileName::FILENAME).c_str());
    std::string script = qvccl::FilenameHelper::join(ScriptsFolder(agentInfo), file);
    // The bare script name only when it is written back into the folder.
    bool inScripts = tq_stricmp(name.GetFullName().c_str(), script.c_str()) == 0 && !HasFolder(file);
    identifier = inScripts ? file : command;
}

int agentdata__ScheduleEntry::parse(const std::string& line)
{
    if (line.empty())
        return kEmptyLine;
    std::string rest = line;
    if (rest[0] == '#') {
        if (rest.find(DISABLED_SCHEDULE_ENTRY) != 0)
            return kCommentLine;
        rest.erase(0, 3);
        enabled = false;
    } else {
        enabled = true;
    }

    std::string cron, triggerType, command;
    unsigned count = 0;
    if (!csl::VScheduleItem::BreakUpSchedulerLine(rest.c_str(), cron, triggerType, count, command))
        throw zoze::VAZurarException(kBadEntry);

    if (!triggerType.empty()) {
        ScheduleTriggerType::values type = ScheduleTriggerType::to_value(triggerType);
        if (type == ScheduleTriggerType::UNKNOWN) {
            QVTRACE(tZOZE, "Read invalid triggers from file %s", triggerType.c_str());
            throw zoze::VAZurarException(kBadTrigger);
        }
        trigger = ScheduleTriggerType::to_str(type);
        // Read back as written: the unsigned count of the line, so the
        // default -1 (written 4294967295) is -1 again.
        timeBetweenTriggersInMinutes = static_cast<int>(count);
    } else {
        int rc = cycle.parse(cron, command);
        if (rc != 0)
            return rc;
    }

    const char *ws = qvccl::string::WHITESPACE;
    size_t end = command.find_first_of(ws);
    if (end == std::string::npos || Lower(qvccl::string::trim_both(command.substr(0, end))) != "tq") {
        Custom(command);
        return 0;
    }
    std::string words = command.substr(end + 1);
    end = words.find_first_of(ws);
    if (end == std::string::npos) {
        Custom(command);
        return 0;
    }
    operationValue = ScheduleOperationType::to_value(Lower(qvccl::string::trim_both(words.substr(0, end))));
    if (operationValue == ScheduleOperationType::CUSTOM) {
        Custom(command);
        return 0;
    }
    words = qvccl::string::trim_left(words.substr(end));
    end = words.find_first_of(ws);
    if (end == std::string::npos) {
        Custom(command);
        return 0;
    }
    identifier = words.substr(0, end);
    return options.parse(qvccl::string::trim_left(words.substr(end)));
}

std::string agentdata__ScheduleEntry::to_str()
{
    std::string line = enabled ? "" : DISABLED_SCHEDULE_ENTRY;
    std::string extra;
    if (!trigger.empty()) {
        ScheduleTriggerType::values type = ScheduleTriggerType::to_value(trigger);
        if (type > ScheduleTriggerType::SHUTDOWN) {
            QVTRACE(tZOZE, "Schedule trigger is invalid %d", static_cast<int>(type));
            throw zoze::VAZurarException(kBadTrigger);
        }
        // A count of 0 (an entry whose count the server left out) is no
        // trigger the line reader takes: saved, the entry would be refused
        // at the next load and so lost by the next save.
        if (timeBetweenTriggersInMinutes == 0)
            throw zoze::VAZurarException(kBadEntry);
        line += csl::VScheduleItem::TriggerToString(ScheduleTriggerType::to_str(type),
                                                    static_cast<unsigned>(timeBetweenTriggersInMinutes));
    } else {
        line += cycle.to_str(extra);
    }
    line += qvccl::string::WHITE_SPACE;

    switch (operationValue) {
    case ScheduleOperationType::BACKUP:
        if (!agentdata__JobConfig::validJobName(identifier) || HasBlank(identifier)) {
            QVTRACE(tZOZE, "Schedule retry settings have an invalid job name");
            throw zoze::VAZurarException(kBadJobName);
        }
        if (HasControl(options.retention) || HasBlank(options.retention))
            throw zoze::VAZurarException(kBadEntry);
        line += "TQ backup " + identifier + " " + options.to_str() + extra;
        break;
    case ScheduleOperationType::CUSTOM:
        if (HasControl(identifier))
            throw zoze::VAZurarException(kBadEntry);
        if (HasFolder(identifier))
            line += identifier;
        else
            line += qvccl::FilenameHelper::join(ScriptsFolder(agentInfo), identifier);
        break;
    default:
        QVTRACE(tZOZE, "Schedule retry settings have an invalid opration type");
        throw zoze::VAZurarException(kUnknownOperation);
    }
    return line;
}
