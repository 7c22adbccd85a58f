// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A failed sign-in to the radio directory in words a person reads: which host, and what
// happened, without the request's own query. Any thread.

#include <string>

namespace Corvelane::Controller {

struct RadioDirectoryFault {
    // The sentences said: the host and what it did.
    std::string text;
    // The host and the kind of fault; the same at a later start means nothing changed, and
    // the words were said already.
    std::string key;
};

// `host` is the directory's host with its port; `message` the client's failure text.
RadioDirectoryFault radioDirectoryFault(const std::string& host, const std::string& message);

// The setting that keeps the key of the fault last said, until a sign-in succeeds.
inline constexpr const char* kRadioDirectoryFaultSaidSetting = "RadioDirectoryFaultSaid";

}  // namespace Corvelane::Controller
