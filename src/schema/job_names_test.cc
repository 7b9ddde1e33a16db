// Job ids and the job-name rule that every path built from a job id passes.
#include <gtest/gtest.h>

#include <string>

#include "dataH.h"

namespace {

TEST(JobNames, IdsJoinAndSplitAtTheLastColonAfterTheLastSlash)
{
    EXPECT_EQ(agentdata__JobConfig::makeId("Daily", "5f0c-11"), "Daily:5f0c-11");
    EXPECT_EQ(agentdata__JobConfig::idToName(agentdata__JobConfig::makeId("Daily", "5f0c-11")), "Daily");

    const struct { const char *id; const char *name; } cases[] = {
        {"Daily:guid", "Daily"},
        {"a:b:guid", "a:b"},          // two colons: everything before the last
        {"dir/sub/Daily", "Daily"},   // a path without colon: the last component
        {"dir/a:b/c:guid", "c"},
        {"x:y/Daily", "Daily"},       // a colon before the last slash does not count
        {"Daily", "Daily"},
        {"Daily/", ""},
        {":guid", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(agentdata__JobConfig::idToName(c.id), c.name) << c.id;
}

TEST(JobNames, ValidJobNameIsTheTaskNameRule)
{
    for (const char *name : {"Daily Backup", "x", "global.tqc"})
        EXPECT_TRUE(agentdata__JobConfig::validJobName(name)) << name;
    for (const char *name : {"", "..", "Global", "a/b", "a:b", "*"})
        EXPECT_FALSE(agentdata__JobConfig::validJobName(name)) << name;
}

}  // namespace
