// The system information record over fixture machines and agents.
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agent/agent_info.h"
#include "agentbase/exception.h"
#include "dataH.h"
#include "jobs/job_event_kit_test.h"
#include "messages/recording_logger_test.h"
#include "platform/client/agent.h"
#include "platform/client/sysconfig.h"
#include "platform/client/sysfile.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "schema/data_limits.h"
#include "schema/data_stream.h"

namespace {

using jobeventtest::NewContext;

const std::string kFixtures = std::string(TESTDATA_DIR) + "/systeminfo/";
constexpr int kAgentTypeAnnounced = 8914;

// Each test gets a fresh temporary directory with an empty data subdirectory and a default host
// Agent. TearDown undoes the process-wide seams (system root, OS code, node name), so one test's
// machine does not carry over into the next.
class SystemInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data_ = dir_ / "data";
        std::filesystem::create_directories(data_);
    }
    void TearDown() override
    {
        prs_setsystemroot("");
        sidf_set_sos(-1);
        sys_setnodename(nullptr);
    }

    // A global configuration in the data directory: a fixture's, or one
    // with the agent type number (none: the key is absent).
    void UseGlobal(const std::string &fixture)
    {
        // overwrite_existing lets one test switch fixtures, as the console test does.
        std::filesystem::copy_file(kFixtures + fixture + "/Global.tqc", data_ + "/Global.tqc",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void WriteGlobal(int agentType)
    {
        VTaskData file(data_ + "/Global.tqc", true);
        // With 0 the key is not written at all, which differs from storing 0.
        if (agentType != 0)
            file.SetNumeric(214, agentType, true);
        file.SetVersion(920);
        // SaveToFile("") writes to the path given to the constructor; 0 or less fails the test
        // here.
        ASSERT_GT(file.SaveToFile(""), 0);
    }
    // A machine below a root of its own: its name, and the vSphere
    // appliance's mark when asked for.
    void UseRoot(bool appliance)
    {
        // The root's host name and release are fixed texts, so every case under this root expects
        // "root-host".
        const std::string root = dir_ / "root";
        std::filesystem::create_directories(root + "/proc/sys/kernel");
        std::filesystem::create_directories(root + "/etc");
        clienttest::WriteFile(root + "/proc/sys/kernel/hostname", "root-host\n");
        clienttest::WriteFile(root + "/proc/sys/kernel/osrelease", "5.10.0-28-amd64\n");
        // Cases reuse the same root, so the mark is removed first; otherwise an appliance case
        // would leave it for the next case.
        std::filesystem::remove(root + "/etc/vsphere-appliance");
        if (appliance)
            clienttest::WriteFile(root + "/etc/vsphere-appliance", "");
        prs_setsystemroot(root);
    }

    // init on a fresh agent environment of the host.
    agentdata__SystemInfo Init(struct soap *ctx = nullptr)
    {
        // A new AgentInfo per call, so each init reads Global.tqc and the root as they are now.
        zoze::AgentInfo info(data_, &host_);
        agentdata__SystemInfo record;
        // ctx may be null; the record then has no context, and init must still return 0.
        record.soap = ctx;
        EXPECT_EQ(record.init(&info), 0);
        return record;
    }

    clienttest::TempDir dir_;
    std::string data_;
    Agent host_;
};

std::vector<std::string> Names(const std::vector<agentdata__NamedList> &properties)
{
    std::vector<std::string> names;
    for (const auto &p : properties)
        names.push_back(p.field);
    return names;
}

// Returns the first property with that field, or null; after two inits only the first copy is
// found.
const agentdata__NamedList *Find(const std::vector<agentdata__NamedList> &properties, const std::string &name)
{
    for (const auto &p : properties)
        if (p.field == name)
            return &p;
    return nullptr;
}

std::string ValueOf(const agentdata__SystemInfo &record, const std::string &name)
{
    const agentdata__NamedList *found = Find(record.properties, name);
    if (!found)
        return "(absent)";
    // Properties made by init carry one value with both localize flags set, so ValueOf suits only
    // those, not ones copied from the configuration with other flags.
    EXPECT_EQ(found->values.size(), 1u) << name;
    EXPECT_TRUE(found->localizeField && found->localizeValues) << name;
    return found->values.empty() ? "" : found->values.front();
}

// Writes the record under the element name SystemInfo, the form in which the record is sent.
std::string Xml(const agentdata__SystemInfo &record)
{
    std::ostringstream out;
    data_stream::write(out, record, "SystemInfo", data_stream::kUtf8Tree);
    return out.str();
}

// Compares against the host's own uname and gethostname, so it runs with no root override or
// node-name seam.
TEST_F(SystemInfoTest, DescribesTheRunningMachine)
{
    WriteGlobal(0);
    auto ctx = NewContext();
    agentdata__SystemInfo record = Init(ctx.get());

    struct utsname u{};
    ASSERT_EQ(uname(&u), 0);
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(record.systemName, host);
    EXPECT_EQ(record.osVersion, u.release);
    // Both numbers come from the release text: for "6.1.0-18-amd64", atoi gives 6, and atoi of the
    // text after the first dot gives 1.
    EXPECT_EQ(record.osMajorVersion, std::atoi(u.release));
    EXPECT_EQ(record.osMinorVersion, std::atoi(std::strchr(u.release, '.') + 1));
    EXPECT_EQ(record.pid, static_cast<int>(getpid()));
    EXPECT_EQ(record.osTypeValue, OperatingSystemType::LINUX);
    EXPECT_EQ(record.typeValue, AgentType::SERVER);
    EXPECT_EQ(record.agentVersion, "9.41.1020");
    EXPECT_EQ(record.agentMajorVersion, 9);
    EXPECT_EQ(record.agentMinorVersion, 4);
    EXPECT_EQ(record.agentPatchVersion, 1);
    // __DATE__ pads a one-digit day with a space, hence "[ 123]" for the day's first character.
    EXPECT_TRUE(std::regex_match(record.buildDate,
                                 std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] "
                                            "[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
        << record.buildDate;
    // init never fills fqdn, ipAddress or user.
    EXPECT_TRUE(record.fqdn.empty() && record.ipAddress.empty() && record.user.empty());

    // The record as sent: well-formed, and read back with the same values.
    const std::string xml = Xml(record);
    const std::string file = dir_ / "record.xml";
    clienttest::WriteFile(file, xml);
    // xmllint exits 0 only for well-formed input; its messages are discarded and the XML is
    // printed on failure.
    EXPECT_EQ(std::system(("xmllint --noout '" + file + "' 2>/dev/null").c_str()), 0) << xml;
    auto other = NewContext();
    // The reading side gets a context of its own with the data limits applied.
    data_limits::apply(other.get());
    agentdata__SystemInfo back;
    back.soap = other.get();
    std::istringstream in(xml);
    data_stream::read(in, back, data_stream::kUtf8Tree);
    ASSERT_EQ(other->error, SOAP_OK) << xml;
    EXPECT_EQ(back.systemName, record.systemName);
    EXPECT_EQ(back.osType, "LINUX");
    EXPECT_EQ(back.osTypeValue, OperatingSystemType::LINUX);
    EXPECT_EQ(back.osVersion, record.osVersion);
    EXPECT_EQ(back.osMajorVersion, record.osMajorVersion);
    EXPECT_EQ(back.osMinorVersion, record.osMinorVersion);
    EXPECT_EQ(back.agentVersion, record.agentVersion);
    EXPECT_EQ(back.buildDate, record.buildDate);
    EXPECT_EQ(back.agentMajorVersion, 9);
    EXPECT_EQ(back.agentMinorVersion, 4);
    EXPECT_EQ(back.agentPatchVersion, 1);
    EXPECT_EQ(back.pid, record.pid);
    EXPECT_EQ(back.typeValue, AgentType::SERVER);
    // Properties are compared by name only; custom objects by count and by the version object's
    // text.
    EXPECT_EQ(Names(back.properties), Names(record.properties));
    ASSERT_EQ(back.customInfo.size(), record.customInfo.size());
    EXPECT_EQ(back.customInfo.back().objectIdValue, CustomObjectTypes::Version);
    EXPECT_EQ(back.customInfo.back().xmlObject, record.customInfo.back().xmlObject);
}

TEST_F(SystemInfoTest, OperatingSystemOfFixtureRoots)
{
    // An empty root has neither a hostname file nor a release file.
    const std::string empty = dir_ / "empty-root";
    std::filesystem::create_directories(empty);
    const struct
    {
        std::string root;
        short major, minor;
        const char *version;
        const char *name;
    } cases[] = {
        {kFixtures + "root_debian", 6, 1, "6.1.0-18-amd64", "debian-fixture"},
        {kFixtures + "root_no_release", 0, 0, "Unknown", "bare-fixture"},
        {kFixtures + "root_garbled", 0, 0, "Unknown", "garbled-fixture"},
        // No host name either: the name stays empty.
        {empty, 0, 0, "Unknown", ""},
    };
    WriteGlobal(0);
    for (const auto &c : cases)
    {
        // Init reads the name and the release text from the tree the root points at.
        prs_setsystemroot(c.root);
        const agentdata__SystemInfo record = Init();
        EXPECT_EQ(record.osMajorVersion, c.major) << c.root;
        EXPECT_EQ(record.osMinorVersion, c.minor) << c.root;
        EXPECT_EQ(record.osVersion, c.version) << c.root;
        EXPECT_EQ(record.systemName, c.name) << c.root;
    }
    // The node-name seam wins over the root's name.
    sys_setnodename("seam-host");
    // The node-name seam wins over any root; TearDown clears it by passing nullptr.
    EXPECT_EQ(Init().systemName, "seam-host");
}

TEST_F(SystemInfoTest, OperatingSystemCodes)
{
    WriteGlobal(0);
    const struct
    {
        int code;
        OperatingSystemType::values before, after;
    } cases[] = {
        {4, OperatingSystemType::UNKNOWN, OperatingSystemType::LINUX},
        {11, OperatingSystemType::UNKNOWN, OperatingSystemType::LINUX},
        {17, OperatingSystemType::UNKNOWN, OperatingSystemType::LINUX},
        {15, OperatingSystemType::UNKNOWN, OperatingSystemType::ISERIES},
        {99, OperatingSystemType::UNKNOWN, OperatingSystemType::UNKNOWN},
        // Another code leaves what the record held.
        {99, OperatingSystemType::ISERIES, OperatingSystemType::ISERIES},
    };
    for (const auto &c : cases)
    {
        // sidf_set_sos overrides the code init reads; -1 returns to the real code.
        sidf_set_sos(c.code);
        zoze::AgentInfo info(data_, &host_);
        agentdata__SystemInfo record;
        // Set before init, so a case with an unknown code shows the old value kept rather than
        // reset to UNKNOWN.
        record.osTypeValue = c.before;
        ASSERT_EQ(record.init(&info), 0);
        EXPECT_EQ(record.osTypeValue, c.after) << c.code;
    }
    sidf_set_sos(-1);
    // After the reset, the code is the host's real one, which this test expects to be the Linux
    // code 4.
    EXPECT_EQ(sidf_get_sos(), 4);
}

// Each case rebuilds the global file, the root and the host's virtual-server fields. Number -1
// means no global file; 0 means a file without the type key.
TEST_F(SystemInfoTest, AgentTypeFromTheGlobalConfigurationAndTheHost)
{
    const struct
    {
        int number;  // 0: key 214 absent; -1: no global configuration
        bool appliance;
        int mode;
        const char *virtualServer;
        AgentType::values type;
    } cases[] = {
        {2, false, 0, "", AgentType::SBE},
        {3, false, 0, "", AgentType::DESKTOP},
        {7, false, 0, "", AgentType::HYPERV_COORDINATOR},
        {10, false, 0, "", AgentType::VDA},
        {1, false, 0, "", AgentType::SERVER},
        {1, true, 0, "", AgentType::VSPHERE_APPLIANCE},
        {5, false, 0, "", AgentType::SERVER},
        {5, true, 0, "", AgentType::VSPHERE_APPLIANCE},
        {0, false, 0, "", AgentType::SERVER},
        {-1, false, 0, "", AgentType::SERVER},
        {-1, true, 0, "", AgentType::VSPHERE_APPLIANCE},
        // A host serving a virtual server, whatever the number.
        {3, false, 1, "vs-01", AgentType::VIRTUAL_SERVER},
        {10, true, 1, "vs-01", AgentType::VIRTUAL_SERVER},
        {11, false, 1, "vs-01", AgentType::VIRTUAL_SERVER},
        {-1, false, 1, "vs-01", AgentType::VIRTUAL_SERVER},
        // Not without a name, nor in another mode.
        {3, false, 1, "", AgentType::DESKTOP},
        {3, false, 2, "vs-01", AgentType::DESKTOP},
    };
    for (const auto &c : cases)
    {
        // Removed every time, so a case without a configuration does not see the previous case's
        // file.
        std::filesystem::remove(data_ + "/Global.tqc");
        if (c.number >= 0)
            WriteGlobal(c.number);
        UseRoot(c.appliance);
        // Only mode 1 with a non-empty name gives VIRTUAL_SERVER. Number 11 then works because
        // that branch never uses the number, while outside it 11 makes init throw, as the
        // out-of-range test shows.
        host_.m_virtualServerMode = c.mode;
        host_.m_virtualServerName = c.virtualServer;
        const agentdata__SystemInfo record = Init();
        const std::string which = std::to_string(c.number) + (c.appliance ? " appliance " : " ") +
                                  std::to_string(c.mode) + " " + c.virtualServer;
        EXPECT_EQ(record.typeValue, c.type) << which;
        // The virtual server's name replaces the root's host name only in the VIRTUAL_SERVER case.
        EXPECT_EQ(record.systemName, c.type == AgentType::VIRTUAL_SERVER ? "vs-01" : "root-host") << which;
        // Without a global configuration there is no console address.
        EXPECT_EQ(Names(record.properties), std::vector<std::string>{"SystemArchitecture"}) << which;
    }
}

TEST_F(SystemInfoTest, ConsoleAddressOfTheGlobalConfiguration)
{
    // This fixture's type number maps to SBE, and it has no console key, so only the architecture
    // property appears.
    UseGlobal("data_no_console");
    agentdata__SystemInfo record = Init();
    EXPECT_EQ(Names(record.properties), std::vector<std::string>{"SystemArchitecture"});
    EXPECT_EQ(ValueOf(record, "SystemArchitecture"), "x86_64");
    EXPECT_EQ(record.typeValue, AgentType::SBE);

    // The copy replaces the file in place; this fixture's number maps to DESKTOP.
    UseGlobal("data_console");
    auto ctx = NewContext();
    const agentdata__SystemInfo withUrl = Init(ctx.get());
    EXPECT_EQ(withUrl.typeValue, AgentType::DESKTOP);
    EXPECT_EQ(Names(withUrl.properties),
              (std::vector<std::string>{"SystemArchitecture", "ApplianceManagementConsoleURL"}));
    // Decoded: "^2C" is a comma, "^5E" the escape character itself, "^22" a
    // quote; an escape character without two digits stays.
    EXPECT_EQ(ValueOf(withUrl, "ApplianceManagementConsoleURL"),
              "https://console.example:8443/amp?site=East,West&mark=^\"q\"&tail=^zz");
    // Every property init makes belongs to the record's context, here ctx.
    for (const auto &p : withUrl.properties)
        EXPECT_EQ(p.soap, ctx.get()) << p.field;
}

TEST_F(SystemInfoTest, ManagementSettingsOfTheAgentsConfiguration)
{
    WriteGlobal(0);
    // The host points at this local configuration; the pointer is reset to null before the test
    // ends, so host_ never keeps it.
    agentdata__VAZurarConfiguration configuration;
    agentdata__ManagementConfiguration &management = configuration.management;
    management.maximumJobCount = 5;
    management.maximumVaultCount = 7;
    // Made without a context and with their own localize flags; init copies them as they are, so
    // First keeps localizeField false.
    agentdata__NamedList first(nullptr, "First", false);
    first.push_back("a");
    first.push_back("b");
    agentdata__NamedList second(nullptr, "Second", true);
    management.properties = {first, second};
    management.customInfo.push_back(agentdata__CustomObject(CustomObjectTypes::NamedList, "<one/>"));
    management.customInfo.push_back(agentdata__CustomObject(CustomObjectTypes::PairList, "<two/>"));
    host_.m_configuration = &configuration;

    const struct
    {
        AgentManagementModes::values mode;
        const char *name, *jobs, *vaults;
    } cases[] = {
        {AgentManagementModes::DESKTOP_RESTRICTED, "DESKTOP_RESTRICTED", "1", "1"},
        {AgentManagementModes::NORMAL, "NORMAL", "5", "7"},
        {AgentManagementModes::READONLY, "READONLY", "5", "7"},
    };
    for (const auto &c : cases)
    {
        management.modeValue = c.mode;
        const agentdata__SystemInfo record = Init();
        EXPECT_EQ(Names(record.properties),
                  (std::vector<std::string>{"SystemArchitecture", "AgentManagementMode", "MaximumJobCount",
                                            "MaximumVaultCount", "First", "Second"}));
        EXPECT_EQ(ValueOf(record, "AgentManagementMode"), c.name);
        EXPECT_EQ(ValueOf(record, "MaximumJobCount"), c.jobs) << c.name;
        EXPECT_EQ(ValueOf(record, "MaximumVaultCount"), c.vaults) << c.name;
        // Find rather than ValueOf, because First holds two values and its own flags.
        EXPECT_EQ(Find(record.properties, "First")->values, (std::vector<std::string>{"a", "b"}));
        EXPECT_FALSE(Find(record.properties, "First")->localizeField);
        // The two copied custom objects, then the version, in that order.
        ASSERT_EQ(record.customInfo.size(), 3u);
        EXPECT_EQ(record.customInfo[0].xmlObject, "<one/>");
        EXPECT_EQ(record.customInfo[1].xmlObject, "<two/>");
        EXPECT_EQ(record.customInfo[2].objectIdValue, CustomObjectTypes::Version);
    }

    // No configuration: none of it.
    host_.m_configuration = nullptr;
    const agentdata__SystemInfo record = Init();
    EXPECT_EQ(Names(record.properties), std::vector<std::string>{"SystemArchitecture"});
    ASSERT_EQ(record.customInfo.size(), 1u);
    EXPECT_EQ(record.customInfo[0].objectIdValue, CustomObjectTypes::Version);
}

TEST_F(SystemInfoTest, TheLastCustomObjectIsTheVersion)
{
    WriteGlobal(0);
    const agentdata__SystemInfo record = Init();
    ASSERT_FALSE(record.customInfo.empty());
    const agentdata__CustomObject &object = record.customInfo.back();
    EXPECT_EQ(object.objectIdValue, CustomObjectTypes::Version);
    // The version object is made without a context; only its text carries the serialized Version.
    EXPECT_EQ(object.soap, nullptr);
    EXPECT_NE(object.xmlObject.find("<Version"), std::string::npos) << object.xmlObject;

    auto ctx = NewContext();
    // Zeros in the constructor, so 9, 4, 1 and 1020 can only come from the parsed text.
    agentdata__Version version(ctx.get(), 0, 0, 0, 0);
    std::istringstream in(object.xmlObject);
    in >> version;
    ASSERT_EQ(ctx->error, SOAP_OK) << object.xmlObject;
    EXPECT_EQ(version.Major, 9u);
    EXPECT_EQ(version.Minor, 4u);
    EXPECT_EQ(version.Patch, 1u);
    EXPECT_EQ(version.Build, 1020u);
}

// init does not clear the record, so a second call appends the same properties and a second
// version object.
TEST_F(SystemInfoTest, ASecondInitAppendsAgain)
{
    UseGlobal("data_console");
    zoze::AgentInfo info(data_, &host_);
    agentdata__SystemInfo record;
    ASSERT_EQ(record.init(&info), 0);
    ASSERT_EQ(record.init(&info), 0);
    EXPECT_EQ(Names(record.properties),
              (std::vector<std::string>{"SystemArchitecture", "ApplianceManagementConsoleURL", "SystemArchitecture",
                                        "ApplianceManagementConsoleURL"}));
    ASSERT_EQ(record.customInfo.size(), 2u);
    // Both version objects hold the same text, since the document is built the same way each time.
    EXPECT_EQ(record.customInfo[0].xmlObject, record.customInfo[1].xmlObject);
}

TEST_F(SystemInfoTest, TheTypeIsAnnouncedOncePerChange)
{
    // Each call writes a new global file, then runs a fresh init, which is where the announcement
    // happens.
    auto initAs = [&](int number) {
        WriteGlobal(number);
        Init();
    };
    // Runs before the logger exists, so the process-wide last type is DESKTOP whatever earlier
    // tests left; the logger counts only later changes.
    initAs(3);
    messagetest::RecordingLogger log;
    initAs(2);
    // The same type again: exchange sees no change, so no message.
    initAs(2);
    ASSERT_EQ(log.Count(kAgentTypeAnnounced), 1u) << log.All();
    EXPECT_NE(log.Of(kAgentTypeAnnounced)[0].find("SBE"), std::string::npos) << log.All();
    EXPECT_NE(log.Of(kAgentTypeAnnounced)[0].find("AGENT"), std::string::npos) << log.All();
    initAs(7);
    ASSERT_EQ(log.Count(kAgentTypeAnnounced), 2u) << log.All();
    EXPECT_NE(log.Of(kAgentTypeAnnounced)[1].find("HYPERV_COORDINATOR"), std::string::npos) << log.All();
    initAs(7);
    EXPECT_EQ(log.Count(kAgentTypeAnnounced), 2u);

    // Overlapping calls announce one change once.
    initAs(10);
    // initAs(10) was the third announcement. The four threads then all switch to SBE, and only one
    // of them logs it, which makes four in all.
    WriteGlobal(2);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            // Each thread has its own AgentInfo and record; only the process-wide last type is
            // shared.
            zoze::AgentInfo info(data_, &host_);
            agentdata__SystemInfo record;
            // Failures are counted in an atomic and checked after every thread has joined.
            if (record.init(&info) != 0 || record.typeValue != AgentType::SBE)
                ++failures;
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(log.Count(kAgentTypeAnnounced), 4u) << log.All();
}

TEST_F(SystemInfoTest, AnAgentTypeOutOfRangeLeavesTheRecordIncomplete)
{
    // This fixture's type number 11 makes init throw, and the checks below show which steps ran
    // before the failure.
    UseGlobal("data_type11");
    prs_setsystemroot(kFixtures + "root_debian");
    zoze::AgentInfo info(data_, &host_);
    agentdata__SystemInfo record;
    try
    {
        record.init(&info);
        FAIL() << "no exception";
    }
    catch (const zoze::VAZurarException &e)
    {
        EXPECT_EQ(e.code, 13);
    }
    // Name, version, OS type and release are set before the type step, so they survive the
    // exception.
    EXPECT_EQ(record.systemName, "debian-fixture");
    EXPECT_EQ(record.agentVersion, "9.41.1020");
    EXPECT_EQ(record.osTypeValue, OperatingSystemType::LINUX);
    EXPECT_EQ(record.osVersion, "6.1.0-18-amd64");
    EXPECT_EQ(record.osMajorVersion, 6);
    EXPECT_EQ(record.pid, static_cast<int>(getpid()));
    // typeValue keeps its default, and no property or custom object was added, since those steps
    // come after the type.
    EXPECT_EQ(record.typeValue, AgentType::unknown_value);
    EXPECT_TRUE(record.properties.empty());
    EXPECT_TRUE(record.customInfo.empty());
}

// An environment whose calls fail as a host's may.
class FailingAgentInfo : public zoze::AgentInfo
{
public:
    // kAgentError breaks the type query; the other three break the global configuration.
    enum Failure
    {
        kAgentError,
        kAllocation,
        kNoGlobal,
        kGlobalError,
    };
    FailingAgentInfo(const std::string &dir, Agent *host, Failure failure) : AgentInfo(dir, host), failure_(failure) {}
    uint8_t getAgentType() override
    {
        if (failure_ == kAgentError)
            throw zoze::VAZurarException(-6, std::vector<std::string>{"one", "two"});
        return AgentInfo::getAgentType();
    }
    VTaskData *getGlobalConfig() override
    {
        // bad_alloc is not an agent exception, so init replaces it with its own exception, which
        // has no arguments.
        if (failure_ == kAllocation)
            throw std::bad_alloc();
        // A null global configuration is not an error: init completes the record without the
        // console property.
        if (failure_ == kNoGlobal)
            return nullptr;
        // This code is not the one GlobalConfig turns into null, so it reaches init's caller as it
        // is.
        if (failure_ == kGlobalError)
            throw zoze::VAZurarException(-24);
        return AgentInfo::getGlobalConfig();
    }

private:
    Failure failure_;
};

TEST_F(SystemInfoTest, FailuresOfTheEnvironment)
{
    UseGlobal("data_console");
    const struct
    {
        FailingAgentInfo::Failure failure;
        int code;  // 0: no exception
        std::vector<std::string> arguments;
    } cases[] = {
        {FailingAgentInfo::kAgentError, -6, {"one", "two"}},
        {FailingAgentInfo::kAllocation, 13, {}},
        {FailingAgentInfo::kGlobalError, -24, {}},
        {FailingAgentInfo::kNoGlobal, 0, {}},
    };
    for (const auto &c : cases)
    {
        FailingAgentInfo info(data_, &host_, c.failure);
        agentdata__SystemInfo record;
        int code = 0;
        std::vector<std::string> arguments;
        try
        {
            EXPECT_EQ(record.init(&info), 0);
        }
        catch (const zoze::VAZurarException &e)
        {
            code = e.code;
            arguments = e.arguments;
        }
        EXPECT_EQ(code, c.code) << c.failure;
        EXPECT_EQ(arguments, c.arguments) << c.failure;
        // The version is read before both failing calls, so it is set in every case.
        EXPECT_FALSE(record.agentVersion.empty()) << c.failure;
    }
}

// The custom object's pair list, read back.
std::vector<std::pair<std::string, std::string>> PairsOf(const agentdata__CustomObject &object)
{
    // Reads with a context of its own and the data limits applied; the list lives in an inner
    // block and is gone before the context.
    auto ctx = NewContext();
    data_limits::apply(ctx.get());
    std::vector<std::pair<std::string, std::string>> pairs;
    {
        agentdata__PairList list;
        list.soap_default(ctx.get());
        std::istringstream in(object.xmlObject);
        in >> list;
        EXPECT_EQ(ctx->error, SOAP_OK) << object.xmlObject;
        for (const auto &pair : list.entries)
            pairs.emplace_back(pair.field, pair.value);
    }
    return pairs;
}

TEST(SystemInfoCertificates, VerificationResultsBecomeOnePairList)
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const struct
    {
        zoze::CertVerifyResults results;
        Pairs pairs;
    } cases[] = {
        {{{1, 0}, {2, 7}, {5, 0}},
         {{"VAULT_CERT_VERIFY_STATUS", "VAULT_CERT_VERIFY_OK"},
          {"VSPHERE_CERT_VERIFY_STATUS", "VSPHERE_CERT_VERIFY_UNKNOWN"},
          {"", ""}}},
        {{{1, 1}, {1, -3}, {2, 0}, {2, 1}},
         {{"VAULT_CERT_VERIFY_STATUS", "VAULT_CERT_VERIFY_FAILURE"},
          {"VAULT_CERT_VERIFY_STATUS", "VAULT_CERT_VERIFY_UNKNOWN"},
          {"VSPHERE_CERT_VERIFY_STATUS", "VSPHERE_CERT_VERIFY_OK"},
          {"VSPHERE_CERT_VERIFY_STATUS", "VSPHERE_CERT_VERIFY_FAILURE"}}},
        {{}, {}},
    };
    for (const auto &c : cases)
    {
        auto ctx = NewContext();
        agentdata__SystemInfo record;
        record.soap = ctx.get();
        // An object already in the record must stay first; the pair list is appended after it.
        record.customInfo.push_back(agentdata__CustomObject(CustomObjectTypes::NamedList, "<kept/>"));
        ASSERT_EQ(record.SetCertVerifyResults(c.results), 0);
        ASSERT_EQ(record.customInfo.size(), 2u);
        const agentdata__CustomObject &object = record.customInfo.back();
        EXPECT_EQ(object.objectIdValue, CustomObjectTypes::PairList);
        // The appended object has no context of its own, whatever the record's context is.
        EXPECT_EQ(object.soap, nullptr);
        EXPECT_NE(object.xmlObject.find("PairList"), std::string::npos) << object.xmlObject;
        EXPECT_EQ(PairsOf(object), c.pairs) << object.xmlObject;
    }

    // Without a context nothing is written, but the object is appended.
    agentdata__SystemInfo record;
    ASSERT_EQ(record.SetCertVerifyResults({{1, 0}}), 0);
    ASSERT_EQ(record.customInfo.size(), 1u);
    EXPECT_EQ(record.customInfo[0].objectIdValue, CustomObjectTypes::PairList);
    EXPECT_TRUE(record.customInfo[0].xmlObject.empty());
}

}  // namespace
