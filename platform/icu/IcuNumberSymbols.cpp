// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/icu/IcuNumberSymbols.h"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

namespace Corvelane::Platform {

std::string icuDecimalSeparator(const std::string& localeId)
{
    // Tables ask for every cell of a rate they draw, and ICU reads its locale data again for
    // each set of symbols it builds: the last locale's answer is kept per thread.
    thread_local std::string lastLocale;
    thread_local std::string lastSeparator;
    if (!lastSeparator.empty() && lastLocale == localeId) return lastSeparator;
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(icu::Locale(localeId.c_str()), status);
    std::string separator;
    if (!U_FAILURE(status))
        symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(separator);
    if (separator.empty()) separator = ".";
    lastLocale = localeId;
    lastSeparator = separator;
    return separator;
}

}  // namespace Corvelane::Platform
