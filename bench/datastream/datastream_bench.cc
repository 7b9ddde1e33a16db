// The stream writer of a data class against the generated writer of the
// same object in the same run: an update summary with 10,000 custom fields,
// written by operator<< and by soap_write_agentdata__UpdateSummary in the
// same mode. Prints the best time of each and their ratio; exits 1 when the
// operator takes over 1.1 times as long.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "bench/goal.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "schema/data_stream.h"

namespace {

constexpr int kFields = 10000;

template <class F>
double Seconds(F body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    return d.count();
}

}  // namespace

int main()
{
    auto ctx = std::make_unique<vazurar_notificationProxy>();
    agentdata__UpdateSummary summary;
    summary.soap_default(ctx.get());
    summary.identifier = "kit-9.42";
    summary.url = "https://updates.example/kit-9.42";
    for (int i = 0; i < kFields; ++i)
        summary.customFields.emplace_back("field-" + std::to_string(i), "value " + std::to_string(i));

    size_t operator_bytes = 0, generated_bytes = 0;
    double by_operator = 1e30, generated = 1e30;
    // Alternating rounds, keeping each one's best time, so that a busy
    // moment of the machine does not weigh on one side alone.
    for (int round = 0; round < 21; ++round)
    {
        by_operator = std::min(by_operator, Seconds([&] {
                                   std::ostringstream out;
                                   out << summary;
                                   operator_bytes = out.str().size();
                               }));
        generated = std::min(generated, Seconds([&] {
                                 std::ostringstream out;
                                 ctx->os = &out;
                                 ctx->omode = data_stream::kUtf8Tree;
                                 soap_write_agentdata__UpdateSummary(ctx.get(), &summary);
                                 ctx->os = nullptr;
                                 ctx->omode = 0;
                                 generated_bytes = out.str().size();
                             }));
    }
    if (ctx->error != SOAP_OK || operator_bytes == 0 || generated_bytes == 0)
    {
        std::printf("a write failed\n");
        return 1;
    }
    const double ratio = by_operator / generated;
    std::printf("%8s %12s %12s %12s %12s %8s\n", "fields", "operator ms", "bytes", "soap_write ms", "bytes", "ratio");
    std::printf("%8d %12.3f %12zu %12.3f %12zu %8.2f\n", kFields, by_operator * 1e3, operator_bytes, generated * 1e3,
                generated_bytes, ratio);
    BenchGoals goals("datastream");
    goals.AtMost("operator<< time/soap_write time", ratio, 1.1);
    return goals.Finish();
}
