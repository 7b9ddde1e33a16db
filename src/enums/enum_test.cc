// Macro names from system headers that equal spellings must not break the
// header, whichever order the includes come in.
#include <sys/mman.h>
#include <syslog.h>

#include "enums/enum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <locale>
#include <set>
#include <string>
#include <vector>

#include "enums/enum_registry.h"

namespace {

using enums::TypeInfo;

// Maps only 'a'..'z' to capitals, so the expected forms never depend on a locale.
std::string upper(std::string s) {
  for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return s;
}
// The same ASCII-only folding the tables use, so the test's set of accepted texts agrees with what
// a lookup matches.
std::string lower(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}
// Mixed case by position, with even indices upper and odd indices lower. "yes to all" becomes "YeS
// To aLl", a form neither upper() nor lower() produces.
std::string alternate(std::string s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (i % 2 == 0 && c >= 'a' && c <= 'z') s[i] = static_cast<char>(c - 'a' + 'A');
    if (i % 2 == 1 && c >= 'A' && c <= 'Z') s[i] = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Member count, alias count, unknown value and list bound of every type, in
// declaration order: a second record of the tables that catches an edit of
// one of them.
struct Shape {
  const char* name;
  std::size_t members;
  std::size_t aliases;
  // The value a failed read returns. It may be a member's own value, as AgentManagementModes' 1 is
  // NORMAL.
  std::int32_t unknown;
  // Expected size of value_list, which spells 0 .. bound-1. It need not reach every member:
  // FeatureType lists 75 values but has a member 76.
  int bound;
};
// Rows are matched to all_types() by index, not by name, so their order must follow the registry's
// declaration order.
const Shape kShapes[] = {
    {"AgentActivityEvents", 6, 0, 104, 103},
    {"AgentManagementModes", 3, 0, 1, 3},
    {"AgentManagementProperties", 2, 0, 3, 2},
    {"AgentOnlineStatus", 2, 0, 3, 2},
    {"AgentType", 13, 0, 14, 12},
    {"AgentPathType", 9, 0, 10, 9},
    {"AgentPathRequestType", 6, 0, 7, 0},
    {"AMPConnectionMode", 2, 0, 3, 1},
    {"BackupType", 4, 2, 5, 0},
    {"BrowseLoadType", 3, 0, 4, 3},
    {"CompressionLevelType", 9, 0, 10, 2},
    {"CredentialConsumer", 10, 0, 11, 9},
    {"CredentialMethod", 3, 0, 4, 2},
    {"CustomObjectBinaryFormats", 1, 0, 2, 1},
    {"CustomObjectTypes", 19, 0, 20, 19},
    {"DatasetSelectionMode", 4, 0, 5, 3},
    {"DataSourceType", 31, 1, 32, 25},
    {"DateFilterType", 5, 0, 6, 4},
    {"DeviceType", 7, 0, 8, 7},
    {"DirectConsoleMode", 8, 8, 0, 4},
    {"EncryptionPairListItems", 1, 0, 2, 1},
    {"EncryptionType", 9, 0, 10, 2},
    {"ExtraScheduleOptions", 3, 0, 4, 3},
    {"FeatureType", 76, 0, 77, 75},
    {"FieldNames", 91, 0, 92, 91},
    {"FieldScopeType", 3, 0, 4, 3},
    {"FieldValueType", 4, 0, 5, 4},
    {"FileLockManagerAbortAction", 2, 2, 3, 2},
    {"FileLockManagerCacheLocation", 2, 2, 3, 2},
    {"FileLockManagerFeature", 4, 0, 6, 5},
    {"FolderMacros", 2, 0, 3, 2},
    {"JobConfigPairListItems", 6, 0, 7, 6},
    {"JobLogFormat", 4, 0, 5, 3},
    {"JobLogLevel", 4, 0, 5, 4},
    {"JobOperationTypes", 12, 0, 28, 26},
    {"vSphereRVMRMigrationOperationType", 2, 0, 3, 2},
    {"vSphereRVMRMigrationOpParameters", 1, 0, 2, 1},
    {"RVMRMigrationOperationType", 2, 0, 3, 2},
    {"RVMRMigrationOpParameters", 2, 0, 3, 2},
    {"JobScheduleLoadResults", 3, 0, 2, 3},
    {"JobStatusAttributes", 6, 0, 7, 6},
    {"JobStatusNamedListItems", 1, 0, 2, 1},
    {"JobStatusPairListItems", 4, 0, 5, 4},
    {"JobStatusReason", 4, 0, 5, 4},
    {"JobStatusResults", 17, 0, 0, 15},
    {"JobStatusType", 5, 0, 6, 5},
    {"JobTypeFeatures", 2, 0, 3, 2},
    {"JobTypeName", 22, 1, 23, 20},
    {"JobTriggerType", 3, 0, 4, 3},
    {"LiveFeatureType", 3, 0, 4, 2},
    {"LiveObjectQueries_VSPHERE", 3, 0, 4, 3},
    {"LiveObjectQueryOptionNames_VSPHERE", 1, 0, 2, 1},
    {"LiveObjectTypes_VSPHERE", 3, 0, 4, 3},
    {"LiveObjectQueries_VOLUMEIMAGE", 3, 0, 4, 3},
    {"LogFilterType", 3, 0, 0, 3},
    {"LogFormatType", 2, 0, 0, 2},
    {"LogInfoLevel", 5, 0, 3, 4},
    {"LogInfoType", 4, 0, 2, 4},
    {"LogMessageLevel", 5, 0, 6, 5},
    {"LogMessageType", 5, 0, 6, 5},
    {"LogTypes", 10, 0, 11, 10},
    {"MAPIVerifyProfileFields", 5, 0, 6, 5},
    {"MAPIVerifyType", 3, 0, 4, 3},
    {"MailAuthenticationMethod", 9, 0, 0, 5},
    {"MailConnectionMode", 3, 0, 0, 3},
    {"MailServerType", 3, 0, 0, 3},
    {"NameEncodingType", 2, 0, 0, 2},
    {"NodeStatus", 2, 0, 1, 2},
    {"VirtualMachineState", 3, 0, 2, 3},
    {"NotificationCallType", 19, 0, 20, 17},
    {"SysteminfoPairListFieldItems", 2, 0, 3, 2},
    {"SysteminfoPairListValueItems", 6, 0, 7, 6},
    {"NotificationPairListItems", 2, 0, 3, 2},
    {"ScheduleEntryPairListItems", 2, 0, 3, 2},
    {"ScheduleCyclePairListItems", 3, 0, 4, 3},
    {"ObjectType", 68, 0, 69, 67},
    {"ObjectReturnType", 3, 0, 2, 3},
    {"OperatingSystemType", 29, 0, 28, 29},
    {"OperatorActionChoices", 22, 4, 23, 22},
    {"OperatorActionMessages", 2, 0, 3, 2},
    {"OperatorActionOptions", 4, 0, 5, 4},
    {"OperatorActionSeverity", 5, 0, 6, 5},
    {"PluginBrowseOperationType", 4, 0, 0, 4},
    {"PluginSettingsPairListItems", 2, 0, 3, 1},
    {"ProcessCommandType", 7, 0, 8, 7},
    {"ProcessStatusType", 4, 0, 5, 4},
    {"ProgressObjectStatus", 3, 0, 4, 3},
    {"RestoreCollisionAction", 6, 0, 6, 5},
    {"SafesetMediaType", 4, 0, 5, 4},
    {"SafesetStatusType", 6, 0, 7, 6},
    {"ScheduleCycleType", 5, 0, 4, 5},
    {"ScheduleOperationType", 2, 1, 3, 2},
    {"ScheduleTriggerType", 4, 0, 5, 4},
    {"SchedulerState", 2, 0, 0, 2},
    {"StatusParameterType", 4, 0, 5, 4},
    {"SubsystemType", 10, 0, 11, 10},
    {"SubsystemStateType", 4, 0, 5, 4},
    {"SupportedAPITypes", 2, 0, 3, 2},
    {"SupportedUpdateTypes", 4, 0, 5, 3},
    {"SystemArchitectures", 6, 0, 7, 2},
    {"SystemInfoProperties", 5, 0, 6, 5},
    {"SystemStateType", 12, 7, 13, 11},
    {"UpdateActionType", 3, 0, 4, 3},
    {"VirtualServerStatus", 5, 0, 6, 5},
    {"RestoreBrowseType", 4, 0, 5, 4},
    {"SafesetEntryProperty", 4, 0, 5, 4},
    {"VSphereJobRestoreModes", 3, 0, 4, 2},
    {"VMDiskProvisioningSummary", 3, 0, 4, 3},
    {"VSphereCatalogMetadataItems", 4, 0, 5, 4},
    {"LiveObjectsNamedListItems", 2, 0, 3, 2},
    {"LiveObjectsQueryOptionItems", 2, 0, 3, 2},
    {"LiveObjectsQueryResponseAttributes", 3, 0, 4, 3},
    {"VSpherePluginSettingsPairListItems", 5, 0, 6, 5},
    {"MountConfigPairListItems", 11, 0, 12, 11},
    {"RVMRConfigPairListItems", 13, 0, 14, 13},
    {"RVMRStatus", 7, 0, 8, 7},
    {"RVMRMigrationStatus", 6, 0, 7, 6},
    {"MountConfigNamedListItems", 1, 0, 2, 1},
    {"BrowseObjectAttributeNames", 3, 0, 4, 3},
    {"LiveObjectQueries_SQL", 1, 0, 2, 1},
    {"LiveObjectTypes_SQL", 1, 0, 2, 1},
    {"LiveFeatures", 5, 0, 6, 5},
    {"LiveFeatureStatus", 4, 0, 5, 4},
    {"ComponentType", 2, 0, 3, 2},
    {"ComponentInformationPairListItems", 4, 0, 5, 4},
    {"ComponentStatus", 5, 0, 6, 5},
    {"VSphereObjectType", 12, 0, 13, 12},
    {"RecoveryApplianceType", 3, 0, 2, 3},
    {"RestoreVolumeDestinationStatus", 8, 0, 9, 8},
    {"RestoreVolumeDestinationParameters", 5, 0, 6, 5},
    {"HyperVRestorePairListItems", 13, 0, 14, 13},
    {"HyperVMountPairListItems", 1, 0, 2, 1},
    {"LoadLogFileListPairListItems", 3, 0, 4, 3},
    {"VolumeType", 2, 0, 3, 2},
    {"VolumeImageConfigPairListItems", 1, 0, 2, 1},
    {"BackupBrowseType", 2, 0, 3, 2},
    {"ExtraSafesetEntryInfoForUNCSearch", 4, 0, 5, 4},
    {"vCenterObjectType", 10, 0, 11, 10},
    {"vCenterVSSSyncType", 4, 0, 5, 4},
    {"HyperVVSSSyncType", 3, 0, 4, 3},
    {"AutoUpgradeStatusResults", 18, 0, 0, 18},
    {"JobEventPairListItems", 1, 0, 2, 1},
    {"vCenterHostConnectionState", 3, 0, 4, 3},
    {"SignatureAlgorithm", 2, 0, 3, 2},
    {"BackupEntireMachineSelectionPrefix", 2, 0, 3, 2},
    {"OracleArchiveLogsConstants", 2, 0, 3, 2},
    {"CertificatePinningResetType", 3, 0, 4, 3},
};

TEST(EnumTables, EveryTypeHasItsShape) {
  auto types = enums::all_types();
  ASSERT_EQ(types.size(), std::size(kShapes));
  // The count is pinned on its own, so a type added to both the registry and kShapes still shows
  // up here.
  ASSERT_EQ(types.size(), 147u);
  for (std::size_t i = 0; i < types.size(); ++i) {
    const TypeInfo& t = *types[i];
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.name, kShapes[i].name);
    // Members are the entries without the alias flag; the member count is whatever the aliases
    // leave.
    std::size_t aliases = std::count_if(t.entries.begin(), t.entries.end(), [](auto& e) { return e.alias; });
    EXPECT_EQ(t.entries.size() - aliases, kShapes[i].members);
    EXPECT_EQ(aliases, kShapes[i].aliases);
    EXPECT_EQ(t.unknown_value, kShapes[i].unknown);
    EXPECT_EQ(t.list_bound, kShapes[i].bound);
    EXPECT_EQ(enums::find_type(t.name), &t);
  }
  // find_type matches the exact name only; unlike a value's text, a type name is not case-folded.
  EXPECT_EQ(enums::find_type("backuptype"), nullptr);
}

// The contract, checked on every type from its own table.
TEST(EnumTables, EveryTypeFollowsTheContract) {
  // From each table alone, builds the member set, the accepted texts folded to lower case and the
  // spelling non-members print. That spelling is the member holding the unknown value, or
  // "UNKNOWN" when none does, the same rule the Table constructor uses for its fallback.
  for (const TypeInfo* type : enums::all_types()) {
    const TypeInfo& t = *type;
    SCOPED_TRACE(t.name);
    std::set<std::int32_t> members;
    std::set<std::string> accepted;
    std::vector<std::int32_t> member_list;
    std::string unknown_spelling = "UNKNOWN";
    for (const auto& e : t.entries) {
      accepted.insert(lower(std::string(e.text)));
      if (e.alias) continue;
      members.insert(e.value);
      member_list.push_back(e.value);
      if (e.value == t.unknown_value) unknown_spelling = std::string(e.text);
    }
    // Equal sizes mean no two entries fold to one text; otherwise a lookup could answer only one
    // of them.
    ASSERT_EQ(accepted.size(), t.entries.size()) << "a text is accepted twice";

    for (const auto& e : t.entries) {
      std::string text(e.text);
      SCOPED_TRACE(text);
      if (!e.alias) {
        // Only members have a canonical spelling; an alias prints as its member.
        EXPECT_EQ(t.to_str(e.value), text);
      }
      // Each accepted text must read in four letter-case forms: as written, all capitals, all
      // lower case and alternating.
      for (const std::string& form : {text, upper(text), lower(text), alternate(text)}) {
        EXPECT_EQ(t.to_value(form), e.value);
        EXPECT_TRUE(t.is_known_value(form));
      }
      // normalize turns any accepted form into its member's canonical spelling, as BackupType
      // turns "incr" into "INCREMENTAL".
      EXPECT_EQ(t.normalize(upper(text)), t.to_str(e.value));
      // Near misses: blanks around it, a trailing NUL, a character short.
      for (const std::string& miss : {" " + text, text + " ", text + std::string(1, '\0'),
                                      text + std::string("\0x", 2), text.substr(0, text.size() - 1)}) {
        // A near miss that folds to another accepted text of the same type is really a hit, so it
        // is skipped.
        if (accepted.count(lower(miss))) continue;
        // Texts are compared whole and untrimmed, so a blank, an embedded NUL or a missing last
        // character each falls to the unknown value.
        EXPECT_EQ(t.to_value(miss), t.unknown_value);
        EXPECT_FALSE(t.is_known_value(miss));
      }
    }

    // Unmatched text, the empty text and "UNKNOWN" read as the unknown value.
    EXPECT_EQ(t.to_value(""), t.unknown_value);
    // No table accepts the empty text; the Table constructor rejects it at compile time.
    EXPECT_FALSE(t.is_known_value(""));
    // The empty text reads as the unknown value, so normalize prints the fallback spelling for it.
    EXPECT_EQ(t.normalize(""), unknown_spelling);
    EXPECT_EQ(t.to_value("UNKNOWN"), t.unknown_value);
    // "unknown" is accepted only where the member holding the unknown value is spelled UNKNOWN.
    // Elsewhere "UNKNOWN" reads as the unknown value only by failing to match.
    EXPECT_EQ(t.is_known_value("unknown"), unknown_spelling == "UNKNOWN" && members.count(t.unknown_value) == 1);

    // Non-members print the fallback spelling, which reads back as the unknown value.
    std::int32_t top = member_list.back();
    // Probes inside, just past and far outside the members, both int32 extremes included; values
    // that are members are skipped.
    for (std::int32_t v : {-1, 0, 1, 2, top + 1, top + 2, 1000, INT32_MAX, INT32_MIN}) {
      if (members.count(v)) continue;
      EXPECT_EQ(t.to_str(v), unknown_spelling) << v;
      // Reading the fallback back must give the unknown value, so printed output round-trips even
      // for values outside the table.
      EXPECT_EQ(t.to_value(t.to_str(v)), t.unknown_value) << v;
    }

    std::vector<std::string> listed = t.value_list();
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(t.list_bound));
    // Entry i is to_str(i), so gaps between members show the fallback.
    for (int i = 0; i < t.list_bound; ++i) EXPECT_EQ(listed[i], t.to_str(i));

    std::vector<std::string> spelled = t.to_string_vector(member_list);
    ASSERT_EQ(spelled.size(), member_list.size());
    // Spelling the members and reading them back gives the same values in the same order.
    EXPECT_EQ(t.to_vector(spelled), member_list);
  }
}

// One lookup in a named type: the value to_value must return and whether is_known_value accepts
// the text.
struct ReadCase {
  const char* type;
  std::string text;
  std::int32_t value;
  bool known;
};

// Inner blanks are not collapsed, and an underscore form may be accepted in one type but not in
// another. The same text can be known in one type only, digits are not read as numbers, and only
// ASCII capitals fold.
TEST(EnumTables, ReadingEdgeCases) {
  const ReadCase cases[] = {
      {"OperatorActionChoices", "yes to all", 3, true},
      {"OperatorActionChoices", "YES To All", 3, true},
      {"OperatorActionChoices", " yes to all", 23, false},
      {"OperatorActionChoices", "yes  to all", 23, false},
      {"OperatorActionChoices", "YES_TO_ALL", 3, true},
      {"SystemStateType", "$SYSST$", 12, true},
      {"SystemStateType", "AD", 2, true},
      {"LogFormatType", "json", 0, false},
      {"LogFormatType", "TEXT", 0, true},
      {"ObjectType", "UNKNOWN", 69, false},
      {"ObjectType", "unset", 68, true},
      {"BackupType", "incr", 2, true},
      {"BackupType", "TRANSACTION LOG", 5, false},
      {"BackupType", "transactionlog", 4, true},
      {"DirectConsoleMode", "ssl_all_noauth", 5, true},
      {"DirectConsoleMode", "", 0, false},
      {"FileLockManagerAbortAction", "Log And Halt", 1, true},
      {"FileLockManagerAbortAction", "log_and_halt", 3, false},
      {"FileLockManagerCacheLocation", "$TQAGENTDIR", 3, false},
      {"FieldNames", "NDSRestoreServerDaata_Unused", 16, true},
      {"FieldNames", "NDSRestoreServerData_Unused", 92, false},
      {"FieldNames", "useorigdirs", 48, true},
      {"JobOperationTypes", "sync", 28, false},
      {"JobOperationTypes", "other", 255, true},
      {"JobStatusResults", "whatever", 0, false},
      {"JobStatusResults", "Unknown", 0, true},
      {"ScheduleCycleType", "IntraDaily", 3, true},
      {"ScheduleOperationType", "SYNCH", 1, true},
      {"CustomObjectTypes", "PAIRLIST", 0, true},
      {"CustomObjectTypes", "XSD__BASE64BINARY", 3, true},
      {"RVMRMigrationOpParameters", "migratedatastore", 0, true},
      {"vSphereRVMRMigrationOpParameters", "migratedatastore", 2, false},
      {"FeatureType", "2", 77, false},
      {"AgentType", std::string("ARCHIVE\0", 8), 14, false},
      {"AgentType", "ARCH\xC4\xB0VE", 14, false},  // a non-ASCII capital is not folded
  };
  for (const ReadCase& c : cases) {
    const TypeInfo* t = enums::find_type(c.type);
    // ASSERT stops the test when a case names an unregistered type, before the null pointer is
    // used.
    ASSERT_NE(t, nullptr) << c.type;
    EXPECT_EQ(t->to_value(c.text), c.value) << c.type << " \"" << c.text << "\"";
    EXPECT_EQ(t->is_known_value(c.text), c.known) << c.type << " \"" << c.text << "\"";
  }
}

// One value and the exact text to_str must give for it.
struct WriteCase {
  const char* type;
  std::int32_t value;
  const char* text;
};

// AgentManagementModes 3 must print NORMAL, the spelling of the member holding unknown value 1. 3
// itself cannot be a member, because no two members share a text. FeatureType 76 lies above the
// list bound yet is still spelled, and SystemArchitectures keeps a lower-case canonical spelling.
TEST(EnumTables, WritingEdgeCases) {
  const WriteCase cases[] = {
      {"AgentManagementModes", 3, "NORMAL"},  {"AgentType", 12, "UNKNOWN"},
      {"NodeStatus", -1, "OFFLINE"},          {"LogInfoLevel", 4, "INFO"},
      {"RestoreCollisionAction", 5, "UNSET"}, {"OperatingSystemType", 28, "UNKNOWN"},
      {"ObjectType", 67, "UNKNOWN"},          {"JobOperationTypes", 255, "OTHER"},
      {"FeatureType", 76, "SYSTEM_STATE"},    {"SystemArchitectures", 0, "x86"},
  };
  for (const WriteCase& c : cases) {
    EXPECT_EQ(enums::find_type(c.type)->to_str(c.value), c.text) << c.type << " " << c.value;
  }
}

TEST(EnumTypes, TypedOperations) {
  EXPECT_EQ(BackupType::to_value("INCR"), BackupType::INCREMENTAL);
  EXPECT_EQ(BackupType::to_str(BackupType::TRANSACTION_LOG), "TRANSACTION_LOG");
  EXPECT_EQ(BackupType::ToString()(std::string("incr")), "INCREMENTAL");
  // ToValue applied to a value returns it unchanged.
  EXPECT_EQ(BackupType::ToValue()(BackupType::FULL), BackupType::FULL);
  // BackupType's list bound is 0, so its value_list is empty although it has four members.
  EXPECT_TRUE(BackupType::value_list().empty());
  EXPECT_EQ(BackupType::to_vector({"incr", "full", "bogus"}),
            (std::vector<BackupType::values>{BackupType::INCREMENTAL, BackupType::FULL, BackupType::UNKNOWN}));

  EXPECT_EQ(BackupType::unknown_value, 5);
  // The unknown value may be a named member, and its spelling is then what non-members print.
  EXPECT_EQ(AgentManagementModes::unknown_value, AgentManagementModes::NORMAL);
  EXPECT_EQ(ScheduleCycleType::unknown_value, ScheduleCycleType::UNKNOWN);

  std::vector<std::string> events = AgentActivityEvents::value_list();
  ASSERT_EQ(events.size(), 103u);
  EXPECT_EQ(events[0], "UNKNOWN");
  EXPECT_EQ(events[101], "JOB_BACKUP");
  // 97 is 103 listed values minus the 6 members: every member lies below the bound and every gap
  // prints UNKNOWN.
  EXPECT_EQ(std::count(events.begin(), events.end(), "UNKNOWN"), 97);
  EXPECT_EQ(LiveFeatureType::value_list(), (std::vector<std::string>{"SCHEDULE_SCRIPTS", "COMMON_FILTERS"}));
  // ScheduleCycleType lists 0..4, and its unknown value 4 is the member UNKNOWN, so that spelling
  // comes last.
  EXPECT_EQ(ScheduleCycleType::value_list().back(), "UNKNOWN");

  // Unmatched texts become UNKNOWN in place rather than being dropped, so the output keeps the
  // input's length and positions.
  EXPECT_EQ(OperatorActionChoices::to_vector({"OK", "maybe", "NO TO ALL"}),
            (std::vector<OperatorActionChoices::values>{OperatorActionChoices::OK, OperatorActionChoices::UNKNOWN,
                                                        OperatorActionChoices::NO_TO_ALL}));
  // values(99) is no member, so it prints as the fallback.
  EXPECT_EQ(OperatorActionChoices::to_string_vector({OperatorActionChoices::OK, OperatorActionChoices::values(99)}),
            (std::vector<std::string>{"OK", "UNKNOWN"}));
  EXPECT_TRUE(OperatorActionChoices::to_vector({}).empty());
  EXPECT_TRUE(OperatorActionChoices::to_string_vector({}).empty());

  // The caller's text is never changed.
  std::string text = "Full";
  EXPECT_EQ(BackupType::to_value(text), BackupType::FULL);
  // to_value takes its text by value and folds that copy, as find requires.
  EXPECT_EQ(text, "Full");

  // The function objects serve the standard algorithms.
  std::vector<std::string> texts = {"ad", "$sysst$"};
  std::vector<std::string> spelled(texts.size());
  // ToString serves as a unary function object for std::transform, with aliases spelled as their
  // members.
  std::transform(texts.begin(), texts.end(), spelled.begin(), SystemStateType::ToString());
  EXPECT_EQ(spelled, (std::vector<std::string>{"ACTIVE_DIRECTORY", "SYSTEM_STATE"}));

  // Members whose spellings are also macro names of system headers.
  EXPECT_EQ(DataSourceType::to_value("map_file"), 26);
  EXPECT_EQ(LogMessageLevel::to_str(LogMessageLevel::values(4)), "LOG_DEBUG");
}

// A ctype facet whose tolower folds 'I' to the Latin-5 dotless i, as a
// Turkish locale does.
class DotlessCtype : public std::ctype<char> {
 protected:
  // Both do_tolower overloads are replaced, so folding one char and folding a range give the
  // dotless form alike.
  char do_tolower(char c) const override { return c == 'I' ? '\xFD' : std::ctype<char>::do_tolower(c); }
  const char* do_tolower(char* begin, const char* end) const override {
    for (; begin != end; ++begin) *begin = do_tolower(*begin);
    return end;
  }
};

TEST(EnumTypes, GlobalLocaleChangesNothing) {
  // The locale takes the facet and manages its lifetime from here.
  std::locale odd(std::locale::classic(), new DotlessCtype);
  // Checks the facet really takes effect through to_lower, so the lookups below would notice if
  // the tables used the global locale.
  EXPECT_EQ(enumerator_objects::to_lower(odd)('I'), '\xFD');
  for (int c = 0; c < 256; ++c) {
    char ch = static_cast<char>(c);
    char expected = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    // Under the classic locale only 'A'..'Z' change, across all 256 char values.
    EXPECT_EQ(enumerator_objects::to_lower(std::locale::classic())(ch), expected) << c;
  }

  std::locale previous = std::locale::global(odd);
  EXPECT_EQ(ScheduleCycleType::to_value("INTRADAILY"), 3);
  EXPECT_EQ(ObjectType::to_value("FILE"), ObjectType::FILE);
  EXPECT_TRUE(FeatureType::is_known_value("IBM_I_AGENT_STATUS_ONLY"));
  // EXPECT rather than ASSERT above means this restore always runs, keeping the odd locale out of
  // later tests.
  std::locale::global(previous);
}

}  // namespace
