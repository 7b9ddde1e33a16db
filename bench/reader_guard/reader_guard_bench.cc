// Cost of the reader guard (declarations, references, attributes and
// namespaces per start tag) on a normal reply: a 2 MB notification reply of
// many elements, each with a few attributes and namespace declarations in
// scope, read by a proxy with the guard against the same proxy without it
// (the runtime's reader alone) in the same run. Goal: the guarded read takes
// at most 1.10 times as long (no cost beyond noise). One summary line; exits
// non-zero when the goal is missed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "diduvazurar_notificationProxy.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 15;
constexpr double kGoal = 1.10;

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

// Seconds to read the reply on the proxy; negative when the read failed.
double Read(vazurar_notificationProxy &proxy, const std::string &reply)
{
    std::istringstream in(reply);
    proxy.is = &in;
    didu__WhoAmIResponse response;
    const auto t = Clock::now();
    const int rc = proxy.recv_WhoAmI(response);
    const double seconds = std::chrono::duration<double>(Clock::now() - t).count();
    proxy.is = nullptr;
    proxy.destroy();
    return rc == SOAP_OK && response.identification == "me" ? seconds : -1;
}

}  // namespace

int main()
{
    const std::string reply = Reply();
    auto guarded = std::make_unique<vazurar_notificationProxy>();
    // The same proxy without the guard's receive hooks: the runtime's reader.
    auto bare = std::make_unique<vazurar_notificationProxy>();
    bare->fpreparerecv = nullptr;
    bare->fprepareinitrecv = nullptr;
    double withGuard = 1e9, without = 1e9;
    for (int r = 0; r < kRounds; ++r)
    {
        const double a = Read(*guarded, reply), b = Read(*bare, reply);
        if (a < 0 || b < 0)
        {
            std::fprintf(stderr, "round %d: the reply was not read\n", r);
            return 2;
        }
        withGuard = std::min(withGuard, a);
        without = std::min(without, b);
    }
    const double ratio = withGuard / without;
    std::printf("reader guard on a %.1f MB reply: %.2f ms guarded, %.2f ms runtime alone (peer), ratio %.3f "
                "(goal at most %.2f): %s\n",
                static_cast<double>(reply.size()) / 1e6, withGuard * 1e3, without * 1e3, ratio, kGoal,
                ratio <= kGoal ? "met" : "MISSED");
    return ratio <= kGoal ? 0 : 1;
}
