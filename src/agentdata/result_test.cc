// Operation results: the default magnitude, the result of an agent exception
// with nested ones, and the argument-count trace of the write hook.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "agentbase/exception.h"
#include "dataH.h"
#include "platform/trace/trace.h"
#include "platform/trace/trace_capture_test.h"
#include "agentdata/round_trip_test.h"
#include "schema/data_test_support.h"

namespace {

using schema_test::Context;

// Builds an exception tree for init: code at the top, with the given exceptions nested under it.
zoze::VAZurarException Nested(int code, std::vector<zoze::VAZurarException> inner)
{
    zoze::VAZurarException e(code);
    e.nested = std::move(inner);
    return e;
}

// The nested results have statuses 100, 101 and so on, so the test can tell them from the ones
// init appends.
agentdata__Result WithNested(struct soap *ctx, size_t count)
{
    agentdata__Result r;
    r.soap_default(ctx);
    for (size_t i = 0; i < count; ++i)
    {
        agentdata__Result child;
        child.soap_default(ctx);
        child.status = static_cast<int>(100 + i);
        r.result.push_back(child);
    }
    return r;
}

// Storing -7 gives 7 and INT_MIN gives INT_MAX, since negating INT_MIN would overflow int.
TEST(OperationResult, DefaultStoresTheMagnitude)
{
    agentdata__Result r;
    // A fresh result reports 1 before Default is ever set, while a default result read back below
    // reports 0.
    EXPECT_EQ(r.Default(), 1);
    const std::vector<std::pair<int, int>> cases = {{-7, 7}, {5, 5}, {0, 0}, {INT_MIN, INT_MAX}};
    for (const auto &[given, stored] : cases)
    {
        r.Default(given);
        EXPECT_EQ(r.Default(), stored) << given;
    }
}

// Written with status 0 and nothing else; reading back leaves magnitude 0.
TEST(OperationResult, DefaultResultRoundTrip)
{
    Context c;
    agentdata__Result r;
    std::string xml;
    agentdata__Result *back = agentdatatest::RoundTrip(c.ctx, r, soap_get_agentdata__Result, "default result", &xml);
    EXPECT_NE(xml.find("<agentdata:status>0</agentdata:status>"), std::string::npos) << xml;
    // Empty messageParams leave no element in the text at all.
    EXPECT_EQ(xml.find("messageParams"), std::string::npos) << xml;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->status, 0);
    EXPECT_EQ(back->Default(), 0);
    EXPECT_TRUE(back->messageParams.empty() && back->result.empty());
}

TEST(OperationResult, InitFromException)
{
    Context c;
    // Without nested exceptions the nested results go; texts are replaced.
    {
        // The result starts with two nested results, old texts, magnitude 9 and one custom object;
        // an exception without nested ones clears the nested results and replaces the texts.
        agentdata__Result r = WithNested(c.ctx, 2);
        r.messageParams = {"old", "older"};
        r.Default(9);
        r.customInfo.push_back(agentdata__CustomObject(CustomObjectTypes::PairList, "<PairList/>"));
        r.init(zoze::VAZurarException(-6, std::string("path")));
        EXPECT_EQ(r.status, -6);
        EXPECT_EQ(r.messageParams, std::vector<std::string>{"path"});
        EXPECT_TRUE(r.result.empty());
        EXPECT_EQ(r.customInfo.size(), 1u);
        EXPECT_EQ(r.Default(), 9);
    }
    // Two nested, each with one of its own, after what was there.
    const zoze::VAZurarException e =
        Nested(-1, {Nested(-24, {zoze::VAZurarException(-25)}), Nested(13, {zoze::VAZurarException(-300)})});
    struct Case
    {
        size_t present;
        size_t total;
    };
    // With no result already present, two are added at indexes 0 and 1; with one present, the
    // total is 3 and the added ones start at index 1.
    for (const Case &k : {Case{0, 2}, Case{1, 3}})
    {
        agentdata__Result r = WithNested(c.ctx, k.present);
        r.init(e);
        ASSERT_EQ(r.result.size(), k.total) << k.present;
        if (k.present)
        {
            // The result already present stays in front with its status of 100.
            EXPECT_EQ(r.result.front().status, 100);
        }
        const agentdata__Result &first = r.result[k.present];
        const agentdata__Result &second = r.result[k.present + 1];
        EXPECT_EQ(first.status, -24);
        EXPECT_EQ(second.status, 13);
        ASSERT_EQ(first.result.size(), 1u);
        ASSERT_EQ(second.result.size(), 1u);
        EXPECT_EQ(first.result[0].status, -25);
        EXPECT_EQ(second.result[0].status, -300);
        EXPECT_TRUE(first.result[0].result.empty());
        // init gives each nested result, at every depth, the parent's context.
        EXPECT_EQ(first.soap, c.ctx);
        EXPECT_EQ(first.result[0].soap, c.ctx);

        // The whole tree travels and reads back.
        agentdata__Result *back = agentdatatest::RoundTrip(c.ctx, r, soap_get_agentdata__Result, "nested results");
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->result.size(), k.total);
        ASSERT_EQ(back->result[k.present + 1].result.size(), 1u);
        EXPECT_EQ(back->result[k.present + 1].result[0].status, -300);
    }
}

// A status whose message takes one argument, written with two: unchanged,
// and with tZOZE on one trace line says so.
TEST(OperationResult, ArgumentCountMismatchIsTracedOnly)
{
    struct Case
    {
        bool traceOn;
        std::vector<std::string> params;
        size_t lines;
    };
    // Trace on with two arguments gives one line; trace off gives none; one argument matches the
    // count and gives none.
    const std::vector<Case> cases = {
        {true, {"a", "b"}, 1},
        {false, {"a", "b"}, 0},
        {true, {"a"}, 0},
    };
    for (const Case &k : cases)
    {
        // A fresh context and capture for each case, so lines from one case are not counted in the
        // next.
        Context c;
        tracetest::TraceCapture capture;
        csl::QVTrace::Enable(csl::tZOZE, k.traceOn);
        agentdata__Result r;
        r.status = -6;
        r.messageParams = k.params;
        // The write succeeds despite the mismatch.
        const std::string xml = schema_test::WriteOk(c.ctx, r, "mismatch");
        EXPECT_NE(xml.find("<agentdata:status>-6</agentdata:status>"), std::string::npos) << xml;
        EXPECT_EQ(r.status, -6);
        EXPECT_EQ(r.messageParams, k.params);
        std::vector<std::string> zoze;
        // Only tZOZE lines are counted; lines captured in other categories are ignored.
        for (const auto &[category, line] : capture.lines)
            if (category == csl::tZOZE)
                zoze.push_back(line);
        ASSERT_EQ(zoze.size(), k.lines) << k.traceOn << " " << k.params.size();
        if (k.lines)
        {
            EXPECT_EQ(zoze[0],
                      "***** Invalid exception arguments Status::to_str(status)[BAD_PARAMETER_VALUE]status[-6]. "
                      "Have messageParams.size()[2]args, and should have Status::argument_count(status)[1]");
        }
    }
}

}  // namespace
