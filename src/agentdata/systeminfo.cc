// The system information record: the running machine and the agent as the
// management server is told about them, and the outcome of certificate
// verifications.
#include <atomic>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "agent/agent_info.h"
#include "agentbase/convert.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "messages/message.h"
#include "messages/vi18n_error.h"
#include "platform/client/agent.h"
#include "platform/client/prs_escape.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/verror.h"
#include "platform/trace/trace.h"
#include "schema/data_stream.h"

namespace {

// The message module passed to msg_mod2str when the agent type is announced.
constexpr int kAgentModule = 3;
constexpr int kAgentTypeAnnounced = 8914;
// Key of the console address in the global configuration; its stored text is escaped with
// kConsoleUrlEscape and decoded before use.
constexpr int kConsoleUrlKey = 1501;
constexpr char kConsoleUrlEscape = '^';
// Size of the buffers the host name and the release text are read into.
constexpr int kNameSize = 80;
// The m_virtualServerMode value for which a named virtual server replaces both the agent type and
// the system name.
constexpr int kServesVirtualServer = 1;

// The type the last init announced, for the whole process: message 8914 is
// logged once per change. An exchange, so that overlapping calls neither
// race nor announce one change twice.
std::atomic<AgentType::values> reported_agent_type{AgentType::unknown_value};

// The library's build time, "Mmm dd yyyy hh:mm:ss".
const char kBuildDate[] = __DATE__ " " __TIME__;

// strnlen stops at kNameSize, so a buffer filled to its end without a terminator gives at most 80
// characters and nothing beyond the buffer is read.
std::string BufferText(const char *buffer)
{
    return std::string(buffer, strnlen(buffer, kNameSize));
}

// Only 2, 3, 7 and 10 have types of their own. Every other number passed here gives
// VSPHERE_APPLIANCE when info->isVSphereApplianceAgent() holds, and SERVER otherwise.
AgentType::values FromAgentTypeNumber(int number, zoze::AgentInfo *info)
{
    switch (number)
    {
    case 2:
        return AgentType::SBE;
    case 3:
        return AgentType::DESKTOP;
    case 7:
        return AgentType::HYPERV_COORDINATOR;
    case 10:
        return AgentType::VDA;
    default:
        return info->isVSphereApplianceAgent() ? AgentType::VSPHERE_APPLIANCE : AgentType::SERVER;
    }
}

// The global configuration, or null when there is none to read.
std::unique_ptr<VTaskData> GlobalConfig(zoze::AgentInfo *info)
{
    // Only the cannot-load-configuration failure becomes null; every other agent exception reaches
    // init's handler, which rethrows it unchanged.
    try
    {
        return zoze::GlobalConfigOf(info);
    }
    catch (const zoze::VAZurarException &e)
    {
        if (e.code != -Status::CANNOT_LOAD_AGENT_CONFIGURATION)
            throw;
        return nullptr;
    }
}

// Builds a named list with one value in ctx. Every property init adds is made here, except those
// copied from the management configuration.
agentdata__NamedList Property(struct soap *ctx, SystemInfoProperties::values name, const std::string &value)
{
    agentdata__NamedList property(ctx, name);
    property.push_back(value);
    return property;
}

// Returns text rather than an object, so nothing in customInfo refers to this context once it is
// freed on return.
std::string VersionDocument()
{
    // The context is large: it lives on the heap, for this document only.
    auto context = std::make_unique<vazurar_notificationProxy>();
    std::ostringstream out;
    {
        const agentdata__Version version(context.get());
        out << version;
    }
    return out.str();
}

void Announce(AgentType::values type)
{
    // exchange stores the new type and returns the old one in one atomic step. Of several calls
    // switching to the same type, only the one that sees a different old value logs.
    if (reported_agent_type.exchange(type) == type)
        return;
    I18NMessage::Message::LogMsg(kAgentTypeAnnounced, msg_mod2str(kAgentModule), I18NMessage::SEVERITY_INFO,
                                 I18NMessage::Parameter(AgentType::to_str(type)));
}

}  // namespace

// Steps fill the record in order, and an exception leaves what earlier steps set. Agent exceptions
// pass with their own code and arguments; the thrown error pointers are freed; anything else,
// bad_alloc included, becomes SYSTEM_INFO_INCOMPLETE.
int agentdata__SystemInfo::init(zoze::AgentInfo *info)
{
    try
    {
        // The client library's codes of the Linux systems, and of iSeries.
        const int os = sidf_get_sos();
        // Any other code leaves osTypeValue as it was.
        if (os == 4 || os == 11 || os == 17)
            osTypeValue = OperatingSystemType::LINUX;
        else if (os == 15)
            osTypeValue = OperatingSystemType::ISERIES;

        buildDate = kBuildDate;

        // The version is read before the type and configuration steps, so it stays set even when
        // those throw.
        info->GetVersionInfo(&agentMajorVersion, &agentMinorVersion, &agentPatchVersion, &agentVersion);

        pid = static_cast<int>(sys_GetProcessID());
        char name[kNameSize] = {};
        // A node-name call returning 0 or less leaves systemName empty, not holding a value from
        // an earlier init.
        systemName = sys_getnodename(name, kNameSize) > 0 ? BufferText(name) : std::string();

        // Defaults are set first, so failed reads leave 0, 0 and "Unknown"; the release text is
        // read only when both numbers were read.
        osMajorVersion = 0;
        osMinorVersion = 0;
        osVersion = "Unknown";
        if (sys_getosmajor(&osMajorVersion) && sys_getosminor(&osMinorVersion))
        {
            char release[kNameSize] = {};
            if (sys_getosversion(release, kNameSize))
                osVersion = BufferText(release);
        }

        const Agent *host = info->agent();
        // Both conditions are needed. The right mode with an empty name, or a named server in
        // another mode, falls back to the number-based type.
        if (host && host->m_virtualServerMode == kServesVirtualServer && !host->m_virtualServerName.empty())
        {
            typeValue = AgentType::VIRTUAL_SERVER;
            systemName = host->m_virtualServerName;
        }
        else
        {
            typeValue = FromAgentTypeNumber(zoze::AgentTypeOrDefault(*info), info);
        }
        // The type is announced as soon as it is decided, before the steps that can still throw.
        Announce(typeValue);

        // Architecture is always the first property and is always x86_64, whatever the machine.
        properties.push_back(
            Property(soap, SystemInfoProperties::SystemArchitecture, SystemArchitectures::to_str(SystemArchitectures::x86_64)));

        const std::unique_ptr<VTaskData> global = GlobalConfig(info);
        if (global)
        {
            std::string url;
            // Only a positive result from GetString adds the property; without the key nothing is
            // added and nothing is traced.
            if (global->GetString(kConsoleUrlKey, &url) > 0)
                properties.push_back(Property(soap, SystemInfoProperties::ApplianceManagementConsoleURL,
                                              prs_decode_string(url, kConsoleUrlEscape)));
        }
        else
        {
            QVTRACE(csl::tZOZE, "Failed to read Global TQC.");
        }

        // Without a host agent this step is skipped, the same as a missing configuration.
        const agentdata__VAZurarConfiguration *configuration = host ? host->m_configuration : nullptr;
        if (configuration)
        {
            const agentdata__ManagementConfiguration &management = configuration->management;
            // In DESKTOP_RESTRICTED mode both counts are reported as "1" whatever the
            // configuration holds; other modes report the stored numbers.
            const bool restricted = management.modeValue == AgentManagementModes::DESKTOP_RESTRICTED;
            properties.push_back(Property(soap, SystemInfoProperties::AgentManagementMode,
                                          AgentManagementModes::to_str(management.modeValue)));
            properties.push_back(Property(soap, SystemInfoProperties::MaximumJobCount,
                                          restricted ? "1" : zoze::to_str(management.maximumJobCount)));
            properties.push_back(Property(soap, SystemInfoProperties::MaximumVaultCount,
                                          restricted ? "1" : zoze::to_str(management.maximumVaultCount)));
            // Copied as they are, after the three management properties, with their own contexts
            // and localization flags.
            properties.insert(properties.end(), management.properties.begin(), management.properties.end());
            customInfo.insert(customInfo.end(), management.customInfo.begin(), management.customInfo.end());
        }
        else
        {
            QVTRACE(csl::tZOZE, "Failed to read VAZurar configuration.");
        }

        // Appended last on each call. Nothing is cleared first, so a second init adds a second
        // version object and repeats the properties.
        customInfo.push_back(agentdata__CustomObject(CustomObjectTypes::Version, VersionDocument()));
        return 0;
    }
    catch (const zoze::VAZurarException &)
    {
        throw;
    }
    catch (VI18NError *e)
    {
        delete e;
    }
    catch (VError *e)
    {
        delete e;
    }
    catch (...)
    {
    }
    // Reached only after a non-agent failure; the record keeps what the earlier steps set.
    throw QVTRACE_THROW(zoze::VAZurarException(Status::SYSTEM_INFO_INCOMPLETE));
}

// Each result is a peer type and an outcome code. One Pair is added per result, in order, and the
// whole list becomes one PairList custom object appended after any existing ones.
int agentdata__SystemInfo::SetCertVerifyResults(const zoze::CertVerifyResults &results)
{
    namespace Field = SysteminfoPairListFieldItems;
    namespace Value = SysteminfoPairListValueItems;
    // Per certificate peer type (1 a vault, 2 a vSphere server): the field
    // and the values of success, failure and an undetermined outcome.
    struct Peer
    {
        int type;
        Field::values field;
        Value::values ok, failure, unknown;
        const char *trace;
    };
    static const Peer kPeers[] = {
        {1, Field::VAULT_CERT_VERIFY_STATUS, Value::VAULT_CERT_VERIFY_OK, Value::VAULT_CERT_VERIFY_FAILURE,
         Value::VAULT_CERT_VERIFY_UNKNOWN, "Upload vault certificate verify result"},
        {2, Field::VSPHERE_CERT_VERIFY_STATUS, Value::VSPHERE_CERT_VERIFY_OK, Value::VSPHERE_CERT_VERIFY_FAILURE,
         Value::VSPHERE_CERT_VERIFY_UNKNOWN, "Upload vsphere certificate verify result"},
    };
    agentdata__PairList list;
    // The list takes the record's context; with none, the text written below comes out empty, but
    // the object is still appended.
    list.soap_default(soap);
    for (const auto &result : results)
    {
        agentdata__Pair pair;
        for (const Peer &peer : kPeers)
        {
            if (peer.type != result.first)
                continue;
            pair.field = Field::to_str(peer.field);
            // Outcome 0 is success, 1 is failure, and any other value is undetermined; for
            // example, peer 2 with outcome 7 gives VSPHERE_CERT_VERIFY_UNKNOWN.
            pair.value = Value::to_str(result.second == 0   ? peer.ok
                                       : result.second == 1 ? peer.failure
                                                            : peer.unknown);
            QVTRACE(csl::tZOZE, "%s %s %s", peer.trace, csl::TraceValue("result.second", result.second).c_str(),
                    csl::TraceValue("pair.value", pair.value).c_str());
        }
        // Another peer type gives an empty pair.
        list.entries.push_back(pair);
    }
    std::ostringstream out;
    out << list;
    customInfo.push_back(agentdata__CustomObject(CustomObjectTypes::PairList, out.str()));
    return 0;
}
