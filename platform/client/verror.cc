#include "platform/client/verror.h"

// Out of line so the class's type information lives in this library alone.
VError::~VError() = default;
