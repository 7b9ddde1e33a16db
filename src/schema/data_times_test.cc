// The classes that hold a parsed time beside its text: what their hooks
// read and write (tables), the faults that refuse a read or a write, and the
// lifetime of the held times through resets, copies, assignments and
// references resolved by the runtime (ASan and LeakSanitizer watch these).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "agentbase/convert.h"
#include "dataH.h"
#include "schema/data_test_support.h"

namespace {

using schema_test::Context;
using schema_test::Getter;
using schema_test::Put;

// The shared context flags: SOAP_XML_TREE plus SOAP_C_UTFSTRING. The envelope and reference tests
// further down build their contexts with SOAP_C_UTFSTRING alone.
constexpr int kMode = SOAP_XML_TREE | SOAP_C_UTFSTRING;
// Begins with a space so that Doc and Envelope can append it straight after an element name. Only
// the root of a document carries it; the children that El builds rely on it for their agentdata
// prefix.
const std::string kNs = " xmlns:agentdata=\"urn:agent-management-data-structures\"";

// Builds a child element with no namespace declaration: El("id", "x") gives
// "<agentdata:id>x</agentdata:id>". An empty text gives an empty pair of tags, which some rows use
// for an empty time.
std::string El(const std::string &name, const std::string &text)
{
    return "<agentdata:" + name + ">" + text + "</agentdata:" + name + ">";
}

// Builds a whole document: the root element of that name with kNs on it, wrapping children that
// are already built with El.
std::string Doc(const std::string &name, const std::string &children)
{
    return "<agentdata:" + name + kNs + ">" + children + "</agentdata:" + name + ">";
}

// soap_fault_string can give null when no fault is set, so it is mapped to "". This lets the
// result be compared with EXPECT_EQ and streamed into failure messages.
std::string Fault(struct soap *ctx)
{
    const char *s = soap_fault_string(ctx);
    return s ? s : "";
}

// A failed write is recorded as a test failure but does not stop the caller. Whatever was written
// is still returned, so the comparisons that follow report the text they got.
template <class T>
std::string Written(struct soap *ctx, const T &obj)
{
    std::string xml;
    EXPECT_EQ(Put(ctx, obj, &xml), SOAP_OK) << Fault(ctx);
    return xml;
}

// Reads a document into an existing object.
template <class T>
int ReadInto(struct soap *ctx, const std::string &xml, T &obj)
{
    // The stream is local to this call, so it is attached to the context only for the length of
    // the read.
    std::istringstream in(xml);
    ctx->is = &in;
    // Each step runs only if the one before it succeeded. The first error code is returned; a
    // refused soap_get takes its code from ctx->error.
    int rc = soap_begin_recv(ctx);
    if (rc == SOAP_OK && !obj.soap_get(ctx, nullptr, nullptr))
        rc = ctx->error;
    if (rc == SOAP_OK)
        rc = soap_end_recv(ctx);
    // Detached again so that the context keeps no pointer to `in` after it goes out of scope.
    ctx->is = nullptr;
    return rc;
}

// ---- Hooks, as a table ---------------------------------------------------------

struct Ops
{
    // Reads the input (empty: a default-constructed object) and writes it:
    // the read's and the write's error and the bytes written.
    std::function<int(struct soap *, const std::string &, int *, std::string *)> run;
};

// Erases the class type so that a table keyed by class name can drive every class. A refused read
// puts its code in *read_rc and skips the write. It returns SOAP_OK, so the caller tells the two
// failures apart by which code is set.
template <class T>
Ops OpsOf(Getter<T> get)
{
    return {[get](struct soap *ctx, const std::string &input, int *read_rc, std::string *xml) {
        *read_rc = SOAP_OK;
        if (input.empty())
        {
            // Const, because the write takes the object only as const. The write of a default
            // object shows how each class handles times and enums that were never set.
            const T object;
            return Put(ctx, object, xml);
        }
        // ReadNew gives null when the read is refused, and the refusal is then in ctx->error.
        T *object = schema_test::ReadNew<T>(ctx, get, input);
        if (!object)
        {
            *read_rc = ctx->error;
            return SOAP_OK;
        }
        return Put(ctx, *object, xml);
    }};
}

// Pastes the class name into both the type and its getter. OPS(Dataset) gives {"Dataset",
// OpsOf<agentdata__Dataset>(soap_get_agentdata__Dataset)}.
#define OPS(C) {#C, OpsOf<agentdata__##C>(soap_get_agentdata__##C)}

struct Row
{
    // Must be a key of the ops table: ops.at throws for any other name.
    const char *cls;
    std::string input;           // empty: a default-constructed object
    const char *read_fault;      // the fault that refuses the read, or null
    const char *write_fault;     // the fault that refuses the write, or null
    // Each part is searched after the end of the previous match, so the parts also pin their order
    // in the written text.
    std::vector<std::string> want = {};  // parts of the write, in this order
};

TEST(DataTimes, HooksReadAndWrite)
{
    const std::map<std::string, Ops> ops = {
        OPS(JobStatus),         OPS(DatasetSummary),     OPS(Dataset),         OPS(DatasetSelections),
        OPS(DatasetFolder),     OPS(AgentActivityEvent), OPS(AgentActivityEventList), OPS(DateFilter),
        OPS(catalogSearchRequest), OPS(DateTimeWithTimeZone),
    };
    // The written form of a time is 28 characters long, with a two-digit fraction. t25 is the same
    // time without a fraction, and t25as28 is how it is written back, with ".00" inserted.
    const std::string t28 = "2020-01-02T03:04:05.06+01:00";
    const std::string t25 = "2020-01-02T03:04:05+01:00";
    const std::string t25as28 = "2020-01-02T03:04:05.00+01:00";
    // The text that stands for a time that is not held. Rows compare against it by value only.
    const std::string bad = zoze::BAD_TIME;
    const std::string summary_ok = El("lastUpdated", t28);
    // The read and write messages differ only in the case of the L (lastUpdated against
    // LastUpdated). Each row names the one that is expected.
    const char *no_summary_time = "DatasetSummary::lastUpdated cannot be empty";
    const char *no_summary_time_w = "DatasetSummary::LastUpdated cannot be empty";
    const char *no_event_time = "AgentActivityEvent.timestamp cannot be empty";
    const char *bad_event_time = "AgentActivityEvent.timestamp is invalid.";
    const char *no_from = "DateFilter.from cannot be empty";
    const Row rows[] = {
        // Job status: the held time, or the null time, in the 28-character form.
        {"JobStatus", "", nullptr, nullptr, {"<agentdata:dateTime>" + bad + "<"}},
        {"JobStatus", Doc("JobStatus", El("dateTime", t28)), nullptr, nullptr, {">" + t28 + "<"}},
        {"JobStatus", Doc("JobStatus", El("dateTime", t25)), nullptr, nullptr, {">" + t25as28 + "<"}},
        {"JobStatus", Doc("JobStatus", El("dateTime", t28 + "x")), nullptr, nullptr, {">" + bad + "<"}},
        {"JobStatus", Doc("JobStatus", El("dateTime", "")), nullptr, nullptr, {">" + bad + "<"}},
        {"JobStatus", Doc("JobStatus", El("result", "completed") + El("type", "nonsense")), nullptr, nullptr,
         {"<agentdata:type>UNKNOWN<", "<agentdata:result>COMPLETED<", ">" + bad + "<"}},
        // Dataset summaries: a time to write, a text to read; the messages differ in the L.
        {"DatasetSummary", Doc("DatasetSummary", summary_ok), nullptr, nullptr, {">" + t28 + "<"}},
        {"DatasetSummary", Doc("DatasetSummary", El("lastUpdated", t25)), nullptr, nullptr, {">" + t25as28 + "<"}},
        {"DatasetSummary", Doc("DatasetSummary", El("lastUpdated", bad)), nullptr, nullptr, {">" + bad + "<"}},
        {"DatasetSummary", Doc("DatasetSummary", El("lastUpdated", "2020-01-02")), nullptr, nullptr, {">" + bad + "<"}},
        {"DatasetSummary", Doc("DatasetSummary", El("lastUpdated", "")), no_summary_time, nullptr},
        {"DatasetSummary", Doc("DatasetSummary", El("id", "x")), no_summary_time, nullptr},
        {"DatasetSummary", "", nullptr, no_summary_time_w},
        {"Dataset", "", nullptr, no_summary_time_w},
        {"Dataset", Doc("Dataset", El("info", El("id", "x"))), no_summary_time, nullptr},
        {"Dataset", Doc("Dataset", El("info", summary_ok)), nullptr, nullptr, {">" + t28 + "<", "<agentdata:selectionMode>UNKNOWN<"}},
        // A dataset side: entries without an object type get the side's default.
        {"DatasetSelections",
         Doc("DatasetSelections",
             El("folders", El("location", "/d")) + El("extensions", El("name", "*.txt")) +
                 El("extensions", El("name", "a") + El("type", "directory")) +
                 El("standardSelections", El("displayLocation", El("name", "/")) + El("containerSpecs", El("name", "c")) +
                                              El("specs", El("name", "s"))) +
                 El("selectionMode", "standard")),
         nullptr, nullptr,
         {"<agentdata:location>/d<", "<agentdata:type>DIRECTORY<", "*.txt<", "<agentdata:type>FILE<", ">a<",
          "<agentdata:type>DIRECTORY<", "<agentdata:displayLocation>", "<agentdata:type>DIRECTORY<",
          "<agentdata:containerSpecs>", "<agentdata:type>DIRECTORY<", "<agentdata:specs>", "<agentdata:type>FILE<",
          "<agentdata:selectionMode>STANDARD<"}},
        {"DatasetSelections", Doc("DatasetSelections", El("selectionMode", "sideways")), nullptr, nullptr,
         {"<agentdata:selectionMode>UNKNOWN<"}},
        {"DatasetFolder", Doc("DatasetFolder", El("location", "program_files") + El("type", "folder_macro")), nullptr, nullptr,
         {"<agentdata:location>PROGRAM_FILES<", "<agentdata:type>FOLDER_MACRO<"}},
        {"DatasetFolder", Doc("DatasetFolder", El("location", "program_files") + El("type", "directory")), nullptr, nullptr,
         {"<agentdata:location>program_files<", "<agentdata:type>DIRECTORY<"}},
        // Activity events: no time, or one that is not valid, writes nothing.
        {"AgentActivityEvent", "", nullptr, no_event_time},
        {"AgentActivityEvent", Doc("AgentActivityEvent", El("event", "job_backup") + El("timestamp", t25)), nullptr, nullptr,
         {"<agentdata:event>JOB_BACKUP<", ">" + t25as28 + "<"}},
        {"AgentActivityEvent", Doc("AgentActivityEvent", El("event", "job_backup")), no_event_time, nullptr},
        {"AgentActivityEvent", Doc("AgentActivityEvent", El("timestamp", "")), no_event_time, nullptr},
        {"AgentActivityEvent", Doc("AgentActivityEvent", El("timestamp", "yesterday")), nullptr, bad_event_time},
        {"AgentActivityEvent", Doc("AgentActivityEvent", El("timestamp", "2024-13-01T00:00:00.00+00:00")), nullptr,
         bad_event_time},
        {"AgentActivityEventList",
         Doc("AgentActivityEventList", El("results", El("timestamp", t28)) + El("results", El("name", "n"))),
         no_event_time, nullptr},
        {"AgentActivityEventList",
         Doc("AgentActivityEventList", El("results", El("timestamp", t28)) + El("results", El("timestamp", t25))), nullptr,
         nullptr, {">" + t28 + "<", ">" + t25as28 + "<", "<agentdata:foolDotNet>false<"}},
        // Date filters: a bad lower bound is written as the bad time, a bad
        // upper bound as an open end; no lower bound writes nothing.
        {"DateFilter", "", nullptr, no_from},
        {"DateFilter", Doc("DateFilter", El("from", t28) + El("to", "") + El("type", "modify")), nullptr, nullptr,
         {"<agentdata:from>" + t28 + "<", "<agentdata:to/>", "<agentdata:type>MODIFY<"}},
        {"DateFilter", Doc("DateFilter", El("from", t25)), nullptr, nullptr, {"<agentdata:from>" + t25as28 + "<", "<agentdata:to/>"}},
        {"DateFilter", Doc("DateFilter", El("from", t28) + El("to", t25)), nullptr, nullptr, {">" + t28 + "<", "<agentdata:to>" + t25as28 + "<"}},
        {"DateFilter", Doc("DateFilter", El("from", "2020") + El("to", "2021")), nullptr, nullptr,
         {"<agentdata:from>" + bad + "<", "<agentdata:to/>", "<agentdata:type>UNKNOWN<"}},
        {"DateFilter", Doc("DateFilter", El("from", t28) + El("to", "2024-13-01T00:00:00.00+00:00")), nullptr, nullptr,
         {">" + t28 + "<", "<agentdata:to/>"}},
        {"DateFilter", Doc("DateFilter", El("from", "") + El("to", "")), nullptr, no_from},
        {"DateFilter", Doc("DateFilter", El("to", t28)), nullptr, no_from},
        {"catalogSearchRequest", "", nullptr, no_from},
        {"DateTimeWithTimeZone", "", nullptr, nullptr, {"<agentdata:dateTime>" + bad + "<", ">timezone not set<"}},
    };
    // Each row gets a fresh context, so no fault or allocation from one row carries into the next.
    for (const Row &row : rows)
    {
        // The trace names the class and the input, so a failure can be pinned to its row.
        const std::string what = std::string(row.cls) + (row.input.empty() ? " default-constructed" : " read from " + row.input);
        SCOPED_TRACE(what);
        Context c(kMode);
        int read_rc = SOAP_OK;
        std::string xml;
        const int write_rc = ops.at(row.cls).run(c.ctx, row.input, &read_rc, &xml);
        // A refused read ends the row: there was no write to check.
        if (row.read_fault)
        {
            EXPECT_EQ(read_rc, SOAP_FAULT);
            EXPECT_EQ(Fault(c.ctx), row.read_fault);
            continue;
        }
        // ASSERT stops the whole test here, because a read that was meant to succeed leaves no
        // object to check the write against.
        ASSERT_EQ(read_rc, SOAP_OK) << Fault(c.ctx);
        if (row.write_fault)
        {
            EXPECT_EQ(write_rc, SOAP_FAULT);
            EXPECT_EQ(Fault(c.ctx), row.write_fault);
            // Nothing of the refusing element; an enclosing one stops unfinished.
            const std::string fault = row.write_fault, cls = row.cls;
            // The fault belongs to this class itself when its text begins with "cls." or "cls::".
            // For the default Dataset row the fault starts with "DatasetSummary::", which matches
            // neither "Dataset." nor "Dataset::". So only a missing closing root tag is required
            // there.
            const bool refuses_itself = fault.compare(0, cls.size() + 1, cls + ".") == 0 ||
                                        fault.compare(0, cls.size() + 2, cls + "::") == 0;
            EXPECT_EQ(xml.find(refuses_itself ? "<root" : "</root>"), std::string::npos) << xml;
            continue;
        }
        ASSERT_EQ(write_rc, SOAP_OK) << Fault(c.ctx);
        // A part that is missing leaves `at` unchanged, so the parts after it are still searched
        // from the last match.
        size_t at = 0;
        for (const std::string &part : row.want)
        {
            const size_t found = xml.find(part, at);
            EXPECT_NE(found, std::string::npos) << "the write lacks " << part << " (in order)\n" << xml;
            at = found == std::string::npos ? at : found + part.size();
        }
    }
}

// Built in code: the texts alone do not make a time, and a failed write of
// a list item fails the list's writer with the fault, not with success.
TEST(DataTimes, ObjectsBuiltInCode)
{
    Context c(kMode);
    std::string xml;
    agentdata__DateFilter filter;
    // Only the text is set; no time is held. The write refuses with the empty-from fault, and the
    // assignment below shows the text survives the refused write.
    filter.from = "2020-01-02T03:04:05.06+01:00";
    EXPECT_EQ(Put(c.ctx, filter, &xml), SOAP_FAULT);
    EXPECT_EQ(Fault(c.ctx), "DateFilter.from cannot be empty");
    EXPECT_EQ(filter.from, "2020-01-02T03:04:05.06+01:00");

    isotime t = zoze::to_isotime("2024-02-29T23:59:58.99-09:30");
    agentdata__AgentActivityEventList list;
    // Two default items, of which only the first is given a time below. The list write therefore
    // fails on the second item, with that item's own fault.
    list.results.resize(2);
    list.results[0].SetTimestamp(t);
    EXPECT_EQ(Put(c.ctx, list, &xml), SOAP_FAULT);
    EXPECT_EQ(Fault(c.ctx), "AgentActivityEvent.timestamp cannot be empty");
    // The pointer overload of SetTimestamp. Passing nullptr later clears the time again, so the
    // list write refuses once more.
    list.results[1].SetTimestamp(&t);
    list.results[1].eventValue = AgentActivityEvents::JOB_RESTORE;
    xml = Written(c.ctx, list);
    // Unset texts are written as empty elements, in the order event, instance, name, timestamp.
    // The time keeps its negative half-hour offset.
    EXPECT_NE(xml.find("<agentdata:event>JOB_RESTORE</agentdata:event><agentdata:instance/><agentdata:name/>"
                       "<agentdata:timestamp>2024-02-29T23:59:58.99-09:30<"),
              std::string::npos)
        << xml;
    list.results[1].SetTimestamp(nullptr);
    EXPECT_EQ(Put(c.ctx, list, &xml), SOAP_FAULT);

    // The common constructor body: this context, texts only when given.
    agentdata__AgentActivityEvent event;
    event.name = "kept";
    // Here "" counts as not given: name is reset instead of keeping "kept". instance is given and
    // set, and eventValue falls back to unknown_value.
    event.init(c.ctx, &t, "", "instance");
    EXPECT_EQ(event.soap, c.ctx);
    EXPECT_EQ(event.name, "");  // reset by the context, and not given
    EXPECT_EQ(event.instance, "instance");
    EXPECT_EQ(event.eventValue, AgentActivityEvents::unknown_value);
    // A null context and a null time. The given name text is still copied, but the event holds no
    // time, so its write below refuses.
    event.init(nullptr, nullptr, event.instance, event.instance);
    EXPECT_EQ(event.soap, nullptr);
    EXPECT_EQ(event.name, "instance");
    EXPECT_EQ(Put(c.ctx, event, &xml), SOAP_FAULT);
}

// ---- Lifetimes -------------------------------------------------------------------

// A custom object whose bytes live in the reading context.
const std::string kCustom = El("customInfo", El("xmlObject", "x") + El("binaryObject", "AP8BgH8="));

template <class T>
void CheckLifetimes(const char *cls, const std::string &doc)
{
    SCOPED_TRACE(cls);
    // Each pass runs both destruction orders: the source is destroyed either before the copies are
    // written or after them.
    for (const bool source_dies_first : {true, false})
    {
        Context c(kMode);
        // Held on the heap so that reset() ends its life at a chosen point, under the sanitizers'
        // watch.
        auto source = std::make_unique<T>();
        // Read twice into one object: the second time replaces the first.
        ASSERT_EQ(ReadInto(c.ctx, doc, *source), SOAP_OK) << Fault(c.ctx);
        ASSERT_EQ(ReadInto(c.ctx, doc, *source), SOAP_OK) << Fault(c.ctx);
        // Three copies: the plain copy constructor, the context copy constructor, and assignment.
        // The assignment is followed by a self-assignment through an alias, which must leave the
        // object intact.
        auto copied = std::make_unique<T>(*source);
        auto in_context = std::make_unique<T>(c.ctx, *source);
        auto assigned = std::make_unique<T>();
        *assigned = *source;
        T &alias = *assigned;
        *assigned = alias;
        // Taken before anything is destroyed, to serve as the reference output for every copy.
        const std::string want = Written(c.ctx, *source);
        if (source_dies_first)
            source.reset();
        EXPECT_EQ(Written(c.ctx, *copied), want);
        EXPECT_EQ(Written(c.ctx, *in_context), want);
        EXPECT_EQ(Written(c.ctx, *assigned), want);
        // The copies are released before the source is written again, so the source must not
        // depend on memory they own.
        copied.reset();
        in_context.reset();
        if (source)
        {
            EXPECT_EQ(Written(c.ctx, *source), want);
        }

        // A reset forgets the time; a reset of a filled object loses nothing.
        assigned->soap_default(c.ctx);
        std::string xml;
        EXPECT_EQ(Put(c.ctx, *assigned, &xml), SOAP_FAULT);
    }
}

// JobStatus has no context constructor: its copies keep their own context.
template <>
void CheckLifetimes<agentdata__JobStatus>(const char *cls, const std::string &doc)
{
    SCOPED_TRACE(cls);
    for (const bool source_dies_first : {true, false})
    {
        Context c(kMode);
        auto source = std::make_unique<agentdata__JobStatus>();
        ASSERT_EQ(ReadInto(c.ctx, doc, *source), SOAP_OK);
        ASSERT_EQ(ReadInto(c.ctx, doc, *source), SOAP_OK);
        // This copy gets no context (checked just below) but keeps the values it read. For
        // example, typeValue is RESTORE, read from "restore".
        auto copied = std::make_unique<agentdata__JobStatus>(*source);
        auto assigned = std::make_unique<agentdata__JobStatus>();
        // init(*source) runs before the assignment. Both take their state from the source.
        assigned->init(*source);
        *assigned = *source;
        agentdata__JobStatus &alias = *assigned;
        *assigned = alias;
        EXPECT_EQ(copied->soap, nullptr);
        EXPECT_EQ(copied->typeValue, JobStatusType::RESTORE);
        const std::string want = Written(c.ctx, *source);
        if (source_dies_first)
            source.reset();
        EXPECT_EQ(Written(c.ctx, *copied), want);
        EXPECT_EQ(Written(c.ctx, *assigned), want);
        copied.reset();
        if (source)
        {
            EXPECT_EQ(Written(c.ctx, *source), want);
        }
        // Unlike the other classes, a reset job status is still written, with the bad time in
        // place of a refusal.
        assigned->soap_default(c.ctx);
        EXPECT_NE(Written(c.ctx, *assigned).find(std::string(">") + zoze::BAD_TIME + "<"), std::string::npos);
    }
}

TEST(DataTimes, CopiesOwnTheirTimes)
{
    // A leap day with a negative half-hour offset and a two-digit fraction, so the round trip
    // keeps every field.
    const std::string t = "2024-02-29T23:59:58.99-09:30";
    // Every document also carries kCustom, whose bytes live in the reading context and must
    // survive in each copy.
    CheckLifetimes<agentdata__JobStatus>(
        "JobStatus", Doc("JobStatus", El("type", "restore") + El("dateTime", t) + kCustom));
    CheckLifetimes<agentdata__DatasetSummary>(
        "DatasetSummary", Doc("DatasetSummary", El("id", "d") + El("lastUpdated", t) +
                                                     El("flags", El("field", "f")) + kCustom));
    CheckLifetimes<agentdata__Dataset>(
        "Dataset", Doc("Dataset", El("info", El("lastUpdated", t) + kCustom) +
                                      El("include", El("folders", El("location", "/d") + kCustom) +
                                                        El("standardSelections", El("dateFilters", El("from", t) + kCustom))) +
                                      kCustom));
    CheckLifetimes<agentdata__AgentActivityEvent>(
        "AgentActivityEvent",
        Doc("AgentActivityEvent", El("event", "schedule_updated") + El("timestamp", t) +
                                      El("parameters", El("field", "a")) + El("parameters", El("field", "b")) + kCustom));
    CheckLifetimes<agentdata__DateFilter>(
        "DateFilter", Doc("DateFilter", El("from", t) + El("to", t) + El("type", "create") + kCustom));
}

TEST(DataTimes, CopyOfAnEventKeepsItsParts)
{
    Context c(kMode);
    agentdata__AgentActivityEvent source;
    // Gives the source its context before the read, so that the copy checked below takes c.ctx.
    source.soap_default(c.ctx);
    ASSERT_EQ(ReadInto(c.ctx,
                       Doc("AgentActivityEvent", El("event", "job_restore") + El("name", "n") +
                                                     El("timestamp", "2024-02-29T23:59:58.99+05:30") +
                                                     El("parameters", El("field", "a")) + El("parameters", El("field", "b")) + kCustom),
                       source),
              SOAP_OK);
    const agentdata__AgentActivityEvent copy(source);
    EXPECT_EQ(copy.soap, c.ctx);
    EXPECT_EQ(copy.name, "n");
    // The copy keeps eventValue but not the event text, which is empty. The text is produced only
    // by the write.
    EXPECT_EQ(copy.event, "");  // set writes it
    EXPECT_EQ(copy.timestamp, "");
    EXPECT_EQ(copy.eventValue, AgentActivityEvents::JOB_RESTORE);
    ASSERT_EQ(copy.parameters.size(), 2u);
    EXPECT_EQ(copy.parameters[1].field, "b");
    ASSERT_EQ(copy.customInfo.size(), 1u);
    // The custom object's binary bytes are carried into the copy, not left empty.
    EXPECT_EQ(copy.customInfo[0].binaryObject.size(), 5);
    // Separate times: changing the source's leaves the copy's.
    const std::string want = Written(c.ctx, source);
    // Changing the source's time must not change the copy's write, which shows the two hold
    // separate times.
    source.SetTimestamp(zoze::to_isotime("2000-01-01T00:00:00.00+00:00"));
    EXPECT_EQ(Written(c.ctx, copy), want);
    EXPECT_NE(Written(c.ctx, source), want);
}

// A copy in another context holds its custom objects' bytes there: it
// outlives the context it was copied from.
TEST(DataTimes, ContextCopyOutlivesTheSourceContext)
{
    // Outlives the inner block, so the copy is checked after its source context is gone.
    Context target(kMode);
    std::unique_ptr<agentdata__DateFilter> copy;
    std::string want;
    {
        Context c(kMode);
        agentdata__DateFilter source;
        ASSERT_EQ(ReadInto(c.ctx, Doc("DateFilter", El("from", "2020-01-02T03:04:05.06+01:00") + kCustom), source), SOAP_OK);
        want = Written(c.ctx, source);
        // The context copy into target. It must move the custom objects' bytes into target, since
        // c is destroyed at the end of the block.
        copy = std::make_unique<agentdata__DateFilter>(target.ctx, source);
    }
    // Both the copy and its custom item now report target as their context.
    EXPECT_EQ(copy->soap, target.ctx);
    ASSERT_EQ(copy->customInfo.size(), 1u);
    EXPECT_EQ(copy->customInfo[0].soap, target.ctx);
    EXPECT_EQ(Written(target.ctx, *copy), want);
}

// ---- Resets and references inside containers ------------------------------------

std::string Envelope(const std::string &body)
{
    // A SOAP 1.1 envelope that declares the encoding namespace and kNs, so the body can use id and
    // href attributes along with agentdata elements.
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
           " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"" +
           kNs + "><SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

template <class T>
int ReadEnvelope(struct soap *ctx, const std::string &xml, const char *tag, T &obj)
{
    // The lambda tells schema_test::ReadEnvelope whether soap_in filled the object under the given
    // tag.
    return schema_test::ReadEnvelope(ctx, xml, [&] { return obj.soap_in(ctx, tag, nullptr) != nullptr; });
}

// The element with the id is the container's last item; the earlier
// references get copies of it through the runtime's insertion (assignment).
template <class C, class Items>
void CheckReference(const char *tag, const std::string &body, Items C::*items, std::vector<std::string> parts)
{
    SCOPED_TRACE(tag);
    // No SOAP_XML_TREE here, unlike kMode: these reads rely on the id and href references in the
    // body being resolved.
    Context c(SOAP_C_UTFSTRING);
    auto container = std::make_unique<C>();
    ASSERT_EQ(ReadEnvelope(c.ctx, Envelope(body), tag, *container), SOAP_OK) << Fault(c.ctx);
    // The pointer to member picks which list of the container holds the three items.
    Items &list = (*container).*items;
    ASSERT_EQ(list.size(), 3u);
    // Copied before the container is reset, so it must not share memory with the list.
    auto first = std::make_unique<typename Items::value_type>(list[0]);
    // The item that carries the id is the reference output. The parts check that it really holds
    // the values under test.
    const std::string want = Written(c.ctx, list[2]);
    for (const std::string &part : parts)
        EXPECT_NE(want.find(part), std::string::npos) << part << "\n" << want;
    EXPECT_EQ(Written(c.ctx, list[0]), want);
    EXPECT_EQ(Written(c.ctx, list[1]), want);
    // The container reset with its items in place, then the copy alone.
    container->soap_default(c.ctx);
    // The container object still exists here, so list still refers to its member, which the reset
    // emptied.
    EXPECT_TRUE(list.empty());
    // With the container destroyed, the copy is the only holder left, and it must still write the
    // same text.
    container.reset();
    EXPECT_EQ(Written(c.ctx, *first), want);
}

TEST(DataTimes, ReferencesInsideAnEnvelopeGetTheirOwnTimes)
{
    const std::string t = "2020-01-02T03:04:05.06+01:00";
    // Two elements with href="#x" followed by the element with id="x". For example,
    // three("results", c) gives two empty results elements pointing at a third that holds c.
    auto three = [](const std::string &item, const std::string &content) {
        return "<agentdata:" + item + " href=\"#x\"/><agentdata:" + item + " href=\"#x\"/><agentdata:" + item +
               " id=\"x\">" + content + "</agentdata:" + item + ">";
    };
    CheckReference<agentdata__AgentActivityEventList>(
        "agentdata:AgentActivityEventList",
        "<agentdata:AgentActivityEventList>" + three("results", El("event", "job_backup") + El("timestamp", t)) +
            "</agentdata:AgentActivityEventList>",
        &agentdata__AgentActivityEventList::results, {">JOB_BACKUP<", ">" + t + "<"});
    CheckReference<agentdata__DatasetSummaryList>(
        "agentdata:DatasetSummaryList",
        "<agentdata:DatasetSummaryList>" + three("datasets", El("id", "d") + El("lastUpdated", t)) +
            "</agentdata:DatasetSummaryList>",
        &agentdata__DatasetSummaryList::datasets, {">" + t + "<"});
    CheckReference<agentdata__ObjectSelector>(
        "agentdata:ObjectSelector",
        "<agentdata:ObjectSelector>" + three("dateFilters", El("from", t) + El("to", t)) + "</agentdata:ObjectSelector>",
        &agentdata__ObjectSelector::dateFilters, {"<agentdata:from>" + t + "<", "<agentdata:to>" + t + "<"});

    // An embedded job status named by a reference.
    Context c(SOAP_C_UTFSTRING);
    // The first child's jobStatus is a reference to the second's, which carries the time.
    auto process = std::make_unique<agentdata__CompositeProcess>();
    ASSERT_EQ(ReadEnvelope(c.ctx,
                           Envelope("<agentdata:CompositeProcess>"
                                    "<agentdata:childItems><agentdata:jobStatus href=\"#s\"/></agentdata:childItems>"
                                    "<agentdata:childItems><agentdata:jobStatus id=\"s\">" +
                                    El("dateTime", t) + "</agentdata:jobStatus></agentdata:childItems>"
                                    "</agentdata:CompositeProcess>"),
                           "agentdata:CompositeProcess", *process),
              SOAP_OK)
        << Fault(c.ctx);
    ASSERT_EQ(process->childItems.size(), 2u);
    const std::string want = Written(c.ctx, process->childItems[1].jobStatus);
    EXPECT_NE(want.find(">" + t + "<"), std::string::npos) << want;
    // A copy of the job status that was filled through the reference, taken before the process is
    // reset and destroyed.
    auto status = std::make_unique<agentdata__JobStatus>(process->childItems[0].jobStatus);
    process->soap_default(c.ctx);
    process.reset();
    // The copy must write the same text as the element that held the id, after its container is
    // gone.
    EXPECT_EQ(Written(c.ctx, *status), want);
}

}  // namespace
