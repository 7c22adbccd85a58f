// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/preferences/PreferenceKeys.h"
#include "library/preferences/PreferenceText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

namespace TestFile_library_preferences_PreferenceTextTest {

using namespace Corvelane::Data;
namespace Text = Corvelane::Data::PreferenceText;

// These tests pin how preference values are read from and written to text, and which keys have a
// built-in default. Each test walks a table of cases and compares the result with an expected
// optional, where an empty one means the text is refused or the key has no default. SCOPED_TRACE
// names the failing row, since the checks share one line for the whole table. No library file is
// opened: the functions work on plain strings and on one map of defaults.
TEST(PreferenceTextTest, ReadsDecimalNumbersAsTheStoredFormsDemand)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> int64;
        std::optional<std::int32_t> int32;
        std::optional<std::uint64_t> uint64;
    };
    // A number that does not fit the type gives nothing and is not clamped: 2147483648 is one past
    // the largest int32, so only the two 64-bit readers return it. The unsigned reader refuses -12
    // yet accepts -0 as 0.
    const std::vector<Case> cases = {
        {"27", 27, 27, 27u},
        {"01", 1, 1, 1u},                        // leading zero: still one
        {"  \t-12abc", -12, -12, std::nullopt},  // blanks, sign, trailing letters
        {"+7", 7, 7, 7u},
        {"-0", 0, 0, 0u},
        {"abc", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt, std::nullopt},
        {" 1 2", 1, 1, 1u},
        {"2147483648", 2147483648LL, std::nullopt, 2147483648ULL},  // past 32 bits
        {"-2147483648", -2147483648LL, std::numeric_limits<std::int32_t>::min(), std::nullopt},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), std::nullopt, 9223372036854775807ULL},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), std::nullopt, std::nullopt},
        {"18446744073709551615", std::nullopt, std::nullopt, std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text::readInt64(c.text), c.int64);
        EXPECT_EQ(Text::readInt32(c.text), c.int32);
        EXPECT_EQ(Text::readUint64(c.text), c.uint64);
    }
}

TEST(PreferenceTextTest, WritesAndReadsRectanglesWhateverTheLocale)
{
    // A toolkit may switch the C locale to one with a decimal comma; the stored texts must
    // not follow it.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The copy is needed because the string returned by setlocale may be overwritten by the next
    // call.
    const std::string saved = previous ? previous : "C";
    // When this locale is not installed, setlocale returns null and changes nothing, so the checks
    // then run under the locale already in force.
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    // 525.125 is exact in binary, so it is a true tie at two decimals and goes to the even digit,
    // 525.12.
    EXPECT_EQ(Text::rect({1, 2.5, 830, 525.125}), "1.00,2.50,830.00,525.12");
    EXPECT_EQ(Text::fixed(150, 2), "150.00");
    EXPECT_EQ(Text::fixed(250, 1), "250.0");
    // The value rounds to zero but keeps its sign.
    EXPECT_EQ(Text::fixed(-0.04, 1), "-0.0");

    struct Case {
        const char* text;
        std::optional<PreferenceRect> rect;
    };
    // Blanks after a comma, exponents (3e2 is 300), a plus sign and text after the fourth number
    // are accepted.
    const std::vector<Case> cases = {
        {"0.0,0.0,830,525", PreferenceRect{0, 0, 830, 525}},
        {"1.5, -2,3e2,+4 trailing", PreferenceRect{1.5, -2, 300, 4}},
        {"1,2,3", std::nullopt},       // three numbers only
        {"1,2,3,x", std::nullopt},
        {"1 ,2,3,4", std::nullopt},    // a blank before a comma stops the scan
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text::readRect(c.text), c.rect);
    }
    // The locale belongs to the whole process, so it is put back for the tests that run later.
    if (switched) std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(PreferenceKeysTest, DefaultsCoverEveryServiceFamily)
{
    const auto& defaults = libraryPreferenceDefaults();
    struct Case {
        const char* key;
        const char* value;  // nullptr: no default
    };
    const std::vector<Case> cases = {
        {"StreamingQualityqobuz", "27"},
        {"StreamingQualitytidal", "8"},
        {"StreamingQualityhrastreaming", nullptr},
        {"StreamingAutoplayhrastreaming", "1"},
        {"StreamingFeaturedViewTypeFortidal4", "2"},
        {"StreamingFeaturedViewTypeForqobuz1", nullptr},
        {"StreamingFavoritesViewTypehrastreaming", "2"},
        {"MiniPlayerWindowFrame", "0.0,0.0,830,525"},
        {"FoldersBrowseViewType", "1"},
        {"SavedPlayingPosition", "0"},
        {"LibraryUuid", nullptr},
        {"LibraryAlbumCollectionSortDescriptors", R"([{"key":3,"asc":true},{"key":2,"asc":true}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto found = defaults.find(c.key);
        // The end check comes first, so a missing key fails the expectation without dereferencing
        // the end iterator.
        if (c.value)
            EXPECT_TRUE(found != defaults.end() && found->second == c.value);
        else
            EXPECT_TRUE(found == defaults.end());
    }
    // For this value no service name is appended, and the bare prefix comes back.
    EXPECT_EQ(serviceKey("StreamingAutoplay", static_cast<Corvelane::Streaming::Service>(9)), "StreamingAutoplay");
}

}  // namespace TestFile_library_preferences_PreferenceTextTest
