/*
 * Tests for the plug-in registry that IPlugins::instance returns, driven by in-process plug-ins.
 * ScriptedPlugin and the ListingPlugin derived from it register themselves by name and record the
 * calls the registry makes. The tests cover finding a plug-in by name, handing browses out and
 * taking them back, and missing or unloadable libraries. They also check that throws from a
 * plug-in become the registry's pending error, and that selection lists fill backup requests. The
 * CfgServiceAgentImpl tests load a saved VTaskData buffer and check plain reads, protected
 * passwords, pointer values and refused buffers. The last test checks the order of the lifetime
 * notes.
 */
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "messages/vi18n_error.h"
#include "platform/client/membuf.h"
#include "platform/client/taskdata.h"
#include "platform/client/testutil_test.h"
#include "platform/client/vault_records.h"
#include "platform/plugins/agent_impl.h"
#include "platform/plugins/registry.h"
#include "messages/recording_logger_test.h"
#include "platform/plugins/scripted_plugin_test.h"

namespace {

using pluginstest::ScriptedPlugin;

// The plug-in is registered as "VSPHERE" and asked for as "vSphere", so the lookup must ignore
// letter case. Both the plain and the restore browse come from the plug-in's newBrowse, which is
// why browsesOut reaches 2.
TEST(Registry, BrowsesOfARegisteredPluginByNameInAnyCase) {
  ScriptedPlugin plugin("VSPHERE");
  IPlugins* plugins = IPlugins::instance(false);
  Plugins::IBrowse* browse = plugins->newBrowse("vSphere");
  ASSERT_NE(browse, nullptr);
  Plugins::IBrowse* restore = plugins->new_browse_restore("VSPHERE");
  ASSERT_NE(restore, nullptr);
  EXPECT_EQ(plugin.browsesOut, 2);
  // deleteBrowse answers 1 only when it found the pointer and passed it to the plug-in's
  // deleteBrowse.
  EXPECT_EQ(plugins->deleteBrowse("VSPHERE", browse), 1);
  // A pointer the registry did not hand out (or one already taken back) is
  // left alone.
  EXPECT_EQ(plugins->deleteBrowse("VSPHERE", browse), 0);
  EXPECT_EQ(plugins->deleteBrowse("VSPHERE", nullptr), 0);
  // The deleter terminates first, then hands the object back.
  plugin.calls.clear();
  const Plugins::IBrowse::Deallocator release(Plugins::PLUGIN_VSPHERE);
  release(restore);
  EXPECT_EQ(plugin.Record(), "terminate\ndeleteBrowse\n");
  EXPECT_EQ(plugin.browsesOut, 0);
  // A null pointer is passed as well; the test only requires that the call returns.
  release(nullptr);

  // With the script refusing, the plug-in's null must come back through the registry unchanged.
  plugin.script.giveBrowse = false;
  EXPECT_EQ(plugins->newBrowse("VSPHERE"), nullptr);
}

// The registry is one shared instance, so the error left by earlier tests is cleared first. Every
// library lookup is pointed at an empty temporary directory.
TEST(Registry, UnknownOrUnloadablePluginGivesNoBrowse) {
  clienttest::TempDir dir;
  IPlugins* plugins = IPlugins::instance(false);
  plugins->SetDirectory(dir.path());
  plugins->ResetError();
  EXPECT_EQ(plugins->newBrowse("NO_SUCH_PLUGIN"), nullptr);
  EXPECT_EQ(plugins->newBrowse(""), nullptr);
  // The code table names the library, which is not there.
  EXPECT_EQ(plugins->newBrowse("ORACLE"), nullptr);
  clienttest::WriteFile(dir / "oracle.so", "not a shared object");
  // A file that cannot be loaded still gives null, and m_error stays clear, so a failed load is
  // not recorded as a pending error.
  EXPECT_EQ(plugins->newBrowse("ORACLE"), nullptr);
  EXPECT_FALSE(plugins->m_error.IsError());
  // The directory is reset because the next test uses the same instance.
  plugins->SetDirectory("");
}

// A plug-in whose browse factory and selection lists throw or list items.
class ListingPlugin : public ScriptedPlugin {
 public:
  // Registered as "TEST", which the tests below ask for.
  ListingPlugin() : ScriptedPlugin("TEST") {}
  class List : public Plugins::ISelectionList {
   public:
    explicit List(ListingPlugin& p) : m_p(p) {}
    // Each walk restarts at "/data/0" when first is set and gives exactly two items, "/data/0" and
    // "/data/1", then false. With failLists set it throws a heap-allocated error, not an error by
    // value.
    bool getNextIncludeItem(bool first, Plugins::SelectionItem* item, req*) override {
      if (m_p.failLists) throw new VI18NError(45, 5156);
      if (first) m_n = 0;
      if (m_n >= 2) return false;
      snprintf(item->selection, sizeof item->selection, "/data/%d", m_n++);
      return true;
    }
    // The position inside the walk; it lives in the list, so two lists walk independently.
    int m_n = 0;
    ListingPlugin& m_p;
  };
  Plugins::IBrowse* newBrowse() override {
    // This error is thrown by value, unlike the list's, so both kinds of throw get tested.
    if (failBrowse) throw VI18NError(45, 5155);
    return ScriptedPlugin::newBrowse();
  }
  Plugins::ISelectionList* newSelectionList() override { return new List(*this); }
  void deleteSelectionList(Plugins::ISelectionList* list) override { delete list; }
  bool failBrowse = false;
  bool failLists = false;
};

// The error is copied out and the registry is reset before any check, so the copy must outlive the
// reset of m_error.
TEST(Registry, PluginFailuresBecomeThePendingError) {
  ListingPlugin plugin;
  IPlugins* plugins = IPlugins::instance(false);
  plugins->ResetError();
  plugin.failBrowse = true;
  EXPECT_EQ(plugins->newBrowse("TEST"), nullptr);
  Plugins::PendingError pending = plugins->m_error;
  plugins->ResetError();
  EXPECT_TRUE(pending.IsError());
  ASSERT_NE(dynamic_cast<const VI18NError*>(pending.get()), nullptr);
  EXPECT_EQ(dynamic_cast<const VI18NError*>(pending.get())->GetNumber(), 5155);
  EXPECT_FALSE(plugins->m_error.IsError());
  // Assignment into a default-constructed PendingError must carry the same error object.
  Plugins::PendingError copy;
  copy = pending;
  EXPECT_EQ(dynamic_cast<const VI18NError*>(copy.get())->GetNumber(), 5155);
  // An empty pending error answers 0 from LogShow.
  EXPECT_EQ(Plugins::PendingError().LogShow(), 0);

  // Thrown by pointer from a selection list: kept, and the walk fails.
  plugin.failLists = true;
  bckreq request;
  EXPECT_EQ(plugins->processInclude(0, &request), -1);
  ASSERT_NE(dynamic_cast<const VI18NError*>(plugins->m_error.get()), nullptr);
  EXPECT_EQ(dynamic_cast<const VI18NError*>(plugins->m_error.get())->GetNumber(), 5156);
  plugins->ResetError();
}

TEST(Registry, SelectionListsOfLoadedPluginsFillABackupRequest) {
  ListingPlugin plugin;
  IPlugins* plugins = IPlugins::instance(false);
  // With ListingPlugin registered, at least one plug-in takes part in the backup.
  EXPECT_GE(plugins->initBackup(), 1);
  bckreq request;
  // The two items from ListingPlugin's list become two selection entries in the bckreq. The first
  // entry is expected to carry type 1.
  EXPECT_EQ(plugins->processInclude(0, &request), 2);
  ASSERT_EQ(request.selection.GetSize(), 2);
  EXPECT_EQ(request.selection.GetAt(0).type, 1);
  EXPECT_EQ(plugins->processExclude(0, &request), 0);
  // A plain request is only counted.
  req plain;
  // A req that is not a bckreq has nowhere to keep entries, yet the walk still counts both items.
  EXPECT_EQ(plugins->processInclude(0, &plain), 2);
}

class CfgServiceTest : public ::testing::Test {
 protected:
  // Each test gets its own task-data key file in its temporary directory, and the path is cleared
  // again in TearDown.
  void SetUp() override { TaskDataKeyFile::SetPath(dir / "taskdata.key"); }
  void TearDown() override { TaskDataKeyFile::SetPath(""); }
  // Saves data into a new 0x10000-byte buffer; the caller frees it with buf_remove.
  VMemoryBuffer* Saved(const VTaskData& data) {
    VMemoryBuffer* buffer = buf_create(nullptr, 0x10000);
    data.SaveToBuffer(buffer->bytes);
    return buffer;
  }
  clienttest::TempDir dir;
};

TEST_F(CfgServiceTest, TakesTheSavedFileWithPasswordsProtected) {
  VTaskData global;
  global.SetString(101, "/var/opt/agent");
  global.SetNumeric(1201, 12);
  global.SetBool(1203, true);
  global.SetPassword(3502, "s3cret");
  VMemoryBuffer* buffer = Saved(global);

  CfgServiceAgentImpl cfg;
  // Values set before initialize: 101 is expected to be overwritten by the buffer, and 1080 is not
  // in the buffer, so it must survive.
  cfg.mode = 3;
  cfg.setText(1080, "UTF8");
  cfg.setText(101, "replaced by the buffer");
  EXPECT_EQ(cfg.initialize(buffer), 1);
  buf_remove(buffer);
  std::string text;
  EXPECT_EQ(cfg.getString(101, text), 1);
  EXPECT_EQ(text, "/var/opt/agent");
  EXPECT_EQ(cfg.getString(1080, text), 1);
  EXPECT_EQ(text, "UTF8");
  int n = 0;
  EXPECT_EQ(cfg.getInt(1201, &n, 0, 0), 1);
  EXPECT_EQ(n, 12);
  bool b = false;
  EXPECT_EQ(cfg.getBool(1203, &b, 0, 0), 1);
  EXPECT_TRUE(b);
  // The password only as a protected value.
  EXPECT_EQ(cfg.getString(3502, text), 0);
  char out[32];
  int length = sizeof out;
  EXPECT_EQ(cfg.getText(3502, out, &length), 0);
  length = sizeof out;
  EXPECT_EQ(cfg.getProtectedText(3502, out, &length), 1);
  EXPECT_STREQ(out, "s3cret");
  // Setting the token through setProtectedText keeps it protected, so plain reads still answer 0.
  cfg.setProtectedText(3502, "other");
  EXPECT_EQ(cfg.getString(3502, text), 0);

  int marker = 0;
  // The address of a local goes in as an integer and must come back unchanged from getPointer.
  EXPECT_EQ(cfg.setPointerValue(12020, reinterpret_cast<uintptr_t>(&marker)), 1);
  void* p = nullptr;
  EXPECT_EQ(cfg.getPointer(12020, &p), 1);
  EXPECT_EQ(p, &marker);
}

TEST_F(CfgServiceTest, PasswordsCanStayInTheirStoredForm) {
  VTaskData global;
  global.SetString(101, "/var/opt/agent");
  global.SetPassword(3502, "s3cret");
  // The stored form of the password is taken straight from the items and checked not to hold the
  // clear text.
  const std::string stored = global.Items().at(3502).value;
  ASSERT_EQ(stored.find("s3cret"), std::string::npos);
  VMemoryBuffer* buffer = Saved(global);

  CfgServiceAgentImpl cfg;
  // With kAsStored, getProtectedText hands out that stored form, not the clear text.
  // TaskDataKeyFile::Unprotect with the test's key file turns it back into the password.
  EXPECT_EQ(cfg.initialize(buffer, CfgServiceAgentImpl::Passwords::kAsStored), 1);
  buf_remove(buffer);
  std::string text;
  EXPECT_EQ(cfg.getString(101, text), 1);
  // Still a protected value, handed out as stored.
  EXPECT_EQ(cfg.getString(3502, text), 0);
  char out[256];
  int length = sizeof out;
  EXPECT_EQ(cfg.getProtectedText(3502, out, &length), 1);
  EXPECT_EQ(out, stored);
  std::string clear;
  EXPECT_TRUE(TaskDataKeyFile::Unprotect(3502, out, &clear));
  EXPECT_EQ(clear, "s3cret");
}

TEST_F(CfgServiceTest, RefusedBufferChangesNothing) {
  CfgServiceAgentImpl cfg;
  cfg.setText(1080, "UTF8");
  // A null buffer, a buffer holding only a header line, and a zero-filled buffer are each refused.
  // The value set before them (1080) stays, and 101 never appears.
  EXPECT_EQ(cfg.initialize(nullptr), 0);
  VMemoryBuffer* junk = buf_create("VTASKDATA 1\nversion", 19);
  EXPECT_LE(cfg.initialize(junk), 0);
  buf_remove(junk);
  VMemoryBuffer* empty = buf_create(nullptr, 16);
  EXPECT_LE(cfg.initialize(empty), 0);
  buf_remove(empty);
  std::string text;
  EXPECT_EQ(cfg.getString(1080, text), 1);
  EXPECT_EQ(cfg.getString(101, text), 0);
  // buf_remove must accept a null buffer.
  buf_remove(nullptr);
}

TEST(Services, LogServiceAndLifetimeNotes) {
  std::vector<std::string> notes;
  // The observer is installed here and removed before the check, so notes holds only what the
  // inner block destroys.
  Plugins::testing::SetLifetimeObserver([&](const char* what) { notes.push_back(what); });
  {
    LogServiceImpl log(Plugins::PLUGIN_VSPHERE);
    EXPECT_EQ(log.getPluginCode(), 16);
    messagetest::RecordingLogger logger;
    Plugins::ILogService* service = &log;
    // The service must hand out the RecordingLogger that exists while it is asked.
    EXPECT_EQ(service->getLogger(), &logger);
    log.lock();
    log.unlock();
    CfgServiceAgentImpl cfg;
    Plugins::CredentialsInfo credentials(0, 0, "u", false, "p", "d", "");
  }
  Plugins::testing::SetLifetimeObserver(nullptr);
  // Locals are destroyed in reverse order of declaration, so the notes run from credentials to cfg
  // to log.
  EXPECT_EQ(notes, (std::vector<std::string>{"CredentialsInfo", "CfgServiceAgentImpl", "LogServiceImpl"}));
}

}  // namespace
