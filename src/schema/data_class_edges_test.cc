// Edge cases of the data classes' hand-written half, as tables: documents
// read into objects that the reader creates (or default-constructed objects)
// and what their next write holds; then the value constructors and the
// behaviour that only code can show (objects read into, twins set in code).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <map>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "dataH.h"
#include "platform/ccl/signature.h"
#include "schema/data_test_support.h"

namespace {

using schema_test::Context;
using schema_test::Documents;
using schema_test::ReadNew;
using schema_test::WriteOk;

// Every context here uses these two gSOAP flags: tree serialisation without id-ref links, and char
// strings held as UTF-8. Only the strict context near the end adds a flag to them.
constexpr int kMode = SOAP_XML_TREE | SOAP_C_UTFSTRING;

// A document of one element of the given name with these children ("" and
// no attributes: an empty-element tag).
std::string Doc(const std::string &name, const std::string &children, const std::string &attributes = "")
{
    // The attributes are appended as given, so a caller must start them with a space, as the rows
    // do with " objectId=...". The namespace is declared only here, on the root.
    const std::string start =
        "<agentdata:" + name + " xmlns:agentdata=\"urn:agent-management-data-structures\"" + attributes;
    // Only with no children and no attributes is the result an empty-element tag. For example,
    // Doc("AMPServer", "") gives "<agentdata:AMPServer xmlns:agentdata=\"...\"/>".
    if (children.empty() && attributes.empty())
        return start + "/>";
    // With attributes but no children, this still gives a start tag and an end tag with nothing
    // between them.
    return start + ">" + children + "</agentdata:" + name + ">";
}

// El declares no namespace and relies on the enclosing Doc for it. Its text is inserted without
// escaping, so callers pass text that is already escaped, such as the special string below.
std::string El(const std::string &name, const std::string &text)
{
    return "<agentdata:" + name + ">" + text + "</agentdata:" + name + ">";
}

// The children of the root element that WriteOk writes.
std::string Body(const std::string &xml)
{
    // This finds the '>' that closes the root start tag and starts just after it. For "<root
    // x><a/></root>", the '>' is at index 7, so start is 8.
    const size_t start = xml.find('>', xml.find("<root")) + 1;
    // rfind takes the last closing root tag, so nested elements that are also named root cannot
    // end the body early. In the example above, end is 12, and the body is "<a/>".
    const size_t end = xml.rfind("</root>");
    // A root written as an empty-element tag "<root/>" has no "</root>", so the result is "". The
    // same holds for any text without a closing root tag.
    return end == std::string::npos || end < start ? "" : xml.substr(start, end - start);
}

// Writes what a class-name-keyed row asks for: the document read into an
// object that the reader creates, or a default-constructed object.
struct ClassOps
{
    // With empty input the lambda writes a default-constructed object and never touches *read.
    // Otherwise *read tells whether the reader returned an object, and a failed read returns "".
    std::function<std::string(struct soap *, const std::string &input, bool *read)> write;
};

const std::map<std::string, ClassOps> &Ops()
{
    // The function-local static is built once, on first use, by an immediately invoked lambda.
    // Later calls share the same map.
    static const std::map<std::string, ClassOps> ops = [] {
        std::map<std::string, ClassOps> m;
// Each DATA_CLASS entry in data_types.def adds a row keyed by the stringised class name #T. The
// row reads with the matching soap_get_##T function, so a class needs that reader to compile here.
#define DATA_CLASS(T)                                                                        \
    m[#T].write = [](struct soap *ctx, const std::string &input, bool *read) -> std::string { \
        if (input.empty())                                                                   \
        {                                                                                    \
            const T object;                                                                  \
            return WriteOk(ctx, object, #T);                                                 \
        }                                                                                    \
        T *object = ReadNew<T>(ctx, soap_get_##T, input);                                    \
        *read = object != nullptr;                                                           \
        return object ? WriteOk(ctx, *object, #T) : std::string();                           \
    };
// DATA_LIST expands to nothing, so entries given through it add no row to the map.
#define DATA_LIST(T)
#include "data_types.def"
#undef DATA_CLASS
#undef DATA_LIST
        return m;
    }();
    // An unknown name makes find return end(), and the table test asserts on that.
    return ops;
}

struct XmlRow
{
    // cls must equal a key that DATA_CLASS produced, meaning the full class name, such as
    // "agentdata__Pair".
    const char *cls;
    std::string input;                // a document; empty: a default-constructed object
    // Each part is searched from the end of the previous match, so both presence and order are
    // checked.
    std::vector<std::string> want = {};     // parts of the next write, in this order
    std::vector<std::string> absent = {};  // texts the next write does not hold
    // Null skips the exact check. An empty string instead demands a root with no children, as the
    // NamedListArray row does.
    const char *body = nullptr;       // the exact children of the next write
};

TEST(DataClassEdges, DocumentsAndTheirNextWrite)
{
    // The text holds already-escaped entities followed by non-ASCII UTF-8 bytes. One row expects
    // the same bytes back in the write, which needs the UTF-8 string mode in kMode.
    const std::string special = "&lt;&amp;&gt; \xc3\xa4\xe2\x82\xac\xf0\x9d\x84\x9e";
    // Rows with empty input describe a default-constructed object. The others describe an object
    // that the reader creates. Both kinds are judged only by the XML of their next write.
    const XmlRow rows[] = {
        // Core carriers.
        {"agentdata__Pair", "", {}, {}, "<agentdata:field/><agentdata:localizeField>false</agentdata:localizeField>"
                                     "<agentdata:value/><agentdata:localizeValue>false</agentdata:localizeValue>"},
        {"agentdata__CustomObject", "", {"objectId=\"UNKNOWN\" binaryFormat=\"UNKNOWN\""}, {},
         "<agentdata:xmlObject/><agentdata:binaryObject></agentdata:binaryObject>"},
        {"agentdata__CustomObject", Doc("CustomObject", El("xmlObject", "x"), " objectId=\"\" binaryFormat=\"\""),
         {"objectId=\"UNKNOWN\" binaryFormat=\"UNKNOWN\""}},
        {"agentdata__CustomObject", Doc("CustomObject", El("xmlObject", special), " objectId=\"pairlist\""),
         {"objectId=\"PairList\" binaryFormat=\"UNKNOWN\"", special}},
        {"agentdata__PairList", "", {}, {}, "<agentdata:foolDotNet>false</agentdata:foolDotNet>"},
        {"agentdata__NamedListArray", "", {}, {}, ""},
        {"agentdata__Version", Doc("Version", El("Build", "4294967296")), {"<agentdata:Build>4294967296</agentdata:Build>"}},
        {"agentdata__Version", "", {}, {},
         "<agentdata:Major>9</agentdata:Major><agentdata:Minor>4</agentdata:Minor><agentdata:Patch>1</agentdata:Patch>"
         "<agentdata:Build>1020</agentdata:Build>"},
        // Certificates, upgrade, console connections.
        {"agentdata__DirectConsoleConnection", Doc("DirectConsoleConnection", El("port", "0")), {"<agentdata:port>8021<"}},
        {"agentdata__DirectConsoleConnection", Doc("DirectConsoleConnection", El("notifyEndpoint", "e")),
         {"<agentdata:port>8021<"}},
        {"agentdata__AMPServer", Doc("AMPServer", ""), {"<agentdata:port>0<", "<agentdata:connectionMode>SSL_ONLY<"}},
        {"agentdata__AMPServer", Doc("AMPServer", El("name", "n")), {"<agentdata:connectionMode>UNKNOWN<"}},
        {"agentdata__AMPServer", Doc("AMPServer", El("connectionMode", " SSL_ONLY")), {"<agentdata:connectionMode>UNKNOWN<"}},
        {"agentdata__CertificateThumbprint", Doc("CertificateThumbprint", El("certificateAlgorithm", "md5")),
         {"<agentdata:certificateAlgorithm>UNKNOWN<"}},
        // Virtual machines.
        {"agentdata__vCenterVirtualMachine", Doc("vCenterVirtualMachine", El("usedSizeMB", "-1") + El("allottedSizeMB", "9223372036854775807")),
         {"<agentdata:usedSizeMB>-1<", "<agentdata:allottedSizeMB>9223372036854775807<"}},
        {"agentdata__DiduVirtualMachineSafesetInfo", "", {"<agentdata:vaultComputerId", "<agentdata:vmId", "<agentdata:vmName"},
         {"safesets"}},
        {"agentdata__RVMRMigrateOperationParameters", "", {"<agentdata:operation>UNKNOWN<"}},
        {"agentdata__vSphereRVMRMigrateOperationParameters", "", {"<agentdata:operation>UNKNOWN<"}},
        // List wrappers.
        {"agentdata__DeviceInfoList", "", {}, {}, "<agentdata:foolDotNet>false</agentdata:foolDotNet>"},
        {"agentdata__ScheduleEntryList", "", {}, {}, "<agentdata:signature/>"},
        {"agentdata__VCenterObjectList", "", {}, {}, ""},
        {"agentdata__DeviceInfoList",
         Doc("DeviceInfoList", El("entries", El("name", "d1")) + El("entries", El("name", "d2")) + El("entries", El("name", "d3"))),
         {">d1<", ">d2<", ">d3<", "</agentdata:entries><agentdata:foolDotNet>false</agentdata:foolDotNet>"}},
        {"agentdata__DatasetSummaryFoldersList", Doc("DatasetSummaryFoldersList", El("dataset-folders", El("id", "a"))),
         {"<agentdata:dataset-folders><agentdata:id>a<"}, {"dataset_folders", "foolDotNet"}},
        // Browse, safesets, devices.
        {"agentdata__SafesetInfo", Doc("SafesetInfo", El("backupType", "incr") + El("status", "Nearline")),
         {"<agentdata:backupType>INCREMENTAL<", "<agentdata:status>NEARLINE<"}},
        {"agentdata__SafesetInfo", Doc("SafesetInfo", El("backupType", "transactionlog")), {">TRANSACTION_LOG<"}},
        {"agentdata__SafesetInfo", "",
         {"<agentdata:safesetId>0<", "<agentdata:backupType>UNKNOWN<", "<agentdata:mediaType>UNKNOWN<", "<agentdata:status>UNKNOWN<"}},
        {"agentdata__SafesetEntryInfo", "", {"<agentdata:dataSource>UNKNOWN<", "<agentdata:type>UNKNOWN<"}},
        {"agentdata__Volume", "", {"<agentdata:isLocal>false<", "<agentdata:type>LOCAL_VOLUME<"}},
        {"agentdata__Volume", Doc("Volume", El("isLocal", "1")), {"<agentdata:isLocal>true<"}},
        {"agentdata__ObjectBrowseInfo", Doc("ObjectBrowseInfo", El("loadType", "goto")),
         {"<agentdata:loadType>goto<", "<agentdata:pageSize>0<"}},
        {"agentdata__ObjectBrowseInfo", "", {"<agentdata:loadType/>", "<agentdata:pageSize>50<"}},
        {"agentdata__BrowseLiveObject", "", {"<agentdata:selectable>true<"}},
        {"agentdata__BrowseLiveObject", Doc("BrowseLiveObject", El("id", "i")), {"<agentdata:selectable>false<"}},
        {"agentdata__Drive", Doc("Drive", El("capacityInBytes", "2147483647") + El("availableSpaceInBytes", "-2147483648")),
         {"<agentdata:capacityInBytes>2147483647<", "<agentdata:availableSpaceInBytes>-2147483648<"}},
        // Reader-created objects start from reset values.
        {"agentdata__VaultSettings", Doc("VaultSettings", El("serverName", "s")), {"<agentdata:encryptionEnabled>false<"}},
        {"agentdata__VaultSettings", "", {"<agentdata:encryptionEnabled>true<"}},
        {"agentdata__MailServerSettings", Doc("MailServerSettings", El("address", "a")), {"<agentdata:port>0<"}},
        {"agentdata__LogBrowseInfo", "", {"<agentdata:loadType>UNKNOWN<", "<agentdata:pageSize>50<"}},
        // Virtualisation.
        {"agentdata__vCenterObject", Doc("vCenterObject", El("inventoryObjectType", "resourcepool")),
         {"<agentdata:inventoryObjectType>Resourcepool<"}},
        {"agentdata__vCenterObject", Doc("vCenterObject", El("inventoryObjectType", "rESOURCEpOOL")),
         {"<agentdata:inventoryObjectType>Resourcepool<"}},
        {"agentdata__vCenterObject", Doc("vCenterObject", El("inventoryObjectType", "virtualmachine")),
         {"<agentdata:inventoryObjectType>Virtualmachine<"}},
        {"agentdata__vCenterObject", "", {"<agentdata:inventoryObjectType>UNKNOWN<"}},
        {"agentdata__Environment",
         Doc("Environment", El("fqdn", "f") + El("id", "i") + El("customInfo", El("xmlObject", "x"))),
         {"<agentdata:id>i<", "<agentdata:agentId", "<agentdata:isCluster>", "<agentdata:name", "<agentdata:osType>UNKNOWN<",
          "<agentdata:osVersion", "<agentdata:osMajorVersion>", "<agentdata:osMinorVersion>", "<agentdata:customInfo",
          "</agentdata:customInfo><agentdata:fqdn>f</agentdata:fqdn></root>"}},
        {"agentdata__HyperVAppAwareSettings", Doc("HyperVAppAwareSettings", El("vss-sync-option", "vss_copy")),
         {"<agentdata:generic-username", "<agentdata:generic-password", "<agentdata:vss-sync-option>vss_copy<"}},
        {"agentdata__HyperVAppAwareSettings", Doc("HyperVAppAwareSettings", El("vss-sync-option", "whatever")),
         {"<agentdata:vss-sync-option>whatever<"}},
        {"agentdata__HyperVAppAwareSettings", Doc("HyperVAppAwareSettings", El("vss_sync_option", "VSS_copy")),
         {"<agentdata:vss-sync-option/>"}, {"VSS_copy"}},
        {"agentdata__vCenterPerVMAppAwareSettings", Doc("vCenterPerVMAppAwareSettings", El("vss-sync-option", "quiesce_GUEST_file_system")),
         {"<agentdata:vss-sync-option>quiesce_GUEST_file_system<"}},
        {"agentdata__vCenterVMsAppAwareSettings", Doc("vCenterVMsAppAwareSettings", El("vss-sync-option", "whatever")),
         {"<agentdata:vss-sync-option>whatever<"}},
        {"agentdata__VirtualMachineGuestInformation", "", {"<agentdata:availability>OFFLINE<"}},
        {"agentdata__VirtualMachineGuestInformation", Doc("VirtualMachineGuestInformation", El("availability", "asleep")),
         {"<agentdata:availability>UNKNOWN<"}},
        {"agentdata__vCenterHost", Doc("vCenterHost", El("isClustered", "true")), {"<agentdata:isClustered>true<"}, {"datastoreIds"}},
        // Hooks of the pattern and their deviations.
        {"agentdata__OperatorAction", Doc("OperatorAction", El("choices", "OK") + El("choices", "yes to all")),
         {"<agentdata:choices>OK</agentdata:choices><agentdata:choices>YES_TO_ALL</agentdata:choices>"}},
        {"agentdata__OperatorAction", Doc("OperatorAction", El("choices", "ok") + El("choices", "okay")),
         {"<agentdata:choices>OK</agentdata:choices><agentdata:choices>UNKNOWN</agentdata:choices>"}},
        {"agentdata__DatasetFolder", Doc("DatasetFolder", El("location", "/data")),
         {"<agentdata:location>/data<", "<agentdata:type>DIRECTORY<"}},
        {"agentdata__DatasetFolder", Doc("DatasetFolder", El("location", "nowhere") + El("type", "folder_macro")),
         {"<agentdata:location>UNKNOWN<", "<agentdata:type>FOLDER_MACRO<"}},
        {"agentdata__MailServerSettings", "",
         {"<agentdata:type>SMTP<", "<agentdata:connectionMode>PLAIN<", "<agentdata:authenticationMethod>AUTOMATIC<", "<agentdata:port>25<"}},
        // Vaults, credentials and nodes.
        {"agentdata__VaultSettings", "",
         {"<agentdata:vaultComputerId/><agentdata:serverName/><agentdata:account/>", "<agentdata:password/>",
          "<agentdata:encryptionEnabled>true<", "<agentdata:signature/>", "<agentdata:forceTls>false<"},
         {"<agentdata:networkAddresses", "<agentdata:ports"}},
        {"agentdata__VaultSettings", Doc("VaultSettings", El("ports", "80") + El("ports", "443")),
         {"<agentdata:ports>80</agentdata:ports><agentdata:ports>443</agentdata:ports><agentdata:account"}},
        {"agentdata__VaultSettings", Doc("VaultSettings", El("signature", "S1~x")), {"<agentdata:signature>S1~x<"}},
        {"agentdata__Credentials", "", {}, {},
         "<agentdata:method>UNKNOWN</agentdata:method><agentdata:consumer>UNKNOWN</agentdata:consumer><agentdata:username/>"
         "<agentdata:password/><agentdata:passwordChanged>false</agentdata:passwordChanged><agentdata:domain/><agentdata:profile/>"},
        {"agentdata__Credentials", Doc("Credentials", El("method", "ntlm_token") + El("consumer", "vmware_vcenter")),
         {"<agentdata:method>NTLM_TOKEN<", "<agentdata:consumer>VMWARE_VCENTER<"}},
        {"agentdata__Credentials", Doc("Credentials", El("consumer", "mainframe")), {"<agentdata:consumer>UNKNOWN<"}},
        {"agentdata__Node", Doc("Node", El("status", "online")), {"<agentdata:status>ONLINE<"}},
        {"agentdata__Node", Doc("Node", El("status", "asleep")), {"<agentdata:status>OFFLINE<"}},
        {"agentdata__Node", Doc("Node", El("nodeId", "n")), {"<agentdata:status>OFFLINE<"}},
        {"agentdata__NodeCredentials", "",
         {"<agentdata:node><agentdata:nodeId/>", "<agentdata:status>OFFLINE<", "</agentdata:node><agentdata:credentials>",
          "<agentdata:method>UNKNOWN<", "<agentdata:profile/></agentdata:credentials></root>"}},
        // Agent-wide settings.
        {"agentdata__AgentConfiguration", "",
         {"<agentdata:notification><agentdata:mailOnSuccess>false<", "<agentdata:mailServerAddress/>",
          "<agentdata:cacheFileLocation>UNKNOWN<", "<agentdata:abortOptions>UNKNOWN<",
          "<agentdata:bandwidthThrottling><agentdata:disabled>true<", "<agentdata:servicePriority>0<",
          "</agentdata:local><agentdata:signature/><agentdata:type/><agentdata:verifyBackupEnabled>false"
          "</agentdata:verifyBackupEnabled></root>"},
         {"<agentdata:retentions", "<agentdata:plugins", "<agentdata:recipients", "<agentdata:customInfo"}},
        {"agentdata__AgentConfiguration",
         Doc("AgentConfiguration", El("signature", "S") + El("customInfo", El("xmlObject", "x")) + El("type", "t")),
         {"<agentdata:bandwidthThrottling><agentdata:disabled>false<", "</agentdata:local><agentdata:customInfo",
          "</agentdata:customInfo><agentdata:signature>S</agentdata:signature><agentdata:type>t<"}},
        {"agentdata__FileLockManagerSettings",
         Doc("FileLockManagerSettings", El("cacheFileLocation", "agent_directory") + El("abortOptions", "shrug")),
         {"<agentdata:cacheFileLocation>AGENT_DIRECTORY<", "<agentdata:abortOptions>UNKNOWN<"}},
        {"agentdata__FileLockManager", Doc("FileLockManager", El("features", "cache_size") + El("features", "teleport")),
         {"<agentdata:features>CACHE_SIZE</agentdata:features><agentdata:features>UNKNOWN</agentdata:features>"}},
        // Jobs.
        {"agentdata__JobConfig", "",
         {"<agentdata:type>UNKNOWN<", "<agentdata:nativeJob>true<", "<agentdata:processing>", "<agentdata:encryption>",
          "<agentdata:log><agentdata:createLog>true<", "<agentdata:tape>", "<agentdata:scheduleLoaded>NOT_LOADED<",
          "<agentdata:signature>~</agentdata:signature><agentdata:local>", "<agentdata:ransomwareDetectionParameters>"},
         {"<agentdata:commonFilters", "<agentdata:sources", "<agentdata:schedule>", "<agentdata:customInfo"}},
        {"agentdata__JobConfig", Doc("JobConfig", El("signature", "a~b~c")),
         {"<agentdata:nativeJob>false<", "<agentdata:log><agentdata:createLog>false<", "<agentdata:signature>a~b~c<"}},
        {"agentdata__JobConfig", Doc("JobConfig", El("signature", "abc")), {"<agentdata:signature>~<"}},
        {"agentdata__JobConfig", Doc("JobConfig", El("type", "nonsense") + El("scheduleLoaded", "loaded")),
         {"<agentdata:type>UNKNOWN<", "<agentdata:scheduleLoaded>LOADED<"}},
        {"agentdata__RansomwareDetectionParameters",
         Doc("RansomwareDetectionParameters", El("ransomware_detection_enabled", "true")),
         {"<agentdata:ransomware-detection-enabled>false<"}, {"ransomware_detection_enabled"}},
        {"agentdata__Field", "", {"<agentdata:type>UNKNOWN<", "<agentdata:display>true<"}},
        {"agentdata__Field", Doc("Field", El("name", "n")), {"<agentdata:display>false<"}},
        // The agent configuration file, written through a copy.
        {"agentdata__VAZurarConfiguration", "",
         {"<agentdata:useDirectConsole>false</agentdata:useDirectConsole><agentdata:directConsole><agentdata:port>8021<",
          "</agentdata:directConsole><agentdata:consoleCertificate></agentdata:consoleCertificate>",
          "<agentdata:agentCertificate></agentdata:agentCertificate><agentdata:privateKey></agentdata:privateKey>"
          "<agentdata:authKey></agentdata:authKey>",
          "<agentdata:logInfo>CHANGE_EXECUTE</agentdata:logInfo><agentdata:logLevel>FATAL</agentdata:logLevel>"
          "<agentdata:management><agentdata:mode>NORMAL<",
          "<agentdata:defaultNotificationRetryAttempts>3</agentdata:defaultNotificationRetryAttempts>"
          "<agentdata:defaultNotificationRetryWait>5</agentdata:defaultNotificationRetryWait>"
          "<agentdata:defaultNotificationRefresh>12</agentdata:defaultNotificationRefresh></root>"},
         {"<agentdata:datasets", "<agentdata:directConsoles"}},
        {"agentdata__VAZurarConfiguration",
         Doc("VAZurarConfiguration", El("directConsoles", El("port", "1")) + El("directConsoles", El("port", "2"))),
         {"<agentdata:directConsole><agentdata:port>8021<", "<agentdata:directConsoles><agentdata:port>1<",
          "<agentdata:directConsoles><agentdata:port>2<"}},
        {"agentdata__VAZurarConfiguration", Doc("VAZurarConfiguration", El("logLevel", "debug") + El("logInfo", "all")),
         {"<agentdata:logInfo>ALL</agentdata:logInfo><agentdata:logLevel>DEBUG<", "<agentdata:defaultNotificationRetryAttempts>0<"}},
        {"agentdata__VAZurarConfiguration",
         Doc("VAZurarConfiguration", El("logLevel", "chatty") + El("logInfo", "") + El("management", El("mode", ""))),
         {"<agentdata:logInfo>CHANGE_EXECUTE</agentdata:logInfo><agentdata:logLevel>INFO<", "<agentdata:mode>NORMAL<",
          "<agentdata:maximumVaultCount>0<"}},
        // Job events.
        {"agentdata__JobEvent", "",
         {"<agentdata:eventJobStatus>UNKNOWN</agentdata:eventJobStatus><agentdata:agentId>UndefinedAgentId<",
          "<agentdata:jobId>UndefinedJobId</agentdata:jobId><agentdata:DateTime><agentdata:dateTime",
          "<agentdata:timeZoneName>timezone not set<", "</agentdata:DateTime><agentdata:operationType>UNKNOWN<",
          "<agentdata:eventGuid>00000000-0000-0000-0000-000000000000<", "<agentdata:processId>0<",
          "<agentdata:jobType>UNKNOWN</agentdata:jobType><agentdata:jobTrigger>UNKNOWN<",
          "<agentdata:ScheduleEntry><agentdata:operation>UNKNOWN<", "<agentdata:timeBetweenTriggersInMinutes>-1<",
          "<agentdata:cycle>", "<agentdata:options>", "</agentdata:ScheduleEntry><agentdata:safesetId>0<",
          "<agentdata:logFile>Undefined log file<", "<agentdata:originalSize>0<", "<agentdata:approximateBytesDeferred>0<",
          "<agentdata:errors>0</agentdata:errors><agentdata:warnings>0</agentdata:warnings>"
          "<agentdata:MissedSinceTime><agentdata:dateTime",
          "<agentdata:timeZoneName>timezone not set<", "</agentdata:MissedSinceTime></root>"},
         {"<agentdata:backup>", "<agentdata:restore>", "<agentdata:customInfo", "<agentdata:processing"}},
        {"agentdata__JobEvent", Doc("JobEvent", El("errors", "4294967296") + El("warnings", "-9223372036854775808")),
         {"<agentdata:agentId/>", "<agentdata:timeBetweenTriggersInMinutes>0<", "<agentdata:errors>4294967296<",
          "<agentdata:warnings>-9223372036854775808<"}},
        // The holder of the placeholder operation.
        {"agentdata__Junk", "",
         {"<agentdata:elfi>", "<agentdata:mss>", "<agentdata:port>25</agentdata:port>", "</agentdata:mss><agentdata:pl>",
          "</agentdata:pl><agentdata:vcCluster>", "</agentdata:vcCluster><agentdata:vcHost>", "</agentdata:vcHost><agentdata:vcVirtualMachine>",
          "</agentdata:vcVirtualMachine><agentdata:vcDatastore>", "</agentdata:vcDatastore><agentdata:vCenterVMsAppAwareSettings>",
          "</agentdata:vCenterVMsAppAwareSettings><agentdata:HyperVAppAwareSettings>", "</agentdata:HyperVAppAwareSettings></root>"}},
    };

    // All inputs and outputs are collected and checked for well-formedness once, after the loop.
    Documents docs;
    for (const XmlRow &row : rows)
    {
        // The label names the class and either "default-constructed" or the whole input. It feeds
        // SCOPED_TRACE and every failure message.
        const std::string what = std::string(row.cls) + (row.input.empty() ? " default-constructed" : " read from " + row.input);
        SCOPED_TRACE(what);
        const auto op = Ops().find(row.cls);
        // An ASSERT returns from the whole test, so a row with an unknown class stops all the rows
        // after it.
        ASSERT_NE(op, Ops().end()) << row.cls << ": no such class";
        // Each row gets a fresh context, so an error or allocation from one row cannot affect the
        // next.
        Context c(kMode);
        // read starts true because default-constructed rows leave it untouched and must not fail
        // the assertion below.
        bool read = true;
        const std::string xml = op->second.write(c.ctx, row.input, &read);
        ASSERT_TRUE(read) << what << ": the read fails (error " << c.ctx->error << ")";
        size_t at = 0;
        for (const std::string &part : row.want)
        {
            // Suppose want is {"a", "b"} and the write is "xbxa". "a" is found at 3 and at becomes
            // 4, so "b" counts as missing even though it occurs earlier.
            const size_t found = xml.find(part, at);
            EXPECT_NE(found, std::string::npos) << what << ": the write lacks " << part << " (in order)\n" << xml;
            // A missing part leaves at unchanged, so the later parts are still searched from the
            // last successful match.
            at = found == std::string::npos ? at : found + part.size();
        }
        // Absent texts are searched across the whole write, not only after the wanted parts.
        for (const std::string &text : row.absent)
            EXPECT_EQ(xml.find(text), std::string::npos) << what << ": the write holds " << text << "\n" << xml;
        if (row.body)
        {
            EXPECT_EQ(Body(xml), row.body) << what;
        }
        // Default rows have no input of their own, so only their write is added.
        if (!row.input.empty())
            docs.Add(what, row.input);
        docs.Add(what + ", written", xml);
    }
    docs.ExpectWellFormed();
}

// Classes of the same shape write the same children under their own tags.
TEST(DataClassEdges, SameShapeClassesWriteTheSameChildren)
{
    // The migrate document repeats the parameters element and gives operation an unknown text.
    // Both classes of the second pair therefore read the same repetition and the same unknown
    // value.
    const std::string parameters = El("parameters", El("field", "f") + El("value", "v"));
    const std::string migrate = Doc("m", El("operation", "nonsense") + parameters + parameters);
    const std::pair<const char *, const char *> pairs[] = {
        {"agentdata__DiduVirtualMachineSafesetInfo", "agentdata__VirtualMachineSafesetInfo"},
        {"agentdata__RVMRMigrateOperationParameters", "agentdata__vSphereRVMRMigrateOperationParameters"},
    };
    for (const auto &[one, other] : pairs)
    {
        SCOPED_TRACE(std::string(one) + " / " + other);
        Context c(kMode);
        // The Migrate pair shares the document built above. The other pair shares a sample file
        // that is found by the first class's name.
        const std::string input = std::string(one).find("Migrate") != std::string::npos
                                      ? migrate
                                      : schema_test::ReadFile(schema_test::SamplePath(one));
        // The flags start false. Both are set only when both reads succeed, so a failed read
        // cannot pass as an untouched default.
        bool read_one = false, read_other = false;
        const std::string first = Ops().at(one).write(c.ctx, input, &read_one);
        const std::string second = Ops().at(other).write(c.ctx, input, &read_other);
        ASSERT_TRUE(read_one && read_other);
        // Without this check, two empty bodies would compare equal and hide a failed write.
        EXPECT_FALSE(Body(first).empty());
        // Only the children are compared, because each class writes under the same root but its
        // own type.
        EXPECT_EQ(Body(first), Body(second));
    }
}

// Reads a document into an existing object.
template <class T>
bool ReadInto(struct soap *ctx, const std::string &xml, T &object)
{
    std::istringstream in(xml);
    // The context reads from a stream local to this function. The pointer must be cleared before
    // returning, or it would refer to a destroyed stream.
    ctx->is = &in;
    // The && short-circuits. If begin_recv fails, neither soap_get nor end_recv runs, and ok is
    // false. The null tag and type passed to soap_get leave the root's name unchecked.
    const bool ok = soap_begin_recv(ctx) == SOAP_OK && object.soap_get(ctx, nullptr, nullptr) && soap_end_recv(ctx) == SOAP_OK;
    // The pointer is cleared whether or not the read succeeded.
    ctx->is = nullptr;
    return ok;
}

TEST(DataClassEdges, ValueConstructors)
{
    Context c(kMode);
    struct DeviceRow
    {
        DeviceType::values type;
        // A null description selects the constructor that takes no description at all. An empty
        // string goes through the four-argument constructor.
        const char *description;  // null: the three-argument constructor
        const char *want;
    };
    // An absent or empty description gives CLUSTER_DISK the text "cluster shared drive" but leaves
    // FIXED_DISK with "". A non-empty description is kept as given.
    const DeviceRow devices[] = {
        {DeviceType::CLUSTER_DISK, nullptr, "cluster shared drive"},
        {DeviceType::CLUSTER_DISK, "", "cluster shared drive"},
        {DeviceType::CLUSTER_DISK, "quorum", "quorum"},
        {DeviceType::FIXED_DISK, nullptr, ""},
        {DeviceType::FIXED_DISK, "", ""},
        {DeviceType::TAPE, "drive 0", "drive 0"},
    };
    for (const DeviceRow &row : devices)
    {
        SCOPED_TRACE(std::string(DeviceType::to_str(row.type)) + " / " + (row.description ? row.description : "(none)"));
        // Both branches yield a prvalue of the same type, so either constructor initialises device
        // directly.
        const agentdata__DeviceInfo device = row.description ? agentdata__DeviceInfo(c.ctx, "Disk", row.type, row.description)
                                                             : agentdata__DeviceInfo(c.ctx, "Disk", row.type);
        EXPECT_EQ(device.soap, c.ctx);
        EXPECT_EQ(device.name, "Disk");
        // The typed value holds the type from the constructor, while the text member stays empty
        // until a write.
        EXPECT_EQ(device.typeValue, row.type);
        EXPECT_EQ(device.type, "");  // the text follows at the next write
        EXPECT_EQ(device.description, row.want);
        // The write must hold the enumeration's text, from to_str, as an element text. This shows
        // that set takes the text from the typed value.
        EXPECT_NE(WriteOk(c.ctx, device, "device").find(">" + DeviceType::to_str(row.type) + "<"), std::string::npos);
    }

    // The context-free constructor leaves soap null. A Build of 4294967296 must survive, so the
    // EXPECT below needs Build wider than 32 bits.
    const agentdata__Version plain(1, 2, 3, 4294967296UL);
    EXPECT_EQ(plain.soap, nullptr);
    EXPECT_EQ(plain.Build, 4294967296UL);
    // The context-only constructor fills in the same defaults that the default-constructed Version
    // row writes: Major 9 and Build 1020.
    const agentdata__Version in_context(c.ctx);
    EXPECT_EQ(in_context.soap, c.ctx);
    EXPECT_EQ(in_context.Major, 9u);
    EXPECT_EQ(in_context.Build, 1020u);
    const agentdata__Version both(c.ctx, 5, 6, 7, 8);
    EXPECT_EQ(both.soap, c.ctx);
    EXPECT_EQ(both.Minor, 6u);

    const agentdata__AgentOnlineStatus none(c.ctx);
    EXPECT_EQ(none.soap, c.ctx);
    // With no status given, the typed status is the enumeration's unknown value.
    EXPECT_EQ(none.statusValue, AgentOnlineStatus::unknown_value);
    const agentdata__AgentOnlineStatus online(c.ctx, AgentOnlineStatus::ONLINE, nullptr);
    EXPECT_EQ(online.statusValue, AgentOnlineStatus::ONLINE);
    // A null reasons pointer gives an empty list.
    EXPECT_TRUE(online.reasons.empty());
    const std::vector<std::string> reasons = {"b", "a"};
    // Reasons are copied in the order given. "b" before "a" shows that they are not sorted.
    EXPECT_EQ(agentdata__AgentOnlineStatus(c.ctx, AgentOnlineStatus::OFFLINE, &reasons).reasons, reasons);

    EXPECT_EQ(agentdata__DatasetSummaryFolders(c.ctx).soap, c.ctx);
    EXPECT_EQ(agentdata__DatasetSummaryFoldersList(c.ctx).soap, c.ctx);
    // These three strings fill the job name, id and computer id in that order, and no context is
    // attached.
    const agentdata__VirtualMachinvEzedoTaskInfo task("job", "id", "computer");
    EXPECT_EQ(task.jobName, "job");
    EXPECT_EQ(task.jobId, "id");
    EXPECT_EQ(task.computerId, "computer");
    EXPECT_EQ(task.soap, nullptr);
    // This is checked at compile time in an unevaluated operand. Both Drive sizes are 4 bytes,
    // which is why the Drive row uses exactly 2147483647 and -2147483648.
    static_assert(sizeof(agentdata__Drive().capacityInBytes) == 4 && sizeof(agentdata__Drive().availableSpaceInBytes) == 4);
}

TEST(DataClassEdges, HooksOnObjectsThatCodeHolds)
{
    Context c(kMode);
    // An empty element skips get: the typed value keeps what it held.
    agentdata__KitSignature kit;
    // The reset attaches the context first, so the typed value set next is not overwritten by it.
    kit.soap_default(c.ctx);
    kit.algorithmValue = SignatureAlgorithm::SHA256;
    // The element is empty, so get has nothing to convert and the SHA256 set by hand survives the
    // read.
    ASSERT_TRUE(ReadInto(c.ctx, Doc("KitSignature", ""), kit));
    EXPECT_EQ(kit.algorithmValue, SignatureAlgorithm::SHA256);
    auto *fresh = ReadNew<agentdata__KitSignature>(c.ctx, soap_get_agentdata__KitSignature, Doc("KitSignature", ""));
    ASSERT_NE(fresh, nullptr);
    // An object that the reader creates from the same empty element holds its reset value, 3,
    // instead.
    EXPECT_EQ(fresh->algorithmValue, 3);

    // A connection read from an empty element keeps port 0 until its next write.
    auto *connection = ReadNew<agentdata__DirectConsoleConnection>(c.ctx, soap_get_agentdata__DirectConsoleConnection,
                                                                   Doc("DirectConsoleConnection", ""));
    ASSERT_NE(connection, nullptr);
    // The reader leaves port 0. Only the write replaces it, and it does so on the object itself,
    // as the next two checks show.
    EXPECT_EQ(connection->port, 0);
    EXPECT_NE(WriteOk(c.ctx, *connection, "connection").find("<agentdata:port>8021<"), std::string::npos);
    EXPECT_EQ(connection->port, 8021);

    // A custom object without binaryFormat: empty text, the value of empty text.
    auto *custom = ReadNew<agentdata__CustomObject>(c.ctx, soap_get_agentdata__CustomObject,
                                                    Doc("CustomObject", El("xmlObject", "x"), " objectId=\"PairList\""));
    ASSERT_NE(custom, nullptr);
    // The attribute is absent, so the text stays empty, and the typed value is whatever to_value
    // gives for empty text.
    EXPECT_EQ(custom->binaryFormat, "");
    EXPECT_EQ(custom->binaryFormatValue, CustomObjectBinaryFormats::to_value(""));
    // The attribute text "PairList" is converted by the same to_value that the comparison uses.
    EXPECT_EQ(custom->objectIdValue, CustomObjectTypes::to_value("PairList"));

    // The typed value is what set writes; a text changed alone is overwritten.
    agentdata__AMPServer server;
    // A first write before any change makes sure the later writes start from the object's own
    // written state.
    WriteOk(c.ctx, server, "server");
    server.connectionModeValue = AMPConnectionMode::PLAIN;
    EXPECT_NE(WriteOk(c.ctx, server, "server").find(">PLAIN<"), std::string::npos);
    server.connectionMode = "SSL_ONLY";
    // The text changed alone loses, because set regenerates it from connectionModeValue, which is
    // still PLAIN.
    EXPECT_NE(WriteOk(c.ctx, server, "server").find(">PLAIN<"), std::string::npos);
    agentdata__MailServerSettings mail;
    // 77 is outside the enumeration. The expected write gives it as SMTP.
    mail.typeValue = static_cast<MailServerType::values>(77);
    EXPECT_NE(WriteOk(c.ctx, mail, "mail").find("<agentdata:type>SMTP<"), std::string::npos);

    // An unknown text stays as read; the typed value is the unknown value.
    auto *thumb = ReadNew<agentdata__CertificateThumbprint>(c.ctx, soap_get_agentdata__CertificateThumbprint,
                                                            Doc("CertificateThumbprint", El("certificateAlgorithm", "md5")));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->certificateAlgorithm, "md5");
    // The read keeps the unknown text "md5" unchanged, and only the typed value shows that it was
    // not recognised.
    EXPECT_EQ(thumb->certificateAlgorithmValue, SignatureAlgorithm::unknown_value);

    // Hyper-V keeps its text as master: both hooks derive the typed value from it.
    agentdata__HyperVAppAwareSettings hyperv;
    hyperv.vss_sync_option = "vss_copy";
    WriteOk(c.ctx, hyperv, "hyperv");
    // The text set in code survives the write, and the write also derives the typed value from it.
    EXPECT_EQ(hyperv.vss_sync_option, "vss_copy");
    EXPECT_EQ(hyperv.vssSyncOptionValue, HyperVVSSSyncType::VSS_copy);
    hyperv.vss_sync_option.clear();
    hyperv.vssSyncOptionValue = HyperVVSSSyncType::VSS_copy;
    // With the text cleared, the typed value set by hand is discarded. The write gives an empty
    // element and resets the value to unknown.
    EXPECT_NE(WriteOk(c.ctx, hyperv, "hyperv").find("<agentdata:vss-sync-option/>"), std::string::npos);
    EXPECT_EQ(hyperv.vssSyncOptionValue, HyperVVSSSyncType::unknown_value);

    // ObjectBrowseInfo writes loadType as held, whatever its typed value says.
    agentdata__ObjectBrowseInfo browse;
    browse.loadType = "goto";
    browse.loadTypeValue = BrowseLoadType::LAST;
    // The write copies loadType's text as held, even though loadTypeValue says LAST.
    EXPECT_NE(WriteOk(c.ctx, browse, "browse").find(">goto<"), std::string::npos);
    auto *browse_read = ReadNew<agentdata__ObjectBrowseInfo>(c.ctx, soap_get_agentdata__ObjectBrowseInfo,
                                                             Doc("ObjectBrowseInfo", El("loadType", "goto")));
    ASSERT_NE(browse_read, nullptr);
    // The read still converts the text into the typed value, GOTO here.
    EXPECT_EQ(browse_read->loadTypeValue, BrowseLoadType::GOTO);
    // A reader-created object holds pageSize 0, while a default-constructed one writes 50, as in
    // the table above.
    EXPECT_EQ(browse_read->pageSize, 0u);

    // List items keep the typed values that their get set.
    auto *entries = ReadNew<agentdata__SafesetEntryInfoList>(
        c.ctx, soap_get_agentdata__SafesetEntryInfoList,
        Doc("SafesetEntryInfoList", El("entries", El("dataSource", "sqlserver_70") + El("type", "file"))));
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->entries.size(), 1u);
    // Each list item's typed values are set by that item's own get during the list's read, not
    // later.
    EXPECT_EQ(entries->entries[0].typeValue, ObjectType::FILE);
    EXPECT_EQ(entries->entries[0].dataSourceValue, DataSourceType::to_value("sqlserver_70"));
    // "sqlserver_70" must map to a known value, so this row cannot pass by two unknowns comparing
    // equal.
    EXPECT_NE(entries->entries[0].dataSourceValue, DataSourceType::unknown_value);

    // Writing twice, as a counting pass does, gives the same bytes.
    agentdata__OperatorAction action;
    // 99 lies outside the enumeration. It is written as UNKNOWN, and writing must not change
    // choiceValues, or the second write would differ.
    action.choiceValues = {OperatorActionChoices::YES_TO_ALL, static_cast<OperatorActionChoices::values>(99)};
    const std::string once = WriteOk(c.ctx, action, "action");
    EXPECT_EQ(WriteOk(c.ctx, action, "action"), once);
    EXPECT_NE(once.find("<agentdata:choices>YES_TO_ALL</agentdata:choices><agentdata:choices>UNKNOWN</agentdata:choices>"),
              std::string::npos);
}

// ---- State beside the wire --------------------------------------------------

// The state has setters but no getters: an explicit instantiation may name a
// private member, which lets the tests read it.
template <class Tag, typename Tag::type Member>
struct Expose
{
    // The friend function is defined inside the template, so each explicit instantiation defines
    // one Pointer(Tag) that returns the member pointer. It is found only by argument-dependent
    // lookup on Tag.
    friend typename Tag::type Pointer(Tag) { return Member; }
};
// Each expansion declares a tag struct named C_m, such as agentdata__VaultSettings_agentInfo, and
// instantiates Expose with &C::m. T must match the member's declared type exactly, or &C::m does
// not convert and the build fails.
#define EXPOSE(C, T, m)                      \
    struct C##_##m                           \
    {                                        \
        using type = T C::*;                 \
        friend type Pointer(C##_##m);        \
    };                                       \
    template struct Expose<C##_##m, &C::m>;
// Every member that the tests below read or set without a getter or setter needs a line here.
EXPOSE(agentdata__VaultSettings, zoze::AgentInfo *, agentInfo)
EXPOSE(agentdata__VaultSettings, int, vaultSlot)
EXPOSE(agentdata__AgentConfiguration, zoze::AgentInfo *, agentInfo)
EXPOSE(agentdata__VAZurarConfiguration, zoze::AgentInfo *, agentInfo)
EXPOSE(agentdata__VAZurarConfiguration, void *, environment1)
EXPOSE(agentdata__VAZurarConfiguration, void *, environment2)
EXPOSE(agentdata__VAZurarConfiguration, void *, environment3)
EXPOSE(agentdata__JobConfig, zoze::AgentInfo *, agentInfo)
EXPOSE(agentdata__JobConfig, std::string, configSignature)
EXPOSE(agentdata__JobConfig, std::string, scheduleSignature)
EXPOSE(agentdata__ScheduleEntryList, zoze::AgentInfo *, agentInfo)
EXPOSE(agentdata__ScheduleEntry, zoze::AgentInfo *, agentInfo)
EXPOSE(agentdata__ScheduleCycle, zoze::AgentInfo *, agentInfo)
EXPOSE(agentdata__ScheduleOptions, zoze::AgentInfo *, agentInfo)
EXPOSE(agentdata__JobEvent, std::deque<agentdata__JobProcessing>, processingRecords)
#undef EXPOSE

template <class Tag, class C>
auto &Hidden(C &object)
{
    // Tag{} lets argument-dependent lookup find the friend Pointer. The result is a reference, so
    // tests can assign through it, as with vaultSlot = 3.
    return object.*Pointer(Tag{});
}

// Stand-ins for the agent information: only their addresses matter.
alignas(8) char gInfo[3][8];
// i must be 0, 1 or 2. The pointers are stored and compared but never dereferenced.
zoze::AgentInfo *Info(int i)
{
    return reinterpret_cast<zoze::AgentInfo *>(gInfo[i]);
}

// Returns the text of the first signature element. "<agentdata:signature>S</agentdata:signature>"
// gives "S", "<agentdata:signature/>" gives "", and neither form gives "(none)".
std::string SignatureElement(const std::string &xml)
{
    const std::string open = "<agentdata:signature>";
    const size_t start = xml.find(open);
    if (start == std::string::npos)
        return xml.find("<agentdata:signature/>") == std::string::npos ? "(none)" : "";
    const size_t from = start + open.size();
    // The text runs up to the next '<', so the text of an element without children comes back
    // whole.
    return xml.substr(from, xml.find('<', from) - from);
}

// The names of the root's children in order.
std::vector<std::string> Children(const std::string &xml)
{
    // In an output like "<root><a/><b><c/></b></root>", the root opens at depth 0 and raises the
    // depth to 1. a and b are recorded at depth 1, c is skipped at depth 2, and the result is {a,
    // b}.
    std::vector<std::string> names;
    int depth = 0;
    for (const schema_test::Tag &t : schema_test::Tags(xml))
    {
        if (t.closing)
            --depth;
        else
        {
            // The names keep their prefix, which is why the expected orders below read
            // "agentdata:...".
            if (depth == 1)
                names.push_back(t.name);
            // An empty-element tag opens and closes at once, so it does not raise the depth.
            if (!t.empty)
                ++depth;
        }
    }
    return names;
}

TEST(DataClassEdges, KeptSignaturesAndVaultSlot)
{
    Context c(kMode);
    const agentdata__VaultSettings fresh;
    // A default-constructed object is in no slot (-1) and has no kept signature.
    EXPECT_EQ(fresh.slot(), -1);
    EXPECT_EQ(fresh.Signature(), "");

    // A reset attaches the object and clears its state: slot 0 until a read.
    agentdata__VaultSettings vault;
    vault.AgentInfo(Info(0));
    EXPECT_EQ(Hidden<agentdata__VaultSettings_agentInfo>(vault), Info(0));
    // soap_default clears agentInfo and sets the slot to 0, unlike the -1 of a plain construction.
    vault.soap_default(c.ctx);
    EXPECT_EQ(vault.slot(), 0);
    EXPECT_EQ(Hidden<agentdata__VaultSettings_agentInfo>(vault), nullptr);

    // The signature read is kept; a caller's change never reaches the output.
    auto *read = ReadNew<agentdata__VaultSettings>(c.ctx, soap_get_agentdata__VaultSettings,
                                                   Doc("VaultSettings", El("signature", "S") + El("serverName", "v")));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Signature(), "S");
    // A read created by the reader leaves the object in slot -1.
    EXPECT_EQ(read->slot(), -1);
    read->signature = "edited";
    // The write takes the signature from the kept copy, "S", not from the member edited by the
    // caller.
    EXPECT_EQ(SignatureElement(WriteOk(c.ctx, *read, "vault")), "S");
    // The write also puts the kept value back into the member.
    EXPECT_EQ(read->signature, "S");

    // A read into an existing object leaves it in no slot.
    Hidden<agentdata__VaultSettings_vaultSlot>(vault) = 3;
    ASSERT_TRUE(ReadInto(c.ctx, Doc("VaultSettings", El("serverName", "v")), vault));
    // The slot of 3 set by hand is dropped by the read. The document has no signature, so the kept
    // one is "".
    EXPECT_EQ(vault.slot(), -1);
    EXPECT_EQ(vault.Signature(), "");

    // The agent-wide settings keep theirs the same way.
    auto *config = ReadNew<agentdata__AgentConfiguration>(c.ctx, soap_get_agentdata__AgentConfiguration,
                                                          Doc("AgentConfiguration", El("signature", "S2")));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->Signature(), "S2");
    config->signature = "edited";
    config->AgentInfo(Info(1));
    EXPECT_EQ(Hidden<agentdata__AgentConfiguration_agentInfo>(*config), Info(1));
    // The agent-wide settings likewise write the kept "S2" and ignore the edited member.
    EXPECT_EQ(SignatureElement(WriteOk(c.ctx, *config, "configuration")), "S2");
    config->soap_default(c.ctx);
    EXPECT_EQ(config->Signature(), "");
    // A reset clears both the kept signature and the attached agent information.
    EXPECT_EQ(Hidden<agentdata__AgentConfiguration_agentInfo>(*config), nullptr);

    // This is the child order of a default-constructed write. The empty retentions, plugins and
    // customInfo are left out.
    const std::vector<std::string> order = {
        "agentdata:notification", "agentdata:fileLockManager", "agentdata:agentBehavior", "agentdata:bandwidthThrottling",
        "agentdata:autoUpgradeSettings", "agentdata:servicePriority", "agentdata:local", "agentdata:signature",
        "agentdata:type", "agentdata:verifyBackupEnabled"};
    EXPECT_EQ(Children(WriteOk(c.ctx, agentdata__AgentConfiguration(), "configuration")), order);
    agentdata__AgentConfiguration full;
    full.retentions.resize(1);
    full.plugins.resize(1);
    full.customInfo.resize(1);
    std::vector<std::string> all = order;
    // The list and its expected size grow together. After the two front inserts, index 9 is
    // signature, so customInfo lands between local and signature. That gives 10 + 3 = 13 names.
    all.insert(all.begin(), {"agentdata:retentions", "agentdata:plugins"});
    all.insert(all.begin() + 9, "agentdata:customInfo");
    EXPECT_EQ(all.size(), 13u);
    EXPECT_EQ(Children(WriteOk(c.ctx, full, "configuration")), all);

    // Only the typed features are written.
    agentdata__FileLockManager manager;
    manager.features = {"CACHE_SIZE"};
    // Only featureValues reach the wire. A text list set alone is not written, and the write
    // empties it.
    EXPECT_EQ(WriteOk(c.ctx, manager, "manager").find("features"), std::string::npos);
    EXPECT_TRUE(manager.features.empty());

    // The schedule list's kept signature is not the one on the wire.
    agentdata__ScheduleEntryList list;
    list.Signature("kept");
    // The kept signature and the wire member are separate here. The write uses the wire member
    // "wire", unlike VaultSettings and AgentConfiguration.
    list.signature = "wire";
    list.AgentInfo(Info(2));
    EXPECT_EQ(list.Signature(), "kept");
    EXPECT_EQ(SignatureElement(WriteOk(c.ctx, list, "list")), "wire");
    EXPECT_EQ(Hidden<agentdata__ScheduleEntryList_agentInfo>(list), Info(2));
    list.soap_default(c.ctx);
    EXPECT_EQ(list.Signature(), "");
    EXPECT_EQ(Hidden<agentdata__ScheduleEntryList_agentInfo>(list), nullptr);
}

TEST(DataClassEdges, JobConfigSignatures)
{
    struct Row
    {
        // Null makes the test put a name element in its place, so the document is still non-empty.
        const char *read;  // null: the element is absent
        const char *configuration, *schedule, *written;
    };
    // This is the signature of nothing. It is expected for both halves whenever the read text
    // holds no '~'.
    const std::string empty = qvccl::Signature::of();
    // A read signature splits at its first '~'. For example, "a~b~c" gives configuration "a" and
    // schedule "b~c", and Signature() writes "a~b~c" again. Text without '~', empty text and an
    // absent element all give "~".
    const Row rows[] = {
        {"a~b", "a", "b", "a~b"},
        {"a~b~c", "a", "b~c", "a~b~c"},
        {"~b", "", "b", "~b"},
        {"a~", "a", "", "a~"},
        {"~", "", "", "~"},
        {"abc", empty.c_str(), empty.c_str(), "~"},
        {"", empty.c_str(), empty.c_str(), "~"},
        {nullptr, empty.c_str(), empty.c_str(), "~"},
    };
    Documents docs;
    for (const Row &row : rows)
    {
        SCOPED_TRACE(row.read ? row.read : "(absent)");
        Context c(kMode);
        const std::string input = Doc("JobConfig", row.read ? El("signature", row.read) : El("name", "n"));
        auto *job = ReadNew<agentdata__JobConfig>(c.ctx, soap_get_agentdata__JobConfig, input);
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(Hidden<agentdata__JobConfig_configSignature>(*job), row.configuration);
        EXPECT_EQ(Hidden<agentdata__JobConfig_scheduleSignature>(*job), row.schedule);
        EXPECT_EQ(job->Signature(), row.written);
        // The wire member is edited after the read. The write must still give the signature that
        // was kept.
        job->signature = "x~y";
        const std::string xml = WriteOk(c.ctx, *job, "job");
        EXPECT_EQ(SignatureElement(xml), row.written);
        docs.Add(input, xml);
    }
    docs.ExpectWellFormed();

    // Texts set alone do not reach the wire; the typed members do.
    Context c(kMode);
    agentdata__JobConfig job;
    job.type = "BACKUP";
    job.scheduleLoaded = "LOADED";
    std::string xml = WriteOk(c.ctx, job, "job");
    // The type text set alone is overwritten from the typed value, which is still UNKNOWN.
    EXPECT_NE(xml.find("<agentdata:type>UNKNOWN<"), std::string::npos);
    EXPECT_NE(xml.find("<agentdata:scheduleLoaded>NOT_LOADED<"), std::string::npos);
    job.scheduleLoadedValue = JobScheduleLoadResults::LOADED;
    // Setting the typed member alone changes the written text.
    EXPECT_NE(WriteOk(c.ctx, job, "job").find("<agentdata:scheduleLoaded>LOADED<"), std::string::npos);

    job.AgentInfo(Info(0));
    // configSignature is set by hand so that the reset below has something to clear.
    Hidden<agentdata__JobConfig_configSignature>(job) = "c";
    EXPECT_EQ(Hidden<agentdata__JobConfig_agentInfo>(job), Info(0));
    job.soap_default(c.ctx);
    EXPECT_EQ(Hidden<agentdata__JobConfig_agentInfo>(job), nullptr);
    // After the reset, Signature() reads "~", the same as an object that read no signature.
    EXPECT_EQ(job.Signature(), "~");
}

TEST(DataClassEdges, ScheduleEntryPassesItsStateOn)
{
    Context c(kMode);
    agentdata__ScheduleEntry entry;
    entry.AgentInfo(Info(1));
    // JobType sets the entry's typed value and passes it on to the cycle and options, as AgentInfo
    // does with its pointer.
    entry.JobType(JobTypeName::SQL_SERVER);
    EXPECT_NE(entry.jobTypeValue, JobTypeName::unknown_value);
    EXPECT_EQ(Hidden<agentdata__ScheduleEntry_agentInfo>(entry), Info(1));
    EXPECT_EQ(Hidden<agentdata__ScheduleCycle_agentInfo>(entry.cycle), Info(1));
    EXPECT_EQ(Hidden<agentdata__ScheduleOptions_agentInfo>(entry.options), Info(1));
    EXPECT_EQ(entry.cycle.jobTypeValue, entry.jobTypeValue);
    EXPECT_EQ(entry.options.jobTypeValue, entry.jobTypeValue);

    // The parts alone keep what they are given.
    agentdata__ScheduleCycle cycle;
    cycle.AgentInfo(Info(2));
    // A cycle alone keeps exactly the pointer and job type it is given, with no entry involved.
    cycle.JobType(entry.jobTypeValue);
    EXPECT_EQ(Hidden<agentdata__ScheduleCycle_agentInfo>(cycle), Info(2));
    EXPECT_EQ(cycle.jobTypeValue, entry.jobTypeValue);

    // A reset drops the pointers down the tree; the job type is no member
    // the schema knows and stays.
    entry.soap_default(c.ctx);
    EXPECT_EQ(Hidden<agentdata__ScheduleEntry_agentInfo>(entry), nullptr);
    EXPECT_EQ(Hidden<agentdata__ScheduleCycle_agentInfo>(entry.cycle), nullptr);
    EXPECT_EQ(Hidden<agentdata__ScheduleOptions_agentInfo>(entry.options), nullptr);
    EXPECT_EQ(entry.options.jobTypeValue, entry.jobTypeValue);
}

TEST(DataClassEdges, ConfigurationFileWrittenThroughACopy)
{
    Context c(kMode);
    agentdata__VAZurarConfiguration config;
    // The object is reset into the context before the connections are added, so the write starts
    // from reset values.
    config.soap_default(c.ctx);
    for (int port : {1001, 1002, 1003})
    {
        agentdata__DirectConsoleConnection connection;
        connection.port = port;
        // Three connections with ports 1001, 1002 and 1003 are added. The first one is written
        // under its own tag, directConsole, and the other two under directConsoles.
        config.directConsoles.push_back(connection);
    }
    config.customFields.resize(1);
    config.customFields[0].field = "f";
    config.customListFields.resize(1);
    config.customListFields[0].field = "l";
    // Custom fields and the certificate flag are set to show that they are written next to the
    // split connections.
    config.consoleCertificateChanged = true;

    // Through the helper the live object keeps every connection.
    const std::string once = WriteOk(c.ctx, config, "configuration");
    // Equal bytes from two writes show that the first write left the live object unchanged.
    EXPECT_EQ(WriteOk(c.ctx, config, "configuration"), once);
    ASSERT_EQ(config.directConsoles.size(), 3u);
    EXPECT_EQ(config.directConsoles[0].port, 1001);
    EXPECT_NE(once.find("<agentdata:directConsole><agentdata:port>1001<"), std::string::npos);
    EXPECT_NE(once.find("<agentdata:directConsoles><agentdata:port>1002<"), std::string::npos);
    EXPECT_NE(once.find("<agentdata:directConsoles><agentdata:port>1003<"), std::string::npos);
    // 1001 appears only as directConsole, never repeated under directConsoles.
    EXPECT_EQ(once.find("<agentdata:directConsoles><agentdata:port>1001<"), std::string::npos);
    EXPECT_NE(once.find("<agentdata:consoleCertificateChanged>true<"), std::string::npos);
    EXPECT_NE(once.find("<agentdata:customFields><agentdata:field>f<"), std::string::npos);
    EXPECT_NE(once.find("<agentdata:customListFields><agentdata:field>l<"), std::string::npos);
    // Reading the split form back rejoins directConsole in front, which restores all three
    // connections in order.
    auto *back = ReadNew<agentdata__VAZurarConfiguration>(c.ctx, soap_get_agentdata__VAZurarConfiguration, once);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->directConsoles.size(), 3u);
    EXPECT_EQ(back->directConsoles[1].port, 1002);
    EXPECT_EQ(back->directConsoles[2].port, 1003);

    // The hook itself splits what it writes: written directly, the object
    // would lose its first connection at the next write.
    agentdata__VAZurarConfiguration direct = config;
    std::ostringstream out;
    c.ctx->os = &out;
    ASSERT_EQ(soap_begin_send(c.ctx), SOAP_OK);
    ASSERT_EQ(direct.soap_put(c.ctx, "root", nullptr), SOAP_OK);
    ASSERT_EQ(soap_end_send(c.ctx), SOAP_OK);
    c.ctx->os = nullptr;
    const std::string split = out.str();
    // The bytes are the same as through the helper. Only the object left behind differs.
    EXPECT_EQ(Body(split), Body(once));
    ASSERT_EQ(direct.directConsoles.size(), 2u);
    // After the direct write, the copy holds 1001 in directConsole and only 1002 and 1003 in its
    // list.
    EXPECT_EQ(direct.directConsole.port, 1001);
    agentdata__VAZurarConfiguration joined;
    joined.soap_default(c.ctx);
    // A read into an existing object joins the connections the same way as a read that creates the
    // object.
    ASSERT_TRUE(ReadInto(c.ctx, split, joined));
    ASSERT_EQ(joined.directConsoles.size(), 3u);
    EXPECT_EQ(joined.directConsoles[0].port, 1001);

    // Two connections without directConsole read as three, a port-0 first.
    auto *two = ReadNew<agentdata__VAZurarConfiguration>(
        c.ctx, soap_get_agentdata__VAZurarConfiguration,
        Doc("VAZurarConfiguration", El("directConsoles", El("port", "1")) + El("directConsoles", El("port", "2"))));
    ASSERT_NE(two, nullptr);
    ASSERT_EQ(two->directConsoles.size(), 3u);
    // With no directConsole in the document, the front connection still gets added, with port 0.
    EXPECT_EQ(two->directConsoles[0].port, 0);
    EXPECT_EQ(two->directConsoles[1].port, 1);
    EXPECT_EQ(two->directConsoles[2].port, 2);

    // ConstructFromSoap resets the object into a context and keeps the four
    // pointers beside the wire, which a reset alone clears.
    int a = 0, b = 0, d = 0;
    agentdata__VAZurarConfiguration kept;
    kept.AgentInfo(Info(0));
    Hidden<agentdata__VAZurarConfiguration_environment1>(kept) = &a;
    Hidden<agentdata__VAZurarConfiguration_environment2>(kept) = &b;
    Hidden<agentdata__VAZurarConfiguration_environment3>(kept) = &d;
    kept.ConstructFromSoap(c.ctx);
    EXPECT_EQ(kept.soap, c.ctx);
    // Retry attempts are 0 after ConstructFromSoap, not the 3 that a default-constructed object
    // writes, so the object really was reset.
    EXPECT_EQ(kept.defaultNotificationRetryAttempts, 0u);
    EXPECT_EQ(Hidden<agentdata__VAZurarConfiguration_agentInfo>(kept), Info(0));
    EXPECT_EQ(Hidden<agentdata__VAZurarConfiguration_environment1>(kept), &a);
    EXPECT_EQ(Hidden<agentdata__VAZurarConfiguration_environment2>(kept), &b);
    EXPECT_EQ(Hidden<agentdata__VAZurarConfiguration_environment3>(kept), &d);
    kept.soap_default(c.ctx);
    // A plain reset clears agentInfo and the environment pointers that ConstructFromSoap kept.
    EXPECT_EQ(Hidden<agentdata__VAZurarConfiguration_agentInfo>(kept), nullptr);
    EXPECT_EQ(Hidden<agentdata__VAZurarConfiguration_environment1>(kept), nullptr);
    EXPECT_EQ(Hidden<agentdata__VAZurarConfiguration_environment3>(kept), nullptr);
}

TEST(DataClassEdges, EventStreamModes)
{
    Context c(kMode);
    agentdata__JobEvent event;
    // This is the default stream mode of a newly constructed event.
    EXPECT_EQ(event.imode_for_streaming(), 0x22000);
    event.imode_for_streaming(0);
    EXPECT_EQ(event.imode_for_streaming(), 0);
    event.imode_for_streaming(SOAP_XML_TREE);
    // The records are filled, but no backup item points at them, so the write shows none of them.
    Hidden<agentdata__JobEvent_processingRecords>(event).resize(2);
    const std::string xml = WriteOk(c.ctx, event, "event");
    EXPECT_EQ(xml.find("<agentdata:processing"), std::string::npos);
    event.soap_default(c.ctx);
    // A reset sets the mode to 0, not to the constructor's default, and empties the records.
    EXPECT_EQ(event.imode_for_streaming(), 0);
    EXPECT_TRUE(Hidden<agentdata__JobEvent_processingRecords>(event).empty());
    auto *read = ReadNew<agentdata__JobEvent>(c.ctx, soap_get_agentdata__JobEvent, xml);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->imode_for_streaming(), 0);
    // The -1 written from the reset entry is read back as -1.
    EXPECT_EQ(read->ScheduleEntry.timeBetweenTriggersInMinutes, -1);

    agentdata__AutoUpgradeEvent upgrade;
    EXPECT_EQ(upgrade.imode_for_streaming(), 0x22000);
    upgrade.imode_for_streaming(SOAP_C_UTFSTRING);
    EXPECT_EQ(upgrade.imode_for_streaming(), SOAP_C_UTFSTRING);
    upgrade.soap_default(c.ctx);
    // The upgrade event shares the event behaviour: a setter, a constructor default, and 0 after a
    // reset.
    EXPECT_EQ(upgrade.imode_for_streaming(), 0);

    // An event without its schedule entry reads, except strictly.
    const std::string without = schema_test::Strip(xml, "ScheduleEntry");
    ASSERT_EQ(without.find("ScheduleEntry"), std::string::npos);
    EXPECT_NE(ReadNew<agentdata__JobEvent>(c.ctx, soap_get_agentdata__JobEvent, without), nullptr);
    Context strict(kMode | SOAP_XML_STRICT);
    EXPECT_NE(ReadNew<agentdata__JobEvent>(strict.ctx, soap_get_agentdata__JobEvent, xml), nullptr) << strict.ctx->error;
    // Only with SOAP_XML_STRICT does the missing element fail the read, with gSOAP's occurrence
    // error.
    EXPECT_EQ(ReadNew<agentdata__JobEvent>(strict.ctx, soap_get_agentdata__JobEvent, without), nullptr);
    EXPECT_EQ(strict.ctx->error, SOAP_OCCURS);
}

// ---- Pointer members --------------------------------------------------------------

size_t Count(const std::string &text, const std::string &part)
{
    // The search advances by one character, so matches can overlap: Count("aaa", "aa") is 2.
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

template <class T>
bool Inside(const void *p, const T &object)
{
    // std::less gives a total order even on pointers into unrelated objects, where the built-in <
    // does not.
    const std::less<const void *> before;
    // The range is [&object, &object + 1), so a pointer counts as inside only if it lies within
    // the object's own bytes.
    return !before(p, &object) && before(p, &object + 1);
}

// Entries that point their options at their own log settings keep doing so
// while a list of them grows: every copy points at its own.
TEST(DataClassEdges, RestoreEntriesKeepTheirOwnLogSettings)
{
    Context c(kMode);
    agentdata__JobLogSettings shared;
    shared.maxLogCopies = 1000;
    std::vector<agentdata__jobRestoreEntry> entries;
    for (int i = 0; i < 100; ++i)
    {
        agentdata__jobRestoreEntry entry;
        entry.jobId = "job" + std::to_string(i);
        // Entry 50 is pointed at outside storage before the call. setLogSettingsPointer leaves
        // that pointer as it is.
        if (i == 50)
            entry.options.logSettings = &shared;
        // For the other entries, the call points logSettings into the entry's own storage, so the
        // next line writes into the entry itself.
        entry.setLogSettingsPointer();
        entry.options.logSettings->maxLogCopies = i == 50 ? 1000 : i;
        // push_back copies each entry and may reallocate. Each copy must point at its own storage,
        // or the addresses would fall outside the entry.
        entries.push_back(entry);
    }
    for (int i = 0; i < 100; ++i)
    {
        const agentdata__jobRestoreEntry &entry = entries[static_cast<size_t>(i)];
        if (i == 50)
            EXPECT_EQ(entry.options.logSettings, &shared);
        else
            EXPECT_TRUE(Inside(entry.options.logSettings, entry)) << i;
        const std::string xml = WriteOk(c.ctx, entry, "entry");
        // Exactly one logSettings element per entry shows that the pointed-to settings are written
        // once.
        EXPECT_EQ(Count(xml, "<agentdata:logSettings>"), 1u) << xml;
        EXPECT_NE(xml.find(El("maxLogCopies", std::to_string(i == 50 ? 1000 : i))), std::string::npos) << xml;
    }
    agentdata__jobRestoreEntry assigned;
    assigned = entries[3];
    // Assignment re-points too. It does not keep the address of entries[3]'s storage.
    EXPECT_TRUE(Inside(assigned.options.logSettings, assigned));
    EXPECT_EQ(assigned.options.logSettings->maxLogCopies, 3);
    EXPECT_EQ(assigned.soap, entries[3].soap);

    // A read entry holds its storage reset and writes it only once pointed at.
    const std::string doc = Doc("jobRestoreEntry", El("jobId", "j") + El("options", El("safesetId", "4")));
    agentdata__jobRestoreEntry *read = ReadNew<agentdata__jobRestoreEntry>(c.ctx, soap_get_agentdata__jobRestoreEntry, doc);
    ASSERT_NE(read, nullptr);
    // A read entry's pointer is null, so nothing is written until setLogSettingsPointer.
    EXPECT_EQ(WriteOk(c.ctx, *read, "entry").find("logSettings"), std::string::npos);
    read->setLogSettingsPointer();
    ASSERT_TRUE(Inside(read->options.logSettings, *read));
    // The storage it now points at holds reset values, with createLog false.
    EXPECT_FALSE(read->options.logSettings->createLog);
    EXPECT_TRUE(agentdata__jobRestoreEntry().options.logSettings == nullptr);
}

// A copied event's backup items point at the copy's processing records, so
// the copy outlives its source.
TEST(DataClassEdges, CopiedJobEventKeepsItsProcessing)
{
    Context c(kMode);
    auto event = std::make_unique<agentdata__JobEvent>();
    auto &records = Hidden<agentdata__JobEvent_processingRecords>(*event);
    records.resize(3);
    event->backup.resize(4);
    for (size_t i = 0; i < 3; ++i)
    {
        records[i].destination = "dest" + std::to_string(i);
        // The mapping is reversed: backup[i] points at records[2 - i]. This tests that each
        // pointer is moved to the matching record, not to the same index.
        event->backup[i].processing = &records[2 - i];
    }
    agentdata__JobProcessing outside;
    outside.destination = "outside";
    // Here the pointer leads outside the records, and the copy must keep this address unchanged.
    event->backup[3].processing = &outside;

    agentdata__JobEvent copy(*event);
    agentdata__JobEvent assigned;
    assigned = *event;
    // The source is destroyed before the checks, so any pointer left at its records would no
    // longer match own.
    event.reset();
    for (agentdata__JobEvent *e : {&copy, &assigned})
    {
        const auto &own = Hidden<agentdata__JobEvent_processingRecords>(*e);
        ASSERT_EQ(own.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(e->backup[i].processing, &own[2 - i]);
        EXPECT_EQ(e->backup[3].processing, &outside);
        const std::string xml = WriteOk(c.ctx, *e, "event");
        // Each of the four backup items writes its processing record once.
        EXPECT_EQ(Count(xml, "<agentdata:processing>"), 4u);
        const size_t d2 = xml.find(El("destination", "dest2")), d1 = xml.find(El("destination", "dest1")),
                     d0 = xml.find(El("destination", "dest0")), d3 = xml.find(El("destination", "outside"));
        // dest2, dest1, dest0 and then outside follow the order of the backup items, not the order
        // of the records.
        EXPECT_TRUE(d2 < d1 && d1 < d0 && d0 < d3 && d3 != std::string::npos) << xml;
    }
}

// Holders never delete what their pointer members point to: a reader's
// objects belong to its context, the others to whoever made them.
template <class T, class P>
void CheckHolder(const char *name, const std::string &children, P *T::*member)
{
    // T is the holder class, P the pointed-to class, and member the holder's pointer member.
    SCOPED_TRACE(name);
    Context c(kMode);
    {
        // The holder is heap-allocated and destroyed at the end of this block, while the context
        // lives on.
        auto holder = std::make_unique<T>();
        std::istringstream in(Doc(name, children));
        c.ctx->is = &in;
        ASSERT_EQ(soap_begin_recv(c.ctx), SOAP_OK);
        // The reader allocates the pointed-to object in the context. The assertion below needs the
        // document to fill that member.
        ASSERT_NE(holder->soap_get(c.ctx, nullptr, nullptr), nullptr) << c.ctx->error;
        ASSERT_EQ(soap_end_recv(c.ctx), SOAP_OK);
        c.ctx->is = nullptr;
        ASSERT_NE((*holder).*member, nullptr);
    }  // the context deletes the pointed-to object once, at its clean-up
    auto target = std::make_unique<P>();
    {
        T holder;
        // The target is owned by the unique_ptr, and the holder is destroyed at the end of this
        // block.
        holder.*member = target.get();
    }
    // If the holder had deleted the target, this access would read freed memory.
    EXPECT_EQ(target->soap, nullptr);  // still there
}

TEST(DataClassEdges, PointerMembersAreNotDeletedByTheirHolder)
{
    // Each call gives the root name, a document whose child fills the pointer, and the pointer
    // member to check.
    CheckHolder("StartProcessParameters", El("scan", El("jobId", "j")), &agentdata__StartProcessParameters::scan);
    // The date-time carries fractional seconds and a time-zone offset, so the nested info must
    // read it for the dataset pointer to be filled.
    CheckHolder("ScanParameters", El("dataset", El("info", El("id", "d") + El("lastUpdated", "2020-01-02T03:04:05.06+01:00"))), &agentdata__ScanParameters::dataset);
    CheckHolder("BackupOptions", El("processing", El("destination", "x")), &agentdata__BackupOptions::processing);
    CheckHolder("RestoreOptions", El("logSettings", El("maxLogCopies", "2")), &agentdata__RestoreOptions::logSettings);
}

}  // namespace
