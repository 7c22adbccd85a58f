// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a server's certificate chain is one to trust: it chains to an authority of a PEM
// file the settings name, or of the system, and its first certificate names the host.

#include <string>
#include <vector>

namespace Corvelane::Platform {

// `chainPem`: the server's certificate first, then the intermediates it sent, each as PEM.
// `host`: a name or an IP address. `caFile` empty: the system's authorities only. False for
// anything that does not parse. Any thread.
bool certificateChainTrusted(const std::vector<std::string>& chainPem, const std::string& host,
                             const std::string& caFile);

}  // namespace Corvelane::Platform
