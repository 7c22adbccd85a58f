// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/icu/IcuTransliterator.h"

#include "platform/icu/IcuError.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

namespace Corvelane::Platform {

// Builds one ICU transliterator or throws, so transliterate() can use the pointer without checking
// it.
struct IcuTransliterator::Impl {
    std::unique_ptr<icu::Transliterator> transliterator;
};

IcuTransliterator::IcuTransliterator(const std::string& identifier) : m_impl(std::make_unique<Impl>())
{
    UErrorCode status = U_ZERO_ERROR;
    m_impl->transliterator.reset(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8(identifier), UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !m_impl->transliterator)
        throw IcuError(status, std::string("Unable to create transliterator: ") + u_errorName(status));
}

// Defaulted here, where Impl is complete: unique_ptr cannot delete the type the header only
// declares.
IcuTransliterator::~IcuTransliterator() = default;

std::string IcuTransliterator::transliterate(std::string_view utf8) const
{
    // The length is passed along because a string_view need not end in a zero byte.
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // ICU rewrites the text in place, and its length may change.
    m_impl->transliterator->transliterate(text);
    std::string out;
    // toUTF8String appends, so `out` has to start empty.
    text.toUTF8String(out);
    return out;
}

}  // namespace Corvelane::Platform
