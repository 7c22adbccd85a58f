// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/icu/IcuCollator.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <iterator>
#include <vector>

namespace Corvelane::Platform {

struct IcuCollator::Impl {
    std::unique_ptr<icu::Collator> collator;
};

IcuCollator::IcuCollator(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
IcuCollator::~IcuCollator() = default;

std::unique_ptr<IcuCollator> IcuCollator::create(const std::string& localeName, Kind kind)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(localeName.c_str()), status));
    if (U_FAILURE(status) || !collator) return nullptr;
    if (kind == Kind::NumericSort) {
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    } else {
        collator->setStrength(icu::Collator::SECONDARY);
    }
    auto impl = std::make_unique<Impl>();
    impl->collator = std::move(collator);
    return std::unique_ptr<IcuCollator>(new IcuCollator(std::move(impl)));
}

std::string IcuCollator::sortKey(std::string_view utf8) const
{
    // Row readers key every title they read: short texts convert into a buffer on the stack
    // (the same conversion, U+FFFD for bad bytes, as UnicodeString::fromUTF8) and only longer
    // ones pay for a heap string.
    UChar stackText[128];
    int32_t textLength = 0;
    UErrorCode status = U_ZERO_ERROR;
    // ASCII, most titles and paths, is its own UTF-16 unit for unit: widened here without the
    // conversion's look at every byte for a sequence to decode.
    bool ascii = utf8.size() < std::size(stackText);
    for (std::size_t i = 0; ascii && i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        ascii = byte < 0x80;
        stackText[i] = byte;
    }
    if (ascii)
        textLength = static_cast<int32_t>(utf8.size());
    else
        u_strFromUTF8WithSub(stackText, static_cast<int32_t>(std::size(stackText)), &textLength, utf8.data(),
                             static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
    icu::UnicodeString heapText;
    const UChar* text = stackText;
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) {
        heapText = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
        text = heapText.getBuffer();
        textLength = heapText.length();
    }
    if (textLength <= 0 || !text) return {};
    // Most keys fit a small buffer; ask for the length only when they do not.
    uint8_t small[256];
    int32_t length = m_impl->collator->getSortKey(text, textLength, small, sizeof small);
    if (length <= 0) return {};
    std::string key;
    if (length <= static_cast<int32_t>(sizeof small)) {
        key.assign(reinterpret_cast<const char*>(small), static_cast<std::size_t>(length));
    } else {
        std::vector<uint8_t> buffer(static_cast<std::size_t>(length));
        length = m_impl->collator->getSortKey(text, textLength, buffer.data(), length);
        key.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
    }
    // The database compares keys byte-wise, shorter first: the terminating zero would only
    // get in the way of prefix order and costs a byte per row.
    if (!key.empty() && key.back() == '\0') key.pop_back();
    return key;
}

std::string icuLocaleDisplayName(const std::string& id, const std::string& displayLocale)
{
    icu::UnicodeString name;
    icu::Locale(id.c_str()).getDisplayName(icu::Locale(displayLocale.c_str()), name);
    std::string text;
    name.toUTF8String(text);
    return text;
}

std::vector<IcuCollationLocale> icuCollationLocales(const std::string& displayLocale)
{
    std::int32_t count = 0;
    const icu::Locale* locales = icu::Collator::getAvailableLocales(count);
    std::vector<IcuCollationLocale> found;
    if (!locales || count <= 0) return found;
    found.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const char* id = locales[i].getName();
        if (id && *id) found.push_back({id, icuLocaleDisplayName(id, displayLocale)});
    }
    return found;
}

std::string IcuCollator::validLocaleName() const
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = m_impl->collator->getLocale(ULOC_VALID_LOCALE, status);
    if (U_FAILURE(status)) return {};
    const char* name = locale.getName();
    return name ? name : "";
}

}  // namespace Corvelane::Platform
