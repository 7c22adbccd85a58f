// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A web request that did not complete: refused before sending, a transport failure, a
// time-out, or a reply over its size cap. HTTP error statuses are not errors here: they
// arrive as replies.

#include <stdexcept>
#include <string>

namespace Corvelane::Platform {

class CurlError : public std::runtime_error {
public:
    // `code` is libcurl's CURLcode, or 0 when the request was refused before libcurl saw it.
    CurlError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    int code() const { return m_code; }

    // The connection ended before the reply did (closed early, reset, nothing received):
    // the resource may be asked for again from where it broke off. Not a time-out.
    bool brokeOff() const;
    // Nothing came for the request's idle limit (or the whole transfer's limit passed).
    bool timedOut() const;
    // The redirects went on past the request's limit.
    bool redirectLoop() const;
    // The host's certificate was not accepted (the message carries TLS's reason).
    bool certificateRefused() const;

private:
    int m_code;
};

}  // namespace Corvelane::Platform
