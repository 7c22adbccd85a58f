// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/metadata/IdentificationLookup.h"

#include "foundation/dispatch/Semaphore.h"
#include "foundation/log/Log.h"
#include "library/metadata/MetadataReplies.h"
#include "streaming/net/HttpClient.h"

#include <algorithm>
#include <functional>
#include <mutex>

namespace Corvelane::Online {

namespace {

// What the completion leaves for the waiting worker. Shared, so a reply that arrives after
// the wait gave up writes into a live object nobody reads any more.
struct Exchange {
    // Held by the completion while it writes and by the worker while it reads. After a wait that
    // gave up, only the late completion still takes it.
    std::mutex mutex;
    bool arrived = false;
    std::int32_t status = 0;
    std::string body;
    xplatform::Semaphore done;
};

// A reply body as one bounded log line.
std::string logLine(const std::string& body)
{
    constexpr std::size_t Shown = 512;
    std::string line = body.substr(0, Shown);
    // Control characters, line breaks among them, become spaces, so a multi-line error page still
    // makes a single log entry. A 600-byte body is logged as its first 512 bytes and an ellipsis.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    if (body.size() > Shown)
        line += "…";
    return line;
}

using Parser = CandidateReply (*)(std::string_view, const std::string&);

// Gives the fingerprint parser, which needs only the body, the two-argument shape of `Parser`, so
// that `exchange` can serve both lookups.
CandidateReply readFingerprintReply(std::string_view body, const std::string&) { return parseFingerprintReply(body); }

}  // namespace

IdentificationLookup::IdentificationLookup(std::shared_ptr<Net::HttpClient> client, std::string baseAddress,
                                           std::string token, std::chrono::milliseconds timeout)
    : m_client(std::move(client)), m_baseAddress(std::move(baseAddress)), m_token(std::move(token)), m_timeout(timeout)
{
    while (!m_baseAddress.empty() && m_baseAddress.back() == '/')
        m_baseAddress.pop_back();
}

namespace {

// Turns an asynchronous request into a blocking one: `send` starts it and the semaphore holds the
// caller until the completion signals or the time-out passes. It must not run inside a completion
// of the same client: those run one at a time on its queue, so the reply could not be delivered
// during the wait.
LookupOutcome exchange(const std::function<void(Net::HttpClient::Completion)>& send, std::chrono::milliseconds timeout,
                       Parser parser, const std::string& recordingMbid)
{
    auto state = std::make_shared<Exchange>();
    send([state](bool ok, std::int32_t status, std::size_t length, const std::uint8_t* data,
                 const Net::HttpClient::Headers&) {
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            state->arrived = ok;
            state->status = status;
            if (ok && data)
                state->body.assign(reinterpret_cast<const char*>(data), length);
        }
        // Signalled after the inner scope has released the mutex, so the woken worker does not
        // find it still held.
        state->done.signal();
    });
    LookupOutcome outcome;
    // A time-out leaves both `answered` and `refused` false, the same result as a failed
    // connection.
    if (!state->done.wait(std::int32_t(timeout.count())))
        return outcome;
    std::lock_guard<std::mutex> lock(state->mutex);
    if (!state->arrived || state->status == 0)
        return outcome;
    if (state->status >= 400) {
        ::logMessage("Audio file fingerprinter : error " + std::to_string(state->status) + " : " + logLine(state->body),
                         3);
        outcome.refused = true;
        return outcome;
    }
    CandidateReply reply = parser(state->body, recordingMbid);
    // An unreadable reply also leaves `answered` false, so it cannot pass for "the service knows
    // no match".
    if (!reply.problem.empty()) {
        ::logMessage("Audio file fingerprinter : unreadable reply : " + reply.problem, 3);
        return outcome;
    }
    outcome.answered = true;
    outcome.candidates = std::move(reply.candidates);
    return outcome;
}

}  // namespace

LookupOutcome IdentificationLookup::lookupRecording(const std::string& recordingMbid) const
{
    if (!configured() || recordingMbid.empty())
        return {};
    const std::string url = recordingLookupUrl(m_baseAddress, recordingMbid);
    // The captures by reference are sound because `exchange` calls `send` before it returns, and
    // the client copies the address and token into its request.
    return exchange([&](Net::HttpClient::Completion done) { m_client->sendGet(url, m_token, std::move(done)); }, m_timeout,
                    &parseRecordingReply, recordingMbid);
}

LookupOutcome IdentificationLookup::lookupFingerprint(const std::string& fingerprint, std::int32_t durationMs) const
{
    if (!configured() || fingerprint.empty())
        return {};
    const std::string url = fingerprintLookupUrl(m_baseAddress);
    const std::string body = fingerprintLookupBody(fingerprint, durationMs);
    return exchange(
        [&](Net::HttpClient::Completion done) { m_client->sendPost(url, body, std::nullopt, m_token, std::move(done)); },
        m_timeout, &readFingerprintReply, {});
}

}  // namespace Corvelane::Online
