// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The online side of the streaming program tests, on one TLS server on 127.0.0.1: the Qobuz
// and TIDAL APIs, the account service (its signer, Qobuz's web sign-in and access tokens, its
// TIDAL proxy, Last.fm's signatures, the radio directory with two stations) and the files. A
// test can make any address of it misbehave as a network does: hold the request without
// answering, answer an error, answer 401 once and then as usual, redirect, or break off or
// pause a file part-way. Files are served with ranges.

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Corvelane::Testing {

enum class StubFault {
    hang,              // the request is taken and never answered
    notFound,          // 404 with the service's error object
    unauthorizedOnce,  // 401 the first time, then the usual answer
    unauthorized,      // 401 every time, as for a session the service ended for good
    stallMidBody,      // the usual head and half the body, then nothing more on an open
                       // connection; a request with "Range" (a reader that gave up on the
                       // quiet one) is answered 403
    stallMidBodyOnce,  // as stallMidBody, but a request with "Range" is answered as usual
    headThenNothing,   // the usual head, then nothing on an open connection
    slowStart,         // the usual head, then the body three and a half seconds later, as a
                       // host slow to fetch the file it serves
    heldUntilReleased, // the usual answer, once a peer has asked for /stub/release (a release
                       // lets go of what is held when it comes, and the first one of all
                       // that is held after it too)
    forbidden,         // 403 with the service's error object
    serverError,       // 500 with a page that is no JSON
    serverErrorAfterFirst,  // the usual answer the first time (a look-up), then serverError
    unreadable,        // 200 with a body that is no JSON
    cutAfterHead,      // the usual head without "Accept-Ranges" and the stream's first bytes
                       // (what the decoder takes to open, no more), then the connection
                       // closes at the next release of all or of this track
                       // (/stub/release?track_id=N)
    forbiddenOnResume, // as cutAfterHead but with "Accept-Ranges", and a request with "Range"
                       // is answered 403
    closedHalfway,     // the usual head and half the body, then the connection closes; a
                       // request with "Range" is answered as usual
    closedHalfwayThenForbidden,  // the usual head and half the body, then the connection
                       // closes at the next release of all or of this track; a request with
                       // "Range" is answered 403
    stallUntilReleased,  // half the body, then nothing until the next release, then the rest
    liveClosedOnce,    // a station's live stream: no length, no ranges, "icy-" headers; half
                       // the body, then the connection closes at the next release; the next
                       // request goes on with the rest (the station's present), and every later
                       // one closes before its first byte
    redirected,        // 302 to the same address under /moved (/moved/files/x.flac), which
                       // serves what the address would, with the faults set for its own path
    redirectLoop,      // 302 to the address itself
    redirectChain,     // 302 through as many distinct addresses as setRedirectHops says
                       // (/hop/N-1/files/x.flac, ... /hop/0/files/x.flac), the last of which
                       // serves what the address would
    liveAtRate,        // a station's live stream ("icy-" headers, no length, no ranges) sent
                       // at the rate its sound plays, as a healthy station sends it
    liveBelowRate,     // as liveAtRate, at half the rate its sound plays (a station whose host
                       // cannot keep up with its own bitrate)
    liveWithMetadata,  // as liveAtRate at twice the rate, with "icy-metaint: 8192" and a
                       // metadata block after every 8192 bytes of sound, sent unasked
    lengthCutShort,    // "Content-Length" says three fifths of the file, and that much comes; a
                       // request with "Range" is answered as usual, from the whole file
    chunkedCutMidChunk,  // the file in chunks of 16 KiB with "Accept-Ranges", the connection
                       // closed inside a chunk two fifths in; a request with "Range" is
                       // answered as usual
    trickle,           // the usual answer, its body sent at 8 KB/s
    answersLate,       // the usual answer, four seconds after each request, as a host name
                       // whose first address is dead answers once its second is tried
    webPage,           // 200 with an HTML page in place of the file
    noise,             // 200 with the file's type and bytes no decoder reads
};

class StreamingServiceStub {
public:
    // `files`: the bytes served under /files/<name>; a track with a file "<id>/index.m3u8" is
    // given as that HLS playlist. `refusedAddress`: the stream address
    // given for track 5811 (an address the program must not open).
    StreamingServiceStub(const LoopbackTls& tls, std::map<std::string, std::string> files, std::string refusedAddress);
    // Lets every held request go, so that the server's threads can end.
    ~StreamingServiceStub();

    std::string base() const { return m_server.url(""); }
    // "METHOD /path" of every request so far, in order.
    std::vector<std::string> paths() const;
    std::vector<LoopbackRequest> requests() const { return m_server.requests(); }

    // A Qobuz track the stub knows, by id.
    void addQobuzTrack(const std::string& id, const std::string& title, double seconds);
    // What the Qobuz account bought: an album by id and title, a track among those it knows.
    // Once the account bought anything, its library is served too (no favourites): its
    // sign-in's refresh then succeeds and the sidebar shows Qobuz's section. Before, those
    // requests get 404, as a library that cannot be had.
    void addQobuzPurchasedAlbum(const std::string& id, const std::string& title);
    void addQobuzPurchasedTrack(const std::string& id);
    // Makes requests of `path` misbehave; with `trackId`, only those for that track (or that
    // album, for an album's look-up).
    void setFault(const std::string& path, const std::string& trackId, StubFault fault);
    // The stream address the service gives for track `id`, in place of its file here.
    void setFileAddress(const std::string& id, const std::string& address);
    // How long the sound of the file at `path` (/files/x.flac) lasts, for the rate a
    // `liveAtRate` station sends it at.
    void setLiveSeconds(const std::string& path, double seconds);
    // How many redirects a `redirectChain` address sends its listener through.
    void setRedirectHops(const std::string& path, int hops);
    // Each request's "METHOD /path?track_id=N" is appended to this file as it arrives, so
    // that a peer can wait for a request to be under way.
    void logRequestsTo(const std::string& file);

private:
    LoopbackReply m_answer(const LoopbackRequest& request);
    LoopbackReply m_usualAnswer(const std::string& path, const std::string& id, const LoopbackRequest& request);

    std::map<std::string, std::string> m_files;
    std::string m_refusedAddress;
    mutable std::mutex m_mutex;
    std::map<std::string, std::pair<std::string, double>> m_qobuzTracks;
    std::vector<std::pair<std::string, std::string>> m_purchasedAlbums;  // id, title
    std::vector<std::string> m_purchasedTracks;
    std::map<std::string, StubFault> m_faults;  // "path#id" (id may be empty)
    std::map<std::string, int> m_faultHits;
    std::map<std::string, double> m_liveSeconds;  // by path
    std::map<std::string, int> m_redirectHops;    // by path
    std::map<std::string, std::string> m_fileAddresses;  // by track id
    std::map<std::string, int> m_liveCuts;  // by path: the live streams closed so far
    std::string m_requestLog;
    std::condition_variable m_releasedChanged;
    bool m_released = false;     // a release came, or the stub ends
    std::map<std::string, std::uint64_t> m_releases;  // by track id ("" for all): releases so far
    bool m_ending = false;
    LoopbackHttpServer m_server;
};

// The settings that point every online part of the program at `base`.
void writeStreamingSettings(const TempHome& home, const std::string& base, const LoopbackTls& tls);
// An ALSA configuration whose default device is ALSA's "file" plugin writing raw samples.
std::string fileDeviceConfig(const TempDir& dir, const std::string& output);
// The samples as the shared device takes them with the default settings (32-bit integers),
// decoded by ffmpeg from `file`.
std::string ffmpegSamples(const TempDir& dir, const std::string& file);
// The address of a port on 127.0.0.1 where nothing listens.
std::string refusingBase();

}  // namespace Corvelane::Testing
