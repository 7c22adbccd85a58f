// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One http or https resource read as a byte stream: a transfer thread fills a window of at
// most `windowSize` bytes ahead of the reader, drops what the reader has consumed when the
// window would overflow, stops when it is full, and asks again from the read position (a
// "Range" request) when the reader moves past the window or seeks. A connection that breaks
// off is asked again a few times: from its byte where the host serves ranges, and as it is
// now for a station's live stream, whose host may close it at any time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Corvelane::File {

// What a probe of a stream address found.
struct MimeSniffResult {
    std::string mimeType;        // lower case, without parameters; empty when not found
    std::int64_t contentLength = 0;  // INT64_MAX when unknown or live; 0 when the probe failed
};

// The type of a "Content-Type" value: parameters cut off, blanks trimmed, lower case.
// Any thread.
std::string bareMimeType(const std::string& contentType);

struct HttpReaderOptions {
    std::chrono::milliseconds connect{30000};
    // A transfer ends with an error when no byte arrives for this long; there is no limit on
    // the whole transfer (live streams never end).
    std::chrono::milliseconds idle{30000};
    // The same for a transfer that has not yet delivered its first byte of sound, from its
    // request on: a host that sends its head and then nothing is told within seconds, where a
    // stream that has played a while may wait out a longer pause.
    std::chrono::milliseconds firstByte{8000};
    // Authorities to trust instead of the system's (a PEM file); empty: those of the
    // "TrustedCertificateFile" setting, else the system's.
    std::string caFile;
};

// Who hears that a live stream its host closed was joined again; an empty function: no one.
// Set by the composition root. Called on a transfer thread.
void setLiveStreamRejoinListener(std::function<void()> listener);

class HttpFileReader {
public:
    using Options = HttpReaderOptions;

    static constexpr std::int64_t DefaultWindowSize = 10000000;
    // How often a transfer that broke off is asked again before the read fails, and the pause
    // before the first try (doubled for each next one). Readers of streams made of many
    // transfers ask a failed one again within the same bound.
    static constexpr int kResumeTries = 3;
    static constexpr std::int64_t kFirstResumePauseMs = 250;

    // Starts no transfer. A `url` that is no http or https address leaves a reader whose every
    // operation fails. A non-empty `postBody` makes every request a POST with that body.
    HttpFileReader(const std::string& url, const std::string& postBody, std::int64_t windowSize,
                   Options options = Options());
    ~HttpFileReader();
    HttpFileReader(const HttpFileReader&) = delete;
    HttpFileReader& operator=(const HttpFileReader&) = delete;

    // (Re)starts the transfer at stream offset `position` and waits until the reply's head
    // has come or the transfer has ended. False for an unusable address, a position at or
    // past a known end, or when interrupted while waiting. Reading thread.
    bool startDownload(std::int64_t position);
    // Copies up to `length` bytes at the read position; never crosses the end of the window.
    // The count copied, 0 at the end of the resource, -1 on a failed transfer or when
    // interrupted. Reading thread.
    std::int64_t read(void* destination, std::int64_t length);
    // The resource ended, as its host said it would, before its decoder's own length: asks
    // the host for its bytes from `from` (at or before that end) to whatever end it now gives.
    // True when a range past the old end comes; the read position is then `from`. False for a
    // live stream, a length never known, or a host that has nothing more; a refusal also
    // fails the reader. Reading thread.
    bool continuePastEnd(std::int64_t from);
    // Stops the transfer, makes a blocked read or start return at once, and empties the
    // reader for a fresh start at offset 0 (the known length stays). Any thread.
    void reset();
    // Ends the transfer for good; later reads fail. Any thread.
    void close();

    // Moves the read position; no data moves. Reading thread.
    void setReadPosition(std::int64_t position);
    std::int64_t readPosition() const;
    // The expected length: 0 before the first reply, INT64_MAX when unknown or endless.
    std::int64_t totalLength() const;
    // The MIME type of the first reply (bare, lower case).
    std::string mimeType() const;
    bool failed() const;
    bool transferRunning() const;
    bool valid() const { return m_state != nullptr; }

    // Probes `url` for its type and length: stops as soon as the head names a type, else
    // looks for a "content-type:" line in the first 5000 body bytes. At most `limit` in all;
    // a silent or failing server gives an empty type and length 0. Any thread; blocks.
    static MimeSniffResult sniffMimeType(const std::string& url,
                                         std::chrono::milliseconds limit = std::chrono::milliseconds(20000));

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace Corvelane::File
