// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/StreamFailure.h"

#include "audio/source/ByteReader.h"
#include "platform/curl/CurlError.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace Corvelane::File {

namespace {

// The last failures by address: a few are enough, the one told comes moments after its own.
constexpr std::size_t kKept = 32;

// Guards g_failures alone. The counts of awaited requests have a mutex of their own, and no
// function here holds both at once.
std::mutex g_mutex;
std::map<std::string, StreamFailure> g_failures;

}  // namespace

// Asks the error in a fixed order and the first yes wins. The certificate case comes last because
// it needs the error's text to be told apart.
std::optional<StreamFailure> streamFailureOfTransfer(const Platform::CurlError& error)
{
    if (error.redirectLoop())
        return StreamFailure{StreamFailureKind::redirectLoop};
    if (error.tooManyRedirects())
        return StreamFailure{StreamFailureKind::tooManyRedirects};
    if (error.plainHttpRedirect())
        return StreamFailure{StreamFailureKind::plainHttpRedirect};
    if (error.notWebRedirect())
        return StreamFailure{StreamFailureKind::redirectNotWeb};
    if (error.hostNotFound())
        return StreamFailure{StreamFailureKind::hostNotFound};
    if (error.connectionRefused())
        return StreamFailure{StreamFailureKind::connectionRefused};
    if (error.connectionReset())
        return StreamFailure{StreamFailureKind::connectionReset};
    if (error.notSecure())
        return StreamFailure{StreamFailureKind::notSecure};
    if (error.unreadableBody())
        return StreamFailure{StreamFailureKind::unreadable};
    // An error that none of the questions fits gives no value rather than a guessed kind.
    if (!error.certificateRefused())
        return std::nullopt;
    const std::string errorText = error.what();
    // OpenSSL's verdict, as libcurl passes it on in its error text.
    if (errorText.find("expired") != std::string::npos)
        return StreamFailure{StreamFailureKind::certificateExpired};
    if (errorText.find("subject name") != std::string::npos || errorText.find("does not match") != std::string::npos)
        return StreamFailure{StreamFailureKind::certificateName};
    // Any other refused certificate lands here, so a wording the searches above do not know still
    // gives a reason.
    return StreamFailure{StreamFailureKind::certificateUntrusted};
}

bool namesAStreamPlaylist(const std::string& url, const std::string& contentType)
{
    const auto lowered = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return text;
    };
    // Parameters after ";" are dropped and case is levelled before the comparison: "Audio/X-Scpls;
    // charset=utf-8" becomes "audio/x-scpls". Without a ";" find() gives npos and the whole text
    // is kept.
    const std::string type = lowered(contentType.substr(0, contentType.find(';')));
    // The playlist types, those HLS shares among them: a decoder that met one met no stream.
    for (const char* playlist : {"audio/x-scpls", "audio/scpls", "application/pls+xml", "audio/x-mpegurl",
                                 "audio/mpegurl", "application/x-mpegurl", "application/vnd.apple.mpegurl"})
        if (type == playlist)
            return true;
    const std::string path = lowered(url.substr(0, url.find_first_of("?#")));
    return path.ends_with(".pls") || path.ends_with(".m3u");
}

void noteUndecodableStream(const std::string& url, const Audio::ByteReader& reader)
{
    // A transfer that failed has said why itself, or has no reason to give.
    if (!reader.isNetworkStream() || reader.transferFailed())
        return;
    // The stream's type is asked of the reader, while the address is the key the failure is kept
    // under.
    noteStreamFailure(url, {namesAStreamPlaylist(url, reader.mimeType()) ? StreamFailureKind::playlist
                                                                          : StreamFailureKind::unreadable});
}

namespace {

std::mutex g_awaitedMutex;
// Requests out per address, as a count, since several may wait on the same one. An entry exists
// only while its count is above zero, which lets hostAwaited() test for mere presence.
std::map<std::string, int> g_awaited;

}  // namespace

HostAwaited::HostAwaited(std::string url) : m_url(std::move(url))
{
    std::lock_guard lock(g_awaitedMutex);
    ++g_awaited[m_url];
}

HostAwaited::~HostAwaited()
{
    answered();
}

void HostAwaited::answered()
{
    // The exchange lets only the first call through. The destructor calls this too, so a request
    // already answered is not counted down twice, even when two threads arrive together.
    if (!m_awaiting.exchange(false))
        return;
    std::lock_guard lock(g_awaitedMutex);
    const auto found = g_awaited.find(m_url);
    if (found != g_awaited.end() && --found->second <= 0)
        g_awaited.erase(found);
}

bool hostAwaited(const std::string& url)
{
    std::lock_guard lock(g_awaitedMutex);
    return g_awaited.count(url) > 0;
}

void noteStreamFailure(const std::string& url, const StreamFailure& failure)
{
    std::lock_guard lock(g_mutex);
    // Room is made only for a new address; one already kept is overwritten in place. The map is
    // sorted by address, so the entry dropped is the one that sorts first.
    if (g_failures.size() >= kKept && !g_failures.count(url))
        g_failures.erase(g_failures.begin());
    g_failures[url] = failure;
}

std::optional<StreamFailure> takeStreamFailure(const std::string& url)
{
    std::lock_guard lock(g_mutex);
    const auto found = g_failures.find(url);
    if (found == g_failures.end())
        return std::nullopt;
    // Copied before the erase, which destroys the entry that `found` points to.
    const StreamFailure failure = found->second;
    g_failures.erase(found);
    return failure;
}

}  // namespace Corvelane::File
