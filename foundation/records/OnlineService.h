#pragma once
// Addresses of the program's own online service.

#include <string>

namespace Corvelane::Net {

// The host of the online service. A setting so that tests and private deployments can
// point the program elsewhere; set during launch, before any reader. Main thread.
void setOnlineServiceHost(const std::string& host);
std::string onlineServiceHost();

// "https://" + host + "/api/lastfm": where Last.fm calls and now-playing reports go.
// Any thread once launch has finished.
std::string lastfmApiBase();

}  // namespace Corvelane::Net
