#include "agent/agent_configuration_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "agent/agent_keys_test.h"
#include "agentbase/exception.h"
#include "messages/recording_logger_test.h"
#include "messages/vi18n_error.h"
#include "platform/client/filefaults.h"
#include "platform/client/forked_save_test.h"
#include "platform/client/testutil_test.h"
#include "platform/trace/trace_capture_test.h"
#include "records/save_lock.h"
#include "schema/data_stream.h"

namespace {

using agenttest::BytesOf;
using clienttest::ReadFile;

constexpr const char *kConfig = "VAZurar.xml";
constexpr const char *kPem = "AgentCertificate.pem";

struct DataDir
{
    clienttest::TempDir dir;
    zoze::AgentInfo info{dir.path(), nullptr};
    std::string config() const { return dir / kConfig; }
    std::string pem() const { return dir / kPem; }
    // The folder's files but the saves' lock file, made once per folder.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename() != csl::FileSaveLock::kLockFileName)
                names.insert(entry.path().filename().string());
        return names;
    }
};

struct Document
{
    explicit Document(zoze::AgentInfo *info) : configuration(&proxy, info) {}
    vazurar_notificationProxy proxy;
    agentdata__VAZurarConfiguration configuration;
};

std::string Write(const agentdata__VAZurarConfiguration &c)
{
    std::ostringstream out;
    out << c;
    return out.str();
}

unsigned ModeOf(const std::string &path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::string Shell(const std::string &command)
{
    std::string out;
    if (FILE *p = popen((command + " 2>&1").c_str(), "r"))
    {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string Base64Of(const agenttest::Bytes &bytes)
{
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(n));
    return text;
}

std::string HexOf(const agenttest::Bytes &bytes)
{
    std::string text;
    char b[3];
    for (unsigned char c : bytes)
    {
        std::snprintf(b, sizeof b, "%02x", c);
        text += b;
    }
    return text;
}

TEST(AgentConfigurationFile, SecretsSavedAndLoadedBack)
{
    DataDir d;
    tracetest::TraceCapture trace;
    csl::QVTrace::EnableAll(true);
    messagetest::RecordingLogger log;

    Document doc(&d.info);
    doc.configuration.generateSecrets();
    const agenttest::Secrets made{BytesOf(doc.configuration.privateKey), BytesOf(doc.configuration.agentCertificate),
                                  BytesOf(doc.configuration.authKey)};
    doc.configuration.agentId = "agent-e2e";
    std::string signature = "stale";
    ASSERT_EQ(doc.configuration.save(signature, true, ""), 0);
    EXPECT_TRUE(signature.empty());
    EXPECT_EQ(ModeOf(d.config()), 0600u);
    EXPECT_EQ(ModeOf(d.pem()), 0600u);
    EXPECT_EQ(d.Names(), (std::set<std::string>{kConfig, kPem}));

    const std::string text = Shell("openssl x509 -noout -text -in " + d.pem());
    for (const char *expected : {"Version: 3 (0x2)", "Issuer: CN = Norvastel", "Subject: CN = Norvastel",
                                 "Signature Algorithm: sha256WithRSAEncryption", "Public-Key: (4096 bit)",
                                 "Exponent: 65537 (0x10001)"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("X509v3"), std::string::npos) << text;
    const std::string serial = Shell("openssl x509 -noout -serial -in " + d.pem());
    ASSERT_EQ(serial.size(), std::string("serial=").size() + 16 + 1) << serial;
    EXPECT_GE(std::stoi(serial.substr(7, 1), nullptr, 16), 8) << serial;
    const std::string dates = Shell("openssl x509 -noout -startdate -enddate -dateopt iso_8601 -in " + d.pem());
    EXPECT_NE(Shell("openssl x509 -noout -checkend 86399990 -in " + d.pem()).find("will not expire"), std::string::npos);
    EXPECT_NE(Shell("openssl x509 -noout -checkend 86400001 -in " + d.pem()).find("Certificate will expire"),
              std::string::npos)
        << dates;
    EXPECT_NE(Shell("openssl rsa -check -noout -in " + d.pem()).find("RSA key ok"), std::string::npos);
    const std::string der = d.dir / "key.der";
    clienttest::WriteFile(der, std::string(made.privateKey.begin(), made.privateKey.end()));
    EXPECT_NE(Shell("openssl rsa -check -noout -inform DER -in " + der).find("RSA key ok"), std::string::npos);
    std::filesystem::remove(der);
    const std::string modulus = Shell("openssl x509 -noout -modulus -in " + d.pem());
    EXPECT_EQ(modulus, Shell("openssl rsa -noout -modulus -in " + d.pem()));

    // A fresh holder reads the same document back, with the defaults the
    // file operations add.
    zoze::VAZurarConfiguration holder(d.dir.path());
    agentdata__VAZurarConfiguration *loaded = holder.load();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Write(*loaded), Write(doc.configuration));
    EXPECT_EQ(BytesOf(loaded->privateKey), made.privateKey);
    EXPECT_EQ(BytesOf(loaded->agentCertificate), made.agentCertificate);
    EXPECT_EQ(BytesOf(loaded->authKey), made.authKey);
    EXPECT_EQ(loaded->agentId, "agent-e2e");
    ASSERT_EQ(loaded->reconnectProfile.size(), 4u);
    EXPECT_EQ(loaded->reconnectProfile[3].retryWait, 300u);
    EXPECT_TRUE(loaded->management.hasUpdateCheckFrequency());
    EXPECT_EQ(loaded->management.updateCheckFrequency(), 86400u);
    EXPECT_EQ(holder.get(), loaded);
    EXPECT_EQ(holder.save(), 0);

    // Neither key nor authentication key reaches a trace line or a log record.
    std::string seen = log.All();
    for (const auto &line : trace.lines)
        seen += line.second + "\n";
    const agenttest::Bytes &key = made.privateKey;
    const agenttest::Bytes &auth = made.authKey;
    const std::string keyText = Base64Of(agenttest::Bytes(key.begin() + 300, key.begin() + 330));
    for (const std::string &secret : {keyText, Base64Of(auth).substr(0, 40), HexOf(auth)})
        EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
    EXPECT_EQ(seen.find(std::string(auth.begin(), auth.end())), std::string::npos);
}

TEST(AgentConfigurationFile, SignatureGuardsTheSave)
{
    DataDir d;
    // A first save without force (no file, empty signature) takes no key
    // material into the file but writes the certificate file.
    Document first(&d.info);
    agenttest::InstallSecrets(first.configuration);
    std::string none;
    ASSERT_EQ(first.configuration.save(none, false, ""), 0);
    const std::string firstText = ReadFile(d.config());
    EXPECT_NE(firstText.find("privateKey><"), std::string::npos) << firstText;
    EXPECT_FALSE(ReadFile(d.pem()).empty());
    // The reload without force kept this object's key material.
    EXPECT_EQ(BytesOf(first.configuration.privateKey), agenttest::TheSecrets().privateKey);

    std::string seen;
    ASSERT_EQ(first.configuration.save(seen, true, ""), 0);
    Document a(&d.info), b(&d.info);
    std::string signatureA, signatureB;
    ASSERT_EQ(a.configuration.load(signatureA, true, ""), 0);
    ASSERT_EQ(b.configuration.load(signatureB, true, ""), 0);
    EXPECT_FALSE(signatureA.empty());
    EXPECT_EQ(signatureA, signatureB);

    b.configuration.defaultNotificationRefresh = 42;
    ASSERT_EQ(b.configuration.save(signatureB, false, ""), 0);
    EXPECT_TRUE(signatureB.empty());
    const std::string config = ReadFile(d.config());
    const std::string pem = ReadFile(d.pem());
    // a loaded before b saved; b holds no signature after its save.
    a.configuration.defaultNotificationRefresh = 7;
    EXPECT_EQ(agenttest::AgentCodeOf([&] { a.configuration.save(signatureA, false, ""); }), -5);
    EXPECT_EQ(agenttest::AgentCodeOf([&] { b.configuration.save(signatureB, false, ""); }), -5);
    EXPECT_EQ(ReadFile(d.config()), config);
    EXPECT_EQ(ReadFile(d.pem()), pem);

    // The lines of the file are joined before reading and signing.
    std::string oneLine = config;
    std::erase(oneLine, '\n');
    ASSERT_NE(oneLine, config);
    clienttest::WriteFile(d.dir / "one.xml", oneLine);
    Document multi(&d.info), single(&d.info);
    std::string signatureMulti, signatureSingle;
    ASSERT_EQ(multi.configuration.load(signatureMulti, true, ""), 0);
    ASSERT_EQ(single.configuration.load(signatureSingle, true, "one.xml"), 0);
    EXPECT_EQ(signatureMulti, signatureSingle);
    EXPECT_EQ(Write(multi.configuration), Write(single.configuration));
    EXPECT_EQ(single.configuration.defaultNotificationRefresh, 42u);

    // Under another name: written there, compared with the default file.
    std::string fresh;
    ASSERT_EQ(single.configuration.load(fresh, true, ""), 0);
    single.configuration.defaultNotificationRefresh = 1234;
    ASSERT_EQ(single.configuration.save(fresh, false, "copy.xml"), 0);
    EXPECT_NE(ReadFile(d.dir / "copy.xml").find(">1234<"), std::string::npos);
    EXPECT_EQ(ReadFile(d.config()), config);
    // Reloaded from the default file.
    EXPECT_EQ(single.configuration.defaultNotificationRefresh, 42u);
}

TEST(AgentConfigurationFile, FailedWritesLeaveWholeFiles)
{
    DataDir d;
    Document doc(&d.info);
    agenttest::InstallSecrets(doc.configuration);
    std::string signature;
    ASSERT_EQ(doc.configuration.save(signature, true, ""), 0);
    const std::string pem = ReadFile(d.pem());
    struct Row
    {
        csl::FileFaults::Kind fault;
        const char *file;
        int code;
    };
    const Row rows[] = {
        {csl::FileFaults::kOpenError, kConfig, -1},     {csl::FileFaults::kDiskFull, kConfig, -16},
        {csl::FileFaults::kIoError, kConfig, -16},      {csl::FileFaults::kRenameError, kConfig, -16},
        {csl::FileFaults::kOpenError, kPem, -31},       {csl::FileFaults::kDiskFull, kPem, -30},
        {csl::FileFaults::kIoError, kPem, -30},         {csl::FileFaults::kRenameError, kPem, -30},
    };
    int n = 0;
    for (const Row &row : rows)
    {
        SCOPED_TRACE(std::string(row.file) + " " + std::to_string(row.fault));
        const std::string before = ReadFile(d.config());
        doc.configuration.agentId = "row " + std::to_string(++n);
        {
            csl::ScopedFileFault fault(row.fault, row.file);
            EXPECT_EQ(agenttest::AgentCodeOf([&] { doc.configuration.save(signature, true, ""); }), row.code);
        }
        const std::string after = ReadFile(d.config());
        if (row.file == kConfig)
            EXPECT_EQ(after, before);
        else
            EXPECT_NE(after.find("row " + std::to_string(n)), std::string::npos);
        EXPECT_EQ(ReadFile(d.pem()), pem);
        EXPECT_EQ(d.Names(), (std::set<std::string>{kConfig, kPem}));
        Document check(&d.info);
        EXPECT_EQ(check.configuration.load(true, ""), 0);
        EXPECT_EQ(BytesOf(check.configuration.privateKey), agenttest::TheSecrets().privateKey);
    }

    // Without key material the configuration is written, the certificate
    // file is left alone.
    Document bare(&d.info);
    bare.configuration.agentId = "bare";
    std::string none;
    EXPECT_EQ(agenttest::AgentCodeOf([&] { bare.configuration.save(none, true, ""); }), -1);
    EXPECT_NE(ReadFile(d.config()).find("bare"), std::string::npos);
    EXPECT_EQ(ReadFile(d.pem()), pem);
}

TEST(AgentConfigurationFile, PathsAndMissingPieces)
{
    DataDir d;
    const std::string dir = d.dir.path() + "/";
    EXPECT_EQ(agentdata__VAZurarConfiguration::configPath(&d.info, ""), dir + kConfig);
    EXPECT_EQ(agentdata__VAZurarConfiguration::configPath(&d.info, "other.xml"), dir + "other.xml");
    EXPECT_EQ(agentdata__VAZurarConfiguration::configPath(&d.info, "/etc/x/other.xml"), "/etc/x/other.xml");
    EXPECT_EQ(agentdata__VAZurarConfiguration::configPath(nullptr, "sub/other.xml"), "sub/other.xml");

    // No file: -15 and nothing changed.
    Document doc(&d.info);
    doc.configuration.agentId = "mine";
    std::string signature = "kept";
    EXPECT_EQ(doc.configuration.load(signature, true, ""), -15);
    EXPECT_EQ(signature, "kept");
    EXPECT_EQ(doc.configuration.agentId, "mine");
    // No environment: nothing read or written.
    vazurar_notificationProxy proxy;
    agentdata__VAZurarConfiguration lost(&proxy, nullptr);
    EXPECT_EQ(agenttest::AgentCodeOf([&] { lost.load(true, ""); }), -15);
    EXPECT_EQ(agenttest::AgentCodeOf([&] { lost.save(signature, true, ""); }), -16);
    EXPECT_TRUE(d.Names().empty());

    messagetest::RecordingLogger log;
    zoze::VAZurarConfiguration holder(d.dir.path());
    EXPECT_EQ(agenttest::AgentCodeOf([&] { holder.save(); }), -16);
    try
    {
        holder.load();
        ADD_FAILURE() << "loaded a missing file";
    }
    catch (VI18NError *e)
    {
        EXPECT_EQ(e->GetNumber(), 8263);
        delete e;
    }
    EXPECT_EQ(holder.safe_load(), nullptr);
    ASSERT_EQ(log.Count(8263), 2u) << log.All();
    EXPECT_NE(log.Of(8263)[0].find(d.dir.path()), std::string::npos);
    EXPECT_EQ(zoze::VAZurarConfiguration::GetVAZurarConfigPath().rfind(std::string("/") + kConfig),
              zoze::VAZurarConfiguration::GetVAZurarConfigPath().size() - 1 - std::string(kConfig).size());
}

// A file that is there but cannot be read fails the load (-15, where a
// missing file only answers it); the safe load logs that code's own message
// before the load failure.
TEST(AgentConfigurationFile, UnreadableFileFailsTheLoadWithItsMessage)
{
    DataDir d;
    ASSERT_TRUE(std::filesystem::create_directory(d.config()));
    Document doc(&d.info);
    doc.configuration.agentId = "mine";
    std::string signature = "kept";
    EXPECT_EQ(agenttest::AgentCodeOf([&] { doc.configuration.load(signature, true, ""); }), -15);
    EXPECT_EQ(signature, "kept");
    EXPECT_EQ(doc.configuration.agentId, "mine");

    messagetest::RecordingLogger log;
    zoze::VAZurarConfiguration holder(d.dir.path());
    EXPECT_EQ(holder.safe_load(), nullptr);
    EXPECT_EQ(log.Count(7540), 1u) << log.All();
    EXPECT_EQ(log.Count(8263), 1u) << log.All();
}

// A forced save of a document with the test's key material.
void SaveWithSecrets(DataDir &d)
{
    Document doc(&d.info);
    agenttest::InstallSecrets(doc.configuration);
    std::string none;
    ASSERT_EQ(doc.configuration.save(none, true, ""), 0);
}

// The DER of the certificate in the PEM file; empty when it holds none.
agenttest::Bytes PemCertificate(const DataDir &d)
{
    const std::string pem = ReadFile(d.pem());
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr),
                                                            X509_free);
    if (!certificate)
        return {};
    unsigned char *der = nullptr;
    const int length = i2d_X509(certificate.get(), &der);
    if (length <= 0)
        return {};
    agenttest::Bytes bytes(der, der + length);
    OPENSSL_free(der);
    return bytes;
}

// The default file holds refresh, and the PEM file the certificate of the
// file's key pair.
void ExpectSavedTogether(DataDir &d, unsigned refresh)
{
    Document check(&d.info);
    ASSERT_EQ(check.configuration.load(true, ""), 0);
    EXPECT_EQ(check.configuration.defaultNotificationRefresh, refresh);
    EXPECT_FALSE(BytesOf(check.configuration.agentCertificate).empty());
    EXPECT_EQ(PemCertificate(d), BytesOf(check.configuration.agentCertificate));
}

// Writers that loaded the configuration and save it with a new refresh and
// a new certificate: a document (save not forced) or the holder (forced).
struct Writer
{
    virtual ~Writer() = default;
    virtual int Save(unsigned refresh) = 0;
};
struct DocumentWriter : Writer
{
    explicit DocumentWriter(zoze::AgentInfo *info) : doc(info) { EXPECT_EQ(doc.configuration.load(signature, true, ""), 0); }
    int Save(unsigned refresh) override
    {
        doc.configuration.defaultNotificationRefresh = refresh;
        doc.configuration.generateCertificate();
        return agenttest::AgentCodeOf([&] { doc.configuration.save(signature, false, ""); });
    }
    Document doc;
    std::string signature;
};
struct HolderWriter : Writer
{
    explicit HolderWriter(const std::string &dir) : holder(dir) { EXPECT_NE(holder.load(), nullptr); }
    int Save(unsigned refresh) override
    {
        holder.get()->defaultNotificationRefresh = refresh;
        holder.get()->generateCertificate();
        return agenttest::AgentCodeOf([&] { holder.save(); });
    }
    zoze::VAZurarConfiguration holder;
};

// Two processes that loaded the same configuration save it at once: the
// first is held at the open of the configuration file (after its signature
// check) or of the PEM file (after its configuration file was written). The
// second waits for the first to end: a document's save then gets -5 and
// the first's change stays; the holder's save is forced and goes over it.
// Either way the configuration and the PEM file come from the same save.
// A load waits for no save: it reads the file the held save wrote and
// leaves the PEM file, which disagrees with it (a forced save writes a new
// certificate), to that save.
TEST(AgentConfigurationFile, OverlappingSavesAnswerInTurn)
{
    DataDir d;
    ASSERT_NO_FATAL_FAILURE(SaveWithSecrets(d));
    // A load in the second process: the refresh it read, else its code.
    const auto documentLoad = [&]() -> int {
        Document doc(&d.info);
        int loaded = 0;
        const int code = agenttest::AgentCodeOf([&] { loaded = doc.configuration.load(true, ""); });
        if (code != 0 || loaded != 0)
            return code != 0 ? code : loaded;
        return static_cast<int>(doc.configuration.defaultNotificationRefresh);
    };
    const auto holderLoad = [&]() -> int {
        zoze::VAZurarConfiguration holder(d.dir.path());
        const agentdata__VAZurarConfiguration *loaded = holder.safe_load();
        return loaded != nullptr ? static_cast<int>(loaded->defaultNotificationRefresh) : -1;
    };
    const auto document = [&] { return std::make_unique<DocumentWriter>(&d.info); };
    const auto holder = [&] { return std::make_unique<HolderWriter>(d.dir.path()); };
    const struct
    {
        const char *kind;
        std::function<std::unique_ptr<Writer>()> make;
        const char *pauseAt;
        int secondAnswer;
        bool secondStays;
        // The second process loads instead of saving.
        std::function<int()> load = nullptr;
    } kinds[] = {
        {"document", document, kConfig, -5, false},
        {"holder", holder, kConfig, 0, true},
        {"holder held at the PEM file", holder, kPem, 0, true},
        {"a document's load while a holder is held at the PEM file", holder, kPem, 0, false, documentLoad},
        {"a holder's load while a holder is held at the PEM file", holder, kPem, 0, false, holderLoad},
    };
    unsigned refresh = 100;
    for (const auto &kind : kinds)
    {
        SCOPED_TRACE(kind.kind);
        const std::unique_ptr<Writer> first = kind.make(), second = kind.load ? nullptr : kind.make();
        const unsigned firstRefresh = ++refresh, secondRefresh = ++refresh;
        clienttest::ForkedSave firstSave([&] { return first->Save(firstRefresh); }, kind.pauseAt);
        ASSERT_TRUE(firstSave.Paused());
        const std::string heldPem = ReadFile(d.pem());
        std::function<int()> work = kind.load;
        if (!work)
            work = [&] { return second->Save(secondRefresh); };
        clienttest::ForkedSave secondSave(work);
        if (kind.load)
        {
            EXPECT_TRUE(secondSave.EndsWithin(clienttest::kEndBoundMs)) << "the load still waits for the held save";
            EXPECT_EQ(ReadFile(d.pem()), heldPem);
        }
        else
        {
            usleep(100 * 1000);  // room to overtake the first where it could
        }
        firstSave.Resume();
        ASSERT_TRUE(firstSave.EndsWithin(clienttest::kEndBoundMs)) << "the held save still runs after its release";
        ASSERT_TRUE(secondSave.EndsWithin(clienttest::kEndBoundMs)) << "still waiting after the first ended";
        EXPECT_EQ(firstSave.Answer(), 0);
        EXPECT_EQ(secondSave.Answer(), kind.load ? static_cast<int>(firstRefresh) : kind.secondAnswer);
        ExpectSavedTogether(d, kind.secondStays ? secondRefresh : firstRefresh);
    }
    // A holder saves again after its own save, and over a file another
    // writer saved after its load.
    HolderWriter again(d.dir.path()), stale(d.dir.path());
    EXPECT_EQ(again.Save(1), 0);
    EXPECT_EQ(again.Save(2), 0);
    EXPECT_EQ(stale.Save(3), 0);
    ExpectSavedTogether(d, 3);
}

// A save that changes the certificate, killed at each open, write-out and
// rename in turn: the next load leaves no temporary file, and the
// certificate file then holds the certificate of the document's key pair.
TEST(AgentConfigurationFile, KilledSavesLeaveAgreeingKeys)
{
    DataDir d;
    ASSERT_NO_FATAL_FAILURE(SaveWithSecrets(d));
    int kills = 0;
    for (int n = 1; n < 50; ++n)
    {
        SCOPED_TRACE("killed at " + std::to_string(n));
        const auto save = [&] {
            Document doc(&d.info);
            std::string signature;
            doc.configuration.load(signature, true, "");
            doc.configuration.generateCertificate();
            doc.configuration.save(signature, true, "");
        };
        if (!clienttest::KilledAt(save, d.dir.path(), n))
            break;
        ++kills;
        Document loaded(&d.info);
        ASSERT_EQ(loaded.configuration.load(true, ""), 0);
        EXPECT_EQ(d.Names(), (std::set<std::string>{kConfig, kPem}));
        const agenttest::Bytes certificate = PemCertificate(d);
        ASSERT_FALSE(certificate.empty());
        EXPECT_EQ(certificate, BytesOf(loaded.configuration.agentCertificate));
    }
    EXPECT_GE(kills, 6);  // both files' open, write-out and rename
}

// A forced save to a named copy of a document whose certificate differs
// from the default file's: the certificate file goes with the default
// file, which the copy does not replace. Without a key pair in the default
// file (none, or one without key material) it is left as it was.
TEST(AgentConfigurationFile, ACopyLeavesTheCertificateOfTheDefaultFile)
{
    struct Row
    {
        const char *what;
        const char *name;  // "sub/" is made in the data folder
        bool holder;       // the holder's save, else a document's forced save
    };
    const Row rows[] = {
        {"a holder's copy by its bare name", "Copy.xml", true},
        {"a document's copy by its bare name", "Copy.xml", false},
        {"a holder's copy in another folder", "sub/Copy.xml", true},
        {"a document's copy in another folder", "sub/Copy.xml", false},
    };
    // Saves a copy with a new certificate; its answer.
    const auto saveCopy = [](DataDir &d, const Row &row) {
        const std::string name = row.name[0] == 's' ? d.dir / row.name : std::string(row.name);
        if (row.holder)
        {
            zoze::VAZurarConfiguration holder(d.dir.path());
            if (holder.safe_load() == nullptr)
                return 1;
            holder.get()->generateCertificate();
            return agenttest::AgentCodeOf([&] { holder.save(name); });
        }
        Document doc(&d.info);
        if (doc.configuration.load(true, "") != 0)
            return 1;
        doc.configuration.generateCertificate();
        std::string signature;
        return agenttest::AgentCodeOf([&] { doc.configuration.save(signature, true, name); });
    };
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.what);
        DataDir d;
        std::filesystem::create_directory(d.dir / "sub");
        ASSERT_NO_FATAL_FAILURE(SaveWithSecrets(d));
        const std::string config = ReadFile(d.config());
        const std::string pem = ReadFile(d.pem());
        EXPECT_EQ(saveCopy(d, row), 0);
        EXPECT_NE(ReadFile(d.dir / row.name), "");
        EXPECT_EQ(ReadFile(d.config()), config);
        // Compared as it stands (a load would repair it); not printed: it
        // holds the private key.
        EXPECT_TRUE(ReadFile(d.pem()) == pem) << "the certificate file was written from the copy";
    }
    for (const bool bare : {false, true})
    {
        SCOPED_TRACE(bare ? "a default file without key material" : "no default file");
        DataDir d;
        if (bare)
        {
            Document doc(&d.info);
            std::string none;
            EXPECT_EQ(agenttest::AgentCodeOf([&] { doc.configuration.save(none, true, ""); }), -1);
            ASSERT_TRUE(std::filesystem::exists(d.config()));
        }
        Document copy(&d.info);
        agenttest::InstallSecrets(copy.configuration);
        std::string none;
        EXPECT_EQ(agenttest::AgentCodeOf([&] { copy.configuration.save(none, true, "Copy.xml"); }), 0);
        EXPECT_TRUE(std::filesystem::exists(d.dir / "Copy.xml"));
        EXPECT_FALSE(std::filesystem::exists(d.pem()));
    }
}

}  // namespace
