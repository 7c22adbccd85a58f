// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page of one artist: a library artist, matched by name with the reference streaming
// service's catalogue, or an artist of one streaming service. The header shows the name, a
// picture, life dates and a biography (read online for library artists with a MusicBrainz
// id) and the similar artists; up to six sections list the artist's albums, tracks and
// playlists. Main thread; every answer from a client is moved to the main queue first.

#include "controller/lists/MenuItem.h"
#include "library/artists/Artist.h"
#include "presenters/pages/StackPage.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
class LibraryDatabase;
struct DbChangeSet;
}  // namespace Corvelane::Data

namespace Corvelane::Online {
struct ArtistMetadata;
}

namespace Corvelane::Controller {

// Whether a catalogue name has the query's words: as many words, each query word's sort key
// among the name's (order and repetitions not compared). Words are runs of characters other
// than white space. Main thread (reads the library's collator).
bool artistNameMatches(const Data::LibraryDatabase* database, const std::string& query, const std::string& name);

// Where the biography is read: the metadata service's base address (nothing is asked while
// it is empty) and the Wikidata address; both are preferences.
struct ArtistOnlineAddresses {
    std::string metadataService;
    std::string wikidata = "https://www.wikidata.org";
};

class ArtistDetailsPage : public StackPage {
public:
    // A streaming artist: a blank record of that id until the service answers.
    ArtistDetailsPage(Streaming::Service service, std::int64_t streamingId);
    // A library artist; throws when the library has no artist of that id.
    ArtistDetailsPage(Data::LibraryDatabase* database, std::int64_t artistId, bool asComposer);
    ~ArtistDetailsPage() override;

    Data::NavViewType viewType() const override { return Data::NavViewType::artistDetails; }
    PageHeaderType headerType() const override { return PageHeaderType::artist; }
    // The page offers "scroll to playing"; the command is enabled while its first section
    // holds the playing item.
    bool canScrollToPlaying() const { return true; }
    // When the page becomes the current one: the metadata panel shows the library artist,
    // else the streaming artist, else its no-selection view, each after the panel's question
    // about unsaved edits. Nothing without an application controller or panel. Main thread.
    void showInMetadataPanel() override;
    // Completes the artist, then fills the header and the sections and calls `completion`
    // once (never when the page went first).
    void buildSections(std::function<void()> completion) override;

    // The favourite button: a library artist is marked in the library, a streaming artist's
    // state on its service is turned over (whatever `favorite` asks). `done` learns once, on
    // the main queue, whether something changed; a change tells remote clients, a refusal of
    // the service also shows "ErrorSettingArtistFavorite".
    void setFavorite(bool favorite, std::function<void(bool)> done) override;

    // Refills `moreMenu` and tells `moreMenuChanged`.
    virtual void rebuildMoreMenu();
    void onLibraryChanged(const Data::DbChangeSet& changes);
    bool listensToLibrary() const { return m_changeListener.has_value(); }
    // The answer of one step of the biography lookup `info` (0 the metadata service, 1
    // Wikidata, 2 Wikipedia), on the main queue; the answers of a lookup that is no longer
    // the page's own are dropped.
    void onBiographyStep(const std::shared_ptr<Online::ArtistMetadata>& info, int step, bool ok);
    const std::shared_ptr<Online::ArtistMetadata>& onlineInfo() const { return m_onlineInfo; }

    const bool localMode;
    std::optional<Data::Artist> localArtist;
    const bool asComposer = false;
    Streaming::Service streamingService = Streaming::Service::Qobuz;
    std::optional<Data::Artist> streamingArtist;
    std::vector<Data::Artist> streamingCandidates;
    ArtistOnlineAddresses onlineAddresses;
    // Offline: nothing is asked on the web; the stored biography is shown at once.
    bool offline = false;
    std::vector<MenuItem> moreMenu;
    std::function<void()> moreMenuChanged;
    // Header parts (biography, similar artists) finished since the last load.
    std::atomic<int> headerPartsDone{0};

private:
    void m_loadArtistDetails(bool exactName, std::function<void()> done);
    void m_onSearchResult(bool exactName, const std::string& query, std::vector<Data::Artist> artists,
                          std::function<void()> done);
    void m_buildStacks(std::function<void()> done);
    void m_startBiography();
    void m_appendStoredBiography(bool libraryFirst);
    void m_headerPartDone();
    void m_notify(bool full);
    void m_favoritesChanged();
    std::shared_ptr<Data::LibraryDatabase> m_libraryDatabase() const;

    std::optional<std::uint64_t> m_changeListener;
    std::shared_ptr<Data::LibraryDatabase> m_listenedDatabase;
    // The biography lookup of the last build; answers of an older one are dropped.
    std::shared_ptr<Online::ArtistMetadata> m_onlineInfo;
};

}  // namespace Corvelane::Controller
