/*
 * Tests the plug-in helpers: the factory gives a helper only for PLUGIN_VSPHERE and the base
 * methods change nothing. VSpherePluginHelper's conversion is checked for names and display names
 * by object type, for flags, size, date and metadata custom objects, and for its error on other
 * object types; its browse-type lookup is checked against the configuration. Item builds a
 * browseable, selectable item, so no flag attribute appears unless a test clears a flag, and
 * ReadNamedList reads a custom object's text back through a proxy of its own.
 */
#include "vault/plugin_helper.h"

#include <sstream>

#include <gtest/gtest.h>

#include "diduvazurar_notificationProxy.h"
#include "messages/vi18n_error.h"
#include "agentbase/convert.h"
#include "platform/plugins/agent_impl.h"
#include "schema/data_stream.h"

namespace {

using zoze::PluginHelperFactory;
using zoze::VSpherePluginHelper;

Plugins::BROWSE_INFO Item(std::vector<Plugins::BROWSE_INFO::NamePart> parts, ObjectType::values type) {
  Plugins::BROWSE_INFO info;
  info.nameParts = std::move(parts);
  info.objectType = type;
  info.browseable = true;
  info.selectable = true;
  return info;
}

// The values of a NamedList custom object's text.
std::pair<std::string, std::vector<std::string>> ReadNamedList(const std::string& xml) {
  // The list sits in an inner block, so it is destroyed before proxy.destroy() runs.
  vazurar_notificationProxy proxy;
  std::pair<std::string, std::vector<std::string>> out;
  {
    agentdata__NamedList list(&proxy);
    std::istringstream in(xml);
    in >> list;
    out = {list.field, list.values};
  }
  proxy.destroy();
  return out;
}

TEST(PluginHelperFactory, OnlyTheVSpherePluginHasAHelper) {
  PluginHelperFactory factory;
  // dynamic_pointer_cast checks the concrete type, not just that something came back.
  EXPECT_NE(std::dynamic_pointer_cast<VSpherePluginHelper>(factory.Create(Plugins::PLUGIN_VSPHERE)), nullptr);
  for (Plugins::PluginCode code : {Plugins::PLUGIN_EXCH, Plugins::PLUGIN_ORACLE, Plugins::PLUGIN_SQL_2012,
                                   Plugins::PLUGIN_VOLUMEIMAGE, Plugins::PLUGIN_NONE})
    EXPECT_EQ(factory.Create(code), nullptr) << code;
  // The base keeps every item and changes nothing.
  zoze::PluginHelper base;
  Plugins::BROWSE_INFO info = Item({{0, "x"}}, ObjectType::VSPHERE_VM);
  EXPECT_TRUE(base.IsEntryRequired(info, true));
  agentdata__SafesetEntryInfo entry;
  base.ConvertToSafesetEntry(info, 4, DataSourceType::VSPHERE, NameEncodingType::UTF8, entry);
  // The base conversion left the default-constructed entry as it was, although safesetId 4 was
  // passed.
  EXPECT_EQ(entry.safesetId, 0u);
  std::string type = "kept";
  base.ExtractObjectBrowseType(nullptr, type);
  EXPECT_EQ(type, "kept");
  base.UpdateJobSource(nullptr);
}

TEST(VSpherePluginHelper, NamesAndDisplayNames) {
  VSpherePluginHelper helper;
  struct Case {
    std::vector<Plugins::BROWSE_INFO::NamePart> parts;
    ObjectType::values type;
    std::string name, displayName;
  } cases[] = {
      {{{0, "vm01"}, {1, "Web server"}}, ObjectType::VSPHERE_VM, "/$VSPHERE$/vm01", "Web server"},
      {{{0, "a"}, {0, "b"}}, ObjectType::VSPHERE_VM_TEMPLATE, "/$VSPHERE$/a", "b"},
      {{}, ObjectType::VSPHERE_VM_INACCESSIBLE, "/$VSPHERE$/", ""},
      {{{0, "disk1"}}, ObjectType::VSPHERE_VMDK, "/disk1", "disk1"},
      {{{1, "first"}, {1, "second"}, {0, "d"}}, ObjectType::VSPHERE_VMDK, "/d", "first"},
  };
  // The third case has no name parts: its name ends in the separator and its display name is
  // empty; the last case shows that the first kind-1 part wins over later ones.
  for (const Case& c : cases) {
    agentdata__SafesetEntryInfo entry;
    // LOCAL_FILE is passed, yet the entry is expected to read VSPHERE below.
    helper.ConvertToSafesetEntry(Item(c.parts, c.type), 7, DataSourceType::LOCAL_FILE, NameEncodingType::UTF8, entry);
    EXPECT_EQ(entry.spec.name, c.name);
    EXPECT_EQ(entry.spec.displayName, c.displayName) << c.name;
    EXPECT_EQ(entry.typeValue, c.type);
    EXPECT_EQ(entry.spec.typeValue, c.type);
    EXPECT_EQ(entry.spec.type, ObjectType::to_str(c.type));
    EXPECT_FALSE(entry.spec.localize);
    // The data source is always vSphere, whatever the caller passed.
    EXPECT_EQ(entry.dataSourceValue, DataSourceType::VSPHERE);
    EXPECT_EQ(entry.dataSource, "VSPHERE");
    EXPECT_EQ(entry.safesetId, 7u);
    EXPECT_TRUE(entry.attributes.empty());
    EXPECT_TRUE(entry.customInfo.empty());
  }
}

TEST(VSpherePluginHelper, FlagsDateSizeAndMetadata) {
  VSpherePluginHelper helper;
  Plugins::BROWSE_INFO info = Item({{0, "vm"}}, ObjectType::VSPHERE_VM);
  info.browseable = false;
  info.selectable = false;
  info.ransomwareDetected = true;
  // Five billion exceeds 32 bits, so the expectation shows the size survives the cast to
  // entry.size.
  info.size = 5000000000ULL;
  info.metadata["DATASTORES"] = {"ds1", "ds 2"};
  // Only the exact key counts: the lower-case key and OTHER give no custom object, hence exactly
  // one below.
  info.metadata["datastores"] = {"not the key"};
  info.metadata["OTHER"] = {"ignored"};
  agentdata__SafesetEntryInfo entry;
  // An attribute set beforehand stays in front of those the conversion appends.
  entry.attributes = {"EARLIER"};
  helper.ConvertToSafesetEntry(info, 1, DataSourceType::VSPHERE, NameEncodingType::UTF8, entry);
  EXPECT_EQ(entry.attributes,
            (std::vector<std::string>{"EARLIER", "NONBROWSEABLE", "NONSELECTABLE", "RANSOMWARE_DETECTED"}));
  EXPECT_EQ(entry.size, 5000000000LL);
  EXPECT_EQ(entry.date, zoze::to_str(NULL_ISOTIME, false));
  ASSERT_EQ(entry.customInfo.size(), 1u);
  EXPECT_EQ(entry.customInfo[0].objectIdValue, CustomObjectTypes::NamedList);
  auto [field, values] = ReadNamedList(entry.customInfo[0].xmlObject);
  EXPECT_EQ(field, "DATASTORES");
  EXPECT_EQ(values, (std::vector<std::string>{"ds1", "ds 2"}));

  // Every key, in the fixed order.
  info.metadata = {{"RECOVERY_APPLIANCE_TYPE", {"r"}}, {"HOST", {"h"}}, {"DISK_PROVISIONING", {"thin"}},
                   {"DATASTORES", {}}};
  // The map holds the keys sorted, yet the custom objects come out HOST first; DATASTORES with no
  // values still yields an object, so there are four.
  agentdata__SafesetEntryInfo all;
  helper.ConvertToSafesetEntry(info, 1, DataSourceType::VSPHERE, NameEncodingType::UTF8, all);
  std::vector<std::string> keys;
  for (const auto& object : all.customInfo) keys.push_back(ReadNamedList(object.xmlObject).first);
  EXPECT_EQ(keys, (std::vector<std::string>{"HOST", "DATASTORES", "DISK_PROVISIONING", "RECOVERY_APPLIANCE_TYPE"}));
}

TEST(VSpherePluginHelper, OtherObjectTypesAbortTheConversion) {
  VSpherePluginHelper helper;
  for (ObjectType::values type : {ObjectType::VSPHERE_GROUP, ObjectType::VSPHERE_VM_FOLDER, ObjectType::UNKNOWN}) {
    agentdata__SafesetEntryInfo entry;
    try {
      helper.ConvertToSafesetEntry(Item({{0, "x"}}, type), 3, DataSourceType::VSPHERE, NameEncodingType::UTF8, entry);
      ADD_FAILURE() << "no error for type " << type;
    } catch (const VI18NError& e) {
      // The catch checks the module, the number and that the message names the method.
      EXPECT_EQ(e.GetModule(), Plugins::log_codes[Plugins::PLUGIN_VSPHERE]);
      EXPECT_EQ(e.GetNumber(), 8821);
      ASSERT_NE(e.GetMessage(), nullptr);
      EXPECT_NE(e.GetMessage()->CreateMessageElement().find("ConvertToSafesetEntry"), std::string::npos);
    }
    // Left partly filled: what comes before the name.
    EXPECT_EQ(entry.safesetId, 3u);
    // The name is still empty because the throw comes before it is built, while safesetId was
    // already written.
    EXPECT_EQ(entry.spec.name, "");
  }
}

TEST(VSpherePluginHelper, ObjectBrowseTypeIsTheRestoreModeToken) {
  VSpherePluginHelper helper;
  CfgServiceAgentImpl config;
  std::string type;
  // With token 1425 not yet set, type is expected to stay empty.
  helper.ExtractObjectBrowseType(&config, type);
  EXPECT_EQ(type, "");
  config.setText(1425, "VMDK");
  helper.ExtractObjectBrowseType(&config, type);
  EXPECT_EQ(type, "VMDK");
}

}  // namespace
