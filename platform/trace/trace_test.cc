#include "platform/trace/trace.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct Captured {
  std::vector<std::pair<csl::TraceCategory, std::string>> lines;
  csl::QVTrace::Sink old;
  Captured() {
    old = csl::QVTrace::SetSink([this](csl::TraceCategory c, const std::string& l) { lines.emplace_back(c, l); });
  }
  ~Captured() {
    csl::QVTrace::SetSink(old);
    csl::QVTrace::EnableAll(false);
  }
};

void traced() { QVTRACE_SCOPE(csl::tORACLE); }

TEST(TraceTest, CategoriesGateOutput) {
  Captured cap;
  csl::QVTrace::EnableAll(false);
  QVTRACE(csl::tORACLE, "%s", "hidden");
  csl::QVTrace::Enable(csl::tORACLE, true);
  QVTRACE(csl::tORACLE, "%s", csl::TraceValue("sid", "ORCL").c_str());
  ASSERT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(cap.lines[0].second, "sid[ORCL]");

  csl::QVTrace::Enable(csl::tENTER, true);
  csl::QVTrace::Enable(csl::tEXIT, true);
  traced();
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

TEST(TraceTest, CategoryNames) {
  csl::TraceCategory c;
  EXPECT_TRUE(csl::QVTrace::CategoryFromName("oracle", &c));
  EXPECT_EQ(c, csl::tORACLE);
  EXPECT_TRUE(csl::QVTrace::CategoryFromName("tEVENT_TRIGGERS", &c));
  EXPECT_EQ(c, csl::tEVENT_TRIGGERS);
  EXPECT_FALSE(csl::QVTrace::CategoryFromName("nope", &c));
  EXPECT_FALSE(csl::Unix::getStackTrace().empty());
}

}  // namespace
