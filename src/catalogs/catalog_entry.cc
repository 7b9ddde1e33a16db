// Catalog entries as safeset entries: data sources of path markers, location
// parts, object types and the empty entry.
#include <stdexcept>
#include <vector>

#include "agentbase/convert.h"
#include "agentbase/exception.h"
#include "agentbase/status.h"
#include "catalogs/catalog_browser.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/filename.h"
#include "platform/client/sysfile.h"
#include "platform/trace/trace.h"

namespace zoze {

namespace {

// A device-part text and the data source it marks; each text is compared with the whole device
// part, case included, so "$EXCH$X" matches none.
struct Marker {
  const char* text;
  DataSourceType::values source;
};
// Markers of application data in the device part of a catalog path.
constexpr Marker kDeviceMarkers[] = {
    {"$EXCH$", DataSourceType::EXCH},
    {"$EXCHMAPI$", DataSourceType::EXCHMAPI},
    {"$EXCHANGEVSS$", DataSourceType::EXCHANGE_VSS},
    {"$EXCHANGE2010$", DataSourceType::EXCHANGE_2010},
};
// Unlike the device markers, this one is looked for as the first directory level of the path, as
// in /$VM30$/vm1.
constexpr char kVMwareMarker[] = "$VM30$";

// Appends a part made in place: the generated spec type has no move, so a
// part made apart would be copied in.
void AddLocationPart(std::vector<agentdata__ObjectSpec>& parts, const std::string& name,
                     const std::string& displayName, bool localize) {
  // The element is built inside the vector and filled through the reference; getLocationParts
  // reserves the room first, so no later emplace reallocates and copies the parts.
  agentdata__ObjectSpec& spec = parts.emplace_back();
  spec.name = name;
  spec.displayName = displayName;
  spec.localize = localize;
}

}  // namespace

// Picks the data source from the path alone: empty gives unknown_value, a device part equal to a
// marker gives that marker's source, a first level equal to the VMware marker gives VMWARE, and
// anything else gives LOCAL_FILE. Device markers are tried first, so "$EXCH$:/$VM30$" gives EXCH.
DataSourceType::values Safeset::CatalogBrowser::DataSourceForPath(const std::string& path) {
  if (path.empty()) return DataSourceType::unknown_value;
  VFileName name(path, -1, false);
  const std::string device = name.GetPart(VFileName::DEVICE);
  for (const Marker& marker : kDeviceMarkers) {
    if (device == marker.text) return marker.source;
  }
  if (std::string(name.GetPathPart(1, false, false, false)) == kVMwareMarker) return DataSourceType::VMWARE;
  return DataSourceType::LOCAL_FILE;
}

// True only when DataSourceForPath gives VMWARE for the entry's full name, so the marker's case
// must match.
bool Safeset::CatalogBrowser::isVMwareCatalogEntry(VCatalogEntry& entry) {
  return DataSourceForPath(entry.m_name.GetFullName()) == DataSourceType::VMWARE;
}

// Replaces parts with the path's root followed by one part per level, in order. The root's name is
// the marker part (empty for /home/user/), and its display name adds the POSIX separator, giving
// "/" there. Only levels under EXCH or EXCHMAPI are flagged for localisation, never the root.
void Safeset::CatalogBrowser::getLocationParts(const std::string& path, std::vector<agentdata__ObjectSpec>& parts) {
  parts.clear();
  const DataSourceType::values source = DataSourceForPath(path);
  const bool localize = source == DataSourceType::EXCH || source == DataSourceType::EXCHMAPI;
  VFileName name(path, -1, false);
  const std::string root = name.GetPart(VFileName::MARKER);
  // One part for the root plus one per level, so the emplace calls below never reallocate.
  parts.reserve(static_cast<size_t>(name.GetNbOfLevels()) + 1);
  AddLocationPart(parts, root, root + qvccl::FilenameHelper::POSIX_PATH_SEPARATOR, false);
  for (int level = 1; level <= name.GetNbOfLevels(); ++level) {
    const std::string text = name.GetPathPart(level, false, false, false);
    AddLocationPart(parts, text, text, localize);
  }
}

// Converts with the browser's own data source, browse mode and name encoding; the first argument
// is not used.
void Safeset::CatalogBrowser::convert(const std::string&, VCatalogEntry& entry, unsigned int safesetNumber,
                                      agentdata__SafesetEntryInfo& out) {
  convert(entry, safesetNumber, m_dataSource, m_browseMode, m_nameEncoding, out);
}

void Safeset::CatalogBrowser::convert(VCatalogEntry& entry, unsigned int safesetNumber,
                                      DataSourceType::values browserDataSource, bool browseMode,
                                      NameEncodingType::values nameEncoding, agentdata__SafesetEntryInfo& out) {
  // The entry's full name becomes the name of the result.
  convert(entry, entry.m_name.GetFullName(), safesetNumber, browserDataSource, browseMode, nameEncoding, out);
}

void Safeset::CatalogBrowser::convert(VCatalogEntry& entry, const std::string& name, unsigned int safesetNumber,
                                      DataSourceType::values browserDataSource, bool browseMode,
                                      NameEncodingType::values nameEncoding, agentdata__SafesetEntryInfo& out) {
  // The entry's own name is converted in place; name comes from the caller and is used as it is.
  entry.m_name.Convert(sidf_get_ns());
  convert(name, entry.m_type, entry.m_date, entry.m_size.Value(),
          {safesetNumber, browserDataSource, browseMode, nameEncoding}, out);
}

// Fills out from the record's fields only. Members it does not write (attributes, the spec's type,
// custom information) keep what out held; InitSafesetEntryInfo clears them.
void Safeset::CatalogBrowser::convert(const std::string& name, uint8_t type, const isotime& date, uint64_t size,
                                      const CatalogConversion& conversion, agentdata__SafesetEntryInfo& out) {
  const DataSourceType::values browserDataSource = conversion.dataSource;
  out.safesetId = conversion.safesetNumber;
  // A browser with a known data source imposes it on every entry; only unknown_value falls back to
  // the marker found in the name.
  out.dataSourceValue =
      browserDataSource != DataSourceType::unknown_value ? browserDataSource : DataSourceForPath(name);
  out.spec.name = name;
  out.spec.displayName = name;
  // ANSI names are recoded from the local code page to UTF-8, and both the name and the display
  // name take the recoded text.
  if (conversion.nameEncoding == NameEncodingType::ANSI) {
    try {
      out.spec.name = qvccl::FilenameHelper::CodePage_UTF8(name);
      out.spec.displayName = out.spec.name;
    } catch (const std::exception& e) {
      QVTRACE(qvtrace::tZOZE, "catalog name not in the local code page: %s", e.what());
      // A name the code page cannot convert ends the conversion: it is traced and rethrown as
      // VAZurarException, with out partly filled.
      throw QVTRACE_THROW(VAZurarException(-Status::UNKNOWN_ERROR));
    }
  }
  out.spec.localize = false;
  out.date = to_str(date, false);
  out.size = static_cast<LONG64>(size);
  out.typeValue = Catalog::filetype(type);
  out.type = ObjectType::to_str(out.typeValue);
  out.dataSource = DataSourceType::to_str(out.dataSourceValue);
  // The readable name stays as the display name; the name travels as hex.
  if (out.dataSourceValue == DataSourceType::EXCHMAPI) out.spec.name = hexify(out.spec.name);
  // A browse response carries the browsed location's parts once.
  if (!conversion.browseMode) getLocationParts(out.spec.name, out.locationParts);
}

// Clears every container and string IsNullEntry checks and sets the three enum values to unknown
// with matching text, so IsNullEntry holds right after. safesetId, size and spec.localize are left
// as they were.
void Safeset::CatalogBrowser::InitSafesetEntryInfo(agentdata__SafesetEntryInfo& entry) {
  entry.attributes.clear();
  entry.customInfo.clear();
  entry.date.clear();
  entry.locationParts.clear();
  entry.spec.customInfo.clear();
  entry.spec.displayName.clear();
  entry.spec.name.clear();
  entry.dataSourceValue = DataSourceType::unknown_value;
  entry.dataSource = DataSourceType::to_str(entry.dataSourceValue);
  entry.spec.typeValue = ObjectType::unknown_value;
  entry.spec.type = ObjectType::to_str(entry.spec.typeValue);
  entry.typeValue = ObjectType::unknown_value;
  entry.type = ObjectType::to_str(entry.typeValue);
}

// True when all seven containers and strings are empty and all three enum values are unknown; the
// text forms, safesetId, size and localize are not looked at.
bool Safeset::CatalogBrowser::IsNullEntry(agentdata__SafesetEntryInfo& entry) {
  return entry.attributes.empty() && entry.customInfo.empty() && entry.date.empty() && entry.locationParts.empty() &&
         entry.spec.customInfo.empty() && entry.spec.displayName.empty() && entry.spec.name.empty() &&
         entry.dataSourceValue == DataSourceType::unknown_value && entry.spec.typeValue == ObjectType::unknown_value &&
         entry.typeValue == ObjectType::unknown_value;
}

// Catalog names are split with the POSIX separator, the same one getLocationParts appends to the
// root part.
std::string Safeset::CatalogBrowser::getPathSeparator() { return qvccl::FilenameHelper::POSIX_PATH_SEPARATOR; }

}  // namespace zoze
