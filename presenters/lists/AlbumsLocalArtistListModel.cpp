#include "presenters/lists/AlbumsLocalArtistListModel.h"

#include "library/db/LibraryDatabase.h"
#include "library/tracks/Track.h"

namespace Corvelane::Controller {

AlbumsLocalArtistListModel::AlbumsLocalArtistListModel(AppController* appController, ListModelMode mode,
                                                       std::shared_ptr<Data::LibraryDatabase> database,
                                                       std::int64_t artistId, bool option)
    : VignettesListModel(appController, mode), artist(database.get(), artistId), option(option),
      m_database(std::move(database))
{
}

void AlbumsLocalArtistListModel::startLoading()
{
    if (mode != ListModelMode::RemoteRequest && !m_changeListener && m_database) {
        std::weak_ptr<ListModel> weak = weak_from_this();
        m_changeListener = m_database->addChangeListener([weak](const Data::DbChangeSet& changes) {
            if (auto self = weak.lock()) static_cast<AlbumsLocalArtistListModel&>(*self).libraryChanged(changes);
        });
    }
    VignettesListModel::startLoading();
}

void AlbumsLocalArtistListModel::fetchItemTracks(std::size_t, TracksAnswer answer)
{
    answer({});
}

void AlbumsLocalArtistListModel::close(bool)
{
    if (m_changeListener && m_database) m_database->removeChangeListener(*m_changeListener);
    m_changeListener.reset();
    if (mode == ListModelMode::App) destroyView();
}

}  // namespace Corvelane::Controller
