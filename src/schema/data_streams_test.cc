// The stream operators of the classes kept as stand-alone documents: one
// table over the classes (root, indentation, round trip through the class's
// reader, the context's stream and mode put back), null contexts, failures
// of the throwing rows, the job status check and the event's compact mode.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "agentbase/exception.h"
#include "dataH.h"
#include "platform/trace/trace_capture_test.h"
#include "schema/data_stream.h"
#include "schema/data_test_support.h"

namespace {

using schema_test::Context;
using schema_test::Documents;
using schema_test::ExpectSameXml;
using schema_test::ReadFile;
using schema_test::ReadNew;
using schema_test::SamplePath;

// How a row's operator reports failure: kQuiet only through the context's error, kThrows by
// VAZurarException(-1), and kNone when the class has no such operator (used for readers).
enum class Fails { kQuiet, kThrows, kNone };

// One table row: the expected root name, whether the output is indented, and the failure style of
// the writer and of the reader.
struct Expect
{
    const char *root;
    bool indented;
    Fails writer;
    Fails reader;
};

// True exactly when T has an operator>> from a string stream. CheckRow compares it with the row's
// reader column, so the table cannot drift from the header.
template <class T>
concept HasReader = requires(std::istringstream &in, T &object) { in >> object; };

// The first element's name and whether elements are on lines of their own.
std::string RootOf(const std::string &xml)
{
    // Closing tags are skipped and the first opening tag names the root; a text with no tags gives
    // an empty name.
    for (const schema_test::Tag &tag : schema_test::Tags(xml))
        if (!tag.closing)
            return tag.name;
    return "";
}

bool Indented(const std::string &xml)
{
    // Indentation is judged by a tab right after a newline between two tags: "<a>\n\t<b>" counts,
    // "<a><b>" does not.
    return xml.find(">\n\t<") != std::string::npos;
}

// The class's sample document, read into an object the reader makes.
template <class T>
T *Sample(struct soap *ctx, const char *cls)
{
    // Each class has a sample file, found by its class name.
    const std::string sample = ReadFile(SamplePath(cls));
    T *object = nullptr;
// Only the branch whose class equals T is compiled. A T missing from this list leaves the pointer
// null and fails the caller's assert.
#define SAMPLE_GETTER(C)                                          \
    if constexpr (std::is_same_v<T, C>)                           \
        object = ReadNew<T>(ctx, soap_get_##C, sample);
    SAMPLE_GETTER(agentdata__JobStatus)
    SAMPLE_GETTER(agentdata__RestoreOptions)
    SAMPLE_GETTER(agentdata__BackupOptions)
    SAMPLE_GETTER(agentdata__ExtendedLogFileInfo)
    SAMPLE_GETTER(agentdata__StartProcessParameters)
    SAMPLE_GETTER(agentdata__AutoUpgradeEvent)
    SAMPLE_GETTER(agentdata__vCenterVMsAppAwareSettings)
    SAMPLE_GETTER(agentdata__HyperVAppAwareSettings)
    SAMPLE_GETTER(agentdata__HyperVPerVMAppAwareSettings)
    SAMPLE_GETTER(agentdata__UpdateSummary)
    SAMPLE_GETTER(agentdata__Version)
    SAMPLE_GETTER(agentdata__vCenterCluster)
    SAMPLE_GETTER(agentdata__vCenterHost)
    SAMPLE_GETTER(agentdata__vCenterVirtualMachine)
    SAMPLE_GETTER(agentdata__vCenterDatastore)
#undef SAMPLE_GETTER
    return object;
}

template <class T>
void PrepareForStreaming(T &object)
{
    // The upgrade event writes in its own stored mode, and kTree makes its output indented as its
    // row expects. Other classes need nothing.
    if constexpr (std::is_same_v<T, agentdata__AutoUpgradeEvent>)
        object.imode_for_streaming(data_stream::kTree);
    else
        (void)object;
}

// Whether the operator threw; only VAZurarException(-1) may come.
template <class T>
bool WriteThrows(std::ostream &out, const T &object)
{
    // Any exception other than VAZurarException passes through and fails the test.
    try
    {
        out << object;
        return false;
    }
    catch (const zoze::VAZurarException &e)
    {
        EXPECT_EQ(e.code, -1);
        return true;
    }
}

template <class T>
bool ReadThrows(std::istringstream &in, T &object)
{
    try
    {
        in >> object;
        return false;
    }
    catch (const zoze::VAZurarException &e)
    {
        EXPECT_EQ(e.code, -1);
        return true;
    }
}

// Samples are read as UTF-8, as the class-list test reads them.
constexpr int kSampleMode = SOAP_XML_TREE | SOAP_C_UTFSTRING;

template <class T>
void CheckRow(const char *cls, const Expect &expect, Documents &docs)
{
    SCOPED_TRACE(cls);
    // The context is made with the sample mode so that the UTF-8 samples read.
    Context c(kSampleMode);
    T *object = Sample<T>(c.ctx, cls);
    ASSERT_NE(object, nullptr) << "the sample does not read";
    PrepareForStreaming(*object);

    // A sentinel stream and mode that the operators must put back.
    std::ostringstream callers_out;
    // A sentinel output stream and mode: after the write both must be back, and nothing may reach
    // the sentinel stream.
    c.ctx->os = &callers_out;
    c.ctx->omode = SOAP_IO_FLUSH | SOAP_XML_CANONICAL;
    std::ostringstream out;
    out << *object;
    EXPECT_EQ(c.ctx->os, &callers_out);
    EXPECT_EQ(c.ctx->omode, SOAP_IO_FLUSH | SOAP_XML_CANONICAL);
    EXPECT_EQ(c.ctx->error, SOAP_OK);
    const std::string first = out.str();
    EXPECT_EQ(RootOf(first), expect.root);
    EXPECT_EQ(Indented(first), expect.indented) << first.substr(0, 200);
    EXPECT_TRUE(callers_out.str().empty());
    // Every written document is collected and checked for well-formedness at the end of the table
    // test.
    docs.Add(cls, first);

    // The row's reader column must agree with whether the class has a reader at all.
    EXPECT_EQ(HasReader<T>, expect.reader != Fails::kNone);
    if constexpr (HasReader<T>)
    {
        T back;
        // The target is reset against the same context, so its reader works through that context.
        back.soap_default(c.ctx);
        PrepareForStreaming(back);
        // A sentinel input stream and mode, checked again after both reads below.
        std::istringstream callers_in("caller's");
        c.ctx->is = &callers_in;
        c.ctx->imode = SOAP_XML_STRICT;
        std::istringstream in(first);
        in >> back;
        EXPECT_EQ(c.ctx->is, &callers_in);
        EXPECT_EQ(c.ctx->imode, SOAP_XML_STRICT);
        EXPECT_EQ(c.ctx->error, SOAP_OK);
        std::ostringstream again;
        again << back;
        // Compares the first and the second writing as XML, the whole document rather than only
        // the root.
        ExpectSameXml(std::string(cls) + ": written, read back, written again", first, again.str());

        T cut;
        cut.soap_default(c.ctx);
        // The first half of the document: throwing rows must throw and quiet rows must not.
        // JobStatus counts as throwing because of its check.
        std::istringstream half(first.substr(0, first.size() / 2));
        EXPECT_EQ(ReadThrows(half, cut), expect.reader == Fails::kThrows);
        EXPECT_EQ(c.ctx->is, &callers_in);
        EXPECT_EQ(c.ctx->imode, SOAP_XML_STRICT);
    }

    // A stream that refuses every byte.
    std::ostringstream refusing;
    // With badbit set every write fails, so the send fails in all rows. Throwing rows throw, quiet
    // rows only leave an error on the context, and the sentinel stream and mode are back either
    // way.
    refusing.setstate(std::ios::badbit);
    EXPECT_EQ(WriteThrows(refusing, *object), expect.writer == Fails::kThrows);
    EXPECT_NE(c.ctx->error, SOAP_OK);
    EXPECT_EQ(c.ctx->os, &callers_out);
    EXPECT_EQ(c.ctx->omode, SOAP_IO_FLUSH | SOAP_XML_CANONICAL);
    // Pointers to the local streams are cleared before the context goes.
    c.ctx->os = nullptr;
    c.ctx->is = nullptr;
}

TEST(DataStreams, EveryRowWritesItsRootAndReadsBack)
{
    Documents docs;
#define ROW(C, root, indented, writer, reader) \
    CheckRow<agentdata__##C>("agentdata__" #C, {root, indented, Fails::writer, Fails::reader}, docs);
    ROW(JobStatus, "JobStatus", true, kQuiet, kThrows)  // the check after reading
    ROW(RestoreOptions, "RestoreOptions", true, kQuiet, kNone)
    ROW(BackupOptions, "BackupOptions", true, kQuiet, kNone)
    ROW(ExtendedLogFileInfo, "ExtendedLogFileInfo", true, kQuiet, kQuiet)
    ROW(StartProcessParameters, "PairList", true, kQuiet, kQuiet)
    ROW(AutoUpgradeEvent, "UpgradeEvent", true, kThrows, kThrows)
    ROW(vCenterVMsAppAwareSettings, "vCenterVMsAppAwareSettings", true, kQuiet, kQuiet)
    ROW(HyperVAppAwareSettings, "HyperVAppAwareSettings", true, kQuiet, kQuiet)
    ROW(HyperVPerVMAppAwareSettings, "HyperVPerVMAppAwareSettings", true, kQuiet, kQuiet)
    ROW(UpdateSummary, "UpdateSummary", true, kQuiet, kQuiet)
    ROW(Version, "Version", true, kQuiet, kQuiet)
    ROW(vCenterCluster, "vCenterCluster", true, kThrows, kThrows)
    ROW(vCenterHost, "vCenterHost", true, kThrows, kThrows)
    ROW(vCenterVirtualMachine, "vCenterVirtualMachine", true, kThrows, kThrows)
    ROW(vCenterDatastore, "vCenterDatastore", true, kThrows, kNone)
#undef ROW
    docs.ExpectWellFormed();
}

template <class T>
void ExpectNothingWithoutContext()
{
    T object;
    // A null context is the case under test.
    object.soap = nullptr;
    std::ostringstream out;
    EXPECT_NO_THROW(out << object);
    EXPECT_TRUE(out.str().empty());
    if constexpr (HasReader<T>)
    {
        std::istringstream in("<x><y>");
        EXPECT_NO_THROW(in >> object);
        // Position zero shows that the reader consumed nothing.
        EXPECT_EQ(in.tellg(), 0);
    }
}

TEST(DataStreams, WithoutAContextNothingIsWrittenOrRead)
{
    ExpectNothingWithoutContext<agentdata__JobStatus>();
    ExpectNothingWithoutContext<agentdata__RestoreOptions>();
    ExpectNothingWithoutContext<agentdata__BackupOptions>();
    ExpectNothingWithoutContext<agentdata__ExtendedLogFileInfo>();
    ExpectNothingWithoutContext<agentdata__StartProcessParameters>();
    ExpectNothingWithoutContext<agentdata__AutoUpgradeEvent>();
    ExpectNothingWithoutContext<agentdata__vCenterVMsAppAwareSettings>();
    ExpectNothingWithoutContext<agentdata__HyperVAppAwareSettings>();
    ExpectNothingWithoutContext<agentdata__HyperVPerVMAppAwareSettings>();
    ExpectNothingWithoutContext<agentdata__UpdateSummary>();
    ExpectNothingWithoutContext<agentdata__Version>();
    ExpectNothingWithoutContext<agentdata__vCenterCluster>();
    ExpectNothingWithoutContext<agentdata__vCenterHost>();
    ExpectNothingWithoutContext<agentdata__vCenterVirtualMachine>();
    ExpectNothingWithoutContext<agentdata__vCenterDatastore>();
}

template <class T>
void ExpectTruncatedThrows(const char *cls)
{
    SCOPED_TRACE(cls);
    Context c(kSampleMode);
    T *object = Sample<T>(c.ctx, cls);
    ASSERT_NE(object, nullptr);
    std::ostringstream out;
    out << *object;
    const std::string whole = out.str();
    std::istringstream callers("caller's");
    // Three cuts: half the text, all but the last three bytes, and nothing at all. A 300-byte
    // text, for example, is read as 150, 297 and 0 bytes.
    for (size_t cut : {whole.size() / 2, whole.size() - 3, size_t{0}})
    {
        T back;
        back.soap_default(c.ctx);
        // The sentinels are set again on each pass, since each read must put them back.
        c.ctx->is = &callers;
        c.ctx->imode = SOAP_XML_STRICT;
        std::istringstream in(whole.substr(0, cut));
        try
        {
            in >> back;
            // Reached only if the reader accepted a cut text.
            ADD_FAILURE() << "no throw for " << cut << " bytes";
        }
        catch (const zoze::VAZurarException &e)
        {
            EXPECT_EQ(e.code, -1);
        }
        EXPECT_EQ(c.ctx->is, &callers);
        EXPECT_EQ(c.ctx->imode, SOAP_XML_STRICT);
    }
    c.ctx->is = nullptr;
}

TEST(DataStreams, TruncatedDocumentsMakeTheThrowingReadersThrow)
{
    ExpectTruncatedThrows<agentdata__vCenterCluster>("agentdata__vCenterCluster");
    ExpectTruncatedThrows<agentdata__vCenterHost>("agentdata__vCenterHost");
    ExpectTruncatedThrows<agentdata__vCenterVirtualMachine>("agentdata__vCenterVirtualMachine");

    // The quiet readers keep what they read and report nothing.
    Context c(0);
    // The text below has no closing Version tag.
    agentdata__Version version;
    version.soap_default(c.ctx);
    std::istringstream in("<Version xmlns:agentdata=\"urn:agent-management-data-structures\">"
                          "<agentdata:Major>7</agentdata:Major>");
    EXPECT_NO_THROW(in >> version);
    // The major number parsed before the text ended stays in the object; the failure shows only in
    // the context's error.
    EXPECT_EQ(version.Major, 7u);
    EXPECT_NE(c.ctx->error, SOAP_OK);
}

TEST(DataStreams, UpgradeEventFailuresAreTracedThenThrown)
{
    tracetest::TraceCapture trace;
    // The tZOZE category is switched on so that the capture sees the lines the throwing operators
    // write before they throw.
    csl::QVTrace::Enable(csl::tZOZE, true);
    Context c(0);
    agentdata__AutoUpgradeEvent event;
    event.soap_default(c.ctx);
    std::ostringstream bad;
    bad.setstate(std::ios::badbit);
    // A bad stream makes the send fail; its trace line comes before the throw.
    EXPECT_THROW(bad << event, zoze::VAZurarException);
    std::istringstream broken("<UpgradeEvent><agentdata:agentId>");
    // The unfinished element makes the receive fail.
    EXPECT_THROW(broken >> event, zoze::VAZurarException);
    std::vector<std::string> lines;
    for (const auto &[category, line] : trace.lines)
        if (category == csl::tZOZE)
            lines.push_back(line);
    // Exactly one line per failure, the writer's first.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("ERROR: Failed writing UpgradeEvent to SOAP string"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("ERROR: Failed reading UpgradeEvent from SOAP string"), std::string::npos) << lines[1];
}

TEST(DataStreams, UpgradeEventIsWrittenInItsStreamingMode)
{
    Context c(0);
    agentdata__AutoUpgradeEvent event;
    event.soap_default(c.ctx);
    event.agentId = "agent-1";
    // Mode 0 gives compact output: once the root starts, no newline appears.
    event.imode_for_streaming(0);
    std::ostringstream compact;
    compact << event;
    // The declaration may end its own line; the elements follow each other.
    const std::string body = compact.str().substr(compact.str().find("<UpgradeEvent"));
    EXPECT_EQ(body.find('\n'), std::string::npos) << body;
    // Writing does not change the event's stored mode.
    EXPECT_EQ(event.imode_for_streaming(), 0);

    event.imode_for_streaming(data_stream::kTree);
    std::ostringstream indented;
    indented << event;
    EXPECT_TRUE(Indented(indented.str())) << indented.str();

    agentdata__AutoUpgradeEvent back;
    back.soap_default(c.ctx);
    // The compact text reads back into a fresh reset event and keeps the agent id.
    std::istringstream in(compact.str());
    in >> back;
    EXPECT_EQ(back.agentId, "agent-1");
}

// A job status document with the given type, result and time texts (an
// element is left out for a null text).
std::string StatusDocument(const char *type, const char *result, const char *time)
{
    // Builds the smallest document the check needs, with jobId and errors around the three tested
    // fields. StatusDocument("BACKUP", nullptr, t), for example, has no result element at all.
    std::string xml = "<JobStatus xmlns:agentdata=\"urn:agent-management-data-structures\">"
                      "<agentdata:jobId>nightly:1</agentdata:jobId>";
    if (type)
        xml += std::string("<agentdata:type>") + type + "</agentdata:type>";
    if (result)
        xml += std::string("<agentdata:result>") + result + "</agentdata:result>";
    if (time)
        xml += std::string("<agentdata:dateTime>") + time + "</agentdata:dateTime>";
    return xml + "<agentdata:errors>2</agentdata:errors></JobStatus>";
}

TEST(DataStreams, JobStatusReaderChecksKindOutcomeAndTime)
{
    // A valid time with a fraction and an offset, shared by every case that varies something else.
    const char *const good_time = "2026-01-27T15:41:37.25+01:00";
    struct Case
    {
        const char *what;
        std::string xml;
        bool accepted;
    };
    // Lower-case names pass ("restore", "failed"). A name that is no member, the unknown result, a
    // missing element, or a time that is empty, all zero, out of range or absent each make the
    // reader throw. A cut or non-XML text throws through the same check.
    const std::vector<Case> cases = {
        {"complete", StatusDocument("BACKUP", "COMPLETED", good_time), true},
        {"restore, failed", StatusDocument("restore", "failed", good_time), true},
        {"no type", StatusDocument(nullptr, "COMPLETED", good_time), false},
        {"unknown type", StatusDocument("COPY", "COMPLETED", good_time), false},
        {"result no member", StatusDocument("BACKUP", "DONE", good_time), false},
        {"result unknown", StatusDocument("BACKUP", "unknown", good_time), false},
        {"no result", StatusDocument("BACKUP", nullptr, good_time), false},
        {"empty time", StatusDocument("BACKUP", "COMPLETED", ""), false},
        {"bad time", StatusDocument("BACKUP", "COMPLETED", "0000-00-00T00:00:00.00+00:00"), false},
        {"no time", StatusDocument("BACKUP", "COMPLETED", nullptr), false},
        {"month 13", StatusDocument("BACKUP", "COMPLETED", "2026-13-27T15:41:37.25+01:00"), false},
        {"truncated", StatusDocument("BACKUP", "COMPLETED", good_time).substr(0, 150), false},
        {"no XML", "status: fine", false},
    };
    for (const Case &k : cases)
    {
        SCOPED_TRACE(k.what);
        Context c(0);
        agentdata__JobStatus status;
        status.soap_default(c.ctx);
        std::istringstream in(k.xml);
        bool threw = false;
        try
        {
            in >> status;
        }
        catch (const zoze::VAZurarException &e)
        {
            threw = true;
            EXPECT_EQ(e.code, -1);
        }
        EXPECT_EQ(threw, !k.accepted);
        // The context's input stream is back at null whether the reader threw or not.
        EXPECT_EQ(c.ctx->is, nullptr);
        if (k.accepted)
        {
            // Accepted documents are read in full, not only checked.
            EXPECT_EQ(status.jobId, "nightly:1");
            EXPECT_EQ(status.errors, 2);
        }
    }
}

}  // namespace
