/*
 * Checks the two event kinds of the unsent-events file, reading, appending and expiring them.
 * Record tests build an event, store it in a record with ToEventRecord and check what the record
 * reports. Factory tests feed it lines of each kind and broken lines. File tests append through
 * AppendToRecordFile and read back through csl::EventRecordFile with agent_clock fixed while
 * loading, since loading drops expired events. Failure tests check that an append that fails
 * leaves the file's bytes as they were and logs message 10082.
 */
#include <semaphore.h>
#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "agentdata/event_kinds.h"
#include "agentdata/upgrade_events.h"
#include "jobs/job_event_kit_test.h"
#include "jobs/job_events.h"
#include "messages/recording_logger_test.h"
#include "platform/client/filefaults.h"
#include "platform/client/isotime.h"
#include "platform/client/testutil_test.h"
#include "records/event_record_file.h"
#include "records/interprocess_mutex.h"
#include "records/record_file.h"

namespace {

using jobeventtest::NewContext;
using jobeventtest::Xml;
using messagetest::RecordingLogger;

// An events file in a fresh directory, its lock removed before and after.
class EventsFile
{
public:
    // The lock's name comes from the path, so a lock left by an earlier run on the same name is
    // removed before the file is used and again after it.
    EventsFile() : path(dir / "events.rec") { csl::InterprocessMutex::Remove(csl::RecordFile::GetLockName(path)); }
    ~EventsFile() { csl::InterprocessMutex::Remove(csl::RecordFile::GetLockName(path)); }
    clienttest::TempDir dir;
    const std::string path;
};

// Microseconds of a UTC time "YYYY-MM-DDTHH:MM:SS", for the fixed clock.
int64_t MicrosOf(const char *text)
{
    // strptime fills only the fields in the text, so the zeroed tm leaves nothing stale; timegm
    // reads it as UTC, and a text one minute past the epoch gives 60 * 1000000 microseconds.
    std::tm tm{};
    strptime(text, "%Y-%m-%dT%H:%M:%S", &tm);
    return static_cast<int64_t>(timegm(&tm)) * 1000000;
}

// The caller owns the returned event; the other fields come from jobeventtest::Fill on ctx.
agentdata__JobEvent *NewJobEvent(struct soap *ctx, const std::string &jobId, const std::string &when)
{
    auto *event = new agentdata__JobEvent();
    jobeventtest::Fill(*event, ctx);
    event->jobId = jobId;
    event->DateTime.dateTime = when;
    return event;
}

TEST(EventKinds, JobEventRecord)
{
    auto ctx = NewContext();
    std::unique_ptr<agentdata__JobEvent> event(NewJobEvent(ctx.get(), "job-1", "2026-12-14T10:11:12.00+01:00"));
    csl::JobEventRecord record;
    ASSERT_TRUE(event->ToEventRecord(&record));
    EXPECT_TRUE(record.isValid());
    EXPECT_EQ(record.GetDateTime(), "2026-12-14T10:11:12.00+01:00");
    EXPECT_EQ(record.toLogStr(),
              "JobId=job-1|DateTimeString=2026-12-14T10:11:12.00+01:00|OperationType=BACKUP|EventJobStatus=COMPLETED|");
    // The record claims the line it writes itself, so the factory can hand such a line to this
    // kind.
    EXPECT_TRUE(record.IsMyRecord(record.toString()));
    // The rebuilt event follows the record's items.
    event->jobId = "job-2";
    // Storing again replaces the items, so the cached rebuilt event must be rebuilt and show the
    // new job id.
    ASSERT_TRUE(event->ToEventRecord(&record));
    EXPECT_NE(record.toLogStr().find("JobId=job-2|"), std::string::npos);
    // An item that does not read gives no valid record.
    RecordingLogger logger;
    // A cut-off XML item replaces the stored event; it no longer rebuilds, so the record is
    // invalid and its date is that of a default-built event.
    record.InsertItem(csl::EventRecord::kJobEventKey, "<JobEvent><agentdata:jobId>cut");
    EXPECT_FALSE(record.isValid());
    EXPECT_EQ(record.GetDateTime(), agentdata__JobEvent().DateTime.dateTime);

    agentdata__AutoUpgradeEvent upgrade;
    upgrade.soap = ctx.get();
    upgrade.DateTime.dateTime = "2026-12-01T00:00:00.00+00:00";
    csl::UpgradeEventRecord upgraded;
    ASSERT_TRUE(upgrade.ToEventRecord(&upgraded));
    EXPECT_TRUE(upgraded.isValid());
    // The agent id was never set, so the log text shows the value a new event carries.
    EXPECT_EQ(upgraded.toLogStr(), "AgentId=UndefinedAgentId|DateTimeString=2026-12-01T00:00:00.00+00:00|");
    EXPECT_EQ(upgraded.GetDateTime(), "2026-12-01T00:00:00.00+00:00");
    // Each kind claims only lines with its own item key, so a job record refuses an upgrade line.
    EXPECT_FALSE(record.IsMyRecord(upgraded.toString()));
    EXPECT_TRUE(upgraded.IsMyRecord(upgraded.toString()));
}

TEST(EventKinds, FactoryTellsKindsApart)
{
    auto ctx = NewContext();
    std::unique_ptr<agentdata__JobEvent> event(NewJobEvent(ctx.get(), "job-1", "2026-12-14T10:11:12.00+01:00"));
    csl::JobEventRecord job;
    ASSERT_TRUE(event->ToEventRecord(&job));
    agentdata__AutoUpgradeEvent upgrade;
    upgrade.soap = ctx.get();
    csl::UpgradeEventRecord upgraded;
    ASSERT_TRUE(upgrade.ToEventRecord(&upgraded));
    // A job event stored item by item: claimed by no kind.
    csl::JobEventRecord perField;
    // Storing only a job id item gives a line with no whole-event item, which neither kind claims.
    perField.InsertItem(csl::EventRecord::kJobIdKey, "job-1");

    csl::EventRecordFactory factory;
    RecordingLogger logger;
    EXPECT_NE(dynamic_cast<csl::JobEventRecord *>(factory.BuildNewRecord(job.toString(), "f").get()), nullptr);
    EXPECT_NE(dynamic_cast<csl::UpgradeEventRecord *>(factory.BuildNewRecord(upgraded.toString(), "f").get()),
              nullptr);
    // Lines of a known kind are built without logging anything.
    EXPECT_EQ(logger.Count(10088), 0u);
    std::string damaged = job.toString();
    // Flipping the lowest bit of the middle character breaks the line so that no kind claims and
    // parses it.
    damaged[damaged.size() / 2] ^= 1;
    for (const std::string &line : {perField.toString(), damaged, std::string("junk")})
        EXPECT_EQ(factory.BuildNewRecord(line, "f"), nullptr) << line;
    // Each of the three refused lines logs message 10088 once.
    EXPECT_EQ(logger.Count(10088), 3u);
}

TEST(EventKinds, AppendAndLoadBothKinds)
{
    EventsFile file;
    auto ctx = NewContext();
    std::unique_ptr<agentdata__JobEvent> job(NewJobEvent(ctx.get(), "job-1", "2026-12-14T10:11:12.00+01:00"));
    agentdata__AutoUpgradeEvent upgrade;
    upgrade.soap = ctx.get();
    upgrade.agentId = "agent-7";
    upgrade.DateTime.dateTime = "2026-12-13T00:00:00.00+00:00";
    ASSERT_TRUE(job->AppendToRecordFile(file.path));
    ASSERT_TRUE(upgrade.AppendToRecordFile(file.path));
    const std::string content = clienttest::ReadFile(file.path);
    // The content is longer than 256 bytes and byte 255 is a line break, so the first 256 bytes
    // end a line.
    ASSERT_GT(content.size(), 256u);
    EXPECT_EQ(content[255], '\n');
    // The password text put in by Fill must not reach the file.
    EXPECT_EQ(content.find("restore-secret"), std::string::npos);

    // The clock is fixed while loading because loading drops events that are too old.
    agent_clock::SetNow(MicrosOf("2026-12-20T00:00:00"));
    csl::EventRecordFile queue(file.path);
    ASSERT_TRUE(queue.InitializeLock());
    ASSERT_TRUE(queue.Load());
    agent_clock::SetNow(std::nullopt);
    ASSERT_EQ(queue.GetNumberOfEvents(), 2u);
    auto own = NewContext();
    agentdata__JobEvent jobBack;
    jobBack.soap = own.get();
    ASSERT_TRUE(jobBack.FromEventRecord(queue.GetOldestEvent().get()));
    // The event read back equals the original only once the original's passwords are blanked too.
    jobeventtest::BlankPasswords(*job);
    EXPECT_EQ(Xml(jobBack), Xml(*job));
    queue.RemoveOldestEvent();
    agentdata__AutoUpgradeEvent upgradeBack;
    upgradeBack.soap = own.get();
    // The second record read back is an upgrade record, so the factory told the kinds apart in the
    // file.
    ASSERT_NE(dynamic_cast<csl::UpgradeEventRecord *>(queue.GetOldestEvent().get()), nullptr);
    ASSERT_TRUE(upgradeBack.FromEventRecord(queue.GetOldestEvent().get()));
    EXPECT_EQ(Xml(upgradeBack), Xml(upgrade));
}

TEST(EventKinds, ExpiredEventsAreDroppedWithTheirLogText)
{
    EventsFile file;
    auto ctx = NewContext();
    std::unique_ptr<agentdata__JobEvent> old(NewJobEvent(ctx.get(), "old-job", "2026-10-01T00:00:00.00+00:00"));
    std::unique_ptr<agentdata__JobEvent> young(NewJobEvent(ctx.get(), "young-job", "2026-12-10T00:00:00.00+00:00"));
    ASSERT_TRUE(old->AppendToRecordFile(file.path));
    ASSERT_TRUE(young->AppendToRecordFile(file.path));
    RecordingLogger logger;
    // The clock stands 74 days after the old event and 4 days after the young one, so only the old
    // one is expired.
    agent_clock::SetNow(MicrosOf("2026-12-14T00:00:00"));
    csl::EventRecordFile queue(file.path);
    ASSERT_TRUE(queue.InitializeLock());
    ASSERT_TRUE(queue.Load());
    agent_clock::SetNow(std::nullopt);
    ASSERT_EQ(queue.GetNumberOfEvents(), 1u);
    ASSERT_EQ(logger.Count(10086), 1u);
    // The text logged for the dropped event is its log text, with the job id.
    EXPECT_NE(logger.Of(10086)[0].find("JobId=old-job|"), std::string::npos) << logger.Of(10086)[0];
}

TEST(EventKinds, AppendFailuresLeaveTheFileAlone)
{
    auto ctx = NewContext();
    std::unique_ptr<agentdata__JobEvent> event(NewJobEvent(ctx.get(), "job-1", "2026-12-14T10:11:12.00+01:00"));
    {
        // A file whose version this layer does not write.
        EventsFile file;
        csl::RecordFile writer(file.path, boost::shared_ptr<csl::RecordFactory>(new csl::EventRecordFactory()));
        std::string header;
        // A header of a version this layer does not write: both kinds refuse to append and leave
        // the header alone.
        ASSERT_TRUE(writer.WriteHeader({"2"}, &header));
        clienttest::WriteFile(file.path, header);
        RecordingLogger logger;
        agentdata__AutoUpgradeEvent upgrade;
        upgrade.soap = ctx.get();
        EXPECT_FALSE(upgrade.AppendToRecordFile(file.path));
        EXPECT_FALSE(event->AppendToRecordFile(file.path));
        EXPECT_EQ(clienttest::ReadFile(file.path), header);
        ASSERT_EQ(logger.Count(10082), 2u) << logger.All();
        for (const std::string &message : logger.Of(10082))
        {
            EXPECT_NE(message.find(">AppendToRecordFile<"), std::string::npos) << message;
            // Each failure message names AppendToRecordFile and carries four parameters.
            EXPECT_EQ(jobeventtest::ParameterCount(message), 4u);
        }
    }
    {
        // A lock that cannot be initialised: a semaphore that others may use.
        EventsFile file;
        ASSERT_TRUE(event->AppendToRecordFile(file.path));
        const std::string before = clienttest::ReadFile(file.path);
        const std::string lock = csl::RecordFile::GetLockName(file.path);
        csl::InterprocessMutex::Remove(lock);
        // The semaphore is made under the lock's name with mode 0700, then opened to everyone with
        // chmod; the next append refuses to use it as its lock.
        sem_t *raw = sem_open(lock.c_str(), O_CREAT, 0700, 1);
        ASSERT_NE(raw, SEM_FAILED);
        sem_close(raw);
        ASSERT_EQ(chmod(("/dev/shm/sem." + lock.substr(1)).c_str(), 0666), 0);
        RecordingLogger logger;
        EXPECT_FALSE(event->AppendToRecordFile(file.path));
        EXPECT_EQ(clienttest::ReadFile(file.path), before);
        ASSERT_EQ(logger.Count(10082), 1u) << logger.All();
        // The failure message names the job id.
        EXPECT_NE(logger.Of(10082)[0].find(">job-1<"), std::string::npos);
    }
    {
        // A write that fails.
        EventsFile file;
        ASSERT_TRUE(event->AppendToRecordFile(file.path));
        const std::string before = clienttest::ReadFile(file.path);
        RecordingLogger logger;
        {
            // Writes to events.rec fail as if the disk were full, until fault leaves scope.
            csl::ScopedFileFault fault(csl::FileFaults::kDiskFull, "events.rec");
            EXPECT_FALSE(event->AppendToRecordFile(file.path));
        }
        EXPECT_EQ(clienttest::ReadFile(file.path), before);
        EXPECT_EQ(logger.Count(10082), 1u) << logger.All();
    }
}

}  // namespace
