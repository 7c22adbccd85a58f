// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The online service's settings as the clients read them: the account service's host
// ("OnlineServiceBaseUrl"), the certificate authorities web requests trust
// ("TrustedCertificateFile") and the TIDAL image host ("TidalImageHost"). None has a built-in
// value: while one is unset the part that needs it stays offline and says which setting is
// missing.

#include <string>

namespace Corvelane::Controller {

inline constexpr const char* kTidalImageHostSetting = "TidalImageHost";

// Reads the three settings into the values the clients read; a setting with no stored value
// leaves its value alone, one that is set but not usable is logged and empties it. True when
// any value changed. Main thread, before the streaming clients are made.
bool applyOnlineServiceSettings();

}  // namespace Corvelane::Controller
