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
    // What the walk over redirects found, beside libcurl's code.
    enum class Redirect {
        none,
        loop,       // a hop led back to an address the request had already been at
        plainHttp,  // a hop from https to plain http, refused
        notWeb,     // a hop to an address that is no web address (a local file), refused
    };
    // `code` is libcurl's CURLcode, or 0 when the request was refused before libcurl saw it.
    CurlError(int code, const std::string& message, Redirect redirect = Redirect::none)
        : std::runtime_error(message), m_code(code), m_redirect(redirect)
    {
    }
    int code() const { return m_code; }

    // The connection ended before the reply did (closed early, reset, nothing received):
    // the resource may be asked for again from where it broke off. Not a time-out.
    bool brokeOff() const;
    // Nothing came for the request's idle limit (or the whole transfer's limit passed).
    bool timedOut() const;
    // A redirect led back to where the request had already been.
    bool redirectLoop() const;
    // The redirects, none of them back, went on past the request's limit.
    bool tooManyRedirects() const;
    // A redirect from https to plain http was refused.
    bool plainHttpRedirect() const;
    // A redirect to an address that is no web address was refused.
    bool notWebRedirect() const;
    // The host reset the connection (as it was taken, or before it answered).
    bool connectionReset() const;
    // A secure connection was asked of a host that does not speak TLS there (a plain http
    // port answering the handshake in the clear).
    bool notSecure() const;
    // The host's name resolves to no address.
    bool hostNotFound() const;
    // Nothing listens where the host is (the connection was refused or could not be made).
    bool connectionRefused() const;
    // The secure connection could not be made: its handshake failed, whatever the reason (no
    // TLS there, a refused certificate, a reset during it).
    bool secureConnectionFailed() const;
    // The reply's body came in an encoding it cannot be decoded from.
    bool unreadableBody() const;
    // The host's certificate was not accepted (the message carries TLS's reason).
    bool certificateRefused() const;

private:
    int m_code;
    Redirect m_redirect;
};

}  // namespace Corvelane::Platform
