#pragma once
// A stand-in for the management server, for tests only: a notification
// service on 127.0.0.1 built on the generated service class, so requests are
// read and replies written by the code generated from the same service
// definition as the client proxy. Each operation answers as scripted by the
// test (a reply, a fault, a delay, a closed connection or raw bytes), and
// every call is recorded.
//
//   notify_sim::Server sim;                       // HTTP; Server(tls) for HTTPS
//   sim.OnReply<didu__WhoAmIResponse>([](auto &r) { r.identification = "me"; });
//   proxy.WhoAmI(sim.Endpoint(), nullptr, nullptr, reply);
//   auto calls = sim.Calls();
//
// Never linked into a deliverable. Every wait is bounded; the server thread
// stops by itself after a number of connections or an idle time, and in the
// destructor. Constructing a server makes the process ignore SIGPIPE: a TLS
// write to a client that went away raises it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "diduH.h"
#include "notify/didu_operations.h"

namespace notify_sim {

// The operations, in the service's order.
enum class Op
{
#define NOTIFY_SIM_ENUM(Name) Name,
    DIDU_OPERATIONS(NOTIFY_SIM_ENUM)
#undef NOTIFY_SIM_ENUM
        None
};

const char *OpName(Op op);

// Op of a request struct or of a reply class.
template <class T>
struct OpOf;
#define NOTIFY_SIM_TRAITS(Name)                                \
    template <>                                                \
    struct OpOf<didu__##Name>                                  \
    {                                                          \
        static constexpr Op value = Op::Name;                  \
    };                                                         \
    template <>                                                \
    struct OpOf<didu__##Name##Response>                        \
    {                                                          \
        static constexpr Op value = Op::Name;                  \
    };
DIDU_OPERATIONS(NOTIFY_SIM_TRAITS)
#undef NOTIFY_SIM_TRAITS

// What the server does after it has read a request of an operation.
struct Script
{
    enum class Kind
    {
        Reply,    // the reply (reset, then filled by the test's OnReply)
        Fault,    // a SOAP fault
        Close,    // close the connection without answering
        Raw,      // write `raw` as it is, then close
    };
    Kind kind = Kind::Reply;
    // Before answering; capped at kMaxDelay, cut short when the server stops.
    std::chrono::milliseconds delay{0};
    // Kind::Fault: sender (client) or receiver (server) fault, SOAP 1.1 or 1.2.
    bool sender = true;
    bool soap12 = false;
    std::string faultString, subcode, detail;
    // Kind::Raw: bytes written to the connection instead of a reply.
    std::string raw;

    static Script Fault(bool sender, std::string text, std::string subcode = "", std::string detail = "",
                        bool soap12 = false);
    static Script Closing();
    static Script Bytes(std::string raw);
    static Script Delayed(std::chrono::milliseconds delay);
};

// Raw replies for Script::Bytes.
std::string HttpReply(const std::string &status, const std::string &contentType, const std::string &body);
// A SOAP 1.1 envelope around BODY with the service's namespaces, as HTTP 200.
std::string SoapHttpReply(const std::string &body);

// The request as the generated reader read it, on a context of its own.
class ParsedRequest
{
public:
    ParsedRequest(Op op, const std::string &body);
    ~ParsedRequest();
    ParsedRequest(const ParsedRequest &) = delete;
    ParsedRequest &operator=(const ParsedRequest &) = delete;
    int error() const { return error_; }
    template <class Req>
    const Req *get() const
    {
        return OpOf<Req>::value == op_ && error_ == 0 ? static_cast<const Req *>(request_) : nullptr;
    }

private:
    Op op_;
    struct soap *ctx_;
    void *request_ = nullptr;
    int error_ = 0;
};

// One call as the server saw it.
struct Call
{
    Op op = Op::None;      // the operation that answered, None when none did
    std::string action;    // the SOAPAction, without quotes
    std::string element;   // the Body's first element, empty for an empty Body
    std::vector<std::pair<std::string, std::string>> headers;  // HTTP request headers, in order
    std::string raw;       // the request's bytes as received (after TLS)
    std::shared_ptr<const ParsedRequest> parsed;  // set when an operation answered

    std::string Header(const std::string &name) const;  // first of NAME, case ignored; "" when absent
    std::string Body() const;                            // raw without the HTTP head
    template <class Req>
    const Req *Request() const
    {
        return parsed ? parsed->get<Req>() : nullptr;
    }
};

// TLS settings of an HTTPS server: the PEM file with its key and certificate.
struct Tls
{
    std::string keyFile;
};

struct Limits
{
    std::chrono::milliseconds idle{std::chrono::seconds(20)};  // stop after this long without a connection
    int maxConnections = 1000;
    int socketTimeoutSeconds = 3;  // every read and write of a connection
};

class Server
{
public:
    static constexpr std::chrono::milliseconds kMaxDelay{std::chrono::seconds(5)};

    explicit Server(Limits limits = {});
    explicit Server(const Tls &tls, Limits limits = {});
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // False when binding or the TLS set-up failed (error() tells why).
    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }
    int port() const { return port_; }
    bool tls() const { return tls_; }
    // "http://127.0.0.1:PORT/" or "https://...".
    const char *Endpoint() const { return endpoint_.c_str(); }

    void SetScript(Op op, Script script);
    template <class R>
    void OnReply(std::function<void(R &)> fill)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fills_[OpOf<R>::value] = [fill](void *reply) { fill(*static_cast<R *>(reply)); };
    }
    template <class R, class F>
    void OnReply(F fill)
    {
        OnReply<R>(std::function<void(R &)>(std::move(fill)));
    }

    std::vector<Call> Calls() const;
    // Waits until N calls were recorded or the bound passed; the calls so far.
    std::vector<Call> WaitForCalls(std::size_t n, std::chrono::milliseconds bound = std::chrono::seconds(20)) const;
    int Connections() const;
    // Stops serving (also done by the destructor); waits for the thread.
    void Stop();
    bool Running() const;

    class Service;  // the generated service with the simulator's answers

private:
    void Start(const Tls *tls, const Limits &limits);
    void Run();
    friend class Service;
    Script ScriptFor(Op op);
    void Fill(Op op, void *reply);
    void Record(Call call);
    bool Sleep(std::chrono::milliseconds delay);

    std::unique_ptr<Service> service_;
    std::thread thread_;
    int wake_ = -1;
    bool ok_ = false, tls_ = false;
    std::string error_, endpoint_;
    int port_ = 0;
    Limits limits_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false, running_ = false;
    int connections_ = 0;
    std::map<Op, Script> scripts_;
    std::map<Op, std::function<void(void *)>> fills_;
    std::vector<Call> calls_;
};

}  // namespace notify_sim
