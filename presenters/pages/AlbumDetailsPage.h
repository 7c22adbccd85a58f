// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page of one album: a library album, a streaming service's album, an internet radio or a
// podcast. A library album is also looked up in the reference streaming service; the match
// fills the header's gaps, the play-in-streaming button and the similar-albums section.

#include "controller/actions/FavoriteAnswers.h"
#include "controller/lists/MenuItem.h"
#include "library/albums/Album.h"
#include "library/tags/TrackFileInfo.h"
#include "presenters/pages/StackPage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

class ContentStackPresenter;
class PlayQueue;

// The header's high-resolution badge: more than 20 bits or more than 48 kHz.
bool albumHeaderIsHiRes(std::uint32_t bitdepth, std::uint32_t sampleRate);

// The booklet address a service's album may give: http and https only, else empty.
std::string serviceBookletAddress(const std::string& leafletBookmark);

// The sections of an album page, in display order, for its album (library or catalogue), the
// catalogue match of a library album, and the service searched. Any thread.
std::vector<Data::StackSection> albumDetailsSections(Data::ObjectSource source, Data::Album* localAlbum,
                                                     const std::string& itemStringId,
                                                     Data::Album* streamingAlbum, Streaming::Service streamingService);

// How a radio or podcast page reaches the directory; each answer may come on any thread.
// Empty members: the registry's directory client.
struct AlbumPageDirectory {
    // (radio id, answer (ok, the radio as an album record, related stations listed, podcasts listed)).
    std::function<void(std::uint64_t, std::function<void(bool, Data::Album, bool, bool)>)> radio;
    // (podcast id, answer (ok, the podcast as an album record)); the first page of episodes.
    std::function<void(std::uint64_t, std::function<void(bool, Data::Album)>)> podcast;
};

// A radio's label line: its location and language joined by " - ", or whichever is given.
std::string radioLabelLine(const std::string& location, const std::string& language);

class AlbumDetailsPage : public StackPage, public FavoritePage {
public:
    // A library (or file) album already loaded, with the stringId its tracks section keeps.
    AlbumDetailsPage(Data::Album album, std::string itemStringId, Data::ObjectSource source);
    // A streaming album by its service and identifier.
    AlbumDetailsPage(Streaming::Service service, const std::string& streamingId);
    // A radio (3) or podcast (4) by its directory identifier.
    AlbumDetailsPage(Data::ObjectSource source, std::uint64_t itemId);
    ~AlbumDetailsPage() override;

    Data::NavViewType viewType() const override { return Data::NavViewType::albumDetails; }
    PageHeaderType headerType() const override { return PageHeaderType::album; }
    // Fills the header and the sections; `completion` runs once, on the main thread, also
    // when the album could not be fetched. Main thread; the page must be held by a shared_ptr.
    void buildSections(std::function<void()> completion) override;
    // A library album's favourite date, or the service's, the directory's radio or podcast
    // favourites. Remote clients hear of it: for a library album whatever the outcome, else
    // on success. A fileTemp album or a streaming album without its client answers false.
    void setFavorite(bool favorite, std::function<void(bool)> done) override;
    void setFavoriteFlag(bool favorite) override { isFavorite = favorite; }
    // Replaces the local play queue by the tracks of the streaming album (a streaming page's
    // album or a library page's match), under one undo entry; a failed or empty answer, an
    // album without service or client, and a mirrored queue leave the queue alone. Main thread.
    void playStreaming() override;
    // "MoreMenuPlayNext", "MoreMenuAddToPlayQueue" and the playlists to add to (a streaming
    // page also its service's), each acting on the track list; refills `moreMenu` and tells
    // `moreMenuChanged`. Album pages only: radios and podcasts have no menu.
    void rebuildMoreMenu();
    // The album (library or streaming) in the metadata panel; none: no selection.
    void showInMetadataPanel() override;
    // A library album's rating, written into the tags of every file that takes it (the others
    // are left as they were) and then into the album row, under one undo entry that puts the
    // written files and the row back. False, with no undo entry, when no file was written.
    bool setRating(std::optional<std::int32_t> value) override;
    // A library album's new front cover (empty bytes: none), written into the files that take
    // it, then kept as the album's picture at 600 px; pictures nothing refers to any more are
    // removed. Its undo puts back the files and the former picture, whose bytes are taken
    // before the clean-up. False, with no undo entry, when no file was written.
    bool setNewCoverArt(const std::vector<std::uint8_t>& image);

    // What a library album's header shows beyond the album row: its track count and length
    // and the address of its front cover (none: not found); the album's composer and artists
    // are read into its caches on the way. All in one database task.
    struct LibraryHeaderFacts {
        std::int32_t trackCount = 0;
        double seconds = 0.0;
        std::optional<std::string> coverUrl;
        // What each track credits, for the page's credits.
        std::vector<TrackCredits> trackCredits;
        // The album's tracks, in id order.
        std::vector<std::int64_t> trackIds;
    };
    // Any thread; on the database thread nothing is handed over.
    static LibraryHeaderFacts readLibraryHeaderFacts(Data::Album& album);

    Data::ObjectSource objectSource = Data::ObjectSource::library;
    // Read with the album when the page was made, in the same database task; the first build
    // takes them instead of asking again, later builds read anew.
    std::optional<LibraryHeaderFacts> prefetchedHeaderFacts;
    std::vector<MenuItem> moreMenu;
    std::function<void()> moreMenuChanged;
    std::optional<Data::Album> localAlbum;
    std::string itemStringId;
    Streaming::Service streamingService = Streaming::Service::Qobuz;
    // A streaming page's album (a placeholder until fetched); a library page's match.
    std::optional<Data::Album> streamingAlbum;
    std::uint64_t itemId = 0;
    AlbumPageDirectory directory;
    // The play queue playStreaming fills; empty: the playback controller's.
    std::function<std::shared_ptr<PlayQueue>()> playQueue;

private:
    void m_loadLibrary(std::function<void()> completion);
    void m_loadStreaming(std::function<void()> completion);
    void m_loadDirectoryItem(std::function<void()> completion);
    void m_fillDirectoryHeader(const Data::Album& record);
    void m_buildAlbumSections(std::function<void()> completion);
    // The header from the album (and its match), with a library album's facts. Main thread.
    void m_fillHeader(const std::optional<LibraryHeaderFacts>& libraryFacts);
    void m_fillLibraryHeader();
    void m_fillStreamingHeader();
    void m_listenToLibrary();
    // The album row changed: the same album (its rating, a tag) updates the page where it
    // stands; another title, artists or set of tracks, or a row gone, builds the page again.
    void m_albumRowChanged();
    void m_refreshInPlace(const LibraryHeaderFacts& facts, ContentStackPresenter& presenter);
    // A track joined, left or changed somewhere in the library: the header counts the album's
    // tracks and their length again, and shows them where they differ. Main thread.
    void m_tracksChanged();
    // Writes `edit` into the album's files that take it and, in the same journalled save,
    // their rows' times and `store` (database thread) into the library: the files' records as
    // they were, none when no file took it or the library step failed (every file put back).
    std::vector<Tags::TrackFileInfo> m_writeAlbumFiles(const std::function<void(Tags::TrackFileInfo&)>& edit,
                                                       Tags::TagWriteScope scope, const std::function<bool()>& store);
    FavoriteAnswerServices m_favoriteServices() const;

    // The tracks the page was last filled with, in id order.
    std::vector<std::int64_t> m_shownTrackIds;
    // A count asked of the database thread and not yet taken: the changes that come meanwhile
    // are in it.
    bool m_recountPosted = false;
    std::optional<std::uint64_t> m_changeListenerId;
    Data::LibraryDatabase* m_listenedDatabase = nullptr;
};

}  // namespace Corvelane::Controller
