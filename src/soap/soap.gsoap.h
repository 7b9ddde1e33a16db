// Interface header of the envelope module (soapcpp2's main output, prefix
// "soap"): the default SOAP envelope, header and fault structures and the
// runtime's dispatch callbacks over the built-in types. No #module: the
// runtime looks these functions up by their plain names.

#import "type.gsoap.h"
