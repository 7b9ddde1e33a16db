#pragma once
// TLS client set-up shared by every connection the agent opens (the SOAP
// contexts and the vault channel): TLS 1.2 or later, the peer's chain checked
// against the configured CA file or else the system store, and the peer's
// host name or address checked by OpenSSL during the handshake. A wildcard
// counts only as the whole left-most label of a name, never for an address;
// the subject alternative names are used, the common name only for a
// certificate that has none.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace tls_peer {

inline constexpr unsigned int kNameCheckFlags = X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS;

// An IPv4 or IPv6 address in text form (no brackets), not a host name.
inline bool IsAddress(const char *host)
{
    in6_addr probe;
    return inet_pton(AF_INET, host, &probe) == 1 || inet_pton(AF_INET6, host, &probe) == 1;
}

// Client settings of ctx; ca_file null or empty: the system's store. false
// when the trust cannot be loaded (nothing could then be verified).
inline bool Configure(SSL_CTX *ctx, const char *ca_file)
{
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1)
        return false;
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    const bool loaded = ca_file && *ca_file ? SSL_CTX_load_verify_locations(ctx, ca_file, nullptr) == 1
                                            : SSL_CTX_set_default_verify_paths(ctx) == 1;
    return loaded;
}

// Makes the handshake of ssl fail unless the peer's certificate names host
// (a name, also sent as the server name, or an address). false when host is
// empty or cannot be set.
inline bool ExpectPeer(SSL *ssl, const char *host)
{
    if (!host || !*host)
        return false;
    X509_VERIFY_PARAM *param = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(param, kNameCheckFlags);
    if (IsAddress(host))
        return X509_VERIFY_PARAM_set1_host(param, nullptr, 0) == 1 && X509_VERIFY_PARAM_set1_ip_asc(param, host) == 1;
    return X509_VERIFY_PARAM_set1_ip(param, nullptr, 0) == 1 && X509_VERIFY_PARAM_set1_host(param, host, 0) == 1 &&
           SSL_set_tlsext_host_name(ssl, host) == 1;
}

// The same check on a finished handshake: the verified peer names host.
inline bool PeerNames(SSL *ssl, const char *host)
{
    if (!host || !*host || SSL_get_verify_result(ssl) != X509_V_OK)
        return false;
    X509 *cert = SSL_get1_peer_certificate(ssl);
    if (!cert)
        return false;
    const bool named = IsAddress(host) ? X509_check_ip_asc(cert, host, 0) == 1
                                       : X509_check_host(cert, host, 0, kNameCheckFlags, nullptr) == 1;
    X509_free(cert);
    return named;
}

}  // namespace tls_peer
