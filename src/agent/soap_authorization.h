// Authorisation of incoming SOAP requests (zoze::AgentInfo::
// IsConnectionAuthorized): a request is served when its context carries the
// network-override plug-in, or when it brings back this process's session
// cookie.
//
// The cookie "VAZurarSessionCookie" (path "/", 60 seconds, renewed by every
// served request) holds "sunburst" and 128 random bits in hexadecimal, made
// once per process; only the whole value is accepted. A refused request gets
// the cookie only when its peer is one the agent can vouch for, as the
// setting says:
//   loopback-or-tls  (default) a loopback peer address, or a TLS peer whose
//                    client certificate the server context verified
//   tls              only such a TLS peer
//   any              every peer (unsafe: anyone who can reach the port is
//                    served from its second request on)
// The setting is SetSessionCookiePeers, else the environment variable
// AGENT_SOAP_COOKIE_PEERS; an unknown text counts as the default.
//
// The server holds the cookie's life itself: the value is accepted only from
// a peer address that was issued or served it within the last 60 seconds,
// whatever expiry the client keeps; a peer past that life, or one that never
// got the cookie, is refused (and issued a fresh life when it may be).
//
// The check rewrites the context's host field with the host of the request's
// endpoint (the Host header's name and domain, ".local" for a name without
// domain): afterwards the field holds client-supplied text. Peer checks use
// the socket's peer address, never that field.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct soap_cookie;

namespace zoze {

enum class SessionCookiePeers { kLoopbackOrVerifiedTls, kVerifiedTlsOnly, kAnyPeer };

// The clock of cookie lives (null: the steady clock); setting it forgets
// every life. For tests.
using SessionClock = std::chrono::steady_clock::time_point (*)();
void SetSessionClock(SessionClock clock);

// nullopt returns to the environment variable.
void SetSessionCookiePeers(std::optional<SessionCookiePeers> peers);
SessionCookiePeers GetSessionCookiePeers();

// The host value of an endpoint text "http[s]://name[.domain][:port]/path":
// name and domain, or ".local" without domain; false (host untouched) for
// any other text.
bool HostFromEndpoint(std::string_view endpoint, std::string* host);
// host cut to size - 1 bytes into field, the rest of the field zeroed.
void CopyHostField(char* field, std::size_t size, const std::string& host);

// Writes the cookie (value masked) under tZOZE.
void TraceSOAPCookie(soap_cookie* cookie);

}  // namespace zoze
