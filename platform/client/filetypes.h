// Names of the files the client library keeps for a job, in one place.
//
// A job's directory (the work directory joined with the task name) holds:
//   SYNCH.DAT, SYNCH.MIR      the job's synch set and its mirror
//   <vault id>.SYN / .MIR     one synch set (and mirror) per vault
//   00000012.CAT              the catalog of safeset 12 (eight digits)
//   00000012.DTA / .DTX       the data files of a locally kept safeset
// and the work directory holds <vault id>.ALT, a vault's alternate-vault
// file. The per-vault masks select only per-vault files: "*.SYN" never
// matches SYNCH.DAT, while "*.MIR" also matches the job's own SYNCH.MIR,
// which callers that clean up keep by name.
#pragma once

#include <string>

struct FileTypes {
  static constexpr const char* DOT = ".";
  static constexpr const char* CAT_FILE_EXT = "CAT";
  static constexpr const char* DTA_FILE_EXT = "DTA";
  static constexpr const char* DTX_FILE_EXT = "DTX";
  static constexpr const char* SYN_FILE_EXT = "SYN";
  static constexpr const char* MIR_FILE_EXT = "MIR";
  static constexpr const char* ALT_FILE_EXT = "ALT";
  static constexpr const char* SYNCH_DAT_FILE = "SYNCH.DAT";
  static constexpr const char* SYNCH_MIR_FILE = "SYNCH.MIR";
  static constexpr const char* VAULT_SYNCH_FILE_MASK_ALL = "*.SYN";
  static constexpr const char* VAULT_MIR_FILE_MASK_ALL = "*.MIR";
  static constexpr const char* FILE_MASK_ALL = "*";
  // Selections of catalog files in a catalog restore: the prefixes go
  // before a catalog's file name; the masks select every catalog.
  static constexpr const char* UNIX_CATALOG_SELECTION_MASK_PREFIX = "/$CAT$/";
  static constexpr const char* WINDOWS_CATALOG_SELECTION_MASK_PREFIX = "$CAT$:\\";
  static constexpr const char* UNIX_CATALOG_SELECTION_MASK = "/$CAT$/*.CAT";
  static constexpr const char* WINDOWS_CATALOG_SELECTION_MASK = "$CAT$:\\*.CAT";
};

// The name (no directory) of the restore option file of a job's safeset:
// "<job>_<8-digit number>.RPO".
std::string GenerateRestoreOptionFileName(const std::string& jobName, unsigned int safesetNumber);
