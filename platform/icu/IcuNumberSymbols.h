// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The symbols a locale writes numbers with, through ICU's own locale data (the system may
// have no C locale for the user's language).

#include <string>

namespace Corvelane::Platform {

// The decimal separator of the locale ("de_DE" gives ","); "." when ICU knows none. Any thread.
std::string icuDecimalSeparator(const std::string& localeId);

}  // namespace Corvelane::Platform
