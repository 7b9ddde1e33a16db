// The pair-list text of custom objects.
#include "jobs/pair_list_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tags every text as PairList, so ReadPairLists reads each one in the order given.
std::vector<agentdata__CustomObject> Objects(const std::vector<std::string>& texts)
{
    std::vector<agentdata__CustomObject> objects;
    for (const std::string& text : texts) {
        objects.emplace_back();
        objects.back().objectIdValue = CustomObjectTypes::PairList;
        objects.back().xmlObject = text;
    }
    return objects;
}

TEST(PairListText, PairsReadBackAsWritten)
{
    // The empty list, plain pairs, and values with a multibyte UTF-8 character, XML-special
    // characters, an empty field and a newline must all come back unchanged.
    const jobs::Pairs cases[] = {
        {},
        {{"StartHour", "8"}, {"EndHour", "18"}},
        {{"name", "caf\xC3\xA9 <&> \"x\" 'y'"}, {"", "multi\nline"}},
    };
    for (const jobs::Pairs& pairs : cases) {
        const std::string text = jobs::WritePairList(pairs);
        EXPECT_NE(text.find("PairList"), std::string::npos);
        EXPECT_EQ(jobs::ReadPairLists(Objects({text})), pairs) << text;
    }
    // Several lists read in order; a text cut short gives nothing of its own;
    // other object types are not read.
    const std::string one = jobs::WritePairList({{"a", "1"}});
    const std::string two = jobs::WritePairList({{"b", "2"}});
    // The middle object holds only the first half of two's text, so it adds no pairs while the
    // whole texts on either side of it still do.
    auto objects = Objects({one, two.substr(0, two.size() / 2), two});
    objects.emplace_back();
    objects.back().objectIdValue = CustomObjectTypes::NamedList;
    objects.back().xmlObject = one;
    // The NamedList object carries a readable text but is skipped because of its type.
    EXPECT_EQ(jobs::ReadPairLists(objects), (jobs::Pairs{{"a", "1"}, {"b", "2"}}));

    std::vector<agentdata__CustomObject> info;
    jobs::AppendPairList(info, {{"k", "v"}});
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].objectId, "PairList");
    EXPECT_EQ(jobs::ReadPairLists(info), (jobs::Pairs{{"k", "v"}}));
}

}  // namespace
