// Writing and reading a 100k-item safeset entry list, in MB/s and heap
// allocations per item, beside the DOM parse of the same bytes in the same
// run (the baseline).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "dataH.h"
#include "schema/data_namespaces.h"
#include "soap/reader_limits.h"

namespace {

std::atomic<long> g_allocations{0};

constexpr int kItems = 100000;

struct soap *NewContext()
{
    struct soap *ctx = soap_new1(SOAP_XML_TREE);
    soap_set_namespaces(ctx, data_namespaces::kTable);
    soap_limits::apply(ctx, 1ULL << 30);
    return ctx;
}

void FreeContext(struct soap *ctx)
{
    soap_destroy(ctx);
    soap_end(ctx);
    soap_free(ctx);
}

agentdata__SafesetEntryInfoList MakeList(struct soap *ctx)
{
    agentdata__SafesetEntryInfoList list;
    list.soap_default(ctx);
    agentdata__SafesetEntryInfo item;
    item.soap_default(ctx);
    list.entries.reserve(kItems);
    for (int i = 0; i < kItems; ++i)
    {
        item.safesetId = static_cast<unsigned long>(i % 50);
        item.size = i;
        item.date = "2026-12-14T08:00:00.00+00:00";
        item.spec.name = "file-" + std::to_string(i) + ".dat";
        list.entries.push_back(item);
    }
    return list;
}

std::string Write(struct soap *ctx, const agentdata__SafesetEntryInfoList &list)
{
    std::ostringstream out;
    ctx->os = &out;
    soap_begin_send(ctx);
    list.soap_put(ctx, "list", nullptr);
    soap_end_send(ctx);
    ctx->os = nullptr;
    return out.str();
}

void BM_Write(benchmark::State &state)
{
    struct soap *ctx = NewContext();
    agentdata__SafesetEntryInfoList list = MakeList(ctx);
    size_t bytes = 0;
    long allocations = 0;
    for (auto _ : state)
    {
        const long before = g_allocations;
        bytes += Write(ctx, list).size();
        allocations += g_allocations - before;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["allocs/item"] = static_cast<double>(allocations) / (state.iterations() * double(kItems));
    FreeContext(ctx);
}

void BM_Read(benchmark::State &state)
{
    struct soap *writer = NewContext();
    const std::string xml = Write(writer, MakeList(writer));
    FreeContext(writer);
    long allocations = 0;
    for (auto _ : state)
    {
        struct soap *ctx = NewContext();
        std::istringstream in(xml);
        ctx->is = &in;
        const long before = g_allocations;
        agentdata__SafesetEntryInfoList list;
        soap_begin_recv(ctx);
        if (!list.soap_get(ctx, nullptr, nullptr) || list.entries.size() != kItems)
            state.SkipWithError("read failed");
        soap_end_recv(ctx);
        allocations += g_allocations - before;
        FreeContext(ctx);
    }
    state.SetBytesProcessed(static_cast<int64_t>(xml.size() * state.iterations()));
    state.counters["allocs/item"] = static_cast<double>(allocations) / (state.iterations() * double(kItems));
}

// Baseline: the same bytes parsed into a DOM tree.
void BM_DomParse(benchmark::State &state)
{
    struct soap *writer = NewContext();
    const std::string xml = Write(writer, MakeList(writer));
    FreeContext(writer);
    for (auto _ : state)
    {
        struct soap *ctx = NewContext();
        std::istringstream in(xml);
        ctx->is = &in;
        soap_dom_element dom(ctx);
        if (soap_read_xsd__anyType(ctx, &dom))
            state.SkipWithError("parse failed");
        FreeContext(ctx);
    }
    state.SetBytesProcessed(static_cast<int64_t>(xml.size() * state.iterations()));
}

BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomParse)->Unit(benchmark::kMillisecond);

}  // namespace

// Every allocation form counts and goes to malloc, so each delete form can
// free what any new form returned.
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    ++g_allocations;
    return std::malloc(n ? n : 1);
}

void *operator new(std::size_t n)
{
    if (void *p = operator new(n, std::nothrow))
        return p;
    throw std::bad_alloc();
}

void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    return operator new(n, std::nothrow);
}

void *operator new[](std::size_t n)
{
    return operator new(n);
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

void operator delete[](void *p) noexcept
{
    std::free(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}

BENCHMARK_MAIN();
