// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The web sign-in sheet until the interface has one: the sign-in address is written to a
// terminal, and the address (or query) the service's page redirected to is read back as one
// pasted line. An empty line or the end of the input cancels.

#include "streaming/qobuz/QobuzClient.h"

#include <istream>
#include <ostream>

namespace Corvelane::Streaming {

// A sheet over `in` and `out`, which must outlive every sign-in it shows. The line is read on
// a background task, never on the caller's thread.
QobuzClient::WebLoginSheet terminalLoginSheet(std::istream& in, std::ostream& out);

}  // namespace Corvelane::Streaming
