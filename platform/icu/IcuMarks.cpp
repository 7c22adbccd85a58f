// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/icu/IcuMarks.h"

#include "platform/icu/IcuError.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace Corvelane::Platform {

namespace {

// Both public functions filter their text here in UTF-16 and return it through utf8Of; an ICU
// failure leaves as IcuError, never as a partial text. For example, U+00E9 splits into U+0065
// U+0301, the mark U+0301 is dropped and a plain e remains.
icu::UnicodeString withoutMarks(std::string_view utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* compose = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        throw IcuError(status, std::string("Unable to load the normalisation data: ") + u_errorName(status));
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    const icu::UnicodeString decomposed = decompose->normalize(text, status);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            kept.append(c);
        // A code point above U+FFFF takes two UTF-16 units, so i advances by 1 or 2.
        i += U16_LENGTH(c);
    }
    // Does nothing if decomposing failed: status carries that error to the check below.
    icu::UnicodeString composed = compose->normalize(kept, status);
    if (U_FAILURE(status))
        throw IcuError(status, std::string("Unable to normalise a text: ") + u_errorName(status));
    return composed;
}

std::string utf8Of(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string icuWithoutNonspacingMarks(std::string_view utf8)
{
    return utf8Of(withoutMarks(utf8));
}

std::string icuUppercaseWithoutNonspacingMarks(std::string_view utf8)
{
    return utf8Of(withoutMarks(utf8).toUpper(icu::Locale::getRoot()));
}

}  // namespace Corvelane::Platform
