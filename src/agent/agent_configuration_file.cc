// The agent configuration file and the PEM file of the agent's certificate
// and key. Saves hold the configuration file's save lock: a save compares,
// under it, the content signature of the file with the one its caller
// loaded and, unless forced, refuses a save over a newer file. Both files
// are written whole (temporary file, sync, rename), readable by the owner
// only, so loads take no lock; a load writes the PEM file again when it does
// not hold the document's key pair (a save stopped between the two files)
// and no save is under way. The PEM file always goes with the default file,
// also after a save to a named copy. Key bytes are wiped from every
// temporary.
#include "agent/agent_configuration_file.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <streambuf>
#include <vector>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "diduvazurar_notificationProxy.h"
#include "messages/vi18n_error.h"
#include "platform/ccl/filename_helper.h"
#include "platform/ccl/signature.h"
#include "platform/client/files_constants.h"
#include "platform/client/filename.h"
#include "platform/client/atomicfile.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/verror.h"
#include "platform/trace/trace.h"
#include "records/save_lock.h"
#include "schema/data_limits.h"
#include "schema/data_stream.h"

namespace {

constexpr unsigned int kOwnerOnly = 0600;

[[noreturn]] void Throw(int code)
{
    throw QVTRACE_THROW(zoze::VAZurarException(code));
}

// Text that may hold key material: wiped when it grows and when released.
class SecretText : public std::streambuf
{
public:
    SecretText() { bytes_.reserve(1 << 16); }
    ~SecretText() override { Wipe(); }
    SecretText(const SecretText &) = delete;
    SecretText &operator=(const SecretText &) = delete;

    void append(const char *data, size_t n)
    {
        if (bytes_.size() + n > bytes_.capacity())
        {
            std::vector<char> bigger;
            bigger.reserve(2 * (bytes_.size() + n));
            bigger.assign(bytes_.begin(), bytes_.end());
            Wipe();
            bytes_.swap(bigger);
        }
        bytes_.insert(bytes_.end(), data, data + n);
    }
    std::string_view view() const { return {bytes_.data(), bytes_.size()}; }
    std::string copy() const { return std::string(view()); }

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof())
        {
            const char ch = traits_type::to_char_type(c);
            append(&ch, 1);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        append(s, static_cast<size_t>(n));
        return n;
    }

private:
    void Wipe()
    {
        OPENSSL_cleanse(bytes_.data(), bytes_.capacity());
        bytes_.clear();
    }
    std::vector<char> bytes_;
};

// A std::string that holds key material, wiped when it goes.
struct WipedString
{
    std::string text;
    ~WipedString() { OPENSSL_cleanse(text.data(), text.size()); }
};

// The context's I/O buffer holds the last part of what it wrote or read.
void WipeContextBuffer(struct soap *ctx)
{
    OPENSSL_cleanse(ctx->buf, sizeof ctx->buf);
}

// The certificate and the key in PEM form, the key unencrypted (its readers
// have no pass phrase).
void PemOf(agentdata__VAZurarConfiguration &configuration, WipedString &pem)
{
    std::unique_ptr<X509, decltype(&X509_free)> certificate(nullptr, X509_free);
    try
    {
        certificate.reset(configuration.AgentCertificate());
    }
    catch (int)
    {
        Throw(-Status::CANNOT_WRITE_CERTIFICATE);
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_secmem()), BIO_free);
    if (!out)
        Throw(-Status::INSUFFICIENT_MEMORY);
    if (PEM_write_bio_X509(out.get(), certificate.get()) != 1)
    {
        ERR_clear_error();
        Throw(-Status::CANNOT_WRITE_CERTIFICATE);
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(nullptr, EVP_PKEY_free);
    try
    {
        key.reset(configuration.PrivateKey());
    }
    catch (int)
    {
        Throw(-Status::FAILED_PRIVATE_KEY_ASSIGNMENT);
    }
    if (PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    {
        ERR_clear_error();
        Throw(-Status::CANNOT_WRITE_PRIVATE_KEY);
    }
    char *data = nullptr;
    const long n = BIO_get_mem_data(out.get(), &data);
    pem.text.assign(data, static_cast<size_t>(n));
}

std::string DataFile(zoze::AgentInfo *info, const std::string &fileName)
{
    std::string dir = info->getAgentDataDir();
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    VFileName path(dir, sidf_get_ns());
    path.SetPart(VFileName::FILENAME, fileName);
    return path.GetFullName();
}

std::string CertificatePath(zoze::AgentInfo *info)
{
    return DataFile(info, csl::Files::SERVER_CERTIFICATE);
}

void WriteCertificate(zoze::AgentInfo *info, const WipedString &pem)
{
    csl::AtomicStep step = csl::AtomicStep::kNone;
    if (csl::WriteFileAtomically(CertificatePath(info), pem.text, kOwnerOnly, &step, true) <= 0)
        Throw(step == csl::AtomicStep::kOpen ? -Status::CANNOT_OPEN_CERTIFICATE_FILE
                                             : -Status::CANNOT_WRITE_CERTIFICATE);
}

// The lock of the configuration's saves is its default file's, which every
// save reads. The certificate file and a named copy are written under it
// too. Loads never wait for it: the files are replaced whole.
std::string LockedPath(zoze::AgentInfo *info)
{
    return agentdata__VAZurarConfiguration::configPath(info, std::string());
}

// Removes what interrupted saves of the certificate file and of a named
// copy left (the default file's own go when the lock is taken).
void RemoveLeftovers(const csl::FileSaveLock &lock, zoze::AgentInfo *info, const std::string &name)
{
    lock.RemoveLeftovers(CertificatePath(info));
    if (!name.empty())
        lock.RemoveLeftovers(agentdata__VAZurarConfiguration::configPath(info, name));
}

struct ConfigurationLock
{
    ConfigurationLock(zoze::AgentInfo *info, const std::string &name)
        : lock(LockedPath(info), csl::SaveLockRank::kConfiguration)
    {
        RemoveLeftovers(lock, info, name);
    }
    const csl::FileSaveLock lock;
};

// The reconnect profile and the update-check frequency a document must have.
void DefaultsOf(agentdata__VAZurarConfiguration &configuration)
{
    if (configuration.reconnectProfile.empty())
        configuration.setDefaultReconnectProfile();
    if (!configuration.management.hasUpdateCheckFrequency())
        configuration.management.addDefaultUpdateCheckFrequency();
}

}  // namespace

// ---- Text form ------------------------------------------------------------------

std::ostream &operator<<(std::ostream &out, const agentdata__VAZurarConfiguration &configuration)
{
    return data_stream::write(out, configuration, "VAZurarConfiguration", data_stream::kUtf8Tree);
}

std::istringstream &operator>>(std::istringstream &in, agentdata__VAZurarConfiguration &configuration)
{
    return data_stream::read(in, configuration, data_stream::kUtf8Tree);
}

// ---- The file ---------------------------------------------------------------------

std::string agentdata__VAZurarConfiguration::configPath(zoze::AgentInfo *info, std::string name)
{
    // A name with a folder part is used as it is.
    if (name.find('/') != std::string::npos)
        return name;
    if (!info)
        Throw(-Status::UNKNOWN_ERROR);
    return DataFile(info, name.empty() ? std::string(csl::Files::VAZURAR) : name);
}

int agentdata__VAZurarConfiguration::load(bool all, std::string name)
{
    std::string signature;
    return load(signature, all, std::move(name));
}

namespace {

// The document's text and its signature; false when there is no file.
// The lines are joined without their line feeds: the signature is that of
// the joined text, so a document spread over lines signs as one line.
bool ReadDocument(const std::string &path, WipedString &text, std::string &signature)
{
    if (!qvccl::File::exists(path))
        return false;
    // Only a regular file is a document: the read of a FIFO would wait for
    // a writer for ever.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        Throw(-Status::CANNOT_LOAD_AGENT_CONFIGURATION);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Throw(-Status::CANNOT_LOAD_AGENT_CONFIGURATION);
    WipedString line;
    while (std::getline(in, line.text))
        text.text += line.text;
    if (in.bad())
        Throw(-Status::CANNOT_LOAD_AGENT_CONFIGURATION);
    signature = qvccl::Signature::of(text.text);
    return true;
}

// The whole load; it takes no lock.
int ReadConfiguration(agentdata__VAZurarConfiguration &configuration, zoze::AgentInfo *info, std::string &signature,
                      bool all, const std::string &name)
{
    struct soap *const soap = configuration.soap;
    agentdata__VAZurarConfiguration stored(soap, info);
    WipedString text;
    if (!ReadDocument(agentdata__VAZurarConfiguration::configPath(info, name), text, signature))
        return -Status::CANNOT_LOAD_AGENT_CONFIGURATION;
    {
        std::istringstream document(text.text);
        data_limits::apply(soap);
        document >> stored;
        WipeContextBuffer(soap);
        // The stream's copy of the text goes with it.
        WipedString rest{document.str()};
    }
    configuration.init(stored, all);
    DefaultsOf(configuration);
    return 0;
}

// Whether the certificate file holds other than the document's certificate
// and key, which pem then holds. A document without key material has
// nothing to agree with.
bool CertificateDisagrees(agentdata__VAZurarConfiguration &configuration, zoze::AgentInfo *info, WipedString &pem)
{
    try
    {
        PemOf(configuration, pem);
    }
    catch (const zoze::VAZurarException &)
    {
        return false;
    }
    WipedString current;
    return !csl::ReadWholeFile(CertificatePath(info), &current.text) || current.text != pem.text;
}

// What a load finds of interrupted saves, repaired by a load that can take
// the configuration's lock at once (a save under way repairs it itself, and
// a load never waits for one): the saves' temporary files go, and, with
// agree, a certificate file that disagrees with the document the file holds
// now is written again. That is the loaded document (signed loaded) unless
// a save replaced it since the load read it; then it is read again.
void Tidy(agentdata__VAZurarConfiguration &configuration, zoze::AgentInfo *info, const std::string &name, bool agree,
          const std::string &loaded)
{
    const std::unique_ptr<csl::FileSaveLock> lock =
        csl::FileSaveLock::TakeIfFree(LockedPath(info), csl::SaveLockRank::kConfiguration);
    if (!lock)
    {
        QVTRACE(csl::tMAIN, "the configuration's lock is held or cannot be taken: repairs are left to a save");
        return;
    }
    lock->RemoveLeftovers(LockedPath(info));
    RemoveLeftovers(*lock, info, name);
    if (!agree)
        return;
    agentdata__VAZurarConfiguration current(configuration.soap, info);
    agentdata__VAZurarConfiguration *document = &configuration;
    try
    {
        WipedString text;
        std::string signature;
        if (!ReadDocument(LockedPath(info), text, signature))
            return;
        if (signature != loaded)
        {
            if (ReadConfiguration(current, info, signature, true, std::string()) != 0)
                return;
            document = &current;
        }
    }
    catch (const zoze::VAZurarException &)
    {
        return;
    }
    WipedString pem;
    if (!CertificateDisagrees(*document, info, pem))
        return;
    QVTRACE(csl::tMAIN, "the certificate file does not hold the configuration's key pair: written again");
    WriteCertificate(info, pem);
}

// save under the configuration's lock, held from the read of the stored
// file to the write of the certificate file: a forced save goes over a newer
// file, yet the two files always come from one save.
int SaveConfiguration(agentdata__VAZurarConfiguration &configuration, zoze::AgentInfo *info, std::string &signature,
                      bool force, const std::string &name)
{
    struct soap *const soap = configuration.soap;
    if (!info || !soap)
        Throw(-Status::CANNOT_SAVE_AGENT_CONFIGURATION);
    const ConfigurationLock lock(info, name);
    // What is stored now, from the default file whatever the name: its
    // signature decides, and without force its key material stays.
    agentdata__VAZurarConfiguration stored(soap, info);
    std::string current;
    try
    {
        ReadConfiguration(stored, info, current, true, std::string());
    }
    catch (const zoze::VAZurarException &)
    {
    }
    if (!force && current != signature)
        Throw(-Status::SIGNATURE_MISMATCH);
    DefaultsOf(configuration);
    stored.init(&configuration, force);
    signature.clear();

    // The document is made whole in memory first: a write that fails halfway
    // (a dataset without its time, say) never reaches the file.
    SecretText document;
    {
        std::ostream out(&document);
        out << stored;
        WipeContextBuffer(soap);
    }
    if (soap->error != SOAP_OK || document.view().empty())
        Throw(-Status::CANNOT_SAVE_AGENT_CONFIGURATION);
    WipedString bytes{document.copy()};
    csl::AtomicStep step = csl::AtomicStep::kNone;
    if (csl::WriteFileAtomically(agentdata__VAZurarConfiguration::configPath(info, name), bytes.text, kOwnerOnly,
                                 &step, true) <= 0)
        Throw(step == csl::AtomicStep::kOpen ? -Status::UNKNOWN_ERROR : -Status::CANNOT_SAVE_AGENT_CONFIGURATION);

    std::string written;
    ReadConfiguration(configuration, info, written, force, std::string());

    WipedString pem;
    if (agentdata__VAZurarConfiguration::configPath(info, name) != LockedPath(info))
    {
        // Only a copy was written: the certificate file stays with the
        // default file, whose key pair it holds, or is made to.
        agentdata__VAZurarConfiguration current(soap, info);
        std::string ignored;
        if (ReadConfiguration(current, info, ignored, true, std::string()) == 0 &&
            CertificateDisagrees(current, info, pem))
            WriteCertificate(info, pem);
        return 0;
    }
    // The certificate file holds the key pair of the document written, so
    // that the two agree; only a document without one takes this object's.
    try
    {
        PemOf(stored, pem);
    }
    catch (const zoze::VAZurarException &)
    {
        PemOf(configuration, pem);
    }
    WriteCertificate(info, pem);
    return 0;
}

}  // namespace

int agentdata__VAZurarConfiguration::load(std::string &signature, bool all, std::string name)
{
    if (!agentInfo || !soap)
        Throw(-Status::CANNOT_LOAD_AGENT_CONFIGURATION);
    const int loaded = ReadConfiguration(*this, agentInfo, signature, all, name);
    Tidy(*this, agentInfo, name, loaded == 0 && all && name.empty(), signature);
    return loaded;
}

int agentdata__VAZurarConfiguration::save(std::string &signature, bool force, std::string name)
{
    return SaveConfiguration(*this, agentInfo, signature, force, name);
}


// ---- The holder -----------------------------------------------------------------

namespace zoze {

VAZurarConfiguration::VAZurarConfiguration(std::string dataDirectory) : m_path(std::move(dataDirectory)) {}

// The configuration lives in the proxy's context: it goes first.
VAZurarConfiguration::~VAZurarConfiguration()
{
    m_config.reset();
    m_proxy.reset();
    m_info.reset();
}

AgentInfo *VAZurarConfiguration::info()
{
    if (!m_info)
        m_info = std::make_unique<AgentInfo>(m_path, nullptr);
    return m_info.get();
}

agentdata__VAZurarConfiguration *VAZurarConfiguration::load(const std::string &name)
{
    m_config.reset();
    m_proxy.reset();
    m_info = std::make_unique<AgentInfo>(m_path, nullptr);
    m_proxy = std::make_unique<vazurar_notificationProxy>();
    m_config = std::make_unique<agentdata__VAZurarConfiguration>(m_proxy.get(), m_info.get());
    if (m_config->load(m_signature, true, name) != 0)
        throw new VI18NError(45, 8263, I18NMessage::Parameter(m_path));
    return m_config.get();
}

agentdata__VAZurarConfiguration *VAZurarConfiguration::get(const std::string &name)
{
    if (!m_config)
        return load(name);
    return m_config.get();
}

agentdata__VAZurarConfiguration *VAZurarConfiguration::safe_load(const std::string &name)
{
    static const char *const kFunction = "safe_load";
    std::unique_ptr<VI18NError> error;
    try
    {
        return load(name);
    }
    catch (const zoze::VAZurarException &e)
    {
        QVTRACE(csl::tMAIN, "%s", Status::to_str(e.code).c_str());
        error = std::make_unique<VI18NError>(3, static_cast<int>(Status::i18n_message_id_for(e.code)),
                                             I18NMessage::SEVERITY_ERROR);
    }
    catch (VI18NError *e)
    {
        error.reset(e);
    }
    catch (const VI18NError &e)
    {
        error = std::make_unique<VI18NError>(e);
    }
    catch (VError *e)
    {
        std::unique_ptr<VError> owned(e);
        error = std::make_unique<VI18NError>(0, 6196, I18NMessage::Parameter(std::string(e->GetText())));
    }
    catch (...)
    {
        error = std::make_unique<VI18NError>(3, 4495, I18NMessage::Parameter(std::string(kFunction)));
    }
    QVTRACE(csl::tMAIN, "%s caught exception", kFunction);
    error->LogShow(nullptr, std::string());
    VI18NError(3, 8263, I18NMessage::SEVERITY_ERROR, I18NMessage::Parameter(m_path)).LogShow();
    return nullptr;
}

int VAZurarConfiguration::save(const std::string &name)
{
    if (!m_config)
        Throw(-Status::CANNOT_SAVE_AGENT_CONFIGURATION);
    return m_config->save(m_signature, true, name);
}

std::string VAZurarConfiguration::GetVAZurarConfigPath()
{
    std::string dir;
    try
    {
        dir = prs_getdatadir(false);
    }
    catch (VError *e)
    {
        delete e;
        return std::string();
    }
    VFileName path(dir + "/", sidf_get_ns());
    path.SetPart(VFileName::FILENAME, csl::Files::VAZURAR);
    return path.GetFullName();
}

}  // namespace zoze
