// Cost of the reader guard (declarations, references, attributes and
// namespaces per start tag) on a normal reply: a 2 MB notification reply of
// many elements, each with a few attributes and namespace declarations in
// scope, read by a proxy with the guard against the same proxy without it
// (the runtime's reader alone) in the same run. Goals: the guarded read takes
// at most 1.10 times as long as the runtime alone (no cost beyond noise), and
// the per-tag counting of attributes and namespace declarations adds at most
// 5% (noise) over the same guard without it. Rounds alternate between the three
// proxies, in turns that change order each round; the fastest round of each
// counts, in the thread's processor time, so that time the thread spent
// waiting on a busy machine is not counted. The guard finds markup with the
// wide scan where the processor has it; --plain times the plain scan that
// other processors use. One summary line; exits 1 when a goal is missed.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "diduvazurar_notificationProxy.h"
#include "soap/reader_limits.h"

namespace {

constexpr int kRounds = 31;
constexpr double kGuardGoal = 1.10;
constexpr double kTagBoundsGoal = 1.05;

std::string Reply()
{
    std::string body;
    for (int i = 0; body.size() < 2u * 1000 * 1000; ++i)
        body += "<agentdata:JobInfo xsi:type=\"agentdata:JobInfo\" id=\"" + std::to_string(i) +
                "\"><Name>job " + std::to_string(i) + " of the nightly set</Name><Type>FILES</Type></agentdata:JobInfo>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
           " xmlns:agentdata=\"urn:agent-management-data-structures\" xmlns:didu=\"urn:vazurar-notification\">"
           "<SOAP-ENV:Body><didu:WhoAmIResponse><didu:result><agentdata:status>1</agentdata:status></didu:result>"
           "<didu:identification>me</didu:identification><didu:extra>" +
           body + "</didu:extra></didu:WhoAmIResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Processor seconds to read the reply on the proxy; negative when the read
// failed.
double Read(vazurar_notificationProxy &proxy, const std::string &reply)
{
    std::istringstream in(reply);
    proxy.is = &in;
    didu__WhoAmIResponse response;
    const double start = ThreadSeconds();
    const int rc = proxy.recv_WhoAmI(response);
    const double seconds = ThreadSeconds() - start;
    proxy.is = nullptr;
    proxy.destroy();
    return rc == SOAP_OK && response.identification == "me" ? seconds : -1;
}

}  // namespace

int main(int argc, char **argv)
{
    const bool plain = argc > 1 && std::string(argv[1]) == "--plain";
    if (argc > 2 || (argc == 2 && !plain))
    {
        std::fprintf(stderr, "usage: %s [--plain]\n", argv[0]);
        return 2;
    }
    const bool wide = soap_limits::measure::use_wide_scan(!plain);
    const std::string reply = Reply();
    auto guarded = std::make_unique<vazurar_notificationProxy>();
    // The same guard without the per-tag counting.
    auto untagged = std::make_unique<vazurar_notificationProxy>();
    if (!soap_limits::measure::without_tag_bounds(untagged.get()))
    {
        std::fprintf(stderr, "the proxy has no reader guard\n");
        return 2;
    }
    // The same proxy without the guard's receive hooks: the runtime's reader.
    auto bare = std::make_unique<vazurar_notificationProxy>();
    bare->fpreparerecv = nullptr;
    bare->fprepareinitrecv = nullptr;
    vazurar_notificationProxy *const proxies[] = {guarded.get(), untagged.get(), bare.get()};
    double best[] = {1e9, 1e9, 1e9};
    for (int r = 0; r <= kRounds; ++r)  // round 0 warms up
    {
        for (int k = 0; k < 3; ++k)
        {
            const int which = (r + k) % 3;
            const double seconds = Read(*proxies[which], reply);
            if (seconds < 0)
            {
                std::fprintf(stderr, "round %d: the reply was not read\n", r);
                return 2;
            }
            if (r > 0)
                best[which] = std::min(best[which], seconds);
        }
    }
    const double withGuard = best[0], withoutTagBounds = best[1], without = best[2];
    const double guardRatio = withGuard / without, tagRatio = withGuard / withoutTagBounds;
    const bool guardMet = guardRatio <= kGuardGoal, tagMet = tagRatio <= kTagBoundsGoal;
    std::printf("reader_guard: guarded read of a %.1f MB reply over the runtime alone %.3f (goal <= %.2f)%s; "
                "per-tag bounds over the guard without them %.3f (goal <= %.2f)%s; "
                "%.2f ms guarded, %.2f ms without per-tag bounds, %.2f ms runtime alone; %s scan => %s\n",
                static_cast<double>(reply.size()) / 1e6, guardRatio, kGuardGoal, guardMet ? "" : " missed", tagRatio,
                kTagBoundsGoal, tagMet ? "" : " missed", withGuard * 1e3, withoutTagBounds * 1e3, without * 1e3,
                wide ? "wide" : "plain", guardMet && tagMet ? "met" : "MISSED");
    return guardMet && tagMet ? 0 : 1;
}
