// SPDX-License-Identifier: GPL-3.0-or-later
// The library's sort keys are stored: a key must be the bytes ICU gives for the text, however
// the text reached ICU.

#include "platform/icu/IcuCollator.h"

#include <gtest/gtest.h>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <vector>

namespace TestFile_platform_icu_IcuCollatorTest {

using namespace Corvelane::Platform;

// ICU's own key of the text as UnicodeString reads UTF-8, without its terminating zero.
std::string icuKey(const std::string& locale, bool numeric, const std::string& utf8)
{
    // Compares the sort keys of IcuCollator byte for byte with keys taken from ICU directly. The
    // helper builds a fresh ICU collator for each text, configured to match the kind under test,
    // and the test runs its table of texts through both for every pairing of locale and kind. The
    // texts gather around ASCII, the buffer's length and malformed UTF-8, where a shortcut past
    // the UnicodeString conversion could give other bytes.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(locale.c_str()), status));
    // Numeric collation compares runs of digits by value, so 2 sorts before 12. Secondary strength
    // ignores case but still tells accented letters apart.
    if (numeric)
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    else
        collator->setStrength(icu::Collator::SECONDARY);
    // The length is passed explicitly, so a zero byte inside the text does not end it.
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    if (text.isEmpty())
        return {};
    // With no buffer ICU only returns the length the key needs, terminating zero included; the
    // second call fills it.
    std::vector<uint8_t> key(size_t(collator->getSortKey(text, nullptr, 0)));
    collator->getSortKey(text, key.data(), int32_t(key.size()));
    std::string bytes(key.begin(), key.end());
    if (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    return bytes;
}

TEST(IcuCollator, KeysAreIcusOwnForEveryKindOfText)
{
    struct Case {
        std::string text;
        const char* what;
    };
    const std::vector<Case> cases{
        {"", "nothing"},
        {"Song 1234", "ASCII with digits"},
        {"Music/Artist 12/Album 7/03 - Track.flac", "a path"},
        {std::string("a\0b", 3), "a zero byte inside"},
        {"\x01\x1f\x7f", "control characters"},
        {std::string(127, 'x'), "ASCII just short of the buffer"},
        {std::string(128, 'x'), "ASCII the buffer's length"},
        {std::string(300, 'y') + "9", "ASCII longer than the buffer"},
        {"Caf\xc3\xa9", "an accented letter"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "letters beyond Latin"},
        {std::string(126, 'z') + "\xc3\xa9", "ASCII ended by a letter beyond it at the buffer's end"},
        {"ab\xff" "cd", "a byte that is no UTF-8"},
        {"\xc3", "a sequence cut short"},
    };
    for (const char* locale : {"en", "sv", "de"}) {
        for (const bool numeric : {true, false}) {
            auto collator =
                IcuCollator::create(locale, numeric ? IcuCollator::Kind::NumericSort : IcuCollator::Kind::CaseInsensitiveSearch);
            ASSERT_TRUE(collator);
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(locale) + (numeric ? " numeric: " : " search: ") + c.what);
                // An invalid byte must give the same key as the replacement character that
                // fromUTF8 puts in its place.
                EXPECT_EQ(collator->sortKey(c.text), icuKey(locale, numeric, c.text));
            }
        }
    }
}

}  // namespace TestFile_platform_icu_IcuCollatorTest
