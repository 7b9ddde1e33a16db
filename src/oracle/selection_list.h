// What an Oracle job selects: the database named by the configured selection
// (token 1201), as the one include item. Never connects to a database.
#pragma once

#include <vector>

#include "platform/plugins/interfaces.h"

namespace OraclePlugin {

class OracleSelectionListAdapter : public Plugins::ISelectionList {
 public:
  // Configuration token of the selection of a mode: 1201 for backup, else -1.
  static int getToken(Plugins::SelectionListMode mode);

  OracleSelectionListAdapter() = default;
  ~OracleSelectionListAdapter() override = default;

  // Appends the trimmed selection (cut to 2048 characters) as an item. Throws
  // Plugins::I18NPluginException 6388 when the selection cannot be read.
  void initialize(Plugins::SelectionListMode mode, Plugins::ICfgService* config, Plugins::ILogService* log) override;
  void terminate() override {}
  bool getNextIncludeItem(bool first, Plugins::SelectionItem* item, req* request) override;
  bool getNextExcludeItem(bool, Plugins::SelectionItem*, req*) override { return false; }
  void setLogService(Plugins::ILogService* log) override { m_logService = log; }

 private:
  Plugins::ILogService* m_logService = nullptr;
  std::vector<Plugins::SelectionItem> m_items;
  size_t m_cursor = 0;
};

}  // namespace OraclePlugin
