// Hand-written copies, partial copies and comparisons of data classes: the
// context that a copy and its nested objects belong to (source and target in
// different contexts; AddressSanitizer watches the copies outlive the
// source's context), self-assignment, and the edge cases of each operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataH.h"
#include "schema/data_test_support.h"

namespace {

using schema_test::Context;
using schema_test::Getter;
using schema_test::ReadFile;
using schema_test::ReadNew;
using schema_test::SamplePath;
using schema_test::Strip;
using schema_test::WriteOk;

constexpr int kMode = SOAP_XML_TREE | SOAP_C_UTFSTRING;

// The class's sample document read in ctx: every list holds items, every
// custom object holds bytes of ctx.
template <class T>
T *Sample(struct soap *ctx, Getter<T> get, const char *cls)
{
    T *obj = ReadNew<T>(ctx, get, ReadFile(SamplePath(cls)));
    EXPECT_NE(obj, nullptr) << cls << ": the sample does not read (error " << ctx->error << ")";
    return obj;
}

// ---- Contexts -------------------------------------------------------------------

using Contexts = std::vector<struct soap *>;

template <class T>
void Add(Contexts &out, const std::vector<T> &items)
{
    for (const T &item : items)
        out.push_back(item.soap);
}

// How a class copies: nested objects rebuilt in the copy's context, copied as
// they are by a hand-written assignment (they keep their source's), all
// member-wise (the assignment takes the source's context too), or member-wise
// assigned but rebuilt by the context constructor.
enum Copying { kRebuilt, kPlain, kMemberWise, kMadeInContext };

// `dropped` is what the class's copies leave out.
template <class T>
struct ContextCase
{
    const char *cls;
    Getter<T> get;
    std::function<Contexts(const T &)> nested;
    Copying copying;
    const char *dropped = nullptr;
};

template <class T>
void CheckContexts(const ContextCase<T> &k)
{
    SCOPED_TRACE(k.cls);
    // The target context is declared outside the inner block so that it outlives the source
    // context; copies are checked again after the source context is gone.
    Context target(kMode);
    std::string want;
    T assigned;
    // The assignment target gets the target context first, so a rebuilding assignment has a
    // context to rebuild the nested objects into.
    assigned.soap_default(target.ctx);
    std::unique_ptr<T> made, copied;
    {
        Context source(kMode);
        T *src = Sample<T>(source.ctx, k.get, k.cls);
        ASSERT_NE(src, nullptr);
        // The expected text is the source's own XML, written while the source is alive; every
        // later write of a copy is compared with it.
        want = WriteOk(source.ctx, *src, k.cls);
        // When the class's copies leave out a member, that member's XML is stripped from the
        // expected text.
        if (k.dropped)
            want = Strip(want, k.dropped);
        // An empty nested list would make the loops below pass without checking anything, so the
        // sample must hold nested objects.
        ASSERT_FALSE(k.nested(*src).empty());

        assigned = *src;
        made = std::make_unique<T>(target.ctx, *src);
        copied = std::make_unique<T>(*src);

        // Expected contexts by kind. kRebuilt: the assigned copy and its nested objects are in the
        // target context, and so are the made copy's nested objects. kPlain: the assigned copy is
        // in the target context, its nested objects in the source context. kMemberWise: everything
        // stays in the source context. kMadeInContext: the same as kMemberWise, except that the
        // made copy's nested objects are in the target context.
        const bool rebuilt = k.copying == kRebuilt;
        const bool memberWise = k.copying == kMemberWise || k.copying == kMadeInContext;
        const struct soap *inner = rebuilt ? target.ctx : source.ctx;
        const struct soap *madeInner = rebuilt || k.copying == kMadeInContext ? target.ctx : source.ctx;
        // The context constructor's object itself always takes the given context, whatever the
        // kind.
        EXPECT_EQ(assigned.soap, memberWise ? source.ctx : target.ctx) << "assigned";
        EXPECT_EQ(made->soap, target.ctx) << "context constructor";
        // The copy constructor keeps the source's context for the object and for every nested
        // object in every case.
        EXPECT_EQ(copied->soap, source.ctx) << "copy constructor";
        for (struct soap *ctx : k.nested(assigned))
            EXPECT_EQ(ctx, inner) << "assigned: nested";
        for (struct soap *ctx : k.nested(*made))
            EXPECT_EQ(ctx, madeInner) << "context constructor: nested";
        for (struct soap *ctx : k.nested(*copied))
            EXPECT_EQ(ctx, source.ctx) << "copy constructor: nested";
        // This write goes through the source context while it still exists; the copy constructor's
        // output must match the source apart from any stripped member.
        EXPECT_EQ(WriteOk(source.ctx, *copied, k.cls), want) << "copy constructor";
    }
    // Rebuilt copies hold nothing of the source's context any more.
    if (k.copying == kRebuilt)
    {
        EXPECT_EQ(WriteOk(target.ctx, assigned, k.cls), want) << "assigned";
    }
    if (k.copying == kRebuilt || k.copying == kMadeInContext)
    {
        EXPECT_EQ(WriteOk(target.ctx, *made, k.cls), want) << "context constructor";
    }
}

TEST(DataCopies, ContextsOfCopiesAndTheirNestedObjects)
{
    // AMPReconnection collects the context of each custom object and of each custom object's
    // binary blob, so both levels must follow the rule for kRebuilt.
    CheckContexts<agentdata__AMPReconnection>({"agentdata__AMPReconnection", soap_get_agentdata__AMPReconnection,
                                               [](const agentdata__AMPReconnection &o) {
                                                   Contexts c;
                                                   Add(c, o.customInfo);
                                                   for (const auto &item : o.customInfo)
                                                       c.push_back(item.binaryObject.soap);
                                                   return c;
                                               },
                                               kRebuilt});
    CheckContexts<agentdata__DatasetFolder>({"agentdata__DatasetFolder", soap_get_agentdata__DatasetFolder,
                                             [](const agentdata__DatasetFolder &o) {
                                                 Contexts c;
                                                 Add(c, o.locationParts);
                                                 Add(c, o.customInfo);
                                                 return c;
                                             },
                                             kRebuilt});
    CheckContexts<agentdata__DatasetSummaryFolders>({"agentdata__DatasetSummaryFolders",
                                                     soap_get_agentdata__DatasetSummaryFolders,
                                                     [](const agentdata__DatasetSummaryFolders &o) {
                                                         Contexts c;
                                                         Add(c, o.folders);
                                                         Add(c, o.customInfo);
                                                         // The folders' own custom objects, two levels down,
                                                         // are checked as well.
                                                         for (const auto &folder : o.folders)
                                                             Add(c, folder.customInfo);
                                                         return c;
                                                     },
                                                     kRebuilt});
    CheckContexts<agentdata__DataSourceLiveObject>({"agentdata__DataSourceLiveObject",
                                                    soap_get_agentdata__DataSourceLiveObject,
                                                    [](const agentdata__DataSourceLiveObject &o) {
                                                        Contexts c;
                                                        Add(c, o.attributes);
                                                        Add(c, o.customFields);
                                                        Add(c, o.customListFields);
                                                        Add(c, o.customObjects);
                                                        return c;
                                                    },
                                                    kPlain});
    // Version's copies leave out customFields, so the only context left to check is the object's
    // own. Under kRebuilt this means the assigned Version must be in the target context.
    CheckContexts<agentdata__Version>({"agentdata__Version", soap_get_agentdata__Version,
                                       [](const agentdata__Version &o) { return Contexts{o.soap}; }, kRebuilt,
                                       "customFields"});
    CheckContexts<agentdata__HyperVAppAwareSettings>({"agentdata__HyperVAppAwareSettings",
                                                      soap_get_agentdata__HyperVAppAwareSettings,
                                                      [](const agentdata__HyperVAppAwareSettings &o) {
                                                          Contexts c;
                                                          Add(c, o.vm_settings);
                                                          Add(c, o.customInfo);
                                                          return c;
                                                      },
                                                      kMemberWise});
    CheckContexts<agentdata__HyperVPerVMAppAwareSettings>({"agentdata__HyperVPerVMAppAwareSettings",
                                                           soap_get_agentdata__HyperVPerVMAppAwareSettings,
                                                           [](const agentdata__HyperVPerVMAppAwareSettings &o) {
                                                               Contexts c;
                                                               Add(c, o.customInfo);
                                                               return c;
                                                           },
                                                           kMemberWise});
    CheckContexts<agentdata__vCenterVMsAppAwareSettings>({"agentdata__vCenterVMsAppAwareSettings",
                                                          soap_get_agentdata__vCenterVMsAppAwareSettings,
                                                          [](const agentdata__vCenterVMsAppAwareSettings &o) {
                                                              Contexts c;
                                                              Add(c, o.vm_settings);
                                                              Add(c, o.customInfo);
                                                              // Custom objects inside each VM setting, and the
                                                              // blobs of the top-level custom objects, are checked
                                                              // as well; the context constructor must rebuild all
                                                              // of them.
                                                              for (const auto &vm : o.vm_settings)
                                                                  Add(c, vm.customInfo);
                                                              for (const auto &item : o.customInfo)
                                                                  c.push_back(item.binaryObject.soap);
                                                              return c;
                                                          },
                                                          kMadeInContext});
    CheckContexts<agentdata__vCenterPerVMAppAwareSettings>({"agentdata__vCenterPerVMAppAwareSettings",
                                                            soap_get_agentdata__vCenterPerVMAppAwareSettings,
                                                            [](const agentdata__vCenterPerVMAppAwareSettings &o) {
                                                                Contexts c;
                                                                Add(c, o.customInfo);
                                                                return c;
                                                            },
                                                            kMadeInContext});
    CheckContexts<agentdata__vCenterObject>({"agentdata__vCenterObject", soap_get_agentdata__vCenterObject,
                                             [](const agentdata__vCenterObject &o) {
                                                 Contexts c;
                                                 Add(c, o.customInfo);
                                                 return c;
                                             },
                                             kMemberWise});
}

// The same for the classes without nested objects, which the case above
// cannot show (their check needs a nested context to compare).
template <class T>
void CheckOwnContext(const char *cls, Getter<T> get)
{
    // The nested-context loops of CheckContexts cannot apply to these classes, so only the
    // object's own context and the written XML are compared.
    SCOPED_TRACE(cls);
    Context source(kMode), target(kMode);
    T *src = Sample<T>(source.ctx, get, cls);
    ASSERT_NE(src, nullptr);
    // The context constructor must give the copy the target context; the copy constructor keeps
    // the source's.
    const T made(target.ctx, *src);
    const T copied(*src);
    EXPECT_EQ(made.soap, target.ctx);
    EXPECT_EQ(copied.soap, source.ctx);
    const std::string want = WriteOk(source.ctx, *src, cls);
    // Both copies are written through the target context while the source still exists; the text
    // must equal the source's.
    EXPECT_EQ(WriteOk(target.ctx, made, cls), want);
    EXPECT_EQ(WriteOk(target.ctx, copied, cls), want);
}

TEST(DataCopies, MemberWiseContextConstructorsBelongToTheGivenContext)
{
    CheckOwnContext<agentdata__vCenterHost>("agentdata__vCenterHost", soap_get_agentdata__vCenterHost);
    CheckOwnContext<agentdata__vCenterCluster>("agentdata__vCenterCluster", soap_get_agentdata__vCenterCluster);
    CheckOwnContext<agentdata__vCenterVirtualMachine>("agentdata__vCenterVirtualMachine",
                                                      soap_get_agentdata__vCenterVirtualMachine);
}

// The copy constructor shares the certificate bytes with the source (they
// live in its context); assignment and the context constructor copy them
// into the target's context.
TEST(DataCopies, ServerCertificateBytes)
{
    Context target(kMode);
    std::string want;
    agentdata__AMPServer assigned;
    assigned.soap_default(target.ctx);
    std::unique_ptr<agentdata__AMPServer> made;
    {
        Context source(kMode);
        agentdata__AMPServer *src = Sample(source.ctx, soap_get_agentdata__AMPServer, "agentdata__AMPServer");
        ASSERT_NE(src, nullptr);
        // With an empty certificate, the pointer comparisons below would prove nothing.
        ASSERT_GT(src->certificate.size(), 0);
        want = WriteOk(source.ctx, *src, "server");

        // A copy-constructed server keeps the source context and points at the very same
        // certificate bytes.
        const agentdata__AMPServer shared(*src);
        EXPECT_EQ(shared.soap, source.ctx);
        EXPECT_EQ(shared.certificate.__ptr, src->certificate.__ptr);

        assigned = *src;
        made = std::make_unique<agentdata__AMPServer>(target.ctx, *src);
        // Assignment into a target that has a context, and the context constructor, must both put
        // the certificate in the target context at a new address.
        for (const agentdata__AMPServer *copy : {&assigned, made.get()})
        {
            EXPECT_EQ(copy->soap, target.ctx);
            EXPECT_EQ(copy->certificate.soap, target.ctx);
            EXPECT_NE(copy->certificate.__ptr, src->certificate.__ptr);
        }

        // A target without a context takes the source blob's.
        agentdata__AMPServer loose;
        loose = *src;
        EXPECT_EQ(loose.soap, nullptr);
        EXPECT_EQ(loose.certificate.soap, source.ctx);
        EXPECT_EQ(WriteOk(source.ctx, loose, "server"), want);
    }
    // These writes run after the source context is destroyed, so the certificate bytes of both
    // copies must live in the target context.
    EXPECT_EQ(WriteOk(target.ctx, assigned, "server"), want);
    EXPECT_EQ(WriteOk(target.ctx, *made, "server"), want);
}

// ---- Self-assignment ----------------------------------------------------------

template <class T>
void CheckSelf(const char *cls, Getter<T> get, const std::function<void(T &)> &op, const char *what)
{
    // Each object is written before and after the operation; equal text means the self-operation
    // lost or changed nothing.
    SCOPED_TRACE(std::string(cls) + " " + what);
    Context c(kMode);
    T *obj = Sample<T>(c.ctx, get, cls);
    ASSERT_NE(obj, nullptr);
    const std::string before = WriteOk(c.ctx, *obj, cls);
    op(*obj);
    EXPECT_EQ(WriteOk(c.ctx, *obj, cls), before);
}

// Self-assignment goes through this function, so the literal form o = o, which compilers can warn
// about, is never written.
template <class T>
void Assign(T &to, const T &from)
{
    to = from;
}

TEST(DataCopies, SelfAssignmentAndInitLeaveTheObjectUnchanged)
{
// The macro turns the type name into the sample name with #T and into the getter with
// soap_get_##T, so each line names the class only once.
#define SELF(T, what, body) CheckSelf<T>(#T, soap_get_##T, [](T &o) { body; }, what)
    SELF(agentdata__AMPReconnection, "=", Assign(o, o));
    // init is tried with the object itself passed both by reference and by pointer.
    SELF(agentdata__AMPReconnection, "init(&)", o.init(o));
    SELF(agentdata__AMPReconnection, "init(*)", o.init(&o));
    SELF(agentdata__AMPServer, "=", Assign(o, o));
    // For the server, forcing also makes init take the certificate, so self-init must survive a
    // copy of its own bytes.
    SELF(agentdata__AMPServer, "init(&, force)", o.init(o, true));
    SELF(agentdata__AMPServer, "init(*, force)", o.init(&o, true));
    SELF(agentdata__DatasetFolder, "=", Assign(o, o));
    SELF(agentdata__DataSourceLiveObject, "=", Assign(o, o));
    SELF(agentdata__DatasetSummaryFolders, "=", Assign(o, o));
    SELF(agentdata__Version, "=", Assign(o, o));
    SELF(agentdata__Credentials, "init", o.init(o));
    SELF(agentdata__jobRestoreEntry, "=", Assign(o, o));
    SELF(agentdata__JobEvent, "=", Assign(o, o));
    SELF(agentdata__DateFilter, "=", Assign(o, o));
#undef SELF
}

// ---- Partial copies -----------------------------------------------------------

TEST(DataCopies, VersionCopiesTheFourNumbersOnly)
{
    Context c(kMode);
    agentdata__Version *src = Sample(c.ctx, soap_get_agentdata__Version, "agentdata__Version");
    ASSERT_NE(src, nullptr);
    ASSERT_FALSE(src->customFields.empty());
    // Values that differ from the target's 1 and 4 show that the assignment took the source's
    // numbers.
    src->Major = 10;
    src->Build = 2000;

    // The copy constructor leaves the custom fields out but keeps the source's context.
    const agentdata__Version copied(*src);
    EXPECT_TRUE(copied.customFields.empty());
    EXPECT_EQ(copied.soap, c.ctx);

    agentdata__Version target(c.ctx, 1, 2, 3, 4);
    // The target's own custom field must survive the assignment, which copies only Major, Minor,
    // Patch and Build.
    target.customFields.emplace_back("mine", "kept");
    target = *src;
    EXPECT_EQ(target.Major, 10u);
    EXPECT_EQ(target.Minor, src->Minor);
    EXPECT_EQ(target.Patch, src->Patch);
    EXPECT_EQ(target.Build, 2000u);
    ASSERT_EQ(target.customFields.size(), 1u);
    EXPECT_EQ(target.customFields[0].field, "mine");
}

TEST(DataCopies, ServerInitTakesTheCertificateWhenForcedOrChanged)
{
    struct Row
    {
        // Each row gives the force flag, the source's certificateChanged flag, and whether the
        // target should end up with the source's three bytes. Only the row with both flags false
        // keeps the target's one byte.
        bool force, changed, copied;
    } rows[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Row &r : rows)
    {
        SCOPED_TRACE(testing::Message() << "force " << r.force << ", changed " << r.changed);
        Context c(kMode);
        // The source is built by the context constructor from a default server, so its certificate
        // blob has a context to resize in.
        agentdata__AMPServer src(c.ctx, agentdata__AMPServer());
        src.name = "server";
        src.address = "10.0.0.1";
        src.port = 8443;
        src.connectionModeValue = AMPConnectionMode::PLAIN;
        // The text disagrees with connectionModeValue; init must leave the target's text empty,
        // and the write below must rebuild the text from the value.
        src.connectionMode = "text not taken";
        src.certificate.resize(3);
        std::fill_n(src.certificate.__ptr, 3, 0x5a);
        src.certificateChanged = r.changed;

        agentdata__AMPServer target;
        target.soap_default(c.ctx);
        target.certificate.resize(1);
        target.certificate.__ptr[0] = 0x11;
        // The target's flag is set opposite to the source's, so the check below shows that init
        // leaves the target's own flag alone.
        target.certificateChanged = !r.changed;
        target.init(src, r.force);

        EXPECT_EQ(target.name, "server");
        EXPECT_EQ(target.address, "10.0.0.1");
        EXPECT_EQ(target.port, 8443u);
        EXPECT_EQ(target.connectionModeValue, AMPConnectionMode::PLAIN);
        EXPECT_EQ(target.connectionMode, "");
        EXPECT_EQ(target.certificateChanged, !r.changed);
        EXPECT_EQ(target.soap, c.ctx);
        // The certificate is compared as a byte vector built from __ptr and __size, so both the
        // length and the content count.
        const std::vector<unsigned char> bytes(target.certificate.__ptr,
                                               target.certificate.__ptr + target.certificate.__size);
        EXPECT_EQ(bytes, r.copied ? std::vector<unsigned char>(3, 0x5a) : std::vector<unsigned char>{0x11});
        if (r.copied)
        {
            // A copied certificate must be in the target's own memory, not shared with the source.
            EXPECT_NE(target.certificate.__ptr, src.certificate.__ptr);
        }
        const std::string xml = WriteOk(c.ctx, target, "server");
        // The written XML takes its connectionMode text from connectionModeValue, which is why
        // PLAIN appears even though the text field is empty.
        EXPECT_NE(xml.find("<agentdata:connectionMode>PLAIN</agentdata:connectionMode>"), std::string::npos) << xml;
    }
}

TEST(DataCopies, ReconnectionInitTakesTheTwoNumbers)
{
    Context c(kMode);
    agentdata__AMPReconnection *src = Sample(c.ctx, soap_get_agentdata__AMPReconnection, "agentdata__AMPReconnection");
    ASSERT_NE(src, nullptr);
    agentdata__AMPReconnection target;
    // Pointer init copies the two retry numbers only; the custom objects are not taken and the
    // context stays null.
    target.init(src);
    EXPECT_EQ(target.retryAttempts, src->retryAttempts);
    EXPECT_EQ(target.retryWait, src->retryWait);
    EXPECT_TRUE(target.customInfo.empty());
    EXPECT_EQ(target.soap, nullptr);
    // The cast picks the pointer overload; with a null pointer the earlier values must stay as
    // they were.
    target.init(static_cast<const agentdata__AMPReconnection *>(nullptr));
    EXPECT_EQ(target.retryWait, src->retryWait);
}

TEST(DataCopies, CredentialsInitTakesOverValuesNotState)
{
    Context source(kMode), target(kMode);
    agentdata__Credentials *src = Sample(source.ctx, soap_get_agentdata__Credentials, "agentdata__Credentials");
    ASSERT_NE(src, nullptr);
    // The value is set explicitly, so the method text written later depends on this value and not
    // on the sample's text.
    src->methodValue = CredentialMethod::NTLM_TOKEN;
    ASSERT_TRUE(src->passwordChanged);
    ASSERT_FALSE(src->customInfo.empty());

    agentdata__Credentials creds;
    creds.soap_default(target.ctx);
    // Stale state in the target shows that init clears the texts and the passwordChanged flag
    // instead of keeping them.
    creds.method = "old";
    creds.passwordChanged = true;
    creds.init(*src);
    EXPECT_EQ(creds.method, "");
    EXPECT_EQ(creds.consumer, "");
    EXPECT_FALSE(creds.passwordChanged);
    EXPECT_EQ(creds.methodValue, src->methodValue);
    EXPECT_EQ(creds.consumerValue, src->consumerValue);
    EXPECT_EQ(creds.username, src->username);
    EXPECT_EQ(creds.password, src->password);
    EXPECT_EQ(creds.domain, src->domain);
    EXPECT_EQ(creds.profile, src->profile);
    // The custom objects are copied in full count, and each one and its blob are moved into the
    // target's context.
    ASSERT_EQ(creds.customInfo.size(), src->customInfo.size());
    for (const agentdata__CustomObject &item : creds.customInfo)
    {
        EXPECT_EQ(item.soap, target.ctx);
        EXPECT_EQ(item.binaryObject.soap, target.ctx);
    }

    // The next write gives the texts of the copied values.
    const std::string xml = WriteOk(target.ctx, creds, "credentials");
    // The text written for method is CredentialMethod::to_str of the copied value, so the value
    // drives serialization.
    EXPECT_NE(xml.find("<agentdata:method>" + CredentialMethod::to_str(src->methodValue) + "</agentdata:method>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<agentdata:passwordChanged>false</agentdata:passwordChanged>"), std::string::npos);

    // Without a context: the custom objects keep their source's.
    agentdata__Credentials loose;
    loose.init(*src);
    ASSERT_EQ(loose.customInfo.size(), src->customInfo.size());
    EXPECT_EQ(loose.customInfo[0].soap, source.ctx);
    EXPECT_EQ(loose.soap, nullptr);
}

// ---- Comparisons and keys -----------------------------------------------------

TEST(DataCopies, FieldsAreEqualByNameOnly)
{
    agentdata__Field a, b;
    a.name = "Path";
    b.name = "path";
    // Names are compared with case sensitivity: "Path" and "path" differ.
    EXPECT_FALSE(a == b);
    b.name = "Path";
    // Type and required flag differ, yet the fields compare equal, because only the name counts.
    b.typeValue = FieldValueType::BOOLEAN;
    b.required = true;
    EXPECT_TRUE(a == b);
    // This six-byte string holds an embedded NUL; std::string compares the full length, so it
    // differs from "Path".
    b.name = std::string("Path\0x", 6);
    EXPECT_FALSE(a == b);
}

TEST(DataCopies, FieldKeysPerScope)
{
    agentdata__Field f;
    // Keys are kept separately for each scope; setting one scope must not overwrite another.
    f.Key(FieldScopeType::JOB, 12345);
    f.Key(FieldScopeType::BACKUP, 7);
    f.Key(FieldScopeType::RESTORE, 8);
    // Setting a key for UNKNOWN, or for a raw value 17 cast into the enum, is ignored; reading
    // either afterwards gives 0.
    f.Key(FieldScopeType::UNKNOWN, 99);
    f.Key(static_cast<FieldScopeType::values>(17), 99);
    EXPECT_EQ(f.Key(FieldScopeType::JOB), 12345);
    EXPECT_EQ(f.Key(FieldScopeType::BACKUP), 7);
    EXPECT_EQ(f.Key(FieldScopeType::RESTORE), 8);
    EXPECT_EQ(f.Key(FieldScopeType::UNKNOWN), 0);
    EXPECT_EQ(f.Key(static_cast<FieldScopeType::values>(17)), 0);
    // The keys travel with copies but never on the wire.
    const agentdata__Field copy(f);
    EXPECT_EQ(copy.Key(FieldScopeType::JOB), 12345);
}

TEST(DataCopies, BackupOptionsSortByFewerSourcesKeepingOrder)
{
    // Each item points at its own mark, so the items stay identifiable after sorting.
    agentdata__JobProcessing marks[3];
    std::vector<agentdata__BackupOptions> list(3);
    // Items 1 and 2 have one source each and item 0 has three; a smaller source count sorts first.
    const size_t counts[] = {3, 1, 1};
    for (size_t i = 0; i < 3; ++i)
    {
        list[i].sources.resize(counts[i]);
        list[i].processing = &marks[i];
    }
    // Items with equal source counts are neither less than the other, so a stable sort must keep
    // item 1 ahead of item 2.
    EXPECT_FALSE(list[1] < list[2]);
    EXPECT_FALSE(list[2] < list[1]);
    EXPECT_TRUE(list[1] < list[0]);
    // Expected order after sorting: item 1, then item 2, then item 0, which keeps its three
    // sources.
    std::stable_sort(list.begin(), list.end());
    EXPECT_EQ(list[0].processing, &marks[1]);
    EXPECT_EQ(list[1].processing, &marks[2]);
    EXPECT_EQ(list[2].processing, &marks[0]);
    EXPECT_EQ(list[2].sources.size(), 3u);
}

}  // namespace
