/*
 * Runs a scripted notification SOAP server on a loopback port so tests can see exactly what a
 * client sent and control what it gets back. Server binds an ephemeral port and runs one thread
 * that accepts one connection at a time. Service hooks gSOAP's receive and header callbacks to
 * capture the raw bytes and headers. Each operation records a Call, with a ParsedRequest re-read
 * from the body, then answers by the Script set for its Op: a filled reply, a fault, raw bytes or
 * a dropped connection, possibly after a delay. Scripts, fills, recorded calls, the connection
 * count and the stop flag share mutex_, and changed_ wakes Sleep and WaitForCalls.
 */
#include "tools/notify-sim/notify_sim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sstream>
#include <strings.h>

#include "diduvazurar_notificationProxy.h"
#include "diduvazurar_notificationService.h"
#include "schema/data_limits.h"

namespace notify_sim {

namespace {

// The operations whose request Body is empty: only the SOAPAction names them.
#define NOTIFY_SIM_EMPTY_OPERATIONS(X) X(WhoAmI) X(StartRegistration) X(GetAMPServers) X(GetChallenge) X(GetUpdatedVaultSettings)

// The namespace prefixes bound on the envelope, so a hand-written body passed to SoapHttpReply can
// use the SOAP-ENV, didu, agentdata, xsi and xsd prefixes.
const char kNamespaces[] =
    " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:didu=\"urn:vazurar-notification\" xmlns:agentdata=\"urn:agent-management-data-structures\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";

// Returns the offset just after the first blank line that ends the HTTP headers. With no blank
// line it returns raw.size(), so Body() yields an empty string.
std::string::size_type BodyStart(const std::string &raw)
{
    const auto end = raw.find("\r\n\r\n");
    return end == std::string::npos ? raw.size() : end + 4;
}

}  // namespace

// Has one case for each operation in DIDU_OPERATIONS; Op::None and any other value give an empty
// string.
const char *OpName(Op op)
{
    switch (op)
    {
#define NOTIFY_SIM_NAME(Name) \
    case Op::Name:            \
        return #Name;
        DIDU_OPERATIONS(NOTIFY_SIM_NAME)
#undef NOTIFY_SIM_NAME
    case Op::None:
        break;
    }
    return "";
}

// sender picks a sender fault over a receiver fault. An empty subcode later selects the form
// without a subcode. soap12 makes Answer switch to SOAP 1.2 for this one reply.
Script Script::Fault(bool sender, std::string text, std::string subcode, std::string detail, bool soap12)
{
    Script s;
    s.kind = Kind::Fault;
    s.sender = sender;
    s.faultString = std::move(text);
    s.subcode = std::move(subcode);
    s.detail = std::move(detail);
    s.soap12 = soap12;
    return s;
}

// The connection is dropped without any answer.
Script Script::Closing()
{
    Script s;
    s.kind = Kind::Close;
    return s;
}

// The bytes are sent exactly as given, with no HTTP or SOAP framing added, and the connection is
// then dropped.
Script Script::Bytes(std::string raw)
{
    Script s;
    s.kind = Kind::Raw;
    s.raw = std::move(raw);
    return s;
}

// Only the delay is set; the kind stays whatever Script() starts with.
Script Script::Delayed(std::chrono::milliseconds delay)
{
    Script s;
    s.delay = delay;
    return s;
}

// Content-Length is the byte count of body, and Connection: close tells the client not to reuse
// the socket.
std::string HttpReply(const std::string &status, const std::string &contentType, const std::string &body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Wraps body in an XML declaration, an Envelope that carries kNamespaces, and a Body, all sent
// with status 200.
std::string SoapHttpReply(const std::string &body)
{
    return HttpReply("200 OK", "text/xml; charset=utf-8",
                     std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope") + kNamespaces +
                         "><SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

// ---------------------------------------------------------------------------

// UTF-8 text as the server reads it, so a request shows what the wire said.
ParsedRequest::ParsedRequest(Op op, const std::string &body)
    : op_(op), ctx_(new vazurar_notificationProxy(SOAP_C_UTFSTRING))
{
    // The context reads from this local stream, so ctx_->is is reset to nullptr on every return
    // path.
    std::istringstream in(body);
    ctx_->is = &in;
    // If any opening step fails, its gSOAP error is kept and request_ stays null.
    if (soap_begin_recv(ctx_) || soap_envelope_begin_in(ctx_) || soap_recv_header(ctx_) || soap_body_begin_in(ctx_))
    {
        error_ = ctx_->error;
        ctx_->is = nullptr;
        return;
    }
    // An empty Body leaves the request reset, as the service's reader does.
    const bool empty = soap_peek_element(ctx_) != SOAP_OK;
    // A failed peek only means the Body is empty, so its error code is cleared to keep it from
    // being reported as a read failure.
    ctx_->error = SOAP_OK;
    switch (op)
    {
// The request is allocated in ctx_ and so lives as long as the context. It is read only when the
// Body is not empty. A failed read that left an error set turns request_ null.
#define NOTIFY_SIM_READ(Name)                                                            \
    case Op::Name:                                                                       \
    {                                                                                    \
        didu__##Name *request = soap_new_didu__##Name(ctx_);                             \
        if (request && !empty && !soap_get_didu__##Name(ctx_, request, "didu:" #Name, nullptr) && ctx_->error) \
            request = nullptr;                                                           \
        request_ = request;                                                              \
        break;                                                                           \
    }
        DIDU_OPERATIONS(NOTIFY_SIM_READ)
#undef NOTIFY_SIM_READ
    case Op::None:
        break;
    }
    // A missing request or a failing closing step sets error_, and SOAP_ERR is used when the
    // context holds no code.
    if (!request_ || soap_body_end_in(ctx_) || soap_envelope_end_in(ctx_) || soap_end_recv(ctx_))
        error_ = ctx_->error ? ctx_->error : SOAP_ERR;
    ctx_->is = nullptr;
}

ParsedRequest::~ParsedRequest()
{
    // ctx_ is deleted as the proxy type it was created as in the constructor.
    delete static_cast<vazurar_notificationProxy *>(ctx_);
}

std::string Call::Header(const std::string &name) const
{
    // The match ignores case and the first one wins; an absent header and an empty one both give
    // "".
    for (const auto &[key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return "";
}

std::string Call::Body() const
{
    return raw.substr(BodyStart(raw));
}

// ---------------------------------------------------------------------------

class Server::Service : public vazurar_notificationService
{
public:
    // The library's frecv and fparsehdr are saved before they are replaced, because the hooks pass
    // every call on to them.
    explicit Service(Server &owner) : owner_(owner)
    {
        // A server reads and writes text as UTF-8.
        soap_set_mode(this, SOAP_C_UTFSTRING);
        data_limits::apply(this);
        receive_ = frecv;
        frecv = &Service::Receive;
        parseHeader_ = fparsehdr;
        fparsehdr = &Service::ParseHeader;
    }

    // No copy is made; Run serves every connection on this one object.
    vazurar_notificationService *copy() override { return nullptr; }

    void BeginConnection()
    {
        // The per-connection capture is cleared, and the SOAP version goes back to 1 in case a
        // scripted SOAP 1.2 fault switched it.
        raw_.clear();
        headers_.clear();
        pending_ = false;
        soap_set_version(this, 1);  // a scripted SOAP 1.2 fault changed it
    }

    // A request that no operation answered (an unknown one, one that failed
    // to read) is recorded too.
    void EndConnection()
    {
        // pending_ is still true only when dispatch ran and no Answer recorded the call.
        if (pending_)
        {
            current_.raw = std::move(raw_);
            owner_.Record(std::move(current_));
        }
        pending_ = false;
        raw_.clear();
    }

    int dispatch() override
    {
        // A fresh Call takes the SOAPAction and the headers captured during this request; headers_
        // is cleared after the move so the next request starts empty.
        current_ = Call();
        current_.action = action ? action : "";
        current_.headers = std::move(headers_);
        headers_.clear();
        pending_ = true;
        if (soap_peek_element(this) == SOAP_OK)
        {
            current_.element = tag;
            return vazurar_notificationService::dispatch();
        }
        // The generated dispatch knows requests by their element only; the
        // five without input have none.
        error = SOAP_OK;
        const std::string act = current_.action;
// The SOAPAction must equal "urn:vazurar-notification/" followed by the operation name exactly. An
// unmatched request returns SOAP_NO_METHOD with pending_ still set, so EndConnection records it.
#define NOTIFY_SIM_ROUTE(Name)                                                                                   \
    if (act == "urn:vazurar-notification/" #Name)                                                                \
        return ServeEmpty<didu__##Name##Response>("didu:" #Name "Response",                                      \
                                                  [this](didu__##Name##Response &r) { return Name(nullptr, r); });
        NOTIFY_SIM_EMPTY_OPERATIONS(NOTIFY_SIM_ROUTE)
#undef NOTIFY_SIM_ROUTE
        return error = SOAP_NO_METHOD;
    }

    // Every operation ignores its decoded arguments and goes to Answer, which re-reads the request
    // from the recorded bytes instead.
    int WhoAmI(void *, didu__WhoAmIResponse &r) override { return Answer(r); }
    int StartRegistration(void *, didu__StartRegistrationResponse &r) override { return Answer(r); }
    int UploadSystemInfo(const agentdata__SystemInfo &, didu__UploadSystemInfoResponse &r) override { return Answer(r); }
    int UpdateJobStatusXml(const std::string &, const std::string &, const std::string &,
                           didu__UpdateJobStatusXmlResponse &r) override
    {
        return Answer(r);
    }
    int UpdateJobStatus(const std::string &, const std::string &, const agentdata__JobStatus &,
                        didu__UpdateJobStatusResponse &r) override
    {
        return Answer(r);
    }
    int UploadJobEvent(const agentdata__JobEvent &, didu__UploadJobEventResponse &r) override { return Answer(r); }
    int UploadAutoUpgradeEvent(const agentdata__AutoUpgradeEvent &, didu__UploadAutoUpgradeEventResponse &r) override
    {
        return Answer(r);
    }
    int UploadJobList(const agentdata__JobInfoList &, didu__UploadJobListResponse &r) override { return Answer(r); }
    int UploadFeatureOptions(const agentdata__NamedListArray &, didu__UploadFeatureOptionsResponse &r) override
    {
        return Answer(r);
    }
    int UploadJobTypes(const agentdata__JobTypeList &, didu__UploadJobTypesResponse &r) override { return Answer(r); }
    int GetAMPServers(void *, didu__GetAMPServersResponse &r) override { return Answer(r); }
    int RegisterByUser(const didu__UserAgentRegistration &, didu__RegisterByUserResponse &r) override
    {
        return Answer(r);
    }
    int DeleteAgentRegistration(const std::string &, const xsd__base64Binary &, const xsd__base64Binary &,
                                didu__DeleteAgentRegistrationResponse &r) override
    {
        return Answer(r);
    }
    int GetChallenge(void *, didu__GetChallengeResponse &r) override { return Answer(r); }
    int setAPIVersions(std::vector<agentdata__Pair>, didu__setAPIVersionsResponse &r) override { return Answer(r); }
    int APIVersion(const std::string &, unsigned long, didu__APIVersionResponse &r) override { return Answer(r); }
    int ResolveAPIVersion(const std::string &, unsigned long, didu__ResolveAPIVersionResponse &r) override
    {
        return Answer(r);
    }
    int UploadDatasetSummary(const agentdata__DatasetSummaryList &, didu__UploadDatasetSummaryResponse &r) override
    {
        return Answer(r);
    }
    int UploadDatasetFolders(const agentdata__DatasetSummaryFoldersList &, didu__UploadDatasetFoldersResponse &r) override
    {
        return Answer(r);
    }
    int SetOnlineStatus(const agentdata__AgentOnlineStatus &, didu__SetOnlineStatusResponse &r) override
    {
        return Answer(r);
    }
    int CheckForUpdate(agentdata__SystemInfo *, didu__CheckForUpdateResponse &r) override { return Answer(r); }
    int UploadPrivateAgentData(const agentdata__CustomObject &, didu__UploadPrivateAgentDataResponse &r) override
    {
        return Answer(r);
    }
    int UploadvCenterInventory(const agentdata__VCenterObjectList &, didu__UploadvCenterInventoryResponse &r) override
    {
        return Answer(r);
    }
    int UploadSafesetInfoForVMs(std::vector<agentdata__DiduVirtualMachineSafesetInfo>,
                                didu__UploadSafesetInfoForVMsResponse &r) override
    {
        return Answer(r);
    }
    int CheckForAutoUpgrade(const agentdata__CheckForAutoUpgradeRequest &, didu__CheckForAutoUpgradeResponse &r) override
    {
        return Answer(r);
    }
    int GetUpdatedVaultSettings(void *, didu__GetUpdatedVaultSettingsResponse &r) override { return Answer(r); }
    int UpdateAgentCertificate(const agentdata__UpdateAgentCertificateRequest &,
                               didu__UpdateAgentCertificateResponse &r) override
    {
        return Answer(r);
    }
    int Junk(const agentdata__Junk &, didu__JunkResponse &r) override { return Answer(r); }

private:
    // Each chunk the library reads is appended, so raw_ holds the whole request, HTTP headers
    // included.
    static size_t Receive(struct soap *ctx, char *buffer, size_t length)
    {
        auto *self = static_cast<Service *>(ctx);
        const size_t n = self->receive_(ctx, buffer, length);
        self->raw_.append(buffer, n);
        return n;
    }

    static int ParseHeader(struct soap *ctx, const char *key, const char *value)
    {
        auto *self = static_cast<Service *>(ctx);
        // A null key or value is stored as an empty string.
        self->headers_.emplace_back(key ? key : "", value ? value : "");
        return self->parseHeader_(ctx, key, value);
    }

    // The request has been read: record it, then answer as scripted.
    template <class R>
    int Answer(R &response)
    {
        // OpOf maps the response type to its operation.
        const Op op = OpOf<R>::value;
        current_.op = op;
        // raw_ is cleared after the move so the next request on this connection starts empty.
        current_.raw = std::move(raw_);
        raw_.clear();
        current_.parsed = std::make_shared<const ParsedRequest>(op, current_.Body());
        pending_ = false;
        // The call is recorded before any delay or fault, so a test sees it even when the reply is
        // held back or dropped.
        owner_.Record(current_);

        const Script script = owner_.ScriptFor(op);
        // Sleep returns false when the server is stopping, and the request is then dropped instead
        // of answered.
        if (script.delay.count() > 0 && !owner_.Sleep(script.delay))
            return Abandon();
        switch (script.kind)
        {
        case Script::Kind::Reply:
            // With no fill registered for op, the response goes out as the generated service
            // prepared it.
            owner_.Fill(op, &response);
            return SOAP_OK;
        case Script::Kind::Fault:
        {
            if (script.soap12)
                soap_set_version(this, 2);
            const char *detail = script.detail.empty() ? nullptr : script.detail.c_str();
            if (script.subcode.empty())
                return script.sender ? soap_senderfault(script.faultString.c_str(), detail)
                                     : soap_receiverfault(script.faultString.c_str(), detail);
            return script.sender ? soap_senderfault(script.subcode.c_str(), script.faultString.c_str(), detail)
                                 : soap_receiverfault(script.subcode.c_str(), script.faultString.c_str(), detail);
        }
        case Script::Kind::Raw:
            if (!script.raw.empty())
                (void)fsend(this, script.raw.data(), script.raw.size());
            return Abandon();
        case Script::Kind::Close:
            return Abandon();
        }
        return Abandon();
    }

    // No answer: the connection is closed by the server loop.
    int Abandon()
    {
        // Clearing keep_alive ends the connection after this request, and SOAP_STOP ends serve()
        // without a reply.
        keep_alive = 0;
        return SOAP_STOP;
    }

    // What the generated serve functions do after the operation, for the
    // requests whose Body is empty.
    template <class R, class F>
    int ServeEmpty(const char *tag, F operation)
    {
        // The response starts from its default values; the input is then finished before the
        // operation runs.
        R response;
        response.soap_default(this);
        if (soap_body_end_in(this) || soap_envelope_end_in(this) || soap_end_recv(this))
            return error;
        error = operation(response);
        if (error)
            return error;
        encodingStyle = nullptr;
        soap_serializeheader(this);
        response.soap_serialize(this);
        if (soap_begin_count(this))
            return error;
        // With SOAP_IO_LENGTH the message is first rendered in counting mode to learn its length,
        // then rendered again to send it.
        if ((mode & SOAP_IO_LENGTH) &&
            (soap_envelope_begin_out(this) || soap_putheader(this) || soap_body_begin_out(this) ||
             response.soap_put(this, tag, "") || soap_body_end_out(this) || soap_envelope_end_out(this)))
            return error;
        if (soap_end_count(this) || soap_response(this, SOAP_OK) || soap_envelope_begin_out(this) ||
            soap_putheader(this) || soap_body_begin_out(this) || response.soap_put(this, tag, "") ||
            soap_body_end_out(this) || soap_envelope_end_out(this) || soap_end_send(this))
            return error;
        return soap_closesock(this);
    }

    Server &owner_;
    // The library's own receive and header callbacks, which the hooks call through to.
    size_t (*receive_)(struct soap *, char *, size_t) = nullptr;
    int (*parseHeader_)(struct soap *, const char *, const char *) = nullptr;
    // raw_ holds the bytes of the current request, and headers_ holds its headers until dispatch
    // moves them into current_.
    std::string raw_;
    std::vector<std::pair<std::string, std::string>> headers_;
    Call current_;
    // pending_ is true from dispatch until Answer records the call.
    bool pending_ = false;
};

// ---------------------------------------------------------------------------

Server::Server(Limits limits)
{
    Start(nullptr, limits);
}

Server::Server(const Tls &tls, Limits limits)
{
    Start(&tls, limits);
}

Server::~Server()
{
    Stop();
}

void Server::Start(const Tls *tls, const Limits &limits)
{
    // SIGPIPE is ignored for the whole process, so writing to a peer that has closed returns an
    // error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    limits_ = limits;
    tls_ = tls != nullptr;
    service_ = std::make_unique<Service>(*this);
    Service &s = *service_;
    s.recv_timeout = s.send_timeout = limits.socketTimeoutSeconds;
    s.accept_timeout = limits.socketTimeoutSeconds;
    // The key file is used for the server side, and clients are not asked for certificates.
    if (tls && soap_ssl_server_context(&s, SOAP_SSL_NO_AUTHENTICATION, tls->keyFile.c_str(), nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr))
    {
        error_ = "TLS set-up failed: " + std::to_string(s.error);
        return;
    }
    // Port 0 lets the system pick a free port with a backlog of 16, and getsockname then reports
    // which port was chosen.
    if (!soap_valid_socket(soap_bind(&s, "127.0.0.1", 0, 16)))
    {
        error_ = "bind failed: " + std::to_string(s.error);
        return;
    }
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(s.master, reinterpret_cast<sockaddr *>(&address), &size) != 0)
    {
        error_ = "getsockname failed";
        return;
    }
    port_ = ntohs(address.sin_port);
    endpoint_ = std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
    // Stop writes to this eventfd to wake the poll in Run.
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0)
    {
        error_ = "eventfd failed";
        return;
    }
    // ok_ is set, and the thread started, only when every step succeeded; otherwise error_ names
    // the step that failed.
    running_ = true;
    ok_ = true;
    thread_ = std::thread(&Server::Run, this);
}

void Server::Run()
{
    Service &s = *service_;
    auto last = std::chrono::steady_clock::now();
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_ || connections_ >= limits_.maxConnections)
                break;
        }
        // Idle time runs from the end of the last connection, and poll waits only for what
        // remains. With an idle limit of 5000 ms and 1200 ms gone, poll waits 3800 ms.
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - last);
        if (idle >= limits_.idle)
            break;
        pollfd fds[2] = {{s.master, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>((limits_.idle - idle).count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll error or a readable eventfd ends the loop.
        if (ready < 0 || fds[1].revents)
            break;
        if (ready == 0 || !(fds[0].revents & POLLIN))
            continue;
        if (!soap_valid_socket(soap_accept(&s)))
            continue;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A connection is counted once accepted, even when its TLS handshake then fails.
            ++connections_;
        }
        last = std::chrono::steady_clock::now();
        s.BeginConnection();
        if (!tls_ || soap_ssl_accept(&s) == SOAP_OK)
            (void)s.serve();
        // The call is recorded first, then the socket is closed and the library's per-request
        // memory freed, before the next accept.
        s.EndConnection();
        soap_force_closesock(&s);
        s.destroy();
        last = std::chrono::steady_clock::now();
    }
    // A stopped server refuses connections instead of leaving them waiting.
    if (soap_valid_socket(s.master))
    {
        ::close(s.master);
        s.master = SOAP_INVALID_SOCKET;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Waiters on changed_ can then see that the thread has ended.
    running_ = false;
    changed_.notify_all();
}

void Server::Stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Notifying here wakes a Sleep in the server thread, so a delayed answer is cut short.
        stopping_ = true;
        changed_.notify_all();
    }
    if (wake_ >= 0)
    {
        // Writing a nonzero count makes the eventfd readable, which ends the poll in Run.
        const uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
    }
    if (thread_.joinable())
        thread_.join();
    if (wake_ >= 0)
        close(wake_);
    // With wake_ at -1 and the thread already joined, a second Stop does nothing more.
    wake_ = -1;
    service_.reset();
}

bool Server::Running() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

void Server::SetScript(Op op, Script script)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces any earlier script for op.
    scripts_[op] = std::move(script);
}

Script Server::ScriptFor(Op op)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = scripts_.find(op);
    // Returns a copy, and a default Script() when op has none.
    return it == scripts_.end() ? Script() : it->second;
}

void Server::Fill(Op op, void *reply)
{
    // The function is copied out so that it runs without mutex_ held.
    std::function<void(void *)> fill;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = fills_.find(op);
        if (it != fills_.end())
            fill = it->second;
    }
    if (fill)
        fill(reply);
}

void Server::Record(Call call)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
    // The notify wakes WaitForCalls.
    changed_.notify_all();
}

bool Server::Sleep(std::chrono::milliseconds delay)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The delay is capped at kMaxDelay. The wait returns false when stopping_ turns true during
    // it.
    return !changed_.wait_for(lock, std::min(delay, kMaxDelay), [this] { return stopping_; });
}

std::vector<Call> Server::Calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<Call> Server::WaitForCalls(std::size_t n, std::chrono::milliseconds bound) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // When bound runs out, this returns whatever calls have been recorded, possibly fewer than n.
    changed_.wait_for(lock, bound, [&] { return calls_.size() >= n; });
    return calls_;
}

int Server::Connections() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connections_;
}

}  // namespace notify_sim
