// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/playlists/ItemKinds.h"

namespace Corvelane::Data {

// Splits at each bar and ORs one bit per word, so "track|artist" gives 5 and a repeated word
// changes nothing. Empty text, a doubled bar or a trailing bar leaves an empty word, which matches
// no kind and rejects the text.
std::optional<int> itemKindsFromText(std::string_view text)
{
    int kinds = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('|', start);
        const std::string_view word = text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        if (word == "track")
            kinds |= 1;
        else if (word == "album")
            kinds |= 2;
        else if (word == "artist")
            kinds |= 4;
        else if (word == "playlist")
            kinds |= 8;
        else
            return std::nullopt;
        if (bar == std::string_view::npos) return kinds;
        start = bar + 1;
    }
}

}  // namespace Corvelane::Data
