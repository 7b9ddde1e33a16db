/*
 * Builds the include list for an Oracle backup from one configured selection string and hands the
 * items out one at a time. initialize looks up the token for the mode and reads the string. It
 * trims the string and copies it into a zeroed SelectionItem, which it appends to m_items.
 * getNextIncludeItem walks m_items with m_cursor. Each initialize call appends another item and
 * resets the cursor to 0, so initialize must run before items are read.
 */
#include "oracle/selection_list.h"

#include <cstring>
#include <string>

#include "oracle/oracle_connector.h"
#include "oracle/plugin_exception.h"
#include "platform/ccl/ccl_string.h"
#include "platform/safe/safe.h"
#include "platform/trace/trace.h"

namespace OraclePlugin {

namespace {
constexpr int kTokenSelection = 1201;
constexpr int kMessageNoSelection = 6388;
}  // namespace

int OracleSelectionListAdapter::getToken(Plugins::SelectionListMode mode) {
  // Only backup has a selection token; initialize takes -1 as "nothing to add" for every other
  // mode.
  return mode == Plugins::SELECTION_BACKUP ? kTokenSelection : -1;
}

void OracleSelectionListAdapter::initialize(Plugins::SelectionListMode mode, Plugins::ICfgService* config,
                                            Plugins::ILogService* log) {
  QVTRACE_SCOPE(csl::tSELECTION);
  // A null configuration leaves the list unchanged without throwing, and the log service is not
  // stored either.
  if (config == nullptr) {
    QVTRACE(csl::tSELECTION, "cfg is NULL");
    return;
  }
  m_logService = log;
  int token = getToken(mode);
  if (token == -1) {
    QVTRACE(csl::tSELECTION, "invalid token %s %s", csl::TraceValue("mode", static_cast<int>(mode)).c_str(),
            csl::TraceValue("token", token).c_str());
    return;
  }
  std::string text;
  // A result of zero or less raises message 6388 before anything is appended, so no empty item is
  // ever added.
  if (config->getString(token, text) <= 0) {
    throw QVTRACE_THROW(
        Plugins::I18NPluginException(kMessageNoSelection, kModuleOracle, Plugins::PluginException::SEVERITY_ERROR));
  }
  Plugins::SelectionItem item;
  // Zeroing first leaves every field not set below, padding included, at zero, so the memcpy in
  // getNextIncludeItem copies defined bytes.
  std::memset(&item, 0, sizeof item);
  item.include = 1;
  item.reserved = 0;
  std::string trimmed = qvccl::string::trim_both(text, qvccl::string::WHITESPACE);
  safe::StringNCopy(item.selection, trimmed.c_str(), sizeof item.selection, trimmed.size());
  item.filter[0] = '\0';
  item.recursive = 1;
  item.exclusive = 0;
  m_items.push_back(item);
  QVTRACE(csl::tSELECTION, "add to selection list: %s", csl::TraceValue("item.selection", item.selection).c_str());
  // With the cursor on item 0, a following call with first false advances past item 0, so readers
  // must start with first true.
  m_cursor = 0;
}

bool OracleSelectionListAdapter::getNextIncludeItem(bool first, Plugins::SelectionItem* item, req* /*request*/) {
  if (first) {
    m_cursor = 0;
  } else if (m_cursor < m_items.size()) {
    ++m_cursor;
  }
  if (m_cursor >= m_items.size() || item == nullptr) return false;
  std::memcpy(item, &m_items[m_cursor], sizeof *item);
  QVTRACE(csl::tSELECTION, "next selected item: %s", csl::TraceValue("item->selection", item->selection).c_str());
  return true;
}

}  // namespace OraclePlugin
