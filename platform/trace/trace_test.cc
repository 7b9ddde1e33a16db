/*
 * Drives the trace library through a capture hook: category gating, scope entry and exit lines,
 * throw traces with and without what(), a throw trace whose file cannot be written, and the name
 * table in both directions.
 */
#include "platform/trace/trace.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/trace/trace_capture_test.h"

namespace {

using Captured = tracetest::TraceCapture;

// Scope traced under tORACLE; its lines carry the function name from __func__.
void traced() { QVTRACE_SCOPE(csl::tORACLE); }

TEST(TraceTest, CategoriesGateOutput) {
  Captured cap;
  // Switched off explicitly so the first line is dropped whatever earlier tests left on.
  csl::QVTrace::EnableAll(false);
  QVTRACE(csl::tORACLE, "%s", "hidden");
  csl::QVTrace::Enable(csl::tORACLE, true);
  QVTRACE(csl::tORACLE, "%s", csl::TraceValue("sid", "ORCL").c_str());
  ASSERT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(cap.lines[0].second, "sid[ORCL]");

  csl::QVTrace::Enable(csl::tENTER, true);
  csl::QVTrace::Enable(csl::tEXIT, true);
  traced();
  // One line from before plus the entry and exit lines, each needing tORACLE as well as tENTER or
  // tEXIT.
  ASSERT_EQ(cap.lines.size(), 3u);
  EXPECT_EQ(cap.lines[1].first, csl::tENTER);
  EXPECT_EQ(cap.lines[1].second, "> traced");
  EXPECT_EQ(cap.lines[2].second, "< traced");
}

TEST(TraceTest, ThrowTraceReturnsTheError) {
  Captured cap;
  csl::QVTrace::Enable(csl::tTHROW, true);
  auto e = csl::QVTrace::TraceObject("dir/file.cc", "fn", 12, std::runtime_error("boom"));
  EXPECT_STREQ(e.what(), "boom");
  ASSERT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(cap.lines[0].second, "throw at file.cc:12 fn: boom");
  // A type without what() is traced with its place only.
  EXPECT_EQ(csl::QVTrace::TraceObject("f.cc", "g", 1, 42), 42);
}

// A throw trace that cannot be written still hands the error back.
TEST(TraceTest, ThrowTraceThatCannotBeWritten) {
  // Writes to /dev/full fail, so the flush fails, Emit reports false and the note goes to standard
  // error.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ::setenv("AGENT_TRACE", "THROW", 1);
  ::setenv("AGENT_TRACE_FILE", "/dev/full", 1);
  // Needed because otherwise the environment is read only when the trace state is first created.
  csl::QVTrace::ConfigureFromEnvironment();
  testing::internal::CaptureStderr();
  auto e = csl::QVTrace::TraceObject("f.cc", "g", 1, std::runtime_error("boom"));
  const std::string err = testing::internal::GetCapturedStderr();
  ::unsetenv("AGENT_TRACE");
  ::unsetenv("AGENT_TRACE_FILE");
  // Re-reading with both variables unset switches every category off and returns output to
  // standard error for later tests.
  csl::QVTrace::ConfigureFromEnvironment();
  EXPECT_STREQ(e.what(), "boom");
  EXPECT_EQ(err, "Exception tracing has been skipped\n");
}

TEST(TraceTest, CategoryNames) {
  csl::TraceCategory c;
  EXPECT_TRUE(csl::QVTrace::CategoryFromName("oracle", &c));
  EXPECT_EQ(c, csl::tORACLE);
  EXPECT_TRUE(csl::QVTrace::CategoryFromName("tEVENT_TRIGGERS", &c));
  EXPECT_EQ(c, csl::tEVENT_TRIGGERS);
  EXPECT_FALSE(csl::QVTrace::CategoryFromName("nope", &c));
  EXPECT_TRUE(csl::QVTrace::CategoryFromName("HARDLINK", &c));
  EXPECT_EQ(c, qvtrace::tHARDLINK);
  EXPECT_STREQ(csl::QVTrace::CategoryName(qvtrace::tHARDLINK), "tHARDLINK");
  EXPECT_FALSE(csl::Unix::getStackTrace().empty());
}

TEST(TraceTest, EveryCategoryHasANameThatFindsIt) {
  // A round trip over every category catches a name table out of order with the enum.
  for (unsigned i = 0; i < csl::tCATEGORY_COUNT; ++i) {
    const auto category = static_cast<csl::TraceCategory>(i);
    const char* name = csl::QVTrace::CategoryName(category);
    ASSERT_NE(name, nullptr) << i;
    csl::TraceCategory found;
    EXPECT_TRUE(csl::QVTrace::CategoryFromName(name, &found)) << name;
    EXPECT_EQ(found, category) << name;
  }
  EXPECT_STREQ(csl::QVTrace::CategoryName(qvtrace::tVSPHERE), "tVSPHERE");
}

}  // namespace
