// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How long OpenSSL's process-wide state lives.

namespace Corvelane::Platform {

// Keeps OpenSSL's process-wide state (its locks, its loaded providers) until the process
// ends instead of freeing it in an exit handler: the network thread lives until then and may
// be inside a TLS call while exit runs. Takes effect only as the process's first use of
// OpenSSL, so it is called while static objects are made. Any thread.
void keepTlsLibraryUntilExit();

}  // namespace Corvelane::Platform
