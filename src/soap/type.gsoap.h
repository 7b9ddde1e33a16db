// Interface header of the generated module "type": the XML Schema built-in
// types that every generated module shares. Input of soapcpp2, not of the C++
// compiler; the build generates typeStub.h, typeH.h and typeC.cpp from it.
// Other modules #import "type.gsoap.h".

#module "type"
#import "dom.h"

typedef std::string xsd__string;
std::string;
typedef bool xsd__boolean;
typedef char xsd__byte;
typedef short xsd__short;
typedef int xsd__int;
typedef LONG64 xsd__long;
typedef float xsd__float;
typedef double xsd__double;
typedef unsigned char xsd__unsignedByte;
typedef unsigned short xsd__unsignedShort;
// Held in 64 bits although written as xsd:unsignedInt.
typedef unsigned long xsd__unsignedInt;
typedef ULONG64 xsd__unsignedLong;

// Bytes that travel as base64 text. The bytes belong to the owning context;
// the hand-written members are in xsd-binary.cc.
class xsd__base64Binary
{
public:
    unsigned char *__ptr;
    int __size;
    struct soap *soap;

    xsd__base64Binary();
    xsd__base64Binary(struct soap *soap, int n);
    xsd__base64Binary(struct soap *soap, const xsd__base64Binary &other);
    // Shares the bytes: both blobs refer to the same context memory.
    xsd__base64Binary(const xsd__base64Binary &other);
    virtual ~xsd__base64Binary();

    unsigned char *location() const;
    int size() const;
    void resize(int n);
    void init(const xsd__base64Binary *source);
    void init(xsd__base64Binary *source);
    void init(const xsd__base64Binary &source);
    void init(xsd__base64Binary &source);
    xsd__base64Binary &operator=(const xsd__base64Binary &other);
};
