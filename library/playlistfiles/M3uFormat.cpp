// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/playlistfiles/M3uFormat.h"

#include "foundation/util/Base64.h"
#include "foundation/util/Paths.h"
#include "library/playlistfiles/PlaylistItemResolution.h"
#include "library/tracks/Track.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace Corvelane::Data {

namespace {

// readM3uText does not use this constant: it tests for the same text without the version and then
// for the ending "v2". A change here needs the matching change there.
constexpr std::string_view kSmartRemark = "#EXTREM:Corvelane Smart Playlist v2";

// Control characters (C0, DEL) as blanks: a written field stays on its line.
std::string field(std::string_view text)
{
    // "A\nB" becomes "A B", with the length unchanged. The bytes of multi-byte UTF-8 characters
    // are 0x80 or higher, so they pass through untouched.
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

// Pieces cut at line feeds the way a line reader splits a text.
std::vector<std::string_view> pieces(std::string_view text)
{
    // "a\n\nb" gives "a", "" and "b"; a line feed at the end adds no empty piece, and an empty
    // text gives none. The pieces are views, so the text must outlive them.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// substr stops at the end of the text, so a text shorter than the prefix compares unequal instead
// of being read past its end.
bool lineStartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// Decodes one UTF-8 sequence at `i`; the code point, or -1 for a malformed one (which then
// covers one byte).
long decodeAt(std::string_view text, std::size_t& i)
{
    // The lead byte fixes the length. C0 and C1 could only begin overlong forms, and F5 and above
    // would pass U+10FFFF, so these fall to the malformed branch together with stray continuation
    // bytes.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length;
    long cp;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        ++i;
        return -1;
    }
    // A sequence cut off by the end of the text is malformed; the test has to come before the loop
    // reads its bytes.
    if (i + length > text.size()) {
        ++i;
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3, and 3 << 6 | 0x29 gives 0xE9.
        cp = (cp << 6) | (c & 0x3F);
    }
    const long minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // Well-formed bytes can still spell a code point in too many bytes, such as E0 80 80 for 0, or
    // a surrogate. The index then moves by one byte, so the next byte is tried as a new start.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return -1;
    }
    i += length;
    return cp;
}

// Blanks at the start of a line are kept, so an indented "#" does not count as a remark in
// readM3uText.
std::string_view trimEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

std::optional<Streaming::Service> serviceOfWord(std::string_view word)
{
    return Streaming::serviceFromWord(word);
}

// Turns one location line into an item, the reverse of m3uLocation. The order of the tests
// matters: whatever matches no known form ends up as a path relative to the playlist's folder.
// `dropped` tells the caller that the line yields no entry.
PlaylistItem entryOf(std::string_view line, const std::string& folder, bool& dropped)
{
    PlaylistItem item;
    dropped = false;
    // Absolute paths are taken as they stand, without a look at the disk. This comes first so that
    // a path which happens to contain "://track/" is not read as a service address.
    if (line.size() >= 2 && line.front() == '/') {
        item.localPath = std::string(line);
        return item;
    }
    if (const auto mark = line.find("://track/"); mark != std::string_view::npos) {
        const auto service = serviceOfWord(line.substr(0, mark));
        if (!service) {
            dropped = true;
            return item;
        }
        item.source = ObjectSource::streamingTemp;
        item.service = service;
        item.streamingId = std::string(line.substr(mark + 9));
        return item;
    }
    // The duration is set to 0 here, and readM3uText leaves it alone for radio and podcast
    // entries, whatever their "#EXTINF:" line says.
    const auto remoteEntry = [&](ObjectSource source, std::string id, std::string address) {
        item.source = source;
        item.streamingId = std::move(id);
        item.localPath = std::move(address);
        item.duration = 0;
        return item;
    };
    if (lineStartsWith(line, "radio://")) return remoteEntry(ObjectSource::radio, std::string(line.substr(8)), {});
    if (lineStartsWith(line, "podcast://")) return remoteEntry(ObjectSource::podcast, std::string(line.substr(10)), {});
    if (lineStartsWith(line, "http-radio://")) {
        std::string address = "http://" + std::string(line.substr(13));
        return remoteEntry(ObjectSource::radio, address, address);
    }
    if (lineStartsWith(line, "https-radio://")) {
        std::string address = "https://" + std::string(line.substr(14));
        return remoteEntry(ObjectSource::radio, address, address);
    }
    // Other players write local files as "file://" addresses.
    if (lineStartsWith(line, "file://")) {
        item.localPath = Util::fileUrlToPath(line);
        if (item.localPath.empty()) dropped = true;
        return item;
    }
    std::error_code error;
    const std::filesystem::path joined = std::filesystem::path(folder) / std::string(line);
    // canonical resolves links and ".." but fails for a file that does not exist. The joined path
    // is kept then, so a missing file still makes an entry.
    const auto canonical = std::filesystem::canonical(joined, error);
    item.localPath = error ? joined.string() : canonical.string();
    return item;
}

}  // namespace

// Description and picture are written ahead of the rules because readM3uText hands a smart block
// over together with what it has read up to there.
std::string m3uText(const M3uDocument& document)
{
    std::string text = "#EXTM3U\n";
    if (!document.description.empty()) {
        // Each line of the description gets a remark of its own; the reader joins them again with
        // line feeds.
        for (auto piece : pieces(document.description)) text += "#EXTPLDESC:" + field(piece) + "\n\n";
    }
    if (document.pictureAddress) {
        text += "#EXTIMG:" + field(*document.pictureAddress) + "\n\n";
    } else if (!document.pictureBytes.empty()) {
        const std::string encoded = Audio::base64Encode(document.pictureBytes);
        // 200 characters of Base64 become lines of 80, 80 and 40. The reader appends the pieces
        // with nothing between them.
        for (std::size_t i = 0; i < encoded.size(); i += 80) text += "#EXTIMGDATA:" + encoded.substr(i, 80) + "\n";
        text += "\n";
    }
    if (document.rulesJson) {
        text += std::string(kSmartRemark) + "\n";
        for (auto piece : pieces(*document.rulesJson)) text += "#EXTREM:" + field(piece) + "\n";
        // The empty line ends the smart block: the reader collects rules until a line does not
        // start with "#EXTREM:".
        text += "\n\n";
    }
    for (const auto& track : document.tracks) {
        text += "#EXTINF:" + std::to_string(track.durationSeconds) + "," + field(track.title) + "\n";
        text += field(track.location) + "\n";
    }
    return text;
}

// The service is tested before the source, so a track with a service gets the service form
// whatever its source is. The results are the forms entryOf reads back.
std::optional<std::string> m3uLocation(Track& track, const std::string& folder, bool relative)
{
    if (track.service) {
        return std::string(Streaming::serviceWord(*track.service)) + "://track/" + track.locationDevOrStreamingId;
    }
    if (track.objectSource == ObjectSource::podcast) return "podcast://" + track.locationDevOrStreamingId;
    if (track.objectSource == ObjectSource::radio) {
        const std::string address = track.locationRelPath.string();
        // A station whose id differs from its address is written by its id. If both are equal, the
        // address itself is written, with its scheme marked so that the reader takes it for a
        // station and not for a file.
        if (address != track.locationDevOrStreamingId) return "radio://" + track.locationDevOrStreamingId;
        if (lineStartsWith(address, "http://")) return "http-radio://" + address.substr(7);
        if (lineStartsWith(address, "https://")) return "https-radio://" + address.substr(8);
        return address;
    }
    const auto address = track.fileLocation();
    if (!address) return std::nullopt;
    std::string path = Util::fileUrlToPath(*address);
    if (relative && !path.empty()) {
        // If relativePathUnder gives nothing, the absolute path stays, so one file can hold both
        // kinds of lines.
        if (auto under = Util::relativePathUnder(path, folder, true)) path = *under;
        // A line starting with "#" is a remark to every reader of the file.
        if (lineStartsWith(path, "#")) path = "./" + path;
    }
    if (path.empty()) return std::nullopt;
    return path;
}

std::string latin1FromUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const long cp = decodeAt(text, i);
        // U+00E9 becomes the single byte E9, while U+20AC becomes 0x1A. Each step reads at least
        // one byte and writes exactly one, so the output cannot outgrow the space reserved.
        out += cp >= 0 && cp <= 0xFF ? static_cast<char>(cp) : '\x1A';
    }
    return out;
}

// One pass over the lines with two pieces of state: the title and duration of the last "#EXTINF:"
// line, waiting for the next location, and the rules text of an open smart block. A return value
// of false from `smartRules` lets the reading go on as for a plain playlist.
M3uReadResult readM3uText(
    std::string_view text, const std::string& folder,
    const std::function<bool(const std::string& json, const M3uReadResult& readSoFar)>& smartRules)
{
    M3uReadResult result;
    // A byte-order mark would otherwise hide the header (or the first entry) of the file.
    if (lineStartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    std::string pendingTitle;
    double pendingDuration = -1;
    bool smart = false;
    std::string smartText;

    // Split at LF, CR and CR LF; one further empty line after the last.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The index runs up to text.size() so that the text after the last line break is added as
    // well. "a\r\nb" gives "a" and "b", since the CR LF pair is stepped over as one break.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size()) {
            lines.push_back(text.substr(start));
            break;
        }
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // A smart block is closed by the line after it. Without this extra line, rules at the very end
    // of a file with no final line break would not reach `smartRules`.
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();

    for (std::string_view raw : lines) {
        const std::string_view line = trimEnd(raw);
        if (smart) {
            if (lineStartsWith(line, "#EXTREM:")) {
                smartText += line.substr(8);
                continue;
            }
            // If the rules are not taken, the line that ended the block still goes through the
            // tests below, so an entry directly after the block is not lost.
            smart = false;
            const bool taken = smartRules(smartText, result);
            smartText.clear();
            if (taken) return result;
        }
        if (lineStartsWith(line, "#EXTREM:Corvelane Smart Playlist")) {
            // For a header with another ending the block stays closed, and its "#EXTREM:" lines
            // are then passed over as comments.
            smart = line.size() >= 2 && line.substr(line.size() - 2) == "v2";
        } else if (lineStartsWith(line, "#EXTPLDESC:")) {
            if (!result.description.empty()) result.description += '\n';
            result.description += line.substr(11);
        } else if (lineStartsWith(line, "#EXTIMG:")) {
            const std::string address(line.substr(8));
            // Only pictures on the web are fetched later; any other address is dropped.
            result.pictureAddress = isWebAddress(address) ? address : std::string();
        } else if (lineStartsWith(line, "#EXTIMGDATA:")) {
            result.pictureData += line.substr(12);
        } else if (lineStartsWith(line, "#EXTINF:")) {
            // In "#EXTINF:215,Song" the comma is at 11, so the number is "215" and the title
            // "Song". The search starts at 9, past the first character after the colon.
            if (line.size() <= 9) continue;
            const auto comma = line.find(',', 9);
            if (comma != std::string_view::npos && comma + 1 < line.size()) {
                const std::string number(line.substr(8, comma - 8));
                char* end = nullptr;
                errno = 0;
                const long long value = std::strtoll(number.c_str(), &end, 10);
                // strtoll stops at the first character that is no digit, so "215.7" gives 215,
                // while "abc" moves `end` nowhere and gives -1, the mark for an unknown duration.
                // errno is cleared beforehand because a successful call does not reset it.
                const bool read = end != number.c_str() && errno != ERANGE && value >= INT32_MIN && value <= INT32_MAX;
                pendingDuration = read ? static_cast<double>(value) : -1;
                pendingTitle = std::string(line.substr(comma + 1));
            } else {
                // Without a comma, or with nothing after it, everything behind the colon is taken
                // as the title.
                pendingTitle = std::string(line.substr(8));
                pendingDuration = -1;
            }
        } else if (line.empty() || line.front() == '#') {
            // comments and blank lines
        } else {
            bool dropped = false;
            PlaylistItem item = entryOf(line, folder, dropped);
            if (!dropped) {
                item.title = pendingTitle;
                if (item.source != ObjectSource::radio && item.source != ObjectSource::podcast)
                    item.duration = pendingDuration;
                result.items.push_back(std::move(item));
            }
            // Cleared after a dropped entry too; otherwise its title and duration would pass to
            // the next location.
            pendingTitle.clear();
            pendingDuration = -1;
        }
    }
    return result;
}

}  // namespace Corvelane::Data
