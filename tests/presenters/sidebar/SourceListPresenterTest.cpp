// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar presenter on a small library file: the sections it builds and their order, the
// playlist shortcuts and their check against the playlists, the search sources, and the
// state it stores (each shortcut change at once) and reads back.

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "foundation/strings/LocalizedString.h"
#include "library/db/LibraryDatabase.h"
#include "library/playlists/Playlist.h"
#include "library/playlists/PlaylistRef.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/itunes/ITunesLibraryReader.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/library/db/HeldDatabaseThread.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace TestFile_presenters_sidebar_SourceListPresenterTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Data::NavViewType;
using Data::SourceListItem;
using Data::SourceListKind;
using Data::SourceListSpecialType;
using Streaming::Service;
using Util::localizedString;

namespace {

// Stands in for the window's sidebar and draws nothing. Tests compare the reload counts before and
// after a step, and read `presenter` to see whether the view is still attached: the presenter sets
// it to null when it lets go.
class RecordingSidebarView final : public SourceListView {
public:
    int outlineReloads = 0;
    int topLevelReloads = 0;
    SourceListPresenter* presenter = nullptr;
    void reloadOutline() override { ++outlineReloads; }
    void reloadTopLevelItems() override { ++topLevelReloads; }
    void setPresenter(SourceListPresenter* to) override { presenter = to; }
};

// An iTunes library with the playlists given.
class FakeITunes final : public Platform::ITunesLibraryReader {
public:
    // Null unless a test fills it, which stands for a machine without an iTunes library; shortcuts
    // to iTunes playlists are then neither confirmed nor removed.
    std::shared_ptr<Platform::ITunesLibrary> library;
    std::shared_ptr<const Platform::ITunesLibrary> open() override { return library; }
};

// A bare top-level section without name or children, enough for tests of order and keys.
SourceListItem section(SourceListKind kind, std::optional<Service> service = std::nullopt)
{
    SourceListItem item;
    item.type = kind;
    item.service = service;
    return item;
}

// The name is put in twice, as the entry's label and as its page's name, because a rename may
// change one and not the other. Local and iTunes playlists are told apart by `iTunes` and share
// the numeric id; a service's playlist uses `service` and `streamingId`. The special type is left
// to the caller or the presenter.
SourceListItem playlistEntry(const std::string& name, std::int64_t id, std::optional<Service> service = std::nullopt,
                             std::string streamingId = {}, bool iTunes = false)
{
    SourceListItem entry;
    entry.displayName = name;
    entry.navItem.name = name;
    entry.navItem.viewType = NavViewType::playlistDetails;
    entry.navItem.integerId = id;
    entry.navItem.service = service;
    entry.navItem.stringId = std::move(streamingId);
    entry.navItem.option = iTunes;
    return entry;
}

// The app and a small library are ready at construction, but the presenter is not: a test first
// stores its preferences and then calls start(), as a program start would find them. Calling
// start() again after resetting the presenter plays the next start on the same library.
struct Sidebar {
    Testing::LibraryFile library;
    Testing::RecordingPopupDisplay* display = new Testing::RecordingPopupDisplay;
    std::shared_ptr<AppController> app = AppController::create(std::unique_ptr<PopupDisplay>(display), nullptr);
    std::shared_ptr<FakeITunes> iTunes = std::make_shared<FakeITunes>();
    std::shared_ptr<SourceListPresenter> presenter;
    std::shared_ptr<RecordingSidebarView> view = std::make_shared<RecordingSidebarView>();

    Sidebar()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // Borrowed from the library fixture through an empty deleter, so the app must be gone
        // before `library` is destroyed. The destructor resets it first, and `library`, declared
        // first, is destroyed last.
        app->libraryDatabase = std::shared_ptr<Data::LibraryDatabase>(library.db.get(), [](auto*) {});
        app->preferences = std::make_shared<Data::LibraryPreferences>(*library.db);
        app->services = std::make_unique<Services>();
        app->services->iTunesLibrary = iTunes;
    }
    ~Sidebar()
    {
        // Releasing a presenter with a view still attached stores its state, so this has to come
        // while the preferences and the database are still there. Work it leaves on the main queue
        // is run before they go, too.
        presenter.reset();
        Dispatch::MainQueue::instance().runPending();
        app->preferences.reset();
        app->libraryDatabase.reset();
        app.reset();
        Dispatch::MainQueue::instance().clear();
    }
    // With `libraryTargets`, shortcuts are checked against the library, the iTunes reader and
    // the (absent) registry; without, every check answers unknown.
    SourceListPresenter& start(bool libraryTargets = false)
    {
        // The order matters: the view is attached first so that the reloads of the set-up are
        // counted, and the targets are emptied before setUp(), whose check of the restored
        // shortcuts would otherwise ask the library.
        presenter = SourceListPresenter::create(*app, [] { return nullptr; });
        presenter->attachView(view);
        if (!libraryTargets) presenter->setShortcutTargets({});
        presenter->setUp();
        return *presenter;
    }
    std::size_t alerts() const
    {
        // The display notes each popup as a text that begins with its kind and title. rfind from
        // position 0 only matches at the start, so the rest of the text does not matter.
        const std::string shown = "modal:" + localizedString("SourceListTooManyShortcutsAlertTitle");
        return static_cast<std::size_t>(std::count_if(display->calls.begin(), display->calls.end(),
                                                      [&](const std::string& call) { return call.rfind(shown, 0) == 0; }));
    }
    void set(const std::string& name, const std::string& value) { app->preferences->setValue(name, value); }
    std::string stored(const std::string& name) { return app->preferences->getValue(name); }
    // Needs a My Music section to exist. The reference points into the presenter's entries, so do
    // not keep it over a call that may add, remove or sort sections. The first four children are
    // the fixed pages; shortcuts and new playlists follow from index 4.
    std::vector<SourceListItem>& myMusic() { return presenter->entries.at(*indexOfTopLevelKind(presenter->entries, SourceListKind::myMusic)).children; }
    std::vector<std::string> myMusicNames()
    {
        std::vector<std::string> names;
        for (const auto& child : myMusic()) names.push_back(child.displayName);
        return names;
    }
    std::int64_t savePlaylist(const std::string& title)
    {
        Data::Playlist playlist(library.db.get());
        playlist.title = title;
        EXPECT_TRUE(playlist.save());
        return playlist.playlistId.value_or(-1);
    }
};

// A section's key is its kind times 1000 plus its service's number: My Music is 2000, local
// library 6000, TIDAL 5002. Qobuz is number 0, so its key 5000 equals that of a streaming section
// without a service.
std::vector<std::uint32_t> keysOf(const std::vector<SourceListItem>& items)
{
    return sourceListItemKeys(items);
}

}  // namespace

TEST(SourceListPresenter, TheSetUpBuildsMyMusicAndLocalLibraryWithTheirEntriesAndPages)
{
    Sidebar sidebar;
    auto& presenter = sidebar.start();
    // Only these two sections come from the set-up itself; tests that need radios or a streaming
    // service add them to `entries` by hand.
    EXPECT_EQ(keysOf(presenter.entries), (std::vector<std::uint32_t>{2000, 6000}));
    const auto& myMusic = presenter.entries[0];
    EXPECT_EQ(myMusic.displayName, localizedString("SourceListRootMyMusic"));
    EXPECT_TRUE(myMusic.expanded) << "nothing stored means open";
    EXPECT_EQ(sidebar.myMusicNames(),
              (std::vector<std::string>{localizedString("SourceListAlbums"), localizedString("SourceListArtists"),
                                        localizedString("SourceListTracks"), localizedString("SourceListMyPlaylists")}));
    EXPECT_EQ(myMusic.navItem.viewType, NavViewType::albumsFavorites) << "the section opens the favourite albums";
    EXPECT_EQ(myMusic.children[3].navItem.otherStringId, "root");
    EXPECT_EQ(myMusic.children[3].accessoryButton, Data::SourceListAccessoryButton::plus);
    const auto& local = presenter.entries[1];
    ASSERT_EQ(local.children.size(), 4u);
    EXPECT_EQ(local.children[3].navItem.viewType, NavViewType::localGenresBrowse);
    EXPECT_EQ(local.navItem.viewType, NavViewType::albumsList) << "the section opens the local albums";
    EXPECT_EQ(local.children[0].navItem.rootName, local.displayName);
    EXPECT_EQ(local.accessoryButton, Data::SourceListAccessoryButton::explorer);
    // At least one and not exactly one, because the set-up may reload for other reasons as well.
    EXPECT_GE(sidebar.view->outlineReloads, 1) << "the restored shortcuts' check reloads the view";
    EXPECT_EQ(sidebar.view->presenter, &presenter);
}

TEST(SourceListPresenter, ExtendedLocalEntriesOpenTheirSpecialPlaylistsAndARebuildKeepsOneSection)
{
    Sidebar sidebar;
    sidebar.set("SourceListShowLocalExtended", "1");
    sidebar.set("SourceListItemExpanded_6", "0");
    auto& presenter = sidebar.start();
    // start() has built the section already. Building it again has to replace it, so there are
    // still two sections, and the closed state stored under kind 6 must survive.
    presenter.buildLocalSection(true);
    ASSERT_EQ(keysOf(presenter.entries), (std::vector<std::uint32_t>{2000, 6000}));
    const auto& local = presenter.entries[1];
    EXPECT_FALSE(local.expanded);
    // The four ordinary pages and the five special playlists checked below.
    ASSERT_EQ(local.children.size(), 9u);
    const std::vector<std::pair<std::string, Data::LocalSpecialPlaylistKind>> special = {
        {localizedString("SmartPlaylistTitleRecentlyAdded"), Data::LocalSpecialPlaylistKind::recentlyAdded},
        {"Hi-Res", Data::LocalSpecialPlaylistKind::hires},
        {"MQA", Data::LocalSpecialPlaylistKind::mqa},
        {"DSD", Data::LocalSpecialPlaylistKind::dsd},
        {"CD", Data::LocalSpecialPlaylistKind::cdQuality}};
    // The special playlists follow the four ordinary pages, so i from 0 to 4 reads children 4 to
    // 8. Their ids are asked of the library and not fixed here, since they belong to rows of this
    // file.
    for (std::size_t i = 0; i < special.size(); ++i) {
        const auto& entry = local.children[4 + i];
        EXPECT_EQ(entry.displayName, special[i].first);
        EXPECT_EQ(entry.navItem.viewType, NavViewType::playlistDetails);
        const auto id = Data::Playlist::localSpecialPlaylists(special[i].second, *sidebar.library.db).playlistId;
        ASSERT_TRUE(id);
        EXPECT_EQ(entry.navItem.integerId, *id) << entry.displayName;
    }
    // The setting is read at each build and not only at the start: switched off, the same call
    // brings the section from nine children back to four.
    sidebar.set("SourceListShowLocalExtended", "0");
    presenter.buildLocalSection(true);
    ASSERT_EQ(presenter.entries.size(), 2u);
    EXPECT_EQ(presenter.entries[1].children.size(), 4u);
}

TEST(SourceListPresenter, SectionsFollowTheStoredOrderAndTheReferenceService)
{
    using K = SourceListKind;
    struct Case {
        std::string order;
        std::string reference;
        std::vector<SourceListItem> sections;
        std::vector<std::uint32_t> expected;
    };
    // Kinds named in the stored order come first and the others follow in the default order: with
    // local library and My Music stored, the rest come as radios, podcasts, streaming. A text that
    // is not JSON, or a name that is no kind, leaves the default order. Among the streaming
    // services the reference service leads, so "tidal" gives 5002, 5000, 5001.
    const std::vector<Case> cases = {
        {"", "", {section(K::myMusic), section(K::localLibrary), section(K::radios), section(K::streaming, Service::TIDAL)},
         {2000, 3000, 5002, 6000}},
        {"[\"localLibrary\",\"myMusic\"]", "",
         {section(K::streaming, Service::Qobuz), section(K::podcasts), section(K::radios), section(K::myMusic),
          section(K::localLibrary)},
         {6000, 2000, 3000, 4000, 5000}},
        {"not json", "", {section(K::history), section(K::localLibrary), section(K::playQueue), section(K::myMusic)},
         {2000, 6000, 0, 1000}},
        {"[\"foo\"]", "", {section(K::localLibrary), section(K::myMusic)}, {2000, 6000}},
        {"", "tidal",
         {section(K::streaming, Service::Qobuz), section(K::streaming, Service::HRA), section(K::streaming, Service::TIDAL)},
         {5002, 5000, 5001}},
        {"", "qobuz", {section(K::streaming), section(K::streaming, Service::Qobuz)}, {5000, 5000}},
    };
    for (const auto& c : cases) {
        Sidebar sidebar;
        sidebar.set("SourceListSorted", c.order);
        sidebar.set("StreamingReferenceService", c.reference);
        // Created without setUp(), so that the entries are exactly those of the row and nothing
        // else is there to be sorted.
        sidebar.presenter = SourceListPresenter::create(*sidebar.app, [] { return nullptr; });
        sidebar.presenter->attachView(sidebar.view);
        sidebar.presenter->entries = c.sections;
        sidebar.presenter->applySourceOrder(false);
        EXPECT_EQ(keysOf(sidebar.presenter->entries), c.expected) << c.order << " " << c.reference;
        EXPECT_EQ(sidebar.view->outlineReloads, 0) << "no reload asked";
        // Both sections of this row have the key 5000, so the comparison of keys cannot tell them
        // apart; only the service being set shows which one came first.
        if (c.reference == "qobuz") { EXPECT_TRUE(sidebar.presenter->entries[0].service) << "the reference service first"; }
    }
}

TEST(SourceListPresenter, ShortcutsAreKeptRenamedOrRemovedByWhatIsKnownOfTheirPlaylists)
{
    using State = ShortcutTarget::State;
    struct Case {
        const char* what;
        SourceListItem shortcut;
        // Left at its default, an answer means unknown. Unknown must keep the shortcut as it is;
        // only a definite "missing" may remove it.
        ShortcutTarget answer;
        std::optional<std::string> expectedName;  // none: removed
    };
    const std::vector<Case> cases = {
        {"streaming, unknown (no registry, not cached)", playlistEntry("Mix", -1, Service::TIDAL, "t1"), {}, "Mix"},
        {"streaming, missing (no credentials, not listed)", playlistEntry("Mix", -1, Service::TIDAL, "t1"),
         {State::missing, {}}, std::nullopt},
        {"streaming, renamed", playlistEntry("Mix", -1, Service::Qobuz, "q1"), {State::found, "New Mix"}, "New Mix"},
        {"streaming, unchanged", playlistEntry("Mix", -1, Service::Qobuz, "q1"), {State::found, "Mix"}, "Mix"},
        {"iTunes, library unavailable", playlistEntry("Old", 77, std::nullopt, {}, true), {}, "Old"},
        {"iTunes, missing", playlistEntry("Old", 77, std::nullopt, {}, true), {State::missing, {}}, std::nullopt},
        {"iTunes, renamed", playlistEntry("Old", 77, std::nullopt, {}, true), {State::found, "old"}, "old"},
        {"local, missing", playlistEntry("Mine", 5), {State::missing, {}}, std::nullopt},
        {"local, renamed", playlistEntry("Mine", 5), {State::found, "Ours"}, "Ours"},
    };
    for (const auto& c : cases) {
        Sidebar sidebar;
        auto& presenter = sidebar.start();
        ShortcutTargets targets;
        std::vector<std::string> asked;
        // All three lookups give the row's answer and note that they were asked, so the length of
        // `asked` shows that one shortcut costs exactly one question.
        targets.streaming = [&](Service, const std::string& id) {
            asked.push_back("streaming:" + id);
            return c.answer;
        };
        targets.iTunes = [&](std::int64_t id) {
            asked.push_back("iTunes:" + std::to_string(id));
            return c.answer;
        };
        targets.local = [&](std::int64_t id) {
            asked.push_back("local:" + std::to_string(id));
            return c.answer;
        };
        presenter.setShortcutTargets(targets);
        auto shortcut = c.shortcut;
        shortcut.specialType = SourceListSpecialType::playlistShortcut;
        // Put straight into the list instead of through addPlaylistShortcut, so no sorting, limit
        // or earlier check plays a part.
        sidebar.myMusic().push_back(shortcut);
        const int reloads = sidebar.view->outlineReloads;
        presenter.refreshPlaylistShortcuts(false);
        // The answers here come at once, so the check is complete when the call returns and no
        // turn of the main queue is needed.
        ASSERT_EQ(asked.size(), 1u) << c.what;
        // A reload is due only when something visible changed. {found, "Mix"} for a shortcut
        // called "Mix" must not reload, while "Old" becoming "old" must, as names are compared
        // with case.
        const bool changed = !c.expectedName || *c.expectedName != c.shortcut.displayName;
        EXPECT_EQ(sidebar.view->outlineReloads - reloads, changed ? 1 : 0) << c.what;
        if (!c.expectedName) {
            EXPECT_EQ(sidebar.myMusic().size(), 4u) << c.what;
            continue;
        }
        ASSERT_EQ(sidebar.myMusic().size(), 5u) << c.what;
        const auto& kept = sidebar.myMusic().back();
        EXPECT_EQ(kept.displayName, *c.expectedName) << c.what;
        // An iTunes shortcut's page keeps its stored name; the others follow the playlist.
        EXPECT_EQ(kept.navItem.name, c.shortcut.navItem.option ? c.shortcut.navItem.name : *c.expectedName) << c.what;
        EXPECT_EQ(kept.accessoryToolTip, localizedString("Tooltip_Sourcelist_Mymusic_Playlist_Shortcut", true));
    }
}

TEST(SourceListPresenter, WithoutAnITunesLibraryOrARegistryShortcutsStayAndALocalOneFollowsItsRow)
{
    Sidebar sidebar;
    const auto kept = sidebar.savePlaylist("Kept");
    const auto gone = sidebar.savePlaylist("Gone");
    // Saved by an earlier run: an iTunes shortcut, a streaming one and two local ones.
    std::string text = "[";
    const std::vector<SourceListItem> saved = {playlistEntry("Gone", gone), playlistEntry("Kept", kept),
                                               playlistEntry("Mix", -1, Service::TIDAL, "t1"),
                                               playlistEntry("Old", 77, std::nullopt, {}, true)};
    {
        // This presenter only writes the shortcuts into the preferences, as an earlier run would
        // have. It is gone at the end of the block, before the one under test starts and reads
        // them.
        auto presenter = SourceListPresenter::create(*sidebar.app, [] { return nullptr; });
        presenter->entries = {section(SourceListKind::myMusic)};
        for (auto entry : saved) {
            entry.specialType = SourceListSpecialType::playlistShortcut;
            presenter->entries[0].children.push_back(entry);
        }
        presenter->saveStateAndDetachView();
    }
    auto& presenter = sidebar.start(true);
    // Four fixed pages and all four shortcuts. The two local rows exist, and for the other two the
    // lookups have nothing to go by, which counts as unknown and not as missing.
    EXPECT_EQ(sidebar.myMusic().size(), 8u) << "no iTunes library and no registry say nothing of the playlists";

    // Nothing below asks the presenter for a check: it has to hear of the deletion and the rename
    // from the library by itself. With "Gone" removed, "Kept" moves up from index 5 to 4, which is
    // where the wait looks for its new title.
    Data::Playlist row(sidebar.library.db.get(), gone);
    ASSERT_TRUE(row.remove());
    Data::Playlist renamed(sidebar.library.db.get(), kept);
    renamed.title = "Kept Too";
    ASSERT_TRUE(renamed.save());
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
        [&] { return sidebar.myMusic().size() == 7u && sidebar.myMusic()[4].displayName == "Kept Too"; },
        std::chrono::seconds(10)));
    EXPECT_EQ(sidebar.myMusic()[4].navItem.name, "Kept Too");
    (void)presenter;
}

TEST(SourceListPresenter, OnlyChangesOfThePlaylistsTableCheckTheShortcutsOnALaterTurn)
{
    Sidebar sidebar;
    auto& presenter = sidebar.start();
    int checks = 0;
    ShortcutTargets targets;
    // Counts how often a shortcut is looked up. It answers unknown, so the shortcut stays in place
    // and each row of the table finds it again.
    targets.local = [&](std::int64_t) {
        ++checks;
        return ShortcutTarget{};
    };
    presenter.setShortcutTargets(targets);
    auto shortcut = playlistEntry("Mine", 5);
    shortcut.specialType = SourceListSpecialType::playlistShortcut;
    sidebar.myMusic().push_back(shortcut);
    // Runs what the set-up left waiting, so that the counts below belong to the change reported
    // and to nothing earlier.
    Dispatch::MainQueue::instance().runPending();
    // A change set has three groups of table names. The playlists table counts in the second and
    // third, in whatever case the name is written; in the first it starts no check, and neither do
    // other tables in any group shown here.
    const std::vector<std::pair<Data::DbChangeSet, int>> cases = {
        {{{{"playlists", 1}}, {}, {}}, 0},
        {{{}, {{"Playlists", 1}}, {}}, 1},
        {{{}, {}, {{"PLAYLISTS", 1}}}, 1},
        {{{}, {{"tracks", 1}}, {{"albums", 1}}}, 0},
    };
    for (const auto& [changes, expected] : cases) {
        checks = 0;
        presenter.onLibraryChanged(changes);
        EXPECT_EQ(checks, 0) << "the check waits for a later turn";
        Dispatch::MainQueue::instance().runPending();
        EXPECT_EQ(checks, expected);
    }
}

TEST(SourceListPresenter, RemovingAServiceSectionReloadsEvenWhenNoShortcutChanges)
{
    Sidebar sidebar;
    auto& presenter = sidebar.start();
    presenter.entries.push_back(section(SourceListKind::streaming, Service::TIDAL));
    presenter.entries.push_back(section(SourceListKind::streaming, Service::Qobuz));
    const int reloads = sidebar.view->outlineReloads;
    // No shortcut is pinned, so the check of the shortcuts alone would find no reason to reload.
    // The section itself is gone from the list, and the view has to be told once.
    presenter.removeServiceSection(Service::TIDAL);
    EXPECT_EQ(keysOf(presenter.entries), (std::vector<std::uint32_t>{2000, 6000, 5000}));
    EXPECT_EQ(sidebar.view->outlineReloads, reloads + 1);
}

TEST(SourceListPresenter, ShortcutsAreAddedSortedUpToTheMaximumAndNewPlaylistsKeepTheTwoNewest)
{
    struct Case {
        std::string maximum;
        std::size_t allowed;
    };
    // The maximum is stored as text. Empty or unreadable text falls back to 3, while "0" is a real
    // value that allows none.
    for (const auto& c : std::vector<Case>{{"", 3}, {"0", 0}, {"x", 3}, {"5", 5}}) {
        Sidebar sidebar;
        sidebar.set("SourceListMaxShortcuts", c.maximum);
        auto& presenter = sidebar.start();
        std::size_t added = 0;
        // Each refusal's alert is answered before the next shortcut is asked for, as a user
        // does: a question asked while another waits would wait behind it.
        for (const char* name : {"b", "a", "c", "e", "d", "f"}) {
            // The id comes from the letter, 108 for "b" and 107 for "a", so each name is a
            // different playlist.
            added += presenter.addPlaylistShortcut(playlistEntry(name, 10 + name[0])) ? 1 : 0;
            if (const auto shown = sidebar.app->currentPopup) shown->onButton(0, {});
        }
        EXPECT_EQ(added, c.allowed) << c.maximum;
        // Six are tried, so a limit of 3 gives three alerts, 0 gives six and 5 gives one.
        EXPECT_EQ(sidebar.alerts(), 6 - c.allowed) << "one alert per refusal";
    }

    Sidebar sidebar;
    auto& presenter = sidebar.start();
    presenter.addNewlyCreatedPlaylist(playlistEntry("new 1", 1));
    presenter.addNewlyCreatedPlaylist(playlistEntry("new 2", 2));
    // The third new playlist pushes out the oldest, "new 1".
    presenter.addNewlyCreatedPlaylist(playlistEntry("new 3", 3));
    // Both fit under the default limit of 3 although two new playlists are listed already, so
    // those are not counted as shortcuts.
    for (const char* name : {"b", "a"}) EXPECT_TRUE(presenter.addPlaylistShortcut(playlistEntry(name, 10 + name[0])));
    // Already pinned, under another name: refused without an alert.
    EXPECT_FALSE(presenter.addPlaylistShortcut(playlistEntry("other", 10 + 'a')));
    EXPECT_EQ(sidebar.alerts(), 0u);
    // Pinned "b" then "a", listed "a", "b": shortcuts are kept sorted by name and stand before the
    // new playlists, which keep the order they were made in.
    auto names = sidebar.myMusicNames();
    EXPECT_EQ(std::vector<std::string>(names.begin() + 4, names.end()),
              (std::vector<std::string>{"a", "b", "new 2", "new 3"}));

    // A streaming shortcut is known by service and id; a local one by id and library.
    EXPECT_TRUE(presenter.addPlaylistShortcut(playlistEntry("s", 1, Service::TIDAL, "x")));
    EXPECT_TRUE(findPlaylistShortcut(presenter.entries, makeStreamingPlaylistRef(Service::TIDAL, "x")));
    EXPECT_FALSE(findPlaylistShortcut(presenter.entries, makeStreamingPlaylistRef(Service::Qobuz, "x")));
    PlaylistRef local;
    local.localId = 10 + 'a';
    EXPECT_TRUE(findPlaylistShortcut(presenter.entries, local));
    // The number alone would still match the shortcut "a", so the iTunes flag has to be part of
    // the comparison.
    local.isItunes = true;
    EXPECT_FALSE(findPlaylistShortcut(presenter.entries, local)) << "an iTunes playlist with the same number";

    const int reloads = sidebar.view->outlineReloads;
    // The entry passed has another name than the shortcut, so it can only be found by its id.
    presenter.removePlaylistShortcut(playlistEntry("renamed", 10 + 'b'), false);
    presenter.removePlaylistShortcut(playlistEntry("absent", 999), false);
    EXPECT_EQ(sidebar.view->outlineReloads, reloads + 2) << "an absent shortcut still reloads";
    names = sidebar.myMusicNames();
    EXPECT_EQ(std::vector<std::string>(names.begin() + 4, names.end()),
              (std::vector<std::string>{"a", "s", "new 2", "new 3"}));
}

TEST(SourceListPresenter, TheStateIsStoredAndReadBack)
{
    Sidebar sidebar;
    {
        auto& presenter = sidebar.start();
        presenter.entries.push_back(section(SourceListKind::radios));
        // The first letters serve as ids, 111 for "one" and 116 for "two", which keeps them apart
        // from each other and from the new playlist's 3.
        for (const char* name : {"one", "two"}) presenter.addPlaylistShortcut(playlistEntry(name, name[0]));
        presenter.addNewlyCreatedPlaylist(playlistEntry("fresh", 3));
        presenter.entries[1].expanded = false;
        // With radios added there are three sections, so these two are a partial choice. Had they
        // been all, the stored text would be "[]" instead of the list.
        presenter.activeSearchSources = {2000, 6000};
        presenter.saveStateAndDetachView();
        EXPECT_EQ(sidebar.view->presenter, nullptr);
        EXPECT_FALSE(presenter.view());
        EXPECT_EQ(sidebar.stored("SearchActiveSources"), "[2000,6000]");
        // The open or closed state is stored under the section's kind, 2 for My Music and 6 for
        // the local library, not under its position.
        EXPECT_EQ(sidebar.stored("SourceListItemExpanded_2"), "1");
        EXPECT_EQ(sidebar.stored("SourceListItemExpanded_6"), "0");
    }
    sidebar.presenter.reset();
    // A new presenter and a new view share nothing with the old ones but the preferences, so what
    // appears below was read from there.
    sidebar.view = std::make_shared<RecordingSidebarView>();
    auto& presenter = sidebar.start();
    // The seven are four fixed pages, two shortcuts and one new playlist. The last keeps its
    // special type, or it would return as an ordinary shortcut and count towards the limit.
    ASSERT_EQ(sidebar.myMusicNames().size(), 7u) << "the two shortcuts and the new playlist";
    EXPECT_EQ(sidebar.myMusicNames()[4], "one");
    EXPECT_EQ(sidebar.myMusicNames()[6], "fresh");
    EXPECT_EQ(sidebar.myMusic()[6].specialType, Data::SourceListSpecialType::newlyCreatedPlaylist);
    EXPECT_EQ(presenter.activeSearchSources, (std::vector<std::uint32_t>{2000, 6000}));
    EXPECT_FALSE(presenter.entries[1].expanded);
}

TEST(SourceListPresenter, EachPinUnpinAndVanishedPlaylistIsStoredAtOnceAndSurvivesAStartWithoutAQuit)
{
    Sidebar sidebar;
    const std::int64_t jazz = sidebar.savePlaylist("Jazz");
    const std::int64_t rock = sidebar.savePlaylist("Rock");
    auto& presenter = sidebar.start(true);
    // Reads the stored shortcuts and not the sidebar's list. A text that is empty or no array
    // gives no names.
    const auto storedNames = [&] {
        rapidjson::Document document;
        document.Parse(sidebar.stored("SourceListShortcuts").c_str());
        std::vector<std::string> names;
        if (document.IsArray())
            for (const auto& item : document.GetArray()) names.push_back(item["displayName"].GetString());
        return names;
    };
    struct Case {
        const char* why;
        std::function<void()> change;
        std::vector<std::string> stored;
    };
    // The rows run in order on one sidebar and each builds on the one before, so they cannot be
    // moved or run alone. None of them saves the state: each change has to be stored by the call
    // that makes it.
    const std::vector<Case> cases = {
        {"pinned", [&] { presenter.addPlaylistShortcut(playlistEntry("Jazz", jazz)); }, {"Jazz"}},
        {"another pinned, in order", [&] { presenter.addPlaylistShortcut(playlistEntry("Rock", rock)); },
         {"Jazz", "Rock"}},
        {"unpinned", [&] { presenter.removePlaylistShortcut(playlistEntry("Jazz", jazz), false); }, {"Rock"}},
        {"a pinned playlist deleted",
         [&] {
             Data::Playlist row(sidebar.library.db.get(), rock);
             EXPECT_TRUE(row.remove());
             presenter.refreshPlaylistShortcuts(false);
         },
         {}},
        {"pinned again", [&] { presenter.addPlaylistShortcut(playlistEntry("Jazz", jazz)); }, {"Jazz"}},
    };
    for (const Case& c : cases) {
        c.change();
        // A playlist gone is known once the library has answered, off the main thread.
        Dispatch::MainQueue::instance().runUntil([&] { return storedNames() == c.stored; }, std::chrono::seconds(10));
        // The wait's result is not checked, because a timeout leaves the lists different and this
        // line then shows both.
        EXPECT_EQ(storedNames(), c.stored) << c.why;
    }
    // The program ends without its quit (killed, or the machine went down): the next start
    // shows what was pinned.
    presenter.attachView(nullptr);
    // With its view detached just above, the presenter stores nothing as it goes. What the next
    // start finds was therefore written at the time of each change.
    sidebar.presenter.reset();
    sidebar.start(true);
    const auto names = sidebar.myMusicNames();
    EXPECT_EQ(std::vector<std::string>(names.begin() + 4, names.end()), std::vector<std::string>{"Jazz"});
}

// A pinned playlist renamed elsewhere (the playlists panel, a remote client) at each moment of
// a sidebar's life, from before it is built to after its read of the library answered: once
// the library is free the sidebar shows the title the row holds, the file keeps it for the next
// start, and a sidebar built then restores it.
TEST(SourceListPresenter, AShortcutShowsAndKeepsTheTitleOfARenameMadeAtAnyMomentOfTheSidebarsRead)
{
    // A sidebar reads the playlists off the main thread and hears of changes by a notice on the
    // main queue. Each value places the rename at another point between those two, and the outcome
    // has to be the same for all.
    enum class Moment {
        heardBeforeTheBuild,
        unheardAtTheBuild,
        writtenWhileTheReadWaits,
        writtenBeforeTheAnswerIsShown,
        afterTheAnswer,
        whileUnpinnedThenPinnedAgain,
    };
    struct Case {
        const char* name;
        Moment moment;
    };
    const std::vector<Case> cases = {
        {"renamed, and the change heard, before the sidebar is built", Moment::heardBeforeTheBuild},
        {"renamed before the sidebar is built, the change heard after", Moment::unheardAtTheBuild},
        {"the rename's write queued ahead of the sidebar's read", Moment::writtenWhileTheReadWaits},
        {"renamed between the sidebar's read and its answer on the main thread", Moment::writtenBeforeTheAnswerIsShown},
        {"renamed after the sidebar's read answered", Moment::afterTheAnswer},
        {"renamed while unpinned, pinned again under its new title, the shortcuts checked",
         Moment::whileUnpinnedThenPinnedAgain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sidebar sidebar;
        auto& db = *sidebar.library.db;
        const auto id = sidebar.savePlaylist("Mine");
        // Until the library and the main queue have nothing left of what came before.
        const auto quiet = [&db] {
            do db.runSync([] {});
            while (Dispatch::MainQueue::instance().runPending() > 0);
        };
        const auto shortcutTitles = [&sidebar] {
            std::vector<std::string> titles;
            for (const auto& child : sidebar.myMusic())
                if (child.specialType == SourceListSpecialType::playlistShortcut) titles.push_back(child.displayName);
            return titles;
        };
        // The shortcuts as the library file holds them.
        const auto storedTitles = [&db] {
            // Queries the table itself instead of asking the preferences object, so a value that
            // was only changed in memory does not pass.
            rapidjson::Document document;
            document.Parse(Testing::queryText(db, "SELECT value FROM preferences WHERE name = 'SourceListShortcuts'").c_str());
            std::vector<std::string> titles;
            if (document.IsArray())
                for (const auto& item : document.GetArray()) titles.push_back(item["displayName"].GetString());
            return titles;
        };
        // Pinned at an earlier start.
        ASSERT_TRUE(sidebar.start(true).addPlaylistShortcut(playlistEntry("Mine", id)));
        // Saved and detached as at a normal quit, so the shortcut under test is one that was
        // restored from the file and not one just pinned.
        sidebar.presenter->saveStateAndDetachView();
        sidebar.presenter.reset();
        quiet();
        // Written as plain SQL, past the sidebar and the playlist class, the way a change from
        // elsewhere would reach the table.
        const std::string rename = "UPDATE playlists SET title = 'Mine Retitled' WHERE playlist_id = " + std::to_string(id);
        const auto renameNow = [&db, rename] { Testing::execSql(db, rename); };
        // Returns at once and leaves the write in the database thread's line. The text is captured
        // by copy because the task may run after this lambda has returned.
        const auto renameQueued = [&db, rename] { db.runAsync([&db, rename] { Testing::execSql(db, rename); }); };
        switch (c.moment) {
        case Moment::heardBeforeTheBuild:
            renameNow();
            // Delivers the notice of the rename while there is no sidebar to hear it, so the new
            // one has only its own read to learn the title from.
            quiet();
            sidebar.start(true);
            break;
        case Moment::unheardAtTheBuild:
            // No quiet() here: the notice may still be waiting on the main queue while the sidebar
            // is being built, and comes to it afterwards.
            renameNow();
            sidebar.start(true);
            break;
        case Moment::writtenWhileTheReadWaits: {
            // While the database thread is held, its work lines up in the order it was asked for:
            // first the rename, then the sidebar's read. Both run when `held` goes out of scope at
            // the end of this case.
            Testing::HeldDatabaseThread held(db);
            renameQueued();
            sidebar.start(true);
            break;
        }
        case Moment::writtenBeforeTheAnswerIsShown: {
            {
                Testing::HeldDatabaseThread held(db);
                sidebar.start(true);
                // The other way round: the read is in line before the rename, so its answer
                // carries the old title. That answer and the notice of the change both reach the
                // main thread later, and the old title must not win.
                renameQueued();
            }
            // The read and the rename done, neither yet heard on the main thread.
            db.runSync([] {});
            break;
        }
        case Moment::afterTheAnswer:
            sidebar.start(true);
            quiet();
            // Shows that the read has been answered with the old title, so the rename that follows
            // can only become known through its notice.
            EXPECT_EQ(shortcutTitles(), std::vector<std::string>{"Mine"});
            renameNow();
            break;
        case Moment::whileUnpinnedThenPinnedAgain: {
            auto& presenter = sidebar.start(true);
            quiet();
            presenter.removePlaylistShortcut(playlistEntry("Mine", id), false);
            // No shortcut exists at this moment, so the notice finds nothing to rename. Whatever
            // the sidebar still knows from its first read is the old title, and the later check
            // must not put that over the new one.
            renameNow();
            quiet();
            ASSERT_TRUE(presenter.addPlaylistShortcut(playlistEntry("Mine Retitled", id)));
            // Any later check of the shortcuts (a service's list fetched again, a section gone).
            presenter.refreshPlaylistShortcuts(false);
            break;
        }
        }
        quiet();
        EXPECT_EQ(shortcutTitles(), std::vector<std::string>{"Mine Retitled"}) << "the sidebar shows an old title";
        EXPECT_EQ(storedTitles(), std::vector<std::string>{"Mine Retitled"}) << "the file keeps an old title";
        // The next start, killed or not: the sidebar restores the title before anything is read.
        sidebar.presenter->attachView(nullptr);
        sidebar.presenter.reset();
        sidebar.start(true);
        // Looked at before quiet(), so the title shown is the stored one; the second check makes
        // sure the read that follows does not change it back.
        EXPECT_EQ(shortcutTitles(), std::vector<std::string>{"Mine Retitled"}) << "a new sidebar restored an old title";
        quiet();
        EXPECT_EQ(shortcutTitles(), std::vector<std::string>{"Mine Retitled"});
    }
}

TEST(SourceListPresenter, StoredTextsThatDoNotReadRestoreNothingOfThem)
{
    struct Case {
        std::string shortcuts;
        std::size_t restored;
        std::string sources;
        std::vector<std::uint32_t> active;
    };
    // Bad elements are dropped one by one, not the list as a whole. Of [2000, -1, "x", 6000,
    // 4294967296] only 2000 and 6000 remain: -1 is negative, and 4294967296 is one more than 32
    // bits can hold. In the last row the full entry is restored and the [] after it is not.
    const std::vector<Case> cases = {
        {"not json", 0, "not json", {}},
        {"{\"displayName\":\"x\"}", 0, "{}", {}},
        {"[1, \"x\", {\"displayName\": 3}]", 0, "[2000, -1, \"x\", 6000, 4294967296]", {2000, 6000}},
        {"[{\"displayName\":\"a\",\"type\":\"myMusic\",\"expanded\":false,\"specialType\":\"playlistShortcut\","
         "\"icon\":\"none\",\"accessoryButton\":\"none\",\"navItem\":{\"name\":\"a\",\"rootName\":\"\",\"viewType\":"
         "\"playlistDetails\",\"integerId\":4,\"stringId\":\"\",\"otherStringId\":\"\",\"option\":false,"
         "\"isChildOfPrevnavItem\":false}}, []]",
         1, "[]", {}},
    };
    for (const auto& c : cases) {
        Sidebar sidebar;
        sidebar.set("SourceListShortcuts", c.shortcuts);
        sidebar.set("SearchActiveSources", c.sources);
        auto& presenter = sidebar.start();
        EXPECT_EQ(sidebar.myMusic().size(), 4 + c.restored) << c.shortcuts;
        EXPECT_EQ(presenter.activeSearchSources, c.active) << c.sources;
        presenter.saveStateAndDetachView();
        // Also true where the stored text was "not json": saving writes an array in its place, so
        // the unreadable text does not outlive the session.
        EXPECT_EQ(sidebar.stored("SourceListShortcuts").front(), '[') << "overwritten with what the sidebar holds";
    }
}

TEST(SourceListPresenter, AllSourcesAreStoredAsNoneButAPartialChoiceWithADuplicateStaysPartial)
{
    struct Case {
        std::vector<std::uint32_t> active;
        std::string stored;
    };
    // The sections are 2000, 6000 and 3000. A choice that covers all of them is stored as "[]", in
    // any order and with repeats. Comparing lengths would not do: 2000, 2000, 6000 has three
    // values for three sections, yet radios is missing, so it is kept as it is.
    const std::vector<Case> cases = {
        {{2000, 6000, 3000}, "[]"},
        {{6000, 3000, 2000, 2000}, "[]"},
        {{2000, 2000, 6000}, "[2000,2000,6000]"},
        {{2000, 5002, 6000}, "[2000,5002,6000]"},
    };
    for (const auto& c : cases) {
        Sidebar sidebar;
        auto& presenter = sidebar.start();
        presenter.entries.push_back(section(SourceListKind::radios));
        presenter.activeSearchSources = c.active;
        presenter.saveStateAndDetachView();
        EXPECT_EQ(sidebar.stored("SearchActiveSources"), c.stored);
        // The list in memory is emptied along with the stored one, so after saving, an empty list
        // stands for all sources.
        EXPECT_EQ(presenter.activeSearchSources.empty(), c.stored == "[]");
    }
}

TEST(SourceListPresenter, SearchSourcesAreToggledAndSoloedAndNeverLeftEmpty)
{
    Sidebar sidebar;
    auto& presenter = sidebar.start();
    presenter.entries.push_back(section(SourceListKind::streaming, Service::TIDAL));
    // Nothing was chosen before, so all sections become active, in the order they stand in the
    // sidebar.
    presenter.showSearchSources({});
    EXPECT_TRUE(presenter.showsSearchSources());
    EXPECT_EQ(presenter.activeSearchSources, (std::vector<std::uint32_t>{2000, 6000, 5002}));
    // Kind 5 and service 2 give the key 5002. The last argument asks for this source alone, so the
    // other two are dropped.
    presenter.setSearchSourceActive(5, 2, true, true);
    EXPECT_EQ(presenter.activeSearchSources, (std::vector<std::uint32_t>{5002}));
    // Without the last flag the source joins the others, at the end of the list and not at its
    // place in the sidebar.
    presenter.setSearchSourceActive(6, std::nullopt, true, false);
    EXPECT_EQ(presenter.activeSearchSources, (std::vector<std::uint32_t>{5002, 6000}));
    presenter.setSearchSourceActive(3, std::nullopt, false, false);
    EXPECT_EQ(presenter.activeSearchSources, (std::vector<std::uint32_t>{5002, 6000})) << "an absent key";
    presenter.setSearchSourceActive(5, 2, false, false);
    // This takes away the last active source. A search of nothing is not allowed, so all sections
    // come back, in the sidebar's order again.
    presenter.setSearchSourceActive(6, std::nullopt, false, false);
    EXPECT_EQ(presenter.activeSearchSources, (std::vector<std::uint32_t>{2000, 6000, 5002})) << "the last one off: all";
    EXPECT_EQ(indexOfTopLevelKind(presenter.entries, SourceListKind::streaming), 2u);
    EXPECT_EQ(indexOfTopLevelKind(presenter.entries, SourceListKind::podcasts), std::nullopt);
}

TEST(SourceListPresenter, ReleasingThePresenterStoresOnlyWhenAViewIsStillAttached)
{
    Sidebar sidebar;
    sidebar.start();
    sidebar.presenter->activeSearchSources = {6000};
    // No explicit save before this: the view is still attached, so the release itself has to store
    // the choice and clear the view's pointer.
    sidebar.presenter.reset();
    EXPECT_EQ(sidebar.stored("SearchActiveSources"), "[6000]");
    EXPECT_EQ(sidebar.view->presenter, nullptr);

    sidebar.start();
    sidebar.presenter->saveStateAndDetachView();
    // A value the presenter does not know of, written after its save. If the release saved a
    // second time, it would overwrite this.
    sidebar.set("SearchActiveSources", "[2000]");
    sidebar.presenter.reset();
    EXPECT_EQ(sidebar.stored("SearchActiveSources"), "[2000]") << "saved once, at quit";
}

}  // namespace TestFile_presenters_sidebar_SourceListPresenterTest
