// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/net/ConnectionFaultWords.h"

#include "foundation/strings/LocalizedString.h"

#include <array>
#include <utility>

namespace Corvelane::Net {

namespace {

using Failure = HttpClient::Failure;

// Read in both directions, by `failureName` and `failureNamed`, so the texts must stay distinct.
// `other` has to remain last, since `failureName` falls back to the last entry.
constexpr std::array<std::pair<Failure, std::string_view>, 7> kNames{{
    {Failure::hostNotFound, "host not found"},
    {Failure::refused, "connection refused"},
    {Failure::timedOut, "no reply in time"},
    {Failure::reset, "connection reset"},
    {Failure::closed, "closed without a reply"},
    {Failure::secureFailed, "secure connection failed"},
    {Failure::other, "no connection"},
}};

}  // namespace

std::string failureClause(HttpClient::Failure failure)
{
    // There is no default label, so a compiler that checks enum switches can point out a newly
    // added failure. `none` and `other` leave the switch for the general text below.
    switch (failure) {
    case Failure::hostNotFound: return Util::localizedString("NetFaultHostNotFound");
    case Failure::refused: return Util::localizedString("NetFaultRefused");
    case Failure::timedOut: return Util::localizedString("NetFaultTimedOut");
    case Failure::reset: return Util::localizedString("NetFaultReset");
    case Failure::closed: return Util::localizedString("NetFaultClosed");
    case Failure::secureFailed: return Util::localizedString("NetFaultSecureFailed");
    case Failure::none:
    case Failure::other: break;
    }
    return Util::localizedString("NetFaultOther");
}

std::string signInFailureWords(const std::string& service, HttpClient::Failure failure)
{
    return Util::fillPlaceholders(Util::localizedString("NetFaultSignIn"), {service, failureClause(failure)});
}

std::string_view failureName(HttpClient::Failure failure)
{
    for (const auto& [kind, name] : kNames)
        if (kind == failure) return name;
    // Reached for `none`, which has no entry: it becomes "no connection", and `failureNamed` turns
    // that back into `other`, not `none`.
    return kNames.back().second;
}

std::optional<HttpClient::Failure> failureNamed(std::string_view name)
{
    // The whole text must match exactly, case included; "connection reset" is found, "connection
    // reset by peer" is not.
    for (const auto& [kind, known] : kNames)
        if (known == name) return kind;
    return std::nullopt;
}

}  // namespace Corvelane::Net
