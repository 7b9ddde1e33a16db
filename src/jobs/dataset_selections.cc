// A dataset's selection as selection strings: every extension below every
// directory folder (recursively), then the standard selections.
#include <string>
#include <vector>

#include "dataH.h"
#include "platform/ccl/filename_helper.h"

void agentdata__DatasetSelections::expand_selectors(std::vector<std::string> &out) const
{
    // Cleared first, so whatever the caller left in out never survives, even when the mode selects
    // nothing.
    out.clear();
    const bool combinatorial =
        selectionModeValue == DatasetSelectionMode::COMBINATORIAL || selectionModeValue == DatasetSelectionMode::FULL;
    const bool standard =
        selectionModeValue == DatasetSelectionMode::STANDARD || selectionModeValue == DatasetSelectionMode::FULL;
    if (combinatorial)
    {
        for (const agentdata__DatasetFolder &folder : folders)
        {
            // Any known type other than DIRECTORY, such as FILE, is skipped, while an unknown type
            // is taken for a directory.
            if (folder.typeValue != ObjectType::DIRECTORY && folder.typeValue != ObjectType::unknown_value)
                continue;
            const std::string base = qvccl::FilenameHelper::appendRecurseMarker(folder.location, false);
            for (const agentdata__ObjectSpec &extension : extensions)
                out.push_back(qvccl::FilenameHelper::join(base, extension.name, ""));
        }
    }
    if (standard)
    {
        // Standard selections are turned into strings as local-file sources and appended after
        // every combinatorial string.
        const std::vector<std::string> strings =
            agentdata__ObjectSelector::to_selectors(standardSelections, DataSourceType::LOCAL_FILE);
        out.insert(out.end(), strings.begin(), strings.end());
    }
}
