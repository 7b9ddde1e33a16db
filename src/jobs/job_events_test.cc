/*
 * Exercises agentdata__JobEvent through its shared conversions: the default texts of a new event,
 * time stamps from a pinned clock or from record items, one event written as a single-line record
 * item and read back, the older per-member form, failures that log 10082 or throw, blanked
 * passwords, and the backup-parameter helper with its processing store. Most tests make a context
 * with NewContext, attach it through the event's soap member, and compare Xml output before and
 * after a step. Record is the minimal concrete event record that the conversions write into and
 * read from.
 */
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "agentbase/exception.h"
#include "jobs/job_event_kit_test.h"
#include "jobs/job_events.h"
#include "messages/recording_logger_test.h"
#include "platform/client/isotime.h"
#include "records/event_record.h"

namespace {

using jobeventtest::Fill;
using jobeventtest::NewContext;
using jobeventtest::Xml;

// A bare event record to convert into and from.
class Record : public csl::EventRecord
{
public:
    // Each pure hook of csl::EventRecord gets a fixed answer, so a Record only stores items; no
    // test here uploads or prints one.
    std::string toLogStr() const override { return {}; }
    std::string GetDateTime() const override { return {}; }
    int UploadEvent(vazurar_notificationProxy *, int &) override { return 1; }
    bool IsMyRecord(const std::string &) const override { return false; }
    using EventRecord::IsMyRecord;
};

// A new event that is given only a context must still serialize the placeholder texts. Each search
// string includes the element tag, so the same text elsewhere in the XML does not count as a
// match.
TEST(JobEvent, NewEventTexts)
{
    auto ctx = NewContext();
    agentdata__JobEvent event;
    event.soap = ctx.get();
    const std::string xml = Xml(event);
    for (const char *element : {"eventJobStatus", "operationType", "jobType", "jobTrigger"})
        EXPECT_NE(xml.find(std::string("<agentdata:") + element + ">UNKNOWN<"), std::string::npos) << element;
    EXPECT_NE(xml.find(">00000000-0000-0000-0000-000000000000<"), std::string::npos);
    EXPECT_NE(xml.find(">Undefined log file<"), std::string::npos);
    EXPECT_NE(xml.find(">timezone not set<"), std::string::npos);
    EXPECT_NE(xml.find("<JobEvent"), std::string::npos);
}

TEST(JobEvent, TimeStamps)
{
    // The clock is pinned in microseconds (seconds times 1000000) and the zone in minutes with a
    // name, so SetToCurrent reads these values. Both are reset before any check, so later tests
    // see the real clock even when a check fails.
    agent_clock::SetNow(int64_t{1765700000} * 1000000);
    agent_clock::SetZone(60, "CET");
    agentdata__DateTimeWithTimeZone time;
    time.SetToCurrent();
    agent_clock::SetNow(std::nullopt);
    agent_clock::SetZone(std::nullopt);
    EXPECT_EQ(time.timeZoneName, "CET");
    EXPECT_EQ(time.dateTime.substr(0, 10), "2025-12-14");

    Record record;
    // Only the missed-since items are set. With false, FromEventRecord copies the date text
    // verbatim and the daylight flag, and leaves the zone name at its default.
    record.InsertItem(csl::EventRecord::kMissedSinceTimeDateTimeKey, "2026-01-02T03:04:05.00+00:00");
    record.InsertItem(csl::EventRecord::kMissedSinceTimeIsDaylightSavingKey, true);
    agentdata__DateTimeWithTimeZone missed;
    missed.FromEventRecord(&record, false);
    EXPECT_EQ(missed.dateTime, "2026-01-02T03:04:05.00+00:00");
    EXPECT_EQ(missed.timeZoneName, "timezone not set");
    EXPECT_TRUE(missed.isDaylightSaving);
    agentdata__DateTimeWithTimeZone current;
    current.FromEventRecord(&record, true);
    // With true the missed-since items are ignored: dateTime equals that of a default-constructed
    // value.
    EXPECT_EQ(current.dateTime, agentdata__DateTimeWithTimeZone().dateTime);
}

TEST(JobEvent, ItemIsOneLineAndModeKept)
{
    auto ctx = NewContext();
    agentdata__JobEvent event;
    event.soap = ctx.get();
    // Non-ASCII text comes back byte for byte: writer and reader share the mode.
    event.jobId = "job\nwith\nbreaks \xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
    // The input mode is set explicitly to check that ToEventRecord leaves it unchanged and that
    // the reading side reports the same mode.
    event.imode_for_streaming(0x22000);
    Record record;
    // The whole event is stored as XML under kJobEventKey. The item must be a single line, with
    // each line break in jobId turned into a space.
    ASSERT_TRUE(event.ToEventRecord(&record));
    EXPECT_EQ(event.imode_for_streaming(), 0x22000);
    const std::string item = record.GetValueString(csl::EventRecord::kJobEventKey);
    EXPECT_EQ(item.find('\n'), std::string::npos);
    EXPECT_NE(item.find("job with breaks"), std::string::npos);
    EXPECT_NE(item.find("<JobEvent"), std::string::npos);

    // back has no context. FromEventRecord leaves it without one but still fills the members and
    // reports the same input mode.
    agentdata__JobEvent back;
    ASSERT_TRUE(back.FromEventRecord(&record));
    EXPECT_EQ(back.jobId, "job with breaks \xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E");
    EXPECT_EQ(back.imode_for_streaming(), 0x22000);
    EXPECT_EQ(back.soap, nullptr);

    // Without a context nothing is written: the item is empty.
    agentdata__JobEvent bare;
    Record empty;
    // With no context the call still succeeds; it only leaves the item empty.
    ASSERT_TRUE(bare.ToEventRecord(&empty));
    EXPECT_EQ(empty.GetValueString(csl::EventRecord::kJobEventKey), "");
}

// A record holding only per-member items takes the older form. Only the members that have an item
// change, and status 1 overwrites the FAILED set just before with COMPLETED, in both the value and
// the text.
TEST(JobEvent, PerFieldForm)
{
    auto ctx = NewContext();
    agentdata__JobEvent event;
    Fill(event, ctx.get());
    const std::string before = Xml(event);
    Record record;
    record.InsertItem(csl::EventRecord::kJobIdKey, "older-job");
    record.InsertItem(csl::EventRecord::kEventJobStatusKey, 1);
    record.InsertItem(csl::EventRecord::kSafesetIdKey, 7);
    event.eventJobStatusValue = JobStatusResults::FAILED;
    event.eventJobStatus = "FAILED";
    ASSERT_TRUE(event.FromEventRecord(&record));
    EXPECT_EQ(event.jobId, "older-job");
    EXPECT_EQ(event.eventJobStatus, "COMPLETED");
    EXPECT_EQ(event.eventJobStatusValue, JobStatusResults::COMPLETED);
    EXPECT_EQ(event.safesetId, 7u);
    // Expected XML is the snapshot taken before, with the two values from the record swapped in.
    // The status must therefore serialize exactly as Fill left it.
    std::string expected = before;
    for (auto [from, to] : {std::pair<std::string, std::string>{">job-1<", ">older-job<"}, {">17<", ">7<"}})
        expected.replace(expected.find(from), from.size(), to);
    EXPECT_EQ(Xml(event), expected);
}

// A truncated XML item makes FromEventRecord return false and log exactly one 10082 message that
// names FromEventRecord with four parameters. The event keeps its context and input mode.
TEST(JobEvent, UnreadableItem)
{
    auto ctx = NewContext();
    agentdata__JobEvent event;
    event.soap = ctx.get();
    event.jobId = "job-9";
    Record record;
    record.InsertItem(csl::EventRecord::kJobEventKey, "<JobEvent><agentdata:jobId>cut");
    // The logger must exist before the call so that it captures the message.
    messagetest::RecordingLogger logger;
    EXPECT_FALSE(event.FromEventRecord(&record));
    EXPECT_EQ(event.soap, ctx.get());
    EXPECT_EQ(event.imode_for_streaming(), 0x22000);
    ASSERT_EQ(logger.Count(10082), 1u) << logger.All();
    const std::string message = logger.Of(10082)[0];
    EXPECT_NE(message.find(">FromEventRecord<"), std::string::npos) << message;
    EXPECT_EQ(jobeventtest::ParameterCount(message), 4u) << message;
    // The event is still usable afterwards.
    EXPECT_NE(Xml(event).find("<JobEvent"), std::string::npos);
}

TEST(JobEvent, RoundTripOwnsWhatItRead)
{
    auto source_ctx = NewContext();
    agentdata__JobEvent event;
    Fill(event, source_ctx.get());
    Record record;
    ASSERT_TRUE(event.ToEventRecord(&record));
    // The record's full text must contain none of the test passwords, because the conversion
    // blanks the restore and source-credential passwords in what it writes.
    const std::string line = record.toString();
    for (const char *secret : {"backup-secret-0", "backup-secret-2", "restore-secret", "restore-source-secret"})
        EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    // The event keeps its passwords.
    EXPECT_EQ(event.restore[0].password, "restore-secret");
    EXPECT_EQ(event.backup[1].sources[0].credentials[0].password, "backup-secret-1");

    // The rebuilt event is read onto a context different from the source's, and it must keep that
    // context.
    auto own = NewContext();
    auto rebuilt = std::make_unique<agentdata__JobEvent>();
    rebuilt->soap = own.get();
    ASSERT_TRUE(rebuilt->FromEventRecord(&record));
    EXPECT_EQ(rebuilt->soap, own.get());
    // Each of the three options needs its own processing object with the destination Fill gave it
    // (dest-0 to dest-2), and no two options may share a pointer.
    ASSERT_EQ(rebuilt->backup.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
    {
        ASSERT_NE(rebuilt->backup[k].processing, nullptr);
        EXPECT_EQ(rebuilt->backup[k].processing->destination, "dest-" + std::to_string(k));
        for (size_t j = 0; j < k; ++j)
            EXPECT_NE(rebuilt->backup[k].processing, rebuilt->backup[j].processing);
    }
    // Passwords are blanked in the source before taking its XML, since the record never held them.
    jobeventtest::BlankPasswords(event);
    const std::string expected = Xml(event);
    // The source and its context go first: the rebuilt event holds nothing
    // of them, nor of the context it was read on.
    event.backup.clear();
    event.restore.clear();
    event.customInfo.clear();
    source_ctx.reset();
    // This serialization runs after the source's vectors are cleared and its context is released,
    // so it passes only if rebuilt holds copies of everything.
    EXPECT_EQ(Xml(*rebuilt), expected);

    // Without a context of its own the event keeps no blob bytes and no
    // restore log settings, and still writes once attached to one.
    agentdata__JobEvent bare;
    ASSERT_TRUE(bare.FromEventRecord(&record));
    // at() is used so that a missing element throws instead of reading out of range.
    EXPECT_EQ(bare.customInfo.at(0).binaryObject.__ptr, nullptr);
    EXPECT_EQ(bare.restore.at(0).logSettings, nullptr);
    EXPECT_EQ(bare.backup.at(2).processing->customInfo.at(0).binaryObject.__size, 0);
    bare.soap = own.get();
    EXPECT_NE(Xml(bare).find(">dest-2<"), std::string::npos);
}

// Writing to a stream already in bad state, and reading an unclosed element, must each throw
// VAZurarException (code -1 on the write). The context's stream pointers and modes must be as they
// were before, so the operators restore whatever they swap in.
TEST(JobEvent, StreamFailureThrowsAndKeepsContext)
{
    auto ctx = NewContext();
    agentdata__JobEvent event;
    event.soap = ctx.get();
    // The stream pointer and both modes are saved here to compare after each throw.
    std::ostream *const os = ctx->os;
    const soap_mode omode = ctx->omode, imode = ctx->imode;
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    try
    {
        broken << event;
        FAIL() << "no throw";
    }
    catch (const zoze::VAZurarException &e)
    {
        EXPECT_EQ(e.code, -1);
    }
    EXPECT_EQ(ctx->os, os);
    EXPECT_EQ(ctx->omode, omode);
    std::istringstream in("<JobEvent><unclosed>");
    std::istream *const is = ctx->is;
    EXPECT_THROW(in >> event, zoze::VAZurarException);
    EXPECT_EQ(ctx->is, is);
    EXPECT_EQ(ctx->imode, imode);
}

// Backup parameters added without overwriting.
TEST(JobEvent, BackupParameterDontOverwrite)
{
    auto ctx = NewContext();
    {
        // A source that names its backup type keeps its one parameter.
        agentdata__JobEvent event;
        event.soap = ctx.get();
        agentdata__BackupOptions options;
        // Source(ctx, "x") makes a source that already holds one parameter whose value is FULL.
        // Adding INCREMENTAL must neither replace it nor append a second one.
        options.sources.push_back(jobeventtest::Source(ctx.get(), "x"));
        event.backup.push_back(options);
        event.SetBackupParameterDontOverwrite(agentdata__Pair("backuptype", "INCREMENTAL"), nullptr);
        ASSERT_EQ(event.backup[0].sources[0].parameters.size(), 1u);
        EXPECT_EQ(event.backup[0].sources[0].parameters[0].value, "FULL");
        // So does any other pair: the source says which backup it is.
        event.SetBackupParameterDontOverwrite(agentdata__Pair("Other", "1"), nullptr);
        EXPECT_EQ(event.backup[0].sources[0].parameters.size(), 1u);
    }
    {
        // Neither options nor processing: nothing changes.
        agentdata__JobEvent event;
        event.soap = ctx.get();
        const std::string before = Xml(event);
        event.SetBackupParameterDontOverwrite(agentdata__Pair("BackupType", "FULL"), nullptr);
        EXPECT_EQ(Xml(event), before);
    }
}

// SetBackupParameterDontOverwrite keeps its own copies of a given processing and points options at
// those copies. The checks cover: the pointer is never the caller's object, disablePrescan reaches
// the option, and earlier pointers survive growth of the store.
TEST(JobEvent, ProcessingStoreEntriesStayValid)
{
    auto ctx = NewContext();
    agentdata__JobProcessing processing;
    processing.destination = "given";
    processing.disablePrescan = true;
    {
        // A processing given to an event without options: one option
        // pointing at the stored copy.
        agentdata__JobEvent event;
        event.soap = ctx.get();
        // processing is a local object here, so the option must point at a stored copy of it.
        event.SetBackupParameterDontOverwrite(agentdata__Pair("BackupType", "FULL"), &processing);
        ASSERT_EQ(event.backup.size(), 1u);
        ASSERT_NE(event.backup[0].processing, nullptr);
        EXPECT_NE(event.backup[0].processing, &processing);
        EXPECT_EQ(event.backup[0].processing->destination, "given");
        // The given processing's disablePrescan is copied onto the option itself.
        EXPECT_TRUE(event.backup[0].disablePrescan);
        EXPECT_EQ(event.backup[0].sources.at(0).parameters.at(0).field, "BackupType");
    }
    {
        // Options rebuilt from a record, one of them without processing,
        // then many more without: each gets its own entry and every earlier
        // pointer stays valid while the store grows.
        agentdata__JobEvent source;
        Fill(source, ctx.get());
        // Option 1 is written without processing, so the rebuilt event has one null processing
        // among non-null ones.
        source.backup[1].processing = nullptr;
        Record record;
        ASSERT_TRUE(source.ToEventRecord(&record));
        agentdata__JobEvent event;
        ASSERT_TRUE(event.FromEventRecord(&record));
        EXPECT_EQ(event.backup[1].processing, nullptr);
        // Forty more options, each without processing, make the store add many entries. Any
        // pointer handed out earlier must stay valid as it grows.
        for (int k = 0; k < 40; ++k)
        {
            agentdata__BackupOptions options;
            event.backup.push_back(options);
        }
        // After this call every option, including the rebuilt ones that had a processing, points
        // at a distinct stored copy whose destination is "given".
        event.SetBackupParameterDontOverwrite(agentdata__Pair("Level", "3"), &processing);
        for (size_t k = 0; k < event.backup.size(); ++k)
        {
            ASSERT_NE(event.backup[k].processing, nullptr) << k;
            EXPECT_EQ(event.backup[k].processing->destination, "given") << k;
            for (size_t j = 0; j < k; ++j)
                ASSERT_NE(event.backup[k].processing, event.backup[j].processing);
        }
        // Options cleared after a rebuild (the store still holds entries):
        // the new option points at the copy just stored.
        event.backup.clear();
        // The store still holds its earlier entries after the clear. The single new option must
        // point at the copy of this second value, not at an older entry.
        processing.destination = "second";
        event.SetBackupParameterDontOverwrite(agentdata__Pair("BackupType", "FULL"), &processing);
        ASSERT_EQ(event.backup.size(), 1u);
        EXPECT_EQ(event.backup[0].processing->destination, "second");
        // The rebuilt event got no context from FromEventRecord, so one is attached before
        // serializing.
        event.soap = ctx.get();
        EXPECT_NE(Xml(event).find(">second<"), std::string::npos);
    }
}

}  // namespace
