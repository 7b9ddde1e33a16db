// DOM parsing speed of gsoap_dom::parser on a generated 10 MB document of
// message records, against libxml2 parsing the same bytes into its DOM tree
// (xmlReadMemory) in the same run. Parsed two ways: as one document, and
// record by record as the message record parser reads them (libxml2 one
// xmlReadMemory per record). Each side's best of several runs, the runs of
// all four shuffled together. Goals: libxml2 time / own time at least 0.5 for
// each way; one summary line, exit status 1 when missed.
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_times.h"
#include "bench/goal.h"
#include "bench/libxml_peer.h"
#include "soap/gsoap_dom.h"

namespace {

constexpr size_t kDocumentBytes = 10u * 1000 * 1000;
constexpr int kRecordMode = SOAP_C_UTFSTRING | SOAP_DOM_TREE;
// Runs of each benchmark; the best one counts.
constexpr int kRepetitions = 5;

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

// As the message record parser (I18NMessage::MessageParser::FromString)
// works: one context and one input stream for every record, soap_begin
// before each parse, the record's tree released right after it (soap_destroy,
// soap_dealloc), the context replaced after a fixed number of parses. The
// peer frees each record's document too; a tree left in the context until it
// is replaced would make every parse touch fresh pages, which the record
// parser does not do.
void BM_DomParseRecords(benchmark::State &state)
{
    constexpr unsigned int kParsesPerContext = 10000;
    const std::vector<std::string> &records = Records();
    size_t bytes = 0;
    for (auto _ : state)
    {
        auto *p = new gsoap_dom::parser(kRecordMode);
        soap_begin(p);
        unsigned int parses = 0;
        std::istringstream in;
        for (const std::string &r : records)
        {
            {
                soap_dom_element root(p);
                soap_begin(p);
                ++parses;
                in.clear();
                in.str(r);
                in >> root;
                if (p->error)
                    state.SkipWithError("parse failed");
                benchmark::DoNotOptimize(root.elts);
            }
            soap_destroy(p);
            soap_dealloc(p, nullptr);
            in.str(std::string());
            if (parses > kParsesPerContext)
            {
                delete p;
                p = new gsoap_dom::parser(kRecordMode);
                soap_begin(p);
                parses = 0;
            }
            bytes += r.size();
        }
        delete p;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_DomParseRecords)->Unit(benchmark::kMillisecond);

// Peer: libxml2's DOM of the same document.
void BM_LibxmlDocument(benchmark::State &state)
{
    const std::string &doc = Document();
    for (auto _ : state)
    {
        if (!LibxmlParse(doc))
            state.SkipWithError("libxml2 parse failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_LibxmlDocument)->Unit(benchmark::kMillisecond);

// Peer: libxml2's DOM of each record.
void BM_LibxmlRecords(benchmark::State &state)
{
    const std::vector<std::string> &records = Records();
    size_t bytes = 0;
    for (auto _ : state)
    {
        for (const std::string &r : records)
        {
            if (!LibxmlParse(r))
                state.SkipWithError("libxml2 parse failed");
            bytes += r.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_LibxmlRecords)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    xmlInitParser();
    // Freed memory stays in the heap for every later run of either side.
    // Left to its own thresholds, malloc returns the top of the heap to the
    // system after some runs and not others, depending on what ran before
    // (a 10 MB block freed raises them), and the next run then faults in
    // every page again: some 46,000 faults for libxml2's whole document,
    // which cost it more than its parse here.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    Records();
    Document();
    const BenchTimes reporter = RunBenchmarks(&argc, argv, kRepetitions);
    BenchGoals goals("soap_dom");
    const std::pair<const char *, const char *> pairs[] = {{"BM_DomParseDocument", "BM_LibxmlDocument"},
                                                          {"BM_DomParseRecords", "BM_LibxmlRecords"}};
    for (const auto &[own, peer] : pairs)
    {
        const std::string what = std::string(own + 3) + ", libxml2 time/own";
        goals.AtLeast(what.c_str(), reporter.Ratio(peer, own), 0.5);
    }
    const int runs = reporter.Runs("BM_DomParseRecords");
    goals.Note("each the best of " + std::to_string(runs) + (runs == 1 ? " run" : " runs"));
    xmlCleanupParser();
    return goals.Finish();
}
