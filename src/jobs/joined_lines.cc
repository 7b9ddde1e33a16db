#include "jobs/joined_lines.h"

#include <cstring>

#include "agentbase/exception.h"
#include "platform/client/sysfile.h"
#include "platform/trace/trace.h"

namespace jobs {

namespace {

// Drops the line ends of text in place: every "\n", and a "\r" that ends a
// line (before a "\n" or at the end of the text).
void JoinLines(std::string &text)
{
    size_t to = 0;
    size_t from = 0;
    while (from < text.size())
    {
        size_t end = text.find('\n', from);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos)
            end = text.size();
        if (end > from && text[end - 1] == '\r')
            --end;
        std::memmove(text.data() + to, text.data() + from, end - from);
        to += end - from;
        from = next;
    }
    text.resize(to);
}

}  // namespace

std::string ReadJoinedLines(const std::string &path, int error, std::uint64_t limit)
{
    std::string text;
    if (!csl::ReadBoundedFile(path, limit, &text))
        throw QVTRACE_THROW(zoze::VAZurarException(error));
    JoinLines(text);
    return text;
}

}  // namespace jobs
