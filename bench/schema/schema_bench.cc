// Writing and reading a 100k-item safeset entry list, in MB/s and heap
// allocations per item, against libxml2 doing the same with the same bytes
// in the same run: its DOM parse of the written text (xmlReadMemory) for the
// read, its writing of that DOM back to text (xmlDocDumpMemory) for the
// write. gSOAP's own DOM parse of the bytes is printed beside. Goals: libxml2
// time / own time at least 0.5 for the read and for the write; one summary
// line, exit status 1 when missed.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include "bench/bench_times.h"
#include "bench/goal.h"
#include "bench/libxml_peer.h"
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

const std::string &ListText()
{
    static const std::string xml = [] {
        struct soap *writer = NewContext();
        std::string text = Write(writer, MakeList(writer));
        FreeContext(writer);
        return text;
    }();
    return xml;
}

// Peer of the read: libxml2's DOM of the same bytes.
void BM_LibxmlRead(benchmark::State &state)
{
    const std::string &xml = ListText();
    for (auto _ : state)
    {
        if (!LibxmlParse(xml))
            state.SkipWithError("libxml2 parse failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(xml.size() * state.iterations()));
}

// Peer of the write: libxml2 writing that DOM to text.
void BM_LibxmlWrite(benchmark::State &state)
{
    const std::string &xml = ListText();
    xmlDocPtr d = LibxmlRead(xml);
    size_t bytes = 0;
    for (auto _ : state)
    {
        xmlChar *text = nullptr;
        int size = 0;
        xmlDocDumpMemory(d, &text, &size);
        bytes += static_cast<size_t>(size);
        xmlFree(text);
    }
    xmlFreeDoc(d);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibxmlWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibxmlRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DomParse)->Unit(benchmark::kMillisecond);


}  // namespace

// Every allocation form counts and goes to malloc, so each delete form can
// free what any new form returned. The compiler cannot see that every form
// pairs malloc with free, hence the pragma.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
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

int main(int argc, char **argv)
{
    xmlInitParser();
    const BenchTimes reporter = RunBenchmarks(&argc, argv);
    BenchGoals goals("schema");
    const std::pair<const char *, const char *> pairs[] = {{"BM_Write", "BM_LibxmlWrite"}, {"BM_Read", "BM_LibxmlRead"}};
    for (const auto &[own, peer] : pairs)
    {
        char what[64];
        std::snprintf(what, sizeof what, "%s 100k items, libxml2 time/own", own + 3);
        goals.AtLeast(what, reporter.Ratio(peer, own), 0.5);
    }
    xmlCleanupParser();
    return goals.Finish();
}
