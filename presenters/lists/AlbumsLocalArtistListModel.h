#pragma once
// The library albums of one artist, as a grid section of the artist's page. The artist is read
// when the model is made (a section naming no artist gets no model); the listener the first
// load registers is removed by close, once. Main thread.

#include "library/artists/Artist.h"
#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace Corvelane::Data {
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

    // Stops following the library (once), then drops the view in the window.
    void close(bool saveState) override;
    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return true; }
    bool isComplete() const override { return true; }
    // Follows the library from the first load on, except for a one-off remote request.
    void startLoading() override;
    // Its albums are not fetched yet: every load ends as a failed one, with no tiles.
    void fetchItems(std::function<void(bool)> done) override { done(false); }
    void fetchItemTracks(std::size_t index, TracksAnswer answer) override;
    // A change set while the grid is listening; the grid's own reload rules come with its fetch.
    void libraryChanged(const Data::DbChangeSet&) {}

    bool listenerRegistered() const { return m_changeListener.has_value(); }

    const Data::Artist artist;
    const bool option;

private:
    std::shared_ptr<Data::LibraryDatabase> m_database;
    std::optional<std::uint64_t> m_changeListener;
};

}  // namespace Corvelane::Controller
