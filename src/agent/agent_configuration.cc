// The agent configuration document: its constructors, the default
// reconnection profile and the groups in which one configuration is copied
// into another. Every list is rebuilt in this object's context.
#include <utility>

#include "dataH.h"
#include "schema/data_copy.h"

agentdata__VAZurarConfiguration::agentdata__VAZurarConfiguration(struct soap *ctx, zoze::AgentInfo *info)
    : agentdata__VAZurarConfiguration()
{
    agentInfo = info;
    ConstructFromSoap(ctx);
}

// A non-null ctx is reset with soap_default before the copy, and a null one is skipped; Copy then
// takes every group, key material included, because it passes all as true.
agentdata__VAZurarConfiguration::agentdata__VAZurarConfiguration(const agentdata__VAZurarConfiguration &other,
                                                                 struct soap *ctx)
    : agentdata__VAZurarConfiguration()
{
    if (ctx)
        soap_default(ctx);
    Copy(other);
}

void agentdata__VAZurarConfiguration::setDefaultReconnectProfile()
{
    // Each pair is {retryAttempts, retryWait}, so the profile holds four steps in this order,
    // running from 5 attempts with a wait of 5 to 0 attempts with a wait of 300.
    static constexpr std::pair<unsigned, unsigned> kSteps[] = {{5, 5}, {5, 25}, {5, 60}, {0, 300}};
    // The profile is cleared first so that a repeated call still leaves four steps instead of
    // eight.
    reconnectProfile.clear();
    for (const auto &[attempts, wait] : kSteps)
    {
        agentdata__AMPReconnection step;
        // Each step is given the defaults of this object's context before its two fields are set.
        step.soap_default(soap);
        step.retryAttempts = attempts;
        step.retryWait = wait;
        reconnectProfile.push_back(step);
    }
}

// The flag is unused here; copyCertificates is the only group that reads it.
void agentdata__VAZurarConfiguration::copyAMPConfig(const agentdata__VAZurarConfiguration *other, bool)
{
    useAMPConsole = other->useAMPConsole;
    data_copy::rebuild_in(soap, servers, other->servers);
    // An empty source profile becomes the default one, so the copy never has an empty profile.
    if (other->reconnectProfile.empty())
        setDefaultReconnectProfile();
    else
        data_copy::rebuild_in(soap, reconnectProfile, other->reconnectProfile);
}

void agentdata__VAZurarConfiguration::copyDirectConfig(const agentdata__VAZurarConfiguration *other, bool)
{
    useDirectConsole = other->useDirectConsole;
    directConsole.init(other->directConsole, true);
    data_copy::rebuild_in(soap, directConsoles, other->directConsoles);
}

// The key material travels only with all; a console certificate that the
// other side marked as changed travels always.
void agentdata__VAZurarConfiguration::copyCertificates(const agentdata__VAZurarConfiguration *other, bool all)
{
    // Only a call with all set takes the key pair, the identifiers and the key hashes, so a
    // partial copy keeps this object's own key material.
    if (all)
    {
        consoleCertificate.init(other->consoleCertificate);
        privateKey.init(other->privateKey);
        agentId = other->agentId;
        agentCertificate.init(other->agentCertificate);
        authKey.init(other->authKey);
        serverSki = other->serverSki;
        skiAlgorithm = other->skiAlgorithm;
    }
    else if (other->consoleCertificateChanged)
    {
        consoleCertificate.init(other->consoleCertificate);
    }
}

void agentdata__VAZurarConfiguration::copyDatasets(const agentdata__VAZurarConfiguration *other, bool)
{
    // A self-copy has to stop here, because clearing this list would also empty the source; the
    // by-reference wrappers reach this code without going through init's check.
    if (&datasets == &other->datasets)
        return;
    datasets.clear();
    datasets.reserve(other->datasets.size());
    for (const agentdata__Dataset &dataset : other->datasets)
        datasets.emplace_back(soap, dataset, false);
}

void agentdata__VAZurarConfiguration::copyCustomInfo(const agentdata__VAZurarConfiguration *other, bool)
{
    data_copy::rebuild_in(soap, customInfo, other->customInfo);
}

void agentdata__VAZurarConfiguration::copyNotificationOptions(const agentdata__VAZurarConfiguration *other, bool)
{
    defaultNotificationRetryAttempts = other->defaultNotificationRetryAttempts;
    defaultNotificationRetryWait = other->defaultNotificationRetryWait;
    defaultNotificationRefresh = other->defaultNotificationRefresh;
    // The texts follow at the next write.
    logInfoValue = other->logInfoValue;
    logLevelValue = other->logLevelValue;
    data_copy::rebuild_in(soap, notificationOptions, other->notificationOptions);
}

void agentdata__VAZurarConfiguration::copyManagement(const agentdata__VAZurarConfiguration *other, bool)
{
    // The same self-copy guard applies; the management part is built again in this context from
    // the other one and then assigned.
    if (&management == &other->management)
        return;
    management = agentdata__ManagementConfiguration(soap, other->management);
}

// Each listed member gets an overload that takes a reference and forwards the address to the
// pointer version, init included.
#define AGENT_CONFIGURATION_BY_REFERENCE(group)                                                      \
    void agentdata__VAZurarConfiguration::group(const agentdata__VAZurarConfiguration &other, bool all) \
    {                                                                                                  \
        group(&other, all);                                                                            \
    }
AGENT_CONFIGURATION_BY_REFERENCE(copyAMPConfig)
AGENT_CONFIGURATION_BY_REFERENCE(copyDirectConfig)
AGENT_CONFIGURATION_BY_REFERENCE(copyCertificates)
AGENT_CONFIGURATION_BY_REFERENCE(copyDatasets)
AGENT_CONFIGURATION_BY_REFERENCE(copyCustomInfo)
AGENT_CONFIGURATION_BY_REFERENCE(copyNotificationOptions)
AGENT_CONFIGURATION_BY_REFERENCE(copyManagement)
AGENT_CONFIGURATION_BY_REFERENCE(init)
#undef AGENT_CONFIGURATION_BY_REFERENCE

// Custom fields and lists, the change mark of the console certificate, the
// environment and the context are never copied.
void agentdata__VAZurarConfiguration::init(const agentdata__VAZurarConfiguration *other, bool all)
{
    // Copying into itself is a no-op, which keeps the groups below from clearing the lists they
    // are reading.
    if (other == this)
        return;
    // The groups run one after another with the same all flag, and only copyCertificates behaves
    // differently for a partial copy.
    copyAMPConfig(other, all);
    copyDirectConfig(other, all);
    copyCertificates(other, all);
    copyDatasets(other, all);
    copyCustomInfo(other, all);
    copyNotificationOptions(other, all);
    copyManagement(other, all);
}

void agentdata__VAZurarConfiguration::Copy(const agentdata__VAZurarConfiguration *other)
{
    // Copy always copies every group; a partial copy has to call init with all set to false.
    init(other, true);
}

void agentdata__VAZurarConfiguration::Copy(const agentdata__VAZurarConfiguration &other)
{
    init(&other, true);
}
