// Selection strings read into selectors and written back: one table of
// strings over the data-source types, then the writing rules that only a
// selector built in code (or sent by the management server) reaches.
#include <string>
#include <utility>
#include <vector>

#include "dataH.h"
#include "gtest/gtest.h"
#include "platform/trace/trace_capture_test.h"

namespace {

namespace DS = DataSourceType;
namespace OT = ObjectType;

// Expected type of a spec whose typeValue reading leaves at its default, or sets to unknown_value,
// as CompleteLeaf does for an Exchange VSS leaf four levels down.
constexpr OT::values kNoType = OT::unknown_value;

struct SpecRow
{
    std::string name, displayName;
    OT::values type = kNoType;
};

// One selection string and the data-source type it is read as, with what init must leave in each
// field and the strings selectors must write back.
struct Row
{
    std::string text;
    DS::values type;
    std::string start;
    // Expected displayLocation entries in order; the first stands for the device, except for the
    // types fillDisplayLocation builds case by case from the first level or the whole name.
    std::vector<std::pair<std::string, std::string>> display;  // name, display name
    std::string separator;
    std::vector<SpecRow> containers;
    std::vector<SpecRow> specs;
    bool recursive;
    // Mostly the text itself; an Exchange VSS row gains the recurse marker, and SQL 2012 and
    // volume-image rows give the leaf alone.
    std::vector<std::string> written;
};

// The size check is an ASSERT, so the loop never indexes past got; localize must stay false
// because reading never sets it.
void ExpectSpecs(const std::vector<agentdata__ObjectSpec> &got, const std::vector<SpecRow> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
    {
        EXPECT_EQ(got[i].name, want[i].name) << i;
        EXPECT_EQ(got[i].displayName, want[i].displayName) << i;
        EXPECT_EQ(got[i].typeValue, want[i].type) << i;
        EXPECT_FALSE(got[i].localize) << i;
    }
}

const std::vector<Row> kRows = {
    // Local files: the recurse marker, a dataset reference, a wildcard directory.
    {"/data/**/*.txt", DS::LOCAL_FILE, "/data/", {{"/", "/"}, {"data", "data"}}, "/", {},
     {{"*.txt", "*.txt"}}, true, {"/data/**/*.txt"}},
    {"<#DS-20231001>", DS::LOCAL_FILE, "", {}, "", {}, {{"DS-20231001", "", OT::DATASETID}}, false,
     {"<#DS-20231001>"}},
    {"<#>", DS::LOCAL_FILE, "", {{"", ""}}, "/", {}, {{"<#>", "<#>"}}, false, {"<#>"}},
    {"/home/*/docs/*.txt", DS::LOCAL_FILE, "/", {{"/", "/"}}, "/", {{"/home/*/docs", "/home/*/docs"}},
     {{"*.txt", "*.txt"}}, false, {"/home/*/docs/*.txt"}},
    {"/home/*/docs/**/*.txt", DS::LOCAL_FILE, "/", {{"/", "/"}}, "/", {{"/home/*/docs", "/home/*/docs"}},
     {{"*.txt", "*.txt"}}, true, {"/home/*/docs/**/*.txt"}},
    {"/etc/", DS::LOCAL_FILE, "/etc/", {{"/", "/"}, {"etc", "etc"}}, "/", {}, {}, false, {"/etc/"}},
    {"/data/**", DS::LOCAL_FILE, "/data/", {{"/", "/"}, {"data", "data"}}, "/", {}, {{"**", "**"}}, false,
     {"/data/**"}},
    // Other sources read the same text as a path.
    {"<#DS-20231001>", DS::UNC_FILE, "", {{"", ""}}, "/", {}, {{"<#DS-20231001>", "<#DS-20231001>"}}, false,
     {"<#DS-20231001>"}},
    {"//fs1/share/dir/f.txt", DS::UNC_FILE, "//fs1/share/dir/",
     {{"//fs1", "//fs1"}, {"share", "share"}, {"dir", "dir"}}, "/", {}, {{"f.txt", "f.txt"}}, false,
     {"//fs1/share/dir/f.txt"}},
    {"nfs1:/export/home/**/", DS::NFS_FILE, "nfs1:/export/home/",
     {{"nfs1:", "nfs1:"}, {"export", "export"}, {"home", "home"}}, "/", {}, {}, true, {"nfs1:/export/home/**/"}},
    {"$EXCH$:/SG1/Mailbox Store", DS::EXCH, "$EXCH$:/SG1/", {{"$EXCH$:/SG1/", "$EXCH$:/SG1"}}, "/", {},
     {{"Mailbox Store", "Mailbox Store"}}, false, {"$EXCH$:/SG1/Mailbox Store"}},
    {"$EXCHMAPI$:/Server1/Mailboxes/Joe Smith", DS::EXCHMAPI, "$EXCHMAPI$:/Server1/Mailboxes/",
     {{"$EXCHMAPI$:/Server1/", "$EXCHMAPI$:/Server1"}, {"Mailboxes", "Mailboxes"}}, "/", {},
     {{"Joe Smith", "Joe Smith"}}, false, {"$EXCHMAPI$:/Server1/Mailboxes/Joe Smith"}},
    // A VMware leaf keeps its encoded text as the name.
    {"/$VM30$/esx1/vm-7;web%2F01", DS::VMWARE, "/$VM30$/esx1/", {{"/$VM30$/esx1/", "/$VM30$/esx1"}}, "/", {},
     {{"vm-7;web%2F01", "web/01"}}, false, {"/$VM30$/esx1/vm-7;web%2F01"}},
    // Exchange VSS: typed by the levels, always written with the marker.
    {"/EXSRV1/SG1/**/DB1", DS::EXCHANGE_VSS, "/EXSRV1/SG1/", {{"EXSRV1", "EXSRV1"}, {"SG1", "SG1"}}, "/", {},
     {{"DB1", "DB1", OT::EXCHANGEVSS_STORAGE_GROUP}}, true, {"/EXSRV1/SG1/**/DB1"}},
    {"/EXSRV1/**/SG1;First Storage Group", DS::EXCHANGE_VSS, "/EXSRV1/", {{"EXSRV1", "EXSRV1"}}, "/", {},
     {{"SG1;First Storage Group", "First Storage Group", OT::EXCHANGEVSS_SERVER}}, true,
     {"/EXSRV1/**/SG1;First Storage Group"}},
    {"/EXSRV1/SG*/DB1", DS::EXCHANGE_VSS, "/", {{"", ""}}, "/", {{"/EXSRV1/SG*", "/EXSRV1/SG*"}},
     {{"DB1", "DB1", OT::EXCHANGEVSS_SERVER}}, false, {"/**/EXSRV1/SG*/DB1"}},
    {"/EXSRV1/SG1/DB1/Logs", DS::EXCHANGE_VSS, "/EXSRV1/SG1/DB1/",
     {{"EXSRV1", "EXSRV1"}, {"SG1", "SG1"}, {"DB1", "DB1"}}, "/", {}, {{"Logs", "Logs", OT::EXCHANGEVSS_DATABASE}},
     false, {"/EXSRV1/SG1/DB1/**/Logs"}},
    // Written below the marker once: a second pass keeps it there.
    {"/**/EXSRV1/SG*/DB1", DS::EXCHANGE_VSS, "/", {{"", ""}}, "/", {{"/**/EXSRV1/SG*", "/**/EXSRV1/SG*"}},
     {{"DB1", "DB1", OT::EXCHANGEVSS_DATABASE}}, false, {"/**/EXSRV1/SG*/DB1"}},
    {"/a/b/c/d/DB", DS::EXCHANGE_VSS, "/a/b/c/d/", {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}}, "/", {},
     {{"DB", "DB"}}, false, {"/a/b/c/d/**/DB"}},
    {"/EX2010/**/DB1;Mailbox Database", DS::EXCHANGE_2010, "/EX2010/", {{"EX2010", "EX2010"}}, "/", {},
     {{"DB1;Mailbox Database", "Mailbox Database", OT::EXCHANGE2010_DATABASE}}, true,
     {"/EX2010/**/DB1;Mailbox Database"}},
    {"/EX2010/*", DS::EXCHANGE_2010, "/EX2010/", {{"EX2010", "EX2010"}}, "/", {},
     {{"*", "*", OT::EXCHANGE2010_SERVER}}, false, {"/EX2010/*"}},
    {"/DAG1/EX*/DB1", DS::EXCHANGE_2010, "/", {{"", ""}}, "/", {{"/DAG1/EX*", "/DAG1/EX*"}},
     {{"DB1", "DB1", OT::EXCHANGE2010_SERVER}}, false, {"/DAG1/EX*/DB1"}},
    {"/a/b/c/DB", DS::EXCHANGE_2010, "/a/b/c/", {{"a", "a"}, {"b", "b"}, {"c", "c"}}, "/", {}, {{"DB", "DB"}},
     false, {"/a/b/c/DB"}},
    // vSphere: a VM keeps its identifier, a group is decoded and encoded again.
    {"/$VSPHERE$/dc1/host;Cluster A/vm-42;web%2F01", DS::VSPHERE, "/$VSPHERE$/dc1/host;Cluster A/",
     {{"/", "/"}, {"$VSPHERE$", "$VSPHERE$"}, {"dc1", "dc1"}, {"host;Cluster A", "Cluster A"}}, "/", {},
     {{"vm-42;web%2F01", "web/01", OT::VSPHERE_VM}}, false, {"/$VSPHERE$/dc1/host;Cluster A/vm-42;web%2F01"}},
    {"/$VSPHERE$/dc1/**/Prod%2FWeb%2A", DS::VSPHERE, "/$VSPHERE$/dc1/",
     {{"/", "/"}, {"$VSPHERE$", "$VSPHERE$"}, {"dc1", "dc1"}}, "/", {},
     {{"Prod/Web*", "Prod/Web*", OT::VSPHERE_GROUP}}, true, {"/$VSPHERE$/dc1/**/Prod%2FWeb%2A"}},
    {"/$VSPHERE$/dc:1/vm-1;a:b", DS::VSPHERE, "/$VSPHERE$/dc:1/",
     {{"/", "/"}, {"$VSPHERE$", "$VSPHERE$"}, {"dc:1", "dc:1"}}, "/", {}, {{"vm-1;a:b", "a:b", OT::VSPHERE_VM}},
     false, {"/$VSPHERE$/dc:1/vm-1;a:b"}},
    {"g:1", DS::VSPHERE, "", {{"", ""}}, "/", {}, {{"g:1", "g:1", OT::VSPHERE_GROUP}}, false, {"g:1"}},
    // Names alone.
    {"/SQLSRV/INST1/master", DS::SQL_2012, "/SQLSRV/INST1/", {{"/", "/"}, {"SQLSRV", "SQLSRV"}, {"INST1", "INST1"}},
     "/", {}, {{"master", ""}}, false, {"master"}},
    {"/dev/sda1", DS::VOLUMEIMAGE, "/dev/", {{"/", "/"}, {"dev", "dev"}}, "/", {}, {{"sda1", ""}}, false, {"sda1"}},
    // Any other source: the general rules.
    {"$ORA$:ORCL", DS::ORACLE, "$ORA$:", {{"$ORA$:", "$ORA$:"}}, "/", {}, {{"ORCL", "ORCL"}}, false,
     {"$ORA$:ORCL"}},
};

TEST(SelectionStrings, ReadAndWrittenBackByDataSourceType)
{
    // "<#>" has fewer than four characters, so even for local files it is read as a path leaf and
    // not as a dataset reference.
    for (const Row &row : kRows)
    {
        // The same text appears under several types, so the trace names both in each failure.
        SCOPED_TRACE(row.text + " as " + DS::to_str(row.type));
        const agentdata__ObjectSelector selector(row.text, row.type);
        EXPECT_EQ(selector.startLocation, row.start);
        // An ASSERT, so the index loop below stays within displayLocation.
        ASSERT_EQ(selector.displayLocation.size(), row.display.size());
        for (size_t i = 0; i < row.display.size(); ++i)
        {
            EXPECT_EQ(selector.displayLocation[i].name, row.display[i].first) << i;
            EXPECT_EQ(selector.displayLocation[i].displayName, row.display[i].second) << i;
            EXPECT_FALSE(selector.displayLocation[i].localize) << i;
        }
        EXPECT_EQ(selector.separator, row.separator);
        ExpectSpecs(selector.containerSpecs, row.containers);
        ExpectSpecs(selector.specs, row.specs);
        EXPECT_EQ(selector.recursive, row.recursive);
        EXPECT_EQ(selector.selectors(row.type), row.written);
    }
}

// What init leaves alone, and where the new specs live.
TEST(SelectionStrings, ReadKeepsTheRestOfTheSelector)
{
    struct soap *ctx = soap_new();
    {
        agentdata__ObjectSelector selector;
        // Binds the selector to ctx; init gives each new spec the selector's soap, which the loop
        // below checks on all three lists.
        selector.soap_default(ctx);
        selector.returnTypeValue = ObjectReturnType::CONTAINERS;
        selector.dateFilters.emplace_back();
        selector.customInfo.emplace_back();
        // Called directly, not through the constructor, so the fields set above must come through
        // unchanged.
        selector.init("/var/*/log/**/*.gz", DS::LOCAL_FILE);
        EXPECT_EQ(selector.returnTypeValue, ObjectReturnType::CONTAINERS);
        EXPECT_EQ(selector.dateFilters.size(), 1u);
        EXPECT_EQ(selector.customInfo.size(), 1u);
        EXPECT_TRUE(selector.recursive);
        for (const auto *list : {&selector.displayLocation, &selector.containerSpecs, &selector.specs})
            for (const agentdata__ObjectSpec &spec : *list)
                EXPECT_EQ(spec.soap, ctx);
    }
    // The inner block has already ended the selector before its context is destroyed, ended and
    // freed.
    soap_destroy(ctx);
    soap_end(ctx);
    soap_free(ctx);
}

// A spec with no soap context and an empty display name unless one is given.
agentdata__ObjectSpec Spec(const std::string &name, OT::values type = kNoType, const std::string &display = "")
{
    agentdata__ObjectSpec spec;
    spec.name = name;
    spec.displayName = display;
    spec.typeValue = type;
    return spec;
}

// Sets only the fields selectors reads and bypasses init, so shapes that no string reads into can
// be written; displayLocation and separator stay empty.
agentdata__ObjectSelector Selector(const std::string &start, std::vector<agentdata__ObjectSpec> specs,
                                   std::vector<agentdata__ObjectSpec> containers = {}, bool recursive = false)
{
    agentdata__ObjectSelector selector;
    selector.startLocation = start;
    selector.specs = std::move(specs);
    selector.containerSpecs = std::move(containers);
    selector.recursive = recursive;
    return selector;
}

// Bases form the outer loop and specs the inner one, so two containers and three specs give six
// strings grouped by container.
TEST(SelectionStrings, WritingRules)
{
    struct Case
    {
        const char *what;
        agentdata__ObjectSelector selector;
        DS::values type;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"two containers times three specs",
         Selector("/srv/", {Spec("*.a"), Spec("*.b"), Spec("*.c")}, {Spec("x*"), Spec("y*")}), DS::LOCAL_FILE,
         {"/srv/x*/*.a", "/srv/x*/*.b", "/srv/x*/*.c", "/srv/y*/*.a", "/srv/y*/*.b", "/srv/y*/*.c"}},
        {"containers, recursive", Selector("/srv/", {Spec("f")}, {Spec("x*")}, true), DS::LOCAL_FILE,
         {"/srv/x*/**/f"}},
        {"containers without specs", Selector("/srv/", {}, {Spec("x*"), Spec("y*")}), DS::UNC_FILE,
         {"/srv/x*/", "/srv/y*/"}},
        {"Exchange VSS containers", Selector("/", {Spec("DB1")}, {Spec("S*")}, true), DS::EXCHANGE_VSS,
         {"/**/S*/DB1"}},
        {"Exchange VSS: a container below the marker already, recursive",
         Selector("/", {Spec("DB1")}, {Spec("/**/EX*")}, true), DS::EXCHANGE_VSS, {"/**/EX*/**/DB1"}},
        {"vSphere groups are encoded without a start location too",
         Selector("", {Spec("Prod/Web", OT::VSPHERE_GROUP, "Prod/Web"), Spec("vm-1;x", OT::VSPHERE_VM)}),
         DS::VSPHERE, {"Prod%2FWeb", "vm-1;x"}},
        {"the start location *", Selector("*", {Spec("*.doc")}), DS::LOCAL_FILE, {"*:*.doc"}},
        {"the start location *, recursive", Selector("*", {Spec("*.doc")}, {}, true), DS::LOCAL_FILE,
         {"*:/**/*.doc"}},
        {"empty start location: names alone",
         Selector("", {Spec("DS-1", OT::DATASETID), Spec("plain"), Spec("DS-2", OT::DATASETID)}), DS::UNC_FILE,
         {"<#DS-1>", "plain", "<#DS-2>"}},
        {"VMware host names are encoded",
         Selector("/$VM30$/", {Spec("esx:1/a%b;c", OT::VMWARE_HOST), Spec("vm:1")}), DS::VMWARE,
         {"/$VM30$/esx%3A1%2Fa%25b%3Bc", "/$VM30$/vm:1"}},
        {"vSphere: a start location ending in a backslash",
         Selector("/$VSPHERE$/dc1\\", {Spec("vm-1;a", OT::VSPHERE_VM), Spec("x", OT::VSPHERE_GROUP, "G;1")}),
         DS::VSPHERE, {"/$VSPHERE$/dc1/vm-1;a", "/$VSPHERE$/dc1/G%3B1"}},
        {"SQL names alone for every base", Selector("/s/", {Spec("db1"), Spec("db2")}, {Spec("i*"), Spec("j*")}),
         DS::SQL_2012, {"db1", "db2", "db1", "db2"}},
        {"volume images without specs", Selector("/dev/", {}), DS::VOLUMEIMAGE, {"/dev/"}},
    };
    // SQL 2012 repeats its bare names for each of the two bases, and a volume image without specs
    // gives its base alone.
    for (const Case &c : cases)
        EXPECT_EQ(c.selector.selectors(c.type), c.want) << c.what;
}

// An empty start location needs specs and no containers; either failure throws the int -300 before
// the type is looked at, so every type gives the same code.
TEST(SelectionStrings, InvalidSelectorsThrowMinus300)
{
    const agentdata__ObjectSelector noSpecs = Selector("", {});
    const agentdata__ObjectSelector containers = Selector("", {Spec("f")}, {Spec("d*")});
    for (const agentdata__ObjectSelector *selector : {&noSpecs, &containers})
    {
        for (DS::values type : {DS::LOCAL_FILE, DS::VSPHERE, DS::SQL_2012})
        {
            try
            {
                selector->selectors(type);
                ADD_FAILURE() << "no exception";
            }
            catch (int code)
            {
                EXPECT_EQ(code, -300);
            }
        }
    }
    // The throw from the second selector passes through to_selectors, so the strings of the first
    // are never returned.
    const std::vector<agentdata__ObjectSelector> list = {Selector("/a/", {Spec("f")}), containers};
    EXPECT_THROW(agentdata__ObjectSelector::to_selectors(list, DS::LOCAL_FILE), int);
}

// Appends each selector's strings in list order; an empty list gives no strings.
TEST(SelectionStrings, ToSelectorsGoesSelectorBySelector)
{
    EXPECT_TRUE(agentdata__ObjectSelector::to_selectors({}, DS::LOCAL_FILE).empty());
    // Mixes a built selector, a bare dataset id and a selector read from a recursive string.
    const std::vector<agentdata__ObjectSelector> list = {
        Selector("/a/", {Spec("1"), Spec("2")}),
        Selector("", {Spec("DS", OT::DATASETID)}),
        agentdata__ObjectSelector("/b/**/3", DS::LOCAL_FILE),
    };
    EXPECT_EQ(agentdata__ObjectSelector::to_selectors(list, DS::LOCAL_FILE),
              (std::vector<std::string>{"/a/1", "/a/2", "<#DS>", "/b/**/3"}));
}

// init, fillDisplayLocation and selectors each open a traced scope; init calls
// fillDisplayLocation, so its pair nests inside init's.
TEST(SelectionStrings, EntryAndExitTraces)
{
    tracetest::TraceCapture capture;
    csl::QVTrace::Enable(csl::tZOZE, true);
    csl::QVTrace::Enable(csl::tENTER, true);
    csl::QVTrace::Enable(csl::tEXIT, true);
    agentdata__ObjectSelector selector("/a/b", DS::LOCAL_FILE);
    selector.selectors(DS::LOCAL_FILE);
    std::vector<std::string> lines;
    // Any other category is labelled "? ", so such a line fails the match below.
    for (const auto &[category, line] : capture.lines)
        lines.push_back(std::string(category == csl::tENTER ? "enter " : category == csl::tEXIT ? "exit " : "? ") +
                        line);
    const std::vector<std::string> want = {"enter > init", "enter > fillDisplayLocation", "exit < fillDisplayLocation",
                                           "exit < init", "enter > selectors", "exit < selectors"};
    // The count is checked first so the loop indexes within both vectors.
    ASSERT_EQ(lines.size(), want.size());
    // Each line holds more than the scope name, so only containment is checked.
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NE(lines[i].find(want[i]), std::string::npos) << lines[i];
}

}  // namespace
