// The plug-in code table: one code per plug-in the agent knows, its name,
// description, library file name and message module.
#pragma once

#include <string>

namespace Plugins {

// Codes 0 to 24 name a plug-in; PLUGIN_NONE (25) stands for "no plug-in".
enum PluginCode : int {
  PLUGIN_EXCH = 0,
  PLUGIN_EXCHMAPI = 1,
  PLUGIN_SQL_SERVER = 2,
  PLUGIN_ORACLE = 3,
  PLUGIN_ORACLE_RMAN = 4,
  PLUGIN_SHAREPOINT = 5,
  PLUGIN_VAULT = 6,
  PLUGIN_DPM = 7,
  PLUGIN_HYPERV = 8,
  PLUGIN_VDA = 9,
  PLUGIN_MAILSTORE = 10,
  PLUGIN_DIRECTORY = 11,
  PLUGIN_BMR = 12,
  PLUGIN_EXCHANGE_VSS = 13,
  PLUGIN_CLUSTER = 14,
  PLUGIN_EXCHANGE_2010 = 15,
  PLUGIN_VSPHERE = 16,
  PLUGIN_DOCSTORE = 17,
  PLUGIN_SQL_2012 = 18,
  PLUGIN_VOLUMEIMAGE = 19,
  PLUGIN_TAPE = 20,
  PLUGIN_NAS = 21,
  PLUGIN_CONTAINER = 22,
  PLUGIN_OBJECTSTORE = 23,
  PLUGIN_TEST = 24,
  PLUGIN_NONE = 25,
};

inline constexpr int PLUGIN_CODE_COUNT = 25;

// Steps a code on by one; PLUGIN_NONE stays PLUGIN_NONE.
PluginCode& operator++(PluginCode& code);
PluginCode operator++(PluginCode& code, int);

// Indexed by code (0 to 24).
extern const char* const plugin_names[PLUGIN_CODE_COUNT];
// Indexed like plugin_names; one further entry, ORACLE_8I_SOLARIS, describes
// the plug-in that the codes do not cover.
extern const char* const plugin_description[PLUGIN_CODE_COUNT + 1];
// Message module of each plug-in's catalog messages, indexed by code.
extern const int log_codes[PLUGIN_CODE_COUNT];

// The plug-in outside the 25 codes.
inline constexpr int ORACLE_8I_SOLARIS = PLUGIN_CODE_COUNT;
extern const char* const oracle_8i_solaris_name;
extern const char* const oracle_8i_solaris_dll;

// Plug-ins whose jobs this agent refuses to create.
extern const PluginCode unsupported_plugin_codes[];
extern const int unsupported_plugin_codes_size;

struct Descriptor {
  const char* name;         // the plug-in's name (plugin_names entry)
  const char* description;  // plugin_description entry
  const char* library;      // library file name
  PluginCode code;
  const char* dll_name() const { return library; }
};

// Descriptor of a code from 0 to 24; null for any other value.
const Descriptor* Info(const PluginCode& code);

// The code of a plug-in name, compared without regard to case; PLUGIN_NONE
// for a name the table does not hold.
PluginCode string2code(const std::string& name);

}  // namespace Plugins

using Plugins::string2code;
