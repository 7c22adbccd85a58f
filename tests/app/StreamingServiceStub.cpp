// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/app/StreamingServiceStub.h"

#include "tests/support/FixtureCache.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace Corvelane::Testing {

namespace {

// Plays the online services a streaming player talks to, on one loopback TLS server. Every request
// enters m_answer, which looks up a fault by path and id, then either replies at once or takes the
// plain reply from m_usualAnswer and bends its head, body, pace or end. The test's setters and the
// server's connection threads share the maps under m_mutex, and m_releasedChanged wakes the
// replies that wait for a release. A fault has to be set before the request it is meant for
// arrives. The free functions at the end prepare the program's settings, an audio device that
// writes to a file, the expected samples and a dead address.
constexpr const char* kUserToken = "uat-7f3e9c";
// Both the web sign-in (/api/auth/qobuz/userInfo) and the later token request (/account/token)
// hand out this one value, so a refresh does not change the token.
constexpr const char* kAccessToken = "at-51d0aa";
constexpr const char* kLastfmKey = "sk-lastfm-9d2c";
constexpr const char* kTidalSession = "tidal-sess-4b1e";
constexpr const char* kTidalToken = "tidal-at-93c0";

// Finds the first "name=" anywhere in the target and returns what follows, up to the next '&',
// without percent-decoding. For "/x?track_id=5810&sig=x" and "track_id" it gives "5810". An absent
// name and an empty value both give an empty string.
std::string query(const std::string& target, const std::string& name)
{
    const auto at = target.find(name + "=");
    if (at == std::string::npos) return {};
    const auto from = at + name.size() + 1;
    // With no further '&', find gives npos; the count is then still larger than what is left, and
    // substr stops at the end of the target.
    return target.substr(from, target.find('&', from) - from);
}

// The id goes in unquoted, so it must be a number, and the title is not escaped, so it must hold
// no quote or backslash. std::to_string writes 30.0 as 30.000000, which is still a JSON number.
std::string trackJson(const std::string& id, const std::string& title, double seconds)
{
    return "{\"id\":" + id + ",\"title\":\"" + title + "\",\"duration\":" + std::to_string(seconds) +
           ",\"streamable\":true,\"maximum_sampling_rate\":44.1,\"maximum_bit_depth\":16,"
           "\"performer\":{\"id\":3,\"name\":\"Ann Vale\"}}";
}

// A file as a host that takes ranges serves it: whole, or from "Range: bytes=S-" on.
LoopbackReply fileAnswer(const std::string& bytes, const LoopbackRequest& request)
{
    // The header's name is looked up in lower case, here as in m_answer.
    const auto range = request.headers.find("range");
    std::size_t first = 0;
    if (range == request.headers.end() || range->second.rfind("bytes=", 0) != 0)
        return LoopbackReply::make(200, bytes, "audio/flac", "Accept-Ranges: bytes\r\n");
    // stoul stops at the first character that is no digit, so "bytes=400-" gives 400 and an end
    // after the dash is ignored. For a file of 1000 bytes the reply is then 206 with 600 bytes and
    // "Content-Range: bytes 400-999/1000".
    first = std::stoul(range->second.substr(6));
    // A start at or past the end has no byte to serve. This check also keeps the substr below from
    // throwing.
    if (first >= bytes.size()) return LoopbackReply::make(416, "", "audio/flac");
    return LoopbackReply::make(206, bytes.substr(first), "audio/flac",
                               "Accept-Ranges: bytes\r\nContent-Range: bytes " + std::to_string(first) + "-" +
                                   std::to_string(bytes.size() - 1) + "/" + std::to_string(bytes.size()) + "\r\n");
}

}  // namespace

// m_server is the last member, so it is built after all the state its handler reads and is
// destroyed before it. Keep it last: its threads may call m_answer as soon as it exists.
StreamingServiceStub::StreamingServiceStub(const LoopbackTls& tls, std::map<std::string, std::string> files,
                                           std::string refusedAddress)
    : m_files(std::move(files)), m_refusedAddress(std::move(refusedAddress)),
      m_qobuzTracks{{"5810", {"Night Train", 30.0}}, {"5811", {"Local Secret", 1.0}}, {"5812", {"Long Ride", 60.0}}},
      m_server([this](const LoopbackRequest& request) { return m_answer(request); }, tls)
{
}

// m_released ends the heldUntilReleased waits and m_ending ends those in resumeWhen. The lock goes
// at the end of this body, before m_server is destroyed, so the woken threads can take the mutex
// and finish.
StreamingServiceStub::~StreamingServiceStub()
{
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_ending = true;
    m_releasedChanged.notify_all();
}

std::vector<std::string> StreamingServiceStub::paths() const
{
    std::vector<std::string> found;
    for (const auto& request : m_server.requests())
        found.push_back(request.method + " " + request.target.substr(0, request.target.find('?')));
    return found;
}

// A known id is replaced, so the three tracks the constructor enters can be given another title or
// length.
void StreamingServiceStub::addQobuzTrack(const std::string& id, const std::string& title, double seconds)
{
    std::lock_guard lock(m_mutex);
    m_qobuzTracks[id] = {title, seconds};
}

void StreamingServiceStub::addQobuzPurchasedAlbum(const std::string& id, const std::string& title)
{
    std::lock_guard lock(m_mutex);
    m_purchasedAlbums.emplace_back(id, title);
}

// The id alone is kept. The purchases page takes title and length from m_qobuzTracks and lists
// only ids found there, so add the track with addQobuzTrack as well.
void StreamingServiceStub::addQobuzPurchasedTrack(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    m_purchasedTracks.push_back(id);
}

// An empty trackId makes the key "path#", which m_answer tries only when no fault is set for the
// request's own id. Setting a fault again replaces it but keeps the key's count in m_faultHits, so
// an unauthorizedOnce that has fired does not fire again.
void StreamingServiceStub::setFault(const std::string& path, const std::string& trackId, StubFault fault)
{
    std::lock_guard lock(m_mutex);
    m_faults[path + "#" + trackId] = fault;
}

void StreamingServiceStub::setFileAddress(const std::string& id, const std::string& address)
{
    std::lock_guard lock(m_mutex);
    m_fileAddresses[id] = address;
}

// The path is the one served in the end, without "/moved". With no length set, or zero, the live
// faults fall back on a fixed rate.
void StreamingServiceStub::setLiveSeconds(const std::string& path, double seconds)
{
    std::lock_guard lock(m_mutex);
    m_liveSeconds[path] = seconds;
}

void StreamingServiceStub::setRedirectHops(const std::string& path, int hops)
{
    std::lock_guard lock(m_mutex);
    m_redirectHops[path] = hops;
}

// An empty name turns the log off. Redirect hops and /stub/release are not logged, as m_answer
// returns before it reaches the log.
void StreamingServiceStub::logRequestsTo(const std::string& file)
{
    std::lock_guard lock(m_mutex);
    m_requestLog = file;
}

// Runs on the connection's thread, so a wait or sleep in here delays one connection only. The
// order matters: hops and releases come first, then the fault is chosen, then come the faults that
// need no usual reply, and last those that alter one.
LoopbackReply StreamingServiceStub::m_answer(const LoopbackRequest& request)
{
    // A hop of a redirect chain: on to the next, and the last serves the address it began at.
    if (request.target.rfind("/hop/", 0) == 0) {
        // The search starts at 5, just past "/hop/". "/hop/2/files/x.flac" gives left = 2 and rest
        // = "/files/x.flac", and is sent on to "/hop/1/files/x.flac".
        const auto slash = request.target.find('/', 5);
        const int left = std::stoi(request.target.substr(5, slash - 5));
        const std::string rest = request.target.substr(slash);
        if (left > 0) return LoopbackReply::redirect(302, m_server.url("/hop/" + std::to_string(left - 1) + rest));
        const std::string restPath = rest.substr(0, rest.find('?'));
        // The last hop goes straight to the usual answer and skips the fault lookup; otherwise the
        // redirectChain set for this address would start the chain again.
        return m_usualAnswer(restPath, std::filesystem::path(restPath).stem().string(), request);
    }
    const std::string path = request.target.substr(0, request.target.find('?'));
    std::string id = query(request.target, "track_id");
    if (id.empty()) id = query(request.target, "album_id");
    // A file's address carries no track_id, so the name without its extension stands in:
    // "/files/5810.flac" gives "5810". Faults and releases for a track thus reach its file too.
    if (id.empty() && path.rfind("/files/", 0) == 0) id = std::filesystem::path(path).stem().string();
    std::optional<StubFault> fault;
    // Handled ahead of the log and the faults, so that no fault can hold up a release. m_released
    // stays true from the first release on, even one for a single track, whereas m_releases counts
    // per id for the replies that wait for the next one.
    if (path == "/stub/release") {
        std::lock_guard lock(m_mutex);
        m_released = true;
        ++m_releases[id];
        m_releasedChanged.notify_all();
        return LoopbackReply::make(204, "");
    }
    {
        // A unique_lock, because the wait at the end of this block has to give the mutex up while
        // it sleeps; /stub/release needs it to set m_released.
        std::unique_lock lock(m_mutex);
        if (!m_requestLog.empty()) {
            // Opened and closed for each request, so the line is in the file before a held request
            // starts to wait and a peer can see it there. The id is written as track_id even when
            // it came from album_id or a file name.
            std::ofstream log(m_requestLog, std::ios::app);
            log << request.method << " " << path << (id.empty() ? "" : "?track_id=" + id) << "\n";
        }
        // The request's own id is tried before the path as a whole, and the first key found
        // decides. An unauthorizedOnce for one track that is used up therefore gives the usual
        // answer, not the fault set for the whole path.
        for (const std::string& key : {path + "#" + id, path + "#"}) {
            const auto found = m_faults.find(key);
            if (found == m_faults.end()) continue;
            if (found->second == StubFault::serverErrorAfterFirst) {
                // The count is raised on each request: the first sees 0 and gets the usual answer,
                // the later ones see 1 or more and get the error.
                if (m_faultHits[key]++ > 0) fault = StubFault::serverError;
            } else if (found->second != StubFault::unauthorizedOnce || m_faultHits[key]++ == 0) {
                fault = found->second;
            }
            break;
        }
        // On this connection's own thread: the others go on being answered meanwhile.
        if (fault == StubFault::heldUntilReleased) m_releasedChanged.wait(lock, [this] { return m_released; });
    }
    if (fault == StubFault::hang) return LoopbackReply::silence();
    // The scenario's own delay, on this connection's thread: no wait for the program.
    if (fault == StubFault::answersLate) std::this_thread::sleep_for(std::chrono::seconds(4));
    // The query goes along to the new address. Faults are looked up there under "/moved/...", so
    // this redirect does not repeat itself.
    if (fault == StubFault::redirected) return LoopbackReply::redirect(302, m_server.url("/moved" + request.target));
    if (fault == StubFault::redirectLoop) return LoopbackReply::redirect(302, m_server.url(request.target));
    if (fault == StubFault::redirectChain) {
        int hops = 1;
        {
            std::lock_guard lock(m_mutex);
            // A path with no count set reads as 0 and is raised to 1. With three hops the first
            // redirect goes to /hop/2, and /hop/2 and /hop/1 each redirect once more: three in
            // all.
            hops = std::max(1, m_redirectHops[path]);
        }
        return LoopbackReply::redirect(302, m_server.url("/hop/" + std::to_string(hops - 1) + request.target));
    }
    if (fault == StubFault::noise) {
        std::string bytes(200000, '\0');
        // The bytes depend on the index alone, so each run serves the same noise.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        return LoopbackReply::make(200, bytes, "audio/flac");
    }
    if (fault == StubFault::webPage)
        return LoopbackReply::make(200, "<!DOCTYPE html><html><body>Sign in to go on</body></html>", "text/html");
    if (fault == StubFault::notFound)
        return LoopbackReply::make(404, R"({"status":"error","code":404,"message":"No result matching given argument"})",
                                   "application/json");
    if (fault == StubFault::unauthorizedOnce || fault == StubFault::unauthorized)
        return LoopbackReply::make(401, R"({"status":"error","code":401,"message":"User authentication is required."})",
                                   "application/json");
    if (fault == StubFault::forbidden)
        return LoopbackReply::make(403, R"({"status":"error","code":403,"message":"Forbidden"})", "application/json");
    if (fault == StubFault::serverError)
        return LoopbackReply::make(500, "<html><body>Internal Server Error</body></html>", "text/html");
    if (fault == StubFault::unreadable) return LoopbackReply::make(200, "{\"user_auth_token\":", "application/json");
    const bool ranged = request.headers.count("range") != 0;
    // Refused before the usual reply is built, so these three faults shape only requests without
    // "Range" further down.
    if ((fault == StubFault::forbiddenOnResume || fault == StubFault::closedHalfwayThenForbidden ||
         fault == StubFault::stallMidBody) &&
        ranged)
        return LoopbackReply::make(403, R"({"status":"error","code":403,"message":"Forbidden"})", "application/json");
    // What a redirect led to is served as the address it came from.
    const std::string served = path.rfind("/moved/", 0) == 0 ? path.substr(6) : path;
    // The plain reply is the raw material: the branches below change its head, body or timing, and
    // what they leave alone goes out as usual.
    LoopbackReply reply = m_usualAnswer(served, id, request);
    if (fault == StubFault::liveAtRate || fault == StubFault::liveBelowRate || fault == StubFault::liveWithMetadata) {
        // A file's bytes over its sound's length: the rate the station's sound plays at.
        double seconds = 0;
        {
            std::lock_guard lock(m_mutex);
            seconds = m_liveSeconds[served];
        }
        // The length test comes first because size() - 4 would wrap round for a shorter path.
        const bool mp3 = served.size() > 4 && served.compare(served.size() - 4, 4, ".mp3") == 0;
        // Replaces the whole head, which drops the length and the ranges. It ends after a header
        // line, not a blank one, so that the metadata fault can append its own header.
        reply.head = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + (mp3 ? "audio/mpeg" : "audio/flac") +
                     "\r\nicy-name: Evening Wave\r\nConnection: close\r\n";
        // Taken before metadata is put in, so it counts the sound's bytes alone. A file of 960000
        // bytes lasting 30 seconds goes out at 32000 bytes a second, at 16000 with liveBelowRate
        // and at 64000 with liveWithMetadata.
        reply.bytesPerSecond = seconds > 0 ? static_cast<std::size_t>(reply.body.size() / seconds) : 176400;
        if (fault == StubFault::liveBelowRate) reply.bytesPerSecond /= 2;
        if (fault == StubFault::liveWithMetadata) {
            reply.head += "icy-metaint: 8192\r\n";
            reply.body = icyMetadataBody(reply.body, 8192);
            reply.bytesPerSecond *= 2;
        }
        return reply;
    }
    if (fault == StubFault::trickle) reply.bytesPerSecond = 8000;
    // The reply is made anew from the shorter body, so that its head fits that body: of 1000
    // bytes, 600 are sent as if they were the whole file.
    if (fault == StubFault::lengthCutShort && !ranged)
        reply = LoopbackReply::make(200, reply.body.substr(0, reply.body.size() * 3 / 5), "audio/flac",
                                    "Accept-Ranges: bytes\r\n");
    if (fault == StubFault::chunkedCutMidChunk && !ranged) {
        // 16384 is 4000 in hexadecimal, the size line of a full chunk. For a body of 1000000
        // bytes, two fifths hold 24 whole chunks; each takes 16392 bytes with its framing, so the
        // connection closes after 24 * 16392 + 1000 = 394408 bytes, inside the 25th.
        const std::size_t piece = 16384;
        const std::size_t chunks = reply.body.size() * 2 / 5 / piece;
        reply.head = "HTTP/1.1 200 OK\r\nContent-Type: audio/flac\r\nTransfer-Encoding: chunked\r\n"
                     "Accept-Ranges: bytes\r\nConnection: close\r\n";
        reply.body = chunkedBody(reply.body, piece);
        // Each chunk is its size line, its bytes and a line end: the cut falls inside the next.
        reply.closeAfter = chunks * (piece + std::string("4000\r\n\r\n").size()) + 1000;
    }
    // The two differ only for a request with "Range": for stallMidBody it was refused above, for
    // stallMidBodyOnce it gets the usual answer without a stall.
    if (fault == StubFault::stallMidBody || (fault == StubFault::stallMidBodyOnce && !ranged))
        reply.stallAfter = reply.body.size() / 2;
    if (fault == StubFault::headThenNothing) reply.stallAfter = 0;
    if (fault == StubFault::slowStart && !ranged) {
        // The first 70000 bytes go out before the pause, and resumeWhen holds the rest back for
        // three and a half seconds.
        reply.stallAfter = 70000;
        reply.resumeWhen = [] { std::this_thread::sleep_for(std::chrono::milliseconds(3500)); };
    }
    // More than the decoder takes to open (its first 64 KiB), far short of the whole track.
    const bool cut = fault == StubFault::cutAfterHead || fault == StubFault::forbiddenOnResume;
    if (cut) reply.closeAfter = 70000;
    // A host that cannot go on from a byte: the reader has nothing to ask again.
    if (fault == StubFault::cutAfterHead) {
        const std::string ranges = "Accept-Ranges: bytes\r\n";
        if (const auto at = reply.head.find(ranges); at != std::string::npos) reply.head.erase(at, ranges.size());
    }
    // A request with "Range" is left whole, so a reader that reconnects after a closedHalfway gets
    // everything from its offset on.
    if ((fault == StubFault::closedHalfway || fault == StubFault::closedHalfwayThenForbidden) && !ranged)
        reply.closeAfter = reply.body.size() / 2;
    if (fault == StubFault::stallUntilReleased) reply.stallAfter = reply.body.size() / 2;
    const bool live = fault == StubFault::liveClosedOnce;
    if (live) {
        // The body ends where the connection closes, as a station's does.
        reply.head = "HTTP/1.1 200 OK\r\nContent-Type: audio/flac\r\nicy-name: Morning Wave\r\nicy-br: 1411\r\n"
                     "Connection: close\r\n";
        int cuts = 0;
        {
            std::lock_guard lock(m_mutex);
            cuts = m_liveCuts[path];
        }
        // m_liveCuts takes the path through three stages: at 0 the first half is sent, at 1 the
        // second half, and from 2 on an empty body.
        const std::size_t half = reply.body.size() / 2;
        if (cuts == 0) {
            // The count is not raised here but at the release, so every connection opened before
            // it gets the first half.
            reply.closeAfter = half;
        } else {
            reply.body = cuts == 1 ? reply.body.substr(half) : std::string();
            std::lock_guard lock(m_mutex);
            ++m_liveCuts[path];
        }
    }
    // Only replies with something to wait for get a resumeWhen. Testing closeAfter leaves out the
    // later live replies, which end by themselves.
    if (cut || fault == StubFault::stallUntilReleased || (live && reply.closeAfter) ||
        (fault == StubFault::closedHalfwayThenForbidden && reply.closeAfter)) {
        std::lock_guard lock(m_mutex);
        // The counts are copied now, under the lock, so only a release after this request ends the
        // wait: if the count for all is 2 here, the one that makes it 3 does. The lambda runs
        // after this method has returned and released the mutex, hence the copies of id and path
        // and a lock of its own.
        reply.resumeWhen = [this, id, all = m_releases[""], own = m_releases[id], live, path] {
            std::unique_lock held(m_mutex);
            m_releasedChanged.wait(held, [&] { return m_releases[""] != all || m_releases[id] != own || m_ending; });
            // Every connection open at the release closes; the next one goes on from there.
            if (live) m_liveCuts[path] = std::max(m_liveCuts[path], 1);
        };
    }
    return reply;
}

// Picks the reply by path alone, whatever the HTTP method, and the first match returns. A path
// whose further condition fails, such as a wrong sign-in code, falls through to the 404 at the
// end. It locks m_mutex itself, so no caller may hold it.
LoopbackReply StreamingServiceStub::m_usualAnswer(const std::string& path, const std::string& id,
                                                  const LoopbackRequest& request)
{
    if (path == "/qobuz/user/login")
        return LoopbackReply::make(200,
                                   std::string("{\"user_auth_token\":\"") + kUserToken +
                                       "\",\"user\":{\"id\":1,\"credential\":{\"id\":2,\"parameters\":"
                                       "{\"label\":\"Studio\",\"lossless_streaming\":true}}}}",
                                   "application/json");
    // Qobuz's web sign-in: the code the sign-in page gave, then the account's first token.
    if (path == "/account/code" && query(request.target, "code") == "Q7")
        return LoopbackReply::make(200, R"({"userName":"ann@example.org"})", "application/json");
    if (path == "/api/auth/qobuz/userInfo")
        return LoopbackReply::make(200,
                                   std::string("{\"accessToken\":\"") + kAccessToken +
                                       "\",\"tokenExpirationDate\":\"2099-01-01\",\"userId\":1,"
                                       "\"credentialId\":2,\"subscriptionName\":\"Studio\"}",
                                   "application/json");
    if (path == "/account/token")
        return LoopbackReply::make(200,
                                   std::string("{\"accessToken\":\"") + kAccessToken +
                                       "\",\"expirationDate\":\"2099-01-01 00:00:00\"}",
                                   "application/json");
    if (path == "/qobuz/track/get") {
        // This lock ends with the block, before the next one is taken. An unknown id leaves the
        // block without a reply and ends in the 404.
        std::lock_guard lock(m_mutex);
        const auto track = m_qobuzTracks.find(id);
        if (track != m_qobuzTracks.end())
            return LoopbackReply::make(200, trackJson(id, track->second.first, track->second.second), "application/json");
    }
    // The library of an account that bought something: no favourites, the purchases in one
    // page (the albums and the tracks, each with its total) and the ids of its tracks.
    std::unique_lock purchases(m_mutex);
    // Until something has been bought, the three library addresses below match nothing and end in
    // the 404.
    const bool servesLibrary = !m_purchasedAlbums.empty() || !m_purchasedTracks.empty();
    if (servesLibrary && path == "/qobuz/favorite/getUserFavorites") {
        // The answer is keyed by the kind asked for: "type=albums" gives an empty list under
        // "albums".
        const std::string kind = query(request.target, "type");
        return LoopbackReply::make(200, "{\"" + kind + "\":{\"total\":0,\"items\":[]}}", "application/json");
    }
    if (servesLibrary && path == "/qobuz/purchase/getUserPurchasesIds") {
        std::string ids;
        // The comma goes before each item but the first: 5810 and 5812 give
        // {"id":5810},{"id":5812}.
        for (const std::string& trackId : m_purchasedTracks) ids += std::string(ids.empty() ? "" : ",") + "{\"id\":" + trackId + "}";
        return LoopbackReply::make(200, "{\"tracks\":{\"items\":[" + ids + "]}}", "application/json");
    }
    if (servesLibrary && path == "/qobuz/purchase/getUserPurchases") {
        std::string albums, tracks;
        for (const auto& [albumId, title] : m_purchasedAlbums)
            albums += std::string(albums.empty() ? "" : ",") + "{\"id\":\"" + albumId + "\",\"title\":\"" + title + "\"}";
        for (const std::string& trackId : m_purchasedTracks) {
            const auto track = m_qobuzTracks.find(trackId);
            if (track == m_qobuzTracks.end()) continue;
            tracks += std::string(tracks.empty() ? "" : ",") + trackJson(trackId, track->second.first, track->second.second);
        }
        return LoopbackReply::make(200,
                                   "{\"albums\":{\"total\":" + std::to_string(m_purchasedAlbums.size()) +
                                       ",\"items\":[" + albums + "]},\"tracks\":{\"total\":" +
                                       std::to_string(m_purchasedTracks.size()) + ",\"items\":[" + tracks + "]}}",
                                   "application/json");
    }
    // The mutex is not recursive and the stream address branch below locks it again, so holding on
    // to it would block this thread for good.
    purchases.unlock();
    // The signer's part: it returns, as plain text, the address on this server to ask next. That
    // one gives the stream address, which by default leads to /files/.
    if (path == "/api/qobuztrackrequest")
        return LoopbackReply::make(200, m_server.url("/qobuz/track/getFileUrl?track_id=" + id + "&sig=x"), "text/plain");
    if (path == "/qobuz/track/getFileUrl") {
        // A track served as HLS has its playlist among the files.
        if (m_files.count(id + "/index.m3u8"))
            return LoopbackReply::make(200,
                                       "{\"url\":\"" + m_server.url("/files/" + id + "/index.m3u8") +
                                           "\",\"mime_type\":\"application/vnd.apple.mpegurl\"}",
                                       "application/json");
        // Track 5811 gets the refused address, but one given through setFileAddress replaces this
        // choice for any id, 5811 included.
        std::string address = id == "5811" ? m_refusedAddress : m_server.url("/files/" + id + ".flac");
        {
            std::lock_guard lock(m_mutex);
            if (const auto given = m_fileAddresses.find(id); given != m_fileAddresses.end()) address = given->second;
        }
        return LoopbackReply::make(200, "{\"url\":\"" + address + "\",\"mime_type\":\"audio/flac\"}", "application/json");
    }
    if (path.rfind("/files/", 0) == 0) {
        // "/files/5810.flac" looks up "5810.flac". The map's value is handed to readFile, so it
        // names a file on disk rather than holding the bytes. m_files does not change after
        // construction and is read without the lock.
        const auto file = m_files.find(path.substr(7));
        if (file != m_files.end()) return fileAnswer(readFile(file->second), request);
    }
    if (path == "/qobuz/track/reportStreamingStart" || path == "/qobuz/track/reportStreamingEnd")
        return LoopbackReply::make(200, "{\"status\":\"success\"}", "application/json");
    // TIDAL: the web sign-in, the session and its subscription, the token, a track and
    // its stream address.
    if (path == "/api/auth/tidalhires/loginuri")
        return LoopbackReply::make(200, "https://login.tidal.example.org/authorize?client_id=app&state=St9", "text/plain");
    // Both values have to fit: the state is the one the loginuri answer put in its address, so a
    // program that loses it gets the 404.
    if (path == "/api/auth/tidalhires/auth" && query(request.target, "code") == "C7" &&
        query(request.target, "state") == "St9")
        return LoopbackReply::make(200, R"({"success":true,"name":"ann@example.org"})", "application/json");
    if (path == "/api/tidalhires/sessions")
        return LoopbackReply::make(
            200, std::string("{\"sessionId\":\"") + kTidalSession + "\",\"userId\":77,\"countryCode\":\"DE\"}",
            "application/json");
    // The 77 in the path is the userId from the sessions answer above; change the two together.
    if (path == "/api/tidalhires/users/77/subscription")
        return LoopbackReply::make(200, R"({"subscription":{"type":"HIFI"},"highestSoundQuality":"LOSSLESS"})",
                                   "application/json");
    if (path == "/api/auth/tidalhires/accesstoken")
        return LoopbackReply::make(200,
                                   std::string("{\"accessToken\":\"") + kTidalToken +
                                       "\",\"expirationDate\":\"2099-01-01 00:00:00\"}",
                                   "application/json");
    if (path == "/v1/tracks/5900/")
        return LoopbackReply::make(200,
                                   R"({"id":5900,"title":"Harbour Lights","duration":2,"streamReady":true,)"
                                   R"("artists":[{"id":4,"name":"Ann Vale"}]})",
                                   "application/json");
    // Leads to /files/5900.flac, which exists only if the test passed "5900.flac" to the
    // constructor. The same holds for 5910 and for the station and episode files below.
    if (path == "/api/tidalhires/tracks/5900/urlpostpaywall")
        return LoopbackReply::make(200, "{\"urls\":[\"" + m_server.url("/files/5900.flac") + "\"],\"codec\":\"FLAC\"}",
                                   "application/json");
    // HRA: the password sign-in, and a track of the vault with its stream address.
    if (path == "/api/hra/user/login")
        return LoopbackReply::make(
            200, R"({"response_status":"OK","session_id":"S","country":"DE","user_id":42,"has_subscription":true})",
            "application/json");
    if (path == "/api/hra/vault/track/")
        return LoopbackReply::make(200,
                                   R"({"response_status":"OK","data":{"results":{"tracks":{"playlistAdd":"5910",)"
                                   R"("title":"Quiet Shore","artist":"Ann Vale","url":")" +
                                       m_server.url("/files/5910.flac") + "\"}}}}",
                                   "application/json");
    if (path == "/api/auth/all/status")
        return LoopbackReply::make(200, R"([{"service":"lastfm","username":"ann"}])", "application/json");
    // Last.fm: the account service's sign-in and signatures, and the deliveries.
    if (path == "/api/auth/lastfm/auth" && request.target.find("token=tok1") != std::string::npos)
        return LoopbackReply::make(200, std::string("{\"success\":true,\"sessionKey\":\"") + kLastfmKey +
                                            "\",\"username\":\"ann\"}",
                                   "application/json");
    // Returns the address to deliver to, with the caller's own query carried over.
    // "/api/lastfm/updateNowPlaying?artist=A" becomes
    // "/2.0/?artist=A&api_sig=0f&method=track.updateNowPlaying"; for signedQuery no method is
    // added. The signature is a fixed text, and /2.0/ accepts any query.
    if (path == "/api/lastfm/updateNowPlaying" || path == "/api/lastfm/signedQuery") {
        const bool scrobble = path == "/api/lastfm/signedQuery";
        const std::string rest = request.target.substr(request.target.find('?') + 1);
        return LoopbackReply::make(200, m_server.url("/2.0/?") + rest + "&api_sig=0f" +
                                            (scrobble ? "" : "&method=track.updateNowPlaying"),
                                   "text/plain");
    }
    if (path == "/2.0/") return LoopbackReply::make(200, "<lfm status=\"ok\"/>", "text/xml");
    // The radio and podcast directory.
    if (path == "/api/airableLogin") return LoopbackReply::make(200, "{\"success\":true}", "application/json");
    if (path == "/api/airable/airable/play/radio/1234/56")
        return LoopbackReply::make(
            200,
            "{\"id\":[\"airable\",\"redirect\",\"x\"],\"url\":\"" + m_server.url("/files/station.flac") +
                "\",\"content\":{\"id\":[\"airable\",\"radio\",1234],\"title\":\"Morning Wave\","
                "\"streams\":[{\"id\":[\"airable\",\"radio.stream\",56],\"title\":\"Morning Wave, 44100, stereo, x\"}]}}",
            "application/json");
    // The .mp3 ending matters: the live faults choose their content type by it.
    if (path == "/api/airable/airable/play/radio/1235/57")
        return LoopbackReply::make(
            200,
            "{\"id\":[\"airable\",\"redirect\",\"x\"],\"url\":\"" + m_server.url("/files/wave.mp3") +
                "\",\"content\":{\"id\":[\"airable\",\"radio\",1235],\"title\":\"Evening Wave\","
                "\"streams\":[{\"id\":[\"airable\",\"radio.stream\",57],\"title\":\"Evening Wave, 44100, stereo, x\"}]}}",
            "application/json");
    if (path == "/api/airable/airable/play/feed.episode/7001/9")
        return LoopbackReply::make(
            200,
            "{\"id\":[\"airable\",\"redirect\",\"x\"],\"url\":\"" + m_server.url("/files/episode.flac") +
                "\",\"content\":{\"id\":[\"airable\",\"feed.episode\",7001],\"title\":\"Episode One\","
                "\"duration\":1,\"feed\":{\"id\":[\"airable\",\"feed\",42],\"title\":\"The Feed\"}}}",
            "application/json");
    return LoopbackReply::make(404, "{}", "application/json");
}

void writeStreamingSettings(const TempHome& home, const std::string& base, const LoopbackTls& tls)
{
    std::filesystem::create_directories(home.configHome() + "/corvelane");
    std::ofstream settings(home.configHome() + "/corvelane/defaults.json");
    settings << "{\"OnlineServiceBaseUrl\":\"" << base << "\",\"TrustedCertificateFile\":\"" << tls.certificateFile
             << "\",\"QobuzApiBase\":\"" << base << "/qobuz\",\"QobuzAppId\":\"100200\","
             << "\"QobuzAccessTokenUrl\":\"" << base << "/account/token\",\"QobuzLoginAddressUrl\":\"" << base
             << "/account/login\",\"QobuzCodeExchangeUrl\":\"" << base << "/account/code?code=\","
             << "\"QobuzRevocationUrl\":\"" << base << "/account/revoke\",\"QobuzRedirectScheme\":\"forge\","
             << "\"TidalApiHost\":\"" << base << "\",\"TidalRedirectScheme\":\"forge\","
             << "\"LastfmDeliveryHosts\":\"" << base.substr(std::string("https://").size()) << "\"}";
}

// Includes the system's configuration first, so that "!default" then replaces the default device
// defined there. The slave is "null", so nothing is played, and the raw format writes samples
// without a header. Returns the path of the configuration, not of the output.
std::string fileDeviceConfig(const TempDir& dir, const std::string& output)
{
    const std::string path = dir.file("asound.conf");
    std::ofstream config(path);
    config << "</usr/share/alsa/alsa.conf>\npcm.!default {\n type file\n slave.pcm \"null\"\n file \"" << output
           << "\"\n format \"raw\"\n}\n";
    return path;
}

// The kept answer is filed under the file and the ffmpeg arguments, so changed arguments need a
// changed text there too.
std::string ffmpegSamples(const TempDir& dir, const std::string& file)
{
    // Tests share their tracks' bytes (the fixture cache's copies): ffmpeg decodes each once.
    return keptAnswer(file, "ffmpeg -f s32le -acodec pcm_s32le", [&] {
        const std::string raw = dir.file(std::filesystem::path(file).stem().string() + ".s32");
        // A failed run is recorded as a test failure without stopping the test; -y lets ffmpeg
        // overwrite an earlier file without asking.
        EXPECT_EQ(runCommand("ffmpeg -v error -y -i '" + file + "' -f s32le -acodec pcm_s32le '" + raw + "'"), 0);
        return readFile(raw);
    });
}

std::string refusingBase()
{
    // A port the kernel handed out and that is closed again: nothing listens there while the
    // test runs in its own network namespace.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and bind picks a free one. getsockname then writes the chosen port
    // back, in network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    const int port = ntohs(address.sin_port);
    ::close(fd);
    return "https://127.0.0.1:" + std::to_string(port);
}

}  // namespace Corvelane::Testing
