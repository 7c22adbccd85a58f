// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The media segments of an HLS media playlist as one byte stream: one segment after the
// other (a byte-range segment only its own bytes), ID3 tags in front of raw audio segments
// passed over, and a live playlist re-fetched when its segments run out.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/stream/HlsPlaylist.h"
#include "audio/stream/HttpFileReader.h"
#include "audio/stream/UrlReader.h"

namespace Corvelane::Audio {

// The wall clock of live playlists and the sleep between their re-fetches (tests give a
// fake one).
struct HlsTiming {
    std::function<std::int64_t()> now;  // seconds since 1970
    // Stands in for the sleep until `until` (seconds since 1970); empty: the receiver sleeps
    // on the wall clock, and a stop wakes it.
    std::function<void(std::int64_t until)> sleepUntil;

    // The wall clock, in whole seconds.
    static HlsTiming system();
};

class HlsReceiver final : public File::UrlReader {
public:
    HlsReceiver(const std::string& url, HlsFetchContext context, HlsTiming timing);
    ~HlsReceiver() override;

    // Sets up the stream on a loaded media playlist (`master` when it came through one) and
    // starts the first download. False (nothing logged) when there is nothing to play or the
    // download does not start. Owner's thread, once.
    bool begin(std::shared_ptr<HlsMediaPlaylist> media, std::shared_ptr<HlsMasterPlaylist> master,
               const std::string& segmentMimeType, bool id3Prefixed);

    std::int64_t read(void* buffer, std::size_t bytes) override;
    // Forward only: the bytes are read and dropped.
    int seek(std::int64_t offset, Whence whence) override;
    std::int64_t tell() const override { return std::int64_t(m_position.load()); }
    std::int64_t length() const override { return std::numeric_limits<std::int64_t>::max(); }
    std::string mimeType() const override { return m_segmentMimeType; }
    void interrupt() override { stop(); }
    void close() override { stop(); }
    bool atEnd() const override { return false; }
    bool isLocalFile() const override { return false; }
    bool isRemote() const override { return true; }

    // Replaces how playlists are fetched (before begin). Owner's thread.
    void setFetchContext(HlsFetchContext context) { m_context = std::move(context); }

    // Ends the stream for good: a blocked read or sleep returns at once, later reads fail.
    // Any thread.
    void stop();
    bool stopped() const { return m_stopped.load(); }
    // The stream ended because a segment could not be downloaded or read, not at the end of
    // its playlist nor by a stop. Any thread.
    bool brokenOff() const { return m_brokenOff.load(); }

    // The addresses the receiver fetched segments from, in order (for the log and tests).
    std::vector<std::string> segmentsOpened() const;

private:
    struct Download {
        std::shared_ptr<File::HttpFileReader> reader;
        std::int64_t start = 0;  // resource offset of the segment's first byte
        std::int64_t end = -1;  // stream offset after the segment's last byte; -1: the resource's end
    };

    // Opens `segment`, asking again a few times for one the host failed to give. False when
    // it cannot be had (the stream broke off) or on a stop. `again`: the current segment
    // asked for anew (its count of refetches goes on).
    bool m_open(const HlsMediaSegment& segment, bool again = false);
    // The current segment's bytes all came: to its byte range's end, or to the end of a body
    // that held at least one byte and as many as its host announced.
    static bool m_whole(const Download& download);
    // The current segment came empty, short or broke off: it is asked for again and read on
    // from where it was. False once it cannot be had whole (the stream broke off) or on a stop.
    bool m_refetch();
    // Open; not given by the host (asked again); given, but its tags damaged; stopped.
    enum class Opened { open, failed, damaged, stopped };
    Opened m_tryOpen(const HlsMediaSegment& segment);
    // Opens `segment`, after the bytes of its initialisation section when that is not the one
    // the stream is under: a decoder reading on meets the new section's movie box first.
    bool m_openUnderItsSection(const HlsMediaSegment& segment);
    Download m_currentDownload() const;
    std::shared_ptr<HlsMediaPlaylist> m_playlist() const;
    // Reads the current segment into `buffer`: bytes, 0 at its end, -1 on failure.
    std::int64_t m_readSegment(std::uint8_t* buffer, std::size_t bytes);
    // Passes over ID3 tags at the start of the current segment. False on a failure.
    bool m_skipId3();
    // Moves on to the next segment; false at the end of the stream.
    bool m_nextSegment();
    // For a live playlist whose segments have all been read: re-fetches until one lies past
    // the current one. False when the stream ends.
    bool m_awaitNewSegments(HlsMediaPlaylist& playlist);
    void m_sleepUntil(std::int64_t until);

    HlsFetchContext m_context;
    HlsTiming m_timing;
    std::string m_segmentMimeType;
    bool m_id3Prefixed = false;
    bool m_started = false;
    std::uint64_t m_currentSequence = 0;
    // The segment being read as the playlist gives it, and the times it was asked again.
    HlsMediaSegment m_segment;
    int m_refetches = 0;
    std::vector<std::uint8_t> m_pending;
    // The initialisation section the stream is under ("address@offset+length"), and the
    // segment that follows the section being read.
    std::string m_sectionKey;
    std::optional<HlsMediaSegment> m_afterSection;
    std::atomic<std::uint64_t> m_position{0};
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_brokenOff{false};

    // Guards the members a stop releases while a read holds its own copies of them.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::shared_ptr<HlsMediaPlaylist> m_media;
    std::shared_ptr<HlsMasterPlaylist> m_master;
    Download m_download;
    std::vector<std::string> m_opened;
};

}  // namespace Corvelane::Audio
