// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/strings/HtmlText.h"

namespace Corvelane::Util {

// Replaces the five characters that could start markup or end a quoted attribute, and copies other
// bytes as they are, so multi-byte UTF-8 passes unchanged.
void appendEscapedHtml(std::string& out, std::string_view text)
{
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
}

std::string escapeHtml(std::string_view text)
{
    std::string out;
    // Enough when nothing is escaped; replacements make it grow.
    out.reserve(text.size());
    appendEscapedHtml(out, text);
    return out;
}

}  // namespace Corvelane::Util
