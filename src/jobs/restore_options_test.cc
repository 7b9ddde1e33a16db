// Restore options: order by safeset, and whether two restore requests are
// the same request (pair lists, per-source parameters, PairList options).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dataH.h"
#include "jobs/pair_list_text.h"

namespace {

namespace DS = DataSourceType;
namespace RCA = RestoreCollisionAction;
using jobs::Pairs;

// Builds agentdata__Pair values from plain string pairs, keeping their order, so areSame can be
// fed directly.
std::vector<agentdata__Pair> PairsOf(const Pairs &pairs)
{
    std::vector<agentdata__Pair> list;
    for (const auto &[field, value] : pairs)
        list.emplace_back(field, value);
    return list;
}

using Sources = std::vector<std::pair<DS::values, Pairs>>;

struct Request
{
    // Default arguments let the cases give one, two or three leading members in braces and leave
    // the rest unset.
    Request(Sources sources_ = {}, std::optional<Pairs> options_ = std::nullopt, bool otherObject_ = false)
        : sources(std::move(sources_)), options(std::move(options_)), otherObject(otherObject_)
    {}
    Sources sources;
    // When set, Make appends a PairList custom object, empty pairs included.
    std::optional<Pairs> options;  // a PairList object
    bool otherObject;              // a NamedList object
    // The fields below are given fixed defaults, so each case changes only what it tests.
    RCA::values action = RCA::UNSET;
    std::uint64_t safeset = 1;
    std::string destination = "/restore";
    std::string password = "secret";
};

// Creates one data source per entry of sources, each holding its pairs as parameters, then the
// NamedList object, then the PairList object.
agentdata__RestoreOptions Make(const Request &r)
{
    agentdata__RestoreOptions options;
    options.safesetId = r.safeset;
    options.destination = r.destination;
    options.password = r.password;
    options.existingFileActionValue = r.action;
    for (const auto &[type, pairs] : r.sources)
    {
        agentdata__JobSource &source = options.dataSources.emplace_back();
        source.dataSourceValue = type;
        for (const auto &[field, value] : pairs)
            source.addParameter(field, value);
    }
    // The NamedList object comes before the PairList object, so the comparison must find the
    // PairList by its type, not its position.
    if (r.otherObject)
        options.customInfo.emplace_back(CustomObjectTypes::NamedList, "<x/>");
    if (r.options)
        jobs::AppendPairList(options.customInfo, *r.options);
    return options;
}

// kP and kQ share a field and differ only in value, so pairing the wrong sources shows up as a
// mismatch.
const Pairs kP{{"overwrite", "yes"}};
const Pairs kQ{{"overwrite", "no"}};

TEST(RestoreOptions, AreSame)
{
    struct Case
    {
        Pairs a, b;
        bool same;
    };
    // Case "A=x, a=y" against "a=X, b=y": A=x takes a=X, whose value matches ignoring case; a=y
    // then finds no free "a" field and the lists differ. With "k=x, k=y" against "k=y, k=x", k=x
    // takes the first k=y, so values of one field must match in order.
    const Case cases[] = {
        {{}, {}, true},
        {{{"a", "1"}}, {}, false},
        {{{"a", "1"}}, {{"a", "1"}, {"b", "2"}}, false},
        {{{"Overwrite", "YES"}}, {{"overwrite", "yes"}}, true},
        {{{"a", "1"}}, {{"a", "2"}}, false},
        {{{"a", "1"}}, {{"b", "1"}}, false},
        // Both pairs of the first list would find "a=X": the second differs.
        {{{"A", "x"}, {"a", "y"}}, {{"a", "X"}, {"b", "y"}}, false},
        // A pair of the second list answers one pair of the first only.
        {{{"A", "x"}, {"a", "x"}}, {{"a", "x"}, {"b", "z"}}, false},
        {{{"k", "x"}, {"k", "y"}}, {{"k", "x"}, {"k", "y"}}, true},
        {{{"k", "x"}, {"k", "y"}}, {{"k", "y"}, {"k", "x"}}, false},
        {{{"a", "1"}, {"b", "2"}}, {{"B", "2"}, {"a", "1"}}, true},
    };
    for (const Case &c : cases)
    {
        const auto a = PairsOf(c.a);
        const auto b = PairsOf(c.b);
        // Both argument orders are checked because the pairing walks the first list and takes from
        // the second.
        EXPECT_EQ(agentdata__RestoreOptions::areSame(a, b), c.same) << testing::PrintToString(c.a);
        EXPECT_EQ(agentdata__RestoreOptions::areSame(b, a), c.same) << testing::PrintToString(c.b);
    }
}

TEST(RestoreOptions, SameRequest)
{
    struct Case
    {
        const char *what;
        Request a, b;
        bool same;
    };
    // One LOCAL_FILE source with kP as parameters, and a PairList holding a=1.
    const Request base{{{DS::LOCAL_FILE, kP}}, Pairs{{"a", "1"}}};
    // Safeset, destination and password are not compared, so changing all three still gives the
    // same request.
    Request other_place = base;
    other_place.safeset = 99;
    other_place.destination = "/elsewhere";
    other_place.password = "other";
    Request upper = base;
    upper.sources[0].second = {{"OVERWRITE", "YES"}};
    Request skip = base;
    skip.action = RCA::SKIP_INCOMING;
    Request nfs = base;
    nfs.sources[0].first = DS::NFS_FILE;

    // In "an empty PairList is no PairList" both sides hold one custom object and read no entries,
    // so they match. In "LOCAL p, LOCAL q against LOCAL q, LOCAL p" the first LOCAL of a takes the
    // first LOCAL of b, pairing p with q, and overwrite=yes differs from overwrite=no.
    const Case cases[] = {
        {"identical", base, base, true},
        {"but for safeset, destination and password", base, other_place, true},
        {"letter case of a parameter", base, upper, true},
        {"collision action", base, skip, false},
        {"data-source type", base, nfs, false},
        {"number of sources", base, {{{DS::LOCAL_FILE, kP}, {DS::LOCAL_FILE, kP}}, Pairs{{"a", "1"}}}, false},
        {"number of custom objects", base, {{{DS::LOCAL_FILE, kP}}, Pairs{{"a", "1"}}, true}, false},
        {"no custom objects", {{{DS::LOCAL_FILE, kP}}}, {{{DS::LOCAL_FILE, kP}}}, true},
        {"no PairList on either side", {{}, std::nullopt, true}, {{}, std::nullopt, true}, true},
        {"an empty PairList is no PairList", {{}, Pairs{}}, {{}, std::nullopt, true}, true},
        {"PairList entries on one side", {{}, Pairs{{"a", "1"}}}, {{}, std::nullopt, true}, false},
        {"PairList values differ", {{}, Pairs{{"a", "1"}}}, {{}, Pairs{{"A", "2"}}}, false},
        {"PairList fields in another order", {{}, Pairs{{"a", "1"}, {"b", "2"}}}, {{}, Pairs{{"B", "2"}, {"a", "1"}}},
         true},
        {"PairList pair answers twice", {{}, Pairs{{"A", "x"}, {"a", "x"}}}, {{}, Pairs{{"a", "x"}, {"b", "z"}}},
         false},
        {"LOCAL p, LOCAL p against LOCAL p, NFS p", {{{DS::LOCAL_FILE, kP}, {DS::LOCAL_FILE, kP}}},
         {{{DS::LOCAL_FILE, kP}, {DS::NFS_FILE, kP}}}, false},
        {"LOCAL p, LOCAL q against itself", {{{DS::LOCAL_FILE, kP}, {DS::LOCAL_FILE, kQ}}},
         {{{DS::LOCAL_FILE, kP}, {DS::LOCAL_FILE, kQ}}}, true},
        {"LOCAL p, LOCAL q against LOCAL q, LOCAL p", {{{DS::LOCAL_FILE, kP}, {DS::LOCAL_FILE, kQ}}},
         {{{DS::LOCAL_FILE, kQ}, {DS::LOCAL_FILE, kP}}}, false},
        {"sources of different types in another order", {{{DS::LOCAL_FILE, kP}, {DS::NFS_FILE, kQ}}},
         {{{DS::NFS_FILE, kQ}, {DS::LOCAL_FILE, kP}}}, true},
    };
    for (const Case &c : cases)
    {
        const agentdata__RestoreOptions a = Make(c.a);
        const agentdata__RestoreOptions b = Make(c.b);
        // Each case is checked in both orders, and the swapped order gets its own message.
        EXPECT_EQ(a == b, c.same) << c.what;
        EXPECT_EQ(b == a, c.same) << c.what << " (swapped)";
    }
}

// Only the first PairList object of each side is read.
TEST(RestoreOptions, OnlyTheFirstPairListIsRead)
{
    // Both sides already hold a=1 in their first PairList; the second lists, b=2 against c=3,
    // differ yet are never read.
    agentdata__RestoreOptions a = Make({{}, Pairs{{"a", "1"}}});
    agentdata__RestoreOptions b = Make({{}, Pairs{{"a", "1"}}});
    jobs::AppendPairList(a.customInfo, {{"b", "2"}});
    jobs::AppendPairList(b.customInfo, {{"c", "3"}});
    // Each side holds two custom objects, so the counts also match.
    EXPECT_TRUE(a == b);
}

// A generated set of requests over few fields, values and source types, so
// that many compare equal: the answer never depends on the argument order,
// and every request equals itself.
TEST(RestoreOptions, SameRequestIsSymmetric)
{
    // A fixed seed makes every run build the same 40 requests.
    std::mt19937 random(51);
    const char *const fields[] = {"a", "A", "b"};
    const char *const values[] = {"x", "X", "y"};
    // Draws uniformly from 0 to n-1.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    auto pairs = [&] {
        Pairs result;
        // Zero to two pairs over fields and values that differ only in letter case, so many lists
        // match when case is ignored.
        for (int n = pick(3); n > 0; --n)
            result.emplace_back(fields[pick(3)], values[pick(3)]);
        return result;
    };
    std::vector<agentdata__RestoreOptions> requests;
    for (int i = 0; i < 40; ++i)
    {
        Request r;
        for (int n = pick(3); n > 0; --n)
            r.sources.emplace_back(pick(2) ? DS::LOCAL_FILE : DS::NFS_FILE, pairs());
        // Each request gets exactly one custom object, either a PairList or a NamedList, so the
        // custom-object counts never differ.
        if (pick(2))
            r.options = pairs();
        else
            r.otherObject = true;
        requests.push_back(Make(r));
    }
    int equal = 0;
    // Compares each request with itself and each unordered pair once in both directions: 40 × 39 /
    // 2 = 780 pairs.
    for (size_t i = 0; i < requests.size(); ++i)
    {
        EXPECT_TRUE(requests[i] == requests[i]) << i;
        for (size_t j = i + 1; j < requests.size(); ++j)
        {
            const bool same = requests[i] == requests[j];
            EXPECT_EQ(same, requests[j] == requests[i]) << i << " " << j;
            equal += same;
        }
    }
    // More than 10 of the 780 pairs must compare equal, so the symmetry check is not settled by
    // unequal answers alone.
    EXPECT_GT(equal, 10);  // the set exercises the equal answers too
}

// PairList texts from outside: whatever they hold, the comparison answers.
TEST(RestoreOptions, BrokenPairListTextsGiveAnAnswer)
{
    // Two pairs, so a text cut in the middle or after the first closing tag has something to lose.
    const std::string good = jobs::WritePairList({{"a", "1"}, {"b", "2"}});
    // An opening element followed by 20000 nested entries elements that are never closed.
    std::string deep = "<agentdata:PairList xmlns:agentdata=\"urn:agent-management-data-structures\">";
    for (int i = 0; i < 20000; ++i)
        deep += "<agentdata:entries>";
    // 9 << 20 is 9,437,184 bytes of value; the last text below uses 3 << 20, 3,145,728 bytes.
    std::string huge = jobs::WritePairList({{"a", std::string(9 << 20, 'v')}});
    // Texts that are truncated, cut just after the first "</", not XML, empty, deeply nested or
    // very large.
    const std::string texts[] = {
        good.substr(0, good.size() / 2),  // truncated
        good.substr(0, good.find("</") + 2),
        "not XML at all <<<&",
        "",
        deep,
        huge,
        jobs::WritePairList({{"a", std::string(3 << 20, 'v')}}),
    };
    for (const std::string &text : texts)
    {
        agentdata__RestoreOptions a;
        a.customInfo.emplace_back(CustomObjectTypes::PairList, text);
        // b copies a, so both sides read the same text and must agree.
        agentdata__RestoreOptions b = a;
        bool same = false;
        EXPECT_NO_THROW(same = (a == b)) << text.substr(0, 80);
        // Both sides read the same entries, however far the reader got.
        EXPECT_TRUE(same) << text.substr(0, 80);
        // Against a readable text the answer may be either value; only the lack of a throw is
        // checked.
        agentdata__RestoreOptions c;
        c.customInfo.emplace_back(CustomObjectTypes::PairList, good);
        EXPECT_NO_THROW((void)(a == c));
    }
}

// operator< compares safesetId alone, so sorting orders by that id.
TEST(RestoreOptions, SortedBySafesetAsUnsigned)
{
    // Ids on both sides of 2^63, plus zero and the maximum value, so the order shows whether the
    // comparison is unsigned.
    const std::uint64_t ids[] = {(1ULL << 63) + 1, 5, (1ULL << 63) - 1, 0, ~0ULL};
    std::vector<agentdata__RestoreOptions> options;
    for (std::uint64_t id : ids)
        options.emplace_back().safesetId = id;
    std::stable_sort(options.begin(), options.end());
    std::vector<std::uint64_t> got;
    for (const auto &o : options)
        got.push_back(o.safesetId);
    // Values with the top bit set come after the smaller ones, which holds only when the ids
    // compare as unsigned.
    EXPECT_EQ(got, (std::vector<std::uint64_t>{0, 5, (1ULL << 63) - 1, (1ULL << 63) + 1, ~0ULL}));
}

}  // namespace
