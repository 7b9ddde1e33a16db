// Every class and list type of the data module, taken from the interface
// header: created through the registry singly, as arrays and unlinked, reset,
// written (or refused, for a reset object without its time), read back and
// deleted by the context.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dataH.h"
#include "schema/data_test_support.h"

namespace {

using schema_test::Context;

// Classes whose reset object holds no time, which their writers refuse with
// a SOAP fault (the time hooks), and the classes that embed one.
bool RefusesResetObject(const std::string &name)
{
    // Matches list names: a vector row is named "std::vector<agentdata__Dataset>", which holds
    // "__Dataset>". The closing bracket keeps "__Dataset>" from matching
    // "std::vector<agentdata__DatasetSummary>", which has its own entry.
    for (const char *cls : {"AgentActivityEvent>", "DatasetSummary>", "DateFilter>", "Dataset>"})
        if (name.find(std::string("__") + cls) != std::string::npos)
            return true;
    // Matches single classes by exact name. The search request is here although it is no list,
    // since it embeds one of the refused classes.
    for (const char *cls : {"agentdata__AgentActivityEvent", "agentdata__DatasetSummary", "agentdata__DateFilter",
                            "agentdata__Dataset", "agentdata__catalogSearchRequest"})
        if (name == cls)
            return true;
    return false;
}

// Writes through a callback without expecting success; the context's error.
template <class F>
int WriteRc(struct soap *ctx, F body)
{
    // The written text is thrown away and only the return code counts. Each step runs only after
    // SOAP_OK, so the code returned is that of the first step that failed.
    std::ostringstream out;
    ctx->os = &out;
    int rc = soap_begin_send(ctx);
    if (rc == SOAP_OK)
        rc = body();
    if (rc == SOAP_OK)
        rc = soap_end_send(ctx);
    // Cleared so that the context does not keep pointing at the local stream once this returns.
    ctx->os = nullptr;
    return rc;
}

// The shape of the soap_instantiate_ functions: a count (-2 for one object the caller deletes, 0
// or more for an array), type and array-type texts, and an optional size out-parameter.
template <class T>
using Instantiator = T *(*)(struct soap *, int, const char *, const char *, size_t *);

template <class T>
void CheckClass(const char *name, int type_id, Instantiator<T> instantiate)
{
    SCOPED_TRACE(name);
    Context c;
    size_t size = 0;
    // The registry makes one object by type id and reports its byte size; the object must be bound
    // to the context and report the same id back.
    auto *one = static_cast<T *>(data_instantiate(c.ctx, type_id, nullptr, nullptr, &size));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(size, sizeof(T));
    EXPECT_EQ(one->soap, c.ctx);
    EXPECT_EQ(one->soap_type(), type_id);

    // A count of zero still returns a pointer, but it reports size 0.
    T *none = instantiate(c.ctx, 0, nullptr, nullptr, &size);
    EXPECT_NE(none, nullptr);
    EXPECT_EQ(size, 0u);
    // An array of three reports 3 * sizeof(T) bytes, and each element is bound to the context
    // whatever the array-type text says.
    T *three = instantiate(c.ctx, 3, "agentdata:Pair", nullptr, &size);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(size, 3 * sizeof(T));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(three[i].soap, c.ctx);
    // The size pointer may be null. The object comes back bound to the context, yet here it is
    // freed with delete, not by the context.
    T *unlinked = instantiate(c.ctx, -2, nullptr, nullptr, nullptr);
    ASSERT_NE(unlinked, nullptr);
    EXPECT_EQ(unlinked->soap, c.ctx);
    delete unlinked;

    one->soap_default(c.ctx);
    // Classes whose reset object lacks its time stop here once their writer has returned
    // SOAP_FAULT, and the round trip below is skipped.
    if (RefusesResetObject(name))
    {
        EXPECT_EQ(WriteRc(c.ctx, [&] { return one->soap_put(c.ctx, "root", nullptr); }), SOAP_FAULT);
        // Both context-made objects are still removed before the early return.
        soap_delete(c.ctx, one);
        soap_delete(c.ctx, three);
        return;
    }
    const std::string first = schema_test::Write(c.ctx, *one);
    ASSERT_FALSE(first.empty());
    T *back = nullptr;
    {
        std::istringstream in(first);
        c.ctx->is = &in;
        ASSERT_EQ(soap_begin_recv(c.ctx), SOAP_OK);
        // A fresh object from the class's own allocator, deleted below by the test; soap_default
        // then binds it to the context before reading.
        back = static_cast<T *>(T().soap_alloc());
        ASSERT_NE(back, nullptr);
        back->soap_default(c.ctx);
        // A null tag and type let soap_get take whatever root the written text has; the text is
        // printed on failure.
        EXPECT_NE(back->soap_get(c.ctx, nullptr, nullptr), nullptr) << first;
        EXPECT_EQ(soap_end_recv(c.ctx), SOAP_OK);
        // The local stream dies with this block, so the context must let go of it first.
        c.ctx->is = nullptr;
    }
    // The copy that was read must write byte for byte the same text as the original.
    EXPECT_EQ(schema_test::Write(c.ctx, *back), first);
    delete back;

    soap_delete(c.ctx, one);
    soap_delete(c.ctx, three);
    EXPECT_EQ(c.ctx->error, SOAP_OK);
}

template <class L>
void CheckList(const char *name, int type_id, Instantiator<L> instantiate,
               int (*out)(struct soap *, const char *, int, const L *, const char *),
               L *(*in)(struct soap *, const char *, L *, const char *))
{
    SCOPED_TRACE(name);
    Context c;
    size_t size = 0;
    auto *one = static_cast<L *>(data_instantiate(c.ctx, type_id, nullptr, nullptr, &size));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(size, sizeof(L));
    EXPECT_TRUE(one->empty());
    L *three = instantiate(c.ctx, 3, nullptr, nullptr, &size);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(size, 3 * sizeof(L));
    EXPECT_NE(instantiate(c.ctx, 0, nullptr, nullptr, &size), nullptr);
    EXPECT_EQ(size, 0u);
    // The unlinked list is freed at once; only its creation is under test.
    delete instantiate(c.ctx, -2, nullptr, nullptr, nullptr);

    // Two reset items make the written list. A list whose item class is refused fails as a whole
    // with SOAP_FAULT.
    one->resize(2);
    schema_test::ResetItems(c.ctx, *one);
    if (RefusesResetObject(name))
    {
        EXPECT_EQ(WriteRc(c.ctx, [&] { return out(c.ctx, "agentdata:item", -1, one, nullptr); }), SOAP_FAULT);
        soap_delete(c.ctx, one);
        soap_delete(c.ctx, three);
        return;
    }
    // Lists have no root of their own, so each item is written as agentdata:item inside a wrapper
    // that WriteWrapped supplies.
    auto write = [&](const L &list) {
        return schema_test::WriteWrapped(c.ctx, [&] { return out(c.ctx, "agentdata:item", -1, &list, nullptr); });
    };
    const std::string first = write(*one);
    L back;
    schema_test::ReadWrapped(c.ctx, first, [&] { return in(c.ctx, "agentdata:item", &back, nullptr) != nullptr; });
    EXPECT_EQ(back.size(), 2u) << first;
    // Both the item count and the rewritten text must match.
    EXPECT_EQ(write(back), first);

    soap_delete(c.ctx, one);
    soap_delete(c.ctx, three);
}

TEST(DataRegistry, EveryClassAndList)
{
    int classes = 0, lists = 0;
// data_types.def names each class and list once; these macros turn every row into one check and
// one count.
#define DATA_CLASS(T) \
    ++classes;        \
    CheckClass<T>(#T, SOAP_TYPE_##T, soap_instantiate_##T);
#define DATA_LIST(T)                                                                                  \
    ++lists;                                                                                          \
    CheckList<std::vector<T>>("std::vector<" #T ">", SOAP_TYPE_std__vectorTemplateOf##T,             \
                              soap_instantiate_std__vectorTemplateOf##T, soap_out_std__vectorTemplateOf##T, \
                              soap_in_std__vectorTemplateOf##T);
#include "data_types.def"
#undef DATA_CLASS
#undef DATA_LIST
    // These counts tie the test to the table: adding or removing a type in data_types.def means
    // changing them too.
    EXPECT_EQ(classes, 141);
    EXPECT_EQ(lists, 48);
}

TEST(DataRegistry, UnknownTypeId)
{
    Context c;
    const int unknown = 0x7ffffff0;
    // An id the registry has no entry for yields null, yet the context's error stays SOAP_OK.
    EXPECT_EQ(data_instantiate(c.ctx, unknown, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(c.ctx->error, SOAP_OK);
    int dummy = 0;
    soap_clist entry{};
    entry.ptr = &dummy;
    entry.type = unknown;
    entry.size = -1;
    // For an id it does not know, the delete hook returns 99 rather than 0.
    EXPECT_EQ(data_fdelete(c.ctx, &entry), 99);
    entry.ptr = nullptr;
    entry.type = SOAP_TYPE_agentdata__Pair;
    // A known type with a null pointer deletes nothing and returns 0.
    EXPECT_EQ(data_fdelete(c.ctx, &entry), 0);
    EXPECT_EQ(data_fbase(SOAP_TYPE_agentdata__Pair, SOAP_TYPE_agentdata__Pair), 0);
}

}  // namespace
