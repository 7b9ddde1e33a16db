#include "jobs/joined_lines.h"

#include <sys/stat.h>

#include <cstdint>
#include <fstream>

#include "agentbase/exception.h"
#include "platform/trace/trace.h"
#include "soap/reader_limits.h"

namespace jobs {

std::string ReadJoinedLines(const std::string &path, int error)
{
    const auto fail = [error] { throw QVTRACE_THROW(zoze::VAZurarException(error)); };
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > soap_limits::kMaxMessageLength)
        fail();
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        fail();
    std::string text;
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        text += line;
        if (text.size() > soap_limits::kMaxMessageLength)
            fail();
    }
    if (in.bad())
        fail();
    return text;
}

}  // namespace jobs
