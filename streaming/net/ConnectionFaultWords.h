// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a person is told when a web service gave no usable answer: what happened, in words of
// its own for each kind of failure, and what to do next. Any thread.

#include "streaming/net/HttpClient.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Net {

// What the host did, as the end of a sentence whose subject is the host ("… could not be
// found: …"), with the way on; `none` reads as `other`.
std::string failureClause(HttpClient::Failure failure);

// A sign-in step of `service` ("Qobuz") that got no reply: "<service>: the sign-in host …".
std::string signInFailureWords(const std::string& service, HttpClient::Failure failure);

// A short fixed name of each failure, to carry it inside a client's own failure text, and
// back; nothing for a text that names none.
std::string_view failureName(HttpClient::Failure failure);
std::optional<HttpClient::Failure> failureNamed(std::string_view name);

}  // namespace Corvelane::Net
