/*
 * Checks expand_selectors against a table of cases, each run on a fresh object. A mode, folders,
 * extension names and standard selection strings go in, and the exact ordered output is compared.
 * The cases cover every mode, a file folder that must be skipped, a folder of unknown type and an
 * empty extension list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataH.h"

namespace {

using Mode = DatasetSelectionMode::values;
using Strings = std::vector<std::string>;

agentdata__DatasetFolder Folder(const char *location, ObjectType::values type)
{
    agentdata__DatasetFolder f;
    f.location = location;
    f.typeValue = type;
    return f;
}

// Every extension is typed FILE, though expand_selectors reads only its name.
agentdata__ObjectSpec Extension(const char *name)
{
    agentdata__ObjectSpec s;
    s.name = name;
    s.typeValue = ObjectType::FILE;
    return s;
}

TEST(DatasetSelections, ExpandSelectors)
{
    struct Case
    {
        const char *name;
        Mode mode;
        std::vector<agentdata__DatasetFolder> folders;
        Strings extensions;
        Strings standard;
        Strings expected;
    };
    // One directory and one file, so only /home yields combinatorial strings.
    const std::vector<agentdata__DatasetFolder> mixed = {Folder("/home", ObjectType::DIRECTORY),
                                                         Folder("/etc/passwd", ObjectType::FILE)};
    const std::vector<Case> cases = {
        {"combinatorial: every extension below the directory folders", DatasetSelectionMode::COMBINATORIAL, mixed,
         {"*.doc", "*.txt"}, {"/b/**/3"}, {"/home/**/*.doc", "/home/**/*.txt"}},
        {"a folder of unknown type counts as a directory", DatasetSelectionMode::COMBINATORIAL,
         {Folder("/srv/", ObjectType::unknown_value)}, {"*"}, {}, {"/srv/**/*"}},
        {"no extensions, nothing", DatasetSelectionMode::COMBINATORIAL, mixed, {}, {}, {}},
        {"full without folders: the standard strings", DatasetSelectionMode::FULL, {}, {"*.doc"}, {"/b/**/3", "/a/1"},
         {"/b/**/3", "/a/1"}},
        {"full: combinatorial first", DatasetSelectionMode::FULL, mixed, {"*.doc"}, {"/a/1"},
         {"/home/**/*.doc", "/a/1"}},
        {"standard leaves the folders out", DatasetSelectionMode::STANDARD, mixed, {"*.doc"}, {"/a/1"}, {"/a/1"}},
        {"none", DatasetSelectionMode::NONE, mixed, {"*.doc"}, {"/a/1"}, {}},
        {"unset (unknown) mode", DatasetSelectionMode::unknown_value, mixed, {"*.doc"}, {"/a/1"}, {}},
    };
    for (const Case &c : cases)
    {
        agentdata__DatasetSelections selections;
        // A fresh object starts with the unset mode, the same value the last case sets explicitly.
        EXPECT_EQ(selections.selectionModeValue, DatasetSelectionMode::unknown_value);
        selections.selectionModeValue = c.mode;
        selections.folders = c.folders;
        for (const std::string &e : c.extensions)
            selections.extensions.push_back(Extension(e.c_str()));
        // Each standard string becomes a LOCAL_FILE selector, the same source type that
        // expand_selectors converts with.
        for (const std::string &s : c.standard)
            selections.standardSelections.emplace_back(s, DataSourceType::LOCAL_FILE);
        // Seeded with a stray string, so each case also proves that out is cleared.
        Strings out = {"left over"};
        selections.expand_selectors(out);
        // The case name is printed with a failure to show which row broke.
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

}  // namespace
