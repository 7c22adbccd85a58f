// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/upnp/ProtocolInfo.h"

#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "renderers/upnp/DidlLite.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

namespace Corvelane::Renderers {

// Reads a renderer's comma-separated Sink list and decides which container, content types and
// formats to use with it. upnpParseProtocolInfo looks for a container first, because that decides
// whether raw PCM entries are read and how 24-bit ones count; it then gathers raw entries, has
// them confirmed by the probe, and looks for a DSD type. From the outcome it builds the format
// list through the three format makers. It ends in a result with at least one format or in an
// exception.
std::string upnpLogSafe(const std::string& text, std::size_t maxBytes)
{
    std::string out = cutUtf8(text, maxBytes);
    // Each control byte is replaced by one blank, so the length limit still holds, and bytes of
    // multi-byte characters are 0x80 or above and stay untouched.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return out;
}

Audio::StreamFormat upnpRawPcmFormat(std::uint32_t rate, std::uint16_t bits)
{
    // Two channels are fixed here, which matches the parser: it drops raw entries with another
    // channel count.
    auto f = Audio::StreamFormat::makePcm(rate, 2, bits, bits, false, Audio::StreamFormat::bigEndian | Audio::StreamFormat::nonMixable);
    f.flags = 5 | Audio::StreamFormat::rawPcm;
    return f;
}

Audio::StreamFormat upnpContainerPcmFormat(std::uint32_t rate, std::uint16_t bits, ContainerKind kind)
{
    auto f = Audio::StreamFormat::makePcm(rate, 2, bits, bits, false, 0);
    // Two channels of bits / 8 bytes make bits / 4: 24 bits give 6 bytes a frame, and at 96000
    // that is 576000 bytes a second.
    f.blockAlign = static_cast<std::uint16_t>(bits / 4);
    f.avgBytesPerSecond = rate * f.blockAlign;
    f.flags = kind == ContainerKind::aiff ? 5 : 4;
    return f;
}

Audio::StreamFormat upnpDsdFormat(std::uint32_t multiple, ContainerKind kind)
{
    Audio::StreamFormat f;
    f.channels = 2;
    // The rate counts single bits per channel. Multiple 64 gives 2822400, and both channels
    // together 64 * 88200 / 8 = 705600 bytes a second. A block is one byte per channel and so
    // holds 8 one-bit frames.
    f.sampleRate = multiple * 44100;
    f.avgBytesPerSecond = multiple * 88200 / 8;
    f.blockAlign = 2;
    f.bitsPerSample = 8;
    f.validBits = 8;
    f.setSubFormat(Audio::StreamFormat::kSubFormatDsd);
    f.subFormat2 = 0x0CEA;
    f.flags = kind == ContainerKind::aiff ? 5 : 4;
    f.framesPerBlock = 8;
    return f;
}

namespace {

std::string protoLower(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Empty pieces are kept and nothing is trimmed: "a,,b" gives three pieces and an empty text gives
// one empty piece. A blank after a comma therefore stays at the front of the next entry.
std::vector<std::string> protoSplit(const std::string& text, char separator)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (;;) {
        const auto at = text.find(separator, from);
        out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return out;
        from = at + 1;
    }
}

bool protoEndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A decimal parameter value: digits only, within 32 bits; throws otherwise.
std::uint32_t protoNumber(const std::string& value, const char* name)
{
    std::uint32_t n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    // An empty value, a leading sign or a number beyond 32 bits ends here; the exception stops the
    // reading of the whole list in upnpParseProtocolInfo.
    if (error != std::errc() || end == value.data())
        throw std::runtime_error(std::string("bad ") + name + " value");
    return n;
}

struct ProtoRawEntry {
    // An entry that names no rate or no channel count keeps these defaults, and the parser skips
    // it for either.
    std::uint32_t rate = 0;
    std::uint32_t channels = 1;
};

ProtoRawEntry protoParameters(const std::string& entry)
{
    ProtoRawEntry out;
    const auto first = entry.find(';');
    if (first == std::string::npos)
        return out;
    std::size_t from = first + 1;
    for (;;) {
        // In "http-get:*:audio/L16;rate=44100;channels=2:DLNA.ORG_PN=LPCM" the walk starts behind
        // the first semicolon, reads rate=44100, then channels=2 up to the colon, and stops at the
        // tail. If a name comes twice, the later value counts.
        const auto next = entry.find_first_of(";:", from);
        if (next == std::string::npos)
            break;  // a parameter counts only with a separator behind it
        const std::string parameter = entry.substr(from, next - from);
        if (parameter.rfind("rate=", 0) == 0)
            out.rate = protoNumber(parameter.substr(5), "rate");
        else if (parameter.rfind("channels=", 0) == 0)
            out.channels = protoNumber(parameter.substr(9), "channels");
        from = next + 1;
    }
    return out;
}

}  // namespace

ProtocolInfoResult upnpParseProtocolInfo(const std::string& sink, const ProtocolInfoSettings& settings,
                                         const std::function<ActionResult(const std::string&)>& probe)
{
    ProtocolInfoResult r;
    r.streamFormat = settings.previousStreamFormat;
    const std::string lower = protoLower(sink);
    bool container = false;
    // 20 is the length of the shortest entry looked for, "http-get:*:audio/wav".
    if (lower.size() >= 20) {
        static const std::pair<const char*, ContainerKind> kContainers[] = {
            {"audio/wav", ContainerKind::wave}, {"audio/x-wav", ContainerKind::wave},
            {"audio/aiff", ContainerKind::aiff}, {"audio/x-aiff", ContainerKind::aiff}};
        // The table's order decides, not the list's: a renderer that offers both WAVE and AIFF
        // gets WAVE.
        for (const auto& [mime, kind] : kContainers) {
            if (lower.find(std::string("http-get:*:") + mime) != std::string::npos) {
                r.formatMime = mime;
                r.streamFormat = kind;
                container = true;
                break;
            }
        }
    }

    std::vector<Audio::StreamFormat> raw;
    bool seen24 = false;
    std::uint16_t depth = 0;
    // The two settings suppress raw PCM just where a container can replace it; without one the raw
    // entries are still read.
    if (!(container && (settings.avoidRawPcm || settings.gaplessWorkaround))) {
        // Entries accepted before a malformed one stay in raw and are used.
        try {
            for (const std::string& entry : protoSplit(sink, ',')) {
                if (entry.size() < 20)
                    continue;
                const bool is16 = entry.rfind("http-get:*:audio/L16", 0) == 0 || entry.rfind("http-get:*:audio/l16", 0) == 0;
                const bool is24 = !is16 &&
                                  (entry.rfind("http-get:*:audio/L24", 0) == 0 || entry.rfind("http-get:*:audio/l24", 0) == 0) &&
                                  protoEndsWith(entry, ":DLNA.ORG_PN=LPCM");
                if (!is16 && !is24)
                    continue;
                const ProtoRawEntry p = protoParameters(entry);
                if (p.rate == 0 || p.channels != 2)
                    continue;
                const bool upper = entry[17] == 'L';
                if (is16) {
                    r.rawPcmMime = upper ? "audio/L" : "audio/l";
                    depth = std::max<std::uint16_t>(depth, 16);
                    raw.push_back(upnpRawPcmFormat(p.rate, 16));
                } else {
                    // Without a container a 24-bit entry adds no format. It is remembered for the
                    // manufacturer case further down.
                    seen24 = true;
                    if (container) {
                        r.rawPcmMime = upper ? "audio/L" : "audio/l";
                        depth = std::max<std::uint16_t>(depth, 24);
                        raw.push_back(upnpRawPcmFormat(p.rate, 24));
                    }
                }
            }
        } catch (const std::exception& error) {
            // A peer's malformed list: one line, the rest of the list unread.
            logMessage(std::string("UPnP ProtocolInfo parser: exception ") + error.what() + " parsing " + upnpLogSafe(sink), 2);
        }
    }
    // Taken before the probe can empty raw, so it stays true for a renderer that refuses the
    // probe.
    r.rawOffered = !raw.empty();
    r.maxPcmBitDepth = depth ? depth : 16;

    if (!raw.empty()) {
        // With no probe function the raw entries count as refused.
        const ActionResult probed = probe ? probe(r.rawPcmMime) : kActionFailed;
        if (probed == kActionUnreachable) {
            logMessage("UPnP renderer unreachable while probing raw PCM", 3);
            throw std::runtime_error("UPnP device disconnected");
        }
        if (probed != kActionOk) {
            logMessage("UPnP renderer refused the raw PCM probe: raw PCM is not used", 1);
            raw.clear();
            // Cleared together with the formats, because a result without a container takes this
            // text as its content type.
            r.rawPcmMime.clear();
        }
    }

    if (lower.size() >= 20) {
        static const char* const kDsd[] = {"audio/dff", "audio/x-dff", "audio/dsd", "audio/x-dsd"};
        for (const char* mime : kDsd) {
            if (lower.find(std::string("http-get:*:") + mime) != std::string::npos) {
                r.dsdMime = mime;
                break;
            }
        }
    }
    r.sinkList = protoSplit(sink, ',');

    // The quirk looks at the container this call chose (the previous one says nothing of
    // this renderer).
    const ContainerKind chosen = container ? r.streamFormat : ContainerKind::rawPcm;
    if (chosen == ContainerKind::rawPcm && seen24 && settings.manufacturer == "ATOLL ELECTRONIQUE") {
        r.streamFormat = ContainerKind::wave;
        r.formatMime = "audio/wav";
        container = true;
        raw.clear();
    }

    // Confirmed raw formats come first in the list, container formats after them.
    std::vector<Audio::StreamFormat> formats = raw;
    if (!r.formatMime.empty()) {
        // The cap also keeps the doubling below from wrapping round in 32 bits and never passing
        // the limit.
        const std::uint32_t R = std::min<std::uint32_t>(settings.maxPcmRate, 768000);
        r.maxPcmBitDepth = settings.maxPcmBitdepth >= 32 ? 32 : settings.maxPcmBitdepth >= 24 ? 24 : 16;
        const std::uint32_t M = std::min<std::uint32_t>(settings.maxDsdRate, 1024);
        for (const std::uint32_t family : {44100u, 48000u}) {
            if (R < family)
                continue;
            // With a limit of 96000 and 24 bits this gives 44100, 88200, 48000 and 96000, each at
            // 16 and 24 bits: eight formats.
            for (std::uint32_t rate = family; rate <= R; rate *= 2)
                for (std::uint16_t bits = 16; bits <= r.maxPcmBitDepth; bits = static_cast<std::uint16_t>(bits + 8))
                    formats.push_back(upnpContainerPcmFormat(rate, bits, r.streamFormat));
        }
        // A limit of 256 gives the multiples 64, 128 and 256; the default limit of 0 gives none.
        // DSD formats are added beside a container only.
        if (!r.dsdMime.empty())
            for (std::uint32_t multiple = 64; multiple <= M; multiple *= 2)
                formats.push_back(upnpDsdFormat(multiple, r.streamFormat));
    } else {
        r.streamFormat = ContainerKind::rawPcm;
        r.formatMime = r.rawPcmMime;
    }
    // Reached with an empty list when, for example, there is no container and the probe was
    // refused.
    if (formats.empty()) {
        logMessage("UPnP no PCM format found in the protocol info: " + upnpLogSafe(lower), 3);
        const std::string text = Util::fillPlaceholders(Util::localizedString("UpnpDeviceErrorNoPcmFormat"), {settings.deviceName});
        throw std::runtime_error(cutUtf8(text, 511));
    }
    r.formats = std::move(formats);
    return r;
}

}  // namespace Corvelane::Renderers
