// UploadvCenterInventory of a 10,000-item inventory to the simulator on
// loopback, against what the two ends must do at least: one write of the same
// request into memory and one read of that text (the simulator reads the
// whole request before it answers). Prints MB/s, the ratio (target 3) and the
// share of the counting pass; exit status 1 when the target is missed.
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "bench/goal.h"
#include "diduvazurar_notificationProxy.h"
#include "tools/notify-sim/notify_sim.h"

namespace {

using Clock = std::chrono::steady_clock;
// Times a full UploadvCenterInventory call to the loopback simulator against an in-memory baseline
// of writing the request element and reading it back, then times the call's counting pass alone.
// Write and Read share one spare proxy context, pointing its stream at a string buffer only for
// the duration of each step. main checks each path once before timing, keeps the best of kRounds
// rounds per measurement, and hands the call-to-baseline ratio to BenchGoals. Setup or round
// failures exit with 2, apart from the goal's own status.
constexpr int kItems = 10000;
constexpr int kRounds = 10;

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void Fill(didu__UploadvCenterInventory &request)
{
    // Parents are shared by blocks of ids: item 250 gets group-v2 (250 / 100) and host-5 (250 /
    // 50).
    request.inventory.entries.resize(kItems);
    for (int i = 0; i < kItems; ++i)
    {
        agentdata__vCenterObject &o = request.inventory.entries[i];
        o.inventoryObjectId = "vm-" + std::to_string(i);
        o.inventoryObjectName = "virtual machine " + std::to_string(i);
        o.parentIdForVMsAndTemplates = "group-v" + std::to_string(i / 100);
        o.parentIdForHostsAndClusters = "host-" + std::to_string(i / 50);
        o.usedSizeMB = 1000 + i;
        o.allottedSizeMB = 4000 + i;
    }
}

// The request's envelope-less element as it goes on the wire.
std::string Write(vazurar_notificationProxy &ctx, const didu__UploadvCenterInventory &request)
{
    std::ostringstream out;
    // The stream pointer is cleared again below, since out dies on return and a later send must
    // not reach it.
    ctx.os = &out;
    soap_begin_send(&ctx);
    // The serialize pass runs before the put, as gSOAP expects, so multiply-referenced data is
    // marked before any output.
    soap_serialize_didu__UploadvCenterInventory(&ctx, &request);
    soap_put_didu__UploadvCenterInventory(&ctx, &request, "didu:UploadvCenterInventory", "");
    soap_end_send(&ctx);
    ctx.os = nullptr;
    return out.str();
}

bool Read(vazurar_notificationProxy &ctx, const std::string &text)
{
    std::istringstream in(text);
    ctx.is = &in;
    didu__UploadvCenterInventory back;
    // The record is reset to defaults before any element is read into it.
    soap_default_didu__UploadvCenterInventory(&ctx, &back);
    // Passes only if every step succeeds and all kItems entries come back, so a truncated read
    // counts as a failure.
    const bool ok = soap_begin_recv(&ctx) == SOAP_OK &&
                    soap_get_didu__UploadvCenterInventory(&ctx, &back, "didu:UploadvCenterInventory", nullptr) &&
                    soap_end_recv(&ctx) == SOAP_OK && back.inventory.entries.size() == kItems;
    ctx.is = nullptr;
    // Frees what the read allocated, so repeated rounds do not grow memory.
    ctx.destroy();
    return ok;
}

// The counting pass of a call alone: the same steps in counting mode.
void Count(vazurar_notificationProxy &ctx, const didu__UploadvCenterInventory &request)
{
    soap_begin(&ctx);
    ctx.encodingStyle = nullptr;
    // These are the steps a call takes before sending: serialize, then measure the message length.
    soap_serializeheader(&ctx);
    soap_serialize_didu__UploadvCenterInventory(&ctx, &request);
    soap_begin_count(&ctx);
    // The envelope, header and body are emitted only while the context is in length-counting mode.
    if (ctx.mode & SOAP_IO_LENGTH)
    {
        soap_envelope_begin_out(&ctx);
        soap_putheader(&ctx);
        soap_body_begin_out(&ctx);
        soap_put_didu__UploadvCenterInventory(&ctx, &request, "didu:UploadvCenterInventory", "");
        soap_body_end_out(&ctx);
        soap_envelope_end_out(&ctx);
    }
    soap_end_count(&ctx);
    // Releases the context's temporary data after counting.
    soap_end(&ctx);
}

}  // namespace

int main()
{
    notify_sim::Limits limits;
    limits.socketTimeoutSeconds = 30;
    notify_sim::Server sim(limits);
    if (!sim.ok())
    {
        std::fprintf(stderr, "simulator: %s\n", sim.error().c_str());
        return 2;
    }
    didu__UploadvCenterInventory request;
    Fill(request);
    auto client = std::make_unique<vazurar_notificationProxy>();
    // Both ends use a 30-second timeout, so a stalled exchange fails instead of hanging.
    client->connect_timeout = client->recv_timeout = client->send_timeout = 30;
    client->soap_endpoint = sim.Endpoint();
    auto ctx = std::make_unique<vazurar_notificationProxy>();

    // This first write and read, and the call below, check each path once before timing; text also
    // gives the size used for MB/s.
    const std::string text = Write(*ctx, request);
    if (!Read(*ctx, text))
    {
        std::fprintf(stderr, "baseline read failed\n");
        return 2;
    }
    didu__UploadvCenterInventoryResponse reply;
    if (client->UploadvCenterInventory(request.inventory, reply) != SOAP_OK)
    {
        std::fprintf(stderr, "call failed: %d\n", client->error);
        return 2;
    }

    // The large starting values mean the first round always sets each minimum.
    double baseline = 1e9, call = 1e9, count = 1e9;
    for (int r = 0; r < kRounds; ++r)
    {
        auto t = Clock::now();
        const std::string again = Write(*ctx, request);
        const bool ok = Read(*ctx, again);
        baseline = std::min(baseline, Seconds(t));
        t = Clock::now();
        const int rc = client->UploadvCenterInventory(request.inventory, reply);
        // Frees the reply data before the next round.
        client->destroy();
        call = std::min(call, Seconds(t));
        t = Clock::now();
        // Runs on the client context after destroy, so it starts from an empty state.
        Count(*client, request);
        count = std::min(count, Seconds(t));
        if (!ok || rc != SOAP_OK)
        {
            std::fprintf(stderr, "round %d failed\n", r);
            return 2;
        }
    }
    const double mb = static_cast<double>(text.size()) / 1e6;
    // Call 60 ms against a 25 ms baseline gives 2.4, within the limit of 3.
    const double ratio = call / baseline;
    std::printf("request %.2f MB, %d items; best of %d\n", mb, kItems, kRounds);
    std::printf("baseline (write + read in memory): %8.2f ms  %7.1f MB/s\n", baseline * 1e3, mb / baseline);
    std::printf("UploadvCenterInventory call:       %8.2f ms  %7.1f MB/s\n", call * 1e3, mb / call);
    std::printf("counting pass: %.2f ms, %.0f%% of the call\n", count * 1e3, 100 * count / call);
    BenchGoals goals("notify");
    goals.AtMost("call time/in-memory write and read", ratio, 3);
    return goals.Finish();
}
