// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/openssl/TlsLibraryLifetime.h"

#include <openssl/crypto.h>

namespace Corvelane::Platform {

// Initialises libcrypto without its exit handler, so exit leaves OpenSSL's global state in place.
void keepTlsLibraryUntilExit()
{
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

}  // namespace Corvelane::Platform
