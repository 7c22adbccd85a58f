// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A playlist of the library: the fields and row operations the picture resolver needs
// (identity, kind, own picture, album covers).

#include "foundation/records/StreamingService.h"
#include "library/predicates/FilterBrowserCriterion.h"
#include "library/predicates/Predicate.h"
#include "library/db/DbChangeSet.h"
#include "library/sorting/TrackSortDescriptor.h"
#include "library/tracks/TrackListEntry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;
class PictureSource;
class Track;

// One row of a manual playlist: which track stands at which position.
struct PlaylistEntry {
    std::int64_t trackId = 0;
    double totalTime = 0.0;
    std::int64_t position = 0;
};

struct PlaylistTrackMembership {
    std::int64_t playlistId = 0;
    std::int64_t trackId = 0;
    std::int32_t position = 0;
    bool operator==(const PlaylistTrackMembership&) const = default;
};

// Stored in the playlists table: never renumber. 5 to 9 are unused.
enum class PlaylistType : std::int32_t {
    normal = 0,
    smart = 1,
    folder = 2,
    streamingNormal = 3,
    streamingShared = 4,
    sourceGroup = 10,
    iTunesRoot = 11,
    iTunesFolder = 12,
    iTunesNormal = 13,
    playingQueue = 14,
    localLibrary = 15,
    localFavorites = 16,
    localNavigation = 17,
    history = 18,
    radio = 19,
    localHires = 20,
    localMqa = 21,
    localDsd = 22,
    localRecentlyAdded = 23,
    localCdQuality = 24,
};

// The names of the types, as the JSON forms write them; "normal" for a value without one.
const char* playlistTypeName(PlaylistType type);
// The type whose name is exactly `name` (case-sensitive); empty for any other text.
std::optional<PlaylistType> playlistTypeFromName(std::string_view name);

// The rule-based views of the library the sidebar lists; other values read as hires.
enum class LocalSpecialPlaylistKind : std::int32_t { hires = 0, mqa = 1, dsd = 2, recentlyAdded = 3, cdQuality = 4 };

// What the playlists outline shows of one library row.
struct PlaylistOutlineRow {
    std::int64_t playlistId = 0;
    std::optional<std::int64_t> parentId;
    std::string title;
    PlaylistType type = PlaylistType::normal;
};

// What Playlist::trackEntriesChange tells of a rule's list, for the files of a folder as
// Track::folderTrackEntries lists them. Any thread (waits; inline in a database task).
std::optional<TrackEntriesChange> folderTrackEntriesChange(
    LibraryDatabase& database, const std::string& deviceUuid, const std::string& folder,
    const std::vector<TrackSortDescriptor>& sortDescriptors, bool includeSubfolders, std::size_t kept,
    const std::function<std::int64_t(std::size_t)>& keptId, const std::function<std::string_view(std::size_t)>& keptText,
    const std::vector<std::pair<int, DbChange>>& written);

class Playlist {
public:
    explicit Playlist(LibraryDatabase* database = nullptr) : database(database) {}
    // Copied, moved and destroyed in PlaylistRecord.cpp, as Track is: fewer copies of the same code.
    Playlist(const Playlist& other);
    Playlist(Playlist&& other) noexcept;
    Playlist& operator=(const Playlist& other);
    Playlist& operator=(Playlist&& other) noexcept;
    ~Playlist();
    // Library playlist `playlistId`; throws "Unable to load playlist" without such a row.
    // Any thread (waits for the database thread).
    Playlist(LibraryDatabase* database, std::int64_t playlistId);
    // A streaming playlist known by its service and catalogue id, not stored in the library.
    Playlist(Streaming::Service service, std::string streamingId);
    Playlist(LibraryDatabase* database, Streaming::Service service, std::string streamingId);

    // Reads row `id` (not necessarily this record's own) into the record; false, leaving it
    // unchanged, without such a row and for streaming records. Any thread (waits).
    bool reload(std::int64_t id);
    // Updates the row, or inserts it (writing the optional columns only when they hold
    // something) and sets playlistId. False for streaming records and failed statements.
    // Any thread (waits).
    bool save();
    // Sets the record's view type and first row on show and keeps them for its row without
    // waiting: written behind the tasks waiting, those two columns alone, every read of the
    // row seeing them meanwhile, and written before the library closes (see
    // LibraryDatabase::keepListPlace). For a list's place when its page is left, which the
    // page opened next must not wait for. False, the row unchanged, for streaming and unsaved
    // records and after close. Any thread.
    bool keepPlace(std::int32_t placeViewType, std::int32_t firstRow);
    // Removes the row and everything below it in one savepoint: all of it goes, or none.
    // Clears playlistId on success. False for streaming and unsaved records. Any thread (waits).
    bool remove();

    // Database thread: the direct children, ordered by title without regard to case (the
    // top-level playlists for a record without playlistId). False when the read failed.
    bool loadChildren(std::vector<Playlist>& out) const;
    // Database thread: the outline of every library row in one statement, grouped by folder
    // (the top level first), each folder's rows by title without regard to case and equal
    // titles by id. False when the read failed.
    static bool loadOutline(LibraryDatabase& database, std::vector<PlaylistOutlineRow>& out);
    // Database thread: every playlist at or below this one that is not a folder. The records
    // carry identity, type, view fields and rule only. False when the read failed.
    bool loadNonFolderDescendants(std::vector<Playlist>& out) const;
    // The folders at or below this one, each after the folders it holds. Any thread (waits).
    void descendants(std::vector<Playlist>& out) const;
    // Whether this playlist is `root` or lies anywhere below it. Any thread (waits).
    bool isInSubtreeOf(const Playlist& root) const;
    // Moves the playlists `ids` into this folder in one statement. Refused (false, nothing
    // moved) unless this record is a saved local folder and none of the ids is this folder
    // or one of the folders above it, so the tree never gets a loop. Any thread (waits).
    bool moveIntoFolder(const std::set<std::int64_t>& ids) const;

    // The special playlists, created the first time they are asked for. Lookup and creation
    // are one task, so two callers never make two rows; a read error is no missing row (the
    // record then has no playlistId). Any thread (waits).
    // `made` false: a missing library view is looked up without being made.
    static Playlist localLibrary(LibraryDatabase& database, int itemKind, bool made = true);
    static Playlist localFavorites(LibraryDatabase& database);
    // The rule-based views. The title, description and rule follow the current language and
    // the built-in rules on every call; the user's folder, picture and flags stay.
    static Playlist localSpecialPlaylists(LocalSpecialPlaylistKind kind, LibraryDatabase& database);
    // The built-in rule of a rule-based view, as compact JSON.
    static std::string specialPredicateText(LocalSpecialPlaylistKind kind);
    // Database thread: played tracks, most recent first, as (id, seconds); (count, seconds).
    static std::pair<std::int64_t, double> recentlyPlayed(LibraryDatabase& database, std::vector<PlaylistEntry>& entries);
    // Database thread: removes the history entries of tracks last played over a year ago,
    // in one savepoint (inside the caller's transaction when one is open). False on failure,
    // leaving the entries as they were.
    static bool pruneHistory(LibraryDatabase& database, std::int64_t historyId);

    // The library's play history, created when missing. Any thread (waits).
    static Playlist history(LibraryDatabase& database);
    // The entries of a manual playlist in position order; none for other kinds. Any thread.
    std::vector<PlaylistEntry> trackEntries() const;
    // Appends ids after the highest position (from 1 in an empty playlist) in one savepoint.
    // False, changing nothing, for streaming playlists, rule-based ones and kinds other than
    // normal and history; true for no ids. Any thread.
    bool appendTracks(const std::vector<std::int64_t>& trackIds) const;
    // Replaces the entries of a manual playlist by `trackIds` (an undo puts a former list
    // back this way). Same refusals as appendTracks. Any thread.
    bool replaceTracks(const std::vector<std::int64_t>& trackIds) const;
    // Inserts ids before stored position `position` (past the end: after the last row; at 0
    // or below: first), moving the later rows on. Plain playlists only. True for no ids.
    bool insertTracks(std::int32_t position, const std::vector<std::int64_t>& trackIds) const;
    // Deletes the rows at `positions` and numbers the rest from 0. Plain playlists only.
    bool removeTracks(const std::set<std::int64_t>& positions) const;
    // Database thread: numbers the rows of a playlist from 0 in their order, inside the
    // caller's transaction when one is open. False when an update failed.
    static bool compactPositions(LibraryDatabase& database, std::int64_t playlistId);
    // The playlists holding any of `trackIds`; absent when none does. Throws
    // std::runtime_error when the library could not be read, which is never "in no playlist".
    // Any thread (waits).
    static std::optional<std::set<std::int64_t>> playlistsContainingTracks(const std::set<std::int64_t>& trackIds,
                                                                          LibraryDatabase& database);
    // Every (playlist, track, position) row of `trackIds`, by track then position. Any thread.
    static std::vector<PlaylistTrackMembership> trackMemberships(const std::set<std::int64_t>& trackIds,
                                                                 LibraryDatabase& database);
    // The tracks without filter or sort (see the full form below). Any thread (waits).
    bool tracks(bool includeFolderChildren, std::vector<Track>& out) const;
    // Same service and catalogue id for streaming playlists, else the same library row.
    bool isSamePlaylist(const Playlist& other) const;

    // The same as reload, for a record given by reference. Any thread (waits).
    static bool load(Playlist& playlist, std::int64_t id);

    // The record as the remote describes it: one compact object appended to `writer`, which
    // may be in the middle of an array. A streaming record writes its service fields, a local
    // one its row fields (the optional ones only when set). Touches no database. Any thread.
    void toJson(JsonWriter& writer) const;

    // The front-cover image ids of at most six albums of the playlist, one per album.
    // Any thread (waits for the database thread).
    std::vector<std::int64_t> coverImageIds() const;

    // Lookups, folder queries and the streaming picture addresses. ---------------------
    // One page (`limit` from `offset`) of the plain, smart and folder playlists whose title
    // matches `text`, best first, into `ids`; returns how many match in all. Any thread.
    static std::int32_t searchFts(const std::string& text, LibraryDatabase& database, std::int64_t offset,
                                  std::int64_t limit, std::vector<std::int64_t>& ids);
    // The plain, smart and folder playlists titled exactly `title`; empty when there is none.
    // Any thread (waits).
    static std::optional<std::vector<Playlist>> findByTitle(const std::string& title, LibraryDatabase& database);
    // Appends the plain, smart and folder playlists holding a track of the artist, by title.
    // Any thread (waits).
    static void playlistsWithArtist(std::int64_t artistId, LibraryDatabase& database, std::vector<Playlist>& records);
    // The playlists holding library tracks of the device stored in folder `folder` or below
    // it (compared exactly, case included; "" is the whole device). Any thread (waits).
    static std::set<std::int64_t> playlistsWithTracksUnder(LibraryDatabase& database, const std::string& deviceId,
                                                           const std::string& folder);
    // The direct children by title; nothing for a streaming record. Any thread (waits).
    void children(std::vector<Playlist>& records) const;
    // The direct children of `parentId`, the top-level playlists without it. Any thread (waits).
    static void childrenOf(std::optional<std::int64_t> parentId, LibraryDatabase& database,
                           std::vector<Playlist>& records);
    // This playlist's id and those of every playlist below it that is not a folder. Any
    // thread (waits).
    std::set<std::int64_t> subtreePlaylistIds() const;
    // The picture addresses of a streaming playlist for `size` pixels, best first: the
    // service's own address when `source` builds one, else the stored list that suits the
    // size. None for library playlists. Any thread.
    std::vector<std::string> imageUrls(std::int32_t size, const PictureSource* source = nullptr) const;
    // Streaming playlists: the service's picture id and its pictures at three sizes.
    std::string streamingImageId;
    std::vector<std::string> smallImageUrls;
    std::vector<std::string> mediumImageUrls;
    std::vector<std::string> largeImageUrls;

    std::optional<std::int64_t> playlistId;
    std::string title = "New Playlist";
    PlaylistType type = PlaylistType::normal;
    std::string description;
    std::optional<std::int64_t> imageId;
    // The page layout as an item kind (1 tracks, 2 albums, 4 artists) and its scroll position.
    std::int32_t viewType = 1;
    std::int32_t viewScrollPosition = 0;
    // The rule of a smart or special playlist as compact JSON (what the predicate column
    // holds); absent for a playlist without one. Loading keeps only texts that read as a rule.
    std::optional<std::string> predicateText;
    std::vector<FilterBrowserCriterion> filterBrowser;
    bool isFilterBrowserExpanded = false;
    std::optional<std::int64_t> parentId;
    // Streaming playlists: the service, its id and the change token every edit passes on.
    std::optional<Streaming::Service> service;
    std::string streamingId;
    std::int64_t changeToken = 0;
    // Streaming playlists: who owns it on the service (a numeric id as decimal text) and the
    // name it shows. Like the other service fields, never stored in the library.
    std::string ownerId;
    std::string ownerName;
    // As the service reports them.
    int trackCount = 0;
    double totalDuration = 0.0;
    LibraryDatabase* database = nullptr;

    // --- tracks, entries and statistics with filter and sort (PlaylistTrackQueries.cpp, PlaylistStatistics.cpp) ---
    // A playlist with child rows reads, when `expandFolder` is set, as the union of the
    // playlists below it; else one with a rule reads through it over the library tracks, and
    // any other through its own rows by position. A track several artists (or rules) match
    // comes once. Without descriptors a folder lists its rules' tracks, then its plain
    // playlists' rows by position; with descriptors given (even none) it sorts the whole list
    // and keeps one of neighbouring copies of a track.
    using SortDescriptors = std::optional<std::vector<TrackSortDescriptor>>;
    // `out` is emptied first; `positions` (may be null) gets the stored position of each track
    // of a plain playlist and is reset for other kinds. False for an unsaved record without a
    // rule, a folder with no playlist below it, a sort key outside the column table, and a
    // failed read. A streaming record answers from streamingTracks. Any thread (waits).
    bool tracks(bool expandFolder, const std::optional<Predicate>& filter, const SortDescriptors& sortDescriptors,
                std::vector<Track>& out, std::optional<std::vector<std::int64_t>>* positions = nullptr) const;
    // The same list as light entries: id, duration and the readable text of the first sort
    // key. Leaves `out` untouched for a streaming record. Any thread (waits).
    // With `firstRows`, only the first that many of a rule's rows (the top of a long list,
    // shown before the rest is read); nothing for a plain playlist or a folder, whose rows are
    // merged or numbered as a whole.
    // With `entryRows`, a plain playlist's entries' rows (of its stored entries, one an entry
    // as `positions` gives their positions); emptied for any other list.
    void trackEntries(bool expandFolder, const std::optional<Predicate>& filter, const SortDescriptors& sortDescriptors,
                      std::vector<TrackListEntry>& out, std::optional<std::vector<std::int64_t>>* positions = nullptr,
                      std::size_t firstRows = 0, std::vector<std::int64_t>* entryRows = nullptr) const;
    // How the entries trackEntries gave for the same arguments change once `written` (the
    // rows committed since, as the library's journal gives them) are in: the written tracks'
    // entries read again and put in place by the list's order, the others left unread. None
    // when that cannot be told so: not a rule's list, no order, a write to something else
    // the list reads (its own record, a table its rule joins, a name its texts come from),
    // too many tracks written, a written track that ties with a neighbour on every key, or a
    // failed read. `keptId` and `keptText` give the id and the text of each of the `kept`
    // entries. Any thread (waits; inline in a database task).
    // A folder (with `expandFolder`) takes in the tracks written and the entries added to its
    // plain playlists while `keptSources` is still its sourcesText: the count and length then
    // come read again. Entries of any playlist let go or moved, and a rule reading other tables
    // than the tracks' with one of those written, read it again.
    std::optional<TrackEntriesChange> trackEntriesChange(
        bool expandFolder, const std::optional<Predicate>& filter, const std::vector<TrackSortDescriptor>& sortDescriptors,
        std::size_t kept, const std::function<std::int64_t(std::size_t)>& keptId,
        const std::function<std::string_view(std::size_t)>& keptText,
        const std::vector<std::pair<int, DbChange>>& written, std::string_view keptSources = {}) const;
    // What a folder's list is made of, as text: the rules of the smart playlists below it and
    // the plain ones' ids; another text is another list. Empty for any other record. Any thread
    // (waits; inline in a database task).
    std::string sourcesText() const;
    // The same for a plain playlist's entries in their stored order, without a filter: a
    // written track's entries keep their places and take its length again; its own entries
    // written (added, let go, moved) are read again by their rows and put in place by their
    // positions, which the change then gives with the entries' rows; other playlists' entries
    // and the library's other rows change nothing. None when the playlist is no plain one (or
    // became another), its entries were written and `keptPositions` or `keptRows` (the kept
    // entries' positions and rows, as trackEntries gave them) are not there, too many tracks
    // were written, two entries meet at a position, or a read failed. `keptTime` gives each
    // kept entry's length. Any thread (waits; inline in a database task).
    std::optional<TrackEntriesChange> plainTrackEntriesChange(
        std::size_t kept, const std::function<std::int64_t(std::size_t)>& keptId,
        const std::function<double(std::size_t)>& keptTime, const std::function<std::string_view(std::size_t)>& keptText,
        const std::vector<std::int64_t>* keptPositions, const std::vector<std::int64_t>* keptRows,
        const std::vector<std::pair<int, DbChange>>& written) const;
    // (tracks, seconds); a track standing twice in a plain playlist, or in two playlists of a
    // folder, counts each time. A streaming record answers from trackCount and totalDuration.
    // Any thread (waits).
    std::pair<std::int32_t, double> tracksCountAndDuration(bool expandFolder,
                                                           const std::optional<Predicate>& filter = std::nullopt) const;
    // The same figures for `entries`, which trackEntries read for the same `expandFolder` and
    // `filter` in the caller's database task: added up from them rather than read again,
    // except for a folder, whose entries hold a track once where its count counts it in each
    // playlist. Any thread (waits; inline in a database task).
    std::pair<std::int32_t, double> entriesCountAndDuration(bool expandFolder, const std::optional<Predicate>& filter,
                                                            const std::vector<TrackListEntry>& entries) const;
    // The figures of tracksCountAndDuration, handed to `answer` on the database thread (none
    // when they could not be read), read behind the work waiting there. The whole library's
    // figures without a filter are added up a few thousand tracks at a time, each slice queued
    // behind what was asked meanwhile, so that no other read waits for the whole pass (a
    // write between two slices starts it again). Returns at once. Any thread.
    void readTracksCountAndDurationBehind(
        bool expandFolder, std::optional<Predicate> filter,
        std::function<void(std::optional<std::pair<std::int32_t, double>>)> answer) const;
    // The distinct albums of the tracks (a folder read as one). Any thread (waits).
    std::int32_t albumsCount(const std::optional<Predicate>& filter = std::nullopt) const;
    // The most frequent genre names, most frequent first, at most `limit`. Any thread (waits).
    std::vector<std::string> genres(bool expandFolder, std::optional<std::uint64_t> limit) const;
    // Streaming playlists: the tracks and genres the service filled in (shared, never edited).
    std::shared_ptr<const std::vector<Track>> streamingTracks;
    std::vector<std::string> streamingGenres;
};

// (count, seconds) of the library tracks meeting `condition` (all of them without one), each
// track once however many of its artists match. Database thread.
std::pair<std::int32_t, double> libraryTracksMeeting(LibraryDatabase& database,
                                                     const std::optional<Predicate>& condition);

}  // namespace Corvelane::Data
