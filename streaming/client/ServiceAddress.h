#pragma once
// Checks of the service addresses and schemes a client is set up with.

#include <string>
#include <string_view>

namespace Corvelane::Streaming {

// "https://" and at least one byte of host; an account travels only over TLS.
bool isHttpsAddress(const std::string& url);
// A scheme of letters, digits, "+", "-" and "." starting with a letter.
bool isUrlScheme(const std::string& text);
// An absolute http or https address with a host, of at most 4 KiB, without blanks or control
// characters: the only kind of stream address handed to the stream input, whichever service
// or redirect gave it.
bool isPlayableStreamUrl(std::string_view url);

}  // namespace Corvelane::Streaming
