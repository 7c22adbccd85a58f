// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/ServiceRefusal.h"

#include "foundation/strings/LocalizedString.h"

namespace Corvelane::Streaming {

// Turns the final status of a failed request into a localized sentence that names the service,
// going from the special cases to the general one.
std::string serviceFailureText(const std::string& service, std::int32_t status)
{
    // kNotSignedInStatus is -1, so it must be tested before the check for status <= 0, which would
    // report it as a missing answer.
    if (status == kNotSignedInStatus)
        return Util::fillPlaceholders(Util::localizedString("ServiceFailureNotSignedIn"), {service});
    if (status <= 0) return Util::fillPlaceholders(Util::localizedString("ServiceFailureNoAnswer"), {service});
    if (status >= 200 && status < 300)
        return Util::fillPlaceholders(Util::localizedString("ServiceFailureUnreadable"), {service});
    return Util::fillPlaceholders(Util::localizedString("ServiceFailureStatus"), {service, std::to_string(status)});
}

}  // namespace Corvelane::Streaming
