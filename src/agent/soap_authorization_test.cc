// The authorisation of SOAP requests against a real loopback service and
// client (the test service authprobe.gsoap.h), over HTTP and HTTPS.
#include "agent/soap_authorization.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <stdsoap2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent/agent_info.h"
#include "authprobeauthprobeProxy.h"
// The generated default operation does not use its parameters.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "authprobeauthprobeService.h"
#pragma GCC diagnostic pop
#include "platform/client/testutil_test.h"
#include "platform/trace/trace_capture_test.h"
#include "platform/vault/tls.h"
#include "soap/client_transport.h"

namespace {

using zoze::AgentInfo;
using zoze::SessionCookiePeers;

// Certificates for one test: a CA, the server's (127.0.0.1), a client's.
struct Pki {
  clienttest::TempDir dir;
  std::string ca, serverBundle, clientBundle;
  Pki() {
    std::string error;
    EXPECT_TRUE(vaultnet::MakeTestPki(dir.path(), &error)) << error;
    ca = dir / "ca.pem";
    // gSOAP takes the key and the certificate from one file.
    serverBundle = dir / "server-bundle.pem";
    clienttest::WriteFile(serverBundle, clienttest::ReadFile(dir / "server.key") + clienttest::ReadFile(dir / "server.pem"));
    clientBundle = dir / "client-bundle.pem";
    clienttest::WriteFile(clientBundle, clienttest::ReadFile(dir / "client.key") + clienttest::ReadFile(dir / "client.pem"));
  }
};

// The service on 127.0.0.1, port 0, served by a thread: each request is
// answered only when the authorisation lets it through.
class ProbeService : public authprobe::authprobeService {
 public:
  std::vector<bool> verdicts;  // one per request, read after Stop
  int Probe(const std::string& request, std::string* reply) override {
    const bool ok = AgentInfo::IsConnectionAuthorized(this);
    verdicts.push_back(ok);
    if (!ok) return soap_senderfault("not authorised", nullptr);
    *reply = "served " + request;
    return SOAP_OK;
  }
};

class Server {
 public:
  explicit Server(const Pki* pki) : tls_(pki != nullptr) {
    service_.accept_timeout = -100000;  // 0.1 s, so that Stop is quick
    service_.recv_timeout = 30;  // safety nets: a busy machine may be slow
    service_.send_timeout = 30;
    service_.bind_flags = SO_REUSEADDR;
    if (pki != nullptr) {
      EXPECT_EQ(soap_ssl_server_context(&service_, SOAP_SSL_DEFAULT, pki->serverBundle.c_str(), nullptr,
                                        pki->ca.c_str(), nullptr, nullptr, nullptr, "authprobe"),
                SOAP_OK);
      // Client certificates are asked for and verified, not required.
      SSL_CTX_set_verify(service_.ctx, SSL_VERIFY_PEER, nullptr);
    }
    EXPECT_TRUE(soap_valid_socket(service_.bind("127.0.0.1", 0, 10)));
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(service_.master, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~Server() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::string Endpoint() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
  }
  const std::vector<bool>& Verdicts() const { return service_.verdicts; }

 private:
  void Run() {
    while (!stop_) {
      if (!soap_valid_socket(service_.accept())) continue;
      if (!tls_ || service_.ssl_accept() == SOAP_OK) service_.serve();
      service_.destroy();
    }
  }
  bool tls_;
  ProbeService service_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A client that keeps its cookies between calls and records every
// Set-Cookie header of the replies.
class Client : public authprobe::authprobeProxy {
 public:
  Client(const std::string& endpoint, const Pki* pki, bool withCertificate) {
    endpoint_ = endpoint;
    soap_endpoint = endpoint_.c_str();
    recv_timeout = 30;
    send_timeout = 30;
    connect_timeout = 30;
    if (pki != nullptr) {
      EXPECT_EQ(soap_client::use_tls(this, pki->ca.c_str(), withCertificate ? pki->clientBundle.c_str() : nullptr),
                SOAP_OK);
    }
    user = this;
    parseHeader_ = fparsehdr;
    fparsehdr = [](struct soap* s, const char* key, const char* value) {
      auto* self = static_cast<Client*>(s->user);
      if (strcasecmp(key, "Set-Cookie") == 0) self->setCookies.emplace_back(value);
      return self->parseHeader_(s, key, value);
    };
  }
  // true when served.
  bool Call() {
    setCookies.clear();
    std::string reply;
    const int rc = Probe("x", &reply);
    destroy();
    return rc == SOAP_OK && reply == "served x";
  }
  std::vector<std::string> setCookies;

 private:
  std::string endpoint_;
  int (*parseHeader_)(struct soap*, const char*, const char*);
};

constexpr const char* kCookie = "VAZurarSessionCookie=";

// The value of a Set-Cookie header of the session cookie ("" for another).
std::string CookieValue(const std::string& header) {
  if (header.rfind(kCookie, 0) != 0) return "";
  const std::string rest = header.substr(std::strlen(kCookie));
  return rest.substr(0, rest.find(';'));
}

bool HasAttribute(const std::string& header, const std::string& attribute) {
  return (header + ";").find(";" + attribute + ";") != std::string::npos;
}

// The cookie header a client sends, with a value of the caller's choice.
std::string CookieHeader(const std::string& value) {
  return "Cookie: $Version=1;" + std::string(kCookie) + value + ";$Path=\"/\";$Domain=\"127.0.0.1\"";
}

class SoapAuthorization : public ::testing::Test {
 protected:
  void TearDown() override {
    zoze::SetSessionCookiePeers(std::nullopt);
    zoze::SetSessionClock(nullptr);
  }
};

TEST_F(SoapAuthorization, EndpointGivesTheHostNameAndDomainOrLocal) {
  const struct {
    std::string endpoint;
    bool matches;
    std::string host;
  } cases[] = {
      {"http://h.dom.com:8080/x", true, "h.dom.com"},
      {"https://h.dom.com/a/b", true, "h.dom.com"},  // no port, path of several levels
      {"http://127.0.0.1:5000/", true, "127.0.0.1"},
      {"http://h:81/", true, ".local"},
      {"http://h/x.y/z", true, ".local"},           // a dotted path is no domain
      {"http://h/a:b/c", true, ".local"},
      {"ftp://h.dom.com/x", false, ""},
      {"http://h.dom.com", false, ""},              // no path
      {"http://h.dom.com:80", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    std::string host = "kept";
    EXPECT_EQ(zoze::HostFromEndpoint(c.endpoint, &host), c.matches) << c.endpoint;
    EXPECT_EQ(host, c.matches ? c.host : "kept") << c.endpoint;

    // The check writes the same into the context's host field.
    soap* context = soap_new();
    std::strcpy(context->host, "10.1.2.3");
    std::strncpy(context->endpoint, c.endpoint.c_str(), sizeof context->endpoint - 1);
    EXPECT_FALSE(AgentInfo::IsConnectionAuthorized(context));
    EXPECT_STREQ(context->host, c.matches ? c.host.c_str() : "10.1.2.3") << c.endpoint;
    soap_free(context);
  }

  // A host longer than the field is cut to fit it.
  std::string host;
  ASSERT_TRUE(zoze::HostFromEndpoint("http://" + std::string(2000, 'a') + ".d/x", &host));
  EXPECT_EQ(host, std::string(2000, 'a') + ".d");
  soap* context = soap_new();
  std::memset(context->host, 'x', sizeof context->host);
  zoze::CopyHostField(context->host, sizeof context->host, host);
  EXPECT_EQ(std::string(context->host), std::string(sizeof context->host - 1, 'a'));
  soap_free(context);
}

TEST_F(SoapAuthorization, TheOverridePluginAuthorisesWithoutCookieOrHostChange) {
  soap* context = soap_new();
  const int registered = soap_register_plugin_arg(
      context,
      [](struct soap*, struct soap_plugin* p, void*) {
        p->id = AgentInfo::kNetworkOverridePlugin;
        p->data = nullptr;
        p->fcopy = nullptr;
        p->fdelete = [](struct soap*, struct soap_plugin*) {};  // the runtime requires one
        return SOAP_OK;
      },
      nullptr);
  ASSERT_EQ(registered, SOAP_OK);
  std::strcpy(context->endpoint, "http://h.dom.com/x");
  std::strcpy(context->host, "10.1.2.3");
  zoze::SetSessionCookiePeers(SessionCookiePeers::kAnyPeer);
  EXPECT_TRUE(AgentInfo::IsConnectionAuthorized(context));
  EXPECT_STREQ(context->host, "10.1.2.3");
  EXPECT_EQ(context->cookies, nullptr);
  soap_free(context);
}

TEST_F(SoapAuthorization, OnlyAPeerTheAgentCanVouchForGetsACookie) {
  // A context without a connection has no loopback or TLS peer.
  for (auto peers : {SessionCookiePeers::kLoopbackOrVerifiedTls, SessionCookiePeers::kVerifiedTlsOnly,
                     SessionCookiePeers::kAnyPeer}) {
    zoze::SetSessionCookiePeers(peers);
    soap* context = soap_new();
    std::strcpy(context->endpoint, "http://h.dom.com/x");
    EXPECT_FALSE(AgentInfo::IsConnectionAuthorized(context));
    EXPECT_EQ(context->cookies != nullptr, peers == SessionCookiePeers::kAnyPeer);
    soap_free(context);
  }

  zoze::SetSessionCookiePeers(std::nullopt);
  const struct {
    const char* text;
    SessionCookiePeers peers;
  } settings[] = {
      {"tls", SessionCookiePeers::kVerifiedTlsOnly},
      {"any", SessionCookiePeers::kAnyPeer},
      {"loopback-or-tls", SessionCookiePeers::kLoopbackOrVerifiedTls},
      {"ANY", SessionCookiePeers::kLoopbackOrVerifiedTls},  // unknown: the default
      {"", SessionCookiePeers::kLoopbackOrVerifiedTls},
  };
  for (const auto& s : settings) {
    setenv("AGENT_SOAP_COOKIE_PEERS", s.text, 1);
    EXPECT_EQ(zoze::GetSessionCookiePeers(), s.peers) << s.text;
  }
  unsetenv("AGENT_SOAP_COOKIE_PEERS");
}

// The first call of a client: refused, with one session cookie in the reply,
// whose header and value are returned.
std::string FirstContact(Client& client, std::string* header = nullptr) {
  EXPECT_FALSE(client.Call());
  EXPECT_EQ(client.setCookies.size(), 1u);
  if (client.setCookies.empty()) return "";
  if (header != nullptr) *header = client.setCookies[0];
  return CookieValue(client.setCookies[0]);
}

// Over HTTP (false) and HTTPS (true).
class SoapAuthorizationFlow : public SoapAuthorization, public ::testing::WithParamInterface<bool> {
 protected:
  const Pki* tls() const { return GetParam() ? &pki_ : nullptr; }
  Pki pki_;
};

TEST_P(SoapAuthorizationFlow, ALoopbackClientIsRefusedOnceThenServedWhileItSendsTheCookieBack) {
  Server server(tls());
  Client client(server.Endpoint(), tls(), false);

  std::string issued;
  const std::string value = FirstContact(client, &issued);
  ASSERT_EQ(value.size(), 8u + 32u) << issued;
  EXPECT_EQ(value.substr(0, 8), "sunburst");
  EXPECT_TRUE(std::all_of(value.begin() + 8, value.end(), [](char c) { return std::isxdigit(c) != 0; }));
  EXPECT_TRUE(HasAttribute(issued, "Path=/")) << issued;
  EXPECT_TRUE(HasAttribute(issued, "Max-Age=60")) << issued;

  // Served, and every served reply renews the cookie.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(client.Call());
    ASSERT_EQ(client.setCookies.size(), 1u);
    EXPECT_EQ(CookieValue(client.setCookies[0]), value);
    EXPECT_TRUE(HasAttribute(client.setCookies[0], "Max-Age=60"));
  }

  // The server keeps nothing of the served client for the next one.
  Client other(server.Endpoint(), tls(), false);
  EXPECT_FALSE(other.Call());
  server.Stop();
  EXPECT_EQ(server.Verdicts(), (std::vector<bool>{false, true, true, false}));
}

TEST_P(SoapAuthorizationFlow, ForgedValuesAreRefused) {
  Server server(tls());
  Client first(server.Endpoint(), tls(), false);
  const std::string value = FirstContact(first);
  ASSERT_FALSE(value.empty());

  const std::string forged[] = {
      "sunburst",
      "sunburst0123456789abcdef0123456789abcdef",  // the form of another process's value
      value + "0",
      value.substr(0, value.size() - 1),
      "",
  };
  for (const auto& v : forged) {
    Client client(server.Endpoint(), tls(), false);
    const std::string header = CookieHeader(v);
    client.http_extra_header = header.c_str();
    EXPECT_FALSE(client.Call()) << v;
  }
  // The same header with the issued value is served.
  Client genuine(server.Endpoint(), tls(), false);
  const std::string header = CookieHeader(value);
  genuine.http_extra_header = header.c_str();
  EXPECT_TRUE(genuine.Call());
}

// The client sends the issued value back whatever expiry it was given: the
// server alone decides how long, and for which peer address, it holds.
TEST_P(SoapAuthorizationFlow, TheServerHoldsTheCookieLifeAndItsPeer) {
  static std::chrono::steady_clock::time_point now;
  now = std::chrono::steady_clock::now();
  zoze::SetSessionClock([] { return now; });
  Server server(tls());
  Client first(server.Endpoint(), tls(), false);
  const std::string header = CookieHeader(FirstContact(first));
  const struct {
    const char* what;
    int advance;  // seconds on the server's clock before the call
    const char* from;
    bool served;
  } steps[] = {
      {"within its life", 59, "127.0.0.1", true},
      {"within the life the served call renewed", 59, "127.0.0.1", true},
      {"from a peer it was not issued to", 0, "127.0.0.2", false},
      {"past its life", 61, "127.0.0.1", false},
  };
  for (const auto& step : steps) {
    now += std::chrono::seconds(step.advance);
    Client client(server.Endpoint(), tls(), false);
    client.client_addr = step.from;
    client.http_extra_header = header.c_str();
    EXPECT_EQ(client.Call(), step.served) << step.what;
  }
}

INSTANTIATE_TEST_SUITE_P(HttpAndHttps, SoapAuthorizationFlow, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

TEST_F(SoapAuthorization, VerifiedTlsOnlyIssuesTheCookieOnlyToAVerifiedClientCertificate) {
  zoze::SetSessionCookiePeers(SessionCookiePeers::kVerifiedTlsOnly);
  Pki pki;
  Server server(&pki);

  Client anonymous(server.Endpoint(), &pki, false);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(anonymous.Call());
    EXPECT_TRUE(anonymous.setCookies.empty());
  }

  Client certified(server.Endpoint(), &pki, true);
  EXPECT_FALSE(FirstContact(certified).empty());
  EXPECT_TRUE(certified.Call());

  // Plain HTTP from loopback is not enough under this setting.
  Server plain(nullptr);
  Client local(plain.Endpoint(), nullptr, false);
  EXPECT_FALSE(local.Call());
  EXPECT_TRUE(local.setCookies.empty());
}

TEST_F(SoapAuthorization, NoTraceLineHoldsTheIssuedValue) {
  std::vector<std::pair<csl::TraceCategory, std::string>> lines;
  std::string value;
  {
    tracetest::TraceCapture capture;
    csl::QVTrace::EnableAll(true);
    Server server(nullptr);
    Client client(server.Endpoint(), nullptr, false);
    value = FirstContact(client);
    EXPECT_TRUE(client.Call());
    Client forger(server.Endpoint(), nullptr, false);
    const std::string header = CookieHeader(value + "0");
    forger.http_extra_header = header.c_str();
    EXPECT_FALSE(forger.Call());
    server.Stop();
    lines = capture.lines;
  }
  ASSERT_FALSE(value.empty());
  const std::string secret = value.substr(8);
  bool sawCookie = false;
  for (const auto& [category, line] : lines) {
    EXPECT_EQ(line.find(secret), std::string::npos) << line;
    if (line.find("Cookie found:") != std::string::npos) sawCookie = true;
  }
  EXPECT_TRUE(sawCookie);
}

}  // namespace
