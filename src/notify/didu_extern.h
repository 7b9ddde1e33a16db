#pragma once
// Types that didu.gsoap.h names but the generator does not know. The
// generator copies the #include of this header into diduStub.h.

#include <openssl/types.h>
