// Job sources: clearing, selectors from selection strings and parameters;
// the settings classes' defaults as they are written.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataH.h"
#include "diduvazurar_notificationProxy.h"

namespace {

namespace DS = DataSourceType;

// A known text sets the matching value; an unknown text gives unknown_value and is kept as written
// in dataSource, so the input is not lost.
TEST(JobSource, ConstructedFromTheDataSourceText)
{
    EXPECT_EQ(agentdata__JobSource("NFS_FILE").dataSourceValue, DS::NFS_FILE);
    const agentdata__JobSource unknown("no such source");
    EXPECT_EQ(unknown.dataSourceValue, DS::unknown_value);
    EXPECT_EQ(unknown.dataSource, "no such source");
}

TEST(JobSource, ClearKeepsTheTypeAndTheContainer)
{
    auto proxy = std::make_unique<vazurar_notificationProxy>();
    agentdata__JobSource source;
    source.soap_default(proxy.get());
    source.dataSource = "LOCAL_FILE";
    // get reads the text set just above; clear must then leave that text, its value and the
    // top-level container as they were, while it empties the five lists filled below.
    source.get(proxy.get());
    source.topLevelContainer.name = "/";
    source.addIncludes({"/data/"});
    source.addExcludes({"/data/tmp/"});
    source.addParameter("overwrite", "yes");
    source.credentials.emplace_back();
    source.customInfo.emplace_back(CustomObjectTypes::PairList, "<x/>");
    source.clear();
    EXPECT_TRUE(source.include.empty());
    EXPECT_TRUE(source.exclude.empty());
    EXPECT_TRUE(source.parameters.empty());
    EXPECT_TRUE(source.credentials.empty());
    EXPECT_TRUE(source.customInfo.empty());
    EXPECT_EQ(source.dataSource, "LOCAL_FILE");
    EXPECT_EQ(source.dataSourceValue, DS::LOCAL_FILE);
    EXPECT_EQ(source.topLevelContainer.name, "/");
}

// Each selection string is read with the source's data-source type and the
// selector belongs to the source's context; includes and excludes keep
// their order.
TEST(JobSource, SelectionStringsBecomeSelectorsOfTheSource)
{
    struct Case
    {
        DS::values type;
        std::vector<std::string> texts;
        std::vector<std::string> written;  // to_selectors of what was added
    };
    const Case cases[] = {
        {DS::LOCAL_FILE, {}, {}},
        {DS::LOCAL_FILE, {"/data/**", "/EXSRV1/SG1/DB1/Logs"}, {"/data/**", "/EXSRV1/SG1/DB1/Logs"}},
        {DS::EXCHANGE_VSS, {"/EXSRV1/SG1/DB1/Logs", "/a/b/c/d/DB"}, {"/EXSRV1/SG1/DB1/**/Logs", "/a/b/c/d/**/DB"}},
        {DS::SQL_2012, {"/SQLSRV/INST1/master"}, {"master"}},
    };
    // One context serves every case, so each selector and spec can be compared with the same
    // pointer.
    auto proxy = std::make_unique<vazurar_notificationProxy>();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(DS::to_str(c.type) + " with " + std::to_string(c.texts.size()) + " strings");
        agentdata__JobSource source;
        source.soap_default(proxy.get());
        // Only the value is set, not the text: addIncludes and addExcludes hand dataSourceValue to
        // each selector's init.
        source.dataSourceValue = c.type;
        source.addIncludes(c.texts);
        // The same strings go to both lists, so both must read back alike.
        source.addExcludes(c.texts);
        for (const auto *list : {&source.include, &source.exclude})
        {
            EXPECT_EQ(agentdata__ObjectSelector::to_selectors(*list, c.type), c.written);
            for (const agentdata__ObjectSelector &selector : *list)
            {
                // The selector gets the source's context from soap_default before init, and each
                // nested spec must carry it as well.
                EXPECT_EQ(selector.soap, proxy.get());
                for (const agentdata__ObjectSpec &spec : selector.specs)
                    EXPECT_EQ(spec.soap, proxy.get());
            }
        }
    }
}

TEST(JobSource, AddedSelectorsAndParametersAreAppended)
{
    auto proxy = std::make_unique<vazurar_notificationProxy>();
    agentdata__JobSource source;
    source.soap_default(proxy.get());
    {
        // A selector of another context is copied into the source's.
        auto other = std::make_unique<vazurar_notificationProxy>();
        // The selector lives in a second context that ends with this block, so the copies checked
        // below must not rely on it.
        agentdata__ObjectSelector selector;
        selector.soap_default(other.get());
        selector.init("/data/**", DS::LOCAL_FILE);
        source.addInclude(selector);
        source.addExclude(selector);
    }
    ASSERT_EQ(source.include.size(), 1u);
    ASSERT_EQ(source.exclude.size(), 1u);
    // Both copies, and the spec nested in the exclude copy, carry the source's context because the
    // source had one when they were added.
    EXPECT_EQ(source.include[0].soap, proxy.get());
    EXPECT_EQ(source.exclude[0].specs.at(0).soap, proxy.get());
    EXPECT_EQ(agentdata__ObjectSelector::to_selectors(source.include, DS::LOCAL_FILE),
              std::vector<std::string>{"/data/**"});

    // A parameter of the same name does not replace the earlier one.
    source.addParameter("overwrite", "yes");
    source.addParameter("overwrite", "no");
    ASSERT_EQ(source.parameters.size(), 2u);
    EXPECT_EQ(source.parameters[0].field, "overwrite");
    EXPECT_EQ(source.parameters[0].value, "yes");
    EXPECT_EQ(source.parameters[1].value, "no");
    // addParameter passes no context, so a parameter has none even in a source that has one.
    EXPECT_EQ(source.parameters[1].soap, nullptr);
}

TEST(JobSettings, DefaultsAsWritten)
{
    agentdata__JobLogSettings log;
    EXPECT_TRUE(log.createLog);
    log.set(nullptr);
    EXPECT_EQ(log.level, "UNKNOWN");
    EXPECT_EQ(log.format, "UNKNOWN");

    agentdata__JobProcessing processing;
    processing.nameEncodingValue = NameEncodingType::ANSI;
    processing.nameEncoding = "EBCDIC";
    // get with no context ends at UTF8 although the value was ANSI and the text names no known
    // encoding, so neither the earlier value nor the unknown text is kept.
    processing.get(nullptr);
    EXPECT_EQ(processing.nameEncodingValue, NameEncodingType::UTF8);
}

}  // namespace
