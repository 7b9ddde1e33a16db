#include "tools/notify-sim/test_pki.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace notify_sim {

namespace {

struct KeyFree
{
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct CertFree
{
    void operator()(X509 *c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(what);
}

// P-256 keys: made in a millisecond, unlike RSA.
Key NewKey()
{
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

void AddExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for KEY named CN with the subject alternative names SAN
// (none when empty), signed by ISSUER (itself when null).
Cert NewCert(EVP_PKEY *key, const char *cn, const char *san, X509 *issuer, EVP_PKEY *issuerKey, bool ca, long serial)
{
    Cert cert(X509_new());
    Check(cert != nullptr, "certificate");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24L * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Notification test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(cn), -1, -1, 0);
    X509 *signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    AddExtension(cert.get(), signer, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
    if (!ca)
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (san && *san)
        AddExtension(cert.get(), signer, NID_subject_alt_name, san);
    Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

void WritePem(const std::string &path, EVP_PKEY *key, X509 *cert)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, key ? 0600 : 0644);
    Check(fd >= 0, "create file");
    FILE *f = fdopen(fd, "w");
    if (!f)
    {
        ::close(fd);
        Check(false, "open file");
    }
    bool ok = true;
    if (key)
        ok = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    ok = ok && PEM_write_X509(f, cert) == 1;
    ok = (std::fclose(f) == 0) && ok;
    Check(ok, "write PEM");
}

}  // namespace

TestPki::TestPki()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/notify-sim-pki-XXXXXX";
    if (!mkdtemp(pattern.data()))
    {
        error_ = "mkdtemp failed";
        return;
    }
    dir_ = pattern;
    caFile = dir_ + "/ca.pem";
    serverFile = dir_ + "/server.pem";
    otherHostFile = dir_ + "/other-host.pem";
    selfSignedFile = dir_ + "/self-signed.pem";
    try
    {
        Key caKey = NewKey();
        Cert ca = NewCert(caKey.get(), "Notification test CA", "", nullptr, nullptr, true, 1);
        WritePem(caFile, nullptr, ca.get());

        Key serverKey = NewKey();
        Cert server = NewCert(serverKey.get(), "127.0.0.1", "IP:127.0.0.1,DNS:localhost", ca.get(), caKey.get(), false, 2);
        WritePem(serverFile, serverKey.get(), server.get());

        Key otherKey = NewKey();
        Cert other = NewCert(otherKey.get(), "other.invalid", "DNS:other.invalid", ca.get(), caKey.get(), false, 3);
        WritePem(otherHostFile, otherKey.get(), other.get());

        Key selfKey = NewKey();
        Cert self = NewCert(selfKey.get(), "127.0.0.1", "IP:127.0.0.1,DNS:localhost", nullptr, nullptr, false, 4);
        WritePem(selfSignedFile, selfKey.get(), self.get());
        ok_ = true;
    }
    catch (const std::exception &e)
    {
        error_ = e.what();
    }
}

TestPki::~TestPki()
{
    if (!dir_.empty())
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

}  // namespace notify_sim
