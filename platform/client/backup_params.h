// Readers that fill a backup request from the current job (prs_setjob) and
// the agent's global configuration ("Global.tqc" in the data directory),
// and the list decoders of job keys.
//
// Lists in a key: items separated by ", " or ",", each plain or in double
// quotes (a quoted item keeps its commas and blanks; a quote cannot be
// inside one); blanks around items are dropped, empty items skipped.
#pragma once

#include <string>
#include <vector>

#include "platform/client/condef.h"
#include "platform/client/vault_records.h"

// Splits a list text as above; false for an unbalanced quote.
bool prs_splitlist(const std::string& text, std::vector<std::string>& items);

// Fills definition afresh (settings 0, 3, 3; session options 600000001;
// protocol "TCP"; task name the current task) for the destination. A vault
// slot reference "Server<n>:" (n 0 to 9) takes from slot n of the global
// configuration: node names (key 10020 + n, ";" items, else the server
// name 10010 + n), ports (10050 + n), account (10060 + n), user
// (10070 + n), password (10080 + n), retry pair (10090 + n, 10100 + n) and,
// as second computer id, the vault computer id (10310 + n). Any other
// destination leaves the node name empty (a local destination). 1 done; 0
// for a slot reference whose slot holds no vault (node name left empty).
int prs_conninfo(condef& definition, const std::string& destination, bool flag);

// The job's retention: key 1012, a number 0 to 15, goes to values[0] and is
// the answer; -1 when the key is missing or out of range.
int prs_retopt(retopt& options);

// Log options of the current job's run of kind (e.g. "BACKUP"): a log is
// to be written to "<data directory><task>/<kind>.log" (not opened here).
// 1 done; 0 without a current task.
int prs_logopt(logopt& options, const std::string& kind, bool flag);

// Adds the items of the list in key as selection items of type (1
// include, 2 exclude) with sortOrder; the other arguments are accepted
// alike. The number added; 0 when the key is missing; -1 when it is not a
// list.
int prs_list(int type, VSelectionList& list, int key, int nameSpace, int sortOrder, bool flag1, bool flag2);

// The agent's bandwidth throttling into the request's connection
// definition: global configuration key 231 (throttling off, default true)
// and 232 (limit in kbit/s, default 0). 1 done.
int prs_bandwidthThrottling(bckreq* request);

class EASelectionListParser {
 public:
  // Adds the patterns of the list text; false (list left as it was) for a
  // text that is no list or holds a pattern with another character. version
  // is accepted alike.
  static bool decode(const std::string& text, int version, EASelectionList& list);
};

// One filter name of a job's filter list (key 1081): a filter file's name,
// or "*" for all of them.
struct DateFilterString {
  std::string text;
};

class DateFilterListParser {
 public:
  // Replaces list by the items of the list text; false for a text that is
  // no list.
  static bool decode(const std::string& text, std::vector<DateFilterString>& list);
};

// The object-override callback a backup request hands to the backup: this
// agent overrides nothing (0).
int ObjOverride(bckreq* request, full_pth* object);
