// The names the SOAP runtime library binds to in the program that loads it
// (a program's generated code defines them): the namespace table and the
// fault, header and element callbacks. Empty here: the plug-in that carries
// them is only loaded, never used.
struct soap;
struct Namespace {
  const char *id, *ns, *in, *out;
};

#define RUNTIME_NAME __attribute__((visibility("default")))

RUNTIME_NAME int soap_getfault(soap*) { return 0; }
RUNTIME_NAME int soap_putfault(soap*) { return 0; }
RUNTIME_NAME int soap_getheader(soap*) { return 0; }
RUNTIME_NAME int soap_putheader(soap*) { return 0; }
RUNTIME_NAME void soap_serializefault(soap*) {}
RUNTIME_NAME void soap_serializeheader(soap*) {}
RUNTIME_NAME const char** soap_faultcode(soap*) { return nullptr; }
RUNTIME_NAME const char** soap_faultsubcode(soap*) { return nullptr; }
RUNTIME_NAME const char** soap_faultstring(soap*) { return nullptr; }
RUNTIME_NAME const char** soap_faultdetail(soap*) { return nullptr; }
RUNTIME_NAME const char* soap_fault_subcode(soap*) { return nullptr; }
RUNTIME_NAME const char* soap_fault_string(soap*) { return nullptr; }
RUNTIME_NAME const char* soap_fault_detail(soap*) { return nullptr; }

extern "C" {
RUNTIME_NAME Namespace namespaces[] = {{nullptr, nullptr, nullptr, nullptr}};
RUNTIME_NAME void* soap_getelement(soap*, const char*, int*) { return nullptr; }
RUNTIME_NAME int soap_putelement(soap*, const void*, const char*, int, int) { return 0; }
RUNTIME_NAME void soap_markelement(soap*, const void*, int) {}
RUNTIME_NAME void* soap_dupelement(soap*, const void*, int) { return nullptr; }
RUNTIME_NAME void soap_delelement(const void*, int) {}
}
