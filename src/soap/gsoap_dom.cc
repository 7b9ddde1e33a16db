#include "soap/gsoap_dom.h"

#include "soap/reader_limits.h"

namespace gsoap_dom {

parser::parser() : soap()
{
    parser_init(0, 0);
}

parser::parser(int mode) : soap(mode)
{
    parser_init(mode, mode);
}

parser::parser(int imode, int omode) : soap(imode, omode)
{
    parser_init(imode, omode);
}

void parser::parser_init(int imode, int omode)
{
    // The standard rows (envelope, encoding, schema instance, schema) are
    // the program's global table; point at it directly so no copy is made.
    static struct Namespace *const data_namespaces = ::namespaces;
    if (state == 0)
    {
        soap_init2(this, imode, omode);
    }
    else
    {
        this->imode = imode;
        this->omode = omode;
    }
    namespaces = data_namespaces;
    soap_limits::apply(this);
}

}  // namespace gsoap_dom
