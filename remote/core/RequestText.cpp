// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/core/RequestText.h"

#include "foundation/util/Strings.h"
#include "platform/beast/HttpServer.h"

#include <cctype>

namespace Corvelane::Remote {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape starting at `at` (the backslash), or -1.
int escapedUnit(std::string_view text, std::size_t at)
{
    // The length test comes first, so the reads after it stay inside the text and an escape cut
    // short gives -1.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// A JSON text's escapes decode to whole characters: every high surrogate is followed by a
// low one, and no low surrogate stands alone.
bool jsonEscapesAreWhole(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') continue;
        const int unit = escapedUnit(text, i);
        if (unit < 0) {
            ++i;  // "\\", "\"" and the other one-letter escapes
            continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = escapedUnit(text, i + 6);
            // When no escape follows, low is -1 and is refused by the same comparison.
            if (low < 0xDC00 || low > 0xDFFF) return false;
            i += 6;
        }
        i += 5;
    }
    return true;
}

bool looksLikeJson(std::string_view text)
{
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        return c == '[' || c == '{' || c == '"';
    }
    return false;
}

bool decodedTextIsUtf8(std::string_view encoded)
{
    const std::string text = Platform::Web::percentDecode(encoded, true);
    if (!Util::isValidUtf8(text)) return false;
    return !looksLikeJson(text) || jsonEscapesAreWhole(text);
}

}  // namespace

bool formTextIsUtf8(std::string_view text)
{
    while (!text.empty()) {
        // Splitting comes before decoding, so a %26 or %3D inside a value is not taken for a
        // separator.
        const auto end = text.find('&');
        const std::string_view pair = text.substr(0, end);
        const auto equals = pair.find('=');
        if (!decodedTextIsUtf8(pair.substr(0, equals))) return false;
        if (equals != std::string_view::npos && !decodedTextIsUtf8(pair.substr(equals + 1))) return false;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return true;
}

bool requestTextIsUtf8(const Platform::Web::Request& request)
{
    return Util::isValidUtf8(Platform::Web::percentDecode(request.path, false)) && formTextIsUtf8(request.query) &&
           formTextIsUtf8(request.body);
}

}  // namespace Corvelane::Remote
