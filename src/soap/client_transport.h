#pragma once
// Transport settings of gSOAP client contexts: calls that always end and
// send no cookie (the notification proxy), and TLS that sends nothing before
// the server has proved the endpoint's host name (every client context).

#include <stdsoap2.h>

namespace soap_client {

// Default bounds, in seconds: reaching the server, each wait for the socket,
// and one whole message sent or received (a reply that drips in stays
// within it). Callers may set the context's fields to other values later.
inline constexpr int kConnectTimeout = 30;
inline constexpr int kSocketTimeout = 60;
inline constexpr int kTransferTimeout = 600;

// Sets the default bounds, keeps the context's requests free of cookies
// (whatever a server set is dropped before each request), and refuses to
// send text that is not UTF-8 to the network while the context writes in the
// UTF-8 string mode (SOAP_UTF_ERROR, before the connection when the message
// is counted first, as by default). Safe to call again.
void apply(struct soap *ctx);

// TLS for the context's https endpoints: TLS 1.2 or later, the server's chain
// checked against ca_file (PEM) or, when it is null or empty, the system's
// store, and its certificate checked for the endpoint's host name or address
// before any byte of the request goes out. key_file and password: a client
// certificate, when the server asks for one (null: none). SOAP_OK or the
// runtime's error code (the context's error is set).
int use_tls(struct soap *ctx, const char *ca_file, const char *key_file = nullptr, const char *password = nullptr);

}  // namespace soap_client
