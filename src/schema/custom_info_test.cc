// Custom-information carriers: copies, comparisons and the text form of pair
// lists and named lists.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "dataH.h"
#include "schema/data_stream.h"
#include "schema/data_test_support.h"

namespace {

using schema_test::Context;

// The second entry has non-ASCII bytes and a set localizeValue, so a round trip checks the bytes
// and the flag together.
agentdata__PairList TwoPairs(struct soap *ctx)
{
    agentdata__PairList list;
    list.soap_default(ctx);
    list.entries.emplace_back("MailOnError", "Yes");
    list.entries.emplace_back("Lang", "d\xc3\xa9j\xc3\xa0");  // UTF-8 kept as it is
    list.entries.back().localizeValue = true;
    return list;
}

TEST(CustomInfo, UnsetTypeIsWrittenUnknownAndReadsBackUnset)
{
    // No type is given, so the write must emit objectId as "UNKNOWN".
    Context c;
    agentdata__CustomObject object;
    object.soap_default(c.ctx);
    object.xmlObject = "<a/>";
    const std::string xml = schema_test::Write(c.ctx, object);
    EXPECT_NE(xml.find("objectId=\"UNKNOWN\""), std::string::npos) << xml;

    agentdata__CustomObject back;
    back.soap_default(c.ctx);
    // The value is seeded with PairList, so the checks below show that the read replaced it rather
    // than leaving it alone.
    back.objectIdValue = CustomObjectTypes::PairList;
    std::istringstream in(xml);
    // The input stream is attached only for this read and detached afterwards, so the context
    // never keeps a pointer to the local stream.
    c.ctx->is = &in;
    ASSERT_EQ(soap_begin_recv(c.ctx), SOAP_OK);
    ASSERT_NE(back.soap_get(c.ctx, nullptr, nullptr), nullptr);
    c.ctx->is = nullptr;
    // These are the typed values that the read gives for the written texts, in place of the seeded
    // ones.
    EXPECT_EQ(static_cast<int>(back.objectIdValue), 20);
    EXPECT_EQ(static_cast<int>(back.binaryFormatValue), 2);
    EXPECT_EQ(back.xmlObject, "<a/>");
}

TEST(CustomInfo, BinaryConstructorSharesWithoutContextAndCopiesWithOne)
{
    Context source;
    xsd__base64Binary blob(source.ctx, 3);
    std::memcpy(blob.__ptr, "abc", 3);

    // Built without a context: the blob's pointer and context are taken over, and the object's own
    // soap stays null.
    agentdata__CustomObject shared(CustomObjectBinaryFormats::X509, blob);
    EXPECT_EQ(shared.objectIdValue, CustomObjectTypes::xsd__base64Binary);
    EXPECT_EQ(shared.binaryFormatValue, CustomObjectBinaryFormats::X509);
    EXPECT_EQ(shared.soap, nullptr);
    EXPECT_EQ(shared.binaryObject.__ptr, blob.__ptr);
    EXPECT_EQ(shared.binaryObject.soap, source.ctx);

    Context own;
    agentdata__CustomObject copied(own.ctx, CustomObjectBinaryFormats::X509, blob);
    EXPECT_EQ(copied.soap, own.ctx);
    ASSERT_EQ(copied.binaryObject.__size, 3);
    EXPECT_NE(copied.binaryObject.__ptr, blob.__ptr);

    // Changing the source byte shows through the shared object but not through the copy made in
    // own's context.
    blob.__ptr[0] = 'z';
    EXPECT_EQ(shared.binaryObject.__ptr[0], 'z');
    EXPECT_EQ(copied.binaryObject.__ptr[0], 'a');
}

TEST(CustomInfo, CopiesIntoAContextOutliveTheSourceContext)
{
    // The targets are declared outside the inner scope, so the source context is destroyed before
    // any check runs.
    Context target;
    agentdata__CustomObject object;
    agentdata__Pair pair;
    agentdata__NamedList named;
    {
        Context source;
        xsd__base64Binary blob(source.ctx, 4);
        std::memcpy(blob.__ptr, "key!", 4);
        agentdata__CustomObject original(source.ctx, CustomObjectBinaryFormats::X509, blob);
        object = agentdata__CustomObject(target.ctx, original);

        agentdata__Pair p(source.ctx, agentdata__Pair("a", "b"));
        pair = agentdata__Pair(target.ctx, p);

        agentdata__NamedList n(source.ctx, "disks", true);
        n.push_back("sda");
        named = agentdata__NamedList(target.ctx, n);
    }
    ASSERT_EQ(object.binaryObject.__size, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(object.binaryObject.__ptr), 4), "key!");
    EXPECT_EQ(object.objectIdValue, CustomObjectTypes::xsd__base64Binary);
    EXPECT_EQ(pair, agentdata__Pair("a", "b"));
    EXPECT_EQ(named.field, "disks");
    EXPECT_TRUE(named.localizeField);
    EXPECT_EQ(named.values, std::vector<std::string>{"sda"});
}

TEST(CustomInfo, EqualityAndSelfAssignment)
{
    agentdata__Pair a("x", "1");
    agentdata__Pair b("x", "1");
    EXPECT_EQ(a, b);
    b.localizeValue = true;
    EXPECT_FALSE(a == b);
    b = a;
    EXPECT_EQ(a, b);

    Context c;
    // Assigning through a reference takes the self-assignment path without a self-assign warning.
    agentdata__Pair &pa = a;
    a = pa;
    EXPECT_EQ(a, agentdata__Pair("x", "1"));

    agentdata__CustomObject object(c.ctx, CustomObjectTypes::PairList, "<PairList/>");
    // The blob is assigned in c.ctx, so self-assignment must leave its two bytes in place.
    object.binaryObject = xsd__base64Binary(c.ctx, 2);
    std::memcpy(object.binaryObject.__ptr, "hi", 2);
    agentdata__CustomObject &po = object;
    object = po;
    EXPECT_EQ(object.objectIdValue, CustomObjectTypes::PairList);
    EXPECT_EQ(object.xmlObject, "<PairList/>");
    ASSERT_EQ(object.binaryObject.__size, 2);
    EXPECT_EQ(std::memcmp(object.binaryObject.__ptr, "hi", 2), 0);

    agentdata__NamedList named(c.ctx, SystemInfoProperties::MaximumJobCount);
    EXPECT_EQ(named.field, "MaximumJobCount");
    EXPECT_TRUE(named.localizeField);
    EXPECT_TRUE(named.localizeValues);
    EXPECT_TRUE(named == std::string("MaximumJobCount"));
    named.push_back("8");
    agentdata__NamedList &pn = named;
    named = pn;
    EXPECT_EQ(named.values, std::vector<std::string>{"8"});
    // The plain copy constructor keeps the source's context, and equality ignores it.
    agentdata__NamedList other(named);
    EXPECT_EQ(other.soap, c.ctx);
    EXPECT_EQ(other, named);
    other.values.push_back("9");
    EXPECT_FALSE(other == named);
}

TEST(CustomInfo, PairListTextFormRoundTripsOnlyIntoAContext)
{
    Context c;
    // A non-default output mode is set, so the next checks show that the writer restores it and
    // detaches its stream.
    c.ctx->omode = SOAP_IO_FLUSH;
    const agentdata__PairList list = TwoPairs(c.ctx);
    std::ostringstream out;
    out << list;
    const std::string xml = out.str();
    EXPECT_NE(xml.find("<PairList"), std::string::npos) << xml;
    EXPECT_EQ(c.ctx->omode, SOAP_IO_FLUSH);
    EXPECT_EQ(c.ctx->os, nullptr);

    Context r;
    agentdata__PairList back;
    back.soap_default(r.ctx);
    std::istringstream in(xml);
    in >> back;
    EXPECT_EQ(r.ctx->is, nullptr);
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[0], list.entries[0]);
    EXPECT_EQ(back.entries[1], list.entries[1]);

    // A list with no soap_default has no context: reading leaves it empty and writing produces
    // nothing.
    agentdata__PairList detached;
    std::istringstream again(xml);
    again >> detached;
    EXPECT_TRUE(detached.entries.empty());
    std::ostringstream none;
    none << detached;
    EXPECT_TRUE(none.str().empty());
}

TEST(CustomInfo, NamedListTextFormRoundTrips)
{
    Context c;
    agentdata__NamedList list(c.ctx, "volumes", true);
    list.push_back("/");
    list.push_back("/home");
    std::ostringstream out;
    out << list;
    EXPECT_NE(out.str().find("<NamedList"), std::string::npos) << out.str();
    // ASCII text reads the same as the lists written before items were
    // written as UTF-8.
    std::ostringstream plain;
    // For ASCII-only items, the plain tree mode and the UTF-8 mode must give identical text.
    data_stream::write(plain, list, "NamedList", data_stream::kTree);
    EXPECT_EQ(out.str(), plain.str());

    agentdata__NamedList back(c.ctx);
    std::istringstream in(out.str());
    in >> back;
    EXPECT_EQ(back, list);
}

// Datastore names and the like: characters of two, three and four bytes.
TEST(CustomInfo, NamedListKeepsNonAsciiItems)
{
    Context c;
    // The field itself is non-ASCII and not localised, so the field and the flag are checked
    // through the round trip too.
    agentdata__NamedList list(c.ctx, "datastores\xC3\xA9", false);
    list.push_back("datastore-\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
    list.push_back("\xF0\x9D\x84\x9E\xE6\x97\xA5");
    std::ostringstream out;
    out << list;
    // The four-byte and three-byte characters must appear unchanged between the element's tags.
    EXPECT_NE(out.str().find(">\xF0\x9D\x84\x9E\xE6\x97\xA5<"), std::string::npos) << out.str();

    agentdata__NamedList back(c.ctx);
    std::istringstream in(out.str());
    in >> back;
    EXPECT_EQ(back, list);
}

TEST(CustomInfo, TextThatIsNoElementLeavesTheListAsTheReaderLeftIt)
{
    // The inputs are empty text, text that is not XML, and an element that is never closed; each
    // must leave the list empty and set an error on the context.
    for (const char *text : {"", "not xml", "<PairList><agentdata:entries>"})
    {
        Context c;
        agentdata__PairList list;
        list.soap_default(c.ctx);
        std::istringstream in(text);
        in >> list;
        EXPECT_TRUE(list.entries.empty()) << text;
        EXPECT_NE(c.ctx->error, SOAP_OK) << text;
    }
}

}  // namespace
