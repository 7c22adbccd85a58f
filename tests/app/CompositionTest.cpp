// SPDX-License-Identifier: GPL-3.0-or-later
// What the composition root gives the application controller, seen by a remote client: the
// start page a client opens is the navigation history's start location, and with the start
// view "lastView" it follows the desktop's pages through back and forward.

#include "app/Composition.h"

#include "controller/app/AppController.h"
#include "controller/app/MetadataPanel.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/Services.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/records/ObjectSource.h"
#include "foundation/volumes/Bookmark.h"
#include "library/itunes/ITunesLibrarySync.h"
#include "library/playlists/Playlist.h"
#include "library/predicates/Predicate.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/LocalLibraryMediaSync.h"
#include "library/tracks/Track.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/filters/FiltersEditorPresenter.h"
#include "presenters/metadata/AlbumDetailsModel.h"
#include "presenters/metadata/TrackMetadataPresenter.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/remote/core/RemoteFixture.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace TestFile_app_CompositionTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

const char* const kReadInitialItem =
    "import json, sys\n"
    "n = json.load(sys.stdin)['initialNavItem']\n"
    "print(n['viewType'], n['name'])\n";

class CompositionTest : public RemoteFixture {
protected:
    void configureHost(Remote::RemoteHost& host) override
    {
        controller =
            Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false), nullptr);
        controller->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        controller->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        App::composeController(*controller);
        *cell = controller;
        App::composeRemoteHost(host, cell);
    }
    void TearDown() override
    {
        RemoteFixture::TearDown();
        // The library file goes with the fixture: a controller still holding it would start
        // its shutdown chain on release, and that chain would close whatever library the
        // next test opens at the same address.
        if (controller) controller->libraryDatabase.reset();
        controller.reset();
    }
    // The page a client that never stacked one opens first, as "viewType name".
    std::string initialItem()
    {
        const auto reply = curl({"-H", "X-App-Auth: " + token, url("/sourcelist")});
        EXPECT_EQ(reply.status, 200);
        const auto parsed = runPeer({"/usr/bin/python3", "-c", kReadInitialItem}, reply.body);
        EXPECT_EQ(parsed.exitStatus, 0) << parsed.errors << reply.body;
        return parsed.output;
    }
    static Data::NavItem page(Data::NavViewType kind, const std::string& name)
    {
        Data::NavItem item;
        item.viewType = kind;
        item.name = name;
        return item;
    }

    LibraryFile library;
    std::shared_ptr<Controller::AppController> controller;
    std::shared_ptr<std::weak_ptr<Controller::AppController>> cell =
        std::make_shared<std::weak_ptr<Controller::AppController>>();
    std::string token;
};

}  // namespace

TEST_F(CompositionTest, TheRemoteStartPageComesFromTheNavigationHistoryAndFollowsBackAndForward)
{
    ASSERT_TRUE(controller->navigation);
    control->setStartupPhase(3);
    token = pairAndLogin("composition-1");
    // A first run (onboarding pending, no favourite album, no service) starts on the library's
    // albums, where a server without the history would name the favourite albums.
    EXPECT_EQ(initialItem(), "albumsList " + Util::localizedString("SourceListAlbums") + "\n");

    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    controller->preferences->setValue("SourceListStartupView", "localArtists");
    EXPECT_EQ(initialItem(), "artistsList " + Util::localizedString("SourceListArtists") + "\n");

    // "lastView": the page the desktop shows now.
    controller->preferences->setValue("SourceListStartupView", "lastView");
    auto& navigation = *controller->navigation;
    navigation.navigateTo(page(Data::NavViewType::localGenresBrowse, "Genres"), true);
    navigation.navigateTo(page(Data::NavViewType::radiosBrowse, "Radios"), true);
    ASSERT_TRUE(navigation.presenter());
    EXPECT_EQ(navigation.presenter()->pageKind(), Data::NavViewType::radiosBrowse);
    EXPECT_EQ(initialItem(), "radiosBrowse Radios\n");

    navigation.navigateBack(1);
    EXPECT_EQ(navigation.presenter()->pageKind(), Data::NavViewType::localGenresBrowse);
    EXPECT_TRUE(navigation.forwardEnabled());
    EXPECT_EQ(initialItem(), "localGenresBrowse Genres\n");

    navigation.navigateForward();
    EXPECT_EQ(navigation.presenter()->pageKind(), Data::NavViewType::radiosBrowse);
    EXPECT_FALSE(navigation.forwardEnabled());
    EXPECT_EQ(initialItem(), "radiosBrowse Radios\n");
}

TEST_F(CompositionTest, AtTheStartTheSavedHistoryComesBackBehindTheStartPage)
{
    // The saved history's last page is the genres page; the first run's start location, the
    // library's albums, is shown in front of it and back leads to it.
    controller->preferences->setValue(
        "LibrarySavedNavigationHistory",
        Controller::NavigationHistory::savedFormOf({page(Data::NavViewType::localGenresBrowse, "Genres")}));
    App::showStartLocation(*controller);
    ASSERT_TRUE(controller->navigation->presenter());
    EXPECT_EQ(controller->navigation->presenter()->pageKind(), Data::NavViewType::albumsList);
    EXPECT_EQ(controller->navigation->currentItem().name, Util::localizedString("SourceListAlbums"));
    ASSERT_TRUE(controller->navigation->backEnabled());
    ASSERT_EQ(controller->navigation->history().size(), 1u);
    EXPECT_EQ(controller->navigation->history().back().name, "Genres");
}

TEST_F(CompositionTest, TheStreamingRoutesReachTheControllersPresenterAndTheRegistrysClients)
{
    control->setStartupPhase(3);
    token = pairAndLogin("composition-2");
    const auto get = [&](const std::string& path) { return curl({"-H", "X-App-Auth: " + token, url(path)}); };
    // Before the services exist there is nothing to answer from.
    EXPECT_EQ(get("/settings/streaming").body, "{\"error\":\"unavailable\"}");

    Streaming::StreamingServiceRegistry::Setup setup;
    setup.preferences = controller->preferences;
    controller->services = std::make_unique<Controller::Services>();
    controller->services->streamingRegistry = Streaming::StreamingServiceRegistry::create(std::move(setup));
    ASSERT_TRUE(controller->makeStreamingSettings);
    controller->streamingSettings = controller->makeStreamingSettings(*controller, controller->services->streamingRegistry);
    controller->streamingSettings->update();

    const auto page = get("/settings/streaming");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body.rfind("[{\"type\":\"pageTitle\"", 0), 0u) << page.body;
    EXPECT_EQ(get("/settings/streaming/hrastreaming/loginmethod").body, "{\"method\":\"password\"}");
    const auto address = get("/settings/streaming/qobuz/loginauthuri");
    EXPECT_EQ(address.status, 409);
    // Without its settings the Qobuz client stays signed out and says, in words, what is missing.
    EXPECT_EQ(address.body, "{\"error\":\"Qobuz cannot be used yet: the addresses of its service are missing from "
                            "this computer's set-up.\"}");
    EXPECT_EQ(get("/settings/streaming/lastfm/loginmethod").body, "{\"method\":\"oauth\"}");
    // Without the account service's host nothing is sent: the page address says what is missing.
    EXPECT_EQ(get("/settings/streaming/lastfm/loginauthuri").body,
              "{\"error\":\"Last.fm cannot be used yet: the addresses of its service are missing from "
              "this computer's set-up.\"}");
}

// A client starts the iTunes/Music import: POST /settings/action/syncItunes reaches the
// local library settings' iTunes section, whose pass imports the exported library file.
TEST_F(CompositionTest, TheRemoteSyncItunesActionImportsTheExportedLibrary)
{
    control->setStartupPhase(3);
    token = pairAndLogin("composition-itunes");
    const auto action = [&](const std::string& id) {
        return curl({"-X", "POST", "-H", "X-App-Auth: " + token, url("/settings/action/" + id)}).status;
    };
    EXPECT_EQ(action("syncItunes"), 404) << "no library settings yet";

    TempDir music;
    ASSERT_TRUE(makeSoxTone(music.file("01.flac"), 44100, 2, 0.5, "-b 16"));
    const std::string xml = music.file("Library.xml");
    const std::string writer =
        "import plistlib, sys, pathlib, datetime\n"
        "t = {'Track ID': 1, 'Persistent ID': '00000000000000B1', 'Name': 'One', 'Artist': 'A', 'Album': 'B',\n"
        "     'Track Type': 'File', 'Kind': 'FLAC audio file', 'Total Time': 500,\n"
        "     'Date Modified': datetime.datetime(2024, 1, 2, tzinfo=datetime.timezone.utc),\n"
        "     'Location': pathlib.Path(sys.argv[2]).as_uri()}\n"
        "plistlib.dump({'Major Version': 1, 'Tracks': {'1': t}, 'Playlists': []}, open(sys.argv[1], 'wb'))\n";
    ASSERT_EQ(runPeer({"/usr/bin/python3", "-c", writer, xml, music.file("01.flac")}, "").exitStatus, 0);

    controller->services = std::make_unique<Controller::Services>();
    auto sync = ITunes::ITunesLibrarySync::create(library.db.get(), controller->preferences);
    sync->libraryReader = Platform::xmlITunesLibrary([xml] { return xml; }, [](const std::string&) {});
    controller->services->iTunesSync = sync;
    ASSERT_TRUE(controller->makeLocalLibrarySettings);
    controller->localLibrarySettings =
        controller->makeLocalLibrarySettings(*controller, Data::LocalLibraryMediaSync::create(library.db.get(), false));

    EXPECT_EQ(action("syncItunes"), 204);
    ASSERT_TRUE(pumpUntil([&] { return sync->state() == ITunes::ITunesSyncState::Idle; }));
    EXPECT_EQ(queryText(*library.db, "SELECT title || '/' || itunes_persistent_id FROM tracks"), "One/177");
    EXPECT_TRUE(controller->preferences->getLibraryLastiTunesSynchronization().has_value());

    EXPECT_EQ(action("removeItunes"), 204);
    ASSERT_TRUE(pumpUntil([&] { return sync->state() == ITunes::ITunesSyncState::Idle; }));
    EXPECT_EQ(queryInt(*library.db, "SELECT count(*) FROM tracks"), 0);
    // Not the section's own: it reaches the local-library presenter, which answers it.
    EXPECT_EQ(action("localMaintenanceReindex"), 204);
}

// The local library's background jobs reach the window's background-operation line and its
// bar: the batch analysis and the folder sync share that one list.
TEST_F(CompositionTest, BackgroundJobsReachTheWindowsLineAndBar)
{
    auto windowed = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false), nullptr);
    windowed->libraryDatabase = controller->libraryDatabase;
    windowed->preferences = controller->preferences;
    std::vector<std::pair<std::string, bool>> lines;
    std::vector<double> bars;
    App::BackgroundOperationSinks sinks;
    sinks.line = [&](const std::string& text, bool shown) { lines.emplace_back(text, shown); };
    sinks.progress = [&](double fraction) { bars.push_back(fraction); };
    App::composeController(*windowed, {}, sinks);
    auto made = windowed->makeLocalLibrarySettings(*windowed, Data::LocalLibraryMediaSync::create(library.db.get(), false));
    auto settings = std::dynamic_pointer_cast<Settings::LocalLibrarySettingsPresenter>(made);
    ASSERT_NE(settings, nullptr);
    const auto id = settings->backgroundStatusText(0, "Music", nullptr, 4);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().first.find("Music"), std::string::npos) << lines.back().first;
    EXPECT_TRUE(lines.back().second);
    settings->updateBackgroundStatus(id, 2);
    ASSERT_FALSE(bars.empty());
    EXPECT_DOUBLE_EQ(bars.back(), 0.5);
    settings->clearBackgroundStatus(id);
    EXPECT_FALSE(lines.back().second);
    windowed->libraryDatabase.reset();
}

// The side panels' presenters move their panels through the window before they keep the new
// state (the window reads the old one to take the panel away), and only for a change; the
// metadata panel's flag is stored before the window follows it.
TEST_F(CompositionTest, SidePanelPresentersMoveTheirPanelsThroughTheWindow)
{
    auto windowed = Controller::AppController::create(std::make_unique<Controller::TerminalPopupDisplay>(false), nullptr);
    windowed->libraryDatabase = controller->libraryDatabase;
    windowed->preferences = controller->preferences;
    std::vector<std::string> moves;
    std::shared_ptr<Controller::FiltersEditorPresenter> filters;
    std::shared_ptr<Playlists::PlaylistsPanelPresenter> playlists;
    App::SidePanelMoves panels;
    panels.filters = [&](int placement) {
        moves.push_back("filters " + std::to_string(placement) + " from " + std::to_string(int(filters->dockedState)));
    };
    panels.playlists = [&](int placement) {
        moves.push_back("playlists " + std::to_string(placement) + " from " + std::to_string(playlists->dockedState));
    };
    panels.metadata = [&](bool open) {
        moves.push_back(std::string("metadata ") + (open ? "open" : "closed") + " stored " +
                        windowed->preferences->getValue("MetadataIsPanelOpen"));
    };
    App::composeController(*windowed, {}, {}, panels);
    filters = std::dynamic_pointer_cast<Controller::FiltersEditorPresenter>(windowed->makeFiltersEditor(*windowed));
    ASSERT_NE(filters, nullptr);
    filters->setDockedState(Controller::FiltersEditorDocking::dockedRight);
    filters->setDockedState(Controller::FiltersEditorDocking::dockedRight);
    filters->setDockedState(Controller::FiltersEditorDocking::hidden);
    playlists = std::dynamic_pointer_cast<Playlists::PlaylistsPanelPresenter>(windowed->makePlaylistsPanel(*windowed));
    ASSERT_NE(playlists, nullptr);
    playlists->setDockedState(1);
    playlists->setDockedState(2);
    ASSERT_NE(windowed->metadataPanel, nullptr);
    windowed->metadataPanel->openPanel();
    windowed->metadataPanel->closePanel();
    EXPECT_EQ(moves, (std::vector<std::string>{"filters 3 from 0", "filters 0 from 3", "playlists 1 from 0",
                                               "playlists 2 from 1", "metadata open stored 1",
                                               "metadata closed stored 0"}));
    EXPECT_EQ(windowed->preferences->getFiltersEditorPanelDockedState(), 3) << "a hidden state is not stored";
    EXPECT_EQ(windowed->preferences->getPlaylistsPanelDockedState(), 2);
    playlists->detachView();
    windowed->libraryDatabase.reset();
}

// The header opens the settings, the play queue, the history and the search before their
// pages have content: each stands in the history (so a second press can go back from it),
// while a kind that nothing opens without content still falls back to the page before.
TEST_F(CompositionTest, ThePagesTheHeaderOpensStandInTheHistoryBeforeTheirContentExists)
{
    auto& navigation = *controller->navigation;
    navigation.navigateTo(page(Data::NavViewType::localGenresBrowse, "Genres"), true);
    for (const auto kind : {Data::NavViewType::settings, Data::NavViewType::tracksPlayQueue,
                            Data::NavViewType::tracksHistory, Data::NavViewType::globalSearch}) {
        navigation.navigateTo(page(kind, "Header page"), true);
        ASSERT_TRUE(navigation.presenter());
        EXPECT_EQ(navigation.presenter()->pageKind(), kind) << Data::navViewTypeName(kind);
        EXPECT_EQ(navigation.currentItem().viewType, kind);
        navigation.navigateBack(1);
        EXPECT_EQ(navigation.currentItem().viewType, Data::NavViewType::localGenresBrowse);
    }
    navigation.navigateTo(page(Data::NavViewType::albumDetails, "An album"), true);
    EXPECT_EQ(navigation.currentItem().viewType, Data::NavViewType::localGenresBrowse);
}

// The filters editor the composition makes starts where the panel was left and edits the
// smart playlist of the page navigation shows.
TEST_F(CompositionTest, TheFiltersEditorFollowsThePageNavigationShows)
{
    Data::Playlist smart(library.db.get());
    smart.title = "Jazz";
    smart.type = Data::PlaylistType::smart;
    smart.predicateText = Data::Predicate::toJsonText(Data::Predicate(
        Data::CompoundType::orPredicate,
        {Data::Predicate(Data::PredicateExpression::forKey(Data::PredicateKey::genre),
                         Data::PredicateExpression(std::string("Jazz")), Data::ComparisonType::equalTo),
         Data::Predicate(Data::PredicateExpression::forKey(Data::PredicateKey::genre),
                         Data::PredicateExpression(std::string("Blues")), Data::ComparisonType::equalTo)}));
    ASSERT_TRUE(smart.save());
    controller->preferences->setValue("FiltersEditorPanelVisible", "1");
    controller->preferences->setValue("FiltersEditorPanelDockedState", "3");

    ASSERT_TRUE(controller->makeFiltersEditor);
    auto port = controller->makeFiltersEditor(*controller);
    const auto editor = std::dynamic_pointer_cast<Controller::FiltersEditorPresenter>(port);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->panelVisible());
    EXPECT_EQ(editor->dockedState, Controller::FiltersEditorDocking::dockedRight);
    controller->services = std::make_unique<Controller::Services>();
    controller->services->filtersEditor = port;

    auto item = page(Data::NavViewType::playlistDetails, "Jazz");
    item.integerId = *smart.playlistId;
    controller->navigation->navigateTo(item, true);
    EXPECT_EQ(editor->ruleRows.size(), 2u);
    EXPECT_EQ(editor->rulesCompound, Controller::RulesCompound::any);
    ASSERT_TRUE(editor->shownPlaylist());
    EXPECT_EQ(editor->shownPlaylist()->playlistId, smart.playlistId);

    // Another page: no playlist, no rules.
    controller->navigation->navigateTo(page(Data::NavViewType::localGenresBrowse, "Genres"), true);
    EXPECT_TRUE(editor->ruleRows.empty());
    EXPECT_FALSE(editor->shownPlaylist());
}

}  // namespace TestFile_app_CompositionTest

namespace TestFile_app_CompositionTest {

// The audio identifiers reach the audio settings the composition made, before any output
// exists: the preference changes, a device setting has no device to go to.
TEST_F(CompositionTest, TheAudioParametersReachTheComposedAudioSettings)
{
    control->setStartupPhase(3);
    token = pairAndLogin("composition-audio");
    ASSERT_TRUE(controller->audioSettings);
    const auto post = [&](const std::string& id, const std::string& value) {
        return curl({"-X", "POST", "-H", "X-App-Auth: " + token, "--data", "value=" + value,
                     url("/settings/parameter/" + id)})
            .status;
    };
    const auto get = [&](const std::string& id) {
        return curl({"-H", "X-App-Auth: " + token, url("/settings/parameter/" + id)}).body;
    };
    EXPECT_EQ(post("audioDeviceDsdPcmBoost", "4"), 204);
    EXPECT_EQ(get("audioDeviceDsdPcmBoost"), R"({"key":"audioDeviceDsdPcmBoost","value":"4"})");
    EXPECT_EQ(Util::UserDefaults::getInteger("DSD2PCMBoostGain"), 4);
    EXPECT_EQ(post("audioDeviceDsdPcmBoost", "12"), 400);
    EXPECT_EQ(get("audioDeviceDsdPcmBoost"), R"({"key":"audioDeviceDsdPcmBoost","value":"4"})");
}

TEST_F(CompositionTest, TheAudioPageComesFromTheComposedAudioSettings)
{
    control->setStartupPhase(3);
    token = pairAndLogin("composition-audio-page");
    const auto get = [&](const std::string& path) { return curl({"-H", "X-App-Auth: " + token, url(path)}); };
    // Without an output engine the page still answers, with no device and nothing locked.
    const auto overview = get("/settings/audio");
    EXPECT_EQ(overview.status, 200) << overview.body;
    EXPECT_EQ(overview.body.rfind("{\"settingsLocked\":false,\"audioDevice\":", 0), 0u) << overview.body;
    const auto loading = get("/settings/audio/loading");
    EXPECT_EQ(loading.status, 200);
    EXPECT_NE(loading.body.find("\"settingId\":\"audioLoadingBufferMaxSize\""), std::string::npos) << loading.body;
    // Under the size, how long it plays: without a device at 96 kHz and two bytes a sample.
    EXPECT_NE(loading.body.find(" @44.1kHz - "), std::string::npos) << loading.body;
    EXPECT_NE(loading.body.find(" @96kHz\""), std::string::npos) << loading.body;
}

}  // namespace TestFile_app_CompositionTest

namespace TestFile_app_CompositionTest {

// The screen-sleep switch of a remote client reaches the general settings through the audio
// settings, and both hold it afterwards.
TEST_F(CompositionTest, TheRemoteScreenSleepSwitchGoesThroughTheAudioSettings)
{
    control->setStartupPhase(3);
    token = pairAndLogin("composition-sleep");
    ASSERT_TRUE(controller->makeGeneralSettings);
    controller->generalSettings = controller->makeGeneralSettings(*controller);
    const auto audio = std::dynamic_pointer_cast<Settings::AudioSettingsPresenter>(controller->audioSettings);
    ASSERT_TRUE(audio);
    Util::UserDefaults::setInteger("NoScreenSleep", 0);
    const auto reply = curl({"-X", "POST", "-H", "X-App-Auth: " + token, "--data", "value=1",
                             url("/settings/parameter/appearanceScreenSaverDisabled")});
    EXPECT_EQ(reply.status, 204);
    EXPECT_EQ(Util::UserDefaults::getInteger("NoScreenSleep"), 1);
    EXPECT_TRUE(audio->noScreenSleep);
    const auto value = curl({"-H", "X-App-Auth: " + token, url("/settings/parameter/appearanceScreenSaverDisabled")});
    EXPECT_EQ(value.body, R"({"key":"appearanceScreenSaverDisabled","value":"1"})");
}

}  // namespace TestFile_app_CompositionTest

namespace TestFile_app_CompositionTest {

// The composed metadata panel: an album page that has loaded turns it to its album, and a
// track selection edits the file and the row, with the undo on the controller's history.
TEST_F(CompositionTest, TheMetadataPanelEditsTheShownAlbumAndTheSelectedTracksWithTheirUndo)
{
    ASSERT_TRUE(controller->metadataPanel);
    TempDir music;
    const std::string path = music.file("one.flac");
    ASSERT_TRUE(makeSoxTone(path, 44100, 2, 0.3, "-b 16"));
    auto& db = *library.db;
    const std::int64_t albumId = insertAlbum(db, "Kind of Blue");
    const std::int64_t trackId = insertTrack(db, "So What", albumId);
    Data::Track row = Data::Track::loadById(&db, trackId, true);
    row.locationBookmark = Util::bookmarkForPath(path);
    ASSERT_TRUE(row.saveSync());

    auto albumPage = page(Data::NavViewType::albumDetails, "Kind of Blue");
    albumPage.integerId = albumId;
    albumPage.otherStringId = Data::objectSourceName(Data::ObjectSource::library);
    controller->navigation->navigateTo(albumPage, true);
    ASSERT_TRUE(pumpUntil([&] {
        const auto& editor = controller->metadataPanel->editor();
        return editor && editor->editorKind() == Controller::MetadataPanelContent::album;
    }));
    const auto album =
        std::dynamic_pointer_cast<Controller::Editor::AlbumDetailsModel>(controller->metadataPanel->editor());
    ASSERT_TRUE(album);
    EXPECT_EQ(album->editedAlbum().albumId, std::optional<std::int64_t>(albumId));

    controller->metadataPanel->showTracks({Data::Track::loadById(&db, trackId, true)}, std::nullopt);
    const auto tracks =
        std::dynamic_pointer_cast<Controller::TrackMetadataPresenter>(controller->metadataPanel->editor());
    ASSERT_TRUE(tracks);
    tracks->editTrack([](Data::Track& track) { track.genre = "Modal"; });
    ASSERT_TRUE(tracks->modified);
    tracks->save();
    ASSERT_TRUE(pumpUntil([&] { return !tracks->busy(); }));
    const auto genreTag = [&] { return runPeer({"/usr/bin/metaflac", "--show-tag=GENRE", path}, "").output; };
    EXPECT_EQ(genreTag(), "GENRE=Modal\n");
    EXPECT_EQ(queryText(db, "SELECT ifnull(genre, '-') FROM tracks"), "Modal");
    ASSERT_EQ(controller->undoStack->undoCount(), 1u);

    controller->performUndo();
    EXPECT_EQ(genreTag(), "");
    EXPECT_EQ(queryText(db, "SELECT ifnull(genre, '-') FROM tracks"), "-");
    EXPECT_TRUE(controller->undoStack->canRedo());
}

}  // namespace TestFile_app_CompositionTest
