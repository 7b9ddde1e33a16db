// Browse requests and entry texts for the catalog tests.
#pragma once

#include <string>
#include <vector>

#include "dataH.h"

namespace catalogtest {

// A filter of a browse or search: its start location and object patterns.
inline agentdata__ObjectSelector Filter(const std::string& start, std::vector<std::string> specs = {},
                                        bool recursive = false) {
  // Each pattern only sets a spec's name, and the other members keep their defaults.
  agentdata__ObjectSelector f;
  f.startLocation = start;
  f.recursive = recursive;
  for (const std::string& s : specs) {
    agentdata__ObjectSpec spec;
    spec.name = s;
    f.specs.push_back(spec);
  }
  return f;
}

// Every member of a spec, in one text.
inline std::string SpecText(const agentdata__ObjectSpec& spec) {
  // Members are joined by "|", and booleans show as "L" or "-". The last field only tells whether
  // a context is set, so texts compare equal across different contexts.
  std::string text = "{" + spec.name + "|" + spec.displayName + "|" + (spec.localize ? "L" : "-") + "|" + spec.type + "|" +
                     std::to_string(spec.typeValue) + "|" + (spec.soap != nullptr ? "soap" : "-");
  // Each alternate is added as "|alt" followed by the field, its flag, "=", the value and its
  // flag. For example, field "f" localized with value "v" not localized gives "|alt fL=v-".
  for (const agentdata__Pair& a : spec.alternates) {
    text += "|alt " + a.field + (a.localizeField ? "L" : "-") + "=" + a.value + (a.localizeValue ? "L" : "-");
  }
  for (const agentdata__CustomObject& c : spec.customInfo) text += "|custom " + c.objectId + ":" + c.xmlObject;
  return text + "}";
}

// Every member of an entry, in one text.
inline std::string EntryText(const agentdata__SafesetEntryInfo& entry) {
  // The entry itself is not braced, but its spec is embedded in braces, so the spec's "|"
  // separators stay apart from the entry's.
  std::string text = std::to_string(entry.safesetId) + "|" + entry.dataSource + "|" +
                     std::to_string(entry.dataSourceValue) + "|" + SpecText(entry.spec) + "|" +
                     std::to_string(entry.size) + "|" + entry.date + "|" + entry.type + "|" +
                     std::to_string(entry.typeValue) + "|" + (entry.soap != nullptr ? "soap" : "-");
  // The lists follow the fixed members in this order: location parts, attributes, then custom
  // info. Comparing two texts therefore also compares each list's order.
  for (const agentdata__ObjectSpec& part : entry.locationParts) text += "|part " + SpecText(part);
  for (const std::string& a : entry.attributes) text += "|attribute " + a;
  for (const agentdata__CustomObject& c : entry.customInfo) text += "|custom " + c.objectId + ":" + c.xmlObject;
  return text;
}

// One text per entry in the same order, so comparing two vectors points at the entries that
// differ.
inline std::vector<std::string> EntryTexts(const std::vector<agentdata__SafesetEntryInfo>& entries) {
  std::vector<std::string> texts;
  for (const agentdata__SafesetEntryInfo& e : entries) texts.push_back(EntryText(e));
  return texts;
}

}  // namespace catalogtest
