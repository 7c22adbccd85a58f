// SPDX-License-Identifier: GPL-3.0-or-later
// The service part of a track list's add-to-playlist menu: the user's playlists of the
// list's service from the playlists panel's tree (the selected one and shared ones left
// out), and the request that adds the selection's tracks of that service.

#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "controller/app/Services.h"
#include "foundation/strings/LocalizedString.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TestFile_presenters_lists_StreamingAddToPlaylistTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;

namespace {

// Answers on the calling thread: the playlist holds nothing yet, every addition is taken.
class RecordingPlaylistService final : public Streaming::UnavailableServiceClient {
public:
    RecordingPlaylistService() : UnavailableServiceClient(Service::Qobuz) {}
    bool isLoggedIn() const override { return true; }
    // The playlist lives on this call's stack, so the callback may use the pointer only until it
    // returns. The id is logged before the callback runs, so a request is on record even while its
    // answer is being handled.
    void getPlaylist(const std::string& playlistId, std::int64_t, std::int64_t, PlaylistCallback callback) override
    {
        asked.push_back(playlistId);
        Data::Playlist playlist;
        playlist.streamingId = playlistId;
        playlist.title = "Mine";
        callback(true, &playlist);
    }
    // Flattens one request into one string, so a test compares playlist, tracks and their order at
    // once: "p1" with q1 and q2 becomes "p1: q1 q2". A request with no tracks would still log
    // "p1:", which is how an empty log proves that nothing was sent.
    void addTracksToPlaylist(const std::string& playlistId, const std::vector<std::string>& trackIds,
                             std::optional<std::int64_t>, bool, PlaylistEditCallback callback) override
    {
        std::string sent = playlistId + ":";
        for (const auto& id : trackIds) sent += " " + id;
        added.push_back(sent);
        callback(true, std::nullopt);
    }

    std::vector<std::string> asked;
    std::vector<std::string> added;
};

// The least a track list needs to be constructed. Fetching reports success without touching the
// rows, so the ones SetUp pushes stay as they are.
class ServiceTracks final : public TracksListModel {
public:
    explicit ServiceTracks(AppController* app) : TracksListModel(app, ListModelMode::App, nullptr) {}
    int contentKind() const override { return 38; }
    bool isLocalContent() const override { return false; }
    void updatePlayingItem(std::optional<bool>) override {}
    void fetchTracks(std::function<void(bool)> done) override { done(true); }
};

// A track without a service becomes a library track, yet still carries its id in the same field,
// so it can't be told from a service track by an empty id.
Data::Track serviceTrack(std::optional<Service> service, const std::string& id)
{
    Data::Track track;
    track.type = service ? Data::TrackType::streamingTrack : Data::TrackType::libraryTrack;
    track.service = service;
    track.locationDevOrStreamingId = id;
    track.title = id;
    return track;
}

// The ref comes from the same function that builds the panel's selection in SetUp, so a node and
// the selection naming the same service and id are built alike.
Playlists::PlaylistTreeNode treeNode(Data::PlaylistType type, Service service, const std::string& id,
                                     const std::string& name)
{
    Playlists::PlaylistTreeNode node;
    node.ref = makeStreamingPlaylistRef(service, id);
    node.type = type;
    node.name = name;
    return node;
}

// Reads one level of the menu only; submenus are compared by calling it again on an entry's
// children.
std::vector<std::string> titles(const std::vector<MenuItem>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.title);
    return out;
}

class StreamingAddToPlaylist : public ::testing::Test {
protected:
    // The order matters: the preferences exist before the registry's setup takes them, and the
    // services before the registry and the panel are stored in them.
    void SetUp() override
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        Streaming::StreamingServiceRegistry::Setup setup;
        setup.preferences = controller->preferences;
        setup.makeClient = [this](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            if (service == Service::Qobuz) return catalogue;
            return std::make_shared<Streaming::UnavailableServiceClient>(service);
        };
        controller->services = std::make_unique<Services>();
        controller->services->streamingRegistry = Streaming::StreamingServiceRegistry::create(setup);
        panel = Playlists::PlaylistsPanelPresenter::create(*controller);
        controller->services->playlistsPanel = panel;

        Playlists::PlaylistTreeNode local;
        local.type = Data::PlaylistType::sourceGroup;
        local.name = "Library";
        panel->roots.push_back(local);
        auto qobuz = treeNode(Data::PlaylistType::sourceGroup, Service::Qobuz, "", "Qobuz");
        // Of these three only p1 can be offered at first: p2 is shared and p3 is the selection set
        // below.
        qobuz.children = {treeNode(Data::PlaylistType::streamingNormal, Service::Qobuz, "p1", "Mine"),
                          treeNode(Data::PlaylistType::streamingShared, Service::Qobuz, "p2", "Followed"),
                          treeNode(Data::PlaylistType::streamingNormal, Service::Qobuz, "p3", "Shown")};
        panel->roots.push_back(qobuz);
        // A playlist of the ordinary kind under another service, so only its service can keep it
        // out of the Qobuz menu.
        auto tidal = treeNode(Data::PlaylistType::sourceGroup, Service::TIDAL, "", "TIDAL");
        tidal.children = {treeNode(Data::PlaylistType::streamingNormal, Service::TIDAL, "x1", "Elsewhere")};
        panel->roots.push_back(tidal);
        panel->selection = makeStreamingPlaylistRef(Service::Qobuz, "p3");

        model = std::make_shared<ServiceTracks>(controller.get());
        model->service = Service::Qobuz;
        // The tests address these rows by index: 0 is q1, 1 is t1, 2 is the library track, 3 has
        // an empty id and 4 is q2.
        for (const auto& track : {serviceTrack(Service::Qobuz, "q1"), serviceTrack(Service::TIDAL, "t1"),
                                  serviceTrack(std::nullopt, "local"), serviceTrack(Service::Qobuz, ""),
                                  serviceTrack(Service::Qobuz, "q2")})
            model->rows.push_back(std::make_shared<const Data::Track>(track));
    }
    // Queued work is dropped before the objects it might use go away. The model holds a plain
    // pointer to the controller, so it is released while the controller is still whole.
    void TearDown() override
    {
        Dispatch::MainQueue::instance().clear();
        model.reset();
        controller->services.reset();
        panel.reset();
    }

    // Declared first and so destroyed last: the controller's preferences are made from this
    // database.
    Testing::LibraryFile library;
    std::shared_ptr<AppController> controller = AppController::create(nullptr, nullptr);
    std::shared_ptr<RecordingPlaylistService> catalogue = std::make_shared<RecordingPlaylistService>();
    std::shared_ptr<Playlists::PlaylistsPanelPresenter> panel;
    std::shared_ptr<ServiceTracks> model;
};

}  // namespace

TEST_F(StreamingAddToPlaylist, TheMenuOffersTheUsersOwnPlaylistsOfTheListsServiceOnly)
{
    model->buildMoreMenu();
    ASSERT_EQ(titles(model->moreMenu),
              (std::vector<std::string>{Util::localizedString("MoreMenuPlayNext"),
                                        Util::localizedString("MoreMenuAddToPlayQueue"),
                                        Util::localizedString("MoreMenuAddToPlaylist")}));
    // A reference into the model's menu, so it is used only until the menu is built again; later
    // checks index the menu afresh.
    const auto& add = model->moreMenu[2];
    ASSERT_EQ(titles(add.children), std::vector<std::string>{"Qobuz"});
    EXPECT_EQ(titles(add.children[0].children), std::vector<std::string>{"Mine"});

    // The entry adds the selection it finds when chosen: the Qobuz tracks with an id.
    model->setSelectedIndexes({0, 1, 2, 3});
    // Calling an empty std::function throws, so the test stops here if the entry has no action.
    ASSERT_TRUE(add.children[0].children[0].action);
    add.children[0].children[0].action();
    EXPECT_EQ(catalogue->asked, std::vector<std::string>{"p1"});
    // Rows 0 to 3 are selected: t1 is TIDAL's, the library track has no service and the fourth has
    // no id, which leaves q1. Row 4, q2, qualifies but isn't selected.
    EXPECT_EQ(catalogue->added, std::vector<std::string>{"p1: q1"});

    // Once the panel shows no playlist of the service, every own playlist is offered.
    panel->selection.reset();
    model->buildMoreMenu();
    EXPECT_EQ(titles(model->moreMenu[2].children[0].children), (std::vector<std::string>{"Mine", "Shown"}));

    // A list of no service, beside no library playlist, has no add-to-playlist entry.
    model->service.reset();
    model->buildMoreMenu();
    EXPECT_EQ(titles(model->moreMenu), (std::vector<std::string>{Util::localizedString("MoreMenuPlayNext"),
                                                                 Util::localizedString("MoreMenuAddToPlayQueue")}));
}

TEST_F(StreamingAddToPlaylist, OnlyTracksOfThePlaylistsServiceAreSent)
{
    struct Case {
        const char* name;
        std::vector<std::size_t> rows;
        bool answer;
        std::vector<std::string> added;
    };
    // An empty row list means every row, not none, so rows 0 and 4 give "q1 q2". With five rows,
    // index 40 is out of range and only q2 goes out. When no row qualifies, the answer is false
    // and no request is made.
    const std::vector<Case> cases = {
        {"another service, a library track, an empty id", {1, 2, 3}, false, {}},
        {"no rows: every track of the service", {}, true, {"p1: q1 q2"}},
        {"rows beyond the tracks are skipped", {4, 40}, true, {"p1: q2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The client is shared by all cases, so the log is emptied to hold this case's requests
        // alone.
        catalogue->added.clear();
        EXPECT_EQ(model->addToStreamingPlaylist(Service::Qobuz, "p1", c.rows), c.answer);
        EXPECT_EQ(catalogue->added, c.added);
    }
    // Without the panel nothing is asked.
    controller->services->playlistsPanel.reset();
    catalogue->added.clear();
    // The same call with no rows succeeded above, so the refusal comes from the panel's absence.
    EXPECT_FALSE(model->addToStreamingPlaylist(Service::Qobuz, "p1", {}));
    EXPECT_TRUE(catalogue->added.empty());
}

}  // namespace TestFile_presenters_lists_StreamingAddToPlaylistTest
