// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One TLS client connection over TCP through OpenSSL's libssl, for devices on the local
// network that present a certificate of their own (Cast receivers). The chain is not verified
// here: the connection reports the certificate's fingerprints once the handshake is done, and
// the caller decides whether it trusts them (it pins the first one it saw).
//
// Each stream runs one I/O thread: non-blocking socket, every libssl call on that thread,
// bytes handed on as soon as the socket or libssl's own buffer holds any. The events are
// called on the I/O thread, in order; they must hand their work on quickly and must not
// call close().

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Platform {

struct TlsPeer {
    // SHA-256 of the certificate (DER), lower-case hex.
    std::string certificateSha256;
    // SHA-256 of the certificate's public key (DER SubjectPublicKeyInfo), base64: the form
    // libcurl's pinned public key takes after "sha256//".
    std::string publicKeySha256;
};

class TlsStream {
public:
    struct Events {
        // The handshake is done: the stream can be written.
        std::function<void(const TlsPeer&)> opened;
        // Bytes arrived (a burst of any size).
        std::function<void(std::vector<std::uint8_t>&&)> received;
        // The connection could not be made, failed or was closed by the peer. The last event;
        // `beforeOpen` when `opened` never came.
        std::function<void(const std::string& why, bool beforeOpen)> ended;
    };

    // Starts connecting to a numeric address (IPv4 dotted or IPv6 text) and returns at once.
    // `connectTimeout` bounds the connection and the handshake together, from this call on.
    // No event comes before this returns. Any thread.
    static std::shared_ptr<TlsStream> connect(const std::string& address, int port, Events events,
                                              std::chrono::milliseconds connectTimeout = std::chrono::seconds(10));
    // close(); also inside an event that drops the last reference, where the I/O thread is let
    // go and ends once that event returns.
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    // Writes every byte, or fails: false when the stream is not open, ended, or the bytes did
    // not leave within `timeout`; `error` says why. Blocks. Any thread but the I/O thread.
    bool writeAll(const std::string& bytes, std::string& error,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Ends the connection and the thread; no event runs once this returns. Any thread but the
    // I/O thread.
    void close();

    struct Impl;

private:
    explicit TlsStream(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Platform
