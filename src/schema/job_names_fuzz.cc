// Any bytes as a job id and as a job name: no crash, the name taken from an
// id never holds a path separator, and a valid name survives a job id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dataH.h"
#include "platform/client/taskname.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string name = agentdata__JobConfig::idToName(text);
    if (name.find('/') != std::string::npos || name.size() > text.size())
        abort();
    if (agentdata__JobConfig::validJobName(text)) {
        if (text.size() > kMaxTaskNameBytes || text.find_first_of(std::string("/\\:*?\0", 6)) != std::string::npos)
            abort();
        if (agentdata__JobConfig::idToName(agentdata__JobConfig::makeId(text, "00000000-guid")) != text)
            abort();
    }
    return 0;
}
