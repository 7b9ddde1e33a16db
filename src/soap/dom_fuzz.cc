// Feeds arbitrary bytes to the DOM parser as the message record parser does,
// then walks the tree with the sibling iterator.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "soap/gsoap_dom.h"

namespace {

size_t Walk(soap_dom_element *first, int depth)
{
    size_t n = 0;
    for (gsoap_dom::dom_sibling_iterator it(first); !it.last(); it.next())
    {
        soap_dom_element *e = it.get();
        n += e->name ? std::string(e->name).size() : 0;
        n += e->text ? std::string(e->text).size() : 0;
        for (soap_dom_attribute *a = e->atts; a; a = a->next)
            n += a->text ? std::string(a->text).size() : 0;
        if (depth < 1000)
            n += Walk(e->elts, depth + 1);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto *p = new gsoap_dom::parser(SOAP_C_UTFSTRING | SOAP_DOM_TREE);
    soap_begin(p);
    {
        soap_dom_element root(p);
        std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
        in >> root;
        if (p->error == SOAP_OK)
            Walk(&root, 0);
    }
    soap_delete(p, nullptr);
    soap_end(p);
    soap_done(p);
    delete p;
    return 0;
}
