// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Outside text put into HTML the program writes (biographies, reviews, links).

#include <string>
#include <string_view>

namespace Corvelane::Util {

// `text` escaped for element content or an attribute value in double or single quotes.
std::string escapeHtml(std::string_view text);
// The same, appended to `out`.
void appendEscapedHtml(std::string& out, std::string_view text);

}  // namespace Corvelane::Util
