// DOM parsing speed of gsoap_dom::parser on a generated 10 MB document of
// message records, against a plain byte scan of the same bytes in the same
// run. Parsed two ways: as one document, and record by record as the message
// record parser reads them. Prints the ratios at the end.
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "soap/gsoap_dom.h"

namespace {

constexpr size_t kDocumentBytes = 10u * 1000 * 1000;
constexpr int kRecordMode = SOAP_C_UTFSTRING | SOAP_DOM_TREE;

const std::vector<std::string> &Records()
{
    static const std::vector<std::string> records = [] {
        std::vector<std::string> r;
        size_t total = 0;
        for (int i = 0; total < kDocumentBytes; ++i)
        {
            r.push_back("<M ID=\"" + std::to_string(2300 + i % 97) +
                        "\" O=\"agent\" C=\"oracle\" S=\"E\" T=\"2026-03-01T10:20:30Z\" U=\"root\" F=\"backup\">"
                        "<PS><P T=\"0\">ORCL tablespace USERS_" +
                        std::to_string(i) +
                        " Grüße</P><P T=\"2\">17</P><P T=\"6\">1234567890123</P></PS>"
                        "<MS><M ID=\"7\" S=\"W\" T=\"2026-03-01T10:20:31Z\"><PS><P T=\"0\">child &amp; more</P></PS>"
                        "</M></MS></M>\n");
            total += r.back().size();
        }
        return r;
    }();
    return records;
}

const std::string &Document()
{
    static const std::string doc = [] {
        std::string s = "<records>";
        for (const std::string &r : Records())
            s += r;
        return s + "</records>";
    }();
    return doc;
}

void BM_DomParseDocument(benchmark::State &state)
{
    const std::string &doc = Document();
    for (auto _ : state)
    {
        gsoap_dom::parser p(kRecordMode);
        soap_begin(&p);
        soap_dom_element root(&p);
        std::istringstream in(doc);
        in >> root;
        if (p.error)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root.elts);
        soap_destroy(&p);
        soap_end(&p);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_DomParseDocument)->Unit(benchmark::kMillisecond);

// As the record parser works: one parser, soap_begin per record, replaced
// after a fixed number of parses.
void BM_DomParseRecords(benchmark::State &state)
{
    const std::vector<std::string> &records = Records();
    size_t bytes = 0;
    for (auto _ : state)
    {
        gsoap_dom::parser *p = nullptr;
        int parses = 0;
        for (const std::string &r : records)
        {
            if (!p || ++parses == 1000)
            {
                delete p;
                p = new gsoap_dom::parser(kRecordMode);
                parses = 0;
            }
            soap_begin(p);
            soap_dom_element root(p);
            std::istringstream in(r);
            in >> root;
            if (p->error)
                state.SkipWithError("parse failed");
            benchmark::DoNotOptimize(root.elts);
            bytes += r.size();
        }
        delete p;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_DomParseRecords)->Unit(benchmark::kMillisecond);

// Baseline: one pass over the bytes, counting tags.
void BM_ByteScan(benchmark::State &state)
{
    const std::string &doc = Document();
    for (auto _ : state)
    {
        size_t tags = 0;
        for (char c : doc)
            tags += (c == '<');
        benchmark::DoNotOptimize(tags);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_ByteScan)->Unit(benchmark::kMillisecond);

// Console output plus the bytes per second of each benchmark, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs)
        {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end())
                rates[r.benchmark_name()] = it->second.value;
        }
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double scan = reporter.rates["BM_ByteScan"];
    for (const char *name : {"BM_DomParseDocument", "BM_DomParseRecords"})
    {
        const double parse = reporter.rates[name];
        if (parse > 0 && scan > 0)
            std::printf("%s: %.1f MB/s; byte scan %.1f MB/s is %.0f times faster\n", name, parse / 1e6, scan / 1e6,
                        scan / parse);
    }
    benchmark::Shutdown();
    return 0;
}
