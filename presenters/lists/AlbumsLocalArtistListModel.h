// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library albums of one artist, as a grid section of the artist's page. The artist is read
// when the model is made (a section naming no artist gets no model); the listener the first
// load registers is removed by close, once. Main thread.

#include "library/artists/Artist.h"
#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Corvelane::Data {
struct NavItem;
class LibraryDatabase;
struct DbChangeSet;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

class AlbumsLocalArtistListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 12;

    // Throws when the library has no artist of that id.
    AlbumsLocalArtistListModel(AppController* appController, ListModelMode mode,
                               std::shared_ptr<Data::LibraryDatabase> database, std::int64_t artistId, bool option);
    // Stops following the library, whether or not the model was closed first.
    ~AlbumsLocalArtistListModel() override;

    // Stops following the library (once), then drops the view in the window.
    void close(bool saveState) override;
    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    bool isComplete() const override { return true; }
    // Follows the library from the first load on, except for a one-off remote request.
    void startLoading() override;
    // The composer view: the albums the artist is album composer of, then the other albums
    // with tracks the artist composed, as one grid. The performer view: the artist's own
    // albums, then the albums the artist takes part in, in two sections ("ArtistAlbumsAlbums",
    // "ArtistAlbumsAppearing") when there are appearances. Read on the database thread, applied
    // on the main queue; `done` is answered once, true for every fetch that was applied.
    void fetchItems(std::function<void(bool)> done) override;
    // The whole list comes in one fetch.
    void fetchNextPage(std::function<void(bool)> done) override { done(true); }
    // The album's library tracks, on the main queue.
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;
    // `start` false plays the whole artist (in the grid's order, without its sections) as one
    // undoable queue change; true plays the tile's album. Refused for a queue that mirrors
    // another player.
    bool playFrom(std::size_t index, bool start) override;
    // Opens the tile's album page, as a child of the artist's page. Any thread: the tile is
    // read on the main queue.
    void openItem(std::size_t index) override;
    // A new album of this artist, or a change of a shown one, reloads the grid; a change of
    // the playlists rebuilds the more menu.
    void libraryChanged(const Data::DbChangeSet& changes);

    bool listenerRegistered() const { return m_changeListener.has_value(); }

    const Data::Artist artist;
    const bool option;
    // Where an opened tile goes; the factory wires it to the window's navigation.
    std::function<void(const Data::NavItem&)> navigate = [](const Data::NavItem&) {};

private:
    std::shared_ptr<Data::LibraryDatabase> m_database;
    std::optional<std::uint64_t> m_changeListener;
};

}  // namespace Corvelane::Controller
