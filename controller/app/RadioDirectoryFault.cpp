// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/RadioDirectoryFault.h"

#include "streaming/net/ConnectionFaultWords.h"

#include <charconv>
#include <string_view>

namespace Corvelane::Controller {

namespace {

// The client's texts: a transfer that failed (its status, 0 when no HTTP answer came), a reply
// that is not the directory's, and a refusal with the directory's error text.
constexpr std::string_view kTransferFailed = "Radios link login error ";
constexpr std::string_view kNotAReply = "Radios Link: Login error";
constexpr std::string_view kRefusedFor = "Radios Link: Login error for ";

bool startsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// What follows the query's " :\n" in the client's text, without blanks at its ends.
std::string detailOf(const std::string& message)
{
    const auto at = message.find(" :\n");
    if (at == std::string::npos) return {};
    std::string detail = message.substr(at + 3);
    const auto first = detail.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    detail.erase(0, first);
    detail.erase(detail.find_last_not_of(" \t\r\n") + 1);
    return detail;
}

}  // namespace

RadioDirectoryFault radioDirectoryFault(const std::string& host, const std::string& message)
{
    const std::string where = "The radio directory at " + (host.empty() ? std::string("an unset address") : host);
    const std::string after = " Radios and podcasts are left out until it answers.";
    RadioDirectoryFault fault;
    if (startsWith(message, kTransferFailed)) {
        int status = 0;
        const char* digits = message.data() + kTransferFailed.size();
        std::from_chars(digits, message.data() + message.size(), status);
        if (status == 0) {
            // What happened instead of a reply is named where the reply's body would be.
            const std::string named = detailOf(message);
            const auto failure = Net::failureNamed(named).value_or(Net::HttpClient::Failure::other);
            fault.text = where + " " + Net::failureClause(failure) + after;
            fault.key = host + " " + std::string(Net::failureName(failure));
        } else {
            fault.text = where + " failed the sign-in with HTTP status " + std::to_string(status) + "." + after;
            fault.key = host + " status " + std::to_string(status);
        }
    } else if (startsWith(message, kRefusedFor)) {
        const std::string detail = detailOf(message);
        fault.text = where + " refused the sign-in" + (detail.empty() ? std::string(".") : ": " + detail) + after;
        fault.key = host + " refused " + detail;
    } else if (message == kNotAReply) {
        fault.text = where + " answered with something that is not a directory's reply." + after;
        fault.key = host + " not a reply";
    } else {
        fault.text = where + " could not be signed in to" + (message.empty() ? std::string(".") : ": " + message) + after;
        fault.key = host + " " + message;
    }
    return fault;
}

}  // namespace Corvelane::Controller
