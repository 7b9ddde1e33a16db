// Every data class of the header, driven from the class list: the defaults of
// a default-constructed object, the round trip of the class's sample document
// (make_data_samples.py) with its typed twins, copies, and the form of every
// document written. What the generic rules cannot derive from the header is
// in data_class_rules.def; a failure names the class and the member.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "dataH.h"
#include "schema/data_test_support.h"

namespace {

using schema_test::Context;
using schema_test::Documents;
using schema_test::ExpectSameXml;
using schema_test::Getter;
using schema_test::ReadFile;
using schema_test::ReadNew;
using schema_test::SamplePath;
using schema_test::Strip;
using schema_test::WriteOk;

// UTF-8 texts stay UTF-8, as in the stream operators of the data classes.
constexpr int kMode = SOAP_XML_TREE | SOAP_C_UTFSTRING;

// A type counts as a data class when it has a const soap_type() member; xsd__base64Binary is
// excluded so the checks treat it as a blob, judged by its size, pointer and context, instead of
// visiting its members.
template <class T>
concept DataClass = requires(const T &t) { t.soap_type(); } && !std::is_same_v<T, xsd__base64Binary>;

// Matches only std::vector of any element type, so other containers fall through to the later
// branches of ToText, ExpectEmpty and Nested.
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// Renders a member's value for failure messages: an enumeration shows its number and its to_str
// name, a pointer only whether it is null, a vector only its item count, and any other class type
// just "an object".
template <class M>
std::string ToText(const M &value)
{
    if constexpr (std::is_same_v<M, std::string>)
        return "\"" + value + "\"";
    else if constexpr (std::is_same_v<M, bool>)
        return value ? "true" : "false";
    else if constexpr (std::is_enum_v<M>)
        return std::to_string(static_cast<long long>(value)) + " (" + to_str(value) + ")";
    else if constexpr (std::is_arithmetic_v<M>)
        return std::to_string(value);
    else if constexpr (std::is_pointer_v<M>)
        return value ? "non-null" : "null";
    else if constexpr (IsVector<M>::value)
        return std::to_string(value.size()) + " items";
    else
        return "an object";
}

// ---- The rules table -------------------------------------------------------

enum class Kind { kDefault, kUnchecked, kSample, kUnmapped, kCopyDrops, kUnstable, kCopyClears };

// One row of the rules table; kind decides which check reads the row, and text holds, by kind, the
// expected value as written, a reason, a sample text or a dotted path.
struct Rule
{
    Kind kind;
    const char *cls;
    const char *member;
    const char *text;
    // Set only for DEFAULT rows; it takes the object as void so that rows of every class fit one
    // array, writes the member's actual value as text and returns whether it equals the expected
    // one.
    bool (*holds)(const void *object, std::string *actual);
};

// #v keeps the expected value as spelled in the def file for the message, while (v) is what is
// compared; the lambda captures nothing, so it converts to the plain function pointer of Rule.
#define DEFAULT(C, m, v)                                                \
    {Kind::kDefault, #C, #m, #v, [](const void *p, std::string *actual) { \
         const C &o = *static_cast<const C *>(p);                        \
         *actual = ToText(o.m);                                          \
         return o.m == (v);                                              \
     }},
#define UNCHECKED_DEFAULT(C, m, why) {Kind::kUnchecked, #C, #m, why, nullptr},
#define SAMPLE(C, m, text) {Kind::kSample, #C, #m, text, nullptr},
#define UNMAPPED_TWIN(C, m) {Kind::kUnmapped, #C, #m, "", nullptr},
// Class-wide rows leave member empty, so FindRule with its default member argument finds them.
#define COPY_DROPS(C, path) {Kind::kCopyDrops, #C, "", path, nullptr},
#define UNSTABLE_WRITE(C, why) {Kind::kUnstable, #C, "", why, nullptr},
#define COPY_CLEARS_TEXT(C, twin) {Kind::kCopyClears, #C, #twin, "", nullptr},
// Every row macro ends in a comma, so the included def file expands to an initializer list; the
// macros are undefined right after so later includes can reuse none of them by accident.
const Rule kRules[] = {
#include "schema/data_class_rules.def"
};
#undef DEFAULT
#undef UNCHECKED_DEFAULT
#undef SAMPLE
#undef UNMAPPED_TWIN
#undef COPY_DROPS
#undef UNSTABLE_WRITE
#undef COPY_CLEARS_TEXT

// A linear scan that returns the first matching row, so a duplicate row is never consulted; member
// defaults to "" to match class-wide rows.
const Rule *FindRule(Kind kind, const std::string &cls, const std::string &member = "")
{
    for (const Rule &r : kRules)
        if (r.kind == kind && cls == r.cls && member == r.member)
            return &r;
    return nullptr;
}

// Collects the texts of every matching row in table order; CheckSample uses it for the paths a
// copy drops.
std::vector<std::string> RuleTexts(Kind kind, const std::string &cls)
{
    std::vector<std::string> out;
    for (const Rule &r : kRules)
        if (r.kind == kind && cls == r.cls)
            out.push_back(r.text);
    return out;
}

// ---- Member lists of the header ----------------------------------------------

// Visit(object, visitor) calls, in declaration order, visitor.Member for each
// public member, visitor.Enum for a member of an enumeration type (with the
// type's unknown value) and visitor.Twin / TwinList for each typed twin with
// its text, the conversion of the text and the constructor's value.
#define DATA_MEMBERS_BEGIN(C)                     \
    template <class V>                            \
    [[maybe_unused]] void Visit(const C &o, V &v) \
    {                                             \
        (void)o;                                  \
        (void)v;
#define DATA_MEMBER(C, m) v.Member(#C, &o, #m, o.m);
#define DATA_ENUM_MEMBER(C, m, E) v.Enum(#C, &o, #m, o.m, E::unknown_value);
#define DATA_TWIN(C, text, twin, E)                                                                   \
    v.Twin(#C, #twin, o.text, o.twin, E::to_value(o.text), E::unknown_value, [] { return C().twin; });
#define DATA_TWIN_LIST(C, text, twin, E) v.TwinList(#C, #twin, o.text, o.twin, E::to_vector(o.text), E::unknown_value);
#define DATA_MEMBERS_END(C) }
#include "data_members.inc"
#undef DATA_MEMBERS_BEGIN
#undef DATA_MEMBER
#undef DATA_ENUM_MEMBER
#undef DATA_TWIN
#undef DATA_TWIN_LIST
#undef DATA_MEMBERS_END

// ---- Visitors --------------------------------------------------------------

// A default-constructed object against the DEFAULT rows and the generic rule.
struct DefaultCheck
{
    // Dotted location used in messages; it starts as the class name and each nested object appends
    // ".member".
    std::string path;

    template <class C, class M>
    void Member(const char *cls, const C *object, const char *member, const M &value)
    {
        // A member without a DEFAULT or UNCHECKED_DEFAULT row must hold its type's empty value.
        if (!Ruled(cls, object, member))
            ExpectEmpty(path + "." + member, value);
    }

    template <class C, class E>
    void Enum(const char *cls, const C *object, const char *member, E value, E unknown)
    {
        // An enumeration member without a row must start at its type's unknown value.
        if (!Ruled(cls, object, member) && value != unknown)
            ADD_FAILURE() << path << "." << member << ": the default is " << ToText(value)
                          << ", expected the unknown value " << ToText(unknown) << " (or a DEFAULT row)";
    }

    // Twins are not checked for defaults; these empty overloads let Visit call them anyway.
    template <class... A>
    void Twin(A &&...)
    {
    }
    template <class... A>
    void TwinList(A &&...)
    {
    }

    // Whether a row decides the member's default (and checks it).
    bool Ruled(const char *cls, const void *object, const char *member)
    {
        // A DEFAULT row is checked and counts as ruled even when it fails, so the generic rule
        // never reports the same member a second time.
        if (const Rule *r = FindRule(Kind::kDefault, cls, member))
        {
            std::string actual;
            if (!r->holds(object, &actual))
                ADD_FAILURE() << path << "." << member << ": the default is " << actual << ", expected " << r->text;
            return true;
        }
        return FindRule(Kind::kUnchecked, cls, member) != nullptr;
    }

    template <class M>
    void ExpectEmpty(const std::string &where, const M &value)
    {
        bool empty = true;
        // A blob is empty only with zero size, a null pointer and no context at all.
        if constexpr (std::is_same_v<M, xsd__base64Binary>)
            empty = value.__size == 0 && value.__ptr == nullptr && value.soap == nullptr;
        else if constexpr (DataClass<M>)
        {
            // A nested data class reports its own members under the extended path; empty stays
            // true, so the nested object itself adds no failure.
            DefaultCheck nested{where};
            Visit(value, nested);
        }
        else if constexpr (std::is_same_v<M, std::string> || IsVector<M>::value)
            empty = value.empty();
        else if constexpr (std::is_pointer_v<M>)
            empty = value == nullptr;
        else
        {
            // Any other member type stops compilation, so a new kind of member in the header needs
            // a branch here.
            static_assert(std::is_arithmetic_v<M>);
            empty = value == M();
        }
        if (!empty)
            ADD_FAILURE() << where << ": the default is " << ToText(value)
                          << ", expected the empty, zero or null value (or a DEFAULT row)";
    }
};

// Typed twins follow their texts, through nested objects and list items.
struct TwinCheck
{
    std::string path;

    template <class E, class Constructed>
    void Twin(const char *cls, const char *twin, const std::string &text, E value, E of_text, E unknown,
              Constructed constructed)
    {
        // An unmapped twin is skipped; a twin whose text is empty in a copy with a
        // COPY_CLEARS_TEXT row is skipped too; otherwise at most one failure is reported.
        if (FindRule(Kind::kUnmapped, cls, twin))
            return;
        // A copy (a list item) whose text follows only at its next write.
        if (text.empty() && FindRule(Kind::kCopyClears, cls, twin))
            return;
        const std::string where = path + "." + twin;
        // The checks run in order: the twin must equal its text's conversion, that value must not
        // be unknown, and it must differ from the constructor's value, since a sample that gives
        // the constructor's value cannot show the twin was taken from the text.
        if (value != of_text)
            ADD_FAILURE() << where << " holds " << ToText(value) << ", not " << ToText(of_text) << ", the value of its text \""
                          << text << "\"";
        else if (value == unknown)
            ADD_FAILURE() << where << ": the sample text \"" << text << "\" names no member";
        else if (value == constructed())
            ADD_FAILURE() << where << ": the sample gives the constructor's value; give the member a SAMPLE row";
    }

    template <class E>
    void TwinList(const char *cls, const char *twin, const std::vector<std::string> &texts, const std::vector<E> &values,
                  const std::vector<E> &of_texts, E unknown)
    {
        if (FindRule(Kind::kUnmapped, cls, twin))
            return;
        const std::string where = path + "." + twin;
        if (values != of_texts)
            ADD_FAILURE() << where << " does not hold the values of its texts";
        else if (texts.size() != 2 || std::count(values.begin(), values.end(), unknown) != 0)
            ADD_FAILURE() << where << ": the sample does not give two texts that name members";
    }

    template <class C, class M>
    void Member(const char *, const C *, const char *member, const M &value)
    {
        // Member values are only walked for nested data classes; the twins inside them are what
        // gets checked.
        Nested(path + "." + member, value);
    }

    template <class... A>
    void Enum(A &&...)
    {
    }

    template <class M>
    void Nested(const std::string &where, const M &value)
    {
        if constexpr (DataClass<M>)
        {
            TwinCheck nested{where};
            Visit(value, nested);
        }
        else if constexpr (IsVector<M>::value)
        {
            // List items extend the path with their index, for example "Cls.items[0]".
            for (size_t i = 0; i < value.size(); ++i)
                Nested(where + "[" + std::to_string(i) + "]", value[i]);
        }
        else if constexpr (std::is_pointer_v<M>)
        {
            // A pointer is followed only when it points to a data class and is not null; pointers
            // to anything else are ignored.
            if constexpr (DataClass<std::remove_cv_t<std::remove_pointer_t<M>>>)
                if (value)
                    Nested(where, *value);
        }
    }
};

// Gathers the names of plain and enumeration members, but not twins, so rules can be checked
// against the header's member names.
struct NameCollect
{
    std::set<std::string> *names;
    template <class C, class M>
    void Member(const char *, const C *, const char *member, const M &)
    {
        names->insert(member);
    }
    template <class C, class E>
    void Enum(const char *, const C *, const char *member, E, E)
    {
        names->insert(member);
    }
    template <class... A>
    void Twin(A &&...)
    {
    }
    template <class... A>
    void TwinList(A &&...)
    {
    }
};

// ---- The class list ----------------------------------------------------------

template <class T>
void CheckDefaults(const char *cls)
{
    // A const default-constructed object, so the visitors can only read it.
    const T object;
    DefaultCheck check{cls};
    Visit(object, check);
}

template <class T>
void CheckSample(const char *cls, Getter<T> get, Documents &docs)
{
    // An ASSERT failure leaves only CheckSample for this class; the test goes on with the next
    // class in the list.
    SCOPED_TRACE(cls);
    const std::string sample = ReadFile(SamplePath(cls));
    ASSERT_FALSE(sample.empty()) << cls << ": no sample at " << SamplePath(cls);
    Context c(kMode);
    T *obj = ReadNew<T>(c.ctx, get, sample);
    ASSERT_NE(obj, nullptr) << cls << ": the sample does not read (error " << c.ctx->error << ")";
    TwinCheck twins{cls};
    // Twins are checked once as read and again after the first write, since writing may bring
    // texts and twins into line.
    twins.Nested(cls, *obj);

    // Copies before the first write: writing may change the object.
    const T copied(*obj);
    T assigned;
    assigned = *obj;

    const std::string first = WriteOk(c.ctx, *obj, cls);
    twins.Nested(std::string(cls) + " after writing", *obj);
    // The written document is read back into a new object of the same context and written again;
    // both documents must give the same XML.
    T *again = ReadNew<T>(c.ctx, get, first);
    ASSERT_NE(again, nullptr) << cls << ": the written document does not read back (error " << c.ctx->error << ")";
    const std::string second = WriteOk(c.ctx, *again, cls);
    ExpectSameXml(std::string(cls) + ": written, read back and written again", first, second);
    // Only classes that define operator== are compared by value.
    if constexpr (requires(const T &a) { a == a; })
    {
        EXPECT_TRUE(*obj == *again) << cls << ": operator== disagrees with the written bytes";
    }
    // Writing one object twice must give the same XML unless an UNSTABLE_WRITE row exempts the
    // class.
    if (!FindRule(Kind::kUnstable, cls))
        ExpectSameXml(std::string(cls) + ": the same object written twice", second, WriteOk(c.ctx, *again, cls));

    // Each dropped path is stripped from the first document before it is compared with the written
    // copies.
    const std::vector<std::string> drops = RuleTexts(Kind::kCopyDrops, cls);
    auto without_drops = [&](std::string xml) {
        for (const std::string &path : drops)
            xml = Strip(xml, path);
        return xml;
    };
    const std::string copy_written = WriteOk(c.ctx, copied, cls);
    const std::string assigned_written = WriteOk(c.ctx, assigned, cls);
    // A copy leaves the dropped members out (the assigned target had none).
    ExpectSameXml(std::string(cls) + ": copy-constructed", without_drops(first), copy_written);
    ExpectSameXml(std::string(cls) + ": copy-assigned", without_drops(first), assigned_written);
    if (!drops.empty())
    {
        // A COPY_DROPS row must remove something, or its class's sample does not test it.
        EXPECT_NE(first, without_drops(first)) << cls << ": the sample has none of the members its copy drops";
    }

    // Every document is kept so that all of them are checked for well-formed XML once every class
    // has run.
    docs.Add(std::string(cls) + " sample", sample);
    docs.Add(std::string(cls) + " written", first);
    docs.Add(std::string(cls) + " copy written", copy_written);
}

TEST(DataClasses, DefaultsOfEveryClass)
{
    // Counts the classes in the list; the expected count must change whenever a class is added to
    // data_types.def or removed.
    int classes = 0;
#define DATA_CLASS(T) \
    ++classes;        \
    CheckDefaults<T>(#T);
// List entries of the def file expand to nothing here.
#define DATA_LIST(T)
#include "data_types.def"
#undef DATA_CLASS
#undef DATA_LIST
    EXPECT_EQ(classes, 141);
}

TEST(DataClasses, SampleRoundTripOfEveryClass)
{
    Documents docs;
// The getter's name is built from the class name, so every listed class needs a matching soap_get_
// function.
#define DATA_CLASS(T) CheckSample<T>(#T, soap_get_##T, docs);
#define DATA_LIST(T)
#include "data_types.def"
#undef DATA_CLASS
#undef DATA_LIST
    docs.ExpectWellFormed();
}

TEST(DataClasses, RulesNameMembersOfTheHeader)
{
    std::map<std::string, std::set<std::string>> members;
// Indexing the map creates the class's name set even when it has no members to collect.
#define DATA_CLASS(T)                      \
    {                                      \
        NameCollect collect{&members[#T]}; \
        Visit(T(), collect);               \
    }
#define DATA_LIST(T)
#include "data_types.def"
#undef DATA_CLASS
#undef DATA_LIST
    // Every row must name a listed class, and, when it names a member, a member the visitors
    // report.
    for (const Rule &r : kRules)
    {
        ASSERT_TRUE(members.count(r.cls)) << r.cls << ": no such class";
        std::string member = r.member;
        if (r.kind == Kind::kCopyDrops)
            member = std::string(r.text).substr(0, std::string(r.text).find('.'));
        if (!member.empty())
        {
            EXPECT_TRUE(members[r.cls].count(member)) << r.cls << "." << member << ": no such member";
        }
    }
}

}  // namespace
