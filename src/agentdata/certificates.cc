// Certificates held as the DER bytes of a base64 blob: read into a new
// OpenSSL certificate (the caller frees it) and stored from one (the caller
// keeps it). The blob changes only when the whole encoding is stored, and a
// blob without a context cannot hold bytes (ssl::X509ToBase64 throws -1).
// None of these touches the server's certificateChanged.
#include "agent/certificate_helper.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "diduH.h"

X509 *agentdata__AMPServer::Certificate()
{
    if (certificate.size() <= 0)
        throw QVTRACE_THROW(zoze::VAZurarException(-Status::UNKNOWN_ERROR));
    return ssl::Base64ToX509(certificate);
}

int agentdata__AMPServer::Certificate(X509 *cert)
{
    return ssl::X509ToBase64(cert, certificate);
}

int agentdata__UpdateAgentCertificateRequest::Certificate(X509 *cert)
{
    return ssl::X509ToBase64(cert, certificate);
}

X509 *didu__UserAgentRegistration::Certificate()
{
    if (certificate.size() <= 0)
        throw -1;
    return ssl::Base64ToX509(certificate);
}

int didu__UserAgentRegistration::Certificate(X509 *cert)
{
    return ssl::X509ToBase64(cert, certificate);
}
