// Agent configuration and identity: the state that the configuration and
// vault classes keep beside the wire (agent information, kept signatures,
// vault slot) and the hooks that exchange it with the serialised members.
// The loaders and savers that fill the kept signatures live with the
// configuration code; what is here only carries them through a write and a
// read.
#include <cstdlib>

#include "agentbase/convert.h"
#include "dataH.h"
#include "schema/data_copy.h"

void agentdata__VaultSettings::AgentInfo(zoze::AgentInfo *info)
{
    agentInfo = info;
}

std::string agentdata__VaultSettings::Signature() const
{
    return storedSignature;
}

int agentdata__VaultSettings::slot() const
{
    return vaultSlot;
}

int agentdata__VaultSettings::set(struct soap *)
{
    // The kept signature is the one written, whatever the member holds.
    signature = storedSignature;
    return 0;
}

int agentdata__VaultSettings::get(struct soap *)
{
    // A vault that was read belongs to no slot until the saver finds one.
    storedSignature = signature;
    vaultSlot = -1;
    return 0;
}

void agentdata__AgentConfiguration::AgentInfo(zoze::AgentInfo *info)
{
    agentInfo = info;
}

std::string agentdata__AgentConfiguration::Signature() const
{
    return storedSignature;
}

int agentdata__AgentConfiguration::set(struct soap *)
{
    signature = storedSignature;
    return 0;
}

int agentdata__AgentConfiguration::get(struct soap *)
{
    storedSignature = signature;
    return 0;
}

void agentdata__VAZurarConfiguration::AgentInfo(zoze::AgentInfo *info)
{
    agentInfo = info;
}

void agentdata__VAZurarConfiguration::ConstructFromSoap(struct soap *ctx)
{
    zoze::AgentInfo *const info = agentInfo;
    void *const kept1 = environment1;
    void *const kept2 = environment2;
    void *const kept3 = environment3;
    soap_default(ctx);
    agentInfo = info;
    environment1 = kept1;
    environment2 = kept2;
    environment3 = kept3;
}

int agentdata__VAZurarConfiguration::PutCopy(struct soap *ctx, const char *tag, const char *type) const
{
    // The implicit copy keeps every serialised member (the custom fields and
    // lists included); only the copy is split by set.
    agentdata__VAZurarConfiguration copy(*this);
    copy.soap_serialize(ctx);
    return copy.soap_put(ctx, tag, type);
}

int agentdata__VAZurarConfiguration::set(struct soap *)
{
    logInfo = LogInfoType::to_str(logInfoValue);
    logLevel = LogInfoLevel::to_str(logLevelValue);
    // In memory every connection is in directConsoles; on the wire the first
    // one travels as directConsole and the others as directConsoles. This
    // changes the object written: write through PutCopy.
    if (directConsoles.empty())
    {
        directConsole = agentdata__DirectConsoleConnection();
    }
    else
    {
        directConsole = directConsoles.front();
        directConsoles.erase(directConsoles.begin());
    }
    return 0;
}

int agentdata__VAZurarConfiguration::get(struct soap *)
{
    logInfoValue = LogInfoType::to_value(logInfo);
    logLevelValue = LogInfoLevel::to_value(logLevel);
    // Always, also without a directConsole element: a reader-created object
    // then starts its list with a connection of port 0.
    directConsoles.insert(directConsoles.begin(), directConsole);
    return 0;
}

// ---- Console connections, notification and management settings --------------

agentdata__DirectConsoleConnection::agentdata__DirectConsoleConnection(struct soap *ctx,
                                                                       const agentdata__DirectConsoleConnection &other)
    : agentdata__DirectConsoleConnection()
{
    soap = ctx;
    init(other, true);
}

agentdata__DirectConsoleConnection::agentdata__DirectConsoleConnection(const agentdata__DirectConsoleConnection &other)
    : agentdata__DirectConsoleConnection()
{
    init(other, true);
}

agentdata__DirectConsoleConnection &agentdata__DirectConsoleConnection::operator=(
    const agentdata__DirectConsoleConnection &other)
{
    if (this != &other)
        init(other, true);
    return *this;
}

void agentdata__DirectConsoleConnection::init(const agentdata__DirectConsoleConnection *other, bool)
{
    port = other->port;
    listenerModeValue = other->listenerModeValue;
    notifyEndpoint = other->notifyEndpoint;
    notifyModeValue = other->notifyModeValue;
}

void agentdata__DirectConsoleConnection::init(const agentdata__DirectConsoleConnection &other, bool all)
{
    init(&other, all);
}

agentdata__NotificationConfiguration::agentdata__NotificationConfiguration(
    const agentdata__NotificationConfiguration &other)
    : callType(other.callType),
      callTypeValue(other.callTypeValue),
      retryAttempts(other.retryAttempts),
      retryWait(other.retryWait),
      refresh(other.refresh),
      customInfo(other.customInfo),
      soap(other.soap)
{}

agentdata__NotificationConfiguration::agentdata__NotificationConfiguration(
    struct soap *ctx, const agentdata__NotificationConfiguration &other)
    : agentdata__NotificationConfiguration()
{
    soap = ctx;
    *this = other;
}

agentdata__NotificationConfiguration &agentdata__NotificationConfiguration::operator=(
    const agentdata__NotificationConfiguration &other)
{
    if (this == &other)
        return *this;
    callType = other.callType;
    callTypeValue = other.callTypeValue;
    retryAttempts = other.retryAttempts;
    retryWait = other.retryWait;
    refresh = other.refresh;
    data_copy::rebuild_in(soap, customInfo, other.customInfo);
    return *this;
}

agentdata__ManagementConfiguration::agentdata__ManagementConfiguration(const agentdata__ManagementConfiguration &other)
    : mode(other.mode),
      modeValue(other.modeValue),
      maximumJobCount(other.maximumJobCount),
      maximumVaultCount(other.maximumVaultCount),
      properties(other.properties),
      customInfo(other.customInfo),
      soap(other.soap)
{}

agentdata__ManagementConfiguration::agentdata__ManagementConfiguration(struct soap *ctx,
                                                                       const agentdata__ManagementConfiguration &other)
    : agentdata__ManagementConfiguration()
{
    soap = ctx;
    *this = other;
}

agentdata__ManagementConfiguration &agentdata__ManagementConfiguration::operator=(
    const agentdata__ManagementConfiguration &other)
{
    if (this == &other)
        return *this;
    mode = other.mode;
    modeValue = other.modeValue;
    maximumJobCount = other.maximumJobCount;
    maximumVaultCount = other.maximumVaultCount;
    data_copy::rebuild_in(soap, properties, other.properties);
    data_copy::rebuild_in(soap, customInfo, other.customInfo);
    return *this;
}

unsigned int agentdata__ManagementConfiguration::DefaultUpdateCheckFrequency()
{
    return 86400;
}

namespace {

bool IsUpdateCheckFrequency(const agentdata__NamedList &property)
{
    return AgentManagementProperties::to_value(property.field) == AgentManagementProperties::UPDATE_CHECK_FREQUENCY;
}

}  // namespace

// The last such property with a value decides; a value that reads as 0 (or
// is no number) counts as unset.
unsigned int agentdata__ManagementConfiguration::updateCheckFrequency() const
{
    unsigned int seconds = 0;
    for (const agentdata__NamedList &property : properties)
        if (IsUpdateCheckFrequency(property) && !property.values.empty())
            seconds = static_cast<unsigned int>(std::strtoul(property.values.front().c_str(), nullptr, 10));
    return seconds == 0 ? DefaultUpdateCheckFrequency() : seconds;
}

bool agentdata__ManagementConfiguration::hasUpdateCheckFrequency() const
{
    for (const agentdata__NamedList &property : properties)
        if (IsUpdateCheckFrequency(property))
            return true;
    return false;
}

void agentdata__ManagementConfiguration::addDefaultUpdateCheckFrequency()
{
    agentdata__NamedList property(nullptr, "UPDATE_CHECK_FREQUENCY", false);
    property.push_back(zoze::to_str(DefaultUpdateCheckFrequency()));
    properties.push_back(property);
}
