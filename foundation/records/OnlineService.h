#pragma once
// Addresses of the program's own online service.

#include <string>

namespace Corvelane::Net {

// The host of the online service. A setting so that tests and private deployments can
// point the program elsewhere; set during launch, before any reader. Empty (the default):
// no host is known and the program stays offline for it. Main thread.
void setOnlineServiceHost(const std::string& host);
std::string onlineServiceHost();

// A PEM file of the authorities web requests trust instead of the system's; empty (the
// default): the system's. A setting for tests and private deployments. Any thread.
void setTrustedCertificateFile(const std::string& path);
std::string trustedCertificateFile();

// "https://" + host + "/api/lastfm": where Last.fm calls and now-playing reports go.
// Any thread once launch has finished.
std::string lastfmApiBase();

// "https://" + host + "/api/airable": the radio and podcast directory, to which its client
// appends its request paths; and the same followed by "Login", its sign-in address. Both
// empty while no host is set. Any thread once launch has finished.
std::string radioDirectoryBaseUrl();
std::string radioDirectoryLoginUrl();

}  // namespace Corvelane::Net
