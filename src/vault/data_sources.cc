/*
 * Builds the catalogue by walking zoze::details and, for sources with fields, zoze::fields,
 * turning each field row into an agentdata__Field with MakeField. The catalogue is kept in a map
 * keyed by type; lookups return pointers or iterators into that map. Conversion between plug-in
 * codes and types scans the fixed kCodes table in both directions.
 */
#include "vault/data_sources.h"

#include "vault/paramlist.h"

namespace zoze {

namespace {

// Plug-in codes that stand for a data source; the other codes have none.
struct CodeRow {
  Plugins::PluginCode code;
  DataSourceType::values type;
};
// Each code and each type appears once, so both scans give one answer and convert back to where
// they started.
constexpr CodeRow kCodes[] = {
    {Plugins::PLUGIN_EXCH, DataSourceType::EXCH},
    {Plugins::PLUGIN_EXCHMAPI, DataSourceType::EXCHMAPI},
    {Plugins::PLUGIN_ORACLE, DataSourceType::ORACLE},
    {Plugins::PLUGIN_VAULT, DataSourceType::VAULT},
    {Plugins::PLUGIN_BMR, DataSourceType::BMR},
    {Plugins::PLUGIN_EXCHANGE_VSS, DataSourceType::EXCHANGE_VSS},
    {Plugins::PLUGIN_EXCHANGE_2010, DataSourceType::EXCHANGE_2010},
    {Plugins::PLUGIN_VSPHERE, DataSourceType::VSPHERE},
    {Plugins::PLUGIN_SQL_2012, DataSourceType::SQL_2012},
    {Plugins::PLUGIN_VOLUMEIMAGE, DataSourceType::VOLUMEIMAGE},
};

constexpr unsigned kJob = 1, kBackup = 2, kRestore = 4;

// The scope lists follow JOB, BACKUP, RESTORE order whatever the mask; e.g. mask 3 gives JOB and
// BACKUP. Keys are set for all three scopes, 0 included.
agentdata__Field MakeField(const DataSourceField& row) {
  agentdata__Field field;
  field.name = FieldNames::to_str(row.name);
  const struct {
    unsigned bit;
    FieldScopeType::values scope;
  } scopes[] = {{kJob, FieldScopeType::JOB}, {kBackup, FieldScopeType::BACKUP}, {kRestore, FieldScopeType::RESTORE}};
  for (const auto& s : scopes) {
    if ((row.scopeMask & 0xff & s.bit) == 0) continue;
    field.scopeValues.push_back(s.scope);
    field.scope.push_back(FieldScopeType::to_str(s.scope));
  }
  field.typeValue = row.valueType;
  field.required = row.required;
  field.readOnly = row.readOnly;
  field.display = row.display;
  // A null default leaves the field's own default value, which the tests expect to be empty.
  if (row.defaultValue) field.defaultValue = row.defaultValue;
  // No row in zoze::fields is ENUM, so enum lists stay empty.
  if (row.valueType == FieldValueType::ENUM && row.enumValues)
    field.enumValues = ParamList(",").parse(row.enumValues).to_list();
  field.Key(FieldScopeType::JOB, row.jobKey);
  field.Key(FieldScopeType::BACKUP, row.backupKey);
  field.Key(FieldScopeType::RESTORE, row.restoreKey);
  return field;
}

}  // namespace

// A function-local static: if the constructor throws, the language retries construction on the
// next call.
DataSources* DataSources::instance() {
  static DataSources catalogue;
  return &catalogue;
}

DataSources::DataSources() {
  try {
    load();
  } catch (...) {
    m_sources.clear();
    throw;
  }
}

// Clearing first lets a repeat call rebuild instead of appending; it also invalidates every
// pointer and iterator handed out before.
void DataSources::load() {
  m_sources.clear();
  for (const DataSourceDetails* d = details; d->type != DataSourceType::UNKNOWN; ++d) {
    // try_emplace keeps the first row's flags when a type repeats.
    auto [at, added] = m_sources.try_emplace(d->type);
    agentdata__DataSource& source = at->second;
    if (added) {
      source.nameValue = d->type;
      source.configured = d->configured;
      source.browseable = d->browseable;
      source.searchable = d->searchable;
    }
    if (!d->withFields) continue;
    for (const DataSourceField* f = fields; f->type != DataSourceType::UNKNOWN; ++f) {
      // Rows of type ALL would go to every source that takes fields.
      if (f->type == d->type || f->type == DataSourceType::ALL) source.fields.push_back(MakeField(*f));
    }
  }
}

// The pointer stays valid until the next load.
agentdata__DataSource* DataSources::detailsFor(DataSourceType::values type) {
  auto found = m_sources.find(type);
  return found == m_sources.end() ? nullptr : &found->second;
}

DataSources::Catalogue::iterator DataSources::operator[](const DataSourceType::values& type) {
  return m_sources.find(type);
}

DataSourceType::values DataSources::code2value(Plugins::PluginCode code) {
  for (const CodeRow& row : kCodes)
    if (row.code == code) return row.type;
  return DataSourceType::unknown_value;
}

Plugins::PluginCode DataSources::value2code(DataSourceType::values type) {
  for (const CodeRow& row : kCodes)
    if (row.type == type) return row.code;
  return Plugins::PLUGIN_NONE;
}

}  // namespace zoze
