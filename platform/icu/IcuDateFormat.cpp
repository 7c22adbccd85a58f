// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/icu/IcuDateFormat.h"

#include <unicode/datefmt.h>
#include <unicode/decimfmt.h>
#include <unicode/listformatter.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace Corvelane::Platform {

namespace {

icu::DateFormat::EStyle styleOf(IcuDateStyle style)
{
    switch (style) {
    case IcuDateStyle::Short:
        return icu::DateFormat::kShort;
    case IcuDateStyle::Medium:
        return icu::DateFormat::kMedium;
    case IcuDateStyle::None:
        break;
    }
    return icu::DateFormat::kNone;
}

std::string toUtf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

UDate udateOf(std::int64_t epochSeconds)
{
    return static_cast<UDate>(epochSeconds) * 1000.0;
}

// What a short-width measure format does for a list of durations, made once: each amount
// through the locale's decimal number format with its unit, the texts joined by the locale's
// short unit list pattern ("1 hr, 2 min"). A measure format builds its number formatter anew at
// every call, which costs far more than the formatting itself; a kept number formatter is
// compiled once.
struct IcuShortDurationFormats {
    // In the order of IcuDurationUnit.
    std::array<icu::number::LocalizedNumberFormatter, 4> units;
    std::unique_ptr<icu::ListFormatter> list;
    // The texts made so far, by their parts: a list's info line is made again at each of
    // its loads, and one text through ICU costs microseconds. Bounded; this thread's alone.
    mutable std::unordered_map<std::string, std::string> made;
};

constexpr std::size_t kMadeDurationTexts = 4096;

std::optional<IcuShortDurationFormats> makeIcuShortDurationFormats(const std::string& localeId)
{
    const icu::Locale locale(localeId.c_str());
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> decimal(icu::NumberFormat::createInstance(locale, UNUM_DECIMAL, status));
    const auto* decimalFormat = dynamic_cast<const icu::DecimalFormat*>(decimal.get());
    if (U_FAILURE(status) || !decimalFormat) return std::nullopt;
    const icu::number::LocalizedNumberFormatter* number = decimalFormat->toNumberFormatter(status);
    if (U_FAILURE(status) || !number) return std::nullopt;
    IcuShortDurationFormats formats;
    const icu::MeasureUnit units[] = {icu::MeasureUnit::getDay(), icu::MeasureUnit::getHour(),
                                      icu::MeasureUnit::getMinute(), icu::MeasureUnit::getSecond()};
    for (std::size_t i = 0; i < formats.units.size(); ++i)
        formats.units[i] = number->unit(units[i]).unitWidth(UNUM_UNIT_WIDTH_SHORT);
    formats.list.reset(icu::ListFormatter::createInstance(locale, ULISTFMT_TYPE_UNITS, ULISTFMT_WIDTH_SHORT, status));
    if (U_FAILURE(status) || !formats.list) return std::nullopt;
    return formats;
}

// A list formatter is not documented as safe to share between threads: each thread keeps its
// own formats per locale (a handful at most), made at first use. Null when ICU cannot make them.
const IcuShortDurationFormats* icuShortDurationFormatsFor(const std::string& localeId)
{
    thread_local std::map<std::string, std::optional<IcuShortDurationFormats>> cache;
    if (const auto found = cache.find(localeId); found != cache.end())
        return found->second ? &*found->second : nullptr;
    // Only a handful of locales are ever asked for; a caller cycling through many starts over.
    if (cache.size() >= 16) cache.clear();
    const auto& made = cache.emplace(localeId, makeIcuShortDurationFormats(localeId)).first->second;
    return made ? &*made : nullptr;
}

// The parts through ICU: each amount with its unit, joined by the list pattern.
std::string icuFormatDurationParts(const IcuShortDurationFormats& formats, const std::vector<IcuDurationPart>& parts)
{
    UErrorCode status = U_ZERO_ERROR;
    std::vector<icu::UnicodeString> texts;
    texts.reserve(parts.size());
    for (const auto& part : parts) {
        const auto& unit = formats.units[static_cast<std::size_t>(part.unit)];
        texts.push_back(unit.formatDouble(static_cast<double>(part.value), status).toString(status));
        if (U_FAILURE(status)) return {};
    }
    if (texts.size() == 1) return toUtf8(texts.front());
    icu::UnicodeString text;
    formats.list->format(texts.data(), static_cast<int32_t>(texts.size()), text, status);
    if (U_FAILURE(status)) return {};
    return toUtf8(text);
}

}  // namespace

std::string icuFormatDate(std::int64_t epochSeconds, IcuDateStyle dateStyle, IcuDateStyle timeStyle,
                          const std::string& localeId)
{
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(styleOf(dateStyle), styleOf(timeStyle), icu::Locale(localeId.c_str())));
    if (!format) return {};
    icu::UnicodeString text;
    format->format(udateOf(epochSeconds), text);
    return toUtf8(text);
}

std::string icuFormatDatePattern(std::int64_t epochSeconds, const std::string& pattern, const std::string& localeId)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), icu::Locale(localeId.c_str()), status);
    if (U_FAILURE(status)) return {};
    icu::UnicodeString text;
    format.format(udateOf(epochSeconds), text);
    return toUtf8(text);
}

std::string icuFormatDuration(const std::vector<IcuDurationPart>& parts, const std::string& localeId)
{
    if (parts.empty()) return {};
    const IcuShortDurationFormats* formats = icuShortDurationFormatsFor(localeId);
    if (!formats) return {};
    std::string key;
    key.reserve(parts.size() * (1 + sizeof(std::int64_t)));
    for (const auto& part : parts) {
        key.push_back(static_cast<char>(part.unit));
        char value[sizeof part.value];
        std::memcpy(value, &part.value, sizeof value);
        key.append(value, sizeof value);
    }
    if (const auto found = formats->made.find(key); found != formats->made.end()) return found->second;
    std::string text = icuFormatDurationParts(*formats, parts);
    // A failed format is not kept: ICU may manage the next time.
    if (!text.empty()) {
        if (formats->made.size() >= kMadeDurationTexts) formats->made.clear();
        formats->made.emplace(std::move(key), text);
    }
    return text;
}

}  // namespace Corvelane::Platform
