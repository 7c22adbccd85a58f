// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The segments of one DASH Representation as one byte stream: a download thread fetches the
// initialization segment, then the media segments in order (a few ahead of the reader at
// most; at a live edge it waits for the next segment to exist), and the reader takes each
// segment once it has arrived whole. A segment that fails twice ends the stream with an
// error rather than handing the decoder a cut one.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/stream/DashRepresentationStreams.h"
#include "audio/stream/DocumentFetch.h"
#include "audio/stream/UrlReader.h"

namespace Corvelane::Audio {

class DashSegmentStream final : public File::UrlReader {
public:
    // How a segment is fetched: its address and byte range, and whether to give up.
    using SegmentFetcher =
        std::function<FetchedDocument(const DashSegmentRef& segment, const std::function<bool()>& stopped)>;

    // Media segments fetched ahead of the reader at most.
    static constexpr std::size_t MaxQueued = 3;

    DashSegmentStream(const std::string& manifestUrl, std::shared_ptr<RepresentationStream> stream, bool live,
                      std::string mimeType);
    ~DashSegmentStream() override;

    // Number of the first media segment (counted from the stream's first), before start.
    std::uint64_t startNumber = 0;
    // The clock of the live edge (seconds since 1970) and the segment fetch; tests set their
    // own before start.
    std::function<double()> now;
    SegmentFetcher fetch;

    // Starts the download thread; false when it runs already. Owner's thread.
    bool start();
    // Ends the download and wakes a blocked read; later reads return at once. Any thread.
    void stop();

    std::int64_t read(void* buffer, std::size_t bytes) override;
    // Forward only.
    int seek(std::int64_t offset, Whence whence) override;
    std::int64_t tell() const override { return m_position; }
    std::int64_t length() const override { return std::numeric_limits<std::int64_t>::max(); }
    std::string mimeType() const override { return m_mimeType; }
    void interrupt() override { stop(); }
    void close() override { stop(); }
    bool atEnd() const override { return false; }
    bool isLocalFile() const override { return false; }
    bool isRemote() const override { return true; }

    // The segment addresses fetched, in order.
    std::vector<std::string> requested() const;
    // The stream ended because a segment could not be had, not at its end nor by a stop.
    // Any thread.
    bool brokenOff() const;

private:
    void m_run();
    // Fetches one segment, once more when the first try fails; false when both fail.
    bool m_fetch(const DashSegmentRef& segment, std::string& bytes);
    void m_finish(bool failed);

    std::shared_ptr<RepresentationStream> m_stream;
    bool m_live;
    std::string m_mimeType;
    std::int64_t m_position = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_queue;  // whole segments, the oldest first
    std::size_t m_frontRead = 0;      // bytes of the oldest already delivered
    bool m_running = false;
    bool m_stopped = false;
    bool m_ended = false;
    bool m_failed = false;
    std::vector<std::string> m_requested;
    std::thread m_thread;
};

}  // namespace Corvelane::Audio
