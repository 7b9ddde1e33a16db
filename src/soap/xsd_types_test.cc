/*
 * Round-trip and table tests for the shared XML Schema types: booleans, strings, the 64-bit
 * unsignedInt, the type registry's instantiate and delete hooks, and the hand-written copy, resize
 * and init members of xsd__base64Binary. Each test builds a soap_test::Context and reads or writes
 * one element named "v" through the generated soap_in_/soap_out_ functions. Read cases check both
 * the error code and what the value holds afterwards. Write cases compare the bare element that
 * WriteElement returns.
 */
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "soap/xml_test_io.h"
#include "typeH.h"

namespace {

using soap_test::Context;
using soap_test::kXmlns;

// Builds element "v" carrying the xsi and xsd namespace declarations, so xsi:type and xsi:nil
// attributes in attrs resolve. empty_tag gives "<v .../>", which a reader can tell apart from "<v
// ...></v>".
std::string Elem(const std::string &attrs, const std::string &content, bool empty_tag = false)
{
    if (empty_tag)
        return "<v" + std::string(kXmlns) + attrs + "/>";
    return "<v" + std::string(kXmlns) + attrs + ">" + content + "</v>";
}

TEST(XsdBoolean, ReadTable)
{
    const struct
    {
        std::string xml;
        int error;
        bool value;
    } cases[] = {
        {Elem("", "true"), SOAP_OK, true},
        {Elem("", "false"), SOAP_OK, false},
        {Elem("", "1"), SOAP_OK, true},
        {Elem("", "0"), SOAP_OK, false},
        {Elem("", "yes"), SOAP_TYPE, false},
        {Elem("", "2"), SOAP_TYPE, false},
        {Elem("", "-1"), SOAP_TYPE, false},
        {Elem("", ""), SOAP_EMPTY, false},
        {Elem("", "", true), SOAP_EMPTY, false},
        {Elem(" xsi:type=\"xsd:string\"", "true"), SOAP_TYPE, false},
        {Elem(" xsi:type=\"xsd:boolean\"", "true"), SOAP_OK, true},
    };
    // Each case gets a fresh context, so an error left by one case cannot carry into the next.
    for (const auto &c : cases)
    {
        Context t;
        // Starts as the opposite of the expected value, so a read that stores nothing cannot pass
        // by accident.
        bool v = !c.value;
        const int err = t.Read(c.xml, [&](struct soap *s) { soap_in_xsd__boolean(s, "v", &v, "xsd:boolean"); });
        EXPECT_EQ(c.error, err) << c.xml;
        if (c.error == SOAP_OK)
        {
            EXPECT_EQ(c.value, v) << c.xml;
        }
    }
}

TEST(XsdBoolean, WritesWords)
{
    Context t;
    const bool yes = true, no = false;
    EXPECT_EQ("<v>true</v>", t.WriteElement([&](struct soap *s) { soap_out_xsd__boolean(s, "v", -1, &yes, "xsd:boolean"); }));
    EXPECT_EQ("<v>false</v>", t.WriteElement([&](struct soap *s) { soap_out_xsd__boolean(s, "v", -1, &no, "xsd:boolean"); }));
}

TEST(XsdString, ReadTable)
{
    const struct
    {
        std::string xml;
        std::string expect;
    } cases[] = {
        {Elem("", "", true), "old"},                              // empty-element tag: unchanged
        {Elem(" xsi:nil=\"true\"", "", true), ""},                // nil: emptied
        {Elem("", ""), ""},                                       // start and end tag: empty
        {Elem("", " a &amp; b\n"), " a & b\n"},                   // no folding
        {Elem(" xsi:type=\"xsd:int\"", "12x"), "12x"},            // xsi:type ignored
        {Elem("", "Grüße 日本"), "Grüße 日本"},
    };
    for (const auto &c : cases)
    {
        Context t;
        // "old" tells the empty-element tag, which leaves the string as it was, apart from the
        // start-and-end pair, which empties it.
        std::string v = "old";
        EXPECT_EQ(SOAP_OK, t.Read(c.xml, [&](struct soap *s) { soap_in_xsd__string(s, "v", &v, "xsd:string"); }))
            << c.xml;
        EXPECT_EQ(c.expect, v) << c.xml;
    }
}

// An empty string is written as "<v/>". Markup characters are escaped, so "a<b" becomes "a&lt;b".
TEST(XsdString, WritesEmptyAsEmptyElement)
{
    Context t;
    const std::string empty, text = "a<b";
    EXPECT_EQ("<v/>", t.WriteElement([&](struct soap *s) { soap_out_xsd__string(s, "v", -1, &empty, "xsd:string"); }));
    EXPECT_EQ("<v>a&lt;b</v>", t.WriteElement([&](struct soap *s) { soap_out_xsd__string(s, "v", -1, &text, "xsd:string"); }));
}

TEST(XsdUnsignedInt, HoldsSixtyFourBits)
{
    Context t;
    // 4294967296 is 2^32, one past the largest 32-bit value, so it survives only because the
    // typedef is unsigned long.
    const xsd__unsignedInt big = 4294967296UL;
    const std::string xml =
        t.WriteElement([&](struct soap *s) { soap_out_xsd__unsignedInt(s, "v", -1, &big, "xsd:unsignedInt"); });
    EXPECT_EQ("<v>4294967296</v>", xml);
    xsd__unsignedInt back = 0;
    EXPECT_EQ(SOAP_OK, t.Read(xml, [&](struct soap *s) { soap_in_xsd__unsignedInt(s, "v", &back, "xsd:unsignedInt"); }));
    EXPECT_EQ(big, back);
}

TEST(TypeRegistry, InstantiateAndDelete)
{
    Context t;
    size_t size = 0;
    // The xsd__string typedef resolves to std::string, so the object is listed in clist under
    // SOAP_TYPE_std__string and size reports sizeof(std::string).
    auto *str = static_cast<std::string *>(type_instantiate(t.ctx, SOAP_TYPE_xsd__string, nullptr, nullptr, &size));
    ASSERT_NE(nullptr, str);
    EXPECT_TRUE(str->empty());
    EXPECT_EQ(sizeof(std::string), size);
    ASSERT_NE(nullptr, t.ctx->clist);
    EXPECT_EQ(SOAP_TYPE_std__string, t.ctx->clist->type);

    auto *blob = static_cast<xsd__base64Binary *>(
        type_instantiate(t.ctx, SOAP_TYPE_xsd__base64Binary, nullptr, nullptr, nullptr));
    ASSERT_NE(nullptr, blob);
    EXPECT_EQ(t.ctx, blob->soap);
    // xsd__int is not allocatable here: the result is null and ctx->error stays SOAP_OK.
    EXPECT_EQ(nullptr, type_instantiate(t.ctx, SOAP_TYPE_xsd__int, nullptr, nullptr, nullptr));
    EXPECT_EQ(SOAP_OK, t.ctx->error);

    // An entry with no pointer is accepted as deleted. An entry of a type the module does not own
    // gives SOAP_ERR.
    soap_clist empty_entry{};
    empty_entry.type = SOAP_TYPE_xsd__base64Binary;
    EXPECT_EQ(SOAP_OK, type_fdelete(t.ctx, &empty_entry));
    int dummy = 0;
    soap_clist foreign{};
    foreign.type = SOAP_TYPE_xsd__int;  // not allocatable in this module
    foreign.ptr = &dummy;
    EXPECT_EQ(SOAP_ERR, type_fdelete(t.ctx, &foreign));
}

TEST(Base64Blob, ResizeAndInit)
{
    Context t;
    xsd__base64Binary b(t.ctx, 0);
    b.resize(16);
    EXPECT_EQ(16, b.size());
    EXPECT_NE(nullptr, b.location());
    b.resize(0);
    EXPECT_EQ(0, b.size());
    EXPECT_EQ(nullptr, b.location());

    // Without a context, resize allocates nothing, so the size stays 0.
    xsd__base64Binary lone;
    lone.resize(16);
    EXPECT_EQ(0, lone.size());
    EXPECT_EQ(nullptr, lone.location());

    b.resize(2);
    const xsd__base64Binary *null_source = nullptr;
    // A null source throws before anything is released, so the two bytes from resize(2) are still
    // there.
    try
    {
        b.init(null_source);
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument &e)
    {
        EXPECT_STREQ("Null pointer parameter passed to init", e.what());
    }
    EXPECT_EQ(2, b.size());
}

TEST(Base64Blob, Assignment)
{
    Context t;
    xsd__base64Binary src(t.ctx, 3);
    std::memcpy(src.location(), "abc", 3);

    // dst has no context, so assignment takes src's context through soap_default and then copies
    // into a buffer of its own.
    xsd__base64Binary dst;
    dst = src;
    EXPECT_EQ(t.ctx, dst.soap);
    ASSERT_EQ(3, dst.size());
    EXPECT_NE(src.location(), dst.location());
    EXPECT_EQ(0, std::memcmp("abc", dst.location(), 3));

    xsd__base64Binary copy(t.ctx, src);
    EXPECT_EQ(0, std::memcmp("abc", copy.location(), 3));

    // Self-assignment and assignment from a blob that shares the buffer must
    // neither read bytes that resize has just released nor release the
    // buffer the source still refers to.
    unsigned char *before = src.location();
    const xsd__base64Binary &self = src;  // through a reference: no self-assign warning
    src = self;
    EXPECT_EQ(before, src.location());
    EXPECT_EQ(0, std::memcmp("abc", src.location(), 3));
    // alias points into src's buffer. init must notice the overlap, drop the pointer without
    // releasing it, and copy from the old bytes into a new buffer.
    xsd__base64Binary alias(t.ctx, 0);
    alias.__ptr = src.__ptr;
    alias.__size = src.__size;
    src = alias;
    ASSERT_EQ(3, src.size());
    EXPECT_EQ(0, std::memcmp("abc", src.location(), 3));
    EXPECT_EQ(0, std::memcmp("abc", alias.location(), 3));
    // The copy constructor shares src's pointer. Assigning back then takes the overlap path and
    // gives shared a distinct buffer.
    xsd__base64Binary shared(src);
    shared = src;
    EXPECT_NE(src.location(), shared.location());
    EXPECT_EQ(0, std::memcmp("abc", src.location(), 3));

    // Neither side has a context: the bytes are referred to, not dropped.
    unsigned char outside[3] = {'x', 'y', 'z'};
    // Neither a nor b has a context, so b refers to outside itself. resize(0) then leaves it
    // empty.
    xsd__base64Binary a, b;
    a.__ptr = outside;
    a.__size = 3;
    b = a;
    EXPECT_EQ(3, b.size());
    EXPECT_EQ(outside, b.location());
    b.resize(0);
    EXPECT_EQ(nullptr, b.location());
}

TEST(Base64Blob, RoundTrip)
{
    Context t;
    xsd__base64Binary empty(t.ctx, 0), bytes(t.ctx, 5);
    // The five bytes include 0x00 and 0xff, so the base64 encoding and decoding of the edge bytes
    // are both exercised.
    std::memcpy(bytes.location(), "\x00\x01\xfe\xff\x7f", 5);
    for (const xsd__base64Binary *b : {&empty, &bytes})
    {
        const std::string xml = t.Write([&](struct soap *s) { b->soap_out(s, "v", -1, "xsd:base64Binary"); });
        xsd__base64Binary back;
        ASSERT_EQ(SOAP_OK, t.Read(xml, [&](struct soap *s) { back.soap_in(s, "v", "xsd:base64Binary"); })) << xml;
        EXPECT_EQ(t.ctx, back.soap);
        ASSERT_EQ(b->size(), back.size()) << xml;
        if (b->size())
        {
            EXPECT_EQ(0, std::memcmp(b->location(), back.location(), 5));
        }
    }
    // An empty blob is written as a start and end tag, not as "<v/>" like an empty string.
    EXPECT_EQ("<v></v>", t.WriteElement([&](struct soap *s) { empty.soap_out(s, "v", -1, "xsd:base64Binary"); }));

    xsd__base64Binary wrong;
    // An xsi:type that names another type is rejected with SOAP_TYPE even though the text is valid
    // base64.
    EXPECT_EQ(SOAP_TYPE, t.Read(Elem(" xsi:type=\"xsd:int\"", "AAE="), [&](struct soap *s) {
        wrong.soap_in(s, "v", "xsd:base64Binary");
    }));
}

}  // namespace
