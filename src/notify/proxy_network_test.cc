// The proxy against a hostile server on loopback: every broken or slow reply
// ends the call with the error that stopped it, requests carry no cookie,
// and text that is not UTF-8 never leaves.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "notify/notify_test_support.h"
#include "soap/client_transport.h"
#include "soap/reader_limits.h"

namespace {

using notify_test::Doc;
using notify_test::Envelope;
using Proxy = vazurar_notificationProxy;
using namespace std::chrono_literals;

// Writes a reply on a connection; false ends it early (the peer went away).
using Reply = std::function<bool(int fd)>;

// Loops because send may accept fewer bytes than asked. MSG_NOSIGNAL makes a write to a client
// that already closed return an error rather than raise SIGPIPE, which would kill the whole test
// binary. Returns false on 0 or -1, which replies use to stop early.
bool SendAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Serves one scripted reply per connection on ADDRESS, keeping every
// request it read. Each connection is bounded in time: a client that hangs
// makes the test fail, not wait.
class HostileServer
{
public:
    // The address must be a dotted IPv4 literal. Port 0 from the zeroed sockaddr lets the kernel
    // choose a free port, and getsockname reads it back. On any failure the constructor returns
    // with endpoint_ empty and no thread, which the tests catch by asserting a non-empty
    // Endpoint().
    HostileServer(const char *address, Reply reply) : reply_(std::move(reply))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        socklen_t length = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &length) != 0)
            return;
        endpoint_ = "http://" + std::string(address) + ":" + std::to_string(ntohs(a.sin_port)) + "/notify";
        thread_ = std::thread([this] { Run(); });
    }
    // Run sees stop_ only between connections, so joining can wait for a reply already running.
    // Those replies are bounded: 10 s to read the request, and 30 s for Drip or Silence. The
    // listening socket is closed only after the thread is gone.
    ~HostileServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
    }
    const char *Endpoint() const { return endpoint_.c_str(); }
    // Returns a copy under the lock, because Run appends from its own thread while the test reads.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(lock_);
        return requests_;
    }

private:
    // Connections are served one at a time. The 50 ms poll timeout lets the loop notice stop_
    // while idle. The request is recorded before the reply runs, so it is counted even when the
    // reply fails or the client gives up.
    void Run()
    {
        while (!stop_)
        {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            std::string request = ReadRequest(c);
            {
                std::lock_guard<std::mutex> lock(lock_);
                requests_.push_back(request);
            }
            reply_(c);
            ::close(c);
        }
    }
    // Headers and a body of Content-Length bytes, within a few seconds.
    static std::string ReadRequest(int c)
    {
        std::string in;
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end)
        {
            // Done once the headers have ended and the body has arrived. For example, with
            // "\r\n\r\n" at offset 100 and Content-Length 50, it waits for 154 bytes. Without that
            // header the body counts as 0 and reading stops at the blank line. 16 is the length of
            // "Content-Length: ", and stoul stops at the following "\r".
            const size_t head = in.find("\r\n\r\n");
            if (head != std::string::npos)
            {
                const size_t at = in.find("Content-Length: ");
                const size_t body = at == std::string::npos ? 0 : std::stoul(in.substr(at + 16));
                if (in.size() >= head + 4 + body)
                    break;
            }
            // The 100 ms poll rechecks the 10 s deadline. recv returning 0 (client closed) or an
            // error ends reading with what arrived.
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buf[65536];
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            in.append(buf, static_cast<size_t>(n));
        }
        return in;
    }

    // Listening socket, -1 until the constructor creates it.
    int fd_ = -1;
    std::string endpoint_;
    Reply reply_;
    // Written by the destructor's thread and read by Run's thread.
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// Each line in HEADERS must end in "\r\n", since the blank line that ends the headers follows
// them. Content-Length comes from the body, so the client expects exactly these bytes.
std::string Http(const std::string &body, const std::string &headers = "")
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
}

// The bytes are moved into the lambda once, and every connection gets the same copy.
Reply Bytes(std::string bytes)
{
    return [bytes = std::move(bytes)](int fd) { return SendAll(fd, bytes); };
}

// Until the client goes away or the bound passes: one byte, then a pause.
Reply Drip(std::string bytes, std::chrono::milliseconds pause)
{
    // Sends one byte per call, then pauses. At 400 ms a byte, a reply of a few hundred bytes would
    // take minutes, so the client's short timeouts end the call first. The 30 s bound stops the
    // server if the client lingers.
    return [bytes = std::move(bytes), pause](int fd) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        for (size_t i = 0; i < bytes.size() && std::chrono::steady_clock::now() < end; ++i)
        {
            if (!SendAll(fd, bytes.substr(i, 1)))
                return false;
            std::this_thread::sleep_for(pause);
        }
        return true;
    };
}

// Reads nothing back and waits for the client to leave (bounded).
Reply Silence()
{
    // Returns when the client sends more or closes its end, or after 30 s, having written nothing.
    return [](int fd) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 30000);
        return true;
    };
}

// Reply fields of WhoAmI. The identification "me" is what the first test checks on success.
const char kBody[] = "<didu:result><agentdata:status>1</agentdata:status></didu:result>"
                     "<didu:identification>me</didu:identification>";
const std::string kGood = Envelope(Doc("WhoAmIResponse", kBody));

// COUNT attributes a0="1", a1="1", … on the reply element; the first test expects 40000 of them to
// be refused with SOAP_OCCURS.
std::string ManyAttributes(size_t count)
{
    std::string attributes;
    for (size_t i = 0; i < count; ++i)
        attributes += " a" + std::to_string(i) + "=\"1\"";
    return Envelope(Doc("WhoAmIResponse", kBody, attributes));
}

// COUNT namespace declarations such as xmlns:p0="urn:0" on the reply element.
std::string ManyDeclarations(size_t count)
{
    std::string attributes;
    for (size_t i = 0; i < count; ++i)
        attributes += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
    return Envelope(Doc("WhoAmIResponse", kBody, attributes));
}

// TEXT goes into faultstring unescaped.
std::string Fault(const std::string &text)
{
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
           "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>" +
           text + "</faultstring></SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// A proxy whose waits are short, so slow replies end soon.
std::unique_ptr<Proxy> Client()
{
    // Timeouts are in seconds, much shorter than the defaults, so the slow cases finish within a
    // few seconds each.
    auto proxy = std::make_unique<Proxy>();
    proxy->connect_timeout = 5;
    proxy->recv_timeout = proxy->send_timeout = 2;
    proxy->transfer_timeout = 3;
    return proxy;
}

TEST(ProxyNetwork, EveryBrokenReplyEndsWithTheErrorThatStoppedIt)
{
    // The first half of a good envelope, used to cut replies short.
    const std::string half = kGood.substr(0, kGood.size() / 2);
    // Each case has a reply and the code the call must end with, which must also be left in
    // client->error. Among them: 1 MiB of header with no line end, and a chunk size of 23 hex
    // digits, too large for any 64-bit integer.
    const struct
    {
        const char *what;
        Reply reply;
        int code;
    } cases[] = {
        {"a whole reply", Bytes(Http(kGood)), SOAP_OK},
        {"not XML", Bytes(Http("hello, this is not XML")), SOAP_NO_DATA},
        {"an HTML page", Bytes(Http("<html><body>busy</body></html>")), SOAP_TAG_MISMATCH},
        {"an empty body", Bytes(Http("")), SOAP_NO_DATA},
        {"no body and no length", Bytes("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n"), SOAP_NO_DATA},
        {"cut by its Content-Length",
         Bytes("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(kGood.size()) +
               "\r\n\r\n" + half),
         SOAP_EOF},
        {"cut while chunked",
         Bytes("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n" +
               [&] {
                   char size[16];
                   // The chunk announces exactly half, and then the connection closes with no
                   // terminating zero-size chunk.
                   std::snprintf(size, sizeof size, "%zx\r\n", half.size());
                   return std::string(size);
               }() +
               half + "\r\n"),
         SOAP_EOF},
        {"a chunk size past every integer",
         Bytes("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n"
               "fffffffffffffffffffffff\r\n" + kGood + "\r\n0\r\n\r\n"),
         SOAP_NO_DATA},
        {"a header line that never ends", Bytes("HTTP/1.1 200 OK\r\nX-Flood: " + std::string(1 << 20, 'x')), SOAP_NO_DATA},
        {"another reply element", Bytes(Http(Envelope(Doc("GetChallengeResponse", "")))), SOAP_TAG_MISMATCH},
        {"an empty Body", Bytes(Http(Envelope(""))), SOAP_NO_TAG},
        // The reply element is missing and the fault in its place cannot be read.
        {"a fault too long to read", Bytes(Http(Fault(std::string(soap_limits::kMaxTextLength + 1, 'f')))),
         SOAP_TAG_MISMATCH},
        {"a fault", Bytes(Http(Fault("refused"))), SOAP_SVR_FAULT},
        {"one tag with many attributes", Bytes(Http(ManyAttributes(40000))), SOAP_OCCURS},
        {"one tag with many namespaces", Bytes(Http(ManyDeclarations(100000))), SOAP_OCCURS},
        {"a reply that drips in", Drip(Http(kGood), 400ms), SOAP_EOF},
        {"no reply at all", Silence(), SOAP_EOF},
    };
    // A fresh server and client per case, so no connection, cookie or error state carries over.
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        HostileServer server("127.0.0.1", c.reply);
        ASSERT_NE(*server.Endpoint(), '\0');
        auto client = Client();
        didu__WhoAmIResponse reply;
        const int rc = client->WhoAmI(server.Endpoint(), nullptr, nullptr, reply);
        EXPECT_EQ(rc, c.code);
        EXPECT_EQ(rc, client->error);
        // The reply must hold the identification exactly when the call reports success.
        EXPECT_EQ(reply.identification == "me", rc == SOAP_OK);
    }
}

TEST(ProxyNetwork, DefaultBoundsEndEveryCall)
{
    Proxy proxy;
    EXPECT_EQ(proxy.connect_timeout, soap_client::kConnectTimeout);
    EXPECT_EQ(proxy.recv_timeout, soap_client::kSocketTimeout);
    EXPECT_EQ(proxy.send_timeout, soap_client::kSocketTimeout);
    EXPECT_EQ(proxy.transfer_timeout, soap_client::kTransferTimeout);
    // reset() must restore the default transfer bound, not keep the value set here.
    proxy.transfer_timeout = 1;
    proxy.reset();
    EXPECT_EQ(proxy.transfer_timeout, soap_client::kTransferTimeout);
}

// Cookies that one server sets, for itself or planted for another host,
// never go out: not to the same host, not to another.
TEST(ProxyNetwork, RequestsCarryNoCookie)
{
    // A cookie for the server's own host, one that names the other host's address as its domain,
    // and an old-style $Version cookie with a wide domain.
    const std::string setCookies =
        "Set-Cookie: session=one; Path=/\r\n"
        "Set-Cookie: planted=two; Domain=127.0.0.2; Path=/\r\n"
        "Set-Cookie: $Version=1; wide=three; Domain=.0.0.2; Path=/\r\n";
    HostileServer first("127.0.0.1", Bytes(Http(kGood, setCookies)));
    HostileServer second("127.0.0.2", Bytes(Http(kGood, setCookies)));
    auto client = Client();
    didu__WhoAmIResponse reply;
    // The hosts alternate twice, so each server gets a second request after both have set their
    // cookies.
    for (const char *endpoint : {first.Endpoint(), second.Endpoint(), first.Endpoint(), second.Endpoint()})
        ASSERT_EQ(client->WhoAmI(endpoint, nullptr, nullptr, reply), SOAP_OK) << endpoint;
    for (HostileServer *server : {&first, &second})
    {
        const auto requests = server->Requests();
        EXPECT_EQ(requests.size(), 2u);
        for (const std::string &request : requests)
            EXPECT_EQ(request.find("\nCookie"), std::string::npos) << request;
    }
}

TEST(ProxyNetwork, TextThatIsNotUtf8IsRefusedBeforeSending)
{
    // Answers every request with an empty reply of the operation used below.
    HostileServer server("127.0.0.1", Bytes(Http(Envelope(Doc("UpdateJobStatusXmlResponse", "")))));
    // Cases, in order after Latin-1: an overlong encoding of '/', the encoded surrogate U+D800,
    // the code point U+110000, and a three-byte sequence missing its last byte.
    const struct
    {
        const char *what;
        std::string text;
        bool valid;
    } cases[] = {
        {"ASCII", "plain", true},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"a stray continuation byte", "a\x80z", false},
        {"Latin-1", "caf\xE9", false},
        {"an overlong form", "\xC0\xAF", false},
        {"a surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut at the end", "\xE2\x82", false},
    };
    // Counts the valid cases. Comparing it with the server's request count after each case shows
    // that invalid text produced no request at all.
    size_t sent = 0;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        auto client = Client();
        didu__UpdateJobStatusXmlResponse reply;
        const int rc = client->UpdateJobStatusXml(server.Endpoint(), nullptr, "job", "status", c.text, reply);
        if (c.valid)
        {
            ++sent;
            EXPECT_NE(rc, SOAP_UTF_ERROR);
        }
        else
        {
            EXPECT_EQ(rc, SOAP_UTF_ERROR);
            // soap_fault_string() may be null, so an empty string stands in before searching for
            // "UTF-8".
            EXPECT_NE(std::string(client->soap_fault_string() ? client->soap_fault_string() : "").find("UTF-8"),
                      std::string::npos);
        }
        EXPECT_EQ(server.Requests().size(), sent);
    }
}

}  // namespace
