#include "soap/reader_limits.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "soap/plugin_state.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define AGENT_WIDE_SCAN 1
#endif

namespace soap_limits {
namespace {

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
    static constexpr const char kId[] = "agent-reader-guard";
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
    bool tag_bounds = true;       // attributes and namespaces are counted
    // The qualified name of the attribute being read: its first characters
    // (enough to tell "xmlns" and "xmlns:") and its length, capped.
    char qname[6] = {0, 0, 0, 0, 0, 0};
    unsigned char qname_length = 0;
    unsigned tag_attributes = 0;  // in the start tag being read
    unsigned tag_namespaces = 0;  // declarations in the start tag being read
    unsigned namespaces = 0;      // declarations of the open elements
    // Depth and count of each open element that declares namespaces.
    std::vector<std::pair<unsigned, unsigned>> declaring;

    void Reset()
    {
        qname_length = 0;
        tag_attributes = tag_namespaces = namespaces = 0;
        declaring.clear();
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
    return soap_plugin_state::Find<Guard>(ctx);
}

// What a byte means in a start tag. Blanks, '/' and '>' end an element's
// name; '>', quotes and '=' end a stretch of attribute names.
enum Class : unsigned char
{
    kNameChar,
    kColon,  // ':'
    kBlank,
    kSlash,  // '/'
    kTagEnd, // '>'
    kQuote,
    kEquals,
};

constexpr std::array<unsigned char, 256> Classes()
{
    std::array<unsigned char, 256> c{};
    c[static_cast<unsigned char>('"')] = c[static_cast<unsigned char>('\'')] = kQuote;
    c[static_cast<unsigned char>('=')] = kEquals;
    c[static_cast<unsigned char>(':')] = kColon;
    c[static_cast<unsigned char>(' ')] = c[static_cast<unsigned char>('\t')] = kBlank;
    c[static_cast<unsigned char>('\n')] = c[static_cast<unsigned char>('\r')] = kBlank;
    c[static_cast<unsigned char>('/')] = kSlash;
    c[static_cast<unsigned char>('>')] = kTagEnd;
    return c;
}

constexpr std::array<unsigned char, 256> kClasses = Classes();

unsigned char ClassOf(char c)
{
    return kClasses[static_cast<unsigned char>(c)];
}

bool EndsElementName(char c)
{
    return static_cast<unsigned char>(ClassOf(c) - kBlank) <= kTagEnd - kBlank;
}

// What the byte after '<' opens: a start tag, an end tag, or markup that is
// left to the byte-wise scanner ("<!", "<?", "<>").
enum Opens : unsigned char
{
    kStartTag,
    kEndTag,
    kOtherMarkup,
};

constexpr std::array<unsigned char, 256> OpensTable()
{
    std::array<unsigned char, 256> o{};
    o[static_cast<unsigned char>('/')] = kEndTag;
    o[static_cast<unsigned char>('!')] = o[static_cast<unsigned char>('?')] = kOtherMarkup;
    o[static_cast<unsigned char>('>')] = kOtherMarkup;
    return o;
}

constexpr std::array<unsigned char, 256> kOpens = OpensTable();

// The byte K (1 or 2) places before buf[i] in the whole message.
char Before(const Guard &g, const char *buf, size_t i, size_t k)
{
    return i >= k ? buf[i - k] : g.tail[2 - k + i];
}

bool DeclarationLetter(char c)
{
    return c == 'D' || c == 'E';
}

// Where "<!DOCTYPE" or "<!ENTITY" (the runtime would drop either silently)
// first shows in buf, in any markup or text: the position of its letter
// after "<!", or len when there is none. '!' is rare in a reply, so looking
// for it costs next to nothing.
size_t FindDeclaration(const Guard &g, const char *buf, size_t len)
{
    if (len && g.tail[0] == '<' && g.tail[1] == '!' && DeclarationLetter(buf[0]))
        return 0;
    const char *const end = buf + len;
    for (const char *p = buf; (p = static_cast<const char *>(std::memchr(p, '!', end - p))) != nullptr; ++p)
    {
        if (p + 1 < end && DeclarationLetter(p[1]) && Before(g, buf, p - buf, 1) == '<')
            return p + 1 - buf;
    }
    return len;
}

// The attribute names under which the runtime takes a reference: "href"
// (SOAP 1.1, graph mode) and "ref" under any prefix (SOAP 1.2 "SOAP-ENC:ref",
// graph mode). "href" under a prefix is counted too: counting more only makes
// the bound stricter.
[[gnu::always_inline]] inline bool ReferenceName(const Guard &g)
{
    return (g.name_length == 3 && std::memcmp(g.name, "ref", 3) == 0) ||
           (g.name_length == 4 && std::memcmp(g.name, "href", 4) == 0);
}

[[gnu::always_inline]] inline bool IdName(const Guard &g)
{
    return g.name_length == 2 && std::memcmp(g.name, "id", 2) == 0;
}

// Only outside tree mode, or in graph mode, does the runtime resolve
// references; elsewhere they copy nothing and need no budget.
bool ResolvesReferences(const struct soap *ctx)
{
    return !(ctx->mode & SOAP_XML_TREE) || (ctx->mode & SOAP_XML_GRAPH);
}

[[gnu::always_inline]] inline void EndName(Guard &g)
{
    if (g.name_length)
    {
        g.reference_name = ReferenceName(g);
        g.id_name = IdName(g);
    }
    g.name_length = 0;
}

[[gnu::always_inline]] inline void ForgetName(Guard &g)
{
    g.name_length = 0;
    g.reference_name = g.id_name = false;
}

// A run of N name characters at P, taken at once: it extends both the
// qualified name and its local part.
template <bool kTagBounds>
void AddToName(Guard &g, const char *p, size_t n)
{
    // Only the first few characters are kept: small loops, no copy calls.
    if constexpr (kTagBounds)
    {
        for (size_t k = 0; k < n && g.qname_length < sizeof g.qname; ++k)
            g.qname[g.qname_length++] = p[k];
    }
    if (g.name_length == 0)
        g.reference_name = g.id_name = false;
    for (size_t k = 0; k < n && g.name_length + k < sizeof g.name; ++k)
        g.name[g.name_length + k] = p[k];
    const size_t cap = sizeof g.name + 1;
    g.name_length = static_cast<unsigned char>(g.name_length + n < cap ? g.name_length + n : cap);
}

// Attribute names, and the blanks, ':' and '/' among them, from P up to
// END (the next '=', quote or '>').
template <bool kTagBounds>
void ReadNames(Guard &g, const char *p, const char *const end)
{
    // The usual stretch after a value or an element's name: blanks, then one
    // name with any prefix. Leading blanks change nothing in that state.
    if (g.name_length == 0 && g.qname_length == 0 && !g.reference_name && !g.id_name)
    {
        while (p < end && ClassOf(*p) == kBlank)
            ++p;
        const char *local = p;
        const char *q = p;
        for (; q < end; ++q)
        {
            const unsigned char k = ClassOf(*q);
            if (k == kBlank)
                break;
            if (k != kNameChar)
                local = q + 1;  // after ':' or '/'
        }
        if (q == end)
        {
            if constexpr (kTagBounds)
            {
                const size_t n = std::min(static_cast<size_t>(end - p), sizeof g.qname);
                for (size_t k = 0; k < n; ++k)
                    g.qname[k] = p[k];
                g.qname_length = static_cast<unsigned char>(n);
            }
            const size_t n = static_cast<size_t>(end - local);
            for (size_t k = 0; k < n && k < sizeof g.name; ++k)
                g.name[k] = local[k];
            g.name_length = static_cast<unsigned char>(std::min(n, sizeof g.name + 1));
            return;
        }
    }
    while (p < end)
    {
        const unsigned char k = ClassOf(*p);
        if (k == kNameChar)
        {
            const char *run = p + 1;
            while (run < end && ClassOf(*run) == kNameChar)
                ++run;
            AddToName<kTagBounds>(g, p, static_cast<size_t>(run - p));
            p = run;
            continue;
        }
        if (k == kBlank)
            EndName(g);  // blanks may stand between a name and its '='
        else  // ':' or '/'
        {
            ForgetName(g);
            if (kTagBounds && g.qname_length < sizeof g.qname)
                g.qname[g.qname_length++] = *p;
        }
        ++p;
    }
}

// "xmlns" or "xmlns:prefix".
[[gnu::always_inline]] inline bool DeclaresNamespace(const Guard &g)
{
    return g.qname_length >= 5 && std::memcmp(g.qname, "xmlns", 5) == 0 &&
           (g.qname_length == 5 || g.qname[5] == ':');
}

// An attribute's '=': counts it against the bounds; false past one.
template <bool kTagBounds>
[[gnu::always_inline]] inline bool CountAttribute(Guard &g)
{
    bool within = true;
    if constexpr (kTagBounds)
    {
        if (++g.tag_attributes > kMaxAttributes)
            within = false;
        if (DeclaresNamespace(g) && g.namespaces + ++g.tag_namespaces > kMaxNamespacesInScope)
            within = false;
        g.qname_length = 0;
    }
    EndName(g);
    if (g.reference_name)
    {
        ++g.references;
        g.tag_reference = true;
    }
    if (g.id_name)
        g.tag_id = true;
    ForgetName(g);
    return within;
}

// The end of a start tag. An element that refers and is or lies inside an
// element with an id makes a referenced element hold a reference: its copies
// would copy further (without bound, or forever for a loop), so such
// documents are refused where references are resolved.
template <bool kTagBounds>
[[gnu::always_inline]] inline void EndStartTag(Guard &g, bool empty)
{
    if (g.tag_reference && (g.tag_id || g.id_depth))
        g.nested_reference = true;
    if (!empty)
    {
        ++g.depth;
        if (g.tag_id && !g.id_depth)
            g.id_depth = g.depth;
        if (kTagBounds && g.tag_namespaces)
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

template <bool kTagBounds>
[[gnu::always_inline]] inline void EndEndTag(Guard &g)
{
    if (g.depth)
    {
        if (g.id_depth == g.depth)
            g.id_depth = 0;
        if (kTagBounds && !g.declaring.empty() && g.declaring.back().first == g.depth)
        {
            g.namespaces -= g.declaring.back().second;
            g.declaring.pop_back();
        }
        --g.depth;
    }
    g.scan = Scan::Text;
}

// The first byte C at or after P, or END.
const char *FindByte(const char *p, const char *end, char c)
{
    const void *hit = std::memchr(p, c, static_cast<size_t>(end - p));
    return hit ? static_cast<const char *>(hit) : end;
}

// The '>' at or after P that ends a comment ("-->"), a CDATA section ("]]>")
// or a processing instruction ("?>"): the one after FIRST (0: any byte) and
// SECOND, which may lie in the last buffer. END when there is none.
const char *FindMarkupEnd(const Guard &g, const char *buf, const char *p, const char *end, char first, char second)
{
    for (;; ++p)
    {
        p = FindByte(p, end, '>');
        if (p == end)
            return end;
        const size_t i = static_cast<size_t>(p - buf);
        if (Before(g, buf, i, 1) == second && (!first || Before(g, buf, i, 2) == first))
            return p;
    }
}

// Bit masks of one 64-byte block of a buffer: of the bytes that end text and
// tags ('<', '>'), of those that make a start tag need a closer look ('='
// and quotes), of what ends a stretch of attribute names ('>', '=' or a
// quote) and of what may end an element's name (bytes up to ' ', '/' and
// '>'; control bytes other than blanks among them are passed over).
struct BlockMasks
{
    std::uint64_t lt, gt, attr, tag, name_end;
};

// Masks of COUNT whole blocks from P. Compiled twice: with the 16-byte
// instructions every x86-64 processor has, and with 32-byte ones for the
// processors that have them (the wide scan), chosen when the first guard
// reads.
using BuildMasks = void (*)(const char *p, size_t count, BlockMasks *out);

void BuildMasksPlain(const char *p, size_t count, BlockMasks *out)
{
    for (; count; --count, p += 64, ++out)
    {
        std::uint64_t lt = 0, gt = 0, attr = 0, name_end = 0;
#ifdef __SSE2__
        const __m128i less = _mm_set1_epi8('<'), greater = _mm_set1_epi8('>'), equals = _mm_set1_epi8('='),
                      dquote = _mm_set1_epi8('"'), squote = _mm_set1_epi8('\''), slash = _mm_set1_epi8('/'),
                      space = _mm_set1_epi8(' ');
        for (int k = 0; k < 4; ++k)
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
            const auto bits = [&](__m128i m) {
                return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << (16 * k);
            };
            lt |= bits(_mm_cmpeq_epi8(v, less));
            gt |= bits(_mm_cmpeq_epi8(v, greater));
            attr |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, equals),
                                      _mm_or_si128(_mm_cmpeq_epi8(v, dquote), _mm_cmpeq_epi8(v, squote))));
            name_end |= bits(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, space), v), _mm_cmpeq_epi8(v, slash)));
        }
#else
        for (int k = 0; k < 64; ++k)
        {
            const std::uint64_t bit = std::uint64_t{1} << k;
            lt |= p[k] == '<' ? bit : 0;
            gt |= p[k] == '>' ? bit : 0;
            attr |= p[k] == '=' || p[k] == '"' || p[k] == '\'' ? bit : 0;
            name_end |= static_cast<unsigned char>(p[k]) <= ' ' || p[k] == '/' ? bit : 0;
        }
#endif
        *out = {lt, gt, attr, gt | attr, name_end | gt};
    }
}

#ifdef AGENT_WIDE_SCAN
[[gnu::target("avx2")]] void BuildMasksWide(const char *p, size_t count, BlockMasks *out)
{
    const __m256i less = _mm256_set1_epi8('<'), greater = _mm256_set1_epi8('>'), equals = _mm256_set1_epi8('='),
                  dquote = _mm256_set1_epi8('"'), squote = _mm256_set1_epi8('\''), slash = _mm256_set1_epi8('/'),
                  space = _mm256_set1_epi8(' ');
    for (; count; --count, p += 64, ++out)
    {
        std::uint64_t lt = 0, gt = 0, attr = 0, name_end = 0;
        for (int k = 0; k < 2; ++k)
        {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32 * k));
            const __m256i quote = _mm256_or_si256(_mm256_cmpeq_epi8(v, dquote), _mm256_cmpeq_epi8(v, squote));
            const __m256i blank = _mm256_cmpeq_epi8(_mm256_min_epu8(v, space), v);
            const unsigned shift = 32 * k;
            lt |= std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, less)))} << shift;
            gt |= std::uint64_t{static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, greater)))} << shift;
            attr |= std::uint64_t{static_cast<unsigned>(
                        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, equals), quote)))}
                    << shift;
            name_end |= std::uint64_t{static_cast<unsigned>(
                            _mm256_movemask_epi8(_mm256_or_si256(blank, _mm256_cmpeq_epi8(v, slash))))}
                        << shift;
        }
        *out = {lt, gt, attr, gt | attr, name_end | gt};
    }
}
#endif

bool HasWideScan()
{
#ifdef AGENT_WIDE_SCAN
    static const bool has = [] {
        // A guard may read from a static constructor that runs before the
        // one that asks the processor.
        __builtin_cpu_init();
        // The tag reader's wide copy takes the bit instructions of the same
        // generation; a virtual machine may hide some of them.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    }();
    return has;
#else
    return false;
#endif
}

// Which scan the guards use: 0 not chosen yet, else a Scanning.
enum Scanning : unsigned char
{
    kUnchosen,
    kPlain,
    kWide,
};

std::atomic<unsigned char> scanning{kUnchosen};

bool WideScan()
{
    unsigned char scan = scanning.load(std::memory_order_relaxed);
    if (scan == kUnchosen)
    {
        scan = HasWideScan() ? kWide : kPlain;
        scanning.store(scan, std::memory_order_relaxed);
    }
    return scan == kWide;
}

// The masks of the blocks of a buffer, built a few blocks at a time, and the
// two consecutive blocks at hand: a tag that starts in the first is seen
// whole when it is shorter than 64 bytes. Bytes past the buffer's end match
// nothing.
struct Blocks
{
    static constexpr size_t kBuilt = 16;  // blocks built at once
    const char *base = nullptr;           // the first block at hand
    const char *end = nullptr;            // the buffer's end
    const BlockMasks *at = nullptr;       // its masks; the next block's follow
    size_t built = 0;                     // blocks in masks
    BuildMasks build = BuildMasksPlain;
    BlockMasks masks[kBuilt + 1];

    // Masks of up to COUNT blocks from P into masks[FROM...], then zeros.
    void Build(size_t from, const char *p, size_t count)
    {
        const size_t whole = std::min(count, static_cast<size_t>(end - p) / 64);
        build(p, whole, masks + from);
        size_t n = from + whole;
        p += 64 * whole;
        if (n < from + count && p < end)
        {
            // The padding's zeros are no blanks.
            char pad[64] = {};
            std::memcpy(pad, p, static_cast<size_t>(end - p));
            build(pad, 1, masks + n);
            masks[n].name_end &= (std::uint64_t{1} << (end - p)) - 1;
            masks[n].name_end |= masks[n].gt;
            ++n;
        }
        built = n;
        masks[n] = {};
    }

    // Blocks from the one that holds P (BUF: where blocks are counted from).
    // Few at first: a scan may stop at the next comment.
    void Start(const char *buf, const char *p)
    {
        base = buf + (static_cast<size_t>(p - buf) & ~size_t{63});
        Build(0, base, 2);
        at = masks;
    }

    void Shift()
    {
        base += 64;
        ++at;
        if (at + 1 >= masks + built && base + 64 < end)
        {
            masks[0] = *at;
            Build(1, base + 64, kBuilt - 1);
            at = masks;
        }
    }

    // The first byte of MASK at or after P (not before base), or nullptr
    // when there is none in the two blocks.
    // Without branches on where P lies: a tag crosses into the second block
    // too often, and at no fixed place, for those to be foreseen.
    const char *Next(std::uint64_t BlockMasks::*mask, const char *p) const
    {
        const size_t off = static_cast<size_t>(p - base);
        const std::uint64_t from = ~std::uint64_t{0} << (off & 63);
        const std::uint64_t first = off < 64 ? at[0].*mask & from : 0;
        const std::uint64_t second = off < 64 ? at[1].*mask : off < 128 ? at[1].*mask & from : 0;
        const size_t found = first ? static_cast<size_t>(std::countr_zero(first))
                                   : 64 + static_cast<size_t>(std::countr_zero(second));
        return found < 128 ? base + found : nullptr;
    }
};

// What the attribute name before an '=' makes of it: the stretch [S, E) since
// the element's name, the last '=' or the last quoted value, read as the
// byte-wise scanner reads it. Its local part is the last run of name
// characters, blanks after it aside; the qualified name is every byte of the
// stretch but blanks.
enum NameFlags : unsigned char
{
    kRefers = 1,
    kNamesId = 2,
    kDeclares = 4,
};

template <bool kTagBounds>
[[gnu::always_inline]] inline unsigned AttributeName(const char *const s, const char *const e)
{
    unsigned flags = 0;
    const char *q = e;
    while (q > s && ClassOf(q[-1]) == kBlank)
        --q;
    // Only a name that ends in 'd' or 'f' can be one of them.
    if (q > s && (q[-1] == 'd' || q[-1] == 'f'))
    {
        // Its length matters up to 5: "id", "ref" and "href" are shorter.
        const char *r = q - 1;
        while (r > s && q - r < 5 && ClassOf(r[-1]) == kNameChar)
            --r;
        const size_t n = static_cast<size_t>(q - r);
        if ((n == 3 && std::memcmp(r, "ref", 3) == 0) || (n == 4 && std::memcmp(r, "href", 4) == 0))
            flags |= kRefers;
        else if (n == 2 && r[0] == 'i' && r[1] == 'd')
            flags |= kNamesId;
    }
    if constexpr (kTagBounds)
    {
        const char *p = s;
        while (p < e && ClassOf(*p) == kBlank)
            ++p;
        // Most names are told apart by their first two bytes; a blank
        // between them takes the long way.
        if (p + 1 < e && p[0] == 'x' && (p[1] == 'm' || ClassOf(p[1]) == kBlank))
        {
            char qname[6];
            size_t n = 0;
            for (; p < e && n < sizeof qname; ++p)
            {
                if (ClassOf(*p) != kBlank)
                    qname[n++] = *p;
            }
            if (n >= 5 && std::memcmp(qname, "xmlns", 5) == 0 && (n == 5 || qname[5] == ':'))
                flags |= kDeclares;
        }
    }
    return flags;
}

// Text, end tags and start tags from POS on, as long as each lies whole within
// the buffer and the blocks at hand; the usual reply is read here, a tag at a
// time from bit masks, with the counts kept in registers. The '<' of a block
// are taken in turn from its mask, so that finding the next tag does not wait
// for the end of the last one; a '<' inside the tag just read is passed over.
// A tag that does not fit is left to the byte-wise scanner from its '<' on: POS
// after it and the state Open; otherwise POS is the buffer's end and the state
// Text. False past a bound on attributes or namespaces.
template <bool kTagBounds, BuildMasks kBuild>
[[gnu::always_inline]] inline bool ReadTags(Guard &g, const char *const buf, const char *&pos, const char *const end)
{
    const char *p = pos;  // in a register: stored only on the way out
    unsigned depth = g.depth, id_depth = g.id_depth, namespaces = g.namespaces;
    std::uint64_t references = g.references;
    bool nested_reference = g.nested_reference;
    // Depth of the innermost open element that declares namespaces; 0: none.
    unsigned declared = g.declaring.empty() ? 0 : g.declaring.back().first;
    const auto keep = [&](Scan scan) {
        g.depth = depth;
        g.id_depth = id_depth;
        g.namespaces = namespaces;
        g.references = references;
        g.nested_reference = nested_reference;
        g.scan = scan;
        pos = p;
        return true;
    };
    Blocks b;
    b.end = end;
    b.build = kBuild;
    b.Start(buf, p);
    std::uint64_t opening = b.at->lt & (~std::uint64_t{0} << (p - b.base));
    const char *resume = p;  // past the last tag read
    for (;;)
    {
        while (!opening)
        {
            if (b.base + 64 >= end)
            {
                p = end;
                return keep(Scan::Text);
            }
            b.Shift();
            opening = b.at->lt;
        }
        const char *const lt = b.base + __builtin_ctzll(opening);
        opening &= opening - 1;
        if (lt < resume)
            continue;
        p = lt + 1;
        if (p == end)
            return keep(Scan::Open);
        const char first = *p;
        if (first == '/')
        {
            const char *const gt = b.Next(&BlockMasks::gt, p);
            if (!gt)
                return keep(Scan::Open);
            if (depth)
            {
                if (id_depth == depth)
                    id_depth = 0;
                if (kTagBounds && declared == depth)
                {
                    namespaces -= g.declaring.back().second;
                    g.declaring.pop_back();
                    declared = g.declaring.empty() ? 0 : g.declaring.back().first;
                }
                --depth;
            }
            resume = gt + 1;
            continue;
        }
        if (kOpens[static_cast<unsigned char>(first)] != kStartTag)
            return keep(Scan::Open);
        // A start tag; its name runs from the byte after '<' to the first
        // blank, '/' or '>'. Without '=' or quotes before its '>' it holds no
        // attributes.
        const char *close = b.Next(&BlockMasks::tag, p);  // the '>' that ends the tag
        if (!close)
            return keep(Scan::Open);
        unsigned tag_namespaces = 0;
        bool tag_id = false, tag_reference = false;
        if (*close != '>')
        {
            const char *name_end = b.Next(&BlockMasks::name_end, p + 1);
            while (name_end && !EndsElementName(*name_end))
                name_end = b.Next(&BlockMasks::name_end, name_end + 1);
            if (!name_end)
                return keep(Scan::Open);
            close = name_end;
        }
        if (*close != '>')
        {
            // Attributes: at each '=' the name before it; quoted values are
            // skipped by their closing quote. Counted only once the tag is
            // read whole.
            unsigned attributes = 0;
            std::uint64_t tag_references = 0;
            const char *s = close + 1;  // the stretch of names
            for (;;)
            {
                const char *event = b.Next(&BlockMasks::tag, s);
                if (!event)
                    return keep(Scan::Open);
                char c = *event;
                if (c == '>')
                {
                    close = event;
                    break;
                }
                if (c == '=')
                {
                    const unsigned flags = AttributeName<kTagBounds>(s, event);
                    if constexpr (kTagBounds)
                    {
                        if (++attributes > kMaxAttributes)
                            return false;
                        if ((flags & kDeclares) && namespaces + ++tag_namespaces > kMaxNamespacesInScope)
                            return false;
                    }
                    if (flags & kRefers)
                    {
                        ++tag_references;
                        tag_reference = true;
                    }
                    tag_id |= (flags & kNamesId) != 0;
                    s = event + 1;
                    // The usual value follows its '=' at once.
                    if (s == end || (*s != '"' && *s != '\''))
                        continue;
                    event = s;
                    c = *s;
                }
                const char *value_end = b.Next(&BlockMasks::attr, event + 1);
                while (value_end && *value_end != c)
                    value_end = b.Next(&BlockMasks::attr, value_end + 1);
                if (!value_end)
                    return keep(Scan::Open);
                s = value_end + 1;
            }
            references += tag_references;
        }
        // The end of the start tag. An element that refers and is or lies
        // inside an element with an id makes a referenced element hold a
        // reference.
        if (tag_reference && (tag_id || id_depth))
            nested_reference = true;
        if (close[-1] != '/')
        {
            ++depth;
            if (tag_id && !id_depth)
                id_depth = depth;
            if (kTagBounds && tag_namespaces)
            {
                g.declaring.emplace_back(depth, tag_namespaces);
                namespaces += tag_namespaces;
                declared = depth;
            }
        }
        resume = close + 1;
    }
}

// The tag reader compiled twice: for every processor, and for those with
// the wide scan, whose bit instructions (tzcnt, shlx) it uses as well.
template <bool kTagBounds>
bool ReadTagsPlain(Guard &g, const char *const buf, const char *&p, const char *const end)
{
    return ReadTags<kTagBounds, BuildMasksPlain>(g, buf, p, end);
}

#ifdef AGENT_WIDE_SCAN
template <bool kTagBounds>
[[gnu::target("avx2,bmi,bmi2")]] bool ReadTagsWide(Guard &g, const char *const buf, const char *&p,
                                                    const char *const end)
{
    return ReadTags<kTagBounds, BuildMasksWide>(g, buf, p, end);
}
#endif

// Advances the scanner over buf. Text, quoted values and the insides of end
// tags, comments and the like are skipped to the one byte that may end them;
// only start tags are read closely. The states follow one another as jumps
// (the scanner's state is stored only where a buffer ends), so the usual
// markup costs no dispatch. False past a bound on attributes or namespaces.
template <bool kTagBounds>
bool Advance(Guard &g, const char *const buf, const size_t len)
{
    const char *p = buf;
    const char *const end = buf + len;
    const char *hit = nullptr;
    char c = 0;
    switch (g.scan)
    {
    case Scan::Text: goto text;
    case Scan::Open: goto open;
    case Scan::Name: goto name;
    case Scan::Tag: goto tag;
    case Scan::Quoted: goto quoted;
    case Scan::Close: goto close;
    case Scan::Bang: goto bang;
    case Scan::Comment: goto comment;
    case Scan::CData: goto cdata;
    case Scan::Decl: goto decl;
    case Scan::Pi: goto pi;
    }
text:
#ifdef AGENT_WIDE_SCAN
    if (!(WideScan() ? ReadTagsWide<kTagBounds>(g, buf, p, end) : ReadTagsPlain<kTagBounds>(g, buf, p, end)))
        return false;
#else
    if (!ReadTagsPlain<kTagBounds>(g, buf, p, end))
        return false;
#endif
    if (g.scan == Scan::Text)
        return true;
open:
    if (p == end)
        return g.scan = Scan::Open, true;
    c = *p++;
    if (c == '/')
        goto close;
    if (c == '!')
        goto bang;
    if (c == '?')
        goto pi;
    if (c == '>')
        goto text;
name:
    while (p < end && !EndsElementName(*p))
        ++p;
    if (p == end)
        return g.scan = Scan::Name, true;
    if (*p == '>')
    {
        EndStartTag<kTagBounds>(g, Before(g, buf, static_cast<size_t>(p - buf), 1) == '/');
        ++p;
        goto text;
    }
    ++p;
    ForgetName(g);
tag:
    hit = p;
    while (hit < end && ClassOf(*hit) < kTagEnd)
        ++hit;
    ReadNames<kTagBounds>(g, p, hit);
    p = hit;
    if (p == end)
        return g.scan = Scan::Tag, true;
    c = *p++;
    if (c == '=')
    {
        if (!CountAttribute<kTagBounds>(g))
            return false;
        goto tag;
    }
    if (c == '>')
    {
        EndStartTag<kTagBounds>(g, Before(g, buf, static_cast<size_t>(p - 1 - buf), 1) == '/');
        goto text;
    }
    ForgetName(g);  // a quote
    g.qname_length = 0;
    g.quote = c;
quoted:
    p = FindByte(p, end, g.quote);
    if (p == end)
        return g.scan = Scan::Quoted, true;
    ++p;
    goto tag;
close:
    p = FindByte(p, end, '>');
    if (p == end)
        return g.scan = Scan::Close, true;
    ++p;
    EndEndTag<kTagBounds>(g);
    goto text;
bang:
    if (p == end)
        return g.scan = Scan::Bang, true;
    c = *p++;
    if (c == '-')
        goto comment;
    if (c == '[')
        goto cdata;
    if (c == '>')
        goto text;
decl:
    p = FindByte(p, end, '>');
    if (p == end)
        return g.scan = Scan::Decl, true;
    ++p;
    goto text;
comment:
    p = FindMarkupEnd(g, buf, p, end, '-', '-');
    if (p == end)
        return g.scan = Scan::Comment, true;
    ++p;
    goto text;
cdata:
    p = FindMarkupEnd(g, buf, p, end, ']', ']');
    if (p == end)
        return g.scan = Scan::CData, true;
    ++p;
    goto text;
pi:
    p = FindMarkupEnd(g, buf, p, end, 0, '?');
    if (p == end)
        return g.scan = Scan::Pi, true;
    ++p;
    goto text;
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
    // The markup before a declaration is read first: a bound passed there
    // is the error.
    const size_t declaration = FindDeclaration(*g, buf, len);
    if (!(g->tag_bounds ? Advance<true>(*g, buf, declaration) : Advance<false>(*g, buf, declaration)))
        return ctx->error = SOAP_OCCURS;
    if (declaration < len)
        return ctx->error = SOAP_SYNTAX_ERROR;
    if (len >= 2)
    {
        g->tail[0] = buf[len - 2];
        g->tail[1] = buf[len - 1];
    }
    else if (len == 1)
    {
        g->tail[0] = g->tail[1];
        g->tail[1] = buf[0];
    }
    // Every reference copies one element, which holds no reference, at most
    // the whole message, when receiving ends.
    g->bytes += len;
    if (g->reference_budget && g->references && ResolvesReferences(ctx) &&
        (g->nested_reference || g->references * g->bytes > g->reference_budget))
        return ctx->error = SOAP_LENGTH;
    return g->chained ? g->chained(ctx, buf, len) : SOAP_OK;
}

void HookReceives(struct soap *ctx, Guard &g)
{
    g.chained = ctx->fpreparerecv;
    g.chained_init = ctx->fprepareinitrecv;
    ctx->fpreparerecv = PrepareRecv;
    ctx->fprepareinitrecv = InitRecv;
}

}  // namespace

void apply(struct soap *ctx, std::uint64_t max_message_length, std::uint64_t reference_budget)
{
    ctx->maxlevel = kMaxDepth;
    ctx->maxlength = kMaxTextLength;
    ctx->recv_maxlength = max_message_length;
    if (Guard *g = soap_plugin_state::Attach<Guard>(ctx, HookReceives))
        g->reference_budget = reference_budget;
}

namespace measure {

bool without_tag_bounds(struct soap *ctx)
{
    Guard *g = Find(ctx);
    if (g)
        g->tag_bounds = false;
    return g != nullptr;
}

bool use_wide_scan(bool wide)
{
    wide = wide && HasWideScan();
    scanning.store(wide ? kWide : kPlain, std::memory_order_relaxed);
    return wide;
}

}  // namespace measure
}  // namespace soap_limits
