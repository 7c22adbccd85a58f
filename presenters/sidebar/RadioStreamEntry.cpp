// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/sidebar/RadioStreamEntry.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/albums/Album.h"

namespace Corvelane::Controller {

namespace {

// Line breaks are not trimmed as blanks: a text ending in one still holds it after the trimming in
// radioStreamAddress and is refused there as a control character.
bool radioEntryIsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Case-insensitive match of an ASCII scheme prefix such as "https://".
bool radioEntryStartsWithScheme(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        // Only the text is lowered, so callers must pass the prefix in lower case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> radioStreamAddress(std::string_view text)
{
    // Measured before trimming, so outer blanks count towards the limit.
    if (text.size() > kRadioStreamAddressMaxBytes) return std::nullopt;
    while (!text.empty() && radioEntryIsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && radioEntryIsBlank(text.back())) text.remove_suffix(1);
    if (!Util::isValidUtf8(text)) return std::nullopt;
    for (const char c : text) {
        // Where char is signed, the bytes of non-ASCII UTF-8 would be negative and fail the test
        // below as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return std::nullopt;
    }
    std::size_t schemeLength = 0;
    if (radioEntryStartsWithScheme(text, "http://"))
        schemeLength = 7;
    else if (radioEntryStartsWithScheme(text, "https://"))
        schemeLength = 8;
    else
        return std::nullopt;
    // The authority runs to the path, query or fragment; its host follows any user part.
    std::string_view authority = text.substr(schemeLength);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty()) return std::nullopt;
    // A bracketed IPv6 host holds colons itself, so it ends at its bracket: "[::1]:8000" gives
    // "[::1]". Without a closing bracket npos + 1 wraps to 0, and the empty host is refused below.
    const std::string_view host = authority.substr(0, authority.front() == '[' ? authority.find(']') + 1
                                                                               : authority.find(':'));
    if (host.empty() || host == "[]") return std::nullopt;
    return std::string(text);
}

bool radioStreamIsFlac(std::string_view address)
{
    // A dot in the query must not count: "/live.flac?f=a.mp3" is still FLAC.
    const std::string_view beforeQuery = address.substr(0, address.find('?'));
    const auto dot = beforeQuery.rfind('.');
    return dot != std::string_view::npos && beforeQuery.substr(dot + 1) == "flac";
}

Data::Track radioStreamTrack(const std::string& address)
{
    Data::Track track = Data::Track::makeRadioOrPodcastTrack(0, address);
    track.locationRelPath = address;
    track.title = Util::localizedString("RadioUrlTitlePrefix") + address;
    // Set after the title is complete, so the sort title includes the localized prefix.
    track.setSortTitle(track.title);
    if (radioStreamIsFlac(address)) {
        track.fileType = "FLAC";
        track.mqa = 1;
    }
    track.setAlbum(Data::Album(0, 0, Util::localizedString("RadioUrlAlbumTitle")));
    return track;
}

}  // namespace Corvelane::Controller
