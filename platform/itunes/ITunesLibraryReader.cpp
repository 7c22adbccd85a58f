// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/itunes/ITunesLibraryReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "platform/libxml2/XmlTree.h"

namespace Corvelane::Platform {

namespace {

// Turns the property list that iTunes exports into plain records and keeps the last good result in
// memory. parseITunesLibraryXml has parseXmlTree build an element tree, looks its dictionaries up
// through PlistDict, then builds the items before the playlists, because playlists name their
// items by track number and a map filled from the items turns those into persistent ids.
// XmlITunesLibrary puts file checks, a cache under a mutex and failure reports around that parse.
// The reader declared here overrides nothing, so its open() yields null and its playlistItemIds()
// yields none.
class UnavailableITunesLibrary final : public ITunesLibraryReader {};

// One <dict> of a property list: its keys beside their value elements, in order.
class PlistDict {
public:
    explicit PlistDict(const XmlElement& dict)
    {
        // Keys and values alternate, so the loop steps by two. With five children, pairs 0/1 and
        // 2/3 are read and the fifth, which has no value after it, is ignored. emplace keeps the
        // first value of a repeated key.
        for (std::size_t i = 0; i + 1 < dict.children.size(); i += 2)
            if (dict.children[i].localName == "key")
                m_values.emplace(dict.children[i].text, &dict.children[i + 1]);
    }

    // The typed getters below all go through this lookup. They treat a value of the wrong element
    // type like a missing key, so a malformed entry falls back to a default and does not fail the
    // parse.
    const XmlElement* value(const std::string& key) const
    {
        const auto found = m_values.find(key);
        return found == m_values.end() ? nullptr : found->second;
    }
    std::string text(const std::string& key) const
    {
        const auto* element = value(key);
        return element && element->localName == "string" ? element->text : std::string();
    }
    // A property list writes a boolean as an empty element whose name is the value, so the name is
    // compared and not the text. A missing key counts as false.
    bool flag(const std::string& key) const
    {
        const auto* element = value(key);
        return element && element->localName == "true";
    }
    std::optional<std::int64_t> optionalInteger(const std::string& key) const
    {
        const auto* element = value(key);
        if (!element || element->localName != "integer" || element->text.empty())
            return std::nullopt;
        // strtoll sets errno on overflow but never clears it, so an old error left there would
        // make a good number look bad.
        errno = 0;
        char* end = nullptr;
        const long long number = std::strtoll(element->text.c_str(), &end, 10);
        // The whole text must be a number: "12abc" stops at "a" and is refused, and a value beyond
        // 64 bits sets errno. Leading white space passes because strtoll skips it; trailing white
        // space does not.
        if (errno != 0 || *end != '\0')
            return std::nullopt;
        return number;
    }
    // Missing, malformed and zero all come out as 0 here. Use optionalInteger where they must be
    // told apart.
    std::int64_t integer(const std::string& key) const { return optionalInteger(key).value_or(0); }
    std::optional<std::int64_t> date(const std::string& key) const
    {
        const auto* element = value(key);
        if (!element || element->localName != "date")
            return std::nullopt;
        std::tm parts{};
        char zone = 0;
        // Seven conversions mean six numbers and the zone letter. "2021-03-04T05:06:07" without
        // its "Z" gives six and is refused, since its zone would be unknown.
        if (std::sscanf(element->text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &parts.tm_year, &parts.tm_mon,
                        &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &zone) != 7 ||
            zone != 'Z')
            return std::nullopt;
        // std::tm counts years from 1900 and months from 0, so 2021-03 becomes 121 and 2. timegm
        // then reads the fields as UTC, where mktime would apply the local time zone.
        parts.tm_year -= 1900;
        parts.tm_mon -= 1;
        return std::int64_t(timegm(&parts));
    }

private:
    // Borrowed pointers into the element tree: the XmlElement given to the constructor must
    // outlive this object and keep its children unchanged meanwhile.
    std::unordered_map<std::string, const XmlElement*> m_values;
};

const XmlElement* dictChild(const XmlElement& plist)
{
    for (const auto& child : plist.children)
        if (child.localName == "dict")
            return &child;
    return nullptr;
}

// "Persistent ID": 16 hex digits, an unsigned number kept bit for bit in a signed one.
std::optional<std::int64_t> persistentIdOf(const std::string& hex)
{
    // Sixteen hex digits fill exactly 64 bits, so strtoull below cannot overflow. Testing the
    // characters first also turns away signs, spaces and a "0x" prefix, which strtoull would
    // accept.
    if (hex.empty() || hex.size() > 16 || !std::all_of(hex.begin(), hex.end(), [](unsigned char c) {
            return std::isxdigit(c) != 0;
        }))
        return std::nullopt;
    // Values with the top bit set come out negative: "FFFFFFFFFFFFFFFE" becomes -2.
    return std::int64_t(std::strtoull(hex.c_str(), nullptr, 16));
}

// Returns -1 for a character that is no hex digit, which lets pathOfFileUrl refuse a broken
// escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "file://" or "file://localhost/" URL as a local path; empty for anything else.
std::string pathOfFileUrl(const std::string& url)
{
    std::string rest;
    if (url.rfind("file://localhost/", 0) == 0)
        rest = url.substr(std::strlen("file://localhost"));
    else if (url.rfind("file:///", 0) == 0)
        rest = url.substr(std::strlen("file://"));
    else
        return {};
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Two more characters must follow the percent sign. For "%41" at the end of the text i + 2
        // is the last index and passes; "%4" fails and lands in the next branch, which refuses the
        // whole URL.
        if (rest[i] == '%' && i + 2 < rest.size()) {
            const int high = hexValue(rest[i + 1]), low = hexValue(rest[i + 2]);
            if (high < 0 || low < 0)
                return {};
            // Escapes are decoded byte by byte, so a UTF-8 character written as several escapes
            // comes together again: "%C3%A9" appends 195 (12 * 16 + 3) and then 169.
            path += char(high * 16 + low);
            i += 2;
        } else if (rest[i] == '%') {
            return {};
        } else {
            path += rest[i];
        }
    }
    // A path with a NUL in it names no file.
    return path.find('\0') == std::string::npos ? path : std::string();
}

std::string lowercase(std::string text)
{
    // The lambda takes an unsigned char because tolower is undefined for negative values, which
    // bytes above 0x7f would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The length test must come first, or the subtraction would wrap around for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The export has no single key for what an item is: the flags it sets, the file's extension
// and its type description together tell.
ITunesMediaKind mediaKindOf(const PlistDict& track, const std::string& location)
{
    // The first match wins, so the order is the rule: an item with both "Podcast" and "Movie" set
    // is a podcast, and the flags outrank the file extension. With an empty location just the
    // flags and the "Kind" text can decide, and song is what remains.
    if (track.flag("Podcast")) return ITunesMediaKind::podcast;
    if (track.flag("iTunesU")) return ITunesMediaKind::iTunesU;
    if (track.flag("Movie")) return ITunesMediaKind::movie;
    if (track.flag("TV Show")) return ITunesMediaKind::tvShow;
    if (track.flag("Music Video")) return ITunesMediaKind::musicVideo;
    const std::string path = lowercase(location);
    if (endsWith(path, ".m4b") || endsWith(path, ".aa") || endsWith(path, ".aax") ||
        lowercase(track.text("Kind")).find("audiobook") != std::string::npos)
        return ITunesMediaKind::audiobook;
    if (endsWith(path, ".m4r")) return ITunesMediaKind::ringtone;
    return ITunesMediaKind::song;
}

std::optional<ITunesMediaItem> mediaItemOf(const PlistDict& track)
{
    // Playlists refer to items by persistent id, so a track without a valid one is left out
    // altogether. Other missing keys merely leave empty or zero fields.
    const auto persistentId = persistentIdOf(track.text("Persistent ID"));
    if (!persistentId)
        return std::nullopt;
    ITunesMediaItem item;
    item.persistentId = *persistentId;
    item.trackId = track.integer("Track ID");
    item.isFile = track.text("Track Type") == "File";
    if (item.isFile)
        item.location = pathOfFileUrl(track.text("Location"));
    item.isProtected = track.flag("Protected");
    // Decided apart from mediaKind: a podcast with "Has Video" set is a podcast and a video at
    // once.
    item.isVideo = track.flag("Has Video") || track.flag("Movie") || track.flag("TV Show") || track.flag("Music Video");
    // Must follow the assignment of location, whose extension helps to choose the kind.
    item.mediaKind = mediaKindOf(track, item.location);
    item.kind = track.text("Kind");
    item.title = track.text("Name");
    item.sortTitle = track.text("Sort Name");
    item.grouping = track.text("Grouping");
    item.comments = track.text("Comments");
    item.genre = track.text("Genre");
    item.work = track.text("Work");
    item.movementName = track.text("Movement Name");
    item.artist = track.text("Artist");
    item.sortArtist = track.text("Sort Artist");
    item.composer = track.text("Composer");
    item.sortComposer = track.text("Sort Composer");
    item.album = track.text("Album");
    item.sortAlbum = track.text("Sort Album");
    item.albumArtist = track.text("Album Artist");
    item.sortAlbumArtist = track.text("Sort Album Artist");
    item.modifiedDate = track.date("Date Modified");
    item.addedDate = track.date("Date Added");
    item.lastPlayedDate = track.date("Play Date UTC");
    item.skipDate = track.date("Skip Date");
    item.releaseDate = track.date("Release Date");
    item.year = track.integer("Year");
    item.beatsPerMinute = track.integer("BPM");
    item.bitRate = track.integer("Bit Rate");
    item.totalTimeMs = track.integer("Total Time");
    item.startTimeMs = track.integer("Start Time");
    item.stopTimeMs = track.integer("Stop Time");
    item.playCount = track.integer("Play Count");
    item.skipCount = track.integer("Skip Count");
    item.rating = track.integer("Rating");
    item.isRatingComputed = track.flag("Rating Computed");
    item.albumRating = track.integer("Album Rating");
    item.isAlbumRatingComputed = track.flag("Album Rating Computed");
    item.trackNumber = track.integer("Track Number");
    item.trackCount = track.integer("Track Count");
    item.discNumber = track.integer("Disc Number");
    item.discCount = track.integer("Disc Count");
    // Kept optional so that an absent value stays distinct from a stored 0, unlike the counts
    // around it.
    item.volumeNormalizationEnergy = track.optionalInteger("Normalization");
    item.artworkCount = track.integer("Artwork Count");
    return item;
}

ITunesPlaylist playlistOf(const PlistDict& entry, const std::unordered_map<std::int64_t, std::int64_t>& byTrackId)
{
    ITunesPlaylist playlist;
    // A missing or malformed id becomes 0 and the playlist is still kept, unlike an item without
    // an id.
    playlist.persistentId = persistentIdOf(entry.text("Playlist Persistent ID")).value_or(0);
    if (entry.value("Parent Persistent ID"))
        playlist.parentId = persistentIdOf(entry.text("Parent Persistent ID"));
    playlist.name = entry.text("Name");
    // A playlist is visible unless the key is present and its value is something other than true.
    playlist.isVisible = !entry.value("Visible") || entry.flag("Visible");
    playlist.isMaster = entry.flag("Master");
    playlist.distinguishedKind = entry.integer("Distinguished Kind");
    // "Folder" is tested first, so an entry that also carries "Smart Info" is still a folder. With
    // neither key the kind stays regular.
    if (entry.flag("Folder"))
        playlist.kind = ITunesPlaylistKind::folder;
    else if (entry.value("Smart Info"))
        playlist.kind = ITunesPlaylistKind::smart;
    if (const auto* items = entry.value("Playlist Items"); items && items->localName == "array")
        for (const auto& element : items->children) {
            if (element.localName != "dict")
                continue;
            // Translates the export's track number to the persistent id. A track listed twice is
            // added twice, and one that mediaItemOf left out is skipped without disturbing the
            // order of the rest.
            const auto found = byTrackId.find(PlistDict(element).integer("Track ID"));
            if (found != byTrackId.end())
                playlist.itemPersistentIds.push_back(found->second);
        }
    return playlist;
}

// What identifies one version of the file on disk.
using FileVersion = std::tuple<std::string, std::int64_t, std::int64_t>;

// The mutex guards the cache and the last reported version. Reading and parsing run outside it, so
// a long parse does not hold up other callers; two threads may therefore parse the same version at
// once, and the later one to finish stays cached. Libraries are handed out as shared pointers to
// const, so a caller's copy outlives a change of the cache.
class XmlITunesLibrary final : public ITunesLibraryReader {
public:
    XmlITunesLibrary(std::function<std::string()> path, std::function<void(const std::string&)> report)
        : m_path(std::move(path)), m_report(std::move(report))
    {
    }

    std::shared_ptr<const ITunesLibrary> open() override
    {
        // No path function or an empty path means that no file was chosen, which returns null
        // without a report.
        const std::string path = m_path ? m_path() : std::string();
        if (path.empty())
            return nullptr;
        struct stat info{};
        // Without file information, -1 and errno stand in for size and time. The same failure is
        // thus reported once in a row, while a different error for the same path is reported anew.
        if (::stat(path.c_str(), &info) != 0)
            return refuse({path, -1, errno}, path + ": " + std::strerror(errno));
        // Seconds and nanoseconds are joined into one number: 5 s and 7 ns give 5000000007. A
        // rewrite within the same second can thus still differ.
        const FileVersion version{path, std::int64_t(info.st_size),
                                  std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
        {
            std::lock_guard lock(m_mutex);
            if (m_cached && m_cachedVersion == version)
                return m_cached;
        }
        // A directory or a pipe has no size worth trusting for the read below, and opening a pipe
        // could block.
        if (!S_ISREG(info.st_mode))
            return refuse(version, path + ": not a regular file");
        // Checked before the buffer of that size is allocated.
        if (std::uint64_t(info.st_size) > kITunesLibraryFileLimit)
            return refuse(version, path + ": " + std::to_string(info.st_size) + " bytes, more than the " +
                                       std::to_string(kITunesLibraryFileLimit >> 20) + " MiB read");
        std::ifstream in(path, std::ios::binary);
        std::string document(std::size_t(info.st_size), '\0');
        // Asks for exactly the size that stat gave, so a file that has shrunk since then fails
        // here and is not parsed half filled.
        if (!in || !in.read(document.data(), std::streamsize(document.size())))
            return refuse(version, path + ": cannot be read");
        auto library = std::make_shared<ITunesLibrary>();
        std::string error;
        if (!parseITunesLibraryXml(document, *library, error))
            return refuse(version, path + ": " + error);
        std::lock_guard lock(m_mutex);
        m_cached = library;
        m_cachedVersion = version;
        return library;
    }

private:
    std::shared_ptr<const ITunesLibrary> refuse(const FileVersion& version, const std::string& why)
    {
        // Drops the cached library, so a file that went bad is not answered with its old content.
        // The report runs while the mutex is held, so it must not call back into this reader's
        // open(). An empty m_reported differs from every version, which lets the first refusal
        // through.
        std::lock_guard lock(m_mutex);
        m_cached.reset();
        if (m_reported != version && m_report)
            m_report("iTunes library file refused: " + why);
        m_reported = version;
        return nullptr;
    }

    // Called without the mutex held, so it must bear being called from several threads at once.
    std::function<std::string()> m_path;
    std::function<void(const std::string&)> m_report;
    std::mutex m_mutex;
    std::shared_ptr<const ITunesLibrary> m_cached;
    FileVersion m_cachedVersion;
    std::optional<FileVersion> m_reported;
};

}  // namespace

std::optional<std::vector<std::int64_t>> ITunesLibraryReader::playlistItemIds(std::int64_t playlistPersistentId)
{
    // open() is virtual, so this one search serves both readers. The local pointer keeps the
    // library alive during the loop, and the ids are returned as a copy. An empty playlist gives
    // an empty list, an unknown id gives none.
    const auto library = open();
    if (!library)
        return std::nullopt;
    for (const auto& playlist : library->playlists)
        if (playlist.persistentId == playlistPersistentId)
            return playlist.itemPersistentIds;
    return std::nullopt;
}

std::shared_ptr<ITunesLibraryReader> unavailableITunesLibrary()
{
    static const auto reader = std::make_shared<UnavailableITunesLibrary>();
    return reader;
}

bool parseITunesLibraryXml(const std::string& document, ITunesLibrary& library, std::string& error)
{
    XmlReadLimits limits;
    limits.maxBytes = kITunesLibraryFileLimit;
    limits.refuseEntities = true;
    // Names and paths keep their leading and trailing spaces, which belong to the data.
    limits.trimText = false;
    XmlElement root;
    if (!parseXmlTree(document, limits, root, error))
        return false;
    const XmlElement* top = root.localName == "plist" ? dictChild(root) : nullptr;
    if (!top) {
        error = "not a property list";
        return false;
    }
    const PlistDict topDict(*top);
    const XmlElement* tracks = topDict.value("Tracks");
    if (!tracks || tracks->localName != "dict") {
        error = "no \"Tracks\" dictionary";
        return false;
    }
    // Cleared once the structure has been checked, so the caller's library is untouched whenever
    // false is returned.
    library = ITunesLibrary();
    library.musicFolder = topDict.text("Music Folder");
    std::unordered_map<std::int64_t, std::int64_t> byTrackId;
    // The same key and value pairing as in PlistDict, but the keys are passed over because
    // mediaItemOf reads "Track ID" from inside the value.
    for (std::size_t i = 0; i + 1 < tracks->children.size(); i += 2) {
        const XmlElement& value = tracks->children[i + 1];
        if (value.localName != "dict")
            continue;
        if (auto item = mediaItemOf(PlistDict(value))) {
            // Should two items share a track number, emplace keeps the first for playlists, though
            // both enter the item list.
            byTrackId.emplace(item->trackId, item->persistentId);
            library.items.push_back(std::move(*item));
        }
    }
    // Playlists are optional: without the array the list stays empty and the parse still succeeds.
    if (const auto* playlists = topDict.value("Playlists"); playlists && playlists->localName == "array")
        for (const auto& entry : playlists->children)
            if (entry.localName == "dict")
                library.playlists.push_back(playlistOf(PlistDict(entry), byTrackId));
    return true;
}

std::shared_ptr<ITunesLibraryReader> xmlITunesLibrary(std::function<std::string()> path,
                                                      std::function<void(const std::string&)> report)
{
    return std::make_shared<XmlITunesLibrary>(std::move(path), std::move(report));
}

}  // namespace Corvelane::Platform
