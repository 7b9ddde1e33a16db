// The agent's key material for the tests: one 4096-bit RSA key (seconds to
// make) for the whole test program.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "agent/certificate_helper.h"
#include "agentbase/exception.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"

namespace agenttest {

using Bytes = std::vector<unsigned char>;

inline Bytes BytesOf(const xsd__base64Binary &blob)
{
    return blob.location() ? Bytes(blob.location(), blob.location() + blob.size()) : Bytes();
}

struct Secrets
{
    Bytes privateKey;
    Bytes agentCertificate;
    Bytes authKey;
};

// The code of the agent exception f throws; 0 when it throws none.
template <class F>
int AgentCodeOf(F f)
{
    try
    {
        f();
    }
    catch (const zoze::VAZurarException &e)
    {
        return e.code;
    }
    return 0;
}

// Made by generateSecrets.
inline Secrets Generate()
{
    vazurar_notificationProxy proxy;
    agentdata__VAZurarConfiguration configuration(&proxy, nullptr);
    configuration.generateSecrets();
    return Secrets{BytesOf(configuration.privateKey), BytesOf(configuration.agentCertificate),
                   BytesOf(configuration.authKey)};
}

// The test program's key material. CTest runs every test in a process of
// its own, so the first process that needs it keeps it in the build folder
// for the others (a file put in place by rename: racing processes each
// leave a whole one).
inline const Secrets &TheSecrets()
{
    static const Secrets secrets = [] {
        const std::string path = std::string(TEST_BINARY_DIR) + "/agent_test_secrets.bin";
        const auto read = [&](Secrets &s) {
            std::ifstream in(path, std::ios::binary);
            for (Bytes *b : {&s.privateKey, &s.agentCertificate, &s.authKey})
            {
                uint32_t n = 0;
                if (!in.read(reinterpret_cast<char *>(&n), sizeof n) || n == 0 || n > 65536)
                    return false;
                b->resize(n);
                if (!in.read(reinterpret_cast<char *>(b->data()), n))
                    return false;
            }
            return true;
        };
        Secrets s;
        if (read(s))
            return s;
        s = Generate();
        const std::string temporary = path + "." + std::to_string(getpid());
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            for (const Bytes *b : {&s.privateKey, &s.agentCertificate, &s.authKey})
            {
                const uint32_t n = static_cast<uint32_t>(b->size());
                out.write(reinterpret_cast<const char *>(&n), sizeof n);
                out.write(reinterpret_cast<const char *>(b->data()), n);
            }
        }
        std::rename(temporary.c_str(), path.c_str());
        return s;
    }();
    return secrets;
}

inline void Put(const Bytes &bytes, xsd__base64Binary &blob)
{
    ssl::StoreBytes(bytes.data(), static_cast<int>(bytes.size()), blob, false);
}

// Gives configuration (attached to a context) the shared key material.
inline void InstallSecrets(agentdata__VAZurarConfiguration &configuration)
{
    Put(TheSecrets().privateKey, configuration.privateKey);
    Put(TheSecrets().agentCertificate, configuration.agentCertificate);
    Put(TheSecrets().authKey, configuration.authKey);
}

}  // namespace agenttest
