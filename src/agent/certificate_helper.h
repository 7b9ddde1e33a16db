#pragma once
// Keys and certificates between OpenSSL objects and the base64 blobs of the
// data classes, and the agent's key and self-signed certificate. The
// conversions signal failure with a thrown int -1, which callers that catch
// only the agent exception let pass. Keys are RSA keys held as EVP_PKEY.

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include "dataH.h"

namespace ssl {

// A new 4096-bit RSA key with exponent 65537; null when generation fails.
EVP_PKEY *generatersaprivatekey();

// 64 random bits, top bit set, into number (a temporary one when null) and,
// when given, into target; true when every step succeeded.
bool rand_serial(BIGNUM *number, ASN1_INTEGER *target);

// The agent's self-signed certificate for key (X.509 v3, CN "Norvastel" as
// subject and issuer, valid from now for 86 400 000 s, SHA-256, no
// extensions); null on any failure. Takes ownership of key in every case.
X509 *generatecertificate(EVP_PKEY *key);

// The DER form of the RSA private key (PKCS #1 RSAPrivateKey) into blob;
// returns the length. As X509ToBase64 the blob changes only on success.
int RSAToBase64(EVP_PKEY *key, xsd__base64Binary &blob);

// A new RSA key decoded from the blob's PKCS #1 bytes, owned by the caller.
EVP_PKEY *Base64ToRSA(const xsd__base64Binary &blob);

// The DER form of certificate into blob, resized to its length; returns the
// length. The blob changes only on success; a blob without a context cannot
// hold bytes and throws as well.
int X509ToBase64(X509 *certificate, xsd__base64Binary &blob);

// A new certificate decoded from the blob's bytes, owned by the caller.
X509 *Base64ToX509(const xsd__base64Binary &blob);

// Replaces the blob's bytes by length bytes from bytes; with wipeOld the
// bytes it held are wiped first (key material). Throws the int -1 when the
// blob cannot hold them (no context, no memory), leaving it as it was.
int StoreBytes(const unsigned char *bytes, int length, xsd__base64Binary &blob, bool wipeOld);

}  // namespace ssl
