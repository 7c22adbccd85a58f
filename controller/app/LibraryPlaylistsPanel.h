#pragma once
// The playlists panel while no window shows one: new playlists go straight into the library,
// where the remote clients and the next window find them; there is no tree or docking to
// follow.

#include "controller/app/PresenterPorts.h"

#include <memory>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Controller {

class LibraryPlaylistsPanel final : public PlaylistsPanelPresenter {
public:
    explicit LibraryPlaylistsPanel(std::weak_ptr<Data::LibraryDatabase> database) : m_database(std::move(database)) {}

    void setDockedState(std::int64_t) override {}
    // A top-level playlist of `kind`; an empty name takes the kind's default title. A
    // failure is logged. Main thread (waits for the database thread).
    void createPlaylist(int kind, const std::string& name, bool immediate) override;
    void buildPlaylistsTree() override {}

private:
    std::weak_ptr<Data::LibraryDatabase> m_database;
};

}  // namespace Corvelane::Controller
