/*
 * Tests how auto-upgrade events convert to and from event records. An empty event's default texts
 * are checked, a filled event makes a round trip through an upgrade record, and two records that
 * fail to read are checked. Events are compared as the text that Xml serializes. A RecordingLogger
 * counts message 10082, the message logged when a record's item cannot be read.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "agentdata/event_kinds.h"
#include "agentdata/upgrade_events.h"
#include "jobs/job_event_kit_test.h"
#include "messages/recording_logger_test.h"
#include "platform/client/testutil_test.h"
#include "records/event_record_file.h"

namespace {

using jobeventtest::NewContext;
using jobeventtest::Xml;

// Every member is set, including a brand name with a line break and one blob custom info on ctx,
// so the round trip covers line breaks and data owned by a context.
agentdata__AutoUpgradeEvent Filled(struct soap *ctx)
{
    agentdata__AutoUpgradeEvent event;
    event.soap = ctx;
    event.autoEventUpgradeStatusValue = static_cast<AutoUpgradeStatusResults::values>(1);
    event.agentId = "agent-7";
    event.brandName = "Brand\nwith a break";
    event.oldVersion = "9.1.0";
    event.newVersion = "9.2.0";
    event.DateTime.dateTime = "2026-12-14T10:11:12.00+01:00";
    event.customInfo.push_back(jobeventtest::BlobObject(ctx, "upgrade-bytes"));
    return event;
}

// A default-constructed event must still serialize its default texts and the UpgradeEvent element.
TEST(AutoUpgradeEvent, DefaultTexts)
{
    auto ctx = NewContext();
    agentdata__AutoUpgradeEvent event;
    event.soap = ctx.get();
    const std::string xml = Xml(event);
    for (const char *text : {">UNKNOWN<", ">UndefinedAgentId<", ">UndefinedBrandName<", ">0.0.0<"})
        EXPECT_NE(xml.find(text), std::string::npos) << text;
    EXPECT_NE(xml.find("<UpgradeEvent"), std::string::npos);
}

TEST(AutoUpgradeEvent, RoundTrip)
{
    auto ctx = NewContext();
    agentdata__AutoUpgradeEvent event = Filled(ctx.get());
    csl::UpgradeEventRecord record;
    ASSERT_TRUE(event.ToEventRecord(&record));
    EXPECT_EQ(event.imode_for_streaming(), 0x22000);
    const std::string item = record.GetValueString(csl::EventRecord::kAutoUpgradeEventKey);
    // The item must hold no line break, although brandName had one, so the record's item stays on
    // one line.
    EXPECT_EQ(item.find('\n'), std::string::npos);
    // One line of well-formed XML.
    clienttest::TempDir dir;
    const std::string file = dir.path() + "/item.xml";
    std::ofstream(file) << item;
    EXPECT_EQ(std::system(("xmllint --noout " + file + " 2>/dev/null").c_str()), 0) << item;

    auto own = NewContext();
    agentdata__AutoUpgradeEvent back;
    back.soap = own.get();
    // The context and streaming mode are set before reading, so the checks that follow show that
    // FromEventRecord keeps both and moves DateTime and the custom info, blob included, onto own.
    back.imode_for_streaming(0x22000);
    ASSERT_TRUE(back.FromEventRecord(&record));
    EXPECT_EQ(back.soap, own.get());
    EXPECT_EQ(back.imode_for_streaming(), 0x22000);
    EXPECT_EQ(back.DateTime.soap, own.get());
    ASSERT_EQ(back.customInfo.size(), 1u);
    EXPECT_EQ(back.customInfo[0].soap, own.get());
    EXPECT_EQ(back.customInfo[0].binaryObject.soap, own.get());
    // The event read back carries the brand name with its break turned into a space, so the
    // expected text is taken from an event changed the same way.
    event.brandName = "Brand with a break";
    const std::string expected = Xml(event);
    // The source's context goes first: the blob read back is the event's own.
    event.customInfo.clear();
    ctx.reset();
    EXPECT_EQ(Xml(back), expected);

    // Without a context of its own the event holds no blob bytes.
    agentdata__AutoUpgradeEvent bare;
    // With no context set, the read still succeeds and the plain strings come back.
    ASSERT_TRUE(bare.FromEventRecord(&record));
    EXPECT_EQ(bare.customInfo.at(0).binaryObject.__ptr, nullptr);
    EXPECT_EQ(bare.agentId, "agent-7");
}

TEST(AutoUpgradeEvent, RecordsThatDoNotRead)
{
    auto ctx = NewContext();
    agentdata__AutoUpgradeEvent event = Filled(ctx.get());
    const std::string before = Xml(event);
    messagetest::RecordingLogger logger;
    csl::UpgradeEventRecord empty;
    // An empty record reads as false, leaves the event's text unchanged and logs nothing.
    EXPECT_FALSE(event.FromEventRecord(&empty));
    EXPECT_EQ(Xml(event), before);
    EXPECT_EQ(logger.Count(10082), 0u);

    csl::UpgradeEventRecord broken;
    // A truncated XML item fails and logs one 10082 with four parameters, one of them naming
    // FromEventRecord, while the event keeps its context and mode.
    broken.InsertItem(csl::EventRecord::kAutoUpgradeEventKey, "<UpgradeEvent><agentdata:agentId>x</agentdata:agen");
    event.imode_for_streaming(0x2000);
    EXPECT_FALSE(event.FromEventRecord(&broken));
    EXPECT_EQ(event.soap, ctx.get());
    EXPECT_EQ(event.imode_for_streaming(), 0x2000);
    ASSERT_EQ(logger.Count(10082), 1u);
    const std::string message = logger.Of(10082)[0];
    EXPECT_NE(message.find(">FromEventRecord<"), std::string::npos) << message;
    EXPECT_EQ(jobeventtest::ParameterCount(message), 4u) << message;
}

}  // namespace
