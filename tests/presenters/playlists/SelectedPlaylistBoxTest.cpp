// SPDX-License-Identifier: GPL-3.0-or-later
// The selected-playlist box of the playlists panel on a small library file: each kind's
// controls, the information line with its counts, durations and genres, a service's HTML
// description, the iTunes playlists, and the empty state.

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/app/UndoStack.h"
#include "foundation/strings/DateText.h"
#include "foundation/strings/InfoLines.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/predicates/Predicate.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"
#include "presenters/playlists/SelectedPlaylistBox.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/presenters/playlists/PanelTestSupport.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_presenters_playlists_SelectedPlaylistBoxTest {

using namespace Corvelane;
using namespace Corvelane::Playlists;
using Data::PlaylistType;
using Streaming::Service;

// Stands in for a signed-in service without any network work: the base class supplies the rest of
// the client, and the tests fill its playlist cache by hand with replaceCachedUserPlaylists().
class CachedPlaylistsClient final : public Streaming::UnavailableServiceClient {
public:
    CachedPlaylistsClient() : UnavailableServiceClient(Service::TIDAL) {}
    bool isLoggedIn() const override { return true; }
};

// Joins the panel's application to a service client and a sidebar that the tests control. Test
// data normally goes in first, then start() builds the presenter, and box() reads the state for
// whatever is selected at that moment.
struct BoxPanel : Testing::PanelApp {
    std::shared_ptr<CachedPlaylistsClient> client = std::make_shared<CachedPlaylistsClient>();
    std::vector<Data::SourceListItem> sidebar;

    BoxPanel()
    {
        Streaming::StreamingServiceRegistry::Setup setup;
        setup.preferences = app->preferences;
        // TIDAL gets the fixture's own client, so playlists put into its cache by a test are those
        // the registry serves; other services get an unavailable client. The lambda holds this, so
        // the fixture must stay at its address while the registry may still call it.
        setup.makeClient = [this](Service service) -> std::shared_ptr<Streaming::StreamingServiceClient> {
            if (service == Service::TIDAL) return client;
            return std::make_shared<Streaming::UnavailableServiceClient>(service);
        };
        app->services->streamingRegistry = Streaming::StreamingServiceRegistry::create(std::move(setup));
    }
    // release() runs in the destructor body, while client and sidebar still exist; those members
    // are destroyed only after it returns.
    ~BoxPanel() { release(); }
    // Builds the panel over the data present at the time of the call. A playlist saved later needs
    // buildPlaylistsTree() before it is selected, as the deletion check further down does.
    PlaylistsPanelPresenter& start()
    {
        panel = PlaylistsPanelPresenter::create(*app);
        panel->initialize();
        return *panel;
    }
    // Writes one playlist row and returns its id for use as a parent, a selection or a shortcut
    // target. If no id was assigned the result is -1, and the failed save has already been
    // reported by the expectation.
    std::int64_t save(const std::string& title, PlaylistType type = PlaylistType::normal,
                      std::optional<std::int64_t> parent = std::nullopt, const std::string& description = {})
    {
        Data::Playlist playlist(library.db.get());
        playlist.title = title;
        playlist.type = type;
        playlist.parentId = parent;
        playlist.description = description;
        // A smart playlist needs a predicate to select its tracks. This one has no conditions in
        // its list, and the smart case below expects it to take in all three tracks of the
        // library.
        if (type == PlaylistType::smart)
            playlist.predicateText = Data::Predicate::toJsonText(Data::Predicate(1, std::vector<Data::Predicate>{}));
        EXPECT_TRUE(playlist.save());
        return playlist.playlistId.value_or(-1);
    }
    std::int64_t track(const std::string& title, double seconds, const std::string& genre)
    {
        const auto id = Testing::insertTrack(*library.db, title);
        // Duration and genre are written straight to the inserted row, because the insert helper
        // is given only a title. The duration may have a fraction, which the summing cases below
        // depend on.
        Testing::execSql(*library.db, "UPDATE tracks SET total_time_seconds = " + std::to_string(seconds) +
                                          ", genre = '" + genre + "' WHERE track_id = " + std::to_string(id));
        return id;
    }
    // Gathers the sources afresh on each call, so a change to the sidebar or the iTunes library
    // after start() shows in the next state. A missing state is reported with EXPECT, since ASSERT
    // cannot be used in a function that returns a value, and a default state is handed back.
    SelectedPlaylistBoxState box()
    {
        SelectedBoxSources sources;
        sources.iTunes = iTunes->library;
        sources.sidebar = sidebar;
        auto state = selectedPlaylistBoxState(*panel, sources);
        EXPECT_TRUE(state.has_value());
        return state.value_or(SelectedPlaylistBoxState{});
    }
};

// Library ids and iTunes persistent ids share the localId field, so the flag alone tells them
// apart: 3 with the flag set is the iTunes playlist 3, not library row 3.
Controller::PlaylistRef localRef(std::int64_t id, bool iTunes = false)
{
    Controller::PlaylistRef ref;
    ref.localId = id;
    ref.isItunes = iTunes;
    return ref;
}

// Builds the first information line from the shared formatters, so the cases fix the count, the
// whole seconds and the order of the parts without repeating the wording.
std::string tracksAndTime(std::int64_t count, std::int64_t seconds)
{
    return Util::infoLineTracks(count) + ", " + Util::formatDuration(seconds);
}

TEST(SelectedPlaylistBox, EachKindOfTheLibraryAndOfAService)
{
    BoxPanel panel;
    // The tree is Folder over Inner and Filled, and Inner over Deep. Folder therefore has three
    // rows below it at all depths, while Inner has one.
    const auto folder = panel.save("Folder", PlaylistType::folder);
    const auto inner = panel.save("Inner", PlaylistType::folder, folder);
    panel.save("Deep", PlaylistType::normal, inner);
    const auto filled = panel.save("Filled", PlaylistType::normal, folder, "Songs for the road");
    const auto smart = panel.save("Smart", PlaylistType::smart);
    const auto empty = panel.save("Empty", PlaylistType::normal, std::nullopt, "<b>not HTML here</b>");
    // The times add up to 301.4 seconds and the cases expect 301. Dropping each track's fraction
    // before adding would give 300, so the sum must be taken first. Jazz occurs twice to check
    // that a genre is listed once.
    const std::vector<std::int64_t> tracks = {panel.track("a", 100.5, "Jazz"), panel.track("b", 200.9, "Jazz"),
                                              panel.track("c", 0, "Blues")};
    ASSERT_TRUE(Data::Playlist(panel.library.db.get(), filled).replaceTracks(tracks));

    Data::Playlist own(Service::TIDAL, "t-own");
    own.title = "Own";
    own.type = PlaylistType::streamingNormal;
    // Reading this as HTML must drop the tags, turn the entity into a plain ampersand and leave
    // out the script's content, giving "Late night & slow".
    own.description = "<p>Late <b>night</b> &amp; <i>slow</i></p><script>x()</script>";
    // No tracks are stored for this playlist, so the information line has to come from the count
    // and duration it carries. The 1234.9 seconds are cut to 1234, not rounded up to 1235.
    own.trackCount = 7;
    own.totalDuration = 1234.9;
    // The expected line is "Soul, Funk": the limit of three takes in Soul, the empty entry and
    // Funk, and the empty one is then left out. Disco does not move up to fill the gap.
    own.streamingGenres = {"Soul", "", "Funk", "Disco", "House"};
    Data::Playlist shared(Service::TIDAL, "t-shared");
    shared.title = "Shared";
    shared.type = PlaylistType::streamingShared;
    // The byte e9 followed by a space is not valid UTF-8, so no styled description is expected and
    // the raw text, tags included, must come through unchanged.
    shared.description = "caf\xe9 <b>raw</b>";
    shared.streamingGenres = {"Pop"};
    // The cache is filled before start(), so both service playlists are already there when the
    // presenter initializes.
    panel.client->replaceCachedUserPlaylists({own, shared});
    auto& presenter = panel.start();

    // My Music pins the smart playlist.
    Data::SourceListItem myMusic;
    myMusic.type = Data::SourceListKind::myMusic;
    Data::SourceListItem shortcut;
    // A pin is recognised by this special type together with the playlist's id in navItem. The
    // item is copied into its parent by push_back, so both fields must be set before that, and the
    // parent completed before it joins the sidebar.
    shortcut.specialType = Data::SourceListSpecialType::playlistShortcut;
    shortcut.navItem.integerId = smart;
    myMusic.children.push_back(shortcut);
    panel.sidebar.push_back(myMusic);

    // value() throws for a kind that has no controls, so the cases may use only kinds that have
    // them. The settings themselves are checked in TheControlsTable; here it is enough that the
    // box picks the set for the right kind.
    const auto controlsOf = [](PlaylistType type) { return selectedBoxControlsForKind(type).value(); };
    struct Case {
        const char* name;
        Controller::PlaylistRef ref;
        std::string title;
        std::string info;
        PlaylistType kind;
        bool nameEditable;
        bool shortcutOn;
        std::optional<std::string> styled;  // the styled description's text, when read as HTML
        std::string description;
    };
    // The information text has up to three lines: tracks with their duration, the playlists below
    // a folder, then genres. A part with nothing to say is left out whole, so Inner shows zero
    // tracks and one playlist but neither a duration nor a genre line.
    const std::vector<Case> cases = {
        {"plain with tracks and genres", localRef(filled), "Filled", tracksAndTime(3, 301) + "\nJazz, Blues",
         PlaylistType::normal, true, false, std::nullopt, "Songs for the road"},
        {"an empty playlist shows no duration; its markup stays text", localRef(empty), "Empty",
         Util::infoLineTracks(0), PlaylistType::normal, true, false, std::nullopt, "<b>not HTML here</b>"},
        {"a folder counts every row below it", localRef(folder), "Folder",
         tracksAndTime(3, 301) + "\n" + Util::infoLinePlaylists(3) + "\nJazz, Blues", PlaylistType::folder, true,
         false, std::nullopt, ""},
        {"a folder with nothing below it", localRef(inner), "Inner",
         Util::infoLineTracks(0) + "\n" + Util::infoLinePlaylists(1), PlaylistType::folder, true, false, std::nullopt,
         ""},
        {"a smart playlist has its filter button and a shortcut", localRef(smart), "Smart",
         tracksAndTime(3, 301) + "\nJazz, Blues", PlaylistType::smart, true, true, std::nullopt, ""},
        {"the user's service playlist: HTML read, three genres", Controller::makeStreamingPlaylistRef(Service::TIDAL, "t-own"),
         "Own", tracksAndTime(7, 1234) + "\nSoul, Funk", PlaylistType::streamingNormal, true, false,
         std::string("Late night & slow"), own.description},
        {"a subscribed playlist: not renamed; unreadable HTML stays text",
         Controller::makeStreamingPlaylistRef(Service::TIDAL, "t-shared"), "Shared", Util::infoLineTracks(0) + "\nPop",
         PlaylistType::streamingShared, false, false, std::nullopt, shared.description},
    };
    for (const auto& c : cases) {
        presenter.selectPlaylist(c.ref);
        // The box is derived from the selection, so the test stops here if the reference was not
        // found; the later checks would otherwise describe the empty state.
        ASSERT_TRUE(presenter.selection.has_value()) << c.name;
        const auto state = panel.box();
        EXPECT_FALSE(state.empty) << c.name;
        EXPECT_EQ(state.name, c.title) << c.name;
        EXPECT_TRUE(state.nameEnabled) << c.name;
        EXPECT_EQ(state.nameEditable, c.nameEditable) << c.name;
        EXPECT_EQ(state.infoText, c.info) << c.name;
        EXPECT_TRUE(state.infoShown) << c.name;
        EXPECT_EQ(state.controls, controlsOf(c.kind)) << c.name;
        EXPECT_TRUE(state.shortcutEnabled) << c.name;
        EXPECT_EQ(state.shortcutOn, c.shortcutOn) << c.name;
        EXPECT_TRUE(state.addButtonsEnabled) << c.name;
        EXPECT_TRUE(state.focusOutline) << c.name;
        EXPECT_EQ(state.description, c.description) << c.name;
        // Both sides must agree on whether there is styled text before the next line dereferences
        // it. For plain text and for unreadable HTML the value has to be absent, not empty.
        ASSERT_EQ(state.styledDescription.has_value(), c.styled.has_value()) << c.name;
        if (c.styled) { EXPECT_EQ(state.styledDescription->plainText(), *c.styled) << c.name; }
    }

    // The styled description keeps the bold and italic runs.
    presenter.selectPlaylist(Controller::makeStreamingPlaylistRef(Service::TIDAL, "t-own"));
    const auto styled = panel.box().styledDescription.value();
    ASSERT_EQ(styled.paragraphs.size(), 1u);
    // Each run is its text, then bold, then italic. The spaces around the ampersand lie outside
    // the tags, so they belong to the unstyled run between the two styled words.
    EXPECT_EQ(styled.paragraphs[0],
              (std::vector<Util::StyledRun>{{"Late ", false, false}, {"night", true, false}, {" & ", false, false},
                                            {"slow", false, true}}));
}

// Checks the per-kind settings directly, without a panel or a database, which lets the selection
// test compare whole sets of controls by kind.
TEST(SelectedPlaylistBox, TheControlsTable)
{
    struct Row {
        PlaylistType kind;
        // Enabled and shown are separate settings: plain playlists and folders have the filter
        // editor enabled but not shown, and only the smart kind has both.
        bool filterEnabled, filterShown;
        // The value goes with the filter editor's visibility: 1 in the smart row that shows it,
        // 999 in the four rows that do not.
        int priority;
        bool picture, changePicture, description;
        BoxTextColour colour;
    };
    const std::vector<Row> rows = {
        {PlaylistType::normal, true, false, 999, true, true, true, BoxTextColour::secondaryText},
        {PlaylistType::smart, true, true, 1, true, true, true, BoxTextColour::secondaryText},
        {PlaylistType::folder, true, false, 999, true, true, true, BoxTextColour::secondaryText},
        {PlaylistType::streamingNormal, false, false, 999, false, false, true, BoxTextColour::secondaryText},
        {PlaylistType::streamingShared, false, false, 999, false, false, false, BoxTextColour::tertiaryText},
    };
    for (const auto& row : rows) {
        const auto controls = selectedBoxControlsForKind(row.kind);
        ASSERT_TRUE(controls.has_value());
        EXPECT_EQ(controls->filterEditorEnabled, row.filterEnabled);
        EXPECT_EQ(controls->filterEditorShown, row.filterShown);
        EXPECT_EQ(controls->filterButtonHiddenPriority, row.priority);
        EXPECT_EQ(controls->pictureEditable, row.picture);
        EXPECT_EQ(controls->changePictureEnabled, row.changePicture);
        EXPECT_EQ(controls->descriptionEditable, row.description);
        EXPECT_EQ(controls->descriptionColour, row.colour);
        EXPECT_TRUE(controls->deleteEnabled);
    }
    // An iTunes kind has no entry in this table, yet a selected iTunes playlist still gets
    // controls from the box, as the next test asserts. Callers must therefore check the result
    // before using it.
    EXPECT_FALSE(selectedBoxControlsForKind(PlaylistType::iTunesNormal).has_value());
    EXPECT_FALSE(selectedBoxControlsForKind(PlaylistType::sourceGroup).has_value());
}

TEST(SelectedPlaylistBox, ITunesPlaylistsAndTheEmptyState)
{
    BoxPanel panel;
    panel.app->preferences->setValue("LibraryLastiTunesSynchronization", "1000");
    auto library = std::make_shared<Platform::ITunesLibrary>();
    // Times are in milliseconds. Hits lists item 101 twice and 102 once, so its total is 61500 +
    // 120400 + 61500 = 243400, shown as 243 seconds; cutting each item to seconds first would give
    // 242.
    for (const auto& [id, ms] : std::vector<std::pair<std::int64_t, std::int64_t>>{{101, 61500}, {102, 120400}}) {
        Platform::ITunesMediaItem item;
        item.persistentId = id;
        item.totalTimeMs = ms;
        library->items.push_back(item);
    }
    Platform::ITunesPlaylist folder;
    folder.persistentId = 1;
    folder.name = "Decades";
    folder.kind = Platform::ITunesPlaylistKind::folder;
    // Copying the finished folder is what makes this one a folder too, so the copy has to come
    // after kind is set; the id, name and parent are then replaced.
    Platform::ITunesPlaylist sub = folder;
    sub.persistentId = 2;
    sub.name = "Eighties";
    sub.parentId = 1;
    Platform::ITunesPlaylist songs;
    songs.persistentId = 3;
    songs.name = "Hits";
    // Hits sits two levels below Decades, so that folder counts Eighties and Hits as two
    // playlists. Its track count stays at zero although Hits has three entries, unlike a library
    // folder, which counts the tracks below it.
    songs.parentId = 2;
    songs.itemPersistentIds = {101, 102, 101};
    Platform::ITunesPlaylist none;
    none.persistentId = 4;
    none.name = "Nothing";
    library->playlists = {folder, sub, songs, none};
    panel.iTunes->library = library;
    auto& presenter = panel.start();

    // Nothing selected: the empty state, with the add buttons usable.
    auto state = panel.box();
    EXPECT_TRUE(state.empty);
    EXPECT_FALSE(state.nameEnabled);
    EXPECT_FALSE(state.infoShown);
    EXPECT_TRUE(state.pictureCleared);
    EXPECT_FALSE(state.shortcutEnabled);
    EXPECT_TRUE(state.addButtonsEnabled);
    // Even with nothing selected there is a set of controls, with deletion off and the filter
    // editor hidden, so the view has definite values to apply.
    ASSERT_TRUE(state.controls.has_value());
    EXPECT_FALSE(state.controls->deleteEnabled);
    EXPECT_FALSE(state.controls->filterEditorShown);
    EXPECT_EQ(state.controls->filterButtonHiddenPriority, 999);
    EXPECT_EQ(state.controls->descriptionColour, BoxTextColour::tertiaryText);

    struct Case {
        const char* name;
        std::int64_t id;
        std::string title;
        std::string info;
    };
    const std::vector<Case> cases = {
        {"a playlist sums its items' times", 3, "Hits", tracksAndTime(3, 243)},
        {"an empty one still shows its duration", 4, "Nothing", tracksAndTime(0, 0)},
        {"a folder counts folders and playlists below it", 1, "Decades",
         tracksAndTime(0, 0) + "\n" + Util::infoLinePlaylists(2)},
    };
    for (const auto& c : cases) {
        // The selection is assigned directly instead of through selectPlaylist(), so the box must
        // work from the reference and its sources alone.
        presenter.selection = localRef(c.id, true);
        state = panel.box();
        EXPECT_FALSE(state.empty) << c.name;
        EXPECT_EQ(state.name, c.title) << c.name;
        EXPECT_EQ(state.infoText, c.info) << c.name;
        EXPECT_TRUE(state.infoShown) << c.name;
        EXPECT_FALSE(state.nameEditable) << c.name;
        ASSERT_TRUE(state.controls.has_value());
        EXPECT_FALSE(state.controls->pictureEditable) << c.name;
        EXPECT_FALSE(state.controls->deleteEnabled) << c.name;
        EXPECT_FALSE(state.controls->descriptionEditable) << c.name;
        EXPECT_TRUE(state.shortcutEnabled) << c.name;
        // The same through the application's own library reader.
        EXPECT_EQ(selectedPlaylistBoxState(presenter, *panel.app).value().infoText, c.info) << c.name;
    }

    // An iTunes playlist that went away, and one whose library cannot be opened.
    presenter.selection = localRef(99, true);
    // No playlist in the library has the id 99, so the box falls back to the empty state although
    // a selection is still set.
    EXPECT_TRUE(panel.box().empty);
    presenter.selection = localRef(3, true);
    // Id 3 was found a moment ago, so only the missing library can empty the box now. The reset
    // clears the reader's pointer, and the next box() call passes on a null library.
    panel.iTunes->library.reset();
    EXPECT_TRUE(panel.box().empty);

    // A library playlist deleted behind the selection.
    const auto gone = panel.save("Gone");
    // The presenter was started before this row was saved, so the tree is rebuilt before the row
    // is selected.
    presenter.buildPlaylistsTree();
    presenter.selectPlaylist(localRef(gone));
    ASSERT_TRUE(presenter.selection.has_value());
    // Deleting through SQL bypasses the presenter, which keeps the old id selected. The box must
    // notice that the row is gone when it looks it up.
    Testing::execSql(*panel.library.db, "DELETE FROM playlists WHERE playlist_id = " + std::to_string(gone));
    EXPECT_TRUE(panel.box().empty);

    // While a new playlist is being named the box is left alone.
    presenter.startCreation("", PlaylistType::normal, true);
    ASSERT_TRUE(presenter.creatingPlaylist);
    // No value means "leave the box as it is", which differs from a state marked empty. Both
    // overloads must return it, so box(), which expects a value, cannot be used here.
    EXPECT_FALSE(selectedPlaylistBoxState(presenter, SelectedBoxSources{}).has_value());
    EXPECT_FALSE(selectedPlaylistBoxState(presenter, *panel.app).has_value());
    // Ends the pending creation before the fixture releases the panel.
    presenter.cancelPendingCreation();
}

}  // namespace TestFile_presenters_playlists_SelectedPlaylistBoxTest
