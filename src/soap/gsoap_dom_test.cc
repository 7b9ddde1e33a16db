/*
 * Tests the DOM parser context, the sibling iterator and the reader bounds that soap_limits::apply
 * puts on a context: depth, text and message length, attributes, namespaces in scope, declarations
 * and references. Most cases share one path. Parse begins the context, streams text into a
 * soap_dom_element with operator>>, and returns the context's error code. ParserHolder owns the
 * context and tears it down in the order the runtime needs. The guard tests skip the DOM and call
 * soap_test::GuardVerdict or the context's receive hooks directly. They feed the same bytes in
 * pieces of several sizes, and with the plain and the wide scan, so each verdict must not depend
 * on how the input is split.
 */
#include "soap/gsoap_dom.h"


#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "soap/reader_limits.h"
#include "soap/xml_test_io.h"

namespace {

constexpr int kRecordMode = SOAP_C_UTFSTRING | SOAP_DOM_TREE;

// Parses text the way the record parser does; returns the context's error.
int Parse(gsoap_dom::parser &p, const std::string &text, soap_dom_element &root)
{
    // soap_begin resets the per-message state, so one holder can run Parse several times, as
    // MessageLengthBound and DepthBoundHoldsOnSmallStack do.
    soap_begin(&p);
    // The root may be default-constructed without a context; pointing it at p makes operator>>
    // read with p's modes and bounds.
    root.soap = &p;
    std::istringstream in(text);
    in >> root;
    // The error is read from the context, not from the stream, so tests compare gSOAP codes such
    // as SOAP_LEVEL or SOAP_OCCURS.
    return p.error;
}

struct ParserHolder
{
    gsoap_dom::parser *p;
    explicit ParserHolder(int mode) : p(new gsoap_dom::parser(mode)) { soap_begin(p); }
    // Teardown order: the deserialized C++ objects and temporary data go first, then soap_done
    // runs the plug-ins' fdelete, which deletes the guard that parser_init attached, and only then
    // is the context freed.
    ~ParserHolder()
    {
        soap_delete(p, nullptr);
        soap_end(p);
        soap_done(p);
        delete p;
    }
};

// A nameless element is recorded as "" so each position still lines up with one sibling.
std::vector<std::string> Names(soap_dom_element *first)
{
    std::vector<std::string> names;
    for (gsoap_dom::dom_sibling_iterator it(first); !it.last(); it.next())
        names.emplace_back(it.get()->name ? it.get()->name : "");
    return names;
}

// Opening tags first, then closing ones: depth 3 gives <a><a><a></a></a></a>, three levels deep.
std::string Nested(int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s;
}

TEST(GsoapDomParser, ModesAndNamespaceTable)
{
    // The default constructor passes modes 0 and 0 to parser_init.
    gsoap_dom::parser plain;
    EXPECT_EQ(0, plain.imode);
    EXPECT_EQ(0, plain.omode);
    ASSERT_NE(nullptr, plain.namespaces);
    std::vector<std::string> prefixes;
    // The table ends at the row whose id is null, so this gathers exactly the four standard
    // prefixes.
    for (const Namespace *ns = plain.namespaces; ns->id; ++ns)
        prefixes.emplace_back(ns->id);
    EXPECT_EQ((std::vector<std::string>{"SOAP-ENV", "SOAP-ENC", "xsi", "xsd"}), prefixes);

    gsoap_dom::parser record(kRecordMode);
    EXPECT_EQ(kRecordMode, record.imode);
    EXPECT_EQ(kRecordMode, record.omode);
    EXPECT_EQ(soap_limits::kMaxDepth, record.maxlevel);

    // On a live context only the two modes change; the combined mode waits
    // for the next receive or send.
    const soap_mode combined = record.mode;
    // The table is cleared first, so the check below shows parser_init restores it even on a live
    // context.
    record.namespaces = nullptr;
    record.parser_init(SOAP_XML_TREE, SOAP_XML_GRAPH);
    EXPECT_EQ(SOAP_XML_TREE, record.imode);
    EXPECT_EQ(SOAP_XML_GRAPH, record.omode);
    EXPECT_EQ(combined, record.mode);
    EXPECT_EQ(plain.namespaces, record.namespaces);
}

TEST(GsoapDomParser, WalksRecordKeepingUtf8AndTypes)
{
    ParserHolder h(kRecordMode);
    // This is the document element itself, so the iterator's first element is M and it has no
    // following sibling.
    soap_dom_element root;
    const std::string text =
        "<M ID=\"42\" C=\"Grüße\" S=\"I\" T=\"2026-01-02T03:04:05\">"
        "<PS><P T=\"0\">日本語 &amp; €</P><P T=\"2\" xsi:type=\"xsd:int\">7</P><P T=\"6\"/></PS></M>\n";
    ASSERT_EQ(SOAP_OK, Parse(*h.p, text, root));

    gsoap_dom::dom_sibling_iterator top(&root);
    ASSERT_FALSE(top.last());
    soap_dom_element *m = top.get();
    EXPECT_STREQ("M", m->name);

    std::vector<std::pair<std::string, std::string>> atts;
    for (soap_dom_attribute *a = m->atts; a; a = a->next)
        atts.emplace_back(a->name, a->text ? a->text : "");
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                  {"ID", "42"}, {"C", "Grüße"}, {"S", "I"}, {"T", "2026-01-02T03:04:05"}}),
              atts);

    EXPECT_EQ(std::vector<std::string>{"PS"}, Names(m->elts));
    soap_dom_element *ps = m->elts;
    EXPECT_EQ((std::vector<std::string>{"P", "P", "P"}), Names(ps->elts));
    soap_dom_element *p1 = ps->elts;
    // The entity is decoded and the multi-byte characters arrive unchanged, because the mode
    // includes SOAP_C_UTFSTRING.
    EXPECT_STREQ("日本語 & €", p1->text);
    // xsi:type stays an attribute; the content stays text.
    soap_dom_element *p2 = p1->next;
    EXPECT_EQ(nullptr, p2->node);
    EXPECT_STREQ("7", p2->text);
    bool has_type = false;
    for (soap_dom_attribute *a = p2->atts; a; a = a->next)
        has_type = has_type || (a->name && std::string(a->name).find("type") != std::string::npos);
    EXPECT_TRUE(has_type);

    top.next();
    EXPECT_TRUE(top.last());
}

TEST(GsoapDomSiblingIterator, NullAndOrder)
{
    // An iterator over nullptr is at its end from the start; next leaves it there and returns
    // nullptr.
    gsoap_dom::dom_sibling_iterator none(nullptr);
    EXPECT_TRUE(none.last());
    EXPECT_EQ(nullptr, none.get());
    EXPECT_EQ(nullptr, none.next());
    EXPECT_TRUE(none.last());

    ParserHolder h(kRecordMode);
    soap_dom_element root;
    ASSERT_EQ(SOAP_OK, Parse(*h.p, "<r><a/><b/><c/></r>", root));
    gsoap_dom::dom_sibling_iterator it(root.elts), same(root.elts);
    // operator!= compares only the current element, so two iterators started at the same element
    // are equal.
    EXPECT_FALSE(it != same);
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_FALSE(it.last());
        seen.emplace_back(it.get()->name);
        it.next();
    }
    EXPECT_TRUE(it.last());
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), seen);
    EXPECT_TRUE(it != same);
}

// One start tag with COUNT attributes named PREFIX<i> (each a namespace
// declaration when PREFIX is "xmlns:p").
std::string ManyAttributes(unsigned count, const std::string &prefix)
{
    // For example, count 2 and prefix "a" give <M a0="urn:0" a1="urn:1"/>.
    std::string s = "<M";
    for (unsigned i = 0; i < count; ++i)
        s += " " + prefix + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
    return s + "/>";
}

// DEPTH nested elements, each declaring one namespace (a prefix, or the
// default namespace), repeated TIMES side by side.
std::string Declaring(unsigned depth, unsigned times, bool defaults = false)
{
    // For example, depth 2, times 1 gives <M><a xmlns:p0="urn:x"><a xmlns:p1="urn:x"></a></a></M>.
    std::string one;
    for (unsigned i = 0; i < depth; ++i)
        one += defaults ? std::string("<a xmlns=\"urn:x\">") : "<a xmlns:p" + std::to_string(i) + "=\"urn:x\">";
    for (unsigned i = 0; i < depth; ++i)
        one += "</a>";
    std::string s = "<M>";
    for (unsigned i = 0; i < times; ++i)
        s += one;
    return s + "</M>";
}

TEST(GsoapDomParser, AttributesAndNamespacesWithinTheirBounds)
{
    // Cases pair a text with its expected code; each is parsed on a fresh context so no count
    // carries over.
    const struct
    {
        const char *name;
        std::string text;
        int want;
    } cases[] = {
        {"attributes at the bound", ManyAttributes(soap_limits::kMaxAttributes, "a"), SOAP_OK},
        {"attributes past the bound", ManyAttributes(soap_limits::kMaxAttributes + 1, "a"), SOAP_OCCURS},
        {"declarations in one tag", ManyAttributes(soap_limits::kMaxNamespacesInScope + 1, "xmlns:p"), SOAP_OCCURS},
        {"default namespace declarations in scope", Declaring(soap_limits::kMaxNamespacesInScope + 1, 1, true),
         SOAP_OCCURS},
        // "xmlnsX" and values holding "xmlns:" declare nothing.
        {"names that only begin like one", ManyAttributes(soap_limits::kMaxNamespacesInScope + 1, "xmlnsX"), SOAP_OK},
        {"declarations in scope at the bound", Declaring(soap_limits::kMaxNamespacesInScope, 1), SOAP_OK},
        {"declarations in scope past the bound", Declaring(soap_limits::kMaxNamespacesInScope + 1, 1), SOAP_OCCURS},
        // Closed elements take their declarations out of scope.
        {"declarations of closed elements", Declaring(soap_limits::kMaxNamespacesInScope / 2, 8), SOAP_OK},
    };
    for (const auto &c : cases)
    {
        ParserHolder h(kRecordMode);
        // Applying again reuses the guard attached at construction, because Attach returns the one
        // it finds.
        soap_limits::apply(h.p);
        soap_dom_element root;
        EXPECT_EQ(c.want, Parse(*h.p, c.text, root)) << c.name;
    }
}

TEST(GsoapDomParser, GuardGivesTheSameAnswerWhereverTheInputIsSplit)
{
    // Each of these kMaxNamespacesInScope+1 elements is empty, so EndStartTag pushes no declaring
    // entry and the count in scope never grows.
    std::string selfClosing = "<M>";
    for (unsigned i = 0; i <= soap_limits::kMaxNamespacesInScope; ++i)
        selfClosing += "<a xmlns:p=\"urn:x\"/>";
    selfClosing += "</M>";
    // A single attribute whose single-quoted value holds kMaxAttributes+1 name="u>" pairs; the
    // quoted state skips to the closing quote, so none of them count.
    std::string inOneValue = "<M a='";
    for (unsigned i = 0; i <= soap_limits::kMaxAttributes; ++i)
        inOneValue += " xmlns:p" + std::to_string(i) + "=\"u>\"";
    inOneValue += "'/>";
    const struct
    {
        const char *name;
        std::string text;
        int want;
        // 0 leaves references unbounded; the last two cases set a budget so the nested-reference
        // check applies.
        std::uint64_t reference_budget = 0;
    } cases[] = {
        {"markup of every kind",
         "<?xml version=\"1.0\"?><!-- a - b --><M a=\"1\" b = '>' xmlns:c=\"urn:c\" c:d=\"2\"><?pi x?><![CDATA[<x>]]><e/></M>", SOAP_OK},
        {"document type", "<!DOCTYPE M><M/>", SOAP_SYNTAX_ERROR},
        {"entity declaration in a comment", "<M><!-- <!ENTITY e \"x\"> --></M>", SOAP_SYNTAX_ERROR},
        {"document type in character data", "<M><![CDATA[<!DOCTYPE M>]]></M>", SOAP_SYNTAX_ERROR},
        {"attributes at the bound", ManyAttributes(soap_limits::kMaxAttributes, "a"), SOAP_OK},
        {"attributes past the bound", ManyAttributes(soap_limits::kMaxAttributes + 1, "a"), SOAP_OCCURS},
        {"bound passed before a declaration",
         ManyAttributes(soap_limits::kMaxAttributes + 1, "a") + "<!DOCTYPE M>", SOAP_OCCURS},
        {"declarations in scope past the bound", Declaring(soap_limits::kMaxNamespacesInScope + 1, 1), SOAP_OCCURS},
        {"declarations of closed elements", Declaring(soap_limits::kMaxNamespacesInScope / 2, 8), SOAP_OK},
        // Empty elements take no declaration into scope.
        {"declarations of empty elements", selfClosing, SOAP_OK},
        // Names, '=' and '>' inside a quoted value are no attributes.
        {"attributes inside one value", inOneValue, SOAP_OK},
        {"a reference inside a referenced element", "<M><a id=\"x\"><b x:href = \"#x\"/></a></M>", SOAP_LENGTH,
         1 << 20},
        {"references in text and values", "<M a=\"href='#x'\"><a id=\"x\">href=\"#x\"</a></M>", SOAP_OK, 1 << 20},
    };
    for (const auto &c : cases)
    {
        // The last step is the whole text, the single-receive verdict the smaller pieces must
        // match.
        for (const size_t step : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{64}, c.text.size()})
            EXPECT_EQ(c.want, soap_test::GuardVerdict(c.text.data(), c.text.size(), step, c.reference_budget)) << c.name << ", " << step << " bytes a receive";
    }
}

// The guard finds markup a block of 64 bytes at a time: each byte that
// matters must be seen wherever it falls in a block, and tags that cross
// from one block into the next or into a later batch of blocks must be read
// whole. Each text below turns on one attribute seen or not seen; it is put
// after fillers of every length up to past the second batch.
TEST(GsoapDomParser, GuardReadsMarkupWhereverItFallsInABlock)
{
    // Each text turns on whether one id or reference attribute is seen, so a block-boundary miss
    // changes the code.
    const struct
    {
        const char *name;
        const char *text;
        int want;
    } cases[] = {
        {"a reference inside an element with an id", "<a id=\"x\"><b href=\"#x\"/></a>", SOAP_LENGTH},
        {"a reference after that element closed", "<a id=\"x\"></a><b ref='#x'/>", SOAP_OK},
        {"names inside single-quoted values", "<a id=\"x\"><b v='href=\"#x\" ref=1>' c=\"1\"/></a>", SOAP_OK},
        {"names inside double-quoted values", "<a id='x'><b v=\"ref='#x'>\" c='1'/></a>", SOAP_OK},
        {"a reference after a tab", "<a id=\"x\"><b\thref=\"#x\"/></a>", SOAP_LENGTH},
        {"a reference after an element name holding '='", "<a id=\"x\"><b=c x:ref = \"#x\"/></a>", SOAP_LENGTH},
        {"an id in an end tag", "<a></a id=\"x\"><b href=\"#x\"/>", SOAP_OK},
    };
    for (const bool wide : {false, true})
    {
        // use_wide_scan returns false where the processor lacks the wide scan, and that pass is
        // then skipped.
        if (soap_limits::measure::use_wide_scan(wide) != wide)
            continue;  // no wide scan on this processor
        const std::unique_ptr<struct soap, void (*)(struct soap *)> owner(soap_new(), soap_free);
        struct soap *ctx = owner.get();
        // A plain context, not in tree mode, so the guard treats references as resolved; the 1 <<
        // 20 budget turns on the reference checks.
        soap_limits::apply(ctx, soap_limits::kMaxMessageLength, 1 << 20);
        for (const auto &c : cases)
        {
            for (size_t fill = 0; fill < 1100; ++fill)
            {
                // For example, fill 7 gives <M><i/> and three spaces, so the case starts at byte
                // 10; fills up to 1099 push it past the first 16 blocks of 64 bytes.
                std::string text = "<M>";
                for (size_t i = 0; i < fill / 4; ++i)
                    text += "<i/>";
                text += std::string(fill % 4, ' ') + c.text + "</M>";
                // The hooks are called directly: fprepareinitrecv resets the guard, then the whole
                // text goes to fpreparerecv as one buffer.
                int rc = ctx->fprepareinitrecv(ctx);
                if (rc == SOAP_OK)
                    rc = ctx->fpreparerecv(ctx, text.data(), text.size());
                ASSERT_EQ(c.want, rc) << c.name << ", after " << fill << " bytes, " << (wide ? "wide" : "plain")
                                      << " scan";
            }
        }
    }
    // The scan choice is process-wide, so the wide scan, where the processor has it, is restored
    // for later tests.
    soap_limits::measure::use_wide_scan(true);
}

TEST(GsoapDomParser, BadInputGivesErrorCode)
{
    // One character past maxlength, which apply sets to kMaxTextLength.
    const std::string long_text = "<M>" + std::string(soap_limits::kMaxTextLength + 1, 'x') + "</M>";
    const struct
    {
        const char *name;
        std::string text;
        // Cases whose exact code is not pinned only have to fail.
        int want;  // 0: any error
    } cases[] = {
        {"unclosed", "<M ID=\"1\"><PS>", 0},
        {"mismatched", "<M><P></Q></M>", 0},
        {"not xml", "hello", 0},
        {"entity declaration", "<!DOCTYPE M [<!ENTITY e \"boom\">]><M>&e;</M>", SOAP_SYNTAX_ERROR},
        {"document type", "<!DOCTYPE M><M>x</M>", SOAP_SYNTAX_ERROR},
        {"text too long", long_text, SOAP_LENGTH},
        {"deep nesting", Nested(20000), SOAP_LEVEL},
    };
    for (const auto &c : cases)
    {
        ParserHolder h(kRecordMode);
        soap_dom_element root;
        const int err = Parse(*h.p, c.text, root);
        EXPECT_NE(SOAP_OK, err) << c.name;
        if (c.want)
        {
            EXPECT_EQ(c.want, err) << c.name;
        }
    }
}

TEST(GsoapDomParser, MessageLengthBound)
{
    ParserHolder h(kRecordMode);
    soap_dom_element root;
    // apply sets recv_maxlength to 1000: "<M>", 900 x's and "</M>" make 907 bytes and pass, while
    // 2007 bytes are refused.
    soap_limits::apply(h.p, 1000);
    EXPECT_EQ(SOAP_OK, Parse(*h.p, "<M>" + std::string(900, 'x') + "</M>", root));
    EXPECT_NE(SOAP_OK, Parse(*h.p, "<M>" + std::string(2000, 'x') + "</M>", root));
}

TEST(GsoapDomParser, DepthBoundHoldsOnSmallStack)
{
    // 256 KiB: far below the default thread stack, enough for the bounded depth
    // even with the sanitizers' larger frames.
    int at_limit = -1, beyond = -1, deep = -1;
    // The test passes only if the parser stops at maxlevel before its recursion uses up the 256
    // KiB stack.
    ASSERT_TRUE(soap_test::RunOnSmallStack(256 * 1024, [&] {
        ParserHolder h(kRecordMode);
        soap_dom_element root;
        // kMaxDepth-1 levels stay within maxlevel; kMaxDepth+1 and 20000 both stop with
        // SOAP_LEVEL.
        at_limit = Parse(*h.p, Nested(soap_limits::kMaxDepth - 1), root);
        beyond = Parse(*h.p, Nested(soap_limits::kMaxDepth + 1), root);
        deep = Parse(*h.p, Nested(20000), root);
    }));
    EXPECT_EQ(SOAP_OK, at_limit);
    EXPECT_EQ(SOAP_LEVEL, beyond);
    EXPECT_EQ(SOAP_LEVEL, deep);
}

}  // namespace
