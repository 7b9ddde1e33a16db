// The simulator against the generated proxy, over HTTP and HTTPS: every
// operation answered and recorded, every scripted failure as the client sees
// it, start and stop, and the trust cases.
#include "tools/notify-sim/notify_sim.h"

#include <dirent.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diduvazurar_notificationProxy.h"
#include "notify/notify_test_support.h"
#include "schema/data_limits.h"
#include "soap/client_transport.h"
#include "soap/xml_test_io.h"
#include "tools/notify-sim/test_pki.h"

namespace {

using notify_sim::Call;
using notify_sim::Op;
using notify_sim::Script;
using notify_sim::Server;
using Proxy = vazurar_notificationProxy;

// One set of certificates for the whole program.
const notify_sim::TestPki &Pki()
{
    // Built on first use and shared by every test in the program; only the HTTPS paths and the
    // trust tests need its files, and its destructor at program exit removes its folder, as the
    // last test checks for a local instance.
    static notify_sim::TestPki pki;
    return pki;
}

// An HTTP server with default limits, or an HTTPS server on KEYFILE, falling back to the shared
// server certificate when KEYFILE is empty; returned on the heap so both kinds can be held and
// passed the same way.
std::unique_ptr<Server> NewServer(bool https, const std::string &keyFile = "")
{
    if (!https)
        return std::make_unique<Server>();
    return std::make_unique<Server>(notify_sim::Tls{keyFile.empty() ? Pki().serverFile : keyFile});
}

// A client whose every wait is bounded (generously: the suite may run beside
// busy fuzz targets); over HTTPS it checks the server against CA (nothing
// when empty).
constexpr int kClientWait = 20;  // seconds

std::unique_ptr<Proxy> NewClient(bool https, const std::string &ca)
{
    auto proxy = std::make_unique<Proxy>();
    // The chained assignment gives connect, receive and send the same bound of kClientWait
    // seconds.
    proxy->connect_timeout = proxy->recv_timeout = proxy->send_timeout = kClientWait;
    if (https)
    {
        // EXPECT rather than ASSERT, since a gtest ASSERT cannot return from a function with a
        // value; on failure the proxy is still returned and its later calls fail.
        EXPECT_EQ(soap_client::use_tls(proxy.get(), ca.c_str()), SOAP_OK);
    }
    return proxy;
}

// The request element as the generated writer writes it.
#define SIM_PUT(Name)                                                               \
    int Put(struct soap *ctx, const didu__##Name &request)                          \
    {                                                                               \
        soap_serialize_didu__##Name(ctx, &request);                                 \
        return soap_put_didu__##Name(ctx, &request, "didu:" #Name, "");             \
    }
// Expands to one Put overload per operation, so Xml below picks the right writer by the request's
// type; serializing first lets the writer see shared pointers before writing.
DIDU_OPERATIONS(SIM_PUT)
#undef SIM_PUT

template <class Req>
std::string Xml(const Req &request)
{
    // A fresh proxy as the writing context, so the modes and state of the client under test never
    // change the text; both the sent request and the request the simulator read go through this
    // same writer, which makes them comparable.
    auto ctx = std::make_unique<Proxy>();
    return notify_test::Write(ctx.get(), [&] { return Put(ctx.get(), request); });
}

// Rewrites the request the simulator parsed, for comparison with Sent::xml. "(not read)" comes
// back when get returns null, that is when the parsed operation differs or reading failed; "(no
// operation)" comes back for calls that reached no operation.
std::string ParsedXml(const Call &call)
{
    switch (call.op)
    {
#define SIM_PARSED(Name)                                     \
    case Op::Name:                                           \
    {                                                        \
        const auto *request = call.Request<didu__##Name>();  \
        return request ? Xml(*request) : "(not read)";       \
    }
        DIDU_OPERATIONS(SIM_PARSED)
#undef SIM_PARSED
    case Op::None:
        break;
    }
    return "(no operation)";
}

// The SOAPAction the proxy sends when given no action: the notification prefix plus the
// operation's name, except that UploadFeatureOptions sends another name and setAPIVersions and
// APIVersion use another URN prefix. For example WhoAmI gives the notification prefix followed by
// "WhoAmI".
std::string DefaultAction(Op op)
{
    switch (op)
    {
    case Op::UploadFeatureOptions:
        return "urn:vazurar-notification/UploadFeatures";
    case Op::setAPIVersions:
    case Op::APIVersion:
        return std::string("urn:vazurar-management/") + notify_sim::OpName(op);
    default:
        return std::string("urn:vazurar-notification/") + notify_sim::OpName(op);
    }
}

// Operations whose request has only the placeholder member `_`, as their kOperations cases pass
// it; their Body carries no element, so the recorded element is empty.
bool WithoutInput(Op op)
{
    return op == Op::WhoAmI || op == Op::StartRegistration || op == Op::GetAMPServers || op == Op::GetChallenge ||
           op == Op::GetUpdatedVaultSettings;
}

// What one operation case reports: the proxy's return code, the status of the reply it read, the
// request as written before the call, and whether the arguments still write the same afterwards.
struct Sent
{
    int rc;
    int status;
    std::string xml;  // the request as the client's values write it
    bool unchanged;   // the caller's arguments write the same after the call
};

struct OperationCase
{
    // Must equal the case's index in kOperations; the main test asserts it for each case.
    Op op;
    // Long form with ENDPOINT, or the short form when ENDPOINT is null.
    Sent (*call)(Proxy &proxy, const char *endpoint);
};

// Five fixed bytes that Blob borrows; received blobs are compared against them byte for byte.
const unsigned char kBytes[] = {0x00, 0x01, 0xfe, 0xff, '<'};
// 2^32 + 7 = 4294967303 with a 64-bit unsigned long, so a value cut to 32 bits would arrive as 7
// and the tests would see it.
const unsigned long kBig = (1UL << 32) + 7;

// Points into kBytes without copying, so N must lie in 0..5 and nothing is freed afterwards;
// Blob(0) gives an empty blob, as the empty authorization uses.
xsd__base64Binary Blob(int n)
{
    xsd__base64Binary blob;
    blob.__ptr = const_cast<unsigned char *>(kBytes);
    blob.__size = n;
    return blob;
}

// Each case fills the request struct Q, calls the long form with its members
// and returns what the reply's result says.
#define SIM_CASE(Name, FILL, ...)                                      \
    OperationCase                                                      \
    {                                                                  \
        Op::Name, [](Proxy &p, const char *endpoint) {                 \
            didu__##Name q;                                            \
            FILL;                                                      \
            didu__##Name##Response r;                                  \
            const std::string before = Xml(q);                         \
            const int rc = endpoint ? p.Name(endpoint, nullptr, __VA_ARGS__, r) \
                                    : p.Name(__VA_ARGS__, r);          \
            return Sent{rc, r.result.status, before, Xml(q) == before}; \
        }                                                              \
    }

// In Op's order, so index and op agree, with 28 entries asserted by the main test. The fills
// exercise escaping ("a<b&c" and markup in a string), a null pointer member, values past 32 bits,
// empty and two-entry vectors, and blobs; every lambda captures nothing, so it converts to the
// plain function pointer.
const OperationCase kOperations[] = {
    SIM_CASE(WhoAmI, (void)0, q._),
    SIM_CASE(StartRegistration, (void)0, q._),
    SIM_CASE(UploadSystemInfo, (q.info.systemName = "host-3", q.info.fqdn = "host-3.example"), q.info),
    SIM_CASE(UpdateJobStatusXml, (q.jobId = "job-4", q.statusType = "a<b&c", q.xmlJobStatus = "<x y=\"1\"/>"), q.jobId,
             q.statusType, q.xmlJobStatus),
    SIM_CASE(UpdateJobStatus,
             (q.jobId = "job-5", q.statusType = "progress", q.jobStatus.jobId = "job-5", q.jobStatus.errors = 3,
              q.jobStatus.logFile = "job-5.log", q.jobStatus.customInfo.resize(1),
              q.jobStatus.customInfo[0].xmlObject = "info-5", q.jobStatus.customInfo[0].binaryObject = Blob(3)),
             q.jobId, q.statusType, q.jobStatus),
    SIM_CASE(UploadJobEvent, (q.jobEvent.jobId = "job-6", q.jobEvent.agentId = "agent-6"), q.jobEvent),
    SIM_CASE(UploadAutoUpgradeEvent, (q.autoUpgradeEvent.agentId = "agent-7"), q.autoUpgradeEvent),
    SIM_CASE(UploadJobList, (q.jobs.entries.resize(2), q.jobs.entries[1].name = "job-8"), q.jobs),
    SIM_CASE(UploadFeatureOptions, (q.features.entries.resize(1), q.features.entries[0].field = "feature-9"),
             q.features),
    SIM_CASE(UploadJobTypes, (q.jobTypes.entries.resize(1)), q.jobTypes),
    SIM_CASE(GetAMPServers, (void)0, q._),
    SIM_CASE(RegisterByUser,
             (q.registration.userName = "user-12", q.registration.certificate = Blob(5),
              q.registration.authKey = Blob(2), q.registration.systemInfo.systemName = "host-12"),
             q.registration),
    SIM_CASE(DeleteAgentRegistration, (q.agentId = "agent-13", q.challenge = Blob(4), q.authorization = Blob(0)),
             q.agentId, q.challenge, q.authorization),
    SIM_CASE(GetChallenge, (void)0, q._),
    SIM_CASE(setAPIVersions, (q.versions.resize(2), q.versions[0].field = "api", q.versions[1].value = "15"),
             q.versions),
    SIM_CASE(APIVersion, (q.api = "notify", q.requested = kBig), q.api, q.requested),
    SIM_CASE(ResolveAPIVersion, (q.api = "vault", q.requested = kBig + 1), q.api, q.requested),
    // A summary is written only with its time, which its get hook parses.
    SIM_CASE(UploadDatasetSummary,
             (q.datasets.datasets.resize(1), q.datasets.datasets[0].lastUpdated = "2024-02-29T23:59:58.99+00:00",
              q.datasets.datasets[0].get(nullptr)),
             q.datasets),
    SIM_CASE(UploadDatasetFolders, (q.dataset_folders.dataset_folders.resize(1)), q.dataset_folders),
    SIM_CASE(SetOnlineStatus, (q.agent_status.status = "Online", q.agent_status.reasons = {"a", "b"}), q.agent_status),
    SIM_CASE(CheckForUpdate, (q.system = nullptr), q.system),
    SIM_CASE(UploadPrivateAgentData,
             (q.custom_object_data.xmlObject = "private-22", q.custom_object_data.binaryObject = Blob(5)),
             q.custom_object_data),
    SIM_CASE(UploadvCenterInventory, (q.inventory.entries.resize(1)), q.inventory),
    SIM_CASE(UploadSafesetInfoForVMs, (q.safesetInfosForVM.resize(1), q.safesetInfosForVM[0].vmName = "vm-24"),
             q.safesetInfosForVM),
    SIM_CASE(CheckForAutoUpgrade, (q.autoUpgradeRequest.agentId = "agent-25"), q.autoUpgradeRequest),
    SIM_CASE(GetUpdatedVaultSettings, (void)0, q._),
    SIM_CASE(UpdateAgentCertificate, (void)0, q.agentCertificate),
    SIM_CASE(Junk, (void)0, q.junk),
};
#undef SIM_CASE

// Every reply carries a status of its own, so the client reads the reply of
// the operation it called.
void ScriptStatuses(Server &sim)
{
// Status is 100 plus the op's index: WhoAmI, first, gets 100 and Junk, the 28th, gets 127. A reply
// read as another operation's would therefore carry the wrong number.
#define SIM_STATUS(Name)                                     \
    sim.OnReply<didu__##Name##Response>([](auto &reply) {    \
        reply.result.status = 100 + static_cast<int>(Op::Name); \
    });
    DIDU_OPERATIONS(SIM_STATUS)
#undef SIM_STATUS
}

// Runs each test over HTTP (false) and HTTPS (true); for HTTPS a failed PKI stops the test at
// set-up with the PKI's own error.
class Transport : public ::testing::TestWithParam<bool>
{
protected:
    bool https() const { return GetParam(); }
    void SetUp() override
    {
        if (https())
        {
            ASSERT_TRUE(Pki().ok()) << Pki().error();
        }
    }
};

// The name generator gives the two instances the suffixes Http and Https.
INSTANTIATE_TEST_SUITE_P(Sim, Transport, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Https" : "Http"; });

// 56 calls in one server: the first 28 use the long form, the next 28 the short form, and the call
// list grows by exactly one per call, hence n + 1.
TEST_P(Transport, EveryOperationIsAnsweredAndRecorded)
{
    auto sim = NewServer(https());
    ASSERT_TRUE(sim->ok()) << sim->error();
    ScriptStatuses(*sim);
    auto client = NewClient(https(), Pki().caFile);
    ASSERT_EQ(std::size(kOperations), 28u);
    // The long form names the endpoint; the short form uses the stored one.
    for (std::size_t n = 0; n < 2 * std::size(kOperations); ++n)
    {
        const std::size_t i = n % std::size(kOperations);
        const bool shortForm = n >= std::size(kOperations);
        const OperationCase &c = kOperations[i];
        SCOPED_TRACE(std::string(notify_sim::OpName(c.op)) + (shortForm ? " (short form)" : ""));
        ASSERT_EQ(static_cast<std::size_t>(c.op), i);
        // The short form reads the stored endpoint, so it is set here before the case runs.
        if (shortForm)
            client->soap_endpoint = sim->Endpoint();
        // A null endpoint makes the case's lambda call the short form.
        const Sent sent = c.call(*client, shortForm ? nullptr : sim->Endpoint());
        EXPECT_EQ(sent.rc, SOAP_OK);
        EXPECT_EQ(sent.status, 100 + static_cast<int>(c.op));
        EXPECT_TRUE(sent.unchanged);
        const auto calls = sim->Calls();
        ASSERT_EQ(calls.size(), n + 1);
        const Call &call = calls.back();
        EXPECT_EQ(call.op, c.op);
        EXPECT_EQ(call.action, DefaultAction(c.op));
        // The header as sent is quoted; the runtime hands it over unquoted.
        EXPECT_NE(call.raw.find("\r\nSOAPAction: \"" + DefaultAction(c.op) + "\"\r\n"), std::string::npos);
        // Header() hands back the unquoted value, matching the recorded action.
        EXPECT_EQ(call.Header("SOAPAction"), DefaultAction(c.op));
        EXPECT_EQ(call.element, WithoutInput(c.op) ? "" : std::string("didu:") + notify_sim::OpName(c.op));
        // rfind at position 0 only matches a prefix: the request must begin with this request
        // line.
        EXPECT_EQ(call.raw.rfind("POST / HTTP/1.1\r\n", 0), 0u) << call.raw.substr(0, 80);
        ASSERT_NE(call.parsed, nullptr);
        EXPECT_EQ(call.parsed->error(), SOAP_OK);
        // The request as the server's generated reader read it, written again, must equal what the
        // client's values wrote: a round trip through both generated sides.
        EXPECT_EQ(ParsedXml(call), sent.xml);
    }
}

// Values past 32 bits in both directions (kBig up and kBig * 2 = 8589934606 down), a pointer
// member and blobs, including an empty one, read back from the recorded calls.
TEST_P(Transport, RequestFieldsArriveWhole)
{
    auto sim = NewServer(https());
    ASSERT_TRUE(sim->ok()) << sim->error();
    sim->OnReply<didu__APIVersionResponse>([](auto &r) { r.supported = kBig * 2; });
    auto client = NewClient(https(), Pki().caFile);

    didu__APIVersionResponse version;
    ASSERT_EQ(client->APIVersion(sim->Endpoint(), nullptr, "notify", kBig, version), SOAP_OK);
    EXPECT_EQ(version.supported, kBig * 2);

    agentdata__SystemInfo system;
    system.systemName = "host-21";
    didu__CheckForUpdateResponse update;
    ASSERT_EQ(client->CheckForUpdate(sim->Endpoint(), nullptr, &system, update), SOAP_OK);

    didu__DeleteAgentRegistrationResponse deleted;
    // An empty blob must still arrive, with size 0.
    ASSERT_EQ(client->DeleteAgentRegistration(sim->Endpoint(), nullptr, "agent", Blob(5), Blob(0), deleted), SOAP_OK);

    const auto calls = sim->Calls();
    ASSERT_EQ(calls.size(), 3u);
    const auto *apiVersion = calls[0].Request<didu__APIVersion>();
    ASSERT_NE(apiVersion, nullptr);
    EXPECT_EQ(apiVersion->api, "notify");
    EXPECT_EQ(apiVersion->requested, kBig);
    // get checks the parsed operation, so asking for another request type yields null rather than
    // a cast of the wrong struct.
    EXPECT_EQ(calls[0].Request<didu__ResolveAPIVersion>(), nullptr);  // typed: another operation gives nothing

    const auto *check = calls[1].Request<didu__CheckForUpdate>();
    ASSERT_NE(check, nullptr);
    ASSERT_NE(check->system, nullptr);
    EXPECT_EQ(check->system->systemName, "host-21");

    const auto *del = calls[2].Request<didu__DeleteAgentRegistration>();
    ASSERT_NE(del, nullptr);
    ASSERT_EQ(del->challenge.__size, 5);
    EXPECT_EQ(std::memcmp(del->challenge.__ptr, kBytes, 5), 0);
    EXPECT_EQ(del->authorization.__size, 0);
    // The base64 text of the five bytes must appear as the element's content in the body as sent.
    EXPECT_NE(calls[2].Body().find(">AAH+/zw=</didu:challenge>"), std::string::npos) << calls[2].Body();
    // Checked as a prefix, since parameters such as a charset may follow the media type.
    EXPECT_EQ(calls[2].Header("Content-Type").rfind("text/xml", 0), 0u);
}

// DEPTH opening tags followed by DEPTH closing tags; 0 gives an empty string. At 20000 the nest is
// 37 bytes per level (18 + 19), 740000 bytes in all.
std::string Nested(int depth)
{
    std::string open, close;
    for (int i = 0; i < depth; ++i)
    {
        open += "<agentdata:result>";
        close += "</agentdata:result>";
    }
    return open + close;
}

TEST_P(Transport, ScriptedFailuresReachTheClientAndServingGoesOn)
{
    // A full reply whose status is 5; the cut case keeps it up to five characters past the start
    // of the status tag, so the reply ends inside a tag and the client reads end of file.
    const std::string whole = notify_sim::SoapHttpReply(
        "<didu:UploadJobEventResponse><didu:result><agentdata:status>5</agentdata:status></didu:result>"
        "</didu:UploadJobEventResponse>");
    struct Case
    {
        const char *what;
        Script script;
        int code;
        const char *faultString;
    };
    // Each case pairs a script with the code the proxy must return and, for faults, the fault
    // string it must expose.
    const Case cases[] = {
        {"sender fault", Script::Fault(true, "bad request", "", "<didu:why>no</didu:why>"), SOAP_CLI_FAULT, "bad request"},
        {"receiver fault", Script::Fault(false, "server down"), SOAP_SVR_FAULT, "server down"},
        {"SOAP 1.2 sender fault", Script::Fault(true, "bad 1.2", "", "", true), SOAP_CLI_FAULT, "bad 1.2"},
        {"SOAP 1.2 receiver fault", Script::Fault(false, "down 1.2", "", "", true), SOAP_SVR_FAULT, "down 1.2"},
        {"closed after the request", Script::Closing(), SOAP_EOF, nullptr},
        {"reply cut short", Script::Bytes(whole.substr(0, whole.find("<agentdata:status>") + 5)), SOAP_EOF, nullptr},
        {"HTTP 500 with HTML", Script::Bytes(notify_sim::HttpReply("500 Internal Server Error", "text/html",
                                                                    "<html><body>oops</body></html>")),
         500, nullptr},
        {"another operation's reply",
         Script::Bytes(notify_sim::SoapHttpReply("<didu:WhoAmIResponse><didu:result/></didu:WhoAmIResponse>")),
         SOAP_TAG_MISMATCH, nullptr},  // the error that stopped the read, not the HTTP status
        {"reply nested 20000 deep",
         Script::Bytes(notify_sim::SoapHttpReply("<didu:UploadJobEventResponse><didu:result>" + Nested(20000) +
                                                 "</didu:result></didu:UploadJobEventResponse>")),
         SOAP_LEVEL, nullptr},
        // The client waits 1 s for this one; the wide gap keeps a busy
        // machine from letting the reply in before the client gives up.
        {"slower than the client waits", Script::Delayed(std::chrono::milliseconds(3500)), SOAP_EOF, nullptr},
    };
    auto sim = NewServer(https());
    ASSERT_TRUE(sim->ok()) << sim->error();
    sim->OnReply<didu__UploadJobEventResponse>([](auto &r) { r.result.status = 7; });
    auto client = NewClient(https(), Pki().caFile);
    client->soap_endpoint = sim->Endpoint();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // The script stays in force until the reset below, so each case covers exactly one call.
        sim->SetScript(Op::UploadJobEvent, c.script);
        agentdata__JobEvent event;
        didu__UploadJobEventResponse reply;
        // Only the delayed case gets a 1 s receive bound against its 3.5 s delay; every other case
        // keeps the full wait, and the bound is restored at once.
        client->recv_timeout = c.script.delay.count() > 0 ? 1 : kClientWait;
        EXPECT_EQ(client->UploadJobEvent(event, reply), c.code);
        client->recv_timeout = kClientWait;
        // A failed call must leave the reply at its default status 0, never the 5 of a cut or
        // foreign reply.
        EXPECT_EQ(reply.result.status, 0);
        if (c.faultString)
        {
            EXPECT_STREQ(client->soap_fault_string(), c.faultString);
            // Only the first case carries a detail element.
            if (std::strcmp(c.what, "sender fault") == 0)
            {
                EXPECT_NE(std::string(client->soap_fault_detail() ? client->soap_fault_detail() : "").find("no"),
                          std::string::npos);
            }
        }
        // Releases what the failed call put into the context before the next call reuses it.
        client->destroy();

        // The next call is answered as usual.
        sim->SetScript(Op::UploadJobEvent, Script());
        EXPECT_EQ(client->UploadJobEvent(event, reply), SOAP_OK);
        EXPECT_EQ(reply.result.status, 7);
        client->destroy();
    }
}

// Bounds of the client's reader: a deep nest on a small stack and a reply
// past the message bound fail the call cleanly.
TEST(Sim, RepliesBeyondTheReaderBoundsFail)
{
    Server sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    // The same 740000-byte nest as in the Transport test, here read by a client running on a small
    // stack.
    sim.SetScript(Op::UploadJobEvent,
                  Script::Bytes(notify_sim::SoapHttpReply("<didu:UploadJobEventResponse><didu:result>" +
                                                          Nested(20000) + "</didu:result></didu:UploadJobEventResponse>")));
    int nested = SOAP_OK, nestedStatus = -1;
    // 512 KiB of stack: the call has to fail on the reader's own depth bound, not by running out
    // of stack. The results leave the lambda through the captured variables.
    ASSERT_TRUE(soap_test::RunOnSmallStack(512 * 1024, [&] {
        auto client = NewClient(false, "");
        agentdata__JobEvent event;
        didu__UploadJobEventResponse reply;
        nested = client->UploadJobEvent(sim.Endpoint(), nullptr, event, reply);
        nestedStatus = reply.result.status;
    }));
    EXPECT_NE(nested, SOAP_OK);
    EXPECT_EQ(nestedStatus, 0);

    sim.OnReply<didu__WhoAmIResponse>([](auto &r) {
        r.result.status = 9;
        r.identification.assign(8192, 'x');
    });
    auto client = NewClient(false, "");
    // A 4096-byte message bound, against a reply holding 8192 bytes of identification alone.
    data_limits::apply(client.get(), 4096);
    didu__WhoAmIResponse reply;
    EXPECT_NE(client->WhoAmI(sim.Endpoint(), nullptr, nullptr, reply), SOAP_OK);
    EXPECT_EQ(reply.result.status, 0);
    // Within the bound the same proxy reads it.
    data_limits::apply(client.get());
    // The short form reuses the endpoint the failed long-form call stored.
    EXPECT_EQ(client->WhoAmI(nullptr, reply), SOAP_OK);
    EXPECT_EQ(reply.result.status, 9);
    EXPECT_EQ(reply.identification.size(), 8192u);
}

struct Outcome
{
    int rc, status;
};

// A stored event's upload: the event on the proxy's context, the short form.
template <class Event, class Reply>
Outcome Upload(Proxy &p, int (Proxy::*call)(const Event &, Reply &))
{
    Event event;
    // Defaults set on the proxy's own context, as a stored event being uploaded would be.
    event.soap_default(&p);
    event.agentId = "agent-1";
    Reply reply;
    const int rc = (p.*call)(event, reply);
    return Outcome{rc, reply.result.status};
}

// The stored-event uploads rely on: 0 and the server's status when a reply
// was read, otherwise a non-zero code and status 0.
TEST(Sim, StoredEventUploads)
{
    Server sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    sim.OnReply<didu__UploadJobEventResponse>([](auto &r) { r.result.status = -17; });
    sim.OnReply<didu__UploadAutoUpgradeEventResponse>([](auto &r) { r.result.status = 23; });
    int refusedPort = 0;
    {
        // Bound and then destroyed, so its port accepts nothing afterwards and serves as a refused
        // endpoint.
        Server gone;
        ASSERT_TRUE(gone.ok()) << gone.error();
        refusedPort = gone.port();
    }
    const std::string refused = "http://127.0.0.1:" + std::to_string(refusedPort) + "/";
    // Chooses the template instance for the job event or the auto-upgrade event; both return the
    // same Outcome.
    auto upload = [](Proxy &p, bool job) {
        return job ? Upload<agentdata__JobEvent, didu__UploadJobEventResponse>(p, &Proxy::UploadJobEvent)
                   : Upload<agentdata__AutoUpgradeEvent, didu__UploadAutoUpgradeEventResponse>(
                         p, &Proxy::UploadAutoUpgradeEvent);
    };
    for (const bool job : {true, false})
    {
        SCOPED_TRACE(job ? "job event" : "auto-upgrade event");
        const Op op = job ? Op::UploadJobEvent : Op::UploadAutoUpgradeEvent;
        auto client = NewClient(false, "");
        client->soap_endpoint = sim.Endpoint();
        // First a normal reply, with a status of each operation's own, negative included.
        Outcome o = upload(*client, job);
        EXPECT_EQ(o.rc, SOAP_OK);
        EXPECT_EQ(o.status, job ? -17 : 23);

        // A receiver fault must give SOAP_SVR_FAULT with status 0; the script is then reset so
        // later calls get replies.
        sim.SetScript(op, Script::Fault(false, "later"));
        o = upload(*client, job);
        EXPECT_EQ(o.rc, SOAP_SVR_FAULT);
        EXPECT_EQ(o.status, 0);
        EXPECT_STREQ(client->soap_fault_string(), "later");
        sim.SetScript(op, Script());

        // A refused connection must fail with some non-zero code and leave the status at 0.
        client->soap_endpoint = refused.c_str();
        o = upload(*client, job);
        EXPECT_NE(o.rc, SOAP_OK);
        EXPECT_EQ(o.status, 0);
    }
}

// Text crosses as UTF-8 both ways, characters beyond one byte and beyond
// U+FFFF included, whatever modes the proxy's stored-file users gave it; the
// modes are the proxy's own again after each call.
TEST(Sim, NonAsciiTextTravelsAsUtf8)
{
    const std::string text = "\xC3\xA9\xE2\x82\xAC \xF0\x9D\x84\x9E";  // e-acute, euro, U+1D11E
    Server sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    sim.OnReply<didu__UploadJobEventResponse>([&](auto &r) { r.result.messageParams = {text}; });
    // No modes, then indentation with tree mode, the latter set on both input and output by
    // soap_set_mode.
    for (const int mode : {0, SOAP_XML_INDENT | SOAP_XML_TREE})
    {
        SCOPED_TRACE(mode);
        auto client = NewClient(false, "");
        soap_set_mode(client.get(), mode);
        agentdata__JobEvent event;
        event.soap_default(client.get());
        event.jobId = text;
        didu__UploadJobEventResponse reply;
        ASSERT_EQ(client->UploadJobEvent(sim.Endpoint(), nullptr, event, reply), SOAP_OK);
        // Both modes must be the proxy's own again after the call.
        EXPECT_EQ(client->imode, mode);
        EXPECT_EQ(client->omode, mode);
        ASSERT_EQ(reply.result.messageParams.size(), 1u);
        EXPECT_EQ(reply.result.messageParams[0], text);

        const Call call = sim.Calls().back();
        const auto *request = call.Request<didu__UploadJobEvent>();
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->jobEvent.jobId, text);
        // The bytes themselves, not each byte as a Latin-1 character.
        EXPECT_NE(call.Body().find(">" + text + "</"), std::string::npos) << call.Body();
        // Neither this byte sequence nor character references may appear, so the text went out as
        // its own bytes.
        EXPECT_EQ(call.Body().find("\xC3\x83"), std::string::npos);
        EXPECT_EQ(call.Body().find("&#x"), std::string::npos);
    }

    // A server may write characters as references.
    sim.SetScript(Op::WhoAmI, Script::Bytes(notify_sim::SoapHttpReply(
                                  "<didu:WhoAmIResponse><didu:result><agentdata:status>0</agentdata:status>"
                                  "</didu:result><didu:identification>&#xE9;&#x20AC; \xF0\x9D\x84\x9E"
                                  "</didu:identification></didu:WhoAmIResponse>")));
    auto client = NewClient(false, "");
    didu__WhoAmIResponse who;
    ASSERT_EQ(client->WhoAmI(sim.Endpoint(), nullptr, nullptr, who), SOAP_OK);
    EXPECT_EQ(who.identification, text);
    // A fresh proxy keeps modes 0 after reading references.
    EXPECT_EQ(client->imode, 0);
    EXPECT_EQ(client->omode, 0);
}

// What a reply put into the context goes with destroy, reset and the
// destructor (the leak checker watches); bytes copied out first stay.
TEST(Sim, ReplyObjectsBelongToTheContext)
{
    Server sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    // The server's blob borrows kBytes; the client gets its copy in its own context.
    sim.OnReply<didu__GetChallengeResponse>([](auto &r) { r.challenge = Blob(5); });
    sim.OnReply<didu__WhoAmIResponse>([](auto &r) {
        r.identification = "agent-7";
        r.result.result.resize(2);
        r.result.messageParams = {"a", "b", "c"};
    });
    auto client = NewClient(false, "");
    client->soap_endpoint = sim.Endpoint();
    const std::string want(reinterpret_cast<const char *>(kBytes), 5);
    // Each pass ends the context differently: destroy on 0, proxy reset on 1, destruction of the
    // proxy on 2, after which the loop ends.
    for (int end = 0; end < 3; ++end)
    {
        SCOPED_TRACE(end);
        didu__GetChallengeResponse challenge;
        ASSERT_EQ(client->GetChallenge(nullptr, challenge), SOAP_OK);
        ASSERT_EQ(challenge.challenge.__size, 5);
        // Copied out before the context ends, so the check after the end stays valid.
        const std::string copied(reinterpret_cast<const char *>(challenge.challenge.__ptr), 5);
        didu__WhoAmIResponse who;
        ASSERT_EQ(client->WhoAmI(nullptr, who), SOAP_OK);
        EXPECT_EQ(who.identification, "agent-7");
        EXPECT_EQ(who.result.result.size(), 2u);
        EXPECT_EQ(who.result.messageParams.size(), 3u);
        if (end == 0)
            client->destroy();
        else if (end == 1)
        {
            client->reset();
            // The proxy's reset restores defaults, so the timeouts and endpoint are set again for
            // the next pass.
            client->connect_timeout = client->recv_timeout = client->send_timeout = 5;
            client->soap_endpoint = sim.Endpoint();
        }
        else
            client.reset();
        EXPECT_EQ(copied, want);
    }
}

// A client speaking plain HTTP to the HTTPS server gets an error, soon.
TEST(Sim, PlainHttpAgainstHttpsFails)
{
    ASSERT_TRUE(Pki().ok()) << Pki().error();
    auto sim = NewServer(true);
    ASSERT_TRUE(sim->ok()) << sim->error();
    const std::string plain = "http://127.0.0.1:" + std::to_string(sim->port()) + "/";
    auto client = NewClient(false, "");
    // A 1 s bound on receive and send keeps the failure quick; no request reaches an operation, so
    // nothing is recorded.
    client->recv_timeout = client->send_timeout = 1;
    didu__WhoAmIResponse reply;
    EXPECT_NE(client->WhoAmI(plain.c_str(), nullptr, nullptr, reply), SOAP_OK);
    EXPECT_EQ(reply.result.status, 0);
    EXPECT_TRUE(sim->Calls().empty());
}

TEST(Sim, FaultWithSubcode)
{
    Server sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    auto client = NewClient(false, "");
    for (const bool soap12 : {false, true})
    {
        SCOPED_TRACE(soap12 ? "SOAP 1.2" : "SOAP 1.1");
        // Fault string and subcode must come back in both SOAP versions; only the returned code
        // differs.
        sim.SetScript(Op::WhoAmI, Script::Fault(true, "who?", "didu:Unknown", "", soap12));
        didu__WhoAmIResponse reply;
        // SOAP 1.1 has no subcode: it takes the fault code's place, which
        // the client then reads as a fault of neither side.
        EXPECT_EQ(client->WhoAmI(sim.Endpoint(), nullptr, nullptr, reply), soap12 ? SOAP_CLI_FAULT : SOAP_FAULT);
        EXPECT_STREQ(client->soap_fault_string(), "who?");
        ASSERT_NE(client->soap_fault_subcode(), nullptr);
        EXPECT_STREQ(client->soap_fault_subcode(), "didu:Unknown");
        client->destroy();
    }
}

TEST(Sim, UnknownEmptyRequestIsASenderFaultAndRecorded)
{
    Server sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    auto client = NewClient(false, "");
    didu__WhoAmIResponse reply;
    // An unknown action with an empty Body, since WhoAmI sends no element, matches no operation,
    // and the server answers with a sender fault.
    EXPECT_EQ(client->WhoAmI(sim.Endpoint(), "urn:vazurar-notification/Nobody", nullptr, reply), SOAP_CLI_FAULT);
    // Waits up to the default bound for the record instead of reading the list at once.
    const auto calls = sim.WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, Op::None);
    EXPECT_EQ(calls[0].action, "urn:vazurar-notification/Nobody");
}

TEST(Sim, RefusedConnection)
{
    int port = 0;
    {
        // Destroyed at the end of the block, which closes its port.
        Server sim;
        ASSERT_TRUE(sim.ok()) << sim.error();
        port = sim.port();
    }
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(port) + "/";
    auto client = NewClient(false, "");
    didu__WhoAmIResponse reply;
    EXPECT_EQ(client->WhoAmI(endpoint.c_str(), nullptr, nullptr, reply), SOAP_TCP_ERROR);
}

TEST(Sim, ProxyEndpointAndAction)
{
    Server sim;
    ASSERT_TRUE(sim.ok()) << sim.error();
    auto client = NewClient(false, "");
    agentdata__JobEvent event;
    didu__UploadJobEventResponse reply;
    // A long form with an endpoint keeps it for the short form.
    ASSERT_EQ(client->UploadJobEvent(sim.Endpoint(), "", event, reply), SOAP_OK);
    EXPECT_EQ(client->soap_endpoint, sim.Endpoint());
    ASSERT_EQ(client->UploadJobEvent(event, reply), SOAP_OK);
    // A null endpoint uses the stored one; an explicit action replaces the default.
    ASSERT_EQ(client->UploadJobEvent(nullptr, "urn:test/other", event, reply), SOAP_OK);
    const auto calls = sim.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].action, "");
    EXPECT_NE(calls[0].raw.find("\r\nSOAPAction: \"\"\r\n"), std::string::npos);
    EXPECT_EQ(calls[1].action, "urn:vazurar-notification/UploadJobEvent");
    EXPECT_EQ(calls[2].action, "urn:test/other");
    // All three reach UploadJobEvent whatever their action, so the server picks the operation by
    // the Body's element.
    for (const Call &call : calls)
        EXPECT_EQ(call.op, Op::UploadJobEvent);
}

// A proxy without an endpoint goes to the placeholder; the connection is
// caught before any name lookup.
TEST(Sim, ProxyWithoutEndpointUsesThePlaceholder)
{
    // Static because fopen takes a plain function pointer, so the lambda cannot capture; cleared
    // so a repeated run starts empty.
    static std::vector<std::string> tried;
    tried.clear();
    auto client = std::make_unique<Proxy>();
    // Stands in for the connection: it records the endpoint, sets a TCP error and returns no
    // socket, so no lookup or connect happens.
    client->fopen = [](struct soap *ctx, const char *endpoint, const char *, int) -> SOAP_SOCKET {
        tried.emplace_back(endpoint ? endpoint : "");
        ctx->error = SOAP_TCP_ERROR;
        return SOAP_INVALID_SOCKET;
    };
    didu__WhoAmIResponse reply;
    EXPECT_EQ(client->WhoAmI(nullptr, reply), SOAP_TCP_ERROR);
    ASSERT_NE(client->soap_endpoint, nullptr);
    EXPECT_STREQ(client->soap_endpoint, "fake_url_needed_for_class_initialization");
    EXPECT_EQ(tried, std::vector<std::string>{"fake_url_needed_for_class_initialization"});
}

// Counts every entry, "." and ".." included, and gives 0 when the directory cannot be opened;
// callers only compare counts taken the same way.
size_t Entries(const char *dir)
{
    size_t n = 0;
    if (DIR *d = opendir(dir))
    {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

TEST(Sim, StartingAndStoppingLeavesNothingBehind)
{
    ASSERT_TRUE(Pki().ok()) << Pki().error();
    {
        // One HTTPS server first, so what a first TLS server leaves for the rest of the process is
        // already in place when the counts are taken.
        Server warm(notify_sim::Tls{Pki().serverFile});
        ASSERT_TRUE(warm.ok()) << warm.error();
    }
    const size_t fds = Entries("/proc/self/fd"), threads = Entries("/proc/self/task");
    // A TLS context costs much more under the sanitizers: every tenth.
    for (int i = 0; i < 100; ++i)
    {
        // i % 10 == 9 picks 9, 19, ..., 99: ten HTTPS servers among the hundred, each destroyed at
        // the end of its pass.
        auto sim = NewServer(i % 10 == 9);
        ASSERT_TRUE(sim->ok()) << sim->error();
    }
    EXPECT_EQ(Entries("/proc/self/fd"), fds);
    EXPECT_EQ(Entries("/proc/self/task"), threads);
}

// Two servers keep separate ports, replies and call lists; only the server called records the
// call.
TEST(Sim, TwoSideBySide)
{
    Server a, b;
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(a.port(), b.port());
    a.OnReply<didu__WhoAmIResponse>([](auto &r) { r.identification = "a"; });
    b.OnReply<didu__WhoAmIResponse>([](auto &r) { r.identification = "b"; });
    auto client = NewClient(false, "");
    didu__WhoAmIResponse reply;
    ASSERT_EQ(client->WhoAmI(b.Endpoint(), nullptr, nullptr, reply), SOAP_OK);
    EXPECT_EQ(reply.identification, "b");
    ASSERT_EQ(client->WhoAmI(a.Endpoint(), nullptr, nullptr, reply), SOAP_OK);
    EXPECT_EQ(reply.identification, "a");
    EXPECT_EQ(a.Calls().size(), 1u);
    EXPECT_EQ(b.Calls().size(), 1u);
}

TEST(Sim, StopsByItself)
{
    notify_sim::Limits limits;
    limits.maxConnections = 1;
    // One connection then stop; the second server stops after 50 ms without a connection.
    Server once(limits);
    limits = notify_sim::Limits();
    limits.idle = std::chrono::milliseconds(50);
    Server idle(limits);
    ASSERT_TRUE(once.ok() && idle.ok());
    auto client = NewClient(false, "");
    didu__WhoAmIResponse reply;
    EXPECT_EQ(client->WhoAmI(once.Endpoint(), nullptr, nullptr, reply), SOAP_OK);
    // Polls up to 2000 × 10 ms = 20 s for the first server to stop by itself.
    for (int i = 0; i < 2000 && once.Running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(client->WhoAmI(once.Endpoint(), nullptr, nullptr, reply), SOAP_TCP_ERROR);
    // The refused attempt is not counted: still one connection.
    EXPECT_EQ(once.Connections(), 1);
    // Up to 1000 × 20 ms = 20 s for the idle server to stop.
    for (int i = 0; i < 1000 && idle.Running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(idle.Running());
}

TEST(Sim, TrustCases)
{
    ASSERT_TRUE(Pki().ok()) << Pki().error();
    struct Case
    {
        const char *what;
        std::string serverKey, clientCa;
        int code;
    };
    // An empty CA leaves the client trusting nothing; a self-signed certificate and one naming
    // another host do not pass the CA check or the name check.
    const Case cases[] = {
        {"signed by the test CA", Pki().serverFile, Pki().caFile, SOAP_OK},
        {"client trusts nothing", Pki().serverFile, "", SOAP_SSL_ERROR},
        {"self-signed", Pki().selfSignedFile, Pki().caFile, SOAP_SSL_ERROR},
        {"another host's name", Pki().otherHostFile, Pki().caFile, SOAP_SSL_ERROR},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        auto sim = NewServer(true, c.serverKey);
        ASSERT_TRUE(sim->ok()) << sim->error();
        auto client = NewClient(true, c.clientCa);
        didu__WhoAmIResponse reply;
        EXPECT_EQ(client->WhoAmI(sim->Endpoint(), nullptr, nullptr, reply), c.code);
        // A refused handshake reaches no operation.
        EXPECT_EQ(sim->Calls().size(), c.code == SOAP_OK ? 1u : 0u);
    }
}

// Certificates that chain to the trusted CA but do not name the host the
// client called: the handshake fails and the server never sees a request.
// Names are checked as whole labels (a wildcard only as the whole left-most
// label of a name of three labels or more), addresses only against address
// entries, and the common name only when there are no alternative names.
TEST(Sim, ServerMustNameTheHostCalled)
{
    ASSERT_TRUE(Pki().ok()) << Pki().error();
    struct Case
    {
        const char *cn, *san, *host;
        bool served;
    };
    const Case cases[] = {
        {"x", "IP:127.0.0.1", "127.0.0.1", true},
        {"x", "DNS:localhost", "localhost", true},
        {"localhost", "", "localhost", true},
        {"x", "DNS:127-0-0-1", "127.0.0.1", false},
        {"x", "DNS:local-ost", "localhost", false},
        {"x", "DNS:*", "localhost", false},
        {"*", "", "localhost", false},
        {"x", "DNS:*.0.0.1", "127.0.0.1", false},
        {"x", "DNS:*host", "localhost", false},
        {"x", "DNS:l*", "localhost", false},
        {"127.0.0.1", "DNS:other.invalid", "127.0.0.1", false},
        {"localhost", "DNS:other.invalid", "localhost", false},
        {"x", "DNS:127.0.0.1", "127.0.0.1", false},
        {"x", "IP:127.0.0.1", "localhost", false},
    };
    int stem = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string("CN ") + c.cn + ", SAN " + c.san + ", host " + c.host);
        // A distinct stem per case keeps each generated key file apart; an empty result means
        // generation failed.
        const std::string key = Pki().Server("names" + std::to_string(stem++), c.cn, c.san);
        ASSERT_FALSE(key.empty());
        auto sim = NewServer(true, key);
        ASSERT_TRUE(sim->ok()) << sim->error();
        auto client = NewClient(true, Pki().caFile);
        // The host the client calls is the case's, not always the address the server listens on.
        const std::string endpoint = "https://" + std::string(c.host) + ":" + std::to_string(sim->port()) + "/";
        didu__WhoAmIResponse reply;
        EXPECT_EQ(client->WhoAmI(endpoint.c_str(), nullptr, nullptr, reply), c.served ? SOAP_OK : SOAP_SSL_ERROR);
        EXPECT_EQ(sim->Calls().size(), c.served ? 1u : 0u);
    }
}

TEST(Sim, UnreadableKeyFileIsReported)
{
    // A key file that cannot be read: the server reports a TLS error and never starts its thread.
    Server sim(notify_sim::Tls{"/nonexistent/server.pem"});
    EXPECT_FALSE(sim.ok());
    EXPECT_NE(sim.error().find("TLS"), std::string::npos) << sim.error();
    EXPECT_FALSE(sim.Running());
}

TEST(Sim, CertificatesAreRemovedWithTheirFolder)
{
    std::string dir, key;
    {
        notify_sim::TestPki pki;
        ASSERT_TRUE(pki.ok()) << pki.error();
        dir = pki.dir();
        key = pki.serverFile;
        struct stat st{};
        ASSERT_EQ(stat(key.c_str(), &st), 0);
        // The mask 0077 covers group and other permissions; none may be set on the key file.
        EXPECT_EQ(st.st_mode & 0077, 0u);
    }
    struct stat st{};
    // After the PKI's destructor its folder no longer exists.
    EXPECT_NE(stat(dir.c_str(), &st), 0);
}

}  // namespace
