#include "jobs/joined_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "agentbase/exception.h"
#include "platform/trace/trace.h"

namespace jobs {

namespace {

class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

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
    const auto fail = [error] { throw QVTRACE_THROW(zoze::VAZurarException(error)); };
    // Without blocking: a FIFO in the file's place must not hold the open up.
    const Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        fail();
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > limit)
        fail();
    // The file can grow after fstat, and some report no size: the limit holds
    // on the bytes actually read.
    std::string text;
    text.reserve(static_cast<size_t>(info.st_size));
    char buffer[64 * 1024];
    for (;;)
    {
        const ssize_t got = read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || text.size() + static_cast<std::uint64_t>(got) > limit)
            fail();
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    JoinLines(text);
    return text;
}

}  // namespace jobs
