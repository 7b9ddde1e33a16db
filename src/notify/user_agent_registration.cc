/*
 * Defines the default constructor of didu__UserAgentRegistration, which starts with its soap
 * member null.
 */
#include "diduH.h"

didu__UserAgentRegistration::didu__UserAgentRegistration() : soap(nullptr) {}
