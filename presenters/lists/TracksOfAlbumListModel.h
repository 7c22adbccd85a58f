// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table of tracks under the header of an album page: a library album (also seen inside a
// playlist), a streaming service's album, the streams of a radio or the episodes of a podcast,
// 20 at a time. Main thread; answers of the database, the services and the directory are
// applied there.

#include "controller/app/PlayableSources.h"
#include "library/albums/Album.h"
#include "library/playlists/Playlist.h"
#include "presenters/lists/DirectoryTracks.h"
#include "presenters/lists/TracksListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {
struct DbChangeSet;
class LibraryPreferences;
struct StackSection;
}  // namespace Corvelane::Data

namespace Corvelane::Streaming {
class StreamingServiceClient;
}

namespace Corvelane::Controller {

class TracksOfAlbumListModel final : public TracksListModel {
public:
    static constexpr int kContentKind = 35;
    static constexpr int kListType = 8;
    static constexpr std::size_t kEpisodesPerPage = 20;

    using ClientLookup = std::function<std::shared_ptr<Streaming::StreamingServiceClient>()>;
    // The radio and podcast directory, as the list asks it; answers may come on any thread.
    using Directory = DirectoryTracks;

    TracksOfAlbumListModel(AppController* appController, ListModelMode mode,
                           std::shared_ptr<Data::LibraryDatabase> database,
                           std::shared_ptr<Data::LibraryPreferences> preferences, Data::Album album,
                           std::optional<Data::Playlist> playlist);
    ~TracksOfAlbumListModel() override;

    // The model of a section of kind 35 ("otherStringId" names the object source): a library
    // album by its id (its "stringId" a playlist id, or empty), a streaming album by its
    // service and id, a radio or podcast by its id. None for any other source, a streaming
    // album without service, or an album that is not in the library. Main thread.
    static std::shared_ptr<TracksOfAlbumListModel> fromSection(AppController* appController, ListModelMode mode,
                                                               const Data::StackSection& section,
                                                               std::shared_ptr<Data::LibraryDatabase> database,
                                                               std::shared_ptr<Data::LibraryPreferences> preferences);

    void close(bool saveState) override;
    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return album.objectSource == Data::ObjectSource::library; }
    bool isComplete() const override { return true; }
    double viewHeight() const override { return -1.0; }
    bool canCut() const override { return playlist.has_value(); }
    bool canDelete() const override { return playlist.has_value(); }
    // Inside a plain playlist the entries go (one undo entry restores the list); inside any
    // other playlist the tracks leave the library, after the confirmation.
    void deleteSelection(bool isCut) override;
    // Follows the library in the window and for remote clients with events.
    void prepare() override;
    int tableKind() const override { return kListType; }
    void fetchTracks(std::function<void(bool)> done) override;
    // The next 20 episodes of a podcast; nothing to fetch for any other album.
    void fetchMoreTracks(std::function<void(bool)> done) override;
    // A podcast's page beyond the loaded episodes fetches the next ones first.
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;
    // A podcast pages through all its episodes; any other album holds all its rows, its disc
    // and work rows counted.
    std::size_t pageTotalItems() const override;
    std::vector<int> availableColumns() const override;
    std::vector<int> defaultColumns() const override;
    std::string readColumnsPreference() const override;
    void writeColumnsPreference(const std::string& layout) override;
    // The column layout's preference name; empty for a streaming album without service.
    std::string columnsPreferenceName() const;
    void libraryChanged(const Data::DbChangeSet& changes);

    Data::Album album;
    std::optional<Data::Playlist> playlist;
    // The playlist position of each loaded track, in track order (inside a playlist only).
    std::optional<std::vector<std::int64_t>> playlistPositions;
    bool firstLoadPending = true;
    bool tracksReloadNeeded = false;
    std::uint64_t nextEpisodeOffset = 0;
    ClientLookup client;
    Directory directory;
    // The mounted locations and signed-in services, asked before the playable flags are set.
    std::function<PlayableSources()> playableSources;
    // A change to this album's row alone: the page header is drawn again.
    std::function<void()> refreshPageHeader;

protected:
    void m_rowsRemoved(const std::vector<std::size_t>& removed) override { m_dropRemovedRows(playlistPositions, removed); }

private:
    void m_loadLibrary(std::function<void(bool)> done);
    void m_publishInfoLine();
    void m_setPlayable();
    std::vector<std::size_t> m_selectedTrackIndexes() const;

    std::shared_ptr<Data::LibraryDatabase> m_database;
    std::shared_ptr<Data::LibraryPreferences> m_preferences;
    std::optional<std::uint64_t> m_changeListener;
    // Bumped by each fresh fetch: a late answer of an older one is dropped.
    std::uint64_t m_generation = 0;
};

}  // namespace Corvelane::Controller
