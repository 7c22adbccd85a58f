#pragma once
// Checks of the service addresses and schemes a client is set up with.

#include <string>

namespace Corvelane::Streaming {

// "https://" and at least one byte of host; an account travels only over TLS.
bool isHttpsAddress(const std::string& url);
// A scheme of letters, digits, "+", "-" and "." starting with a letter.
bool isUrlScheme(const std::string& text);

}  // namespace Corvelane::Streaming
