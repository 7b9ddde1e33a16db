// Dataset folders made from object selectors, and the summary of every
// dataset's folders that the agent uploads. Everything made here belongs to
// the folder's (or the list's) context, nested objects included.
#include "dataH.h"
#include "schema/data_copy.h"

using data_copy::rebuild_in;

agentdata__DatasetFolder::agentdata__DatasetFolder(const agentdata__ObjectSelector &selector)
    : agentdata__DatasetFolder(selector.soap, selector)
{}

agentdata__DatasetFolder::agentdata__DatasetFolder(struct soap *ctx, const agentdata__ObjectSelector &selector)
    : agentdata__DatasetFolder()
{
    soap_default(ctx);
    *this = selector;
}

// The folder is the directory where the selector starts; what the selector
// picks below it (object patterns, containers, date filters) is not part of it.
agentdata__DatasetFolder &agentdata__DatasetFolder::operator=(const agentdata__ObjectSelector &selector)
{
    location = selector.startLocation;
    rebuild_in(soap, locationParts, selector.displayLocation);
    typeValue = ObjectType::DIRECTORY;
    type = ObjectType::to_str(typeValue);
    folderMacro = FolderMacros::unknown_value;
    rebuild_in(soap, customInfo, selector.customInfo);
    return *this;
}

agentdata__DatasetSummaryFoldersList::agentdata__DatasetSummaryFoldersList(
    struct soap *ctx, const std::vector<agentdata__Dataset> &datasets)
    : agentdata__DatasetSummaryFoldersList(ctx)
{
    *this = datasets;
}

// Appends: the entries already in the list stay ahead of the new ones. Each
// dataset contributes its included folders, then one folder per standard
// selection of its include side.
agentdata__DatasetSummaryFoldersList &agentdata__DatasetSummaryFoldersList::operator=(
    const std::vector<agentdata__Dataset> &datasets)
{
    for (const agentdata__Dataset &dataset : datasets)
    {
        agentdata__DatasetSummaryFolders summary(soap);
        summary.id = dataset.info.id;
        rebuild_in(soap, summary.folders, dataset.include.folders);
        for (const agentdata__ObjectSelector &selector : dataset.include.standardSelections)
            summary.folders.emplace_back(soap, selector);
        dataset_folders.push_back(summary);
    }
    return *this;
}
