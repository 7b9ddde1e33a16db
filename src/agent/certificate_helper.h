#pragma once
// Keys and certificates between OpenSSL objects and the base64 blobs of the
// data classes. The conversions signal failure with a thrown int -1, which
// callers that catch only the agent exception let pass.

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "dataH.h"

namespace ssl {

// The DER form of certificate into blob, resized to its length; returns the
// length. The blob changes only on success; a blob without a context cannot
// hold bytes and throws as well.
int X509ToBase64(X509 *certificate, xsd__base64Binary &blob);

// A new certificate decoded from the blob's bytes, owned by the caller.
X509 *Base64ToX509(const xsd__base64Binary &blob);

}  // namespace ssl
