#include "agent/certificate_helper.h"

#include <cstring>
#include <vector>

#include <openssl/err.h>

namespace ssl {

namespace {

// Copies an encoded form into the blob, which changes only when it can take
// the bytes whole.
int StoreBytes(const unsigned char *bytes, int length, xsd__base64Binary &blob)
{
    if (length <= 0 || !blob.soap)
        throw -1;
    blob.resize(length);
    if (blob.size() != length)
        throw -1;
    std::memcpy(blob.location(), bytes, static_cast<size_t>(length));
    return length;
}

}  // namespace

int X509ToBase64(X509 *certificate, xsd__base64Binary &blob)
{
    if (!certificate)
        throw -1;
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0)
        throw -1;
    std::vector<unsigned char> der(static_cast<size_t>(length));
    unsigned char *out = der.data();
    if (i2d_X509(certificate, &out) != length)
        throw -1;
    return StoreBytes(der.data(), length, blob);
}

X509 *Base64ToX509(const xsd__base64Binary &blob)
{
    if (!blob.location() || blob.size() <= 0)
        throw -1;
    const unsigned char *in = blob.location();
    X509 *certificate = d2i_X509(nullptr, &in, blob.size());
    if (!certificate)
    {
        // Later callers read the error queue for their own failures.
        ERR_clear_error();
        throw -1;
    }
    return certificate;
}

}  // namespace ssl
