// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The output between the engine and a network renderer that plays one URL at a time: the two
// play slots become served files, one per track id, each a WAVE, AIFF or DSDIFF header in front
// of an almost endless data length. A next track of the same format is chained behind the
// playing one in the same file, so the renderer plays both without a gap and without a new URL.
//
// Threads: the engine's calls come on the main thread; the served-file operations come on the
// web server's request threads and may block; play times come on the renderer's polling
// thread. `streamMutex` guards the served records and the read positions, and is never held
// while a read waits or hops to the main thread.

#include "audio/output/AudioOutput.h"
#include "renderers/gapless/ServedStreamFormat.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace xplatform {
class Semaphore;
}

namespace Corvelane::Renderers {

// Marks a slot whose buffer is not chained behind the other slot's.
inline constexpr std::int64_t kUnchainedStart = INT64_MIN;
// Track ids run 0..4094 and fit in 12 bits beside a kind tag in a web-server file handle.
inline constexpr std::uint64_t kTrackIdWrap = 4095;

// How many served-file reads may wait for the engine at once, shared by the servers whose
// files one web server answers. That web server runs each request on one thread of a small
// fixed pool, and a waiting read holds its thread: past this many, a read answers at once with
// what there is, so the rest of the pool stays free for HEADs, new GETs and UPnP events.
class WaitingReads {
public:
    explicit WaitingReads(int limit) : m_limit(limit < 1 ? 1 : limit) {}
    // A place for one more waiting read; false when all are taken.
    bool tryEnter();
    void leave();
    int limit() const { return m_limit; }
    int waiting() const { return m_waiting.load(); }

private:
    const int m_limit;
    std::atomic<int> m_waiting{0};
};

// One read's place among the waiting reads: taken at its first pause, given back when the
// read returns.
class WaitingReadPlace {
public:
    explicit WaitingReadPlace(std::shared_ptr<WaitingReads> reads) : m_reads(std::move(reads)) {}
    ~WaitingReadPlace();
    WaitingReadPlace(const WaitingReadPlace&) = delete;
    WaitingReadPlace& operator=(const WaitingReadPlace&) = delete;
    // True when this read holds a place (already, or from now on).
    bool take();
    int limit() const { return m_reads ? m_reads->limit() : 0; }

private:
    std::shared_ptr<WaitingReads> m_reads;
    bool m_held = false;
};

// Reads that may wait at once when the web server does not say how many requests it runs.
inline constexpr int kDefaultWaitingReads = 5;

struct ServedSlot {
    // The served file this slot's buffer belongs to; -1 while the slot belongs to none.
    std::int64_t trackId = -1;
    // Data position of the slot's first buffered byte in that file, or kUnchainedStart.
    std::int64_t startByte = 0;
    std::int64_t lengthBytes = 0;
    // A read filled the rest of this slot's file with silence: it takes no chained track.
    bool silencePadded = false;
    // Announced before the stream of the track ahead of it began: it is placed behind that
    // track once the stream starts and that track's length is known.
    bool awaitsStream = false;
};

class GaplessStreamServer : public Audio::AudioOutput {
public:
    // Gives the renderer the (slot, track id) of the file it is to play.
    using AllocateTrack = std::function<std::pair<int, std::int64_t>()>;
    using Done = std::function<void(bool)>;

    GaplessStreamServer(std::weak_ptr<Audio::OutputClient> client, Audio::SlotLoaderFactory factory);
    ~GaplessStreamServer() override;

    // --- what each renderer class implements ------------------------------------------------
    // After each read: false once data went out, true with the slot's played frames when
    // nothing could be sent ahead of the play position. Request thread.
    virtual void onReadResult(bool starved, std::int64_t playedFrames) = 0;
    // Start the renderer on a new file: call allocateTrack for its id, load its URL, call done.
    virtual void setPlayingBuffer(AllocateTrack allocateTrack, Done done) = 0;
    virtual void loadStream(std::int64_t trackId, Done done) = 0;
    // Seek the renderer within its current file to a time from the file's start.
    virtual void seekStream(Done done, double seconds) = 0;
    // Start or restart the renderer's position polling, whose answers reach onPlayTime.
    virtual void pollPosition() = 0;
    // The largest data length a served file announces.
    virtual std::uint64_t maxStreamBytes(bool dsd) const = 0;
    // The renderer plays on while its play point is not heard (an answer late, its
    // connection being made again): a read with nothing it may send ahead of the last point
    // heard waits for the point to move, up to 10 s, rather than ending the response, which
    // a renderer of a live stream takes for the end of the music. Request thread.
    virtual bool playsOnUnheard() const { return false; }

    // --- on behalf of the engine (main thread unless said) --------------------------------
    // Makes `slot` the playing one, continuing the current file into it when it is chained,
    // else asking the renderer for a new file. done(true) when nothing is asked of the renderer.
    void loadSlot(int slot, const Done& done);
    // The engine started loading `slot`: chain it behind the other slot's file when it fits.
    // Any thread.
    void preloadNextChunk(int slot);
    // The engine learnt the slot's frame count (from its start frame). Any thread. Called
    // when the loading of a served slot reports the track's final length.
    void updateSlotLength(int slot, std::uint64_t frames);
    // Starts the playing slot on the renderer in a new file. True when it could not.
    bool startStreaming();
    // Seeks the playing track: a new file from the beginning within its first second, else a
    // seek of the renderer within its file. done(ok, frame) on the main queue.
    void seek(std::int64_t frame, const std::function<void(bool, std::int64_t)>& done) override;
    // The renderer plays trackId's file at `seconds`: -1 when that is not the playing slot's
    // file, else 1 once the play point is past the slot's start. Any thread.
    int onPlayTime(double seconds, std::int64_t trackId);
    // Claims a new track id for `slot`, its buffer starting at `startByte`. Any thread.
    std::pair<int, std::int64_t> claimTrack(int slot, std::int64_t startByte);
    // Clears the stream state when a renderer is acquired; ids keep counting. Any thread.
    void resetStreamState(std::int32_t runState);

    // --- the served-file operations (web-server request threads) -----------------------------
    // Opens trackId's file: a handle with its own read position at 0.
    std::int64_t resetTrackState(std::int64_t trackId);
    void closeServedFile(std::int64_t handle);
    // The output format of the slot that carries trackId (slot 0 first); none when neither
    // does or it has no loader. The first call after a reset signals firstRequestSignal.
    std::optional<Audio::StreamFormat> slotBufferForTrack(std::int64_t trackId);
    // The content length to announce: header plus the maximum rounded to whole frames.
    std::optional<std::uint64_t> servedFileLength(std::int64_t trackId);
    // Fills up to `length` bytes from the handle's position: the count, 0 for end of file (or
    // nothing to send now), -1 for an error. May block while the engine loads.
    int serveAudio(std::int64_t handle, std::uint8_t* buffer, int length);
    // mode 0: absolute, 1: relative, 2: back from the maximum data length. False for an
    // unknown handle.
    bool handleSeekRequest(std::int64_t handle, std::int64_t offset, int mode);
    // Ends every waiting read and every later wait (the output stops). Any thread.
    void stopServing();

    // The served file's name: the kind prefix ("castAudio_", "gaplessAudio_"), the track id and
    // this server's token, so that a peer that does not know the token cannot guess a name.
    std::string servedFileName(const std::string& prefix, std::int64_t trackId, const std::string& extension) const;
    // The track id a requested name carries, when it is one of this server's names. Any thread.
    std::optional<std::int64_t> trackIdForFileName(const std::string& prefix, const std::string& name) const;

    ServedSlot servedSlot(int slot) const;
    std::optional<std::int64_t> readPosition(std::int64_t handle) const;

    // --- members ---------------------------------------------------------------------------
    std::string baseUrl;
    // 128 random bits in hex, drawn when the server is made.
    const std::string fileToken;
    ContainerKind containerKind = ContainerKind::wave;
    mutable std::mutex streamMutex;
    std::atomic<std::uint64_t> trackIdCounter{0};
    std::array<ServedSlot, 2> servedSlots;
    std::atomic<bool> seekLeftPlayingBuffer{false};
    std::uint32_t serveAheadSeconds = 10;
    bool padWithSilence = false;
    std::shared_ptr<xplatform::Semaphore> firstRequestSignal;
    std::atomic<bool> firstRequestSeen{false};
    // The first request for the music since the start: signals firstRequestSignal and tells
    // the controller that the device plays. Any thread.
    void noteFirstRequest();
    // Until the device asks for the music, nothing plays: it is shown waiting.
    bool deviceWaiting() const override { return started && !firstRequestSeen.load(); }
    // The renderer plays the current file and a chained slot continues it.
    std::atomic<bool> streamRunning{false};
    // 0 while the output runs.
    std::atomic<std::int32_t> runState{0};
    // How long a read waits for the main thread to seek the engine.
    std::int32_t engineSeekTimeoutMs = 5000;
    // The budget of waiting reads; replaced (before any file is served) by one shared with the
    // other servers of the same web server.
    std::shared_ptr<WaitingReads> waitingReads = std::make_shared<WaitingReads>(kDefaultWaitingReads);

protected:
    // One pause of a read waiting for the engine (500 ms); false once the server stops.
    // Request thread.
    virtual bool m_waitStep();
    // One pause of a read waiting for data, once it holds a place among the waiting reads;
    // false at once when every place is taken (the read then answers with what there is).
    bool m_pauseForData(WaitingReadPlace& place);
    // Seeks the engine to a frame of the playing slot on the main thread and waits for it,
    // for at most a few seconds; false when it did not answer in time. Request thread.
    virtual bool m_seekEngine(std::int64_t frame);
    // Buffers go away under streamMutex, so no read copies from a freed buffer.
    void m_freeSlotBuffers() override;

private:
    struct OpenFile {
        std::int64_t trackId = 0;
        std::int64_t position = 0;
    };

    std::int64_t m_drawTrackId();
    bool m_compatible(const Audio::TrackSlot& a, const Audio::TrackSlot& b) const;
    std::size_t m_headerBytes(const Audio::TrackSlot& slot) const;
    bool m_isDsd(const Audio::TrackSlot& slot) const;
    std::uint64_t m_announcedData(const Audio::TrackSlot& slot) const;
    std::int64_t m_trackStart(int slot) const;
    std::int64_t m_trackBytes(int slot) const;
    std::int64_t m_serveAheadLimit(int servingSlot, std::int64_t servingStart) const;
    std::int64_t m_bytes(const Audio::TrackSlot& slot, std::int64_t frames) const;
    std::int64_t m_frames(const Audio::TrackSlot& slot, std::int64_t bytes) const;
    void m_fillSilence(const Audio::TrackSlot& slot, std::uint8_t* out, std::size_t n) const;
    bool m_advance(std::int64_t handle, std::int64_t expected, std::int64_t by);
    void m_onStreamStarted(int slot);
    // Hears the final length of the track `slot` holds now and brings its served record
    // (and a slot chained behind it) to it. Main thread.
    void m_followSlotLength(int slot);
    std::weak_ptr<GaplessStreamServer> m_weakSelf();

    std::map<std::int64_t, OpenFile> m_openFiles;
    std::int64_t m_nextHandle = 1;
    std::mutex m_waitMutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stopping{false};
};

}  // namespace Corvelane::Renderers
