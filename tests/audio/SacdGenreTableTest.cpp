// SPDX-License-Identifier: GPL-3.0-or-later
// The SACD genre table as a disc's codes name it: every code from 2 to 29 in order, none
// for the "not given" codes or past the table.

#include "audio/source/SacdTextTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Corvelane::Audio {
namespace TestFile_audio_SacdGenreTableTest {
namespace {

TEST(SacdGenreTable, EveryCodeNamesItsGenre)
{
    const std::vector<std::string> genres = {
        "Adult Contemporary", "Alternative Rock", "Children's Music", "Classical",    "Contemporary Christian",
        "Country",            "Dance",            "Easy Listening",   "Erotic",       "Folk",
        "Gospel",             "Hip Hop",          "Jazz",             "Latin",        "Musical",
        "New Age",            "Opera",            "Operetta",         "Pop Music",    "Rap",
        "Reggae",             "Rock Music",       "Rhythm & Blues",   "Sound Effects", "Sound Track",
        "Spoken Word",        "World Music",      "Blues"};
    ASSERT_EQ(genres.size(), 28u);
    for (std::uint32_t code = 0; code < 40; ++code) {
        const std::string expected = code >= 2 && code <= 29 ? genres[code - 2] : std::string();
        EXPECT_EQ(std::string(sacdGenreName(code)), expected) << "code " << code;
    }
}

}  // namespace
}  // namespace TestFile_audio_SacdGenreTableTest
}  // namespace Corvelane::Audio
