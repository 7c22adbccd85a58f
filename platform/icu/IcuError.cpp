// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/icu/IcuError.h"

#include <unicode/locid.h>
#include <unicode/putil.h>
#include <unicode/uclean.h>

namespace Corvelane::Platform {

// Carries ICU's status codes out as plain ints, in the exception or as a return value, and has ICU
// parse locale identifiers.
IcuError::IcuError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}

int icuInitialize(const std::string& dataDirectory)
{
    // Must come before u_init, which may already load data from the folder.
    u_setDataDirectory(dataDirectory.c_str());
    UErrorCode status = U_ZERO_ERROR;
    u_init(&status);
    return static_cast<int>(status);
}

std::string icuCanonicalLocaleName(const std::string& identifier)
{
    icu::Locale locale(identifier.c_str());
    const char* name = locale.getName();
    return name ? name : "";
}

}  // namespace Corvelane::Platform
