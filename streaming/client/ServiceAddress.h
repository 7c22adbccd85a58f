// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checks of the service addresses and schemes a client is set up with.

#include <string>
#include <string_view>

namespace Corvelane::Streaming {

// "https://" and at least one byte of host; an account travels only over TLS.
bool isHttpsAddress(const std::string& url);
// A scheme of letters, digits, "+", "-" and "." starting with a letter.
bool isUrlScheme(const std::string& text);
// What a person is told when `service` lacks a setting its administrator gives (none of these
// settings is in the settings window): the service's name and what is missing, in words. Shown
// wherever the service appears (its block on the settings page), so it writes no log line: a
// service nobody asked for is no warning.
std::string serviceNotSetUpText(const std::string& service, const std::string& setting);
// The same text, for a person who asked for the service (a sign-in): the setting itself
// (`setting`, its identifier) also goes to the log as a warning, where whoever sets it up reads it.
std::string reportServiceNotSetUp(const std::string& service, const std::string& setting);

// An absolute http or https address with a host, of at most 4 KiB, without blanks or control
// characters: the only kind of stream address handed to the stream input, whichever service
// or redirect gave it.
bool isPlayableStreamUrl(std::string_view url);

}  // namespace Corvelane::Streaming
