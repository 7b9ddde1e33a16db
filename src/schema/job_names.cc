// Job names and job ids ("<name>:<guid>"). They stay beside the data module,
// below the agent environment, which derives a job's folder from an id.
#include "dataH.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/taskname.h"

std::string agentdata__JobConfig::makeId(const std::string &name, const std::string &guid)
{
    return name + qvccl::FilenameHelper::COLON + guid;
}

std::string agentdata__JobConfig::idToName(const std::string &id)
{
    std::string name = id;
    const auto slash = name.rfind(qvccl::FilenameHelper::POSIX_PATH_SEPARATOR);
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const auto colon = name.rfind(qvccl::FilenameHelper::COLON);
    if (colon != std::string::npos)
        name.erase(colon);
    return name;
}

bool agentdata__JobConfig::validJobName(const std::string &name)
{
    return tq_IsValidTaskName(name);
}
