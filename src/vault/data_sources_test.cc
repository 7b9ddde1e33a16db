/*
 * Rebuilds the expected catalogue by hand, one entry per data source with its fields in table
 * order, and compares it with both the shared instance and a locally constructed catalogue, after
 * a reload too. It also checks absent types and the plug-in code conversions over the first 33
 * values in each direction.
 */
#include "vault/data_sources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zoze::DataSources;

// Mirrors the agentdata__Field members that MakeField fills in.
struct ExpectedField {
  const char* name;
  std::vector<FieldScopeType::values> scopes;
  FieldValueType::values type;
  bool required, readOnly, display;
  const char* defaultValue;
  int job, backup, restore;
};

constexpr auto J = FieldScopeType::JOB, B = FieldScopeType::BACKUP, R = FieldScopeType::RESTORE;
constexpr auto BOOL = FieldValueType::BOOLEAN, STR = FieldValueType::STRING, NUM = FieldValueType::NUMBER;

// LOCAL_FILE and NFS_FILE carry the same five rows, so both share this list.
const std::vector<ExpectedField> kFileFields = {
    {"IgnoreAlternateData", {J, B, R}, BOOL, false, false, true, "FALSE", 1006, 1006, 2009},
    {"IgnoreSecurity", {J, B, R}, BOOL, false, false, true, "FALSE", 1007, 1007, 2010},
    {"SuppressArchiveBitProcessing", {J, B}, BOOL, false, false, true, "FALSE", 1027, 1027, 0},
    {"ReplaceLocked", {R}, BOOL, false, false, true, "FALSE", 0, 0, 2008},
    {"UseOriginalDirectories", {R}, BOOL, false, false, true, "FALSE", 0, 0, 2002},
};

struct ExpectedSource {
  DataSourceType::values type;
  bool configured, browseable, searchable;
  std::vector<ExpectedField> fields;
};

// Listed in no particular order; ExpectCatalogue looks each source up by type. The sources with
// empty lists are the ones whose details row has withFields false.
const std::vector<ExpectedSource> kCatalogue = {
    {DataSourceType::LOCAL_FILE, true, true, true, kFileFields},
    {DataSourceType::NFS_FILE, true, true, true, kFileFields},
    {DataSourceType::ORACLE, true, false, false, {}},
    {DataSourceType::VMWARE, true, true, true,
     {{"UseHTTPS", {J}, BOOL, true, true, false, "TRUE", 1254, 0, 0},
      {"SnapshotQuiesceGuestFS", {J, B}, BOOL, true, false, true, "TRUE", 1255, 1255, 0},
      {"SnapshotMemory", {J, B}, BOOL, true, false, true, "FALSE", 1256, 1256, 0},
      {"UseVCenterForAPI", {J}, BOOL, true, false, true, "FALSE", 1258, 0, 0},
      {"SnapshotRevertImpact", {J, B}, NUM, true, false, true, "3", 1257, 1257, 0},
      {"RegisterVM", {R}, BOOL, true, false, true, "FALSE", 0, 0, 1271}}},
    {DataSourceType::BMR, true, false, false,
     {{"SupportBMRRecovery", {J, B}, BOOL, false, false, true, "FALSE", 1087, 1087, 0}}},
    {DataSourceType::VSPHERE, true, true, true,
     {{"vSphere_PowerOnVMAfterRestore", {R}, BOOL, false, false, true, "FALSE", 0, 0, 1421},
      {"vSphere_ConnectToNetworkAfterRestore", {R}, BOOL, false, false, true, "TRUE", 0, 0, 1434},
      {"vSphere_RestoredVMName", {R}, STR, false, false, true, "", 0, 0, 1433},
      {"vSphere_SourceVMName", {R}, STR, false, false, true, "", 0, 0, 1435},
      {"vSphere_RegistrationHostAfterRestore", {R}, STR, false, false, true, "", 0, 0, 1422},
      {"vSphere_RestoreToDatastore", {R}, STR, true, false, true, "", 0, 0, 1423},
      {"vSphere_RestoreToDatastoreFolder", {R}, STR, true, false, true, "", 0, 0, 1424},
      {"vSphere_RestoreMode", {R}, STR, true, false, true, "", 0, 0, 1425},
      {"vSphere_AlwaysUseFallbackDatastore", {R}, BOOL, true, false, true, "FALSE", 0, 0, 1426},
      {"vSphere_AlwaysUseFallbackHost", {R}, BOOL, true, false, true, "FALSE", 0, 0, 1427},
      {"vSphere_HostUUID", {R}, STR, false, false, true, "", 0, 0, 1437}}},
    {DataSourceType::VMWARE_DATASTORE, true, true, false, {}},
};

// The size check first ensures no extra sources exist beyond those listed; then each field is
// compared by index, so the order of rows in zoze::fields matters.
void ExpectCatalogue(DataSources& sources) {
  ASSERT_EQ(sources.Map().size(), kCatalogue.size());
  for (const ExpectedSource& want : kCatalogue) {
    SCOPED_TRACE(DataSourceType::to_str(want.type));
    agentdata__DataSource* got = sources.detailsFor(want.type);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->nameValue, want.type);
    // Nothing in load sets a name; only nameValue is filled.
    EXPECT_EQ(got->name, "");
    EXPECT_EQ(got->configured, want.configured);
    EXPECT_EQ(got->browseable, want.browseable);
    EXPECT_EQ(got->searchable, want.searchable);
    // load fills none of these members.
    EXPECT_TRUE(got->credentialConsumers.empty() && got->features.empty() && got->customInfo.empty());
    ASSERT_EQ(got->fields.size(), want.fields.size());
    for (size_t i = 0; i < want.fields.size(); ++i) {
      const ExpectedField& w = want.fields[i];
      const agentdata__Field& f = got->fields[i];
      SCOPED_TRACE(w.name);
      EXPECT_EQ(f.name, w.name);
      EXPECT_EQ(f.scopeValues, w.scopes);
      // Only the count of scope strings is checked, not their text.
      EXPECT_EQ(f.scope.size(), w.scopes.size());
      EXPECT_EQ(f.typeValue, w.type);
      EXPECT_EQ(f.required, w.required);
      EXPECT_EQ(f.readOnly, w.readOnly);
      EXPECT_EQ(f.display, w.display);
      EXPECT_EQ(f.defaultValue, w.defaultValue);
      EXPECT_TRUE(f.enumValues.empty());
      EXPECT_EQ(f.Key(FieldScopeType::JOB), w.job);
      EXPECT_EQ(f.Key(FieldScopeType::BACKUP), w.backup);
      EXPECT_EQ(f.Key(FieldScopeType::RESTORE), w.restore);
    }
  }
}

// Both calls must give the same object, so the catalogue is built once per process.
TEST(DataSources, EveryRowOfBothTables) {
  DataSources* sources = DataSources::instance();
  EXPECT_EQ(sources, DataSources::instance());
  ExpectCatalogue(*sources);
  // In type order.
  DataSourceType::values last = DataSourceType::LOCAL_FILE;
  // Map iteration yields keys in ascending type order.
  for (const auto& [type, source] : sources->Map()) {
    EXPECT_GE(type, last);
    last = type;
  }
  // The ORACLE row of the field table is never attached.
  int oracleRows = 0;
  // Counts ORACLE rows by walking the table to its UNKNOWN end row, the same way load does;
  // ExpectCatalogue has already shown ORACLE has no fields.
  for (const zoze::DataSourceField* f = zoze::fields; f->type != DataSourceType::UNKNOWN; ++f)
    oracleRows += f->type == DataSourceType::ORACLE;
  EXPECT_EQ(oracleRows, 1);
}

// A locally constructed catalogue is separate from the shared one, so reloading it here leaves the
// shared catalogue untouched.
TEST(DataSources, AbsentTypesAndReload) {
  DataSources sources;
  // UNC_FILE has no row in details, so all three lookups must miss.
  EXPECT_EQ(sources.detailsFor(DataSourceType::UNC_FILE), nullptr);
  EXPECT_TRUE(sources[DataSourceType::UNC_FILE] == sources.Map().end());
  EXPECT_EQ(sources.Map().count(DataSourceType::UNC_FILE), 0u);
  ASSERT_TRUE(sources[DataSourceType::VSPHERE] != sources.Map().end());
  EXPECT_EQ(sources[DataSourceType::VSPHERE]->second.nameValue, DataSourceType::VSPHERE);
  // A second load must give the same catalogue, not duplicate fields.
  sources.load();
  ExpectCatalogue(sources);
}

TEST(DataSources, PluginCodeConversions) {
  // Plug-in code to expected type number, one pair per row of kCodes.
  const std::map<int, int> table = {{0, 7}, {1, 8}, {3, 10}, {6, 12}, {12, 15},
                                    {13, 16}, {15, 18}, {16, 19}, {18, 20}, {19, 21}};
  for (int code = 0; code <= 32; ++code) {
    auto found = table.find(code);
    // A code with no row must give 32.
    const int want = found == table.end() ? 32 : found->second;
    EXPECT_EQ(DataSources::code2value(static_cast<Plugins::PluginCode>(code)), want) << code;
    if (found != table.end()) {
      // Every listed code must convert back to itself.
      EXPECT_EQ(DataSources::value2code(DataSources::code2value(static_cast<Plugins::PluginCode>(code))), code);
    }
  }
  // Inverts the table to check value2code from the type side.
  std::map<int, int> back;
  for (const auto& [code, type] : table) back[type] = code;
  for (int type = 0; type <= 32; ++type) {
    auto found = back.find(type);
    // A type with no row must give 25.
    EXPECT_EQ(DataSources::value2code(static_cast<DataSourceType::values>(type)),
              found == back.end() ? 25 : found->second)
        << type;
  }
}

}  // namespace
