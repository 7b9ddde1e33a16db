/*
 * Tests the exception's argument storage, its deep copy of nested exceptions, the tAMP
 * argument-count trace and the throw trace. TraceCapture records every trace line as a category
 * and text pair, so the tests count and read those lines. Each test sets the trace switches or
 * sink itself before building exceptions.
 */
#include "agentbase/exception.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "agentbase/status.h"
#include "platform/trace/trace_capture_test.h"

namespace {

using tracetest::TraceCapture;
using zoze::VAZurarException;

TEST(VAZurarException, Arguments) {
  // Only the single-string constructor turns an empty text into "(EMPTY)"; the vector form keeps
  // the empty text as given.
  EXPECT_EQ(VAZurarException(-806, "").arguments, std::vector<std::string>{"(EMPTY)"});
  EXPECT_EQ(VAZurarException(-806, "vault1").arguments, std::vector<std::string>{"vault1"});
  EXPECT_EQ(VAZurarException(-806, std::vector<std::string>{""}).arguments, std::vector<std::string>{""});
  const VAZurarException plain(5);
  EXPECT_EQ(plain.code, 5);
  EXPECT_TRUE(plain.arguments.empty());
  EXPECT_TRUE(plain.nested.empty());
}

TEST(VAZurarException, CopyKeepsNestedExceptions) {
  VAZurarException outer(-609);
  outer.nested.emplace_back(-810, std::vector<std::string>{"job", "vault", "reason"});
  outer.nested.emplace_back(-806, "vault2");
  // A second level of nesting shows that the copy carries nested exceptions of nested exceptions
  // too.
  outer.nested[0].nested.emplace_back(-29);
  const VAZurarException copy = outer;
  ASSERT_EQ(copy.nested.size(), 2u);
  EXPECT_EQ(copy.code, -609);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(copy.nested[i].code, outer.nested[i].code);
    EXPECT_EQ(copy.nested[i].arguments, outer.nested[i].arguments);
  }
  ASSERT_EQ(copy.nested[0].nested.size(), 1u);
  EXPECT_EQ(copy.nested[0].nested[0].code, -29);
}

TEST(VAZurarException, WrongArgumentCountIsOnlyTraced) {
  TraceCapture capture;
  // With every category off, check_args returns before counting, so -806, which wants one
  // argument, traces nothing here despite having none.
  csl::QVTrace::EnableAll(false);
  VAZurarException quiet(-806);
  EXPECT_TRUE(capture.lines.empty());

  csl::QVTrace::Enable(csl::tAMP, true);
  VAZurarException traced(-806);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0].first, csl::tAMP);
  EXPECT_EQ(capture.lines[0].second,
            "***** Invalid exception arguments [VAULT_NOT_FOUND] ([-806]). Have [0] args, and should have [1] ******");
  EXPECT_EQ(traced.code, -806);
  EXPECT_TRUE(traced.arguments.empty());
  // Matching counts, and codes outside the table without arguments, say nothing.
  VAZurarException ok1(-806, "v");
  VAZurarException ok2(-810, std::vector<std::string>{"a", "b", "c"});
  VAZurarException ok3(-34);
  EXPECT_EQ(capture.lines.size(), 1u);
  // -5 is in the table with no arguments, so one argument is traced as one too many.
  VAZurarException tooMany(-5, "x");
  ASSERT_EQ(capture.lines.size(), 2u);
  EXPECT_NE(capture.lines[1].second.find("Have [1] args, and should have [0]"), std::string::npos);
}

TEST(VAZurarException, ThrowTraceNamesTheCode) {
  TraceCapture capture;
  csl::QVTrace::Enable(csl::tTHROW, true);
  try {
    // The thrown object is still caught as VAZurarException, and the tTHROW line ends with the
    // code's name, as given by TraceDescription.
    throw QVTRACE_THROW(VAZurarException(-806, "vault1"));
  } catch (const VAZurarException& e) {
    EXPECT_EQ(e.code, -806);
    EXPECT_EQ(e.arguments, std::vector<std::string>{"vault1"});
  }
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0].first, csl::tTHROW);
  EXPECT_NE(capture.lines[0].second.find(": VAULT_NOT_FOUND"), std::string::npos) << capture.lines[0].second;
}

TEST(VAZurarException, FailingThrowTraceStillThrows) {
  TraceCapture capture;
  // The sink throws on every line; the throw trace must absorb that, print a notice to stderr and
  // still throw the exception.
  csl::QVTrace::SetSink([](csl::TraceCategory, const std::string&) { throw std::runtime_error("trace down"); });
  csl::QVTrace::Enable(csl::tTHROW, true);
  testing::internal::CaptureStderr();
  bool caught = false;
  try {
    throw QVTRACE_THROW(VAZurarException(-806, "vault1"));
  } catch (const VAZurarException& e) {
    caught = e.code == -806 && e.arguments.size() == 1;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Exception tracing has been skipped\n");
  EXPECT_TRUE(caught);
}

}  // namespace
