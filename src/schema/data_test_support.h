/*
 * Gives the data module's tests one gSOAP context per test, plus helpers that write and read
 * objects through string streams, scan tags, and check whether documents are well-formed. Context
 * owns the gSOAP context, with the agentdata namespaces and reader limits applied. Each write or
 * read helper points ctx->os or ctx->is at a local stream for one call and then clears it. Tags
 * does a light scan of the document's tags, and PathAt, Strip and ExpectSameXml use it to find the
 * element where two documents differ or to remove elements. Documents gathers many documents so
 * that one xmllint run can check them all.
 */
#pragma once
// Helpers of the data module's tests: a context that speaks the agentdata
// namespace, and writing and reading through in-memory streams.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "dataH.h"
#include "schema/data_namespaces.h"
#include "schema/data_write.h"
#include "soap/reader_limits.h"

namespace schema_test {

inline Namespace *const kNamespaces = data_namespaces::kTable;

struct Context
{
    struct soap *ctx;
    // The default SOAP_XML_TREE mode is used unless a test asks for another. The namespace table
    // is set first, and then the reader limits are applied.
    explicit Context(int mode = SOAP_XML_TREE)
    {
        ctx = soap_new1(mode);
        soap_set_namespaces(ctx, kNamespaces);
        soap_limits::apply(ctx);
    }
    // The calls must come in this gSOAP order: managed objects are deleted, then temporary data is
    // freed, then the context is released.
    ~Context()
    {
        soap_destroy(ctx);
        soap_end(ctx);
        soap_free(ctx);
    }
    // Copying is deleted because each copy's destructor would free the same context a second time.
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;
};

template <class T>
std::string Write(struct soap *ctx, const T &obj)
{
    std::ostringstream out;
    ctx->os = &out;
    EXPECT_EQ(soap_begin_send(ctx), SOAP_OK);
    EXPECT_EQ(data_write::put(ctx, obj, "root"), SOAP_OK);
    EXPECT_EQ(soap_end_send(ctx), SOAP_OK);
    // This pointer is cleared so the context does not keep pointing at the local stream after it
    // is destroyed.
    ctx->os = nullptr;
    return out.str();
}

// The body returns a gSOAP error code. The <w> wrapper lets the body write a fragment rather than
// a whole document.
template <class F>
std::string WriteWrapped(struct soap *ctx, F body)
{
    std::ostringstream out;
    ctx->os = &out;
    EXPECT_EQ(soap_begin_send(ctx), SOAP_OK);
    EXPECT_EQ(soap_element_begin_out(ctx, "w", 0, nullptr), SOAP_OK);
    EXPECT_EQ(body(), SOAP_OK);
    EXPECT_EQ(soap_element_end_out(ctx, "w"), SOAP_OK);
    EXPECT_EQ(soap_end_send(ctx), SOAP_OK);
    ctx->os = nullptr;
    return out.str();
}

template <class F>
void ReadWrapped(struct soap *ctx, const std::string &xml, F body)
{
    std::istringstream in(xml);
    ctx->is = &in;
    EXPECT_EQ(soap_begin_recv(ctx), SOAP_OK);
    EXPECT_EQ(soap_element_begin_in(ctx, "w", 0, nullptr), SOAP_OK);
    // When the body returns false, the message shows the context's error code.
    EXPECT_TRUE(body()) << ctx->error;
    EXPECT_EQ(soap_element_end_in(ctx, "w"), SOAP_OK);
    EXPECT_EQ(soap_end_recv(ctx), SOAP_OK);
    ctx->is = nullptr;
}

template <class T>
void ResetItems(struct soap *ctx, std::vector<T> &items)
{
    // Only class types other than std::string have soap_default, so scalars and strings are left
    // as they are.
    if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string>)
        for (T &item : items)
            item.soap_default(ctx);
    else
        (void)ctx;
}

struct Tag
{
    // begin is the offset of '<' and end is one past the matching '>'.
    size_t begin, end;  // the tag's text
    std::string name;
    bool closing, empty;
};

// The tags of a document that gSOAP or the sample generator wrote.
inline std::vector<Tag> Tags(const std::string &xml)
{
    std::vector<Tag> tags;
    // The check i + 1 < size keeps the read of xml[i + 1] in range.
    for (size_t i = xml.find('<'); i != std::string::npos && i + 1 < xml.size(); i = xml.find('<', i))
    {
        size_t j = i + 1;
        char quote = 0;
        // Quotes are tracked so a '>' inside an attribute value does not end the tag; for example,
        // <a b=">"> ends only at its last '>'.
        for (; j < xml.size() && (quote || xml[j] != '>'); ++j)
            if (quote && xml[j] == quote)
                quote = 0;
            else if (!quote && (xml[j] == '"' || xml[j] == '\''))
                quote = xml[j];
        Tag t{i, j + 1, "", xml[i + 1] == '/', xml[j - 1] == '/'};
        const size_t start = i + (t.closing ? 2 : 1);
        // The name stops at the first space, '/' or '>', and for a closing tag it starts after
        // "</".
        t.name = xml.substr(start, xml.find_first_of(" />", start) - start);
        // Processing instructions such as <?xml ...?> are skipped, but i still moves past them.
        if (xml[i + 1] != '?')
            tags.push_back(t);
        i = j;
    }
    return tags;
}

// The path of the element open at an offset, root first.
inline std::string PathAt(const std::string &xml, size_t offset)
{
    std::vector<std::string> open;
    for (const Tag &t : Tags(xml))
    {
        if (t.begin >= offset)
            break;
        if (t.closing)
        {
            if (!open.empty())
                open.pop_back();
        }
        else
        {
            open.push_back(t.name);
            // A self-closing tag counts as open only if the offset falls inside it. For example,
            // in "<a><b/><c>" at offset 7, <b/> ends at 7 and is popped, and <c> starts at 7 and
            // stops the loop, so the path is "a".
            if (t.empty && t.end <= offset)
                open.pop_back();
        }
    }
    std::string path;
    for (const std::string &name : open)
        path += (path.empty() ? "" : "/") + name;
    return path;
}

// The document without the elements at a path below the root ("version.customFields").
inline std::string Strip(const std::string &xml, const std::string &path)
{
    std::vector<std::string> parts;
    std::string part;
    // Each part gets the "agentdata:" prefix so it can be compared with tag names. The root is not
    // part of the path.
    for (std::stringstream in(path); std::getline(in, part, '.');)
        parts.push_back("agentdata:" + part);
    std::vector<std::pair<size_t, size_t>> cuts;
    std::vector<std::pair<std::string, size_t>> open;
    auto at_path = [&] {
        // open[0] is the root, so a match needs a depth of exactly parts + 1 with every name below
        // the root equal.
        if (open.size() != parts.size() + 1)
            return false;
        for (size_t k = 0; k < parts.size(); ++k)
            if (open[k + 1].first != parts[k])
                return false;
        return true;
    };
    for (const Tag &t : Tags(xml))
    {
        if (!t.closing)
            open.push_back({t.name, t.begin});
        // A self-closing tag is pushed and then checked and popped at once. A cut runs from the
        // start of the opening tag to the end of the closing tag.
        if (t.closing || t.empty)
        {
            if (at_path())
                cuts.push_back({open.back().second, t.end});
            if (!open.empty())
                open.pop_back();
        }
    }
    std::string out = xml;
    // Erasing from the back keeps the offsets of the earlier cuts valid.
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it)
        out.erase(it->first, it->second - it->first);
    return out;
}

// Equal documents, or a failure that names where they part.
inline void ExpectSameXml(const std::string &what, const std::string &want, const std::string &got)
{
    if (want == got)
        return;
    size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at])
        ++at;
    // The message shows up to 40 characters before the first difference and 120 characters in all.
    const size_t from = at > 40 ? at - 40 : 0;
    ADD_FAILURE() << what << ": the documents part in " << PathAt(want, at) << "\n  expected: ..."
                  << want.substr(from, 120) << "\n  got:      ..." << got.substr(from, 120);
}

// Documents to check for well-formedness with one xmllint run.
class Documents
{
public:
    void Add(const std::string &name, const std::string &xml) { docs_.push_back({name, xml}); }

    void ExpectWellFormed()
    {
        // A missing xmllint counts as a failure, not a skipped test.
        if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
        {
            ADD_FAILURE() << "xmllint not found: install libxml2-utils (scripts/install-deps)";
            return;
        }
        std::string dir_template = ::testing::TempDir() + "data_classes_XXXXXX";
        // mkdtemp replaces the XXXXXX in the buffer with a unique name.
        ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
        const std::filesystem::path dir = dir_template;
        for (size_t i = 0; i < docs_.size(); ++i)
            std::ofstream(dir / (std::to_string(i) + ".xml"), std::ios::binary) << docs_[i].second;
        const std::string log = (dir / "xmllint.log").string();
        const int rc =
            std::system(("xmllint --noout '" + dir.string() + "'/*.xml >'" + log + "' 2>&1").c_str());
        std::ifstream in(log);
        const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The check passes only when xmllint exits with 0 and prints nothing.
        EXPECT_TRUE(rc == 0 && output.empty()) << output.substr(0, 2000);
        int named = 0;
        // At most 10 bad documents are named, to keep the output short.
        for (size_t i = 0; i < docs_.size() && named < 10; ++i)
            if (output.find("/" + std::to_string(i) + ".xml:") != std::string::npos)
            {
                ADD_FAILURE() << "not well-formed: " << docs_[i].first.substr(0, 200);
                ++named;
            }
        std::filesystem::remove_all(dir);
    }

private:
    std::vector<std::pair<std::string, std::string>> docs_;
};

// This is a reader taking the context, a target, a tag and a type. ReadNew passes null for all
// three, so the reader makes the object.
template <class T>
using Getter = T *(*)(struct soap *, T *, const char *, const char *);

// Reads a document into an object that the reader creates; null on failure.
template <class T>
T *ReadNew(struct soap *ctx, Getter<T> get, const std::string &xml)
{
    std::istringstream in(xml);
    ctx->is = &in;
    T *obj = nullptr;
    if (soap_begin_recv(ctx) == SOAP_OK)
        obj = get(ctx, nullptr, nullptr, nullptr);
    // The object is dropped if the document does not end cleanly.
    if (obj && soap_end_recv(ctx) != SOAP_OK)
        obj = nullptr;
    ctx->is = nullptr;
    return obj;
}

// Writes a document with the root tag "root": the context's error, and the
// bytes written (up to a failure).
template <class T>
int Put(struct soap *ctx, const T &obj, std::string *xml)
{
    std::ostringstream out;
    ctx->os = &out;
    int rc = soap_begin_send(ctx);
    if (rc == SOAP_OK)
        rc = data_write::put(ctx, obj, "root");
    if (rc == SOAP_OK)
        rc = soap_end_send(ctx);
    ctx->os = nullptr;
    *xml = out.str();
    return rc;
}

template <class T>
std::string WriteOk(struct soap *ctx, const T &obj, const std::string &what)
{
    std::string xml;
    EXPECT_EQ(Put(ctx, obj, &xml), SOAP_OK) << what << ": the write fails";
    return xml;
}

// Reads a SOAP envelope whose body the callback reads (false on failure);
// the context's error.
template <class F>
int ReadEnvelope(struct soap *ctx, const std::string &xml, F body)
{
    std::istringstream in(xml);
    ctx->is = &in;
    int rc = soap_begin_recv(ctx);
    // Each step runs only while rc is still SOAP_OK, so the first error is the one returned.
    if (!rc)
        rc = soap_envelope_begin_in(ctx);
    if (!rc)
        rc = soap_body_begin_in(ctx);
    if (!rc && !body())
        rc = ctx->error;
    if (!rc)
        rc = soap_body_end_in(ctx);
    if (!rc)
        rc = soap_envelope_end_in(ctx);
    if (!rc)
        rc = soap_end_recv(ctx);
    ctx->is = nullptr;
    return rc;
}

inline std::string ReadFile(const std::string &path)
{
    // A missing file gives an empty string because the stream reads nothing.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The document of a class that make_data_samples.py writes at build time.
inline std::string SamplePath(const std::string &cls)
{
    // TEST_BINARY_DIR is a macro that the build defines.
    return std::string(TEST_BINARY_DIR) + "/samples/" + cls + ".xml";
}

}  // namespace schema_test
