// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A thin layer over ALSA's PCM and control interfaces: an owning PCM handle, the error type
// carrying ALSA's code and text, the cards and playback devices of the system, and who holds
// a busy device.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Corvelane::Platform {

class AlsaError : public std::runtime_error {
public:
    AlsaError(const std::string& what, int code);
    int code() const { return m_code; }

private:
    int m_code;
};

// Sample formats as ALSA names them; the values are our own.
enum class AlsaSampleFormat {
    s16le, s16be, s24le3, s24be3, s24le, s24be, s32le, s32be, float32le, float64le,
    dsdU8, dsdU16le, dsdU16be, dsdU32le, dsdU32be,
};

// What a playback PCM can do, probed through its hardware parameters.
struct AlsaCapabilities {
    std::vector<AlsaSampleFormat> formats;
    std::vector<std::uint32_t> rates;
    std::uint32_t minChannels = 0;
    std::uint32_t maxChannels = 0;
    std::uint64_t minPeriodFrames = 0;
    std::uint64_t maxPeriodFrames = 0;
    bool isHardware = false;
    // Whether the PCM takes interleaved mmap access.
    bool mmapAccess = false;
    // Channel positions of the current map (ALSA's position numbers), when it has one.
    std::vector<std::uint32_t> channelPositions;
};

// A contiguous stretch of the mmap ring handed out by mmapBegin: `frames` frames at `data`,
// `offset` frames into the ring.
struct AlsaMmapArea {
    std::uint8_t* data = nullptr;
    std::uint64_t offset = 0;
    std::uint32_t frames = 0;
};

// A snapshot of a running PCM: its state (ALSA's SND_PCM_STATE_* number), frames queued
// ahead of the play head, frames free in the ring, and when the snapshot was taken
// (CLOCK_MONOTONIC nanoseconds, 0 when the device gives no time stamp).
struct AlsaStatus {
    int state = 0;
    std::int64_t delayFrames = 0;
    std::int64_t availFrames = 0;
    std::int64_t timestampNs = 0;
    bool running = false;
    bool xrun = false;
};

struct AlsaPlaybackDevice {
    std::string pcmName;   // "hw:CARD=Id,DEV=0"
    std::string cardId;
    std::string cardName;
    std::string cardLongName;
    std::string deviceName;
    int cardIndex = -1;
    int device = 0;
    // "VVVV:PPPP" from the card's USB id, empty for other cards.
    std::string usbId;
};

// A playback PCM the ALSA configuration defines, with its description (empty without one).
struct AlsaConfiguredPcm {
    std::string name;
    std::string description;
};

class AlsaPcm {
public:
    // Opens a playback PCM without waiting for a busy device. Throws AlsaError.
    explicit AlsaPcm(const std::string& name);
    virtual ~AlsaPcm();
    AlsaPcm(const AlsaPcm&) = delete;
    AlsaPcm& operator=(const AlsaPcm&) = delete;

    virtual AlsaCapabilities probe(const std::vector<std::uint32_t>& candidateRates);
    // Configures interleaved access with a period and a buffer near the ones asked for; the
    // device may adjust both. Throws AlsaError.
    virtual void configure(AlsaSampleFormat format, std::uint32_t channels, std::uint32_t rate,
                           std::uint32_t periodFrames, std::uint32_t bufferFrames);
    // Lets ALSA convert the rate at the next configure; off by default, for bit-exact output.
    void allowResampling(bool allow) { m_resample = allow; }
    // Configures mmap access in place of read-write access at the next configure; the ring is
    // then written through mmapBegin/mmapCommit and started with start.
    void useMmapAccess(bool mmap) { m_mmap = mmap; }
    bool usesMmapAccess() const { return m_mmap; }
    // Whether the PCM is a kernel device rather than a plugin chain.
    virtual bool isHardware() const;
    // Whether the PCM hands its samples to another program through an external I/O plugin
    // (a sound server's client: PulseAudio's, PipeWire's), which mixes and resamples them.
    virtual bool isSoundServerClient() const;
    std::uint32_t periodFrames() const { return m_periodFrames; }
    std::uint32_t bufferFrames() const { return m_bufferFrames; }
    // One blocking write: the frames taken, or ALSA's negative error (-EPIPE after an
    // under-run, -ESTRPIPE after a system suspend, -ENODEV once unplugged). Output thread.
    virtual long writeFrames(const std::uint8_t* data, std::uint32_t frames);
    // -EAGAIN while the device is still waking up after a suspend.
    virtual int resume();
    virtual int prepare();
    // Stops at once, dropping what is queued; a write blocked in another thread returns.
    // Any thread.
    virtual void drop();
    virtual void drain();
    // mmap access (output thread): the next stretch of at most `frames` free frames, then its
    // commit. Both give ALSA's negative error on failure (-EPIPE after an under-run).
    virtual int mmapBegin(std::uint32_t frames, AlsaMmapArea& area);
    virtual long mmapCommit(const AlsaMmapArea& area, std::uint32_t frames);
    virtual int status(AlsaStatus& out);
    // Starts a prepared ring explicitly (mmap access starts only when asked).
    virtual int start();

protected:
    // For stand-ins that need no ALSA handle.
    AlsaPcm();
    std::uint32_t m_periodFrames = 0;
    std::uint32_t m_bufferFrames = 0;
    bool m_resample = false;
    bool m_mmap = false;

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};

// The playback devices of every card. Never throws.
// The playback PCMs of the configuration, the user's own included, as `aplay -L` lists them,
// without the null device and the per-card "hw:" and "plughw:" names (the cards themselves).
// The JACK PCM is left out while no JACK server may run (jackServerMayRun of /dev/shm).
std::vector<AlsaConfiguredPcm> listConfiguredPcms();
// Whether `folder` (JACK's, /dev/shm) holds anything of a JACK server: a server's socket or
// registry, or an older server's folder; not the database its clients open without one.
bool jackServerMayRun(const std::string& folder);
std::vector<AlsaPlaybackDevice> listPlaybackDevices();
// The process holding a busy hw device ("pid 1234 (name)" parts), from /proc/asound.
struct AlsaHolder {
    std::int64_t pid = -1;
    std::string processName;
};
std::optional<AlsaHolder> findHolder(int cardIndex, int device);
// Bytes per sample in memory of a format.
std::uint32_t sampleBytes(AlsaSampleFormat format);
const char* formatName(AlsaSampleFormat format);

}  // namespace Corvelane::Platform
