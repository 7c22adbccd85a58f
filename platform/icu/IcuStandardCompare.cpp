// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/icu/IcuStandardCompare.h"

#include <unicode/coll.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>

namespace Corvelane::Platform {

namespace {

struct Collators {
    std::unique_ptr<icu::Collator> natural;  // numeric, secondary strength
    std::unique_ptr<icu::Collator> cased;    // numeric, tertiary strength
};

// A collator is not safe to share between threads; each thread makes its own per locale.
const Collators& collatorsFor(const std::string& localeId)
{
    thread_local std::map<std::string, Collators> cache;
    auto it = cache.find(localeId);
    if (it != cache.end()) return it->second;
    Collators collators;
    for (auto* slot : {&collators.natural, &collators.cased}) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(localeId.c_str()), status));
        if (U_FAILURE(status) || !collator) continue;
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        collator->setAttribute(UCOL_STRENGTH, slot == &collators.natural ? UCOL_SECONDARY : UCOL_TERTIARY, status);
        if (U_SUCCESS(status)) *slot = std::move(collator);
    }
    return cache.emplace(localeId, std::move(collators)).first->second;
}

int sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

}  // namespace

int icuStandardCompare(const std::string& localeId, std::string_view a, std::string_view b)
{
    if (a == b) return 0;
    const Collators& collators = collatorsFor(localeId);
    const icu::StringPiece pa(a.data(), static_cast<int32_t>(a.size()));
    const icu::StringPiece pb(b.data(), static_cast<int32_t>(b.size()));
    for (const auto* collator : {collators.natural.get(), collators.cased.get()}) {
        if (!collator) continue;
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult result = collator->compareUTF8(pa, pb, status);
        if (U_SUCCESS(status) && result != UCOL_EQUAL) return result == UCOL_LESS ? -1 : 1;
    }
    return sign(a.compare(b));
}

std::string icuStandardSortKey(const std::string& localeId, std::string_view text)
{
    const Collators& collators = collatorsFor(localeId);
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Each collator's key keeps its terminating zero byte, which no key byte equals: a key that
    // ends first sorts first, and equal keys hand the decision to the next part, as the compare
    // does. The text's own bytes decide last.
    std::string key;
    for (const auto* collator : {collators.natural.get(), collators.cased.get()}) {
        if (!collator) continue;
        const std::size_t start = key.size();
        key.resize(start + 2 * text.size() + 64);
        int32_t length = collator->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data() + start),
                                              static_cast<int32_t>(key.size() - start));
        if (static_cast<std::size_t>(length) > key.size() - start) {
            key.resize(start + static_cast<std::size_t>(length));
            length = collator->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data() + start), length);
        }
        key.resize(start + static_cast<std::size_t>(length));
    }
    key.append(text);
    return key;
}

}  // namespace Corvelane::Platform
