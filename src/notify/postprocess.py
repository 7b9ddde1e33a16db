#!/usr/bin/env python3
"""Mends the generated notification module: postprocess.py OUTDIR.

The generator's main run (no #module) repeats the envelope module's global
functions, names instantiate functions of imported modules after this run's
prefix, and leaves the proxy's endpoint unset and its input unbounded in
places. Every edit must apply exactly as expected: a pattern that no longer
matches (another generator release) fails the build instead of passing
silently."""
import re
import sys

# Defined once in the envelope module; diduC.cpp repeats them outside the
# WITH_NOGLOBAL guards.
ENVELOPE_DUPLICATES = [
    "soap_getindependent", "soap_getelement", "soap_ignore_element",
    "soap_putindependent", "soap_putelement", "soap_markelement",
    "soap_dupelement", "soap_delelement",
    "soap_default_int", "soap_out_int", "soap_in_int", "soap_new_int",
    "soap_put_int", "soap_get_int",
]


def fail(msg):
    sys.exit("postprocess.py: " + msg)


def replace_once(text, old, new, what):
    if text.count(old) != 1:
        fail(f"{what}: expected exactly one match, found {text.count(old)}")
    return text.replace(old, new)


def mend_module(text):
    for name in ENVELOPE_DUPLICATES:
        pattern = re.compile(r"^SOAP_FMAC[13] [^\n]*? SOAP_FMAC[24] " + name + r"\(.*?^\}\n", re.M | re.S)
        text, n = pattern.subn("", text)
        if n != 1:
            fail(f"{name}: expected one definition in diduC.cpp, found {n}")
    # Types of the imported modules are created by those modules.
    defined = set(re.findall(r"^SOAP_FMAC1 [^\n]*? SOAP_FMAC2 (didu_instantiate_\w+)\(", text, re.M))
    called = set(re.findall(r"\b(didu_instantiate_\w+)\(", text)) - defined
    if not any(c.startswith("didu_instantiate_agentdata__") for c in called):
        fail("no call of an imported type's instantiate function found")
    for name in called:
        text = re.sub(r"\b" + name + r"\(", "soap_instantiate_" + name[len("didu_instantiate_"):] + "(", text)
    return text


def mend_proxy(text):
    text = replace_once(text, '#include "diduvazurar_notificationProxy.h"\n',
                        '#include "diduvazurar_notificationProxy.h"\n#include "schema/data_limits.h"\n'
                        '#include "soap/client_transport.h"\n',
                        "proxy include")
    text = replace_once(text, "vazurar_notificationProxy(const vazurar_notificationProxy& rhs)\n{",
                        "vazurar_notificationProxy(const vazurar_notificationProxy& rhs) : soap()\n{",
                        "copy constructor")
    text = replace_once(text, "vazurar_notificationProxy::vazurar_notificationProxy(const struct soap &_soap) : soap(_soap)\n{ }",
                        "vazurar_notificationProxy::vazurar_notificationProxy(const struct soap &_soap) : soap(_soap)\n"
                        "{\tsoap_endpoint = NULL;\n}",
                        "constructor from a context")
    # Every proxy reads server replies or agent files: bound the reader.
    # Every call ends within time bounds (callers may set others afterwards)
    # and carries no cookie.
    text = replace_once(text, "\tsoap_set_namespaces(this, namespaces);\n}",
                        "\tsoap_set_namespaces(this, namespaces);\n\tdata_limits::apply(this);\n"
                        "\tsoap_client::apply(this);\n}",
                        "init")
    # soap_done alone leaks the objects the target held, and from itself it
    # would finish the context it then copies.
    text = replace_once(text, "operator=(const vazurar_notificationProxy& rhs)\n{\tsoap_done(this);",
                        "operator=(const vazurar_notificationProxy& rhs)\n{\tif (this == &rhs)\n\t\treturn *this;\n"
                        "\tthis->destroy();\n\tsoap_done(this);",
                        "assignment")
    # A successful HTTP reply whose Body holds neither the reply nor a Fault:
    # the runtime's fault reader then returns the HTTP status (200) or even 0,
    # which tells the caller nothing or reads as success. Error statuses (500 with a page) stay.
    # The call fails with the error that stopped the read instead.
    calls = text.count("\t\treturn soap_recv_fault(soap, 0);\n")
    if calls != 28:
        fail(f"fault fallback: expected 28 receive members, found {calls}")
    text = text.replace("\t\treturn soap_recv_fault(soap, 0);\n", "\t\treturn didu_recv_fault(soap);\n")
    # Likewise a reply cut short, empty or not XML after a 2xx status: the
    # runtime may return that status, which reads as success to a caller
    # that checks the HTTP status. Every receive member ends through one
    # helper that returns the error that stopped the read instead.
    recv_members = re.compile(r"(^int vazurar_notificationProxy::recv_\w+\([^\n]*\)\n\{\n.*?^\}\n)", re.M | re.S)
    closes = 0

    def mend_closes(m):
        nonlocal closes
        closes += m.group(1).count("return soap_closesock(soap);")
        return m.group(1).replace("return soap_closesock(soap);", "return didu_recv_end(soap, soap_closesock(soap));")

    text = recv_members.sub(mend_closes, text)
    if closes != 28 * 3:
        fail(f"receive ends: expected {28 * 3} closes in the receive members, found {closes}")
    text = replace_once(text, '#include "schema/data_limits.h"\n',
                        '#include "schema/data_limits.h"\n\n'
                        "static int didu_recv_end(struct soap *soap, int rc)\n{\n"
                        "\tif (rc >= 200 && rc < 300)\n"
                        "\t\treturn soap->error = SOAP_NO_DATA;\n"
                        "\treturn rc;\n}\n\n"
                        "static int didu_recv_fault(struct soap *soap)\n{\n"
                        "\tconst int error = soap->error;\n"
                        "\tconst int rc = soap_recv_fault(soap, 0);\n"
                        "\tif (rc == SOAP_OK || rc == SOAP_NO_DATA || (rc >= 200 && rc < 300))\n"
                        "\t\treturn soap->error = didu_recv_end(soap, error && error != rc ? error : rc);\n"
                        "\treturn rc;\n}\n",
                        "fault fallback helper")
    # Text goes out and comes in as UTF-8, as the server's XML parser reads
    # it: without the string mode each byte of a UTF-8 string would be sent
    # as a Latin-1 character, and characters above U+00FF read back cut. The
    # mode is raised for the call only: callers that use a proxy as the
    # context of their stored files keep the modes they set.
    for kind, mode in (("send", "omode"), ("recv", "imode")):
        pattern = re.compile(r"(^int vazurar_notificationProxy::" + kind +
                             r"_\w+\([^\n]*\)\n\{\n\tstruct soap \*soap = this;\n)", re.M)
        text, n = pattern.subn(r"\g<1>\tconst didu_utf8_call didu_utf8(soap->" + mode + ");\n", text)
        if n != 28:
            fail(f"UTF-8 calls: expected 28 {kind} members, found {n}")
    text = replace_once(text, "static int didu_recv_fault(struct soap *soap)\n",
                        "namespace {\n"
                        "struct didu_utf8_call\n{\n"
                        "\texplicit didu_utf8_call(soap_mode &mode) : mode_(mode), saved_(mode) { mode |= SOAP_C_UTFSTRING; }\n"
                        "\t~didu_utf8_call() { mode_ = saved_; }\n"
                        "\tdidu_utf8_call(const didu_utf8_call &) = delete;\n"
                        "\tdidu_utf8_call &operator=(const didu_utf8_call &) = delete;\n"
                        "\tsoap_mode &mode_;\n"
                        "\tconst soap_mode saved_;\n};\n}\n\n"
                        "static int didu_recv_fault(struct soap *soap)\n",
                        "UTF-8 call guard")
    return text


def main():
    if len(sys.argv) != 2:
        fail("usage: postprocess.py OUTDIR")
    outdir = sys.argv[1]
    for name, mend in (("diduC.cpp", mend_module), ("diduvazurar_notificationProxy.cpp", mend_proxy)):
        path = f"{outdir}/{name}"
        with open(path, encoding="utf-8") as f:
            text = f.read()
        text = mend(text)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


main()
