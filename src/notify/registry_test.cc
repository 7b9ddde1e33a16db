// The notification module's type registry: every type it can create, by id,
// with the context's ownership; forward-reference completion and deletion.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "notify/notify_test_support.h"

// These ids must not appear among the registry's own ids, and didu_instantiate must refuse every
// one of them.
std::vector<int> EnvelopeTypeIds();  // envelope_ids_test.cc

namespace {

using Proxy = vazurar_notificationProxy;
// The second parameter is an element count: passing 3 yields an array whose reported size is 3 *
// sizeof(T).
template <class T>
using Instantiator = T *(*)(struct soap *, int, const char *, const char *, size_t *);

// Ids are gathered by group so each group can be counted and every id checked for duplicates
// across all of them.
struct Ids
{
    std::vector<int> own, data, xsd;
};

// By id a type yields one object of sizeof(T) bytes; its own instantiator with count 3 yields an
// array of three. Types with a soap member must bind every element to the proxy. Their soap_alloc
// copy must stay unbound and usable after destroy.
template <class T>
void CheckOwn(const char *name, int id, Instantiator<T> instantiate, Ids &ids)
{
    SCOPED_TRACE(name);
    ids.own.push_back(id);
    auto proxy = std::make_unique<Proxy>();
    size_t size = 0;
    auto *one = static_cast<T *>(didu_instantiate(proxy.get(), id, nullptr, nullptr, &size));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(size, sizeof(T));
    T *three = instantiate(proxy.get(), 3, nullptr, nullptr, &size);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(size, 3 * sizeof(T));
    // The requires-expression selects, at compile time, types that have a soap member. Vectors and
    // structs without one skip the block.
    if constexpr (requires { one->soap; })
    {
        EXPECT_EQ(one->soap, proxy.get());
        EXPECT_EQ(one->soap_type(), id);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(three[i].soap, proxy.get());
        // Not registered anywhere: outlives the context's objects.
        std::unique_ptr<T> alloc(one->soap_alloc());
        ASSERT_NE(alloc, nullptr);
        EXPECT_EQ(alloc->soap, nullptr);
        // destroy frees what the context allocated, yet alloc stays readable and is deleted by its
        // own unique_ptr.
        proxy->destroy();
        EXPECT_EQ(alloc->soap, nullptr);
        EXPECT_EQ(alloc->soap_type(), id);
    }
    // Whatever is left goes with the proxy; the sanitizers check both ways.
}

// Data classes get the context; lists and the XSD types have none to set.
template <class T, bool kHasContext = false>
void CheckImported(int id, std::vector<int> &ids)
{
    // The id is recorded before the assertion, so a type that fails to instantiate still counts
    // toward the totals checked below.
    ids.push_back(id);
    auto proxy = std::make_unique<Proxy>();
    void *obj = didu_instantiate(proxy.get(), id, nullptr, nullptr, nullptr);
    ASSERT_NE(obj, nullptr) << id;
    if constexpr (kHasContext)
    {
        EXPECT_EQ(static_cast<T *>(obj)->soap, proxy.get());
    }
    // Frees the object through the context; the test never frees it by hand.
    proxy->destroy();
}

// The two .def files expand each listed type through the DIDU_* and DATA_* macros defined just
// above their include. Adding a type changes the counts of 60 own and 189 data ids checked below.
TEST(Registry, EveryTypeCanBeCreatedById)
{
    Ids ids;
#define DIDU_CLASS(T) CheckOwn<T>(#T, SOAP_TYPE_##T, didu_instantiate_##T, ids);
// Request types are named with the struct keyword; ids and instantiators are still pasted from the
// same name.
#define DIDU_REQUEST(T) CheckOwn<struct T>(#T, SOAP_TYPE_##T, didu_instantiate_##T, ids);
// List ids and instantiators are named std__vectorTemplateOf followed by the element type's name.
#define DIDU_LIST(T)                                                                                             \
    CheckOwn<std::vector<T>>("vector of " #T, SOAP_TYPE_std__vectorTemplateOf##T,                                 \
                             didu_instantiate_std__vectorTemplateOf##T, ids);
#include "didu_types.def"
// Data classes pass true so their soap member is checked; data lists keep the default false.
#define DATA_CLASS(T) CheckImported<T, true>(SOAP_TYPE_##T, ids.data);
#define DATA_LIST(T) CheckImported<std::vector<T>>(SOAP_TYPE_std__vectorTemplateOf##T, ids.data);
#include "data_types.def"
    CheckImported<xsd__anyType>(SOAP_TYPE_xsd__anyType, ids.xsd);
    CheckImported<xsd__anyAttribute>(SOAP_TYPE_xsd__anyAttribute, ids.xsd);
    CheckImported<std::string>(SOAP_TYPE_std__string, ids.xsd);
    CheckImported<xsd__string>(SOAP_TYPE_xsd__string, ids.xsd);
    CheckImported<xsd__base64Binary>(SOAP_TYPE_xsd__base64Binary, ids.xsd);
    EXPECT_EQ(ids.own.size(), 60u);
    EXPECT_EQ(ids.data.size(), 189u);

    std::vector<int> all = EnvelopeTypeIds();
    for (const auto *v : {&ids.own, &ids.data, &ids.xsd})
        all.insert(all.end(), v->begin(), v->end());
    // A set smaller than the vector would mean some id was assigned to two types.
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), all.size());
}

// Zero, a negated valid id, the fault id, a pointer type id and every envelope id must all yield
// null. The preset SOAP_EOF and size 7 show that instantiate writes neither the error nor the size
// for them.
TEST(Registry, IdsOutsideTheRegistryGiveNothing)
{
    auto proxy = std::make_unique<Proxy>();
    std::vector<int> ids = {0, -1, -SOAP_TYPE_didu__WhoAmIResponse, SOAP_TYPE_SOAP_ENV__Fault,
                            SOAP_TYPE_PointerToagentdata__SystemInfo};
    for (int id : EnvelopeTypeIds())
        ids.push_back(id);
    for (int id : ids)
    {
        proxy->error = SOAP_EOF;
        size_t size = 7;
        EXPECT_EQ(didu_instantiate(proxy.get(), id, nullptr, nullptr, &size), nullptr) << id;
        EXPECT_EQ(proxy->error, SOAP_EOF);
        EXPECT_EQ(size, 7u);
    }
}

// record{} leaves ptr null, so the first delete, with size -1, only checks that a known type
// reports 0.
TEST(Registry, Delete)
{
    auto proxy = std::make_unique<Proxy>();
    soap_clist record{};
    record.type = SOAP_TYPE_didu__WhoAmIResponse;
    record.size = -1;
    EXPECT_EQ(didu_fdelete(proxy.get(), &record), 0);

    auto reply = std::make_unique<didu__WhoAmIResponse>();
    reply->identification = "kept";
    record.ptr = reply.get();
    // A type id outside the registry yields 99, and the object stays intact because it still
    // belongs to the unique_ptr.
    record.type = 0x7ffffff0;
    EXPECT_EQ(didu_fdelete(proxy.get(), &record), 99);
    EXPECT_EQ(reply->identification, "kept");

    // An array of three goes as a whole.
    record.ptr = new didu__WhoAmIResponse[3];
    record.type = SOAP_TYPE_didu__WhoAmIResponse;
    record.size = 3;
    EXPECT_EQ(didu_fdelete(proxy.get(), &record), 0);
}

// didu_finsert puts a completed object into its place in a target. With a list target, the index
// selects the element: index 1 turns "a","b","c" into "a","new","c", which joins to "anewc". An
// object of another type leaves the list untouched. The same struct type copies every member,
// including soap.
TEST(Registry, ForwardReferenceCompletion)
{
    auto proxy = std::make_unique<Proxy>();
    std::vector<agentdata__KitSignature> list(3);
    list[0].signature = "a";
    list[1].signature = "b";
    list[2].signature = "c";
    agentdata__KitSignature done;
    done.signature = "new";
    didu_finsert(proxy.get(), SOAP_TYPE_agentdata__KitSignature, SOAP_TYPE_std__vectorTemplateOfagentdata__KitSignature,
                 &list, 1, &done, nullptr);
    EXPECT_EQ(list[0].signature + list[1].signature + list[2].signature, "anewc");

    agentdata__Pair other;
    other.field = "x";
    // A Pair is not the list's element type, so element 2 keeps "c".
    didu_finsert(proxy.get(), SOAP_TYPE_agentdata__Pair, SOAP_TYPE_std__vectorTemplateOfagentdata__KitSignature, &list, 2,
                 &other, nullptr);
    EXPECT_EQ(list[2].signature, "c");

    didu__RegisterByUserResponse target, source;
    source.agentId = "id";
    source.result.status = -3;
    source.soap = proxy.get();
    didu_finsert(proxy.get(), SOAP_TYPE_didu__RegisterByUserResponse, SOAP_TYPE_didu__RegisterByUserResponse, &target, 0,
                 &source, nullptr);
    EXPECT_EQ(target.agentId, "id");
    EXPECT_EQ(target.result.status, -3);
    EXPECT_EQ(target.soap, proxy.get());

    // didu_fbase gives 0 both for a type against itself and for two unrelated types.
    EXPECT_EQ(didu_fbase(SOAP_TYPE_didu__WhoAmIResponse, SOAP_TYPE_didu__WhoAmIResponse), 0);
    EXPECT_EQ(didu_fbase(SOAP_TYPE_agentdata__Result, SOAP_TYPE_didu__WhoAmIResponse), 0);
}

// Every member of an instantiated Junk must write the same XML as a freshly constructed value of
// that member's type. The loop checks this for the instantiated object and for a stack-constructed
// one.
TEST(Registry, JunkBuildsEachMemberByItsOwnConstructor)
{
    auto proxy = std::make_unique<Proxy>();
    auto *junk = static_cast<agentdata__Junk *>(didu_instantiate(proxy.get(), SOAP_TYPE_agentdata__Junk, nullptr, nullptr, nullptr));
    ASSERT_NE(junk, nullptr);
    agentdata__Junk fresh;
    EXPECT_EQ(fresh.soap, nullptr);
    // Writes the member and a default value of its own type under the tag "m" and compares the two
    // texts.
    auto same = [&](const auto &member, const char *name) {
        using T = std::remove_cvref_t<decltype(member)>;
        const T reference;
        auto write = [&](const T &m) {
            return notify_test::Write(proxy.get(), [&] { return m.soap_put(proxy.get(), "m", nullptr); });
        };
        EXPECT_EQ(write(member), write(reference)) << name;
    };
    for (const agentdata__Junk *j : {static_cast<const agentdata__Junk *>(junk), static_cast<const agentdata__Junk *>(&fresh)})
    {
        same(j->elfi, "elfi");
        same(j->mss, "mss");
        same(j->pl, "pl");
        same(j->vcCluster, "vcCluster");
        same(j->vcHost, "vcHost");
        same(j->vcVirtualMachine, "vcVirtualMachine");
        same(j->vcDatastore, "vcDatastore");
        same(j->vCenterVMsAppAwareSettings, "vCenterVMsAppAwareSettings");
        same(j->HyperVAppAwareSettings, "HyperVAppAwareSettings");
    }
}

}  // namespace
