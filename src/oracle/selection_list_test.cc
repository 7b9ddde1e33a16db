/*
 * Tests the selection list against a token-file configuration: the trimmed string becomes the
 * single include item, long strings are cut, other modes and a missing configuration add nothing,
 * and an unset token throws 6388.
 */
#include "oracle/selection_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "oracle/plugin_exception.h"
#include "platform/plugins/agent_services.h"

using OraclePlugin::OracleSelectionListAdapter;

namespace {

TEST(SelectionListTest, TrimmedSelectionIsTheOneItem) {
  Plugins::TokenFileConfig config;
  config.Set(1201, " \t $ORA$:ORCL \n");
  OracleSelectionListAdapter list;
  list.initialize(Plugins::SELECTION_BACKUP, &config, nullptr);

  Plugins::SelectionItem item;
  // Filling with 0x5a shows which bytes are overwritten: reserved and filter must come back as the
  // zeroes set by initialize, not as the fill.
  std::memset(&item, 0x5a, sizeof item);
  // The cursor already stands on the only item.
  EXPECT_FALSE(list.getNextIncludeItem(false, &item, nullptr));
  ASSERT_TRUE(list.getNextIncludeItem(true, &item, nullptr));
  EXPECT_EQ(item.include, 1);
  EXPECT_EQ(item.reserved, 0);
  EXPECT_STREQ(item.selection, "$ORA$:ORCL");
  EXPECT_STREQ(item.filter, "");
  EXPECT_EQ(item.recursive, 1);
  EXPECT_EQ(item.exclusive, 0);
  // Once past the end the cursor stays there, so each further call fails until first restarts it.
  EXPECT_FALSE(list.getNextIncludeItem(false, &item, nullptr));
  EXPECT_FALSE(list.getNextIncludeItem(false, &item, nullptr));
  EXPECT_TRUE(list.getNextIncludeItem(true, &item, nullptr));
  // Exclude items are never produced, whatever the include list holds.
  EXPECT_FALSE(list.getNextExcludeItem(true, &item, nullptr));

  // A second initialize adds a second item and starts over.
  config.Set(1201, "$ORA$:TEST");
  list.initialize(Plugins::SELECTION_BACKUP, &config, nullptr);
  ASSERT_TRUE(list.getNextIncludeItem(true, &item, nullptr));
  // The first item is kept; the new one follows it in order of initialize calls.
  EXPECT_STREQ(item.selection, "$ORA$:ORCL");
  ASSERT_TRUE(list.getNextIncludeItem(false, &item, nullptr));
  EXPECT_STREQ(item.selection, "$ORA$:TEST");
  EXPECT_FALSE(list.getNextIncludeItem(false, &item, nullptr));
}

TEST(SelectionListTest, LongSelectionIsCut) {
  // 2048 is kept whole, while 2049 and 5000 characters are both cut to the first 2048.
  for (size_t length : {2048u, 2049u, 5000u}) {
    Plugins::TokenFileConfig config;
    config.Set(1201, std::string(length, 'x'));
    OracleSelectionListAdapter list;
    list.initialize(Plugins::SELECTION_BACKUP, &config, nullptr);
    Plugins::SelectionItem item;
    ASSERT_TRUE(list.getNextIncludeItem(true, &item, nullptr));
    EXPECT_EQ(std::string(item.selection), std::string(2048, 'x')) << length;
  }
}

TEST(SelectionListTest, NoItemWithoutConfigurationOrForOtherModes) {
  Plugins::TokenFileConfig config;
  config.Set(1201, "$ORA$:ORCL");
  EXPECT_EQ(OracleSelectionListAdapter::getToken(Plugins::SELECTION_BACKUP), 1201);
  Plugins::SelectionItem item;
  // Restore and browse have no token, so initialize returns early even though 1201 is set.
  for (auto mode : {Plugins::SELECTION_RESTORE, Plugins::SELECTION_BROWSE}) {
    EXPECT_EQ(OracleSelectionListAdapter::getToken(mode), -1);
    OracleSelectionListAdapter list;
    list.initialize(mode, &config, nullptr);
    EXPECT_FALSE(list.getNextIncludeItem(true, &item, nullptr));
  }
  OracleSelectionListAdapter list;
  // A null configuration returns quietly instead of throwing.
  list.initialize(Plugins::SELECTION_BACKUP, nullptr, nullptr);
  EXPECT_FALSE(list.getNextIncludeItem(true, &item, nullptr));
}

// With 1201 unset, getString reports nothing, so initialize throws before appending.
TEST(SelectionListTest, MissingSelectionThrows6388) {
  Plugins::TokenFileConfig config;
  OracleSelectionListAdapter list;
  try {
    list.initialize(Plugins::SELECTION_BACKUP, &config, nullptr);
    FAIL() << "no exception";
  } catch (const Plugins::I18NPluginException& e) {
    // Both the exception and its message carry error severity.
    EXPECT_EQ(e.GetMessage().GetId(), 6388);
    EXPECT_EQ(e.GetSeverity(), Plugins::PluginException::SEVERITY_ERROR);
    EXPECT_EQ(e.GetMessage().GetSeverity(), I18NMessage::SEVERITY_ERROR);
  }
  Plugins::SelectionItem item;
  // The failed initialize left the list empty.
  EXPECT_FALSE(list.getNextIncludeItem(true, &item, nullptr));
}

}  // namespace
