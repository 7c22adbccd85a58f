// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/source/SacdTextTables.h"

#include <array>

namespace Corvelane::Audio {

namespace {

// Turns numeric codes into names by using the code as a table index, so the order of the entries
// is the mapping itself. The views returned point at string literals and stay valid for the whole
// run.
constexpr std::array<std::string_view, 30> Genres{
    "N/A",           "N/A",           "Adult Contemporary", "Alternative Rock", "Children's Music",
    "Classical",     "Contemporary Christian", "Country", "Dance",            "Easy Listening",
    "Erotic",        "Folk",          "Gospel",             "Hip Hop",          "Jazz",
    "Latin",         "Musical",       "New Age",            "Opera",            "Operetta",
    "Pop Music",     "Rap",           "Reggae",             "Rock Music",       "Rhythm & Blues",
    "Sound Effects", "Sound Track",   "Spoken Word",        "World Music",      "Blues"};

// Codes 2 and 7 share one name, so a name does not lead back to a single code.
constexpr std::array<std::string_view, 8> CharacterSets{"iso646-us", "us-ascii",       "iso-8859-1", "shift_jis",
                                                        "ks_c_5601-1987", "gb2312", "big5",       "iso-8859-1"};

}  // namespace

// Code 29 is the last with a name; 30 and above give an empty view.
std::string_view sacdGenreName(std::uint32_t code)
{
    // The two "N/A" entries stand for codes a disc leaves unset: they are never handed out.
    return code > 1 && code < Genres.size() ? Genres[code] : std::string_view{};
}

std::string_view sacdCharacterSetName(std::uint32_t code)
{
    // An unknown code such as 8 falls back to entry 0, so the result is never empty.
    return CharacterSets[code < CharacterSets.size() ? code : 0];
}

}  // namespace Corvelane::Audio
