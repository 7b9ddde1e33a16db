// Selection strings: the text form in which job and parameter files keep the
// includes and excludes of a job source, read into object selectors and
// written back. Reading a string and writing its selector gives the string
// again, so loading and saving a job never changes what it selects.
//
// A string is a dataset reference ("<#" id ">", local files only) or a name
// in the data source's form: its file-name part is the selected leaf, a
// directory holding a wildcard is the container pattern, the rest is the
// start location, and a last directory level "**" makes it recursive.
#include <algorithm>
#include <string>
#include <vector>

#include "dataH.h"
#include "platform/ccl/character_encoder.h"
#include "platform/ccl/filename_helper.h"
#include "platform/client/filename.h"
#include "platform/client/sysfile.h"
#include "platform/plugins/vsphere_helper.h"
#include "platform/trace/trace.h"

namespace {

using H = qvccl::FilenameHelper;
namespace DS = DataSourceType;

constexpr int kInvalidFilters = -300;

int NameSpace(DS::values type)
{
    return type == DS::VSPHERE ? kVsphereInventoryNameSpace : sidf_get_ns();
}

// What follows the first ';' of a leaf (identifier;name), or the whole leaf.
std::string AfterSemicolon(const std::string &text)
{
    const std::string::size_type semicolon = text.find(';');
    return semicolon == std::string::npos ? text : text.substr(semicolon + 1);
}

bool IsRooted(const std::string &directory)
{
    return !directory.empty() && directory[0] == '/';
}

// The device of a name: its data-source marker or drive ("$ORA$:") or the
// server of a UNC name ("//server"). A local POSIX name has none; for a rooted one the root "/" takes
// its place, so that the first display level and a start location cut
// before a wildcard directory are "/" and not empty.
std::string Device(const VFileName &name)
{
    const std::string host = name.GetPart(VFileName::HOST, nullptr, false, false, false);
    if (!host.empty())
        return "//" + host;
    const std::string drive = name.GetPart(VFileName::DEVICE, nullptr, false, false, false);
    if (!drive.empty())
        return drive + ":";
    return IsRooted(name.GetPart(VFileName::DIRECTORY, nullptr, false, false, false)) ? H::POSIX_PATH_SEPARATOR
                                                                                      : std::string();
}

std::string Level(const VFileName &name, int i)
{
    return name.GetPathPart(i, false, false, false);
}

void FillSpec(agentdata__ObjectSpec &spec, struct soap *ctx, const std::string &name, const std::string &displayName)
{
    spec.soap = ctx;
    spec.name = name;
    spec.displayName = displayName;
}

agentdata__ObjectSpec NewSpec(struct soap *ctx, const std::string &name, const std::string &displayName)
{
    agentdata__ObjectSpec spec;
    FillSpec(spec, ctx, name, displayName);
    return spec;
}

// Fills in the object entry of leaf L (its name) for the data-source type; levels
// are the directory levels of the selection's name.
void CompleteLeaf(agentdata__ObjectSpec &spec, DS::values type, const VFileName &name)
{
    const std::string &leaf = spec.name;
    const int levels = name.GetNbOfLevels(nullptr, false);
    switch (type)
    {
    case DS::VMWARE:
        spec.displayName = qvccl::CharacterEncoder::decode(AfterSemicolon(leaf), '%');
        break;
    case DS::EXCHANGE_VSS:
        spec.displayName = AfterSemicolon(leaf);
        if (levels == 1)
            spec.typeValue = ObjectType::EXCHANGEVSS_SERVER;
        else if (levels == 2)
            spec.typeValue = H::hasWildCard(Level(name, 2)) ? ObjectType::EXCHANGEVSS_SERVER
                                                            : ObjectType::EXCHANGEVSS_STORAGE_GROUP;
        else if (levels == 3)
            spec.typeValue = ObjectType::EXCHANGEVSS_DATABASE;
        else
            spec.typeValue = ObjectType::unknown_value;
        break;
    case DS::EXCHANGE_2010:
        spec.displayName = AfterSemicolon(leaf);
        if (levels == 1 || levels == 2)
            spec.typeValue = H::hasWildCard(levels == 1 ? leaf : Level(name, 2)) ? ObjectType::EXCHANGE2010_SERVER
                                                                                 : ObjectType::EXCHANGE2010_DATABASE;
        else
            spec.typeValue = ObjectType::unknown_value;
        break;
    case DS::VSPHERE:
        Plugins::vsphere_helper::decode_name(AfterSemicolon(leaf), spec.displayName);
        if (leaf.find(';') == std::string::npos)
        {
            spec.typeValue = ObjectType::VSPHERE_GROUP;
            spec.name = spec.displayName;
        }
        else
            spec.typeValue = ObjectType::VSPHERE_VM;
        break;
    case DS::SQL_2012:
    case DS::VOLUMEIMAGE:
        break;
    default:
        spec.displayName = leaf;
        break;
    }
}

bool IsDatasetReference(const std::string &text)
{
    return text.size() >= 4 && text.compare(0, 2, "<#") == 0 && text.back() == '>';
}

// A container that begins with the recurse marker level ("/**/srv/*") was
// written below the marker already.
bool BeginsWithMarker(const std::string &container)
{
    const std::string::size_type start = container.find_first_not_of('/');
    if (start == std::string::npos)
        return false;
    return container.compare(start, std::string::npos, H::POSIX_RECURSE_MARKER) == 0 ||
           container.compare(start, H::POSIX_RECURSE_MARKER.size() + 1, H::POSIX_RECURSE_MARKER + "/") == 0;
}

// The text of a vSphere ObjectSpec in a selection string: a group by its encoded
// display name, a VM by its name (identifier;encoded name).
std::string VsphereItem(const agentdata__ObjectSpec &spec)
{
    if (spec.typeValue != ObjectType::VSPHERE_GROUP)
        return spec.name;
    std::string item;
    Plugins::vsphere_helper::encode_name(spec.displayName, item);
    return item;
}

}  // namespace

agentdata__ObjectSelector::agentdata__ObjectSelector(const std::string &text, DataSourceType::values type)
    : agentdata__ObjectSelector()
{
    init(text, type);
}

void agentdata__ObjectSelector::init(const std::string &text, DataSourceType::values type)
{
    QVTRACE_SCOPE(qvtrace::tZOZE);
    if (type == DS::LOCAL_FILE && IsDatasetReference(text))
    {
        agentdata__ObjectSpec spec = NewSpec(soap, text.substr(2, text.size() - 3), "");
        spec.typeValue = ObjectType::DATASETID;
        specs.push_back(spec);
        return;
    }

    const bool vsphere = type == DS::VSPHERE;
    const int nameSpace = NameSpace(type);
    std::string path = text;
    if (H::hasRecurseMarker(text, nullptr, vsphere))
    {
        recursive = true;
        path = H::removeRecurseMarker(text, vsphere);
    }
    VFileName name(path, nameSpace, false);

    const std::string leaf = name.GetPart(VFileName::FILENAME, nullptr, false, false, false);
    if (!leaf.empty())
    {
        agentdata__ObjectSpec spec = NewSpec(soap, leaf, "");
        CompleteLeaf(spec, type, name);
        specs.push_back(spec);
    }

    name.SetPart(VFileName::FILENAME, "", false);
    const std::string directory = name.GetPart(VFileName::DIRECTORY, nullptr, false, false, false);
    bool cut = false;
    if (directory.find_first_of(H::WILDCARDS) != std::string::npos)
    {
        name.SetPart(VFileName::DIRECTORY, "", false);
        containerSpecs.push_back(NewSpec(soap, directory, directory));
        cut = true;
    }

    startLocation = name.GetFullName();
    if (cut && startLocation.empty() && IsRooted(directory))
        startLocation = H::POSIX_PATH_SEPARATOR;
    fillDisplayLocation(type);
    separator = H::POSIX_PATH_SEPARATOR;
}

void agentdata__ObjectSelector::fillDisplayLocation(DataSourceType::values type)
{
    QVTRACE_SCOPE(qvtrace::tZOZE);
    displayLocation.clear();
    VFileName name(startLocation, NameSpace(type), false);
    const std::string device = Device(name);

    // Built in place, with room for every level: a spec has no move, and a
    // job of 100,000 items would copy each level of each item again.
    displayLocation.reserve(static_cast<size_t>(std::max(name.GetNbOfLevels(nullptr, false), 0)) + 1);
    agentdata__ObjectSpec &first = displayLocation.emplace_back();
    FillSpec(first, soap, device, H::join(device, "", ""));
    if (type == DS::UNC_FILE || type == DS::NFS_FILE)
        first.displayName = device;
    else if (type == DS::VSPHERE)
        first.displayName = H::join(device, "", H::POSIX_PATH_SEPARATOR);
    int from = 1;
    switch (type)
    {
    case DS::EXCH:
    case DS::EXCHMAPI: {
        VFileName server;
        server.SetPart(VFileName::MARKER, name.GetPart(VFileName::MARKER, nullptr, false, false, false), false);
        const bool rooted = IsRooted(name.GetPart(VFileName::DIRECTORY, nullptr, false, false, false));
        server.SetPart(VFileName::DIRECTORY, (rooted ? H::POSIX_PATH_SEPARATOR : "") + Level(name, 1), false);
        first.name = server.GetFullName();
        first.displayName = server.GetPart(VFileName::FOLDER, nullptr, false, false, false);
        from = 2;
        break;
    }
    case DS::VMWARE:
        first.name = name.GetFullName();
        first.displayName = name.GetPart(VFileName::FOLDER, nullptr, false, false, false);
        name.SetPart(VFileName::FOLDER, "", false);
        break;
    case DS::EXCHANGE_VSS:
    case DS::EXCHANGE_2010:
        first.name = first.displayName = Level(name, 1);
        name.SetPart(VFileName::FOLDER, name.GetPathPart(2, false, false, true), false);
        break;
    default:
        break;
    }

    const int levels = name.GetNbOfLevels(nullptr, false);
    for (int i = from; i <= levels; ++i)
    {
        const std::string level = Level(name, i);
        agentdata__ObjectSpec &spec = displayLocation.emplace_back();
        FillSpec(spec, soap, level, level);
        if (type == DS::VMWARE || type == DS::VSPHERE)
            spec.displayName = AfterSemicolon(level);
    }
}

std::vector<std::string> agentdata__ObjectSelector::selectors(DataSourceType::values type) const
{
    QVTRACE_SCOPE(qvtrace::tZOZE);
    std::vector<std::string> out;
    if (startLocation.empty())
    {
        if (!containerSpecs.empty() || specs.empty())
            throw kInvalidFilters;
        // A vSphere group's name is its decoded display name: written in
        // its encoded form, as below, so that it reads back as itself.
        for (const agentdata__ObjectSpec &spec : specs)
            out.push_back(spec.typeValue == ObjectType::DATASETID ? "<#" + spec.name + ">"
                          : type == DS::VSPHERE                  ? VsphereItem(spec)
                                                                 : spec.name);
        return out;
    }

    const bool vsphere = type == DS::VSPHERE;
    const bool exchangeVss = type == DS::EXCHANGE_VSS;
    const std::string base = startLocation == "*" ? "*:" : startLocation;
    std::vector<std::string> bases;
    if (containerSpecs.empty())
    {
        if (recursive || exchangeVss)
            bases.push_back(H::appendRecurseMarker(base, vsphere));
        else if (vsphere)
        {
            std::string trimmed = base;
            if (trimmed.back() == '\\')
                trimmed.pop_back();
            bases.push_back(H::appendSeparator(trimmed, H::POSIX_PATH_SEPARATOR));
        }
        else
            bases.push_back(H::join(base, "", ""));
    }
    else
    {
        for (const agentdata__ObjectSpec &container : containerSpecs)
        {
            // Exchange VSS strings carry the marker before the container,
            // which stands for the selector's recursion too. A container
            // read from such a string begins with the marker already: then
            // it is not added again, and recursion is written after it, as
            // for the other types, so that a second pass changes nothing.
            const bool markerFirst = exchangeVss && !BeginsWithMarker(container.name);
            std::string joined = H::join(markerFirst ? H::appendRecurseMarker(base, false) : base, container.name, "");
            if (recursive && !markerFirst)
                joined = H::appendRecurseMarker(joined, false);
            // Ends in a separator: written without object patterns, the container
            // must read back as a directory, not as a leaf.
            bases.push_back(H::appendSeparator(joined, H::POSIX_PATH_SEPARATOR));
        }
    }
    if (specs.empty())
        return bases;

    static const qvccl::CharacterEncoder vmNames(qvccl::CharacterEncoder::VMNAME_CHARS_TO_ENCODE);
    for (const std::string &b : bases)
    {
        for (const agentdata__ObjectSpec &spec : specs)
        {
            switch (type)
            {
            case DS::VMWARE:
                out.push_back(H::join(
                    b, spec.typeValue == ObjectType::VMWARE_HOST ? vmNames.encode(spec.name, '%') : spec.name, ""));
                break;
            case DS::VSPHERE:
                out.push_back(H::join(b, VsphereItem(spec), H::POSIX_PATH_SEPARATOR));
                break;
            case DS::SQL_2012:
            case DS::VOLUMEIMAGE:
                out.push_back(spec.name);
                break;
            default:
                out.push_back(H::join(b, spec.name, ""));
                break;
            }
        }
    }
    return out;
}

std::vector<std::string> agentdata__ObjectSelector::to_selectors(const std::vector<agentdata__ObjectSelector> &list,
                                                                 DataSourceType::values type)
{
    std::vector<std::string> out;
    for (const agentdata__ObjectSelector &selector : list)
    {
        std::vector<std::string> strings = selector.selectors(type);
        out.insert(out.end(), strings.begin(), strings.end());
    }
    return out;
}
