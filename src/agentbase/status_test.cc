/*
 * Checks the status table against an independent restatement of it, in both signs, then checks
 * codes outside the table, edge values and the reverse lookups by message number. ExpectedRows
 * expands the compact runs below into one row per magnitude, adding an argument count from three
 * sets. The last test loads the compiled message catalog and checks that each code's message has
 * exactly as many placeholders as the table gives arguments. This ties the table to the catalog as
 * well as to this file.
 */
#include "agentbase/status.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "messages/catalog.h"
#include "messages/formatter.h"

namespace {

// The status table written a second way: runs of magnitudes whose message
// numbers rise with them, and the argument counts as lists of magnitudes.
struct Run {
  // The magnitude of the run's first name; each later name takes the next magnitude.
  int first;
  // The message number of the first name; it rises by one along the run, as the magnitude does.
  long message;
  std::vector<std::string> names;
};
// Each run is a block of consecutive magnitudes with consecutive message numbers. For example,
// {804, 7619, ...} makes VAULT_NOT_FOUND, the third name, magnitude 806 with message 7621. A gap
// in magnitudes or a jump in message numbers starts a new run.
const std::vector<Run> kRuns = {
    {0, 7415, {"OK"}},
    {1, 7525, {"UNKNOWN_ERROR", "UNSUPPORTED_ZOZE_CALL", "INVALID_OPERATION_FOR_PLATFORM", "CANNOT_QUERY_SYSTEM_STATE_OPTIONS", "SIGNATURE_MISMATCH", "BAD_PARAMETER_VALUE", "AGENT_FEATURE_NOT_IMPLEMENTED", "AGENT_FEATURE_UNKNOWN", "UNKNOWN_OPEN_FILE_MANAGER", "NO_OPEN_FILE_MANAGERS_INSTALLED", "NO_VIRTUAL_SERVERS", "NOT_CLUSTER_AGENT", "SYSTEM_INFO_INCOMPLETE"}},
    {15, 7540, {"CANNOT_LOAD_AGENT_CONFIGURATION", "CANNOT_SAVE_AGENT_CONFIGURATION", "CANNOT_CONVERT_TO_ANSI", "CANNOT_CONVERT_TO_UTF8", "UNKNOWN_API", "UNSUPPORTED_API", "API_VERSION_MISMATCH", "UNSUPPORTED_DIDU_CALL"}},
    {23, 8189, {"INVALID_AGENT_PATH_REQUEST_TYPE"}},
    {24, 8575, {"CANNOT_LOAD_SERIALIZED_OBJECT", "CANNOT_SAVE_SERIALIZED_OBJECT"}},
    {26, 9043, {"UNSUPPORTED_API_FOR_DATASOURCE"}},
    {27, 9094, {"CANNOT_WRITE_PRIVATE_KEY", "FAILED_PRIVATE_KEY_ASSIGNMENT", "INSUFFICIENT_MEMORY", "CANNOT_WRITE_CERTIFICATE", "CANNOT_OPEN_CERTIFICATE_FILE"}},
    {32, 10500, {"VSPHERE_RVMR_MIGRATION_OP_FAILED", "VSPHERE_RVMR_MIGRATION_DATASTORE_UUID_MISSING"}},
    {230, 8269, {"DATASETS_NOT_SUPPORTED", "NO_DATASETS_DEFINED", "DATASET_NOT_FOUND"}},
    {233, 8273, {"CANNOT_SAVE_DATASET", "CANNOT_SAVE_DUPLICATE_DATASET", "CANNOT_CREATE_DATASET"}},
    {236, 8283, {"CANNOT_DELETE_DATASET", "CANNOT_DELETE_DATASET_IN_USE"}},
    {245, 8085, {"MAIL_CONNECT_FAILURE", "MAIL_AUTH_FAILURE", "MAIL_SEND_FAILURE"}},
    {250, 7548, {"CREDENTIAL_METHOD_UNSUPPORTED", "CREDENTIAL_CONSUMER_UNSUPPORTED", "INVALID_CREDENTIALS"}},
    {253, 9038, {"CREDENTIAL_CONNECTION_ERROR"}},
    {254, 9040, {"CREDENTIAL_INSUFFICIENT_PERMISSIONS", "CREDENTIAL_GENERAL_FAILURE"}},
    {256, 10046, {"INSTANCE_OFFLINE"}},
    {280, 9042, {"UNAUTHORIZED_API_ACCESS"}},
    {300, 7551, {"INVALID_FILTERS", "BROWSE_MISSING_PAGE_NUMBER", "BROWSE_SET_SIZE_INVALID", "BROWSE_OPERATION_INVALID", "CATALOG_NO_MORE_ENTRIES", "CATALOG_CORRUPT", "CATALOG_NO_MATCH", "CANNOT_OPEN_CATALOG"}},
    {350, 7559, {"NO_VIRTUAL_MAPPED_DEVICES", "UNKNOWN_DEVICE_TYPE", "UNSUPPORTED_DEVICE_TYPE", "REMOTE_DEVICE_REQUIRES_CREDENTIALS", "NO_DEVICES_AVAILABLE"}},
    {400, 7564, {"INVALID_LOG_TYPE"}},
    {402, 7565, {"LOG_FILE_NAME_MISSING", "LOG_FILE_DOES_NOT_EXIST", "LOG_FILE_LOAD_ERROR", "CANNOT_LOAD_LOG_FILE_LIST"}},
    {450, 7569, {"NO_OBJECTS_AVAILABLE", "BROWSE_ERROR"}},
    {500, 7571, {"PROCESS_NO_LONGER_EXISTS", "JOB_STARTED_WITH_WARNINGS", "START_JOB_UNKNOWN_OPERATION", "UNKNOWN_OPERATOR_ACTION_SELECTION", "CANNOT_GET_OPERATOR_ACTION", "CANNOT_SET_OPERATOR_ACTION", "CANNOT_GET_PROCESS_INFORMATION", "CANNOT_GET_PROCESS_PROGRESS", "START_JOB_FAILED"}},
    {510, 7580, {"START_JOB_INVALID_PARAMETERS", "STOP_PROCESS_FAILED"}},
    {512, 8285, {"START_PROCESS_UNKNOWN_OPERATION", "START_PROCESS_FAILED", "START_PROCESS_INVALID_PARAMETERS"}},
    {515, 10089, {"PROCESS_LIMITATION_EXCEEDED"}},
    {600, 7582, {"UNKNOWN_JOB_ID", "JOB_ID_MISMATCH", "JOB_DOES_NOT_EXIST", "JOB_NOT_PROVIDED", "NO_JOB_STATUS", "JOB_NEVER_RUN", "JOB_STATUS_TYPE_INVALID"}},
    {607, 7422, {"CANNOT_REGISTER_JOB_TO_VAULT"}},
    {608, 7591, {"JOB_PARTIALLY_DELETED", "CANNOT_LOAD_JOB_LIST", "CANNOT_LOAD_JOB_CONFIG"}},
    {611, 7424, {"CANNOT_SAVE_JOB_CONFIG", "CANNOT_SAVE_RESTORE_OPTIONS", "CANNOT_SAVE_BACKUP_OPTIONS"}},
    {614, 7598, {"JOB_ALREADY_EXISTS"}},
    {615, 9349, {"CANNOT_PARSE_BACKUP_SELECTION_SPECIFICATION"}},
    {616, 9366, {"FAILED_BASE64_ENCODE"}},
    {617, 10442, {"CANNOT_SAVE_RETRY_SETTINGS", "CANNOT_LOAD_RETRY_SETTINGS"}},
    {700, 7599, {"JOB_SAFESET_DOES_NOT_EXIST", "CATALOG_NOT_FOUND"}},
    {702, 7427, {"CANNOT_LOAD_SAFESET_LIST"}},
    {750, 7602, {"SCHEDULE_BAD_CRON_BLOCK", "SCHEDULE_UNKNOWN_OPERATION_TYPE", "SCHEDULE_UNKNOWN_COMPRESSION", "SCHEDULE_UNKNOWN_BACKUP_TYPE", "SCHEDULE_UNKNOWN_RETENTION", "LOAD_JOB_SCHEDULE_FAILED", "SAVE_JOB_SCHEDULE_FAILED"}},
    {757, 7428, {"REMOVE_JOB_SCHEDULE_FAILED"}},
    {758, 7610, {"CANNOT_OPEN_SCHEDULE", "LOAD_SCHEDULE_FAILED"}},
    {760, 7429, {"SCHEDULE_BAD_JOB_NAME"}},
    {761, 7613, {"SCHEDULE_FILE_MISSING", "SCHEDULE_BAD_ENTRY_SKIPPED_ON_LOAD"}},
    {763, 10778, {"SCHEDULE_INVALID_BACKUP_TRIGGER"}},
    {764, 10783, {"SCHEDULE_ANOTHER_TRIGGER_PRESENT"}},
    {800, 7615, {"CANNOT_CONNECT_TO_VAULT"}},
    {804, 7619, {"CANNOT_REGISTER_AGENT_TO_VAULT", "CANNOT_REREGISTER_AGENT_TO_VAULT", "VAULT_NOT_FOUND", "NO_JOB_FILES_ON_VAULT", "NO_JOBS_FOR_COMPUTER", "INVALID_VAULT_VERSION", "VAULT_JOB_DOWNLOAD_FAILURE", "INVALID_VAULT_SETTINGS", "VAULT_JOB_INVALID", "VAULT_CATALOG_DOWNLOAD_FAILED", "AGENT_NOT_REGISTERED_TO_VAULT", "CANNOT_REMOVE_VAULT", "NO_VAULT_SLOTS", "CANNOT_SAVE_VAULT"}},
    {818, 7430, {"CANNOT_REMOVE_VAULT_WITH_JOBS", "CANNOT_LOAD_VAULT_CONFIG", "CANNOT_LOAD_VAULT_FEATURES"}},
    {821, 8416, {"CANNOT_REREGISTER_AS_DIFFERENT_AGENT_TYPE"}},
    {822, 8440, {"INCOMPATIBLE_VAULT_JOB_CONFIG"}},
    {823, 10358, {"VAULT_DOES_NOT_SUPPORT_AGENT"}},
    {824, 10388, {"VAULT_JOB_IS_MISSING"}},
    {825, 10392, {"AGENT_DISK_IS_FULL"}},
    {1000, 9735, {"HOST_OR_CLUSTER_DOES_NOT_EXIST"}},
    {1001, 9744, {"HOST_DRIVE_DOES_NOT_EXIST"}},
    {1002, 9793, {"HYPERV_NODE_DOES_NOT_EXIST"}},
    {10000, 7636, {"UNKNOWN_PLUGIN"}},
    {10001, 7660, {"UNSUPPORTED_PLUGIN"}},
    {10002, 7637, {"PLUGIN_NOT_CONFIGURED", "DATA_SOURCE_NOT_INSTALLED"}},
    {10004, 7661, {"MAPI_PROFILE_VERIFY_FAILED", "MAPI_PROFILE_VERIFY_INSUFFICIENT"}},
    {10006, 9323, {"PLUGIN_NOT_SET"}},
    {100000, 7639, {"PANIC_NO_CLUSTER_SUPPORT", "PANIC_SSL_CONTEXT_CREATE_FAILED"}},
    {100700, 7641, {"ERROR_OPENING_SYNCHSET", "ERROR_CLOSING_SYNCHSET"}},
    {100750, 7643, {"SCHEDULE_FILE_COMMENT_LINE", "SCHEDULE_FILE_EMPTY_LINE"}},
};

// One expanded table row as the tests expect it; magnitude fits in int here because every listed
// magnitude is small.
struct Expected {
  int magnitude;
  std::string name;
  long message;
  int arguments;
};

// Expands kRuns into one row per name, in ascending magnitude order, since kRuns is written in
// that order.
std::vector<Expected> ExpectedRows() {
  // Magnitudes whose message takes one argument; any magnitude in none of the three sets takes
  // none.
  const std::set<int> one = {2,   6,   7,   8,   9,   22,  23,  232, 233, 235, 236, 250, 251, 351, 352,
                             354, 400, 403, 404, 405, 500, 502, 503, 507, 511, 512, 600, 605, 608, 610,
                             611, 612, 613, 617, 618, 702, 751, 752, 753, 754, 806, 807, 808, 819, 820,
                             10000, 10001, 10002, 10003};
  const std::set<int> two = {32, 237, 245, 601, 604, 606, 700, 701, 812, 813, 821};
  // For example, 810 is in this set, so VAULT_JOB_DOWNLOAD_FAILURE expects three arguments, and a
  // constructor given fewer is traced under tAMP.
  const std::set<int> three = {246, 247, 810, 822, 824, 825};
  std::vector<Expected> rows;
  for (const Run& run : kRuns) {
    for (size_t i = 0; i < run.names.size(); ++i) {
      // Name i of a run gets magnitude first + i and message message + i. For example, i = 6 in
      // the 804 run gives 810 and 7625.
      const int m = run.first + static_cast<int>(i);
      const int args = one.count(m) ? 1 : two.count(m) ? 2 : three.count(m) ? 3 : 0;
      rows.push_back({m, run.names[i], run.message + static_cast<long>(i), args});
    }
  }
  return rows;
}

TEST(Status, EveryRowInBothSigns) {
  const std::vector<Expected> rows = ExpectedRows();
  // Guards the restatement itself: a lost or extra name in kRuns changes this count before any
  // lookup is compared.
  ASSERT_EQ(rows.size(), 163u);
  std::set<int> magnitudes;
  for (const Expected& row : rows) {
    magnitudes.insert(row.magnitude);
    // The warning and the error of a magnitude must give the same name, message and argument
    // count.
    for (const int code : {row.magnitude, -row.magnitude}) {
      SCOPED_TRACE(code);
      EXPECT_EQ(Status::to_str(code), row.name);
      EXPECT_EQ(Status::message_for(code), row.name);
      EXPECT_EQ(Status::i18n_message_id_for(code), row.message);
      EXPECT_EQ(Status::argument_count(code), row.arguments);
    }
    // The reverse lookups are checked per row as well, which also covers message number uniqueness
    // for every listed message.
    EXPECT_EQ(Status::i18n_message_id_to_error(row.message), -row.magnitude);
    EXPECT_EQ(Status::i18n_message_id_to_warning(row.message), row.magnitude);
  }
  // No other magnitude is a code.
  for (int m = 0; m <= 101000; ++m) {
    // Every magnitude up to 101000 that is not in the table must get the unknown message, which
    // covers the gaps between runs and just past the last run at 100751.
    if (magnitudes.count(m)) continue;
    ASSERT_EQ(Status::i18n_message_id_for(m), 8437) << m;
    ASSERT_EQ(Status::i18n_message_id_for(-m), 8437) << m;
    // Only the error sign is checked for the count here; the lines above check the message in both
    // signs.
    ASSERT_EQ(Status::argument_count(-m), 0) << m;
  }
  // The names are usable in code as magnitudes.
  EXPECT_EQ(-Status::VAULT_NOT_FOUND, -806);
  // The enum value is the magnitude, positive; callers negate it for the error.
  EXPECT_EQ(Status::SCHEDULE_FILE_EMPTY_LINE, 100751);
}

TEST(Status, CodesOutsideTheTableAndEdges) {
  // Hand-picked codes around each name-format boundary: 199999 still gets the local format, and
  // 200000 the foreign one. INT_MIN and -INT_MAX show that both print their magnitude, without
  // overflow.
  const struct {
    int code;
    const char* name;
    long message;
    int arguments;
  } cases[] = {
      {0, "OK", 7415, 0},
      {5, "SIGNATURE_MISMATCH", 7529, 0},
      {-5, "SIGNATURE_MISMATCH", 7529, 0},
      {34, "INVALID_WARNING_CODE_34", 8437, 0},
      {-34, "INVALID_ERROR_CODE_34", 8437, 0},
      {199999, "INVALID_WARNING_CODE_199999", 8437, 0},
      {-199999, "INVALID_ERROR_CODE_199999", 8437, 0},
      {200000, "INVALID_FOREIGN_WARNING_200000", 8437, 0},
      {-200000, "INVALID_FOREIGN_ERROR_200000", 8437, 0},
      {-806, "VAULT_NOT_FOUND", 7621, 1},
      {806, "VAULT_NOT_FOUND", 7621, 1},
      {-810, "VAULT_JOB_DOWNLOAD_FAILURE", 7625, 3},
      {100751, "SCHEDULE_FILE_EMPTY_LINE", 7644, 0},
      {-100751, "SCHEDULE_FILE_EMPTY_LINE", 7644, 0},
      {100752, "INVALID_WARNING_CODE_100752", 8437, 0},
      {INT_MAX, "INVALID_FOREIGN_WARNING_2147483647", 8437, 0},
      {INT_MIN, "INVALID_FOREIGN_ERROR_2147483648", 8437, 0},
      {-INT_MAX, "INVALID_FOREIGN_ERROR_2147483647", 8437, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Status::to_str(c.code), c.name);
    EXPECT_EQ(Status::message_for(c.code), c.name);
    EXPECT_EQ(Status::i18n_message_id_for(c.code), c.message);
    EXPECT_EQ(Status::argument_count(c.code), c.arguments);
    // Every code in these cases, whether in the table or not, is common and neither agent nor
    // console.
    EXPECT_TRUE(Status::isCommon(c.code));
    EXPECT_FALSE(Status::isAgent(c.code));
    EXPECT_FALSE(Status::isConsole(c.code));
  }
  // Reverse lookups of numbers that belong to no code: the unknown message itself, 0, a negative
  // number and LONG_MAX all give -1 and 1. 7415 gives 0 in both.
  const struct {
    long id;
    int error;
    int warning;
  } ids[] = {{7621, -806, 806}, {8437, -1, 1}, {7415, 0, 0}, {0, -1, 1}, {-7621, -1, 1}, {LONG_MAX, -1, 1}};
  for (const auto& c : ids) {
    EXPECT_EQ(Status::i18n_message_id_to_error(c.id), c.error) << c.id;
    EXPECT_EQ(Status::i18n_message_id_to_warning(c.id), c.warning) << c.id;
  }
}

// The compiled catalog's template of every code's message names exactly the
// code's arguments; so do those of success and of unknown codes.
TEST(Status, ArgumentCountsMatchTheCatalog) {
  // Reads the compiled catalog from CATALOG_DIR, so this test depends on the built catalog files.
  I18NTranslation::MessageAccess access;
  access.Initialize(CATALOG_DIR);
  std::vector<std::pair<long, int>> messages = {{7415, 0}, {8437, 0}};
  for (const Expected& row : ExpectedRows())
    messages.emplace_back(Status::i18n_message_id_for(-row.magnitude), Status::argument_count(-row.magnitude));
  // Success and the unknown message are checked first and must have no placeholders, like every
  // code whose count is 0.
  for (const auto& [message, arguments] : messages) {
    // The message numbers used here are at most 10783, so the narrowing to unsigned short keeps
    // them unchanged.
    const std::string& text = access.GetMessageById(static_cast<unsigned short>(message));
    ASSERT_FALSE(text.empty()) << message;
    int count = 0;
    while (count < 10 && !I18NTranslation::Param_Formatter::GetParamPlaceHolder(text, count).empty()) ++count;
    EXPECT_EQ(count, arguments) << message << ": " << text;
    // Placeholders must be numbered without a gap from 0. The counting loop stops at the first
    // missing one, so a later one beyond it would show up here.
    for (int beyond = count + 1; beyond < 10; ++beyond)
      EXPECT_TRUE(I18NTranslation::Param_Formatter::GetParamPlaceHolder(text, beyond).empty()) << message;
  }
}

}  // namespace
