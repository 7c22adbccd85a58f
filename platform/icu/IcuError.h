// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A failure reported by ICU: its status code and its name.

#include <stdexcept>
#include <string>

namespace Corvelane::Platform {

class IcuError : public std::runtime_error {
public:
    IcuError(int code, const std::string& message);
    // ICU's UErrorCode.
    int code() const { return m_code; }

private:
    int m_code;
};

// Points ICU at a data folder (harmless when the data is built into the library, as on
// Debian) and initialises it. Returns ICU's status code: above 0 is an error, below 0 a
// warning. Any thread.
int icuInitialize(const std::string& dataDirectory);

// The full ICU name of the locale made of `identifier` ("fr_FR@euro" stays as ICU names it).
std::string icuCanonicalLocaleName(const std::string& identifier);

}  // namespace Corvelane::Platform
