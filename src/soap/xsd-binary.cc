// Hand-written members of xsd__base64Binary (declared in type.gsoap.h; the
// serializers, soap_type and soap_alloc are generated).
#include <cstring>
#include <stdexcept>
#include <string>

#include "typeH.h"

xsd__base64Binary::xsd__base64Binary() : __ptr(nullptr), __size(0), soap(nullptr) {}

xsd__base64Binary::xsd__base64Binary(struct soap *ctx, int n) : __ptr(nullptr), __size(0), soap(ctx)
{
    resize(n);
}

xsd__base64Binary::xsd__base64Binary(struct soap *ctx, const xsd__base64Binary &other)
    : __ptr(nullptr), __size(0), soap(nullptr)
{
    xsd__base64Binary::soap_default(ctx);
    *this = other;
}

xsd__base64Binary::xsd__base64Binary(const xsd__base64Binary &other)
    : __ptr(other.__ptr), __size(other.__size), soap(other.soap)
{
}

xsd__base64Binary::~xsd__base64Binary() {}

unsigned char *xsd__base64Binary::location() const
{
    return __ptr;
}

int xsd__base64Binary::size() const
{
    return __size;
}

void xsd__base64Binary::resize(int n)
{
    if (__ptr)
        soap_dealloc(soap, __ptr);
    __ptr = nullptr;
    __size = 0;
    if (soap && n > 0)
    {
        __ptr = static_cast<unsigned char *>(soap_malloc(soap, static_cast<size_t>(n)));
        if (!__ptr)
            throw std::runtime_error(std::string("Failed to allocate memory in ") + "resize");
        __size = n;
    }
}

void xsd__base64Binary::init(const xsd__base64Binary *source)
{
    if (!source)
        throw std::invalid_argument(std::string("Null pointer parameter passed to ") + "init");
    if (source == this)
        return;
    const unsigned char *from = source->__ptr;
    const int n = source->__ptr ? source->__size : 0;
    // A source whose bytes lie in this blob's buffer (a blob that shares it)
    // still refers to that buffer: take a new one without releasing it; the
    // context frees it with its other data.
    if (n > 0 && __ptr && from < __ptr + __size && __ptr < from + n)
    {
        __ptr = nullptr;
        __size = 0;
    }
    resize(n);
    if (__size > 0)
        std::memcpy(__ptr, from, static_cast<size_t>(__size));
}

void xsd__base64Binary::init(xsd__base64Binary *source)
{
    init(static_cast<const xsd__base64Binary *>(source));
}

void xsd__base64Binary::init(const xsd__base64Binary &source)
{
    init(&source);
}

void xsd__base64Binary::init(xsd__base64Binary &source)
{
    init(&source);
}

xsd__base64Binary &xsd__base64Binary::operator=(const xsd__base64Binary &other)
{
    if (&other == this)
        return *this;
    if (!soap)
    {
        soap_default(other.soap);
        if (!soap && other.__ptr && other.__size > 0)
        {
            // Neither side has a context to copy into: refer to the same
            // bytes rather than drop them. Blobs never free their buffer, so
            // sharing cannot free twice; the bytes live as long as the source's.
            __ptr = other.__ptr;
            __size = other.__size;
            return *this;
        }
    }
    init(other);
    return *this;
}
