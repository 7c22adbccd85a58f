// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/alsa/AlsaPcm.h"

#include <alsa/asoundlib.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace Corvelane::Platform {

namespace {

// Opens, probes, configures and feeds an ALSA playback PCM, and finds the devices and configured
// PCMs there are to open. A PCM is opened by the constructor, may be probed, and must go through
// configure before frames are delivered. Delivery then takes one of two paths, chosen by m_mmap:
// writeFrames, or mmapBegin and mmapCommit with an explicit start. Opening and configuring report
// failure by throwing AlsaError, while the calls made during playback return ALSA's negative error
// codes. The free functions at the end read ALSA's control interface, its name hints and /proc,
// and need no open PCM.
snd_pcm_format_t toAlsa(AlsaSampleFormat format)
{
    switch (format) {
    case AlsaSampleFormat::s16le: return SND_PCM_FORMAT_S16_LE;
    case AlsaSampleFormat::s16be: return SND_PCM_FORMAT_S16_BE;
    case AlsaSampleFormat::s24le3: return SND_PCM_FORMAT_S24_3LE;
    case AlsaSampleFormat::s24be3: return SND_PCM_FORMAT_S24_3BE;
    case AlsaSampleFormat::s24le: return SND_PCM_FORMAT_S24_LE;
    case AlsaSampleFormat::s24be: return SND_PCM_FORMAT_S24_BE;
    case AlsaSampleFormat::s32le: return SND_PCM_FORMAT_S32_LE;
    case AlsaSampleFormat::s32be: return SND_PCM_FORMAT_S32_BE;
    case AlsaSampleFormat::float32le: return SND_PCM_FORMAT_FLOAT_LE;
    case AlsaSampleFormat::float64le: return SND_PCM_FORMAT_FLOAT64_LE;
    case AlsaSampleFormat::dsdU8: return SND_PCM_FORMAT_DSD_U8;
    case AlsaSampleFormat::dsdU16le: return SND_PCM_FORMAT_DSD_U16_LE;
    case AlsaSampleFormat::dsdU16be: return SND_PCM_FORMAT_DSD_U16_BE;
    case AlsaSampleFormat::dsdU32le: return SND_PCM_FORMAT_DSD_U32_LE;
    case AlsaSampleFormat::dsdU32be: return SND_PCM_FORMAT_DSD_U32_BE;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

// probe tests just these formats and reports them in this order, so a new AlsaSampleFormat has to
// be added here as well as in toAlsa.
constexpr AlsaSampleFormat kAllFormats[] = {
    AlsaSampleFormat::s16le,    AlsaSampleFormat::s16be,     AlsaSampleFormat::s24le3,   AlsaSampleFormat::s24be3,
    AlsaSampleFormat::s24le,    AlsaSampleFormat::s24be,     AlsaSampleFormat::s32le,    AlsaSampleFormat::s32be,
    AlsaSampleFormat::float32le, AlsaSampleFormat::float64le, AlsaSampleFormat::dsdU8,    AlsaSampleFormat::dsdU16le,
    AlsaSampleFormat::dsdU16be, AlsaSampleFormat::dsdU32le,  AlsaSampleFormat::dsdU32be};

// A file that is missing or cannot be read gives an empty string, which callers take as "not
// known".
std::string readLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// ALSA reports failure as a negative errno. The code travels in the exception beside the text, so
// a caller can tell a busy device (-EBUSY) from a refused setting without parsing the message.
void check(int result, const std::string& what)
{
    if (result < 0)
        throw AlsaError(what + ": " + snd_strerror(result), result);
}

}  // namespace

AlsaError::AlsaError(const std::string& what, int code) : std::runtime_error(what), m_code(code) {}

struct AlsaPcm::Handle {
    snd_pcm_t* pcm = nullptr;
};

AlsaPcm::AlsaPcm(const std::string& name) : m_handle(std::make_unique<Handle>())
{
    // Non-blocking open so a busy device answers at once; writes block afterwards.
    const int result = snd_pcm_open(&m_handle->pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    // Nothing was opened, so there is nothing to close; the destructor does not run for an object
    // whose constructor throws.
    if (result < 0)
        throw AlsaError("cannot open " + name + ": " + snd_strerror(result), result);
    snd_pcm_nonblock(m_handle->pcm, 0);
}

AlsaPcm::AlsaPcm() = default;

AlsaPcm::~AlsaPcm()
{
    if (m_handle && m_handle->pcm)
        snd_pcm_close(m_handle->pcm);
}

// Tests one property at a time against the whole configuration space, and a test does not narrow
// that space. Each format, rate and channel count is therefore possible by itself, but a
// combination of them can still be refused by configure.
AlsaCapabilities AlsaPcm::probe(const std::vector<std::uint32_t>& candidateRates)
{
    AlsaCapabilities caps;
    snd_pcm_t* pcm = m_handle->pcm;
    caps.isHardware = snd_pcm_type(pcm) == SND_PCM_TYPE_HW;
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    // `caps` then carries no more than isHardware; its lists stay empty.
    if (snd_pcm_hw_params_any(pcm, params) < 0)
        return caps;
    // The rates listed are those the PCM takes without resampling, as configure asks it: a
    // shared PCM over dmix then offers its own rate only.
    snd_pcm_hw_params_set_rate_resample(pcm, params, 0);
    caps.mmapAccess = snd_pcm_hw_params_test_access(pcm, params, SND_PCM_ACCESS_MMAP_INTERLEAVED) == 0;
    for (auto format : kAllFormats)
        if (snd_pcm_hw_params_test_format(pcm, params, toAlsa(format)) == 0)
            caps.formats.push_back(format);
    // Direction 0 asks for exactly this rate, and the rates keep the order of the candidates.
    for (auto rate : candidateRates)
        if (snd_pcm_hw_params_test_rate(pcm, params, rate, 0) == 0)
            caps.rates.push_back(rate);
    unsigned int channels = 0;
    if (snd_pcm_hw_params_get_channels_min(params, &channels) == 0)
        caps.minChannels = channels;
    if (snd_pcm_hw_params_get_channels_max(params, &channels) == 0)
        caps.maxChannels = channels;
    snd_pcm_uframes_t frames = 0;
    int dir = 0;
    if (snd_pcm_hw_params_get_period_size_min(params, &frames, &dir) == 0)
        caps.minPeriodFrames = frames;
    if (snd_pcm_hw_params_get_period_size_max(params, &frames, &dir) == 0)
        caps.maxPeriodFrames = frames;
    // ALSA allocates the map and leaves it to the caller to free. It is null when the PCM has
    // none, and channelPositions stays empty.
    if (snd_pcm_chmap_t* map = snd_pcm_get_chmap(pcm)) {
        for (unsigned int i = 0; i < map->channels; ++i)
            caps.channelPositions.push_back(map->pos[i]);
        free(map);
    }
    return caps;
}

// Narrows the configuration space step by step, so each setting is judged together with those made
// before it, then installs the result. m_mmap and m_resample are read here and have to be set
// beforehand. Access, format, channels and rate are met exactly or AlsaError is thrown; period and
// buffer are wishes, and the sizes obtained are left in m_periodFrames and m_bufferFrames.
void AlsaPcm::configure(AlsaSampleFormat format, std::uint32_t channels, std::uint32_t rate, std::uint32_t periodFrames,
                        std::uint32_t bufferFrames)
{
    snd_pcm_t* pcm = m_handle->pcm;
    // A PCM configured earlier has to be stopped and its old setup released before a new one can
    // be installed. On a PCM not yet configured there is nothing to undo, so the results are not
    // checked.
    snd_pcm_drop(pcm);
    snd_pcm_hw_free(pcm);
    snd_pcm_hw_params_t* params = nullptr;
    // Stack memory that goes when the function returns, so a throwing check needs no cleanup.
    snd_pcm_hw_params_alloca(&params);
    check(snd_pcm_hw_params_any(pcm, params), "hw_params_any");
    // Bit-exact output: no resampling inside ALSA's plugins unless the caller allows it.
    snd_pcm_hw_params_set_rate_resample(pcm, params, m_resample ? 1 : 0);
    check(snd_pcm_hw_params_set_access(pcm, params,
                                       m_mmap ? SND_PCM_ACCESS_MMAP_INTERLEAVED : SND_PCM_ACCESS_RW_INTERLEAVED),
          "set_access");
    check(snd_pcm_hw_params_set_format(pcm, params, toAlsa(format)), std::string("set_format ") + formatName(format));
    check(snd_pcm_hw_params_set_channels(pcm, params, channels), "set_channels");
    // Exact, not the nearest: 44100 on a PCM that takes 48000 alone throws with "set_rate 44100"
    // instead of playing at the wrong speed.
    check(snd_pcm_hw_params_set_rate(pcm, params, rate, 0), "set_rate " + std::to_string(rate));
    snd_pcm_uframes_t period = periodFrames;
    int dir = 0;
    snd_pcm_hw_params_set_period_size_near(pcm, params, &period, &dir);
    // `period` now holds the size ALSA picked, not the one asked for. The buffer request is at
    // least two of those, so one period can be refilled while the other plays: a period of 1024
    // with bufferFrames 1500 asks for 2048.
    snd_pcm_uframes_t buffer = std::max<snd_pcm_uframes_t>(bufferFrames, period * 2);
    snd_pcm_hw_params_set_buffer_size_near(pcm, params, &buffer);
    check(snd_pcm_hw_params(pcm, params), "hw_params");
    // Reads back what was really installed, which may differ from both requests.
    snd_pcm_hw_params_get_period_size(params, &period, &dir);
    snd_pcm_hw_params_get_buffer_size(params, &buffer);
    m_periodFrames = static_cast<std::uint32_t>(period);
    m_bufferFrames = static_cast<std::uint32_t>(buffer);
    if (m_mmap) {
        // The writer places the first block itself and starts the ring when it is ready; time
        // stamps on the monotonic clock locate the play head.
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        check(snd_pcm_sw_params_current(pcm, sw), "sw_params_current");
        snd_pcm_uframes_t boundary = 0;
        snd_pcm_sw_params_get_boundary(sw, &boundary);
        // The boundary is where ALSA's frame counters wrap, far beyond what the buffer can hold.
        // The fill level does not reach it, so committing frames does not start playback and
        // start() has to be called.
        snd_pcm_sw_params_set_start_threshold(pcm, sw, boundary);
        snd_pcm_sw_params_set_tstamp_mode(pcm, sw, SND_PCM_TSTAMP_ENABLE);
        snd_pcm_sw_params_set_tstamp_type(pcm, sw, SND_PCM_TSTAMP_TYPE_MONOTONIC);
        check(snd_pcm_sw_params(pcm, sw), "sw_params");
    }
    check(snd_pcm_prepare(pcm), "prepare");
}

// Looks at the outermost layer: "hw:" PCMs answer true, a "plughw:" one, which wraps the hardware
// in a conversion plugin, false.
bool AlsaPcm::isHardware() const
{
    return m_handle && m_handle->pcm && snd_pcm_type(m_handle->pcm) == SND_PCM_TYPE_HW;
}

// IOPLUG is the type of PCMs implemented by an external I/O plugin, as those for PulseAudio,
// PipeWire and JACK are.
bool AlsaPcm::isSoundServerClient() const
{
    return m_handle && m_handle->pcm && snd_pcm_type(m_handle->pcm) == SND_PCM_TYPE_IOPLUG;
}

// Offers a stretch of the ring to write into, possibly shorter than asked because it ends where
// the ring does: with a ring of 4096 frames, offset 4000 and 512 frames wanted, `area` gets 96,
// and the rest takes another call after mmapCommit. Zero frames with result 0 means the ring is
// full. `area` is left alone on failure.
int AlsaPcm::mmapBegin(std::uint32_t frames, AlsaMmapArea& area)
{
    if (!m_handle)
        return -EBADFD;
    snd_pcm_t* pcm = m_handle->pcm;
    // Has to come before snd_pcm_mmap_begin, which relies on the position this call refreshes. An
    // underrun shows up here as -EPIPE.
    const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
    if (avail < 0)
        return static_cast<int>(avail);
    // `first` and `step` are in bits. For 16-bit stereo the step is 32, so offset 100 lies 3200
    // bits, or 400 bytes, into the ring.
    const snd_pcm_channel_area_t* areas = nullptr;
    snd_pcm_uframes_t offset = 0;
    snd_pcm_uframes_t count = std::min<snd_pcm_uframes_t>(frames, static_cast<snd_pcm_uframes_t>(avail));
    const int result = snd_pcm_mmap_begin(pcm, &areas, &offset, &count);
    if (result < 0)
        return result;
    // Interleaved access: channel 0's area walks whole frames.
    area.data = static_cast<std::uint8_t*>(areas[0].addr) + (areas[0].first + offset * areas[0].step) / 8;
    area.offset = offset;
    area.frames = static_cast<std::uint32_t>(count);
    return 0;
}

// `area` must come from the mmapBegin just before, and `frames` must not exceed its `frames`.
// Returns the number of frames taken over, or a negative error code.
long AlsaPcm::mmapCommit(const AlsaMmapArea& area, std::uint32_t frames)
{
    if (!m_handle)
        return -EBADFD;
    return static_cast<long>(snd_pcm_mmap_commit(m_handle->pcm, area.offset, frames));
}

// State, delay, fill level and time stamp come from one snapshot, so a play position worked out
// from them is consistent; separate queries could straddle a moving play head. `out` is untouched
// on failure.
int AlsaPcm::status(AlsaStatus& out)
{
    if (!m_handle)
        return -EBADFD;
    snd_pcm_status_t* st = nullptr;
    snd_pcm_status_alloca(&st);
    const int result = snd_pcm_status(m_handle->pcm, st);
    if (result < 0)
        return result;
    out.state = static_cast<int>(snd_pcm_status_get_state(st));
    out.running = out.state == SND_PCM_STATE_RUNNING;
    out.xrun = out.state == SND_PCM_STATE_XRUN;
    out.delayFrames = snd_pcm_status_get_delay(st);
    out.availFrames = static_cast<std::int64_t>(snd_pcm_status_get_avail(st));
    snd_htimestamp_t stamp{};
    snd_pcm_status_get_htstamp(st, &stamp);
    // One number for seconds and nanoseconds: 2 s and 500 ns give 2000000500.
    out.timestampNs = static_cast<std::int64_t>(stamp.tv_sec) * 1000000000LL + stamp.tv_nsec;
    return 0;
}

int AlsaPcm::start()
{
    if (!m_handle)
        return -EBADFD;
    return snd_pcm_start(m_handle->pcm);
}

// The counterpart for the read/write access configure sets when m_mmap is off. Blocks until there
// is room, and returns the frames written or a negative code; after -EPIPE, an underrun, prepare
// is needed before the next write.
long AlsaPcm::writeFrames(const std::uint8_t* data, std::uint32_t frames)
{
    return static_cast<long>(snd_pcm_writei(m_handle->pcm, data, frames));
}

// After a system suspend. -EAGAIN means the device is not back yet, -ENOSYS that it cannot resume
// and needs prepare instead.
int AlsaPcm::resume()
{
    return snd_pcm_resume(m_handle->pcm);
}

int AlsaPcm::prepare()
{
    return snd_pcm_prepare(m_handle->pcm);
}

// Stops at once and discards the frames still queued, where drain lets them play out and waits for
// that. After either, prepare comes before new frames.
void AlsaPcm::drop()
{
    snd_pcm_drop(m_handle->pcm);
}

void AlsaPcm::drain()
{
    snd_pcm_drain(m_handle->pcm);
}

std::vector<AlsaPlaybackDevice> listPlaybackDevices()
{
    std::vector<AlsaPlaybackDevice> list;
    // -1 asks for the first card, and the same value comes back after the last one. The device
    // loop below works alike.
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        snd_ctl_t* ctl = nullptr;
        const std::string ctlName = "hw:" + std::to_string(card);
        if (snd_ctl_open(&ctl, ctlName.c_str(), 0) < 0)
            continue;
        snd_ctl_card_info_t* info = nullptr;
        snd_ctl_card_info_alloca(&info);
        if (snd_ctl_card_info(ctl, info) < 0) {
            snd_ctl_close(ctl);
            continue;
        }
        const std::string cardId = snd_ctl_card_info_get_id(info);
        // The kernel provides this file for USB cards; for others the id is empty.
        const std::string usbId = readLine("/proc/asound/card" + std::to_string(card) + "/usbid");
        int device = -1;
        while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
            snd_pcm_info_t* pcmInfo = nullptr;
            snd_pcm_info_alloca(&pcmInfo);
            snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(device));
            snd_pcm_info_set_subdevice(pcmInfo, 0);
            snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_PLAYBACK);
            // Fails for a device without a playback side, which leaves out those that can just
            // record.
            if (snd_ctl_pcm_info(ctl, pcmInfo) < 0)
                continue;
            AlsaPlaybackDevice entry;
            entry.cardIndex = card;
            entry.device = device;
            entry.cardId = cardId;
            entry.cardName = snd_ctl_card_info_get_name(info);
            entry.cardLongName = snd_ctl_card_info_get_longname(info);
            entry.deviceName = snd_pcm_info_get_name(pcmInfo);
            // Names the card by its id, as in "hw:CARD=PCH,DEV=0", because the index may change
            // with the order in which cards are found.
            entry.pcmName = "hw:CARD=" + cardId + ",DEV=" + std::to_string(device);
            entry.usbId = usbId;
            list.push_back(std::move(entry));
        }
        snd_ctl_close(ctl);
    }
    return list;
}

// Goes by names alone, so true means a server is possible, not certain: "jack_default_0_0" counts,
// "jack_db-1000" does not. A folder that cannot be opened or read gives false.
bool jackServerMayRun(const std::string& folder)
{
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The database every client opens is there without a server; anything else of JACK's
        // (a server's socket "jack_default_0_0", its registry "jack-shm-registry", an older
        // server's folder "jack-0") may be one.
        if ((name.rfind("jack_", 0) == 0 && name.rfind("jack_db-", 0) != 0) || name.rfind("jack-", 0) == 0)
            return true;
    }
    return false;
}

// Lists the PCMs ALSA's name hints offer for playback, leaving out the null device and the direct
// "hw:" and "plughw:" names. It opens none of them.
std::vector<AlsaConfiguredPcm> listConfiguredPcms()
{
    std::vector<AlsaConfiguredPcm> list;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
        return list;
    // Each text the hints hand out is the caller's to free.
    const auto take = [](char* text) {
        std::string value = text ? text : "";
        std::free(text);
        return value;
    };
    for (void** hint = hints; *hint; ++hint) {
        const std::string name = take(snd_device_name_get_hint(*hint, "NAME"));
        // The hint gives no direction for a PCM that both plays and records, so an empty text
        // passes and "Input" alone is left out.
        const std::string direction = take(snd_device_name_get_hint(*hint, "IOID"));
        if (name.empty() || direction == "Input" || name == "null" || name.rfind("hw:", 0) == 0 ||
            name.rfind("plughw:", 0) == 0)
            continue;
        // The first entry of a name stays; later ones are skipped.
        if (std::any_of(list.begin(), list.end(), [&name](const AlsaConfiguredPcm& p) { return p.name == name; }))
            continue;
        // JACK keeps its server's registry and its clients' buffers in /dev/shm: where that cannot
        // be written no JACK device can play, and the probe's open only makes the JACK library's
        // own database print to the terminal, past every handler it offers. Where no server runs
        // the open can only fail too, after the library has loaded and opened that database,
        // whose lock a client killed inside its open leaves held: every later open then waits
        // for ever, and the start with it.
        if (name == "jack" && (::access("/dev/shm", W_OK) != 0 || !jackServerMayRun("/dev/shm")))
            continue;
        list.push_back({name, take(snd_device_name_get_hint(*hint, "DESC"))});
    }
    snd_device_name_free_hint(hints);
    return list;
}

std::optional<AlsaHolder> findHolder(int cardIndex, int device)
{
    if (cardIndex < 0)
        return std::nullopt;
    // The kernel writes "owner_pid   : 1234" into each open substream's status.
    const std::string base =
        "/proc/asound/card" + std::to_string(cardIndex) + "/pcm" + std::to_string(device) + "p/sub";
    // Substreams are numbered without gaps, so the first missing status file ends the search; at
    // most eight are looked at. For card 1, device 0 the first is
    // "/proc/asound/card1/pcm0p/sub0/status", the "p" standing for playback.
    for (int sub = 0; sub < 8; ++sub) {
        std::ifstream in(base + std::to_string(sub) + "/status");
        if (!in)
            break;
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("owner_pid", 0) != 0)
                continue;
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::size_t at = colon + 1;
            // std::from_chars does not skip blanks, so they are passed by hand. When no number
            // follows, pid keeps its -1 and the line is ignored.
            while (at < line.size() && line[at] == ' ')
                ++at;
            std::int64_t pid = -1;
            std::from_chars(line.data() + at, line.data() + line.size(), pid);
            if (pid <= 0)
                continue;
            AlsaHolder holder;
            holder.pid = pid;
            // Empty if the process has ended since; the pid is returned all the same.
            holder.processName = readLine("/proc/" + std::to_string(pid) + "/comm");
            return holder;
        }
    }
    return std::nullopt;
}

// Bytes one sample of one channel takes in memory, not its significant bits: s24le3 is packed into
// 3, while s24le sits in 4 and falls under the default. A stereo frame is thus 6 or 8 bytes. A new
// format that does not take 4 bytes needs a case of its own.
std::uint32_t sampleBytes(AlsaSampleFormat format)
{
    switch (format) {
    case AlsaSampleFormat::s16le: case AlsaSampleFormat::s16be: case AlsaSampleFormat::dsdU16le:
    case AlsaSampleFormat::dsdU16be: return 2;
    case AlsaSampleFormat::s24le3: case AlsaSampleFormat::s24be3: return 3;
    case AlsaSampleFormat::float64le: return 8;
    case AlsaSampleFormat::dsdU8: return 1;
    default: return 4;
    }
}

// The text is ALSA's own constant and must not be freed.
const char* formatName(AlsaSampleFormat format)
{
    return snd_pcm_format_name(toAlsa(format));
}

}  // namespace Corvelane::Platform
