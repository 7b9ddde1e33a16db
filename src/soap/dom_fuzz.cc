// Feeds arbitrary bytes to the DOM parser as the message record parser does,
// then walks the tree with the sibling iterator. The reader guard must give
// the same verdict on the bytes however they are split into receives, and
// with either scan.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "soap/gsoap_dom.h"
#include "soap/xml_test_io.h"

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

    // Without a reference budget the verdict is the same error; with one, a
    // split input may meet the budget before a later error, but fails alike.
    const char *text = reinterpret_cast<const char *>(data);
    const size_t step = 1 + (size ? data[size - 1] % 11 : 0);
    for (const std::uint64_t budget : {std::uint64_t{0}, std::uint64_t{1} << 16})
    {
        const int whole = soap_test::GuardVerdict(text, size, size ? size : 1, budget);
        if (whole == -1)  // the plain and the wide scan differ
            __builtin_trap();
        for (const size_t piece : {size_t{1}, step})
        {
            const int split = soap_test::GuardVerdict(text, size, piece, budget);
            if (split == -1 || (budget ? (split == SOAP_OK) != (whole == SOAP_OK) : split != whole))
                __builtin_trap();
        }
    }
    return 0;
}
