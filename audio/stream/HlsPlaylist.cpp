// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/stream/HlsPlaylist.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "audio/stream/IsoTime.h"
#include "audio/stream/UrlResolution.h"
#include "foundation/log/Log.h"

namespace Corvelane::Audio {

namespace {

constexpr const char* ErrorPrefix = "HLS playlist loader error: ";

bool startsWith(const std::string& line, const char* tag)
{
    return line.compare(0, std::char_traits<char>::length(tag), tag) == 0;
}

std::string after(const std::string& line, const char* tag)
{
    return line.substr(std::char_traits<char>::length(tag));
}

// The lines of a body, each without its trailing blanks, tabs and line ends.
std::vector<std::string> splitLines(const std::string& body)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at <= body.size()) {
        const std::size_t end = std::min(body.find('\n', at), body.size());
        std::string line = body.substr(at, end - at);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(std::move(line));
        if (end == body.size())
            break;
        at = end + 1;
    }
    return lines;
}

// A whole unsigned decimal value.
template <typename Unsigned>
bool parseUnsigned(const std::string& text, Unsigned& value)
{
    if (text.empty())
        return false;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        const std::uint64_t digit = std::uint64_t(c - '0');
        if (n > (std::numeric_limits<Unsigned>::max() - digit) / 10)
            return false;
        n = n * 10 + digit;
    }
    value = Unsigned(n);
    return true;
}

// A decimal number at the start of `text` ("4.010", "10"); what follows it is left.
bool leadingDecimal(const std::string& text, double& value)
{
    std::size_t at = 0;
    value = 0;
    int digits = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        if (++digits > 15)
            return false;
        value = value * 10 + (text[at++] - '0');
    }
    if (digits == 0)
        return false;
    if (at < text.size() && text[at] == '.') {
        double scale = 0.1;
        for (++at; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at, scale /= 10)
            value += scale * (text[at] - '0');
    }
    return true;
}

// The NAME=value pairs of an attribute list; commas inside quoted values do not split.
std::vector<std::pair<std::string, std::string>> attributes(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> list;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        bool quoted = false;
        while (end < text.size() && (quoted || text[end] != ',')) {
            if (text[end] == '"')
                quoted = !quoted;
            ++end;
        }
        const std::string piece = text.substr(at, end - at);
        const auto equals = piece.find('=');
        if (equals != std::string::npos)
            list.emplace_back(piece.substr(0, equals), piece.substr(equals + 1));
        at = end + 1;
    }
    return list;
}

std::string unquoted(const std::string& value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value == "\"" ? std::string() : value;
}

// "n" or "n@o".
bool parseByteRange(const std::string& text, std::uint64_t& length, std::uint64_t& offset)
{
    const auto at = text.find('@');
    if (!parseUnsigned(text.substr(0, at), length))
        return false;
    offset = 0;
    return at == std::string::npos || parseUnsigned(text.substr(at + 1), offset);
}

class MediaParse {
public:
    MediaParse(HlsMediaPlaylist& playlist) : m_playlist(playlist) {}

    int run(const std::vector<std::string>& lines, std::size_t first)
    {
        for (std::size_t i = first; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            if (line.empty())
                continue;
            if (!m_line(line))
                return HlsParseFailed;
        }
        return m_finish();
    }

private:
    bool m_fail(const std::string& message)
    {
        logMessage(ErrorPrefix + message + loggedAddress(m_playlist.url), 3);
        return false;
    }

    bool m_line(const std::string& line)
    {
        HlsMediaPlaylist& p = m_playlist;
        if (startsWith(line, "#EXT-X-VERSION:"))
            return parseUnsigned(after(line, "#EXT-X-VERSION:"), p.version);
        if (startsWith(line, "#EXT-X-INDEPENDENT-SEGMENTS")) {
            p.independentSegments = true;
            return true;
        }
        if (startsWith(line, "#EXT-X-MEDIA-SEQUENCE:")) {
            if (!m_segments.empty())
                return m_fail("Media sequence number must appear before the first media segment in the playlist, for playlist ");
            return parseUnsigned(after(line, "#EXT-X-MEDIA-SEQUENCE:"), m_sequence);
        }
        if (startsWith(line, "#EXT-X-TARGETDURATION:")) {
            if (!m_segments.empty())
                return m_fail("Target duration must appear before the first media segment in the playlist, for playlist ");
            return parseUnsigned(after(line, "#EXT-X-TARGETDURATION:"), p.targetDuration);
        }
        if (startsWith(line, "#EXT-X-ENDLIST")) {
            p.endList = true;
            return true;
        }
        if (startsWith(line, "#EXT-X-PLAYLIST-TYPE:")) {
            const std::string type = after(line, "#EXT-X-PLAYLIST-TYPE:");
            if (type == "EVENT" || type == "VOD") {
                p.isVod = type == "VOD";
                return true;
            }
            return m_fail("Unknown playlist type " + type + " for playlist ");
        }
        if (startsWith(line, "#EXT-X-KEY:")) {
            // Encrypted segments would reach the decoder as noise: such a stream is refused.
            for (const auto& [name, value] : attributes(after(line, "#EXT-X-KEY:")))
                if (name == "METHOD" && value != "NONE")
                    return m_fail("Encrypted media segments (EXT-X-KEY) are not supported, for playlist ");
            return true;
        }
        if (startsWith(line, "#EXT-X-MAP:"))
            return m_map(after(line, "#EXT-X-MAP:"));
        if (startsWith(line, "#EXT-X-PROGRAM-DATE-TIME:"))
            return m_dateTag(after(line, "#EXT-X-PROGRAM-DATE-TIME:"));
        if (startsWith(line, "#EXTINF:")) {
            if (!leadingDecimal(after(line, "#EXTINF:"), m_pending.duration))
                return false;
            if (m_pending.duration > double(p.targetDuration) + 1)
                return m_fail("Media segment duration is greater than target duration, for playlist ");
            if (m_date != 0) {
                m_pending.programDateTime = m_date;
                m_date += m_pending.duration;
            }
            m_pending.sequenceNumber = m_sequence++;
            m_awaitingAddress = true;
            return true;
        }
        if (startsWith(line, "#EXT-X-BYTERANGE:")) {
            if (!m_awaitingAddress)
                return m_fail("unexpected EXT-X-BYTERANGE in the playlist ");
            return parseByteRange(after(line, "#EXT-X-BYTERANGE:"), m_pending.byteRangeLength,
                                  m_pending.byteRangeOffset);
        }
        if (line[0] == '#')
            return true;
        if (!m_awaitingAddress)
            return m_fail("unexpected URL in the playlist ");
        m_pending.uri = resolveWebReference(p.url, line);
        if (m_pending.uri.empty())
            return m_fail("media segment address is no http or https address, in the playlist ");
        if (m_segments.size() >= MaxHlsSegments)
            return m_fail("too many media segments in the playlist ");
        if (m_playlist.hasInitSection) {
            m_pending.initUri = m_playlist.initSection.uri;
            m_pending.initByteRangeLength = m_playlist.initSection.byteRangeLength;
            m_pending.initByteRangeOffset = m_playlist.initSection.byteRangeOffset;
        }
        m_segments.push_back(m_pending);
        m_pending = HlsMediaSegment();
        m_awaitingAddress = false;
        return true;
    }

    bool m_map(const std::string& text)
    {
        HlsMediaSegment section;
        bool hasUri = false;
        for (const auto& [name, value] : attributes(text)) {
            if (name == "URI") {
                hasUri = true;
                section.uri = resolveWebReference(m_playlist.url, unquoted(value));
            } else if (name == "BYTERANGE") {
                if (!parseByteRange(unquoted(value), section.byteRangeLength, section.byteRangeOffset))
                    return false;
            }
        }
        if (!hasUri)
            return m_fail("Missing URI parameter in EXT-X-MAP tag for playlist ");
        if (section.uri.empty())
            return m_fail("initialization section address is no http or https address, in the playlist ");
        m_playlist.initSection = section;
        m_playlist.hasInitSection = true;
        return true;
    }

    bool m_dateTag(const std::string& text)
    {
        double seconds = 0;
        if (!parseIsoDateTime(text, seconds))
            return m_fail("Invalid date time format in EXT-X-PROGRAM-DATE-TIME tag for playlist ");
        m_date = seconds;
        // Segments listed before the tag are dated back from it.
        double running = seconds;
        for (auto segment = m_segments.rbegin(); segment != m_segments.rend(); ++segment) {
            running -= segment->duration;
            if (segment->programDateTime == 0)
                segment->programDateTime = running;
        }
        return true;
    }

    int m_finish()
    {
        HlsMediaPlaylist& p = m_playlist;
        if (p.targetDuration == 0) {
            m_fail("Target duration not found in playlist ");
            return HlsParseFailed;
        }
        if (!p.segments.empty()) {
            const bool same = p.segments.size() == m_segments.size() &&
                              std::equal(p.segments.begin(), p.segments.end(), m_segments.begin(),
                                         [](const HlsMediaSegment& a, const HlsMediaSegment& b) {
                                             return a.sequenceNumber == b.sequenceNumber && a.uri == b.uri;
                                         });
            if (same)
                return HlsParseUnchanged;
            for (const auto& fresh : m_segments) {
                const auto known = std::find_if(p.segments.begin(), p.segments.end(), [&](const HlsMediaSegment& s) {
                    return s.sequenceNumber == fresh.sequenceNumber;
                });
                if (known == p.segments.end())
                    break;
                if (known->uri != fresh.uri) {
                    m_fail("Media segment unexpected URI change in playlist ");
                    return HlsParseFailed;
                }
            }
        }
        p.segments = std::move(m_segments);
        // A live playlist starts three segments from its end, or at its first when it lists
        // fewer.
        p.startIndex = p.isVod ? 0 : std::max<std::int64_t>(0, std::int64_t(p.segments.size()) - 3);
        if (p.startIndex < std::int64_t(p.segments.size())) {
            const HlsMediaSegment& start = p.segments[std::size_t(p.startIndex)];
            if (!start.initUri.empty()) {
                p.initSection = HlsMediaSegment();
                p.initSection.uri = start.initUri;
                p.initSection.byteRangeLength = start.initByteRangeLength;
                p.initSection.byteRangeOffset = start.initByteRangeOffset;
            }
        }
        return HlsParseUpdated;
    }

    HlsMediaPlaylist& m_playlist;
    std::uint64_t m_sequence = 0;
    double m_date = 0;
    HlsMediaSegment m_pending;
    bool m_awaitingAddress = false;
    std::vector<HlsMediaSegment> m_segments;
};

int parseMediaLines(HlsMediaPlaylist& playlist, const std::vector<std::string>& lines, std::size_t first)
{
    // Parsed into a copy: a failed parse leaves the playlist as it was.
    HlsMediaPlaylist copy = playlist;
    const int result = MediaParse(copy).run(lines, first);
    if (result != HlsParseFailed)
        playlist = std::move(copy);
    return result;
}

std::shared_ptr<HlsPlaylist> parseMaster(const std::string& url, const std::vector<std::string>& lines)
{
    auto master = std::make_shared<HlsMasterPlaylist>();
    master->url = url;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (startsWith(line, "#EXT-X-VERSION:")) {
            if (!parseUnsigned(after(line, "#EXT-X-VERSION:"), master->version))
                return nullptr;
        } else if (startsWith(line, "#EXT-X-INDEPENDENT-SEGMENTS")) {
            master->independentSegments = true;
        } else if (startsWith(line, "#EXT-X-STREAM-INF:")) {
            HlsVariantStream variant;
            for (const auto& [name, value] : attributes(after(line, "#EXT-X-STREAM-INF:"))) {
                if (name == "BANDWIDTH" && !parseUnsigned(value, variant.bandwidth))
                    return nullptr;
                if (name == "AVERAGE-BANDWIDTH" && !parseUnsigned(value, variant.averageBandwidth))
                    return nullptr;
                if (name == "SCORE" && !leadingDecimal(value, variant.score))
                    return nullptr;
                if (name == "CODECS")
                    variant.codecs = unquoted(value);
                if (name == "AUDIO")
                    variant.audio = value;
            }
            if (i + 1 >= lines.size())
                break;
            const std::string& address = lines[++i];
            variant.uri = address.empty() ? std::string() : resolveWebReference(url, address);
            if (variant.averageBandwidth == 0)
                variant.averageBandwidth = variant.bandwidth;
            if (!variant.uri.empty() && variant.bandwidth != 0)
                master->variants.push_back(variant);
        }
    }
    return master;
}

}  // namespace

namespace HlsPlaylistLoader {

int parseMediaPlaylist(HlsMediaPlaylist& playlist, const std::string& lines)
{
    return parseMediaLines(playlist, splitLines(lines), 0);
}

std::shared_ptr<HlsPlaylist> load(const std::string& url, const HlsFetchContext& context)
{
    if (!context.fetch)
        return nullptr;
    const FetchedDocument document = context.fetch(url);
    if (!document.ok) {
        logMessage(std::string(ErrorPrefix) + "cannot fetch " + loggedAddress(url) + ": " + document.error, 3);
        return nullptr;
    }
    const std::vector<std::string> lines = splitLines(document.body);
    if (lines.empty() || lines[0] != "#EXTM3U") {
        logMessage(std::string(ErrorPrefix) + "not a playlist: " + loggedAddress(url), 3);
        return nullptr;
    }
    const std::string base = document.url.empty() ? url : document.url;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (startsWith(lines[i], "#EXTINF:")) {
            auto media = std::make_shared<HlsMediaPlaylist>();
            media->url = base;
            if (parseMediaLines(*media, lines, 1) != HlsParseUpdated)
                return nullptr;
            media->loadTime = context.now ? context.now() : 0;
            return media;
        }
        if (startsWith(lines[i], "#EXT-X-MEDIA:") || startsWith(lines[i], "#EXT-X-STREAM-INF:")) {
            auto master = parseMaster(base, lines);
            if (!master)
                logMessage(std::string(ErrorPrefix) + "a number does not parse in the master playlist " +
                               loggedAddress(base), 3);
            return master;
        }
    }
    logMessage(std::string(ErrorPrefix) + "neither segments nor variants in the playlist " + loggedAddress(base), 3);
    return nullptr;
}

int reload(HlsMediaPlaylist& playlist, const HlsFetchContext& context)
{
    if (!context.fetch)
        return HlsParseFailed;
    const FetchedDocument document = context.fetch(playlist.url);
    if (!document.ok)
        return HlsParseFailed;
    const std::vector<std::string> lines = splitLines(document.body);
    if (lines.empty() || lines[0] != "#EXTM3U")
        return HlsParseFailed;
    // The text sets the initialization section again.
    HlsMediaPlaylist copy = playlist;
    copy.hasInitSection = false;
    copy.initSection = HlsMediaSegment();
    const int result = parseMediaLines(copy, lines, 1);
    if (result != HlsParseFailed) {
        copy.loadTime = context.now ? context.now() : 0;
        playlist = std::move(copy);
    }
    return result;
}

}  // namespace HlsPlaylistLoader

}  // namespace Corvelane::Audio
