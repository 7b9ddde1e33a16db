/*
 * Creates a private temporary directory, has vaultnet::MakeTestPki fill it with test certificates,
 * then joins each host's .key and .pem into one owner-only file. The destructor deletes the
 * directory. Server makes further CA-signed host files the same way, but only after the
 * constructor succeeded.
 */
#include "tools/notify-sim/test_pki.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/vault/tls.h"

namespace notify_sim {

namespace {

// The server's key file holds the key and then the certificate.
bool WriteKeyAndCert(const std::string &dir, const std::string &name, const std::string &path)
{
    std::string text;
    for (const char *ext : {".key", ".pem"})
    {
        std::ifstream in(dir + "/" + name + ext, std::ios::binary);
        if (!in)
            return false;
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // O_EXCL fails instead of overwriting an existing file, so a second Server call with the same
    // stem fails here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return (::close(fd) == 0) && ok;
}

}  // namespace

TestPki::TestPki()
{
    const char *tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/notify-sim-pki-XXXXXX";
    if (!mkdtemp(pattern.data()))
    {
        error_ = "mkdtemp failed";
        return;
    }
    // dir_ is set before MakeTestPki, so the destructor also removes a partly filled directory.
    dir_ = pattern;
    if (!vaultnet::MakeTestPki(dir_, &error_))
        return;
    caFile = dir_ + "/ca.pem";
    serverFile = dir_ + "/server-key-cert.pem";
    otherHostFile = dir_ + "/other-key-cert.pem";
    selfSignedFile = dir_ + "/self-key-cert.pem";
    ok_ = WriteKeyAndCert(dir_, "server", serverFile) && WriteKeyAndCert(dir_, "other", otherHostFile) &&
          WriteKeyAndCert(dir_, "self", selfSignedFile);
    if (!ok_)
        error_ = "cannot write the key files in " + dir_;
}

std::string TestPki::Server(const std::string &stem, const char *cn, const char *san) const
{
    std::string error;
    const std::string path = dir_ + "/" + stem + "-key-cert.pem";
    if (!ok_ || !vaultnet::MakeTestCert(dir_, stem, cn, san, &error) || !WriteKeyAndCert(dir_, stem, path))
        return std::string();
    return path;
}

TestPki::~TestPki()
{
    if (!dir_.empty())
    {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing, and a failed removal is
        // ignored.
        std::filesystem::remove_all(dir_, ec);
    }
}

}  // namespace notify_sim
