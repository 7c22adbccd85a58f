// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/icu/IcuNumberSymbols.h"

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

namespace Corvelane::Platform {

std::string icuDecimalSeparator(const std::string& localeId)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(icu::Locale(localeId.c_str()), status);
    if (U_FAILURE(status)) return ".";
    std::string separator;
    symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(separator);
    return separator.empty() ? "." : separator;
}

}  // namespace Corvelane::Platform
