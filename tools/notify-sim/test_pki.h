#pragma once
// Certificates for HTTPS tests, made when constructed in a fresh temporary
// folder (vaultnet::MakeTestPki) and removed with it by the destructor; no
// key is ever committed.
//
//   caFile         the test CA's certificate (what a client trusts)
//   serverFile     key and certificate for IP 127.0.0.1 and DNS "localhost",
//                  signed by the CA
//   otherHostFile  key and certificate for another host name, signed by the CA
//   selfSignedFile key and a self-signed certificate for 127.0.0.1 that
//                  nothing trusts
//
// The PEM files with a key are readable by their owner only.

#include <string>

namespace notify_sim {

class TestPki
{
public:
    TestPki();
    ~TestPki();
    TestPki(const TestPki &) = delete;
    TestPki &operator=(const TestPki &) = delete;

    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }
    const std::string &dir() const { return dir_; }

    std::string caFile, serverFile, otherHostFile, selfSignedFile;

    // Another server key file, signed by the CA, with common name cn and the
    // alternative names san (OpenSSL's form; empty: none); "" on failure.
    std::string Server(const std::string &stem, const char *cn, const char *san) const;

private:
    bool ok_ = false;
    std::string error_, dir_;
};

}  // namespace notify_sim
