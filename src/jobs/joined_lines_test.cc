/*
 * Reads files written into a temporary folder through ReadJoinedLines: one table maps file texts
 * to their joined form, and another lists files that must be refused with the caller's error code,
 * which CodeOf catches.
 */
#include "jobs/joined_lines.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "agentbase/code_of_test.h"
#include "platform/client/testutil_test.h"

namespace {

using agentbasetest::CodeOf;

// Passed as the error of every call, so a refused file must come back with exactly this code.
constexpr int kError = -77;

TEST(ReadJoinedLines, LineEndsAreDropped)
{
    const clienttest::TempDir dir;
    // "x\ry\n\n\r\nz" gives "x\ryz": a "\r" inside a line stays, and an empty line and a line
    // holding only "\r" vanish; in "x\r\r\n" only the last "\r" goes.
    const struct
    {
        const char *text;
        const char *joined;
    } cases[] = {
        {"", ""},
        {"<a>\n<b/>\n</a>\n", "<a><b/></a>"},
        {"<a>\r\n</a>\r\n", "<a></a>"},
        {"<a>\r\n</a>\r", "<a></a>"},
        {"x\ry\n\n\r\nz", "x\ryz"},
        {"x\r\r\n", "x\r"},
        {"\n\n", ""},
    };
    for (const auto &c : cases)
    {
        clienttest::WriteFile(dir / "f", c.text);
        EXPECT_EQ(jobs::ReadJoinedLines(dir / "f", kError), c.joined) << c.text;
    }
}

TEST(ReadJoinedLines, RefusedFiles)
{
    const clienttest::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Ten bytes, newline included: a limit of 9 refuses it and a limit of 10 reads it, so the
    // limit counts bytes before line ends are dropped.
    clienttest::WriteFile(dir / "ten", "0123\n56789");
    // Sparse: larger than a context would read, nothing on the disk.
    clienttest::WriteFile(dir / "huge", "");
    // Stretches the empty file to one byte past the default limit without writing any data.
    ASSERT_EQ(truncate((dir / "huge").c_str(), static_cast<off_t>(soap_limits::kMaxMessageLength + 1)), 0);
    const struct
    {
        const char *name;
        std::string path;
        std::uint64_t limit;
    } cases[] = {
        {"missing", dir / "missing", soap_limits::kMaxMessageLength},
        {"directory", dir.path(), soap_limits::kMaxMessageLength},
        {"FIFO", dir / "fifo", soap_limits::kMaxMessageLength},
        {"over the limit", dir / "huge", soap_limits::kMaxMessageLength},
        {"one byte over a small limit", dir / "ten", 9},
        // Reports size 0 and then holds more than the limit: counted as read.
        {"more read than its size", "/proc/self/status", 16},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodeOf([&] { jobs::ReadJoinedLines(c.path, kError, c.limit); }), kError) << c.name;

    EXPECT_EQ(jobs::ReadJoinedLines(dir / "ten", kError, 10), "012356789");
}

}  // namespace
