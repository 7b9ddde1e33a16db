// The unsent-events file end to end: producers in several processes append
// events, an uploader sends each stored record to the management-server
// simulator and removes what arrived.
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agentdata/event_kinds.h"
#include "jobs/job_event_kit_test.h"
#include "jobs/job_events.h"
#include "tools/notify-sim/notify_sim.h"
#include "platform/client/testutil_test.h"
#include "records/event_record_file.h"
#include "records/interprocess_mutex.h"
#include "records/record_file.h"
#include "schema/data_write.h"

namespace {

using jobeventtest::NewContext;
using notify_sim::Op;

// 3 producers of 100 job events each, plus one upgrade event, make 301 records.
constexpr int kProducers = 3;
constexpr int kEventsEach = 100;

// Producer 1, index 7 gives "job-1-7": every job id in the test is distinct.
std::string JobIdOf(int producer, int index)
{
    return "job-" + std::to_string(producer) + "-" + std::to_string(index);
}

// The event a producer appends as its index-th.
void MakeEvent(agentdata__JobEvent &event, struct soap *ctx, int producer, int index)
{
    jobeventtest::Fill(event, ctx);
    event.jobId = JobIdOf(producer, index);
    // The process id and error count also carry the producer and index, so a mixed-up event would
    // differ in more than its id.
    event.processId = producer;
    event.errors = index;
    event.DateTime.SetToCurrent();
}

// An event's XML with the same writer settings whatever its own are.
template <class E>
std::string Canonical(const E &event, const char *root)
{
    // A fresh context writes the XML, so settings of the event's own context do not change the
    // text compared.
    auto ctx = NewContext();
    std::ostringstream out;
    ctx->os = &out;
    ctx->omode = data_stream::kTree;
    soap_begin_send(ctx.get());
    data_write::put(ctx.get(), event, root);
    soap_end_send(ctx.get());
    ctx->os = nullptr;
    return out.str();
}

class EventQueue : public ::testing::Test
{
protected:
    EventQueue() : path(dir / "unsent.rec") { csl::InterprocessMutex::Remove(csl::RecordFile::GetLockName(path)); }
    ~EventQueue() override { csl::InterprocessMutex::Remove(csl::RecordFile::GetLockName(path)); }

    // Sends every stored event in order, removing each that arrived, under
    // one hold of the file's lock; the number sent, -1 when the file did not
    // load. Stops at the first event that fails, keeping it.
    int Upload(const char *endpoint, int *lastResult = nullptr)
    {
        csl::EventRecordFile queue(path);
        if (!queue.InitializeLock())
            return -1;
        auto proxy = std::make_unique<vazurar_notificationProxy>();
        proxy->soap_endpoint = endpoint;
        proxy->connect_timeout = 5;
        proxy->recv_timeout = proxy->send_timeout = 20;
        int sent = 0;
        // The lock is held from load to save, so no producer changes the file between the load and
        // the save of what is left.
        csl::InterprocessMutexScopedLock hold(queue.GetLock());
        if (!queue.LoadWithoutLock())
            return -1;
        while (!queue.empty())
        {
            // -99 is no status the server returns, so the check below catches an upload that never
            // set it.
            int status = -99;
            const int rc = queue.GetOldestEvent()->UploadEvent(proxy.get(), status);
            if (lastResult)
                *lastResult = rc;
            // On the first failure the failed event stays oldest, and the events after it are not
            // tried.
            if (rc != SOAP_OK)
                break;
            EXPECT_EQ(status, 0);
            queue.RemoveOldestEvent();
            ++sent;
        }
        // Saved after a failure too, so the events already sent stay removed.
        EXPECT_TRUE(queue.SaveWithoutLock());
        return sent;
    }

    size_t Stored()
    {
        csl::EventRecordFile queue(path);
        EXPECT_TRUE(queue.InitializeLock());
        EXPECT_TRUE(queue.Load());
        return queue.GetNumberOfEvents();
    }

    clienttest::TempDir dir;
    const std::string path;
};

TEST_F(EventQueue, ProducersInSeveralProcessesAndOneUploader)
{
    std::vector<pid_t> children;
    for (int producer = 0; producer < kProducers; ++producer)
    {
        // Each child appends on its own context; the inner block ends that context before _exit,
        // which skips exit handlers and static destructors in the child.
        const pid_t pid = fork();
        if (pid == 0)
        {
            int failures = 0;
            {
                auto ctx = NewContext();
                for (int index = 0; index < kEventsEach; ++index)
                {
                    agentdata__JobEvent event;
                    MakeEvent(event, ctx.get(), producer, index);
                    failures += event.AppendToRecordFile(path) ? 0 : 1;
                }
            }
            // The exit status is 1 if any of the child's 100 appends failed.
            _exit(failures == 0 ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    agentdata__AutoUpgradeEvent upgrade;
    auto ctx = NewContext();
    upgrade.soap = ctx.get();
    upgrade.agentId = "agent-7";
    upgrade.newVersion = "9.2.0";
    upgrade.DateTime.SetToCurrent();
    ASSERT_TRUE(upgrade.AppendToRecordFile(path));

    // No password reaches the file.
    const std::string content = clienttest::ReadFile(path);
    for (const char *secret : {"backup-secret", "restore-secret", "restore-source-secret"})
        EXPECT_EQ(content.find(secret), std::string::npos) << secret;
    // 300 job events and the upgrade event, none lost to appends running at the same time.
    ASSERT_EQ(Stored(), size_t{kProducers * kEventsEach + 1});

    notify_sim::Server sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    EXPECT_EQ(Upload(sim.Endpoint()), kProducers * kEventsEach + 1);
    EXPECT_EQ(Stored(), 0u);

    // The 301 calls the uploader made, of which 300 are job events and one is the upgrade.
    const std::vector<notify_sim::Call> calls = sim.WaitForCalls(kProducers * kEventsEach + 1);
    std::map<std::string, std::string> arrived;
    std::string upgradeArrived;
    for (const notify_sim::Call &call : calls)
    {
        // emplace fails on a job id already seen, so an event sent twice fails the test.
        if (const auto *request = call.Request<didu__UploadJobEvent>())
            EXPECT_TRUE(arrived.emplace(request->jobEvent.jobId, Canonical(request->jobEvent, "JobEvent")).second)
                << "twice: " << request->jobEvent.jobId;
        else if (const auto *request = call.Request<didu__UploadAutoUpgradeEvent>())
            upgradeArrived = Canonical(request->autoUpgradeEvent, "UpgradeEvent");
        else
            ADD_FAILURE() << "unexpected call " << call.element;
    }
    ASSERT_EQ(arrived.size(), size_t{kProducers * kEventsEach});
    for (int producer = 0; producer < kProducers; ++producer)
        for (int index = 0; index < kEventsEach; ++index)
        {
            agentdata__JobEvent expected;
            // The expected event is rebuilt from producer and index alone, with passwords blanked
            // as the stored ones were.
            MakeEvent(expected, ctx.get(), producer, index);
            jobeventtest::BlankPasswords(expected);
            const auto found = arrived.find(JobIdOf(producer, index));
            ASSERT_NE(found, arrived.end()) << JobIdOf(producer, index);
            // The time was taken in the producer: compare everything else.
            const std::string when = "<agentdata:dateTime>";
            std::string got = found->second, want = Canonical(expected, "JobEvent");
            const auto cut = [&when](std::string &xml) {
                // The tag and its text are erased up to the next '<', so
                // "<agentdata:dateTime>T</agentdata:dateTime>" becomes "</agentdata:dateTime>".
                const size_t at = xml.find(when);
                xml.erase(at, xml.find('<', at + when.size()) - at);
            };
            cut(got);
            cut(want);
            ASSERT_EQ(got, want) << JobIdOf(producer, index);
        }
    // The upgrade's time was set in this process, so its whole XML must match.
    EXPECT_EQ(upgradeArrived, Canonical(upgrade, "UpgradeEvent"));
}

TEST_F(EventQueue, AFailedUploadKeepsTheEvent)
{
    auto ctx = NewContext();
    agentdata__JobEvent event;
    MakeEvent(event, ctx.get(), 0, 0);
    ASSERT_TRUE(event.AppendToRecordFile(path));
    {
        notify_sim::Server sim;
        ASSERT_TRUE(sim.ok()) << sim.error();
        // The simulator answers every job-event upload with a fault, so the upload sends nothing.
        sim.SetScript(Op::UploadJobEvent, notify_sim::Script::Fault(false, "not now"));
        int result = 0;
        EXPECT_EQ(Upload(sim.Endpoint(), &result), 0);
        EXPECT_NE(result, SOAP_OK);
        EXPECT_EQ(Stored(), 1u);
    }
    // Nobody listens on the port any more.
    int port = 0;
    {
        // The server ends at the close of this block, so its port then has no listener and the
        // connection fails.
        notify_sim::Server gone;
        port = gone.port();
    }
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(port) + "/";
    int result = 0;
    EXPECT_EQ(Upload(endpoint.c_str(), &result), 0);
    EXPECT_NE(result, SOAP_OK);
    EXPECT_EQ(Stored(), 1u);
}

}  // namespace
