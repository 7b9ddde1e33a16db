/*
 * Tests of the envelope module's runtime functions, each against a fresh soap_test::Context. The
 * behaviours covered are reading SOAP 1.1 and 1.2 faults, handling header entries with and without
 * mustUnderstand, dispatching elements by xsi:type, writing by type id, and skipping elements
 * inside a body. Each case builds a document string and reads or writes it through the context's
 * Read or Write. It then checks the result the read ends with and what the context holds
 * afterwards. Envelope places any header verbatim before the body, so an empty header string means
 * no Header element at all.
 */
#include <cstring>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "soap/xml_test_io.h"
#include "soapH.h"

namespace {

using soap_test::Context;
using soap_test::kXmlns;
using testing::HasSubstr;

// Which of these two the Envelope element declares decides the version the reader reports: 1 for
// the first and 2 for the second, as the fault cases expect.
const char kEnv11[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kEnv12[] = "http://www.w3.org/2003/05/soap-envelope";

std::string Envelope(const char *ns, const std::string &header, const std::string &body)
{
    // kXmlns goes inside the Envelope start tag, so its declarations are in scope for both the
    // header and the body.
    return std::string("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"") + ns + "\"" + kXmlns + ">" + header +
           "<SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// Reads an envelope up to the body as a client does, then its fault;
// returns the reader's result (0: a fault was read).
int ReadFault(Context &t, const std::string &xml)
{
    // Stays -1 when any step before the fault fails, so a result of 0 proves soap_getfault itself
    // ran and succeeded.
    int got = -1;
    t.Read(xml, [&](struct soap *s) {
        // The steps must run in this order. Each returns nonzero on error, and the short-circuit
        // then skips the fault read.
        if (soap_envelope_begin_in(s) || soap_recv_header(s) || soap_body_begin_in(s))
            return;
        got = soap_getfault(s);
    });
    return got;
}

// Used only in failure messages, where streaming a null const char * would be undefined behaviour.
const char *Or(const char *s)
{
    return s ? s : "(null)";
}

TEST(SoapFault, ReadSoap11And12)
{
    const struct
    {
        const char *name;
        std::string xml;
        int version;
        const char *string;
        // Expected subcode. For 1.1 it is the faultcode. For 1.2 it is the Value inside Subcode,
        // and it is null when Subcode is absent, even though Code holds a Value such as
        // SOAP-ENV:Receiver.
        const char *subcode;
        const char *detail;  // substring of the literal detail, or null
    } cases[] = {
        {"1.1 full", Envelope(kEnv11, "",
                              "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode>"
                              "<faultstring>Bad request</faultstring>"
                              "<detail><p:reason xmlns:p=\"urn:peer\">quota</p:reason></detail>"
                              "</SOAP-ENV:Fault>"),
         1, "Bad request", "SOAP-ENV:Client", "<p:reason xmlns:p=\"urn:peer\">quota</p:reason>"},
        {"1.1 no detail", Envelope(kEnv11, "",
                                   "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode>"
                                   "<faultstring>Down</faultstring></SOAP-ENV:Fault>"),
         1, "Down", "SOAP-ENV:Server", nullptr},
        {"1.2 with subcode", Envelope(kEnv12, "",
                                      "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Sender</SOAP-ENV:Value>"
                                      "<SOAP-ENV:Subcode><SOAP-ENV:Value>SOAP-ENV:Quota</SOAP-ENV:Value></SOAP-ENV:Subcode>"
                                      "</SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">Too big</SOAP-ENV:Text>"
                                      "</SOAP-ENV:Reason><SOAP-ENV:Detail><p:why xmlns:p=\"urn:peer\">size</p:why>"
                                      "</SOAP-ENV:Detail></SOAP-ENV:Fault>"),
         2, "Too big", "SOAP-ENV:Quota", "<p:why xmlns:p=\"urn:peer\">size</p:why>"},
        {"1.2 no subcode", Envelope(kEnv12, "",
                                    "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Receiver</SOAP-ENV:Value>"
                                    "</SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text>Busy</SOAP-ENV:Text>"
                                    "</SOAP-ENV:Reason></SOAP-ENV:Fault>"),
         2, "Busy", nullptr, nullptr},
    };
    for (const auto &c : cases)
    {
        Context t;
        EXPECT_EQ(0, ReadFault(t, c.xml)) << c.name;
        // An assert failure here ends the whole test, not only this case, because the accessors
        // below work on the fault.
        ASSERT_NE(nullptr, t.ctx->fault) << c.name;
        EXPECT_EQ(c.version, t.ctx->version) << c.name;
        EXPECT_STREQ(c.string, soap_fault_string(t.ctx)) << c.name;
        // EXPECT_STREQ already compares nulls; Or only makes the actual value readable when the
        // check fails.
        EXPECT_STREQ(c.subcode, soap_fault_subcode(t.ctx)) << c.name << ": " << Or(soap_fault_subcode(t.ctx));
        const char *detail = soap_fault_detail(t.ctx);
        if (c.detail)
        {
            ASSERT_NE(nullptr, detail) << c.name;
            EXPECT_THAT(detail, HasSubstr(c.detail)) << c.name;
        }
        else
        {
            EXPECT_EQ(nullptr, detail) << c.name << ": " << Or(detail);
        }
    }
}

TEST(SoapFault, AccessorsOnContextWithoutFault)
{
    Context t;
    // Called first on purpose: reading the subcode with no fault leaves ctx->fault null, which the
    // next check relies on.
    EXPECT_EQ(nullptr, soap_fault_subcode(t.ctx));
    EXPECT_EQ(nullptr, t.ctx->fault);
    // Unlike the subcode accessor, this one leaves a fault structure behind while still returning
    // null, as the check after it shows.
    EXPECT_EQ(nullptr, soap_fault_string(t.ctx));
    EXPECT_NE(nullptr, t.ctx->fault);
    // Likewise creates the detail element of the fault while returning null.
    EXPECT_EQ(nullptr, soap_fault_detail(t.ctx));
    EXPECT_NE(nullptr, t.ctx->fault->detail);
}

// An unknown entry marked mustUnderstand="1" stops the read with SOAP_MUSTUNDERSTAND. An unmarked
// one is skipped together with its nested children, and the body is still read.
TEST(SoapHeader, MustUnderstandFailsOthersSkipped)
{
    const std::string body = "<v>7</v>";
    const struct
    {
        const char *name;
        std::string header;
        int error;
    } cases[] = {
        {"must understand",
         "<SOAP-ENV:Header><h:ticket xmlns:h=\"urn:h\" SOAP-ENV:mustUnderstand=\"1\">x</h:ticket></SOAP-ENV:Header>",
         SOAP_MUSTUNDERSTAND},
        {"plain entry", "<SOAP-ENV:Header><h:ticket xmlns:h=\"urn:h\"><h:deep>x</h:deep></h:ticket></SOAP-ENV:Header>",
         SOAP_OK},
        {"no header", "", SOAP_OK},
    };
    for (const auto &c : cases)
    {
        Context t;
        int value = 0;
        const int err = t.Read(Envelope(kEnv11, c.header, body), [&](struct soap *s) {
            if (soap_envelope_begin_in(s) || soap_recv_header(s) || soap_body_begin_in(s))
                return;
            soap_in_xsd__int(s, "v", &value, "xsd:int");
        });
        EXPECT_EQ(c.error, err) << c.name;
        // The value is checked only on success; after a header error the body is never reached.
        if (c.error == SOAP_OK)
        {
            EXPECT_EQ(7, value) << c.name;
        }
    }
}

TEST(SoapHeader, RequestCarriesNone)
{
    Context t;
    const std::string xml = t.Write([](struct soap *s) {
        // Set before the envelope is begun, since the version decides which envelope namespace is
        // written.
        s->version = 1;
        soap_envelope_begin_out(s);
        // With no header set on the context, this writes no Header element, which the checks below
        // confirm.
        soap_putheader(s);
        soap_body_begin_out(s);
        soap_body_end_out(s);
        soap_envelope_end_out(s);
    });
    EXPECT_THAT(xml, HasSubstr("SOAP-ENV:Body"));
    EXPECT_THAT(xml, testing::Not(HasSubstr("SOAP-ENV:Header")));
}

TEST(SoapGetElement, DispatchByXsiType)
{
    const struct
    {
        std::string attrs;
        int type;
        const char *text;
    } cases[] = {
        {" xsi:type=\"xsd:long\"", SOAP_TYPE_long, "-5"},
        {" xsi:type=\"xsd:unsignedInt\"", SOAP_TYPE_unsignedInt, "7"},
        {" xsi:type=\"xsd:int\"", SOAP_TYPE_xsd__int, "12"},
        {" xsi:type=\"xsd:boolean\"", SOAP_TYPE_xsd__boolean, "true"},
        {" xsi:type=\"xsd:string\"", SOAP_TYPE_xsd__string, "hi"},
        {" xsi:type=\"xsd:base64Binary\"", SOAP_TYPE_xsd__base64Binary, "AAE="},
    };
    for (const auto &c : cases)
    {
        Context t;
        int type = 0;
        void *p = nullptr;
        // soap_getelement picks the reader from xsi:type and reports the chosen type id through
        // type. Only three of the types get their value checked as well.
        EXPECT_EQ(SOAP_OK, t.Read("<v" + std::string(kXmlns) + c.attrs + ">" + c.text + "</v>",
                                  [&](struct soap *s) { p = soap_getelement(s, "v", &type); }))
            << c.attrs;
        ASSERT_NE(nullptr, p) << c.attrs;
        EXPECT_EQ(c.type, type) << c.attrs;
        if (type == SOAP_TYPE_long)
        {
            EXPECT_EQ(-5L, *static_cast<long *>(p));
        }
        if (type == SOAP_TYPE_unsignedInt)
        {
            EXPECT_EQ(7U, *static_cast<unsigned int *>(p));
        }
        if (type == SOAP_TYPE_xsd__string)
        {
            EXPECT_EQ("hi", *static_cast<std::string *>(p));
        }
    }

    // A name the envelope module does not dispatch (a data class) is not read.
    Context t;
    int type = 0;
    // Preset to non-null so that the null check below proves soap_getelement stored null rather
    // than leaving p untouched.
    void *p = reinterpret_cast<void *>(1);
    EXPECT_EQ(SOAP_TAG_MISMATCH,
              t.Read("<agentdata:Pair xmlns:agentdata=\"urn:agent-management-data-structures\"/>",
                     [&](struct soap *s) { p = soap_getelement(s, nullptr, &type); }));
    EXPECT_EQ(nullptr, p);
}

TEST(SoapPutElement, TypeIdZeroWritesNothing)
{
    Context t;
    const int v = 3;
    int result = -1;
    // Type id 0 matches nothing: the call returns SOAP_OK and writes no element.
    const std::string xml = t.Write([&](struct soap *s) { result = soap_putelement(s, &v, "v", 0, 0); });
    EXPECT_EQ(SOAP_OK, result);
    EXPECT_THAT(xml, testing::Not(HasSubstr("<v")));

    // The same value with SOAP_TYPE_int gives exactly the plain element, with no attributes.
    EXPECT_EQ("<v>3</v>", t.WriteElement([&](struct soap *s) { soap_putelement(s, &v, "v", -1, SOAP_TYPE_int); }));
}

TEST(SoapIgnoreElement, EnvelopeElementsAreNotSkipped)
{
    const struct
    {
        std::string child;
        int error;
    } cases[] = {
        {"<other><x>1</x></other>", SOAP_OK},
        {"<SOAP-ENV:Stray/>", SOAP_TAG_MISMATCH},
    };
    for (const auto &c : cases)
    {
        Context t;
        // The body child r wraps the element that soap_ignore_element must skip.
        const std::string xml = Envelope(kEnv11, "", "<r>" + c.child + "</r>");
        EXPECT_EQ(c.error, t.Read(xml, [](struct soap *s) {
            if (soap_envelope_begin_in(s) || soap_recv_header(s) || soap_body_begin_in(s) ||
                soap_element_begin_in(s, "r", 0, nullptr))
                return;
            // An unknown element is skipped with its whole subtree, so closing r then succeeds. An
            // element in the envelope namespace is refused with SOAP_TAG_MISMATCH, and returning
            // here leaves that error as Read's result.
            if (soap_ignore_element(s))
                return;
            soap_element_end_in(s, "r");
        })) << c.child;
    }
}

}  // namespace
