// Interface header of the test service that the authorisation tests serve
// on loopback: one operation, which the service answers only for an
// authorised request. Input of soapcpp2 (-qauthprobe), built for the tests.

//gsoap ap service name: authprobe
//gsoap ap service namespace: urn:agent-authorisation-probe
//gsoap ap service style: document
//gsoap ap service encoding: literal
//gsoap ap schema namespace: urn:agent-authorisation-probe
//gsoap ap schema elementForm: qualified

#import "stl.h"

int ap__Probe(std::string request, std::string *reply);
