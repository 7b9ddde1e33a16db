// Compiled with WITH_COOKIES (CMakeLists.txt): the runtime's cookie calls.
#include "agent/soap_authorization.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <stdsoap2.h>

#include <algorithm>
#include <atomic>
#include <boost/xpressive/xpressive_dynamic.hpp>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "agent/agent_info.h"
#include "platform/client/sysfile.h"
#include "platform/trace/trace.h"

namespace zoze {

namespace {

// Used both for the server-side life set in StartLife and for the expiry sent with the cookie.
constexpr long kCookieLifeSeconds = 60;
// The session value is this prefix followed by two hexadecimal digits per random byte, 8 + 32 = 40
// characters in all.
constexpr const char* kValuePrefix = "sunburst";
constexpr std::size_t kRandomBytes = 16;
// Written into the host field when the endpoint has no domain part.
constexpr const char* kDefaultDomain = ".local";

// Groups: 1 name, 2 domain with its dot, 3 port with its colon. Neither name
// nor domain reaches past the first '/'.
constexpr const char* kEndpointPattern = "^https?://([^.:/]+)(\\.[^:/]+)?(:?:(\\d+))?/.*$";

// -1 unset (the environment decides), else a SessionCookiePeers value.
std::atomic<int> g_peersOverride{-1};

// The process's session value; empty when no random bytes could be had,
// which leaves the cookie unusable rather than guessable.
const std::string& SessionValue() {
  // Made on first use; initialisation of a function-local static is thread-safe, so concurrent
  // first requests share one value.
  static const std::string value = [] {
    unsigned char bytes[kRandomBytes];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return std::string();
    char hex[2 * kRandomBytes + 1];
    // std::string reads hex up to its terminating NUL, which the size 2 * kRandomBytes + 1 leaves
    // room for.
    tq_hexify(bytes, sizeof bytes, hex);
    // The raw bytes are wiped once encoded, so only the hex text remains.
    OPENSSL_cleanse(bytes, sizeof bytes);
    return std::string(kValuePrefix) + hex;
  }();
  return value;
}

bool IsSessionValue(const char* candidate) {
  const std::string& value = SessionValue();
  // An empty session value rejects every candidate, so a missing or empty cookie can never match.
  if (candidate == nullptr || value.empty()) return false;
  // Bounded: the length check reads at most one byte past the value's length.
  if (strnlen(candidate, value.size() + 1) != value.size()) return false;
  // CRYPTO_memcmp takes the same time wherever the bytes differ, so the timing of a reply does not
  // reveal how much of a guess is right.
  return CRYPTO_memcmp(candidate, value.data(), value.size()) == 0;
}

bool IsLoopbackPeer(const struct soap* soap) {
  switch (soap->peer.addr.sa_family) {
    case AF_INET:
      // Any 127.x.y.z address counts: the top octet of the host-order address is compared.
      return (ntohl(soap->peer.in.sin_addr.s_addr) >> 24) == 127;
    case AF_INET6: {
      const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&soap->peer.storage)->sin6_addr;
      // An IPv4-mapped peer (::ffff:127.x.y.z) also counts; byte 12 is the first octet of the
      // embedded IPv4 address.
      return IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
    }
    default:
      return false;
  }
}

// A TLS peer that presented a certificate which the server context verified.
bool IsVerifiedTlsPeer(const struct soap* soap) {
  if (soap->ssl == nullptr) return false;
  // SSL_get1_peer_certificate adds a reference, which X509_free drops. Checking that a certificate
  // is present is needed because OpenSSL reports X509_V_OK even when the client sent none.
  X509* certificate = SSL_get1_peer_certificate(soap->ssl);
  if (certificate == nullptr) return false;
  X509_free(certificate);
  return SSL_get_verify_result(soap->ssl) == X509_V_OK;
}

// The cookie's life is kept here, not trusted to the client: each peer
// address that was issued the cookie, with the end of its life.
using Clock = std::chrono::steady_clock;
// Bounds g_lives, so many distinct peer addresses cannot grow it without limit.
constexpr std::size_t kMaxPeers = 4096;
std::atomic<SessionClock> g_clock{nullptr};
std::mutex g_lifeLock;
// Keyed by PeerKey bytes and guarded by g_lifeLock.
std::map<std::string, Clock::time_point> g_lives;

Clock::time_point Now() {
  const SessionClock clock = g_clock;
  // The clock pointer is loaded once into a local, so the null check and the call see the same
  // value.
  return clock != nullptr ? clock() : Clock::now();
}

// The peer's address without its port ("" without a connection); an
// IPv4-mapped IPv6 address counts as the IPv4 one.
std::string PeerKey(const struct soap* soap) {
  switch (soap->peer.addr.sa_family) {
    case AF_INET:
      // The four address bytes in network order; the port is left out, so a reconnect from another
      // port keeps the life.
      return std::string(reinterpret_cast<const char*>(&soap->peer.in.sin_addr), 4);
    case AF_INET6: {
      const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&soap->peer.storage)->sin6_addr;
      const char* bytes = reinterpret_cast<const char*>(a.s6_addr);
      // A mapped address keeps only its last four bytes, so one host over IPv4 or over mapped IPv6
      // shares one entry.
      return IN6_IS_ADDR_V4MAPPED(&a) ? std::string(bytes + 12, 4) : std::string(bytes, 16);
    }
    default:
      return std::string();
  }
}

// Whether the peer's cookie is still alive.
bool Alive(const std::string& peer) {
  std::lock_guard<std::mutex> lock(g_lifeLock);
  const auto it = g_lives.find(peer);
  // A life ends at its stored time: for a cookie issued at t, a request at t+59 is served and one
  // at t+60 is refused.
  return it != g_lives.end() && Now() < it->second;
}

// Starts or renews the peer's cookie life; expired peers are forgotten, and
// past the bound the one nearest its end makes room.
void StartLife(const std::string& peer) {
  std::lock_guard<std::mutex> lock(g_lifeLock);
  const Clock::time_point now = Now();
  // Room is made only when a new peer arrives at the bound; renewing a known peer never evicts
  // anyone.
  if (g_lives.size() >= kMaxPeers && g_lives.find(peer) == g_lives.end()) {
    std::erase_if(g_lives, [now](const auto& entry) { return entry.second <= now; });
    if (g_lives.size() >= kMaxPeers) {
      // When every entry is still alive, the one with the earliest end is dropped, so at 4096 live
      // peers a new peer removes the peer closest to expiry.
      g_lives.erase(std::min_element(g_lives.begin(), g_lives.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; }));
    }
  }
  // Issuing and serving both set the end to now plus 60 s, so a peer served at 59 s gets a fresh
  // 60 s.
  g_lives[peer] = now + std::chrono::seconds(kCookieLifeSeconds);
}

bool MayIssueCookie(const struct soap* soap) {
  switch (GetSessionCookiePeers()) {
    case SessionCookiePeers::kAnyPeer:
      return true;
    case SessionCookiePeers::kVerifiedTlsOnly:
      return IsVerifiedTlsPeer(soap);
    case SessionCookiePeers::kLoopbackOrVerifiedTls:
    // Any value outside the enum falls back to the loopback-or-TLS rule.
    default:
      return IsLoopbackPeer(soap) || IsVerifiedTlsPeer(soap);
  }
}

}  // namespace

void SetSessionClock(SessionClock clock) {
  // The new clock is stored before clearing; ends recorded against the old clock are dropped
  // rather than compared with the new one.
  g_clock = clock;
  std::lock_guard<std::mutex> lock(g_lifeLock);
  g_lives.clear();
}

void SetSessionCookiePeers(std::optional<SessionCookiePeers> peers) {
  // Unset is stored as -1, which GetSessionCookiePeers reads as a cue to consult the environment.
  g_peersOverride = peers ? static_cast<int>(*peers) : -1;
}

SessionCookiePeers GetSessionCookiePeers() {
  const int set = g_peersOverride;
  // An override takes precedence; otherwise the variable is read on every call, so a change to it
  // takes effect at once.
  if (set >= 0) return static_cast<SessionCookiePeers>(set);
  const char* text = std::getenv("AGENT_SOAP_COOKIE_PEERS");
  // Matching is case-sensitive, so "ANY" is an unknown value and yields the default after a trace
  // line.
  if (text == nullptr || *text == '\0') return SessionCookiePeers::kLoopbackOrVerifiedTls;
  if (std::strcmp(text, "tls") == 0) return SessionCookiePeers::kVerifiedTlsOnly;
  if (std::strcmp(text, "any") == 0) return SessionCookiePeers::kAnyPeer;
  if (std::strcmp(text, "loopback-or-tls") != 0)
    QVTRACE(qvtrace::tZOZE, "AGENT_SOAP_COOKIE_PEERS: unknown value, loopback-or-tls is used");
  return SessionCookiePeers::kLoopbackOrVerifiedTls;
}

bool HostFromEndpoint(std::string_view endpoint, std::string* host) {
  using namespace boost::xpressive;
  // Compiled once on first use and shared by all later calls.
  static const cregex pattern = cregex::compile(kEndpointPattern);
  cmatch what;
  if (!regex_match(endpoint.data(), endpoint.data() + endpoint.size(), what, pattern)) return false;
  if (what[2].length() > 0) {
    *host = what[1].str() + what[2].str();
  } else {
    *host = kDefaultDomain;
  }
  return true;
}

void CopyHostField(char* field, std::size_t size, const std::string& host) {
  // Zero size writes nothing; otherwise the last byte always stays NUL, so size 8 with host
  // "abcdefghij" leaves "abcdefg".
  if (size == 0) return;
  std::memset(field, 0, size);
  std::memcpy(field, host.data(), std::min(host.size(), size - 1));
}

void TraceSOAPCookie(struct soap_cookie* cookie) {
  // Returns before formatting anything when tZOZE is off.
  if (!csl::QVTrace::IsOn(qvtrace::tZOZE)) return;
  if (cookie == nullptr) {
    csl::QVTrace::Write(qvtrace::tZOZE, "NULL cookie provided.");
    return;
  }
  // Null strings are printed as (null), because streaming a null char pointer is undefined.
  auto text = [](const char* s) { return s != nullptr ? s : "(null)"; };
  std::ostringstream line;
  line << "Cookie found: " << csl::TraceValue("cookie->name", text(cookie->name))
       << ' '
       // The value is the session secret: only its length is traced.
       << "cookie->value[" << (cookie->value != nullptr ? std::strlen(cookie->value) : 0) << " bytes, hidden] "
       << csl::TraceValue("cookie->domain", text(cookie->domain)) << ' '
       << csl::TraceValue("cookie->path", text(cookie->path)) << ' '
       << csl::TraceValue("cookie->expire", cookie->expire) << ' '
       << csl::TraceValue("cookie->maxage", cookie->maxage) << ' '
       << csl::TraceValue("cookie->version", cookie->version) << ' '
       << csl::TraceValue("cookie->secure", cookie->secure) << ' '
       << csl::TraceValue("cookie->session", cookie->session) << ' '
       << csl::TraceValue("cookie->env", cookie->env) << ' '
       << csl::TraceValue("cookie->modified", cookie->modified);
  csl::QVTrace::Write(qvtrace::tZOZE, line.str());
}

bool AgentInfo::IsConnectionAuthorized(soap* context) {
  if (context == nullptr) return false;
  // A context that carries the override plug-in is authorised at once, with no host rewrite and no
  // cookie set.
  for (const soap_plugin* p = context->plugins; p != nullptr; p = p->next) {
    if (p->id != nullptr && std::strcmp(p->id, kNetworkOverridePlugin) == 0) return true;
  }

  std::string host;
  // strnlen bounds the read by the array size, so an endpoint that fills the array without a NUL
  // is not read past its end.
  const std::string_view endpoint(context->endpoint, strnlen(context->endpoint, sizeof context->endpoint));
  // If the endpoint does not match, the host field keeps its previous content.
  if (HostFromEndpoint(endpoint, &host)) CopyHostField(context->host, sizeof context->host, host);

  // The cookie is looked up under the rewritten host and the session path, the same domain and
  // path the reply sets it for.
  struct soap_cookie* cookie = soap_cookie(context, kSessionCookieName, context->host, kSessionCookiePath);
  TraceSOAPCookie(cookie);
  bool authorised = false;
  // The peer key comes from the socket address, not from the host field that was just overwritten.
  const std::string peer = PeerKey(context);
  // The request is served only if the value matches and this peer's server-side life is still
  // running; serving it renews the life.
  if (cookie != nullptr && IsSessionValue(cookie->value) && Alive(peer)) {
    authorised = true;
    StartLife(peer);
  } else if (MayIssueCookie(context) && !SessionValue().empty()) {
    soap_set_cookie(context, kSessionCookieName, SessionValue().c_str(), context->host, kSessionCookiePath);
    StartLife(peer);
  } else {
    QVTRACE(qvtrace::tZOZE, "SOAP request refused; no session cookie for this peer");
    // A refused peer gets neither a cookie nor expiry headers.
    return false;
  }
  // Both a renewed cookie and a newly issued one are sent with a 60-second expiry and marked as
  // session cookies.
  soap_set_cookie_expire(context, kSessionCookieName, kCookieLifeSeconds, context->host, kSessionCookiePath);
  soap_set_cookie_session(context, kSessionCookieName, context->host, kSessionCookiePath);
  // Traces the cookie as it will be sent in the reply.
  TraceSOAPCookie(soap_cookie(context, kSessionCookieName, context->host, kSessionCookiePath));
  return authorised;
}

}  // namespace zoze
