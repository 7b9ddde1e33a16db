#include "soap/reader_limits.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace soap_limits {
namespace {

const char kGuardId[] = "agent-reader-guard";

// Where the scanner stands in the markup. Reference attributes are counted
// only in start tags and outside quoted values, so text that merely holds
// "ref=" (escaped markup, a URL, a file name) counts nothing.
enum class Scan : unsigned char
{
    Text,     // character data
    Open,     // after '<'
    Name,     // element name of a start tag
    Tag,      // attributes of a start tag
    Quoted,   // an attribute value
    Close,    // an end tag
    Bang,     // after "<!"
    Comment,  // up to "-->"
    CData,    // up to "]]>"
    Decl,     // any other "<!" markup, up to '>'
    Pi,       // a processing instruction, up to "?>"
};

// Watches the received bytes, after decompression and before the parser
// sees them: refuses declarations and counts reference attributes.
struct Guard
{
    int (*chained)(struct soap *, const char *, size_t) = nullptr;
    int (*chained_init)(struct soap *) = nullptr;
    char tail[2] = {0, 0};  // last two bytes seen, across buffer boundaries
    std::uint64_t reference_budget = 0;  // 0: references are not bounded
    std::uint64_t bytes = 0;
    std::uint64_t references = 0;
    Scan scan = Scan::Text;
    char quote = 0;
    // Local part (after any prefix) of the attribute name being read: its
    // first characters and its length, capped one past the longest we match.
    char name[4] = {0, 0, 0, 0};
    unsigned char name_length = 0;
    bool reference_name = false;  // the last name refers; '=' makes it count
    bool id_name = false;         // the last name is an id; '=' makes it one
    bool tag_id = false;          // the start tag being read names an id
    bool tag_reference = false;   // the start tag being read refers
    unsigned depth = 0;           // open elements
    unsigned id_depth = 0;        // depth of the outermost open element with an id; 0: none
    bool nested_reference = false;  // a reference inside an element that has an id
    // The qualified name of the attribute being read: its first characters
    // (enough to tell "xmlns" and "xmlns:") and its length, capped.
    char qname[6] = {0, 0, 0, 0, 0, 0};
    unsigned char qname_length = 0;
    unsigned tag_attributes = 0;  // in the start tag being read
    unsigned tag_namespaces = 0;  // declarations in the start tag being read
    unsigned namespaces = 0;      // declarations of the open elements
    // Depth and count of each open element that declares namespaces.
    std::vector<std::pair<unsigned, unsigned>> declaring;
    bool too_many = false;  // a bound on attributes or namespaces was passed

    void Reset()
    {
        qname_length = 0;
        tag_attributes = tag_namespaces = namespaces = 0;
        declaring.clear();
        too_many = false;
        tail[0] = tail[1] = 0;
        bytes = references = 0;
        scan = Scan::Text;
        quote = 0;
        name_length = 0;
        reference_name = id_name = tag_id = tag_reference = false;
        depth = id_depth = 0;
        nested_reference = false;
    }
};

Guard *Find(struct soap *ctx)
{
    return static_cast<Guard *>(soap_lookup_plugin(ctx, kGuardId));
}

bool Declares(char a, char b, char c)
{
    return a == '<' && b == '!' && (c == 'D' || c == 'E');
}

bool Blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The attribute names under which the runtime takes a reference: "href"
// (SOAP 1.1, graph mode) and "ref" under any prefix (SOAP 1.2 "SOAP-ENC:ref",
// graph mode). "href" under a prefix is counted too: counting more only makes
// the bound stricter.
bool ReferenceName(const Guard &g)
{
    return (g.name_length == 3 && std::memcmp(g.name, "ref", 3) == 0) ||
           (g.name_length == 4 && std::memcmp(g.name, "href", 4) == 0);
}

bool IdName(const Guard &g)
{
    return g.name_length == 2 && std::memcmp(g.name, "id", 2) == 0;
}

// Only outside tree mode, or in graph mode, does the runtime resolve
// references; elsewhere they copy nothing and need no budget.
bool ResolvesReferences(const struct soap *ctx)
{
    return !(ctx->mode & SOAP_XML_TREE) || (ctx->mode & SOAP_XML_GRAPH);
}

void EndName(Guard &g)
{
    if (g.name_length)
    {
        g.reference_name = ReferenceName(g);
        g.id_name = IdName(g);
    }
    g.name_length = 0;
}

void ForgetName(Guard &g)
{
    g.name_length = 0;
    g.reference_name = g.id_name = false;
}

void AddToQname(Guard &g, char c)
{
    if (g.qname_length < sizeof g.qname)
        g.qname[g.qname_length++] = c;
}

// "xmlns" or "xmlns:prefix".
bool DeclaresNamespace(const Guard &g)
{
    return g.qname_length >= 5 && std::memcmp(g.qname, "xmlns", 5) == 0 &&
           (g.qname_length == 5 || g.qname[5] == ':');
}

// An attribute's '=': counts it against the bounds.
void CountAttribute(Guard &g)
{
    if (++g.tag_attributes > kMaxAttributes)
        g.too_many = true;
    if (DeclaresNamespace(g) && g.namespaces + ++g.tag_namespaces > kMaxNamespacesInScope)
        g.too_many = true;
    g.qname_length = 0;
}

// The end of a start tag. An element that refers and is or lies inside an
// element with an id makes a referenced element hold a reference: its copies
// would copy further (without bound, or forever for a loop), so such
// documents are refused where references are resolved.
void EndStartTag(Guard &g, bool empty)
{
    if (g.tag_reference && (g.tag_id || g.id_depth))
        g.nested_reference = true;
    if (!empty)
    {
        ++g.depth;
        if (g.tag_id && !g.id_depth)
            g.id_depth = g.depth;
        if (g.tag_namespaces)
        {
            g.declaring.emplace_back(g.depth, g.tag_namespaces);
            g.namespaces += g.tag_namespaces;
        }
    }
    g.tag_id = g.tag_reference = false;
    g.tag_attributes = g.tag_namespaces = 0;
    g.qname_length = 0;
    ForgetName(g);
    g.scan = Scan::Text;
}

void EndEndTag(Guard &g)
{
    if (g.depth)
    {
        if (g.id_depth == g.depth)
            g.id_depth = 0;
        if (!g.declaring.empty() && g.declaring.back().first == g.depth)
        {
            g.namespaces -= g.declaring.back().second;
            g.declaring.pop_back();
        }
        --g.depth;
    }
    g.scan = Scan::Text;
}

// One character of a start tag's attributes; b is the one before it.
void ScanTag(Guard &g, char b, char c)
{
    if (c == '"' || c == '\'')
    {
        g.quote = c;
        g.scan = Scan::Quoted;
        ForgetName(g);
        g.qname_length = 0;
    }
    else if (c == '>')
        EndStartTag(g, b == '/');
    else if (c == '=')
    {
        CountAttribute(g);
        EndName(g);
        if (g.reference_name)
        {
            ++g.references;
            g.tag_reference = true;
        }
        if (g.id_name)
            g.tag_id = true;
        ForgetName(g);
    }
    else if (Blank(c))
        EndName(g);  // blanks may stand between a name and its '='
    else if (c == ':' || c == '/')
    {
        ForgetName(g);
        AddToQname(g, c);
    }
    else
    {
        AddToQname(g, c);
        if (g.name_length == 0)
            g.reference_name = g.id_name = false;
        if (g.name_length < sizeof g.name)
            g.name[g.name_length] = c;
        if (g.name_length <= sizeof g.name)
            ++g.name_length;
    }
}

// Advances the scanner by one character; a and b are the two before it.
void Step(Guard &g, char a, char b, char c)
{
    switch (g.scan)
    {
    case Scan::Text:
        if (c == '<')
            g.scan = Scan::Open;
        break;
    case Scan::Open:
        g.scan = c == '/' ? Scan::Close : c == '!' ? Scan::Bang : c == '?' ? Scan::Pi : c == '>' ? Scan::Text : Scan::Name;
        break;
    case Scan::Name:
        if (c == '>')
            EndStartTag(g, b == '/');
        else if (Blank(c) || c == '/')
        {
            g.scan = Scan::Tag;
            ForgetName(g);
        }
        break;
    case Scan::Tag:
        ScanTag(g, b, c);
        break;
    case Scan::Quoted:
        if (c == g.quote)
            g.scan = Scan::Tag;
        break;
    case Scan::Close:
        if (c == '>')
            EndEndTag(g);
        break;
    case Scan::Decl:
        if (c == '>')
            g.scan = Scan::Text;
        break;
    case Scan::Bang:
        g.scan = c == '-' ? Scan::Comment : c == '[' ? Scan::CData : c == '>' ? Scan::Text : Scan::Decl;
        break;
    case Scan::Comment:
        if (c == '>' && a == '-' && b == '-')
            g.scan = Scan::Text;
        break;
    case Scan::CData:
        if (c == '>' && a == ']' && b == ']')
            g.scan = Scan::Text;
        break;
    case Scan::Pi:
        if (c == '>' && b == '?')
            g.scan = Scan::Text;
        break;
    }
}

int InitRecv(struct soap *ctx)
{
    Guard *g = Find(ctx);
    if (!g)
        return SOAP_OK;
    g->Reset();
    return g->chained_init ? g->chained_init(ctx) : SOAP_OK;
}

int PrepareRecv(struct soap *ctx, const char *buf, size_t len)
{
    Guard *g = Find(ctx);
    if (!g)
        return SOAP_OK;
    char a = g->tail[0], b = g->tail[1];
    for (size_t i = 0; i < len; ++i)
    {
        if (g->scan == Scan::Text)
        {
            // Character data holds no markup up to the next '<', and the two
            // bytes before that '<' cannot start a declaration.
            const void *lt = std::memchr(buf + i, '<', len - i);
            const size_t next = lt ? static_cast<size_t>(static_cast<const char *>(lt) - buf) : len;
            if (next > i)
            {
                a = next - i >= 2 ? buf[next - 2] : b;
                b = buf[next - 1];
                i = next;
                if (i == len)
                    break;
            }
        }
        const char c = buf[i];
        if (Declares(a, b, c))
            return ctx->error = SOAP_SYNTAX_ERROR;
        Step(*g, a, b, c);
        if (g->too_many)
            return ctx->error = SOAP_OCCURS;
        a = b;
        b = c;
    }
    g->tail[0] = a;
    g->tail[1] = b;
    // Every reference copies one element, which holds no reference, at most
    // the whole message, when receiving ends.
    g->bytes += len;
    if (g->reference_budget && g->references && ResolvesReferences(ctx) &&
        (g->nested_reference || g->references * g->bytes > g->reference_budget))
        return ctx->error = SOAP_LENGTH;
    return g->chained ? g->chained(ctx, buf, len) : SOAP_OK;
}

void DeleteGuard(struct soap *, struct soap_plugin *p)
{
    delete static_cast<Guard *>(p->data);
}

int CopyGuard(struct soap *, struct soap_plugin *dst, struct soap_plugin *src)
{
    dst->data = new (std::nothrow) Guard(*static_cast<Guard *>(src->data));
    return dst->data ? SOAP_OK : SOAP_EOM;
}

int CreateGuard(struct soap *ctx, struct soap_plugin *p, void *)
{
    auto *g = new (std::nothrow) Guard;
    if (!g)
        return SOAP_EOM;
    g->chained = ctx->fpreparerecv;
    g->chained_init = ctx->fprepareinitrecv;
    p->id = kGuardId;
    p->data = g;
    p->fcopy = CopyGuard;
    p->fdelete = DeleteGuard;
    ctx->fpreparerecv = PrepareRecv;
    ctx->fprepareinitrecv = InitRecv;
    return SOAP_OK;
}

}  // namespace

void apply(struct soap *ctx, std::uint64_t max_message_length, std::uint64_t reference_budget)
{
    ctx->maxlevel = kMaxDepth;
    ctx->maxlength = kMaxTextLength;
    ctx->recv_maxlength = max_message_length;
    Guard *g = Find(ctx);
    if (!g && soap_register_plugin(ctx, CreateGuard) == SOAP_OK)
        g = Find(ctx);
    if (g)
        g->reference_budget = reference_budget;
}

}  // namespace soap_limits
