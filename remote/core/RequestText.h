// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every text a remote client sends is UTF-8: what a route stores goes back out in JSON to
// every client, and one undecodable title would make every later list unreadable. The
// request template checks a request once, before any route reads it.

#include <string_view>

namespace Corvelane::Platform::Web {
struct Request;
}

namespace Corvelane::Remote {

// True when the path, and every name and value of the query and of the form body, decode
// to well-formed UTF-8, including the strings of a value that is JSON (whose escapes could
// name half a surrogate pair). Any thread.
bool requestTextIsUtf8(const Platform::Web::Request& request);

// The same for one form-encoded text ("a=1&b=2").
bool formTextIsUtf8(std::string_view text);

}  // namespace Corvelane::Remote
