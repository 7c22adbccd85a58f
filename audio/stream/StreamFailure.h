// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why a stream could not be had, as its reader found out: kept by address for whoever tells
// the user that the track was skipped (the reader runs far below the one who tells).

#include <atomic>
#include <optional>
#include <string>

namespace Corvelane::Platform {
class CurlError;
}
namespace Corvelane::Audio {
class ByteReader;
}

namespace Corvelane::File {

enum class StreamFailureKind {
    status,                // the host answered with an error status
    webPage,               // the host sent a web page in place of the audio
    redirectLoop,          // the address's redirects led back to where they had been
    tooManyRedirects,      // the redirects went on past the limit without coming back
    plainHttpRedirect,     // a redirect from https to plain http, refused
    redirectNotWeb,        // a redirect to an address that is no web address (a local file), refused
    hostNotFound,          // the host's name resolves to no address
    connectionRefused,     // nothing took the connection where the host is
    connectionReset,       // the host reset the connection before it answered
    notSecure,             // a secure address whose host does not speak TLS (plain http there)
    unreadable,            // the host's reply came but could not be read (as audio, or at all)
    certificateExpired,    // the host's certificate has expired
    certificateName,       // the host's certificate is for another name
    certificateUntrusted,  // no trusted authority vouches for the host's certificate
    silent,                // the host sent nothing within the first byte's limit
    playlist,              // the address gives a playlist (.pls, .m3u) the player cannot read
    changed,               // asked to go on from a byte, the host sent another file than the first
};

struct StreamFailure {
    StreamFailureKind kind = StreamFailureKind::status;
    long status = 0;  // with `status`
};

// What a failed transfer's error says of the reason, when it is one of the above. Any thread.
std::optional<StreamFailure> streamFailureOfTransfer(const Platform::CurlError& error);

// A playlist of streams (a station's .pls or .m3u) rather than a stream: by the type its host
// gives, or by the name its address ends in. Any thread.
bool namesAStreamPlaylist(const std::string& url, const std::string& contentType);

// Keeps `unreadable` for a stream whose bytes came, whole as far as its reader knows, and
// that no decoder took: `reader` is the stream's (`playlist` when they were a playlist of
// streams). Any thread.
void noteUndecodableStream(const std::string& url, const Audio::ByteReader& reader);

// A request to the host of `url` that has had no answer yet: from its making to the head of
// the answer (answered()) or its end. A host that takes seconds to answer at all (a host name
// whose first address is dead, a server that holds the request) is no host that sends slowly.
// Any thread.
class HostAwaited {
public:
    explicit HostAwaited(std::string url);
    ~HostAwaited();
    HostAwaited(const HostAwaited&) = delete;
    HostAwaited& operator=(const HostAwaited&) = delete;
    void answered();

private:
    std::string m_url;
    std::atomic<bool> m_awaiting{true};
};
// Whether a request to the host of `url` is out with no answer yet. Any thread.
bool hostAwaited(const std::string& url);

// Keeps `failure` for the stream at `url` (the address its reader was made with); the last
// one kept for an address is the one told. Any thread.
void noteStreamFailure(const std::string& url, const StreamFailure& failure);
// The failure kept for `url`, and forgets it. Any thread.
std::optional<StreamFailure> takeStreamFailure(const std::string& url);

}  // namespace Corvelane::File
