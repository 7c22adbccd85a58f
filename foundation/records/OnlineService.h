// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Addresses of the program's own online service.

#include <string>

namespace Corvelane::Net {

// The settings behind the two values below. "OnlineServiceBaseUrl" is "https://<host>[:port]"
// (one trailing "/" allowed): the online account that keeps each device's settings, signs the
// streaming services in and relays Last.fm. "TrustedCertificateFile" is the path of a PEM file.
inline constexpr const char* kOnlineServiceUrlSetting = "OnlineServiceBaseUrl";
inline constexpr const char* kTrustedCertificateSetting = "TrustedCertificateFile";

// The host (with its port) of an "OnlineServiceBaseUrl" value; empty for anything but an
// https address without path, query, user or blanks. Any thread.
std::string onlineServiceHostOf(const std::string& url);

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
