#include "platform/icu/IcuDateFormat.h"

#include <unicode/datefmt.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/smpdtfmt.h>

#include <memory>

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
    UErrorCode status = U_ZERO_ERROR;
    icu::MeasureFormat format(icu::Locale(localeId.c_str()), UMEASFMT_WIDTH_SHORT, status);
    if (U_FAILURE(status)) return {};
    std::vector<icu::Measure> measures;
    measures.reserve(parts.size());
    for (const auto& part : parts) {
        icu::MeasureUnit* unit = nullptr;
        switch (part.unit) {
        case IcuDurationUnit::Day:
            unit = icu::MeasureUnit::createDay(status);
            break;
        case IcuDurationUnit::Hour:
            unit = icu::MeasureUnit::createHour(status);
            break;
        case IcuDurationUnit::Minute:
            unit = icu::MeasureUnit::createMinute(status);
            break;
        case IcuDurationUnit::Second:
            unit = icu::MeasureUnit::createSecond(status);
            break;
        }
        if (U_FAILURE(status) || !unit) return {};
        measures.emplace_back(icu::Formattable(static_cast<int64_t>(part.value)), unit, status);
        if (U_FAILURE(status)) return {};
    }
    icu::UnicodeString text;
    icu::FieldPosition position;
    format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), text, position, status);
    if (U_FAILURE(status)) return {};
    return toUtf8(text);
}

}  // namespace Corvelane::Platform
