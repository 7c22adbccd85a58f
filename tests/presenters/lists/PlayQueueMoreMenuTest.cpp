// The play-queue page's more-menu: the library's plain playlists to add the selected
// tracks to, beside the playlists panel only.

#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "controller/app/PresenterPorts.h"
#include "controller/app/Services.h"
#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/tracks/Track.h"
#include "platform/sqlite/SqliteConnection.h"
#include "presenters/lists/TracksPlayQueueListModel.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {
// A panel that exists but has no window: the menu needs only to know there is one.
class NoPanelWindow final : public Corvelane::Controller::PlaylistsPanelPresenter {
public:
    void setDockedState(std::int64_t) override {}
    void createPlaylist(int, const std::string&, bool) override {}
    void buildPlaylistsTree() override {}
};
}  // namespace

TEST(PlayQueueListModel, TheMoreMenuAddsTheSelectionToAPlainLibraryPlaylist)
{
    Testing::TempDir dir;
    Data::LibraryDatabase database((dir.path() / "library.db").string());
    database.createSchema();
    database.registerSqlFunctions();
    database.ensureSqlFunctions();
    std::vector<Data::Track> library;
    for (const char* title : {"One", "Two", "Three"}) {
        Data::Track track(&database);
        track.title = title;
        track.locationRelPath = std::string(title) + ".flac";
        ASSERT_TRUE(track.saveSync());
        library.push_back(track);
    }
    auto exec = [&](const std::string& sql) {
        return database.runSync([&] {
            database.connection().exec(sql);
            return database.connection().lastInsertRowid();
        });
    };
    const std::int64_t folder = exec("INSERT INTO playlists (title, type) VALUES ('Folder', 2)");
    const std::int64_t child =
        exec("INSERT INTO playlists (title, type, parent_id) VALUES ('Child', 0, " + std::to_string(folder) + ")");
    exec("INSERT INTO playlists (title, type) VALUES ('Empty folder', 2)");
    exec("INSERT INTO playlists (title, type) VALUES ('Rules', 1)");
    const std::int64_t plain = exec("INSERT INTO playlists (title, type) VALUES ('Plain', 0)");

    auto controller = AppController::create(nullptr, nullptr);
    auto queue = LocalPlayQueue::create(&database, controller->undoStack.get(), nullptr, ShuffleSource::seeded(3));
    queue->setTracks(library, 0, false, std::nullopt);
    auto model = std::make_shared<TracksPlayQueueListModel>(controller.get(), ListModelMode::RemoteClient, &database,
                                                            queue, nullptr);
    model->reload(false);

    // Without a playlists panel there is no menu to build.
    model->buildMoreMenu();
    EXPECT_TRUE(model->moreMenu.empty());

    controller->services = std::make_unique<Services>();
    controller->services->playlistsPanel = std::make_shared<NoPanelWindow>();
    model->buildMoreMenu();
    ASSERT_EQ(model->moreMenu.size(), 1u);
    const MenuItem& add = model->moreMenu[0];
    EXPECT_EQ(add.title, Util::localizedString("MoreMenuAddToPlaylist"));
    EXPECT_FALSE(add.action);
    // Rule playlists and folders without a plain playlist are left out.
    ASSERT_EQ(add.children.size(), 2u);
    EXPECT_EQ(add.children[0].title, "Folder");
    ASSERT_EQ(add.children[0].children.size(), 1u);
    EXPECT_EQ(add.children[0].children[0].title, "Child");
    EXPECT_EQ(add.children[1].title, "Plain");

    auto idsOf = [&](std::int64_t playlistId) {
        std::vector<std::int64_t> ids;
        for (const auto& entry : Data::Playlist(&database, playlistId).trackEntries()) ids.push_back(entry.trackId);
        return ids;
    };
    model->setSelectedIndexes({0, 2});
    add.children[1].action();
    EXPECT_EQ(idsOf(plain), (std::vector<std::int64_t>{*library[0].track_id, *library[2].track_id}));
    EXPECT_TRUE(idsOf(child).empty());
    EXPECT_EQ(controller->undoStack->undoName(),
              Util::fillPlaceholders(Util::localizedString("AddTracksToPlaylistUndo"), {"Plain"}));
    controller->undoStack->undo();
    EXPECT_TRUE(idsOf(plain).empty());

    // Nothing selected: nothing added, no undo entry.
    model->setSelectedIndexes({});
    add.children[0].children[0].action();
    EXPECT_TRUE(idsOf(child).empty());
    EXPECT_FALSE(controller->undoStack->canUndo());

    // With no plain playlist at all the item is left out.
    exec("DELETE FROM playlists WHERE type = 0");
    model->buildMoreMenu();
    EXPECT_TRUE(model->moreMenu.empty());
}
