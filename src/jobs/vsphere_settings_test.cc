// Application-aware settings of vSphere jobs over real job files: what Load
// reads, what Save leaves in the file, where passwords go, and every failure
// path through the keyed file's test seams.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dataH.h"
#include "diduvazurar_notificationProxy.h"
#include "messages/recording_logger_test.h"
#include "platform/client/sysinfo.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "platform/trace/trace_capture_test.h"
#include "schema/data_limits.h"
#include "schema/data_stream.h"

namespace {

using Machine = agentdata__vCenterPerVMAppAwareSettings;
using Settings = agentdata__vCenterVMsAppAwareSettings;

// Passwords of the fixtures; none of them may show outside the file's
// protected values.
const char *const kPasswords[] = {"pw-common-7f", "pw-m1-31", "pw-m2-44", "pw-m3-58", "pw-new-62"};

// What a job file holds of these keys, one "key=value" a key in key order;
// a protected value is read back and marked with '*'.
std::string Describe(const VTaskData &file, int first = 201000, int last = 214999)
{
    // Describe walks every item of the file, keeps those whose key lies in [first, last] and
    // renders each as key=value, with a protected value shown as '*' plus its plain text.
    std::string text;
    for (const auto &[key, item] : file.Items())
    {
        // The default range runs from the common user key 201000 to the last machine key 214999,
        // so both the common keys and every section are covered; a range of one key, such as
        // 200999 to 200999, checks a single key.
        if (key < first || key > last)
            continue;
        std::string value;
        // The '*' mark tells a protected value from plain text, so 202000=*pw-common-7f proves the
        // password was stored as a password and not as a string.
        if (item.type == VTaskData::kPassword)
        {
            EXPECT_EQ(file.GetPassword(key, value), 1) << key;
            value = "*" + value;
        }
        else
            file.GetString(key, value);
        // Entries are joined by a single space and nothing else, so an empty range gives "" and
        // two one-key descriptions can be concatenated, as in "213002=C211002=uc".
        text += (text.empty() ? "" : " ") + std::to_string(key) + "=" + value;
    }
    return text;
}

// The settings in one line: common user, password and option, then each
// machine as id:user:password:option.
std::string Summary(const Settings &settings)
{
    // After Load the middle field is always empty, because Load clears generic_password, e.g.
    // "admin||VSS_copy".
    std::string text = settings.generic_username + "|" + settings.generic_password + "|" + settings.vss_sync_option;
    for (const Machine &m : settings.vm_settings)
        text += " " + m.id + ":" + m.username + ":" + m.password + ":" + m.vss_sync_option;
    return text;
}

Machine MakeMachine(const std::string &id, const std::string &user, const std::string &password,
                    const std::string &option)
{
    Machine m;
    m.id = id;
    m.username = user;
    m.password = password;
    m.vss_sync_option = option;
    return m;
}

// Stored sections of three machines and the common keys.
void StoreThree(VTaskData &file)
{
    // Sections 0 to 2 get user "user" plus the id, e.g. 211001=userM2, a stored password, the id
    // and "Crash_consistent".
    file.SetString(201000, "admin");
    file.SetPassword(202000, "pw-common-7f");
    file.SetString(203000, "VSS_copy");
    const char *const ids[] = {"M1", "M2", "M3"};
    const char *const passwords[] = {"pw-m1-31", "pw-m2-44", "pw-m3-58"};
    for (int i = 0; i < 3; ++i)
    {
        file.SetString(211000 + i, std::string("user") + ids[i]);
        file.SetPassword(212000 + i, passwords[i]);
        file.SetString(213000 + i, ids[i]);
        file.SetString(214000 + i, "Crash_consistent");
    }
}

class VSphereSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { TaskDataKeyFile::SetPath(dir_ / "keys/taskdata.key"); }
    void TearDown() override
    {
        // The hooks are global, so they are cleared here; otherwise a failing hook set by one test
        // would make the next test's reads or writes fail.
        taskdata_testing::SetReadHook(nullptr);
        taskdata_testing::SetWriteHook(nullptr);
        TaskDataKeyFile::SetPath("");
    }

    // The file as saved to disk and loaded again.
    VTaskData SavedAndReloaded(VTaskData &file)
    {
        // Each round trip goes through disk, so the test sees what a real job file would hold
        // rather than in-memory items.
        EXPECT_GT(file.SaveToFile(path_), 0);
        VTaskData reloaded(path_, true);
        EXPECT_EQ(reloaded.LoadFromFile(), 1);
        // The raw file text must contain none of the fixture passwords; each one is stored only in
        // protected form.
        for (const char *password : kPasswords)
            EXPECT_EQ(clienttest::ReadFile(path_).find(password), std::string::npos) << password;
        return reloaded;
    }

    // A fresh job file on disk with what store puts in it.
    VTaskData Job(void (*store)(VTaskData &))
    {
        VTaskData file(path_, true);
        if (store)
            store(file);
        return SavedAndReloaded(file);
    }

    clienttest::TempDir dir_;
    std::string path_ = dir_ / "job.cfg";
};

// ---- Load ---------------------------------------------------------------------

TEST_F(VSphereSettingsTest, LoadReadsSectionsUpToTheFirstGapAndNoPassword)
{
    struct Case
    {
        const char *name;
        void (*store)(VTaskData &);
        const char *want;
    };
    // In the third case section 2 is missing, so reading stops after VM1: section 3, with its user
    // "hidden", is never reached, and 214001 gives VM1 its option.
    const Case cases[] = {
        {"no keys at all", nullptr, "||"},
        {"three machines", StoreThree,
         "admin||VSS_copy M1:userM1::Crash_consistent M2:userM2::Crash_consistent M3:userM3::Crash_consistent"},
        {"sections 0, 1 and 3",
         [](VTaskData &f) {
             for (int i : {0, 1, 3})
                 f.SetString(213000 + i, "VM" + std::to_string(i));
             f.SetString(211003, "hidden");
             f.SetString(214001, "VSS_full_and_truncate");
         },
         "|| VM0::: VM1:::VSS_full_and_truncate"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        VTaskData file = Job(c.store);
        Settings settings;
        // This stale entry must be gone after Load, which shows the list is cleared before the
        // sections are read.
        settings.vm_settings.push_back(MakeMachine("stale", "", "", ""));
        // Load has no use for a stored password: none is even deciphered.
        std::vector<int> read;
        // The hook records every key that is read and lets each read succeed by returning 1.
        taskdata_testing::SetReadHook([&](int key) {
            read.push_back(key);
            return 1;
        });
        EXPECT_TRUE(settings.Load(file));
        taskdata_testing::SetReadHook({});
        EXPECT_EQ(Summary(settings), c.want);
        for (const int key : read)
            EXPECT_TRUE(key != 202000 && (key < 212000 || key > 212999)) << key;
    }
}

// The typed option vssSyncOptionValue is set from the text: "vss_COPY" maps to VSS_copy, while
// text that names no option maps to unknown_value.
TEST_F(VSphereSettingsTest, TypedOptionFollowsTheTextAfterLoadReadingAndBeforeWriting)
{
    VTaskData file = Job([](VTaskData &f) {
        f.SetString(213000, "VM0");
        f.SetString(214000, "vss_COPY");
        f.SetString(213001, "VM1");
        f.SetString(214001, "no such option");
    });
    auto ctx = std::make_unique<vazurar_notificationProxy>();
    data_limits::apply(ctx.get());
    Settings settings;
    // The context given here is passed down by ReadMachines, so every loaded machine must carry
    // the same soap pointer.
    settings.soap_default(ctx.get());
    ASSERT_TRUE(settings.Load(file));
    ASSERT_EQ(settings.vm_settings.size(), 2u);
    EXPECT_EQ(settings.vm_settings[0].vssSyncOptionValue, vCenterVSSSyncType::VSS_copy);
    EXPECT_EQ(settings.vm_settings[1].vssSyncOptionValue, vCenterVSSSyncType::unknown_value);
    for (const Machine &m : settings.vm_settings)
        EXPECT_EQ(m.soap, ctx.get());

    // Before writing: the text changed, the typed value not yet.
    settings.vm_settings[1].vss_sync_option = "Quiesce_guest_file_system";
    std::ostringstream out;
    // Writing refreshes the typed value from the changed text, yet machine 0's text is written
    // exactly as it was loaded.
    out << settings;
    EXPECT_EQ(settings.vm_settings[1].vssSyncOptionValue, vCenterVSSSyncType::Quiesce_guest_file_system);
    EXPECT_NE(out.str().find(">vss_COPY<"), std::string::npos) << out.str();

    // Reading the written XML back gives each machine the typed value of its text as written.
    std::istringstream in(out.str());
    Settings read;
    read.soap_default(ctx.get());
    in >> read;
    ASSERT_EQ(read.vm_settings.size(), 2u) << out.str();
    EXPECT_EQ(read.vm_settings[0].vssSyncOptionValue, vCenterVSSSyncType::VSS_copy);
    EXPECT_EQ(read.vm_settings[1].vssSyncOptionValue, vCenterVSSSyncType::Quiesce_guest_file_system);
}

// ---- Save ---------------------------------------------------------------------

TEST_F(VSphereSettingsTest, SaveWritesTheListInItsOrderAndKeepsStoredPasswords)
{
    struct Case
    {
        const char *name;
        void (*store)(VTaskData &);
        Settings (*settings)();
        const char *want;
    };
    // Case 1: M2 is dropped and M1 and M3 are renumbered as sections 0 and 1, taking their stored
    // passwords. Case 2: N1 has nothing stored, so 212000 stays absent. Case 3: an empty common
    // user removes 202000 even though a password is given, and M2 with no user writes no password.
    const Case cases[] = {
        {"M1, M2, M3 saved as M1, M3: renumbered, M2 gone, empty passwords keep the stored ones", StoreThree,
         [] {
             Settings s;
             s.generic_username = "admin";
             s.vss_sync_option = "VSS_copy";
             s.vm_settings = {MakeMachine("M1", "root", "", "VSS_copy"), MakeMachine("M3", "userM3", "", "")};
             return s;
         },
         "201000=admin 202000=*pw-common-7f 203000=VSS_copy 211000=root 211001=userM3 212000=*pw-m1-31 "
         "212001=*pw-m3-58 213000=M1 213001=M3 214000=VSS_copy"},
        {"new passwords replace the stored ones; a new machine without one gets no password key", StoreThree,
         [] {
             Settings s;
             s.generic_username = "admin";
             s.generic_password = "pw-new-62";
             s.vss_sync_option = "VSS_copy";
             s.vm_settings = {MakeMachine("N1", "guest", "", ""), MakeMachine("M2", "userM2", "pw-new-62", "")};
             return s;
         },
         "201000=admin 202000=*pw-new-62 203000=VSS_copy 211000=guest 211001=userM2 212001=*pw-new-62 "
         "213000=N1 213001=M2"},
        {"an empty common user removes the user and the password; an empty option its key", StoreThree,
         [] {
             Settings s;
             s.generic_password = "pw-new-62";
             s.vm_settings = {MakeMachine("M2", "", "pw-new-62", "Crash_consistent")};
             return s;
         },
         "213000=M2 214000=Crash_consistent"},
        {"nothing to keep", StoreThree, [] { return Settings(); }, ""},
        {"an empty file", nullptr,
         [] {
             Settings s;
             s.generic_username = "admin";
             s.vm_settings = {MakeMachine("M1", "", "", "")};
             return s;
         },
         "201000=admin 213000=M1"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        VTaskData file = Job(c.store);
        file.SetString(200999, "before");
        file.SetString(215000, "after");
        Settings settings = c.settings();
        EXPECT_TRUE(settings.Save(file));
        VTaskData saved = SavedAndReloaded(file);
        EXPECT_EQ(Describe(saved), c.want);
        EXPECT_EQ(Describe(saved, 200999, 200999) + " " + Describe(saved, 215000, 215000), "200999=before 215000=after");
    }
}

// Load gives no password; saving what it gave keeps every stored one.
TEST_F(VSphereSettingsTest, PasswordsStayInTheFile)
{
    // The round trip succeeds only because Save puts each stored password back in place of the
    // empty one that Load gave.
    VTaskData file = Job(StoreThree);
    const std::string before = Describe(file);
    tracetest::TraceCapture trace;
    csl::QVTrace::EnableAll(true);
    messagetest::RecordingLogger logger;

    auto ctx = std::make_unique<vazurar_notificationProxy>();
    Settings settings;
    settings.soap_default(ctx.get());
    ASSERT_TRUE(settings.Load(file));
    std::ostringstream xml;
    xml << settings;
    ASSERT_NE(xml.str().find("M3"), std::string::npos) << xml.str();
    ASSERT_TRUE(settings.Save(file));
    EXPECT_EQ(Describe(SavedAndReloaded(file)), before);

    // The failure paths trace and log too.
    taskdata_testing::SetWriteHook([](int key) { return key == 212001 ? 0 : 1; });
    settings.vm_settings[1].password = "pw-new-62";
    EXPECT_FALSE(settings.Save(file));
    // The common password write fails next, exercising the trace-only failure path.
    taskdata_testing::SetWriteHook([](int key) { return key == 202000 ? 0 : 1; });
    settings.generic_password = "pw-new-62";
    EXPECT_FALSE(settings.Save(file));
    ASSERT_FALSE(trace.lines.empty());

    for (const char *password : kPasswords)
    {
        EXPECT_EQ(xml.str().find(password), std::string::npos) << password;
        for (const auto &[category, line] : trace.lines)
            EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(logger.All().find(password), std::string::npos) << logger.All();
    }
}

// ---- Failures -----------------------------------------------------------------

TEST_F(VSphereSettingsTest, FailedCommonWriteLeavesEveryMachineKey)
{
    // Save writes the common keys before it removes the machine keys, so any of these three
    // failures returns with all three stored sections untouched.
    for (int failing : {201000, 202000, 203000})
    {
        SCOPED_TRACE(failing);
        VTaskData file = Job(StoreThree);
        const std::string machines = Describe(file, 210000, 214999);
        Settings settings;
        settings.generic_username = "other";
        settings.generic_password = "pw-new-62";
        settings.vss_sync_option = "VSS_full_and_truncate";
        settings.vm_settings = {MakeMachine("X", "x", "", "")};
        taskdata_testing::SetWriteHook([failing](int key) { return key == failing ? 0 : 1; });
        EXPECT_FALSE(settings.Save(file));
        taskdata_testing::SetWriteHook(nullptr);
        EXPECT_EQ(Describe(file, 210000, 214999), machines);
    }
}

// The failing keys all belong to section 1, machine B, and follow the order in which Save writes
// them.
TEST_F(VSphereSettingsTest, FailedMachineWriteIsLoggedAndTheOthersAreStillWritten)
{
    // Each of a machine's writes in turn: id, user, password, option.
    for (int failing : {213001, 211001, 212001, 214001})
    {
        SCOPED_TRACE(failing);
        VTaskData file = Job(nullptr);
        Settings settings;
        settings.vm_settings = {MakeMachine("A", "ua", "pw-m1-31", "VSS_copy"),
                                MakeMachine("B", "ub", "pw-m2-44", "VSS_copy"),
                                MakeMachine("C", "uc", "pw-m3-58", "VSS_copy")};
        messagetest::RecordingLogger logger;
        taskdata_testing::SetWriteHook([failing](int key) { return key == failing ? 0 : 1; });
        EXPECT_FALSE(settings.Save(file));
        taskdata_testing::SetWriteHook(nullptr);

        // Only B fails, so exactly one warning record is expected, carrying B's id as its single
        // parameter.
        ASSERT_EQ(logger.records.size(), 1u) << logger.All();
        const std::string &record = logger.records[0];
        // An rfind from position 0 that returns 0 means the record starts with this text.
        EXPECT_EQ(record.rfind("<M ID=\"10502\" C=\"" + std::string(msg_mod2str(100)) + "\" S=\"W\"", 0), 0u)
            << record;
        EXPECT_NE(record.find("<PS><P T=\"0\">B</P></PS>"), std::string::npos) << record;
        // Save is called for each machine before its result is combined with the others, so
        // machine C in section 2 is still fully written after B fails.
        EXPECT_EQ(Describe(file, 213002, 213002) + Describe(file, 211002, 211002), "213002=C211002=uc");
        EXPECT_EQ(Describe(file, 214002, 214002), "214002=VSS_copy");
    }
}

TEST_F(VSphereSettingsTest, UnreadableIdSkipsItsSection)
{
    VTaskData file = Job(StoreThree);
    // A read result of -1 for 213001 makes M2's id unreadable, so Load returns false but still
    // keeps M1 and M3.
    taskdata_testing::SetReadHook([](int key) { return key == 213001 ? -1 : 1; });
    Settings settings;
    EXPECT_FALSE(settings.Load(file));
    EXPECT_EQ(Summary(settings), "admin||VSS_copy M1:userM1::Crash_consistent M3:userM3::Crash_consistent");

    Machine machine;
    EXPECT_FALSE(machine.Load(1, file));
    // Unlike the settings' Load, the per-machine Load deciphers the stored password.
    EXPECT_TRUE(machine.Load(2, file));
    EXPECT_EQ(machine.password, "pw-m3-58");
}

// A list of 1001 is refused before anything is written, so the file stays exactly as before.
TEST_F(VSphereSettingsTest, MoreMachinesThanSectionsAreRefusedWhole)
{
    VTaskData file = Job(StoreThree);
    const std::string before = Describe(file);
    Settings settings;
    for (int i = 0; i < 1001; ++i)
        settings.vm_settings.push_back(MakeMachine("VM" + std::to_string(i), "", "", ""));
    EXPECT_FALSE(settings.Save(file));
    EXPECT_EQ(Describe(file), before);

    // A thousand fill every section; one more index is not one.
    settings.vm_settings.pop_back();
    EXPECT_TRUE(settings.Save(file));
    // The last of the 1000 machines is index 999, whose id key is 213000 + 999 = 213999.
    EXPECT_EQ(Describe(file, 213999, 213999), "213999=VM999");
    Machine extra = MakeMachine("VM1000", "", "", "");
    // Index 1000 would give id key 214000, the option key of machine 0, so both Save and Load
    // refuse it.
    EXPECT_FALSE(extra.Save(1000, file));
    EXPECT_FALSE(extra.Load(1000, file));
    // The key 214000 stays absent: every machine saved here has an empty option, and the refused
    // Save wrote nothing.
    EXPECT_EQ(Describe(file, 214000, 214000), "");
    Settings loaded;
    EXPECT_TRUE(loaded.Load(file));
    EXPECT_EQ(loaded.vm_settings.size(), 1000u);
}

}  // namespace
