// Schedule lines come from the schedule file and from the management server:
// a line that reads must write a line the scheduler daemon runs as read, with
// no byte that would start another line or hide a word, and that line must
// write itself again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "dataH.h"
#include "messages/vi18n_error.h"

namespace {

const JobTypeName::values kTypes[] = {JobTypeName::LOCAL_FILE,    JobTypeName::VAULT,        JobTypeName::EXCH,
                                      JobTypeName::EXCHANGE_2010, JobTypeName::EXCHANGE_VSS, JobTypeName::SQL_2012,
                                      JobTypeName::VOLUMEIMAGE};

bool HasControl(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// The written line, or false when the line is refused.
bool ReadAndWrite(JobTypeName::values type, const std::string& line, std::string *written)
{
    static zoze::AgentInfo info{"/var/agent", nullptr};
    agentdata__ScheduleEntry entry;
    entry.AgentInfo(&info);
    entry.JobType(type);
    try {
        if (entry.parse(line) != 0)
            return false;
        *written = entry.to_str();
    } catch (const zoze::VAZurarException&) {
        return false;
    } catch (const VI18NError&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    JobTypeName::values type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    std::string line(reinterpret_cast<const char *>(data) + 1, size - 1);
    std::string written;
    if (!ReadAndWrite(type, line, &written))
        return 0;
    std::string again;
    if (HasControl(written) || !ReadAndWrite(type, written, &again) || again != written) {
        std::fprintf(stderr, "written [%s]\nagain   [%s]\n", written.c_str(), again.c_str());
        std::abort();
    }
    return 0;
}
