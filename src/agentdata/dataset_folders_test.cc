// Dataset folders made from object selectors and the dataset-folder summary
// list made from datasets: what they hold, the context everything belongs to
// (the sources' context destroyed before the results are written), and that
// the list appends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataH.h"
#include "schema/data_test_support.h"

namespace {

using schema_test::Context;
using schema_test::WriteOk;

constexpr int kMode = SOAP_XML_TREE | SOAP_C_UTFSTRING;

// A custom object whose bytes live in ctx.
agentdata__CustomObject Custom(struct soap *ctx, unsigned char mark)
{
    // The mark fills both bytes, so each custom object can be told apart by its bytes: 's' for
    // specs, 'c' for selectors, 'f' for folders.
    xsd__base64Binary blob(ctx, 2);
    blob.__ptr[0] = mark;
    blob.__ptr[1] = mark;
    return agentdata__CustomObject(ctx, CustomObjectBinaryFormats::X509, blob);
}

agentdata__ObjectSpec Spec(struct soap *ctx, const std::string &name)
{
    agentdata__ObjectSpec spec;
    spec.soap_default(ctx);
    spec.name = name;
    spec.displayName = name;
    spec.customInfo.push_back(Custom(ctx, 's'));
    return spec;
}

// A selector in ctx with every member set, the unused ones included.
agentdata__ObjectSelector Selector(struct soap *ctx, const std::string &start)
{
    agentdata__ObjectSelector s;
    s.soap_default(ctx);
    s.startLocation = start;
    s.displayLocation.push_back(Spec(ctx, start + "part"));
    // separator, containerSpecs, specs and recursive are set only so the test can show that the
    // folder drops them.
    s.separator = "\\";
    s.containerSpecs.push_back(Spec(ctx, "container"));
    s.specs.push_back(Spec(ctx, "*.txt"));
    s.recursive = true;
    s.customInfo.push_back(Custom(ctx, 'c'));
    return s;
}

// Checks that the folder, each location part and the bytes of every custom object all belong to
// ctx, so nothing still points at the source context.
void ExpectIn(struct soap *ctx, const agentdata__DatasetFolder &f)
{
    EXPECT_EQ(f.soap, ctx);
    for (const agentdata__ObjectSpec &part : f.locationParts)
    {
        EXPECT_EQ(part.soap, ctx);
        for (const agentdata__CustomObject &item : part.customInfo)
            EXPECT_EQ(item.binaryObject.soap, ctx);
    }
    for (const agentdata__CustomObject &item : f.customInfo)
        EXPECT_EQ(item.binaryObject.soap, ctx);
}

TEST(DatasetFolders, FolderFromADriveRootSelector)
{
    Context target(kMode);
    std::unique_ptr<agentdata__DatasetFolder> made, own;
    agentdata__DatasetFolder assigned;
    // assigned starts with a macro type, a folder macro and a location part in target; assignment
    // must replace all three.
    assigned.soap_default(target.ctx);
    assigned.typeValue = ObjectType::FOLDER_MACRO;
    assigned.folderMacro = FolderMacros::PROFILE_BASE;
    assigned.locationParts.push_back(Spec(target.ctx, "old"));
    {
        // The source context ends with this block, so anything the folders kept from it would
        // dangle when written below.
        Context source(kMode);
        const agentdata__ObjectSelector selector = Selector(source.ctx, "C:\\");
        // The one-argument constructor takes the selector's context, not the target.
        own = std::make_unique<agentdata__DatasetFolder>(selector);
        EXPECT_EQ(own->soap, source.ctx);
        ExpectIn(source.ctx, *own);
        made = std::make_unique<agentdata__DatasetFolder>(target.ctx, selector);
        assigned = selector;
    }
    for (const agentdata__DatasetFolder *f : {made.get(), &assigned})
    {
        ExpectIn(target.ctx, *f);
        EXPECT_EQ(f->location, "C:\\");
        EXPECT_EQ(f->type, "DIRECTORY");
        EXPECT_EQ(f->typeValue, ObjectType::DIRECTORY);
        EXPECT_EQ(f->folderMacro, FolderMacros::unknown_value);
        // The enumerator's number is pinned as well as its name.
        EXPECT_EQ(static_cast<int>(f->folderMacro), 3);
        ASSERT_EQ(f->locationParts.size(), 1u);
        // locationParts are rebuilt from displayLocation, so the single part is the start location
        // plus "part".
        EXPECT_EQ(f->locationParts[0].name, "C:\\part");
        EXPECT_EQ(f->customInfo.size(), 1u);
        const std::string xml = WriteOk(target.ctx, *f, "folder");
        EXPECT_NE(xml.find("<agentdata:location>C:\\</agentdata:location>"), std::string::npos) << xml;
        // The selector's 'c' custom object appears in base64 text, so the selector's own
        // customInfo is carried over.
        EXPECT_NE(xml.find("<agentdata:binaryObject>Y2M=</agentdata:binaryObject>"), std::string::npos) << xml;
        // Neither container specs nor object specs are carried over, so neither name appears in
        // the XML.
        EXPECT_EQ(xml.find("container"), std::string::npos) << xml;
        EXPECT_EQ(xml.find("*.txt"), std::string::npos) << xml;
    }
}

// Puts folders and selections on the include side and one of each on the exclude side, so the
// summary can be checked to ignore the exclude side.
agentdata__Dataset Dataset(struct soap *ctx, const std::string &id, int folders, int selections)
{
    agentdata__Dataset d;
    d.soap_default(ctx);
    d.info.id = id;
    for (int i = 0; i < folders; ++i)
    {
        agentdata__DatasetFolder f;
        f.soap_default(ctx);
        f.location = id + "/folder" + std::to_string(i);
        f.locationParts.push_back(Spec(ctx, f.location));
        f.customInfo.push_back(Custom(ctx, 'f'));
        d.include.folders.push_back(f);
    }
    for (int i = 0; i < selections; ++i)
        d.include.standardSelections.push_back(Selector(ctx, id + "/selection" + std::to_string(i)));
    agentdata__DatasetFolder excluded;
    excluded.soap_default(ctx);
    excluded.location = id + "/excluded";
    d.exclude.folders.push_back(excluded);
    d.exclude.standardSelections.push_back(Selector(ctx, id + "/excluded-selection"));
    return d;
}

std::vector<std::string> Locations(const agentdata__DatasetSummaryFolders &summary)
{
    std::vector<std::string> out;
    for (const agentdata__DatasetFolder &f : summary.folders)
        out.push_back(f.location);
    return out;
}

TEST(DatasetFolders, SummaryListFromDatasetsAppends)
{
    Context target(kMode);
    agentdata__DatasetSummaryFoldersList list(target.ctx);
    // The list starts with one entry, to show that assigning datasets appends rather than
    // replaces.
    agentdata__DatasetSummaryFolders old(target.ctx);
    old.id = "old";
    list.dataset_folders.push_back(old);
    std::unique_ptr<agentdata__DatasetSummaryFoldersList> made;
    {
        Context source(kMode);
        const std::vector<agentdata__Dataset> datasets = {Dataset(source.ctx, "d1", 2, 1),
                                                          Dataset(source.ctx, "d2", 0, 0)};
        list = datasets;
        made = std::make_unique<agentdata__DatasetSummaryFoldersList>(target.ctx, datasets);
    }
    // Three entries: old, then d1 and d2. The constructed list has only the two.
    ASSERT_EQ(list.dataset_folders.size(), 3u);
    EXPECT_EQ(list.dataset_folders[0].id, "old");
    ASSERT_EQ(made->dataset_folders.size(), 2u);
    for (const agentdata__DatasetSummaryFoldersList *l : {&list, made.get()})
    {
        const auto &entries = l->dataset_folders;
        // d1 and d2 are taken from the end, so the same checks fit both lists.
        const agentdata__DatasetSummaryFolders &d1 = entries[entries.size() - 2], &d2 = entries.back();
        EXPECT_EQ(d1.id, "d1");
        // Included folders come first, in order, then one folder per selection.
        EXPECT_EQ(Locations(d1), (std::vector<std::string>{"d1/folder0", "d1/folder1", "d1/selection0"}));
        // A folder made from a selection gets the DIRECTORY type.
        EXPECT_EQ(d1.folders[2].type, "DIRECTORY");
        EXPECT_EQ(d2.id, "d2");
        EXPECT_TRUE(d2.folders.empty());
        for (const agentdata__DatasetSummaryFolders &entry : entries)
        {
            EXPECT_EQ(entry.soap, target.ctx);
            for (const agentdata__DatasetFolder &f : entry.folders)
                ExpectIn(target.ctx, f);
        }
        // Written after the datasets' context is gone.
        const std::string xml = WriteOk(target.ctx, *l, "list");
        EXPECT_EQ(xml.find("excluded"), std::string::npos) << xml;
        EXPECT_NE(xml.find("<agentdata:location>d1/selection0</agentdata:location>"), std::string::npos) << xml;
    }
    // Nothing to append leaves the list as it is.
    list = std::vector<agentdata__Dataset>();
    EXPECT_EQ(list.dataset_folders.size(), 3u);
}

}  // namespace
