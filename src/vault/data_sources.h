// The process-wide catalogue of the data sources the agent can back up,
// with the configurable fields (options) of each, built from two static
// tables; and the conversions between plug-in codes and data-source types.
#pragma once

#include <map>

#include "dataH.h"
#include "platform/plugins/codes.h"

namespace zoze {

// One row of zoze::details: a data source and its flags. withFields 1
// attaches the matching rows of zoze::fields.
struct DataSourceDetails {
  DataSourceType::values type;
  bool configured;
  bool browseable;
  bool searchable;
  bool withFields;
};

// One row of zoze::fields. scopeMask: 1 JOB, 2 BACKUP, 4 RESTORE. A key is
// the number of the job-configuration setting that holds the field in that
// scope (0: none). Null texts: none.
struct DataSourceField {
  DataSourceType::values type;  // ALL would attach the row to every source with fields
  FieldNames::values name;
  unsigned scopeMask;
  FieldValueType::values valueType;
  bool required;
  bool readOnly;
  bool display;
  const char* defaultValue;
  const char* enumValues;  // ","-separated, used for ENUM fields
  int jobKey;
  int backupKey;
  int restoreKey;
};

// Both tables end with a row whose type is DataSourceType::UNKNOWN (25).
extern const DataSourceDetails details[];
extern const DataSourceField fields[];

class DataSources {
 public:
  using Catalogue = std::map<DataSourceType::values, agentdata__DataSource>;

  // The process-wide catalogue, built on the first call.
  static DataSources* instance();

  // Loads the catalogue; a failure leaves it empty and passes on.
  DataSources();
  // Rebuilds the catalogue from the tables. Not to be run while others read.
  void load();

  // The catalogue's record of type (owned by the catalogue), or null.
  agentdata__DataSource* detailsFor(DataSourceType::values type);
  // The catalogue's position of type, or its end.
  Catalogue::iterator operator[](const DataSourceType::values& type);
  Catalogue& Map() { return m_sources; }

  // Plug-in code to data-source type: 32 for a code without one.
  static DataSourceType::values code2value(Plugins::PluginCode code);
  // Data-source type to plug-in code: 25 (none) for a type without one.
  static Plugins::PluginCode value2code(DataSourceType::values type);

 private:
  Catalogue m_sources;
};

}  // namespace zoze
