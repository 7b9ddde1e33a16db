/*
 * Defines the plug-in code tables as parallel arrays indexed by PluginCode, plus the lookups built
 * on them. DescriptorTable zips the name, description and library arrays into one Descriptor per
 * code on first use. Info hands out entries of that table for codes 0 to 24. string2code walks
 * plugin_names, and the increment operators stop the walk at PLUGIN_NONE. Every array must keep
 * the order of the enumeration, since entries are matched only by index.
 */
#include "platform/plugins/codes.h"

#include <string.h>
#include <strings.h>

namespace Plugins {

// Names are the data-source spellings where the agent has one, so a job's
// data source and its plug-in name are the same text.
const char* const plugin_names[PLUGIN_CODE_COUNT] = {
    "EXCH",          "EXCHMAPI",   "SQL_SERVER",    "ORACLE",      "ORACLE_RMAN",
    "SHAREPOINT",    "VAULT",      "DPM",           "HYPERV",      "VDA",
    "MAILSTORE",     "DIRECTORY",  "BMR",           "EXCHANGE_VSS", "CLUSTER",
    "EXCHANGE_2010", "VSPHERE",    "DOCSTORE",      "SQL_2012",    "VOLUMEIMAGE",
    "TAPE",          "NAS",        "CONTAINER",     "OBJECTSTORE", "TEST",
};

// Index 25, one past the last code, is the ORACLE_8I_SOLARIS entry; Descriptor never reads it.
const char* const plugin_description[PLUGIN_CODE_COUNT + 1] = {
    "Exchange Plug-in",
    "Exchange Mailbox Plug-in",
    "SQL Server Plug-in",
    "Oracle Plug-in",
    "Oracle RMAN Plug-in",
    "SharePoint Plug-in",
    "Vault Plug-in",
    "DPM Plug-in",
    "Hyper-V Plug-in",
    "VDA Plug-in",
    "Mail Store Plug-in",
    "Directory Plug-in",
    "Bare Metal Restore Plug-in",
    "Exchange VSS Plug-in",
    "Cluster Plug-in",
    "Exchange 2010 Plug-in",
    "vSphere Plug-in",
    "Document Store Plug-in",
    "SQL 2012 Plug-in",
    "Volume Image Plug-in",
    "Tape Plug-in",
    "NAS Plug-in",
    "Container Plug-in",
    "Object Store Plug-in",
    "Test Plug-in",
    "Oracle 8i Plug-in",  // ORACLE_8I_SOLARIS
};

// Read by code, for example log_codes[PLUGIN_ORACLE], which is 86.
const int log_codes[PLUGIN_CODE_COUNT] = {
    81, 82, 83, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95,
    97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108,
};

const char* const oracle_8i_solaris_name = "ORACLE8I";
const char* const oracle_8i_solaris_dll = "oracle8i.so";

const PluginCode unsupported_plugin_codes[] = {PLUGIN_DPM, PLUGIN_MAILSTORE, PLUGIN_DOCSTORE};
// Derived from the array size, so adding a code to the list updates the count.
const int unsupported_plugin_codes_size = sizeof(unsupported_plugin_codes) / sizeof(unsupported_plugin_codes[0]);

namespace {

const char* const kLibraries[PLUGIN_CODE_COUNT] = {
    "exch.so",         "exchmapi.so", "sqlserver.so", "oracle.so",      "oraclerman.so",
    "sharepoint.so",   "vault.so",    "dpm.so",       "hyperv.so",      "vda.so",
    "mailstore.so",    "directory.so", "bmr.so",      "exchangevss.so", "cluster.so",
    "exchange2010.so", "vsphere.so",  "docstore.so",  "sql2012.so",     "volumeimage.so",
    "tape.so",         "nas.so",      "container.so", "objectstore.so", "testplugin.so",
};

// Built once through the function-local static in Table(). Entry i pairs plugin_names[i],
// plugin_description[i] and kLibraries[i] with code i.
struct DescriptorTable {
  Descriptor entries[PLUGIN_CODE_COUNT];
  DescriptorTable() {
    for (int i = 0; i < PLUGIN_CODE_COUNT; ++i)
      entries[i] = Descriptor{plugin_names[i], plugin_description[i], kLibraries[i], static_cast<PluginCode>(i)};
  }
};

const DescriptorTable& Table() {
  static const DescriptorTable table;
  return table;
}

}  // namespace

// PLUGIN_TEST (24) steps to PLUGIN_NONE (25) and then stays there, so loops bounded by PLUGIN_NONE
// end.
PluginCode& operator++(PluginCode& code) {
  if (code < PLUGIN_NONE) code = static_cast<PluginCode>(static_cast<int>(code) + 1);
  return code;
}

PluginCode operator++(PluginCode& code, int) {
  PluginCode old = code;
  ++code;
  return old;
}

// The range check comes before indexing; PLUGIN_NONE and negative values give null.
const Descriptor* Info(const PluginCode& code) {
  if (code < 0 || code >= PLUGIN_CODE_COUNT) return nullptr;
  return &Table().entries[code];
}

PluginCode string2code(const std::string& name) {
  for (PluginCode c = PLUGIN_EXCH; c < PLUGIN_NONE; ++c) {
    const char* known = plugin_names[c];
    // Comparing lengths first makes this an exact case-insensitive match. "oracle" gives
    // PLUGIN_ORACLE, not PLUGIN_ORACLE_RMAN, and "ORACLE8I" gives PLUGIN_NONE because it is not in
    // plugin_names.
    if (name.size() == strlen(known) && strncasecmp(known, name.data(), name.size()) == 0) return c;
  }
  return PLUGIN_NONE;
}

}  // namespace Plugins
