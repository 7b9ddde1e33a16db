// Agent configuration and identity: the state that the configuration and
// vault classes keep beside the wire (agent information, kept signatures,
// vault slot) and the hooks that exchange it with the serialised members.
// The loaders and savers that fill the kept signatures live with the
// configuration code; what is here only carries them through a write and a
// read.
#include "dataH.h"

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
