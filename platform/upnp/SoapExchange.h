// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One UPnP control request (a SOAP action over HTTP/1.1) sent and answered within a bound.
// The library's own sender waits a fixed 30 s for a renderer that took the connection and
// never answers, and keeps only the code of a fault: this one gives up at the caller's
// deadline or as soon as `abortFd` becomes readable, and keeps the fault's description.
//
// Threads: blocks the calling thread (never the main thread) until the answer, the deadline
// or the abort. Any thread otherwise.

#include "platform/upnp/UpnpStack.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace Corvelane::Platform {

// The SOAP envelope of an action: arguments in the given order, values escaped.
std::string soapActionBody(const std::string& serviceType, const std::string& action,
                           const std::vector<std::pair<std::string, std::string>>& arguments);

// Sends the action to `controlUrl` (http only). The reply's code as the library gives it: 0
// with the response document, the UPnP error code of a fault (with its description in
// `faultText`), kUpnpSocketConnect when no connection could be made, kUpnpTimedOut when the
// deadline passed or the abort came first, kUpnpBadResponse for an answer that is neither.
// The connection must be made within `connectDeadline` when it is shorter: a peer that is
// gone is known as soon, however long an answer may take.
UpnpActionReply sendSoapAction(const std::string& controlUrl, const std::string& serviceType, const std::string& action,
                               const std::vector<std::pair<std::string, std::string>>& arguments,
                               std::chrono::milliseconds deadline, int abortFd = -1,
                               std::chrono::milliseconds connectDeadline = std::chrono::milliseconds::max());

// A document a device serves (its description, a service's), read whole or not at all.
struct DeviceDocument {
    int code = 0;  // 0, or why it was not read (the codes of sendSoapAction)
    std::string body;
};

// GETs `url` (http only): the body of a 200 answer of at most `maxBytes`, read within
// `deadline` of the start and given up as soon as `abortFd` becomes readable. An answer that
// declares more, or sends more in chunks or until its close, is read no further than the cap
// (kUpnpBadResponse).
DeviceDocument fetchDeviceDocument(const std::string& url, std::chrono::milliseconds deadline, int abortFd,
                                   std::size_t maxBytes);

}  // namespace Corvelane::Platform
