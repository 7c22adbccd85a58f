// SPDX-License-Identifier: GPL-3.0-or-later
// The real window without a mouse, read the way a screen reader reads it: under a real X server
// and a session bus of its own, with the accessibility bus's registry that a reader starts, on a
// library of twelve tracks on three albums. Tab goes round the window's parts in order; every
// control on show is named in words; the albums grid exposes its albums; the arrows choose an
// album, Enter opens it and Enter plays a track, whose title the reader can then read while the
// play button reads "Pause"; the volume slider's keys change the volume. And a first start's
// everyday tasks with the keys alone, typed to the window the display gives the keyboard to and
// something named having the keyboard after each step: through the welcome sheet, F6 and
// Shift+F6 round the window's parts, an album's page Tabbed in reading order, the album played,
// a track put next from its row's menu (the menu key and Shift+F10) and played by the next-track
// key, the volume settings opened and left with Escape, a title saved from the metadata panel
// and another through the Unsaved changes question (as metaflac reads the files), a playlist
// made and named, the theme switched, the mini player left again, a folder added through the
// folder dialog (the window under it has the keyboard again; the folder's album then in the
// library), the disk's root refused there and the alert saying so answered (the window under it
// has the keyboard again, on the Add button), back on the album's page its stars given two by
// the arrows (a slider to the reader, each step spoken as the stars in words; the files' tags and
// the library then hold them), the quit. And the whole session again under a window manager, as a
// reader hears it.

#include "foundation/defaults/UserDefaults.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SessionSummary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace TestFile_app_KeyboardProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

bool toolsMissing()
{
    return runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v gdbus && "
                      "test -x /usr/libexec/at-spi-bus-launcher && /usr/bin/python3 -c 'import dbus' && "
                      "command -v metaflac") != 0;
}

struct Session {
    PeerResult run;
    std::string log;
    std::string music;
    // Once the program ended: how many albums have a stored rating, and how many of them 40.
    std::string ratedAlbums;
    // Once the program ended: the titles of the stored play queue, in its order.
    std::string storedQueue;
    // Once the program ended: the stored description of the playlist Mix, quoted.
    std::string mixDescription;
};

// `script` (keyboard_session.py) in `mode` over twelve tracks on three albums (music/N.flac, N
// from 1); `firstStart`: the welcome sheet shows, as at a first start; on a screen of `screen`
// pixels. `twoDevices`: a second sound device besides the default one, to choose between.
Session runKeyboardSession(const std::string& mode, bool firstStart, const std::string& screen = "1600x1000",
                           const std::string& script = "keyboard_session.py", bool twoDevices = false)
{
    TempHome home;
    TempDir dir;
    const std::vector<std::string> albums{"Northern Lights", "Harbour Songs", "Winter Tapes"};
    std::vector<std::string> trackTitles;
    std::vector<std::string> trackAlbums;
    std::map<std::string, std::vector<std::string>> onAlbum;
    for (int track = 0; track < 12; ++track) {
        const std::string& album = albums[std::size_t(track / 4)];
        // Heard from the mini player as it goes on from an album's second track twice: each
        // album's last track has the title (and the artist) of the one before it.
        const bool titledAsBefore = mode == "heard" && track % 4 == 3;
        trackTitles.push_back("song" + std::to_string(titledAsBefore ? track : track + 1));
        trackAlbums.push_back(album);
        onAlbum[album].push_back(trackTitles.back());
    }
    const std::string alsaConfig = nullAlsaConfig(home);
    if (twoDevices)
        std::ofstream(alsaConfig, std::ios::app) << "pcm.benchDac { type null hint { show on description \"Bench DAC\" } }\n";
    ScopedEnv alsa("ALSA_CONFIG_PATH", alsaConfig);
    Session session;
    session.music = dir.file("music");
    // A save's result heard among the panel's refill of every field a track fills: each track
    // tagged as a collection's tracks are.
    const auto tagged = [](const std::string& path, std::size_t) -> std::string {
        const std::string command = "metaflac --set-tag=COMPOSER=Brahms --set-tag=GENRE=Classical --set-tag=GROUPING=Quartets "
                                    "--set-tag=TRACKTOTAL=4 --set-tag=DISCNUMBER=1 --set-tag=DISCTOTAL=2 --set-tag=DATE=1999 "
                                    "--set-tag=BPM=96 --set-tag=CONDUCTOR=Abbado --set-tag=COMMENT=Remastered " +
                                    shellQuote(path);
        return runCommand(command) == 0 ? std::string() : "tagging failed: " + command;
    };
    const std::string made = makeProgramFlacLibrary(home, session.music, trackTitles, 120, trackAlbums, {},
                                                    mode.rfind("saved", 0) == 0 ? FileRetag(tagged) : FileRetag());
    if (!made.empty()) {
        session.log = made;
        return session;
    }
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'localAlbums')");
    // The queue stored by an earlier run, the player stopped on its first track: one track in it
    // twice, as the queue's edits meet it.
    if (mode == "edits heard" || mode == "menu keys")
        sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) SELECT 'SavedPlayQueue', "
                             "json_group_array(json(entry)) FROM (SELECT json_object('objectSourceIntId', 0, 'type', 1, "
                             "'track_id', t.track_id, 'totalTime', 120.0) AS entry FROM (SELECT 1 AS n, 'song1' AS title "
                             "UNION ALL SELECT 2, 'song2' UNION ALL SELECT 3, 'song1' UNION ALL SELECT 4, 'song3') AS v "
                             "JOIN tracks AS t ON t.title = v.title ORDER BY v.n); "
                             "INSERT OR REPLACE INTO preferences (name, value) VALUES ('SavedPlayingPosition', '0')");
    // A playlist of two tracks, whose page shows them in a table.
    if (mode == "menu keys" || mode == "description")
        sqliteShell(library, "INSERT INTO playlists (title, type) VALUES ('Mix', 0); "
                             "INSERT INTO playlists_tracks (playlist_id, position, track_id) SELECT p.playlist_id, "
                             "t.track_id, t.track_id FROM playlists AS p, tracks AS t WHERE p.title = 'Mix' AND "
                             "t.title IN ('song5', 'song9')");
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    // The player's own volume: the null device has none the slider could move.
    Util::UserDefaults::setInteger("VolumeControlType", 2);
    Util::UserDefaults::setInteger("RemainingOnboardings", firstStart ? 2 : 0);
    ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    // Qt's bridge joins the bus only while the desktop says a screen reader is wanted.
    ScopedEnv wanted("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1"));
    std::string titles = "{\"albums\":[";
    for (const auto& album : albums) titles += (titles.back() == '[' ? "\"" : ",\"") + album + "\"";
    titles += "],\"tracks\":{";
    for (const auto& album : albums) {
        titles += (titles.back() == '{' ? "\"" : ",\"") + album + "\":[";
        for (const auto& title : onAlbum[album]) titles += (titles.back() == '[' ? "\"" : ",\"") + title + "\"";
        titles += "]";
    }
    titles += "},\"music\":\"" + session.music + "\"}";
    const std::string terminal = dir.file("terminal.out");
    session.run = runPeer({sourceDir() + "/tests/support/x-server-run.sh", "-s", "-screen 0 " + screen + "x24",
                           "dbus-run-session", "--", "/usr/bin/python3", sourceDir() + "/tests/app/" + script,
                           mode, programPath(), terminal, titles});
    session.log = readFile(terminal);
    session.ratedAlbums = sqliteShell(library, "SELECT count(rating) || ' ' || sum(rating = 40) FROM albums");
    session.storedQueue = sqliteShell(library, "SELECT group_concat(title, ' ') FROM (SELECT t.title AS title FROM "
                                               "preferences AS p, json_each(p.value) AS q JOIN tracks AS t ON t.track_id = "
                                               "json_extract(q.value, '$.track_id') WHERE p.name = 'SavedPlayQueue' "
                                               "ORDER BY q.key)");
    session.mixDescription = sqliteShell(library, "SELECT quote(description) FROM playlists WHERE title = 'Mix'");
    return session;
}

// No problem seen, and the program ended by itself with status 0.
void expectCleanSession(const Session& session)
{
    rapidjson::Document summary;
    ASSERT_TRUE(readSessionSummary(session.run, summary)) << session.run.output << session.log;
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.run.output << session.log;
}

}  // namespace

TEST(KeyboardProgram, TabGoesRoundTheWindowAndAReaderFollowsAKeyboardOnlySession)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac or the accessibility bus launcher missing";
    expectCleanSession(runKeyboardSession("round", false));
}

// The menu key and Shift+F10 on an item of every place with items (each row of the sidebar, an
// album's tile, the tracks of an album, of the library, of a playlist and of the play queue, a row
// of the playlists panel) open the menu a right click opens there and nothing where it opens
// none, and the program lives on after each. The queue row's menu opens on its own first item,
// and after its Delete the Delete key takes the next row away.
TEST(KeyboardProgram, TheMenuKeysOpenTheMenuARightClickOpensAndNothingElsewhere)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac or the accessibility bus launcher missing";
    const Session session = runKeyboardSession("menu keys", false);
    expectCleanSession(session);
    // A row of the four taken away by the queue row's Delete, the next by the Delete key.
    EXPECT_EQ(session.storedQueue, "song1 song3\n");
}

// Tab pressed five times from the chosen playlist's Description, in the floating playlists panel
// and in the docked one, takes the keyboard out of the field at the first press and never back;
// the library holds the words typed there and no tab.
TEST(KeyboardProgram, TabLeavesAPlaylistsDescriptionAndNoTabIsStored)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac or the accessibility bus launcher missing";
    const Session session = runKeyboardSession("description", false);
    expectCleanSession(session);
    EXPECT_EQ(session.mixDescription, "'Quiet songs for late'\n");
    EXPECT_EQ(session.mixDescription.find('\t'), std::string::npos);
}

// The playlists panel docked and floated again with the keys alone: Tab reaches its Dock Right,
// whose Return or Space moves the panel between its window and the main window, the keyboard
// staying on the button; the floating filters editor then lies beside the docked panel.
TEST(KeyboardProgram, APanelIsDockedAndFloatedByTheKeysAndAFloatingOneLeavesItInSight)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac or the accessibility bus launcher missing";
    expectCleanSession(runKeyboardSession("dock", false));
}

// Every everyday task from a first start, with the keyboard alone; after each step something
// named has the keyboard, and the saved title is in the file.
TEST(KeyboardProgram, AFirstStartsEverydayTasksWithTheKeyboardAlone)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac or the accessibility bus launcher missing";
    const Session session = runKeyboardSession("tasks", true);
    expectCleanSession(session);
    // Two stars on the one album rated from the keyboard.
    EXPECT_EQ(session.ratedAlbums, "1 1\n");
}

// The welcome sheet's folders page holds the library's folder in a row Tab reaches past Next:
// Tab, Shift+Tab, Ctrl+Tab, F6 and their backward keys all take the keyboard out of the row
// again, after which only what has the keyboard says it is focused, no cell of the row, and
// Escape there gives the keyboard back to the page's default button.
TEST(KeyboardProgram, EveryKeyThatLeavesAPartLeavesTheWelcomeSheetsFolderRow)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac or the accessibility bus launcher missing";
    expectCleanSession(runKeyboardSession("folders", true));
}

// The welcome sheet and its tour from the keyboard, as a reader hears them: each page Return
// or Escape leads to is told by its title, the tour's callout is a dialog named and described
// by its step, which holds the keyboard, and each step Next shows is told.
TEST(KeyboardProgram, AReaderIsToldEachPageOfTheWelcomeSheetAndEachStepOfTheTour)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac or the accessibility bus launcher missing";
    expectCleanSession(runKeyboardSession("tour", true));
}

// Under a window manager, as a desktop runs: the metadata panel opened from the header's button
// has the keyboard in its own window, which says it is active (a reader drops the focus of a
// window that does not); Tab reaches its Previous, Next, Close and Help, Next's Return shows the
// next track, Escape closes the panel and Close's Return does too, the main window active again.
// Shift+F10 on a track's row: the menu's first item is the last focus a reader is told, at once.
// Opened from the Go menu, a reader hears each control Tab reaches (each focus event's source
// climbs to the program through live parents, in the window that says it is active), and Ctrl+S
// saves the title typed, the keyboard staying in the field, as metaflac reads the file. Tab into
// the albums grid tells the first tile; Ctrl+, opens the settings with their chosen tab, by name,
// the first focus a reader is told, none of the page's controls told by name ahead of it, and
// Left and Right tell each tab they choose. Back on the albums, the library's albums playlist is
// filtered by keyboard alone: the filters editor from the header's Filter button, a column added
// by "+ Add Filter" whose criterion takes the keyboard, Album chosen, the album's value checked in
// the values, each control told a reader, the grid then showing that album alone; the values
// opened again over the floating editor, F6 from their search field goes on to the transport, the
// part after the editor.
TEST(KeyboardProgram, TheMetadataPanelsWindowIsActiveItsButtonsAreStopsAndEscapeClosesIt)
{
    if (toolsMissing() || runCommand("command -v openbox && command -v xprop") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac, openbox, xprop or the accessibility "
                        "bus launcher missing";
    expectCleanSession(runKeyboardSession("panel", false));
}

// Under a window manager, with the screen reader Orca listening (its debug log as its ear),
// started after the program or before it: the metadata panel opened from the Go menu, Orca
// speaks each control the panel's Tab reaches, by its name, empty fields and the new artist's
// row among them; closed by Escape and opened again, in a new window, it speaks each again.
TEST(KeyboardProgram, OrcaSpeaksEachControlTheMetadataPanelsTabReaches)
{
    if (toolsMissing() || runCommand("command -v openbox && command -v xprop && command -v orca && command -v speech-dispatcher") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac, openbox, xprop, orca, speech-dispatcher "
                        "or the accessibility bus launcher missing";
    for (const char* mode : {"orca panel", "orca first panel"}) {
        SCOPED_TRACE(mode);
        expectCleanSession(runKeyboardSession(mode, false));
    }
}

// What opens from the keyboard is told to a reader as it opens, and the window's keys work where
// it opened: a page chosen in the sidebar (whose keyboard stays on the row chosen, the next Down
// going on below it), the settings and the search results page are told by their titles, and
// Ctrl+F finds the search field on its results; in the mini player Ctrl+Right plays the next
// track, told from the mini player, the keyboard staying where it was, then the next one, whose
// title and artist are the same, told again as a new track; back in the main
// window no track told before is told again; Ctrl+Q in the mini player ends the program. On the
// way: Escape cancels the Unsaved changes question (the panel stays, the title unsaved), the
// metadata panel's fields have names of their own, the audio settings' load gauges are no
// progress bars a reader reads out every second, each appearance choice is one Tab stop, and a
// new playlist's row keeps the keyboard once its name is given and again once F2 renamed it, where
// the new name sorts it (the next Down goes on to the row below it, not to the first row).
TEST(KeyboardProgram, WhatOpensFromTheKeyboardIsToldAndTheWindowsKeysWorkInTheMiniPlayer)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac or the accessibility bus launcher missing";
    expectCleanSession(runKeyboardSession("heard", false));
}

// The whole session under a window manager, as a desktop runs, with what a reader acts on checked
// after every step: the object that has the keyboard has a name and a role, its window is the one
// active window, and the last focus told was that object, told after the window's activation.
// From a first start through the welcome sheet, an album played and a track put next from its
// row's menu, a folder added and one refused, the album's third track kept through a rating whose
// every step is spoken in words and then played, a title saved in the metadata panel and through
// the question its closing asks, the question cancelled by Escape, the settings and back, a
// search's results, and the mini player with a track change and the quit.
TEST(KeyboardProgram, AWholeSessionUnderAWindowManagerAsAReaderHearsIt)
{
    const Session session = runKeyboardSession("desktop", true);
    expectCleanSession(session);
    EXPECT_EQ(session.ratedAlbums, "1 1\n");
}

// Every menu from the keyboard, as a reader hears it: an album tile's, a track row's and a found
// track's open from the menu key and from Shift+F10, and a page's More and the folders' More
// (under its button, wherever the pointer is) from Space, with an item of the menu having the
// keyboard, Down moves it to the next, Escape gives it back; a right click on a tile gives that
// tile's menu; the Edit menu's Play Next puts a found track and a track row in the play queue.
TEST(KeyboardProgram, EveryContextMenuOpensFromTheKeyboardAndIsReadAsAMenu)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac or the accessibility bus launcher missing";
    expectCleanSession(runKeyboardSession("menus", false));
}

// A choice's popup opened from the keyboard and closed by Escape gives the keyboard back to the
// choice, and a reader asking each object finds it alone focused: not also the current item of
// the sidebar, of the closed popup's list or of a page's table, which the toolkit marks focused
// whether or not their view has the keyboard.
TEST(KeyboardProgram, AfterAChoicesPopupClosesTheChoiceAloneSaysItIsFocused)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac or the accessibility bus launcher missing";
    expectCleanSession(runKeyboardSession("choice", false));
}

// Every Tab stop of the welcome sheet's pages, of the window round the albums page (header,
// sidebar, page, transport bar), of the folders page and of each settings tab shows that it has
// the keyboard, in the light and the dark appearance: the screen's pixels of the control with
// the keyboard on it differ from those once Tab took the keyboard on (outside the next
// control), by half the control's edge at least, and no stop is a pane that only holds the
// controls. The folder tables' stop is a cell whose mark shows, not one a button in it covers;
// the search field and the folders' outline are ringed.
TEST(KeyboardProgram, EveryTabStopOfTheSheetTheWindowAndTheSettingsShowsAFocusMarkInBothAppearances)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac or the accessibility bus launcher missing";
    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        ScopedEnv look("CORVELANE_APPEARANCE", std::string(appearance));
        // Tall enough that no settings page scrolls as Tab goes down it.
        expectCleanSession(runKeyboardSession("marks", true, "1600x1400"));
    }
}

// Every kind of page from a first start, as a reader asking each object finds it: the welcome
// sheet's pages (its folder's row entered and left), the albums grid, an album's page (its
// Play All's loud volume popup too), the artists and an artist's page, a smart playlist and its filters editor, the queue, the history,
// the search results, every settings tab and the mini player. On each, every control on show
// has a name in words and no cell of a table of controls reads empty; on show, of every object of
// every window, hidden or not, and at each of a dozen Tabs and after F6 and Shift+F6 between the
// window's parts, of every object that can be reached (what shows, and the hidden objects that
// hold it), only what has the keyboard says it is focused (with the view whose item it is). The
// floating filters editor is left by the keys alone: Escape back to the Filter button, Shift+F6
// back into it, F6 on to the transport and Shift+F6 back, and Escape out of the floating playlists
// panel; the display's keyboard follows, and a reader is told each window's activation first.
// With a row of the playlists panel chosen, floating and then docked (by its Dock Right, the
// keyboard going into the main window with it), another page chosen in the sidebar and left by
// Back: at every Shift+Tab stop from a track of that row's page round the main window, neither
// the panel's row nor the track's cell says it is focused, and at the header's List, Sort,
// Filter and Back and the transport's device button that control alone does, of all the
// program's windows that show.
TEST(KeyboardProgram, EveryPageHasNamedControlsAndOneFocus)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac or the accessibility bus launcher missing";
    expectCleanSession(runKeyboardSession("audit", true));
}

// The output device chosen with the keyboard alone, with Orca listening, without a window manager
// and under one: Tab to the transport's device button and Return, the chooser has the keyboard on
// the device in use, an item Orca says by the device's name; Down and Return pick the second
// device, the chooser closes and its button has the keyboard again; the chooser opened again is
// on the device taken, which the audio settings' device button says too; Escape gives the
// keyboard back to the button, from the transport and from the audio settings alike.
TEST(KeyboardProgram, TheOutputDeviceIsChosenByKeyboardAndHeard)
{
    if (toolsMissing() || runCommand("command -v openbox && command -v xprop && command -v orca && command -v speech-dispatcher") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac, openbox, xprop, orca, speech-dispatcher "
                        "or the accessibility bus launcher missing";
    for (const char* mode : {"device", "device managed"}) {
        SCOPED_TRACE(mode);
        expectCleanSession(runKeyboardSession(mode, false, "1600x1000", "keys_heard_session.py", true));
    }
}

// The Delete Playlist question, asked by Delete on a playlist's row, answered from each of its
// controls by keyboard: Escape, Return on Cancel (the default answer, which has the keyboard as
// it opens), Return on its "Do not show this message again" box (the default answer again: the
// box takes no Return of its own), Return on Delete; the playlist deleted or kept as answered,
// and the keyboard afterwards on a playlists row, the kept one's or the one that took the
// deleted one's place.
TEST(KeyboardProgram, TheDeletePlaylistQuestionAnsweredFromEachControlLeavesTheKeyboardOnAPlaylistsRow)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac or the accessibility bus launcher missing";
    expectCleanSession(runKeyboardSession("delete playlist", false, "1600x1000", "keys_heard_session.py"));
}

// An edit confirmed aloud: a track's title typed in the metadata panel and saved by Ctrl+S, and
// Orca says "Saved", not only the key, with no flood of the panel's refill of the fields the
// track's tags fill to shed it among: without a window manager and under one, where the panel
// has a window of its own.
TEST(KeyboardProgram, CtrlSInTheMetadataPanelIsHeardAsSaved)
{
    if (toolsMissing() || runCommand("command -v openbox && command -v xprop && command -v orca && command -v speech-dispatcher") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac, openbox, xprop, orca, speech-dispatcher "
                        "or the accessibility bus launcher missing";
    for (const char* mode : {"saved", "saved managed"}) {
        SCOPED_TRACE(mode);
        expectCleanSession(runKeyboardSession(mode, false, "1600x1000", "keys_heard_session.py"));
    }
}

// The transport's controls as a listener understands them, with Orca listening, a track paused:
// the position slider is said as its time of the whole in words, on arrival and after an arrow,
// the volume slider as a percentage, never a bare number; the mute button says its state each
// way it is pressed, and the repeat button each of its three modes by name.
TEST(KeyboardProgram, TheTransportsSlidersAndTogglesAreHeardInWords)
{
    if (toolsMissing() || runCommand("command -v orca && command -v speech-dispatcher") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac, orca, speech-dispatcher or the "
                        "accessibility bus launcher missing";
    expectCleanSession(runKeyboardSession("controls heard", false, "1600x1000", "keys_heard_session.py"));
}

// A track added to a playlist from its row's menu, with Orca listening: Orca says the result,
// the track added to the playlist named. Then a smart playlist made and a rule added in its
// filters editor by keyboard: the first Tab onto the rule's value leaves the keyboard in its
// text field, which Orca says and takes as its focus, never the cell under it.
TEST(KeyboardProgram, ATrackAddedToAPlaylistIsHeard)
{
    if (toolsMissing() || runCommand("command -v orca && command -v speech-dispatcher") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac, orca, speech-dispatcher or the "
                        "accessibility bus launcher missing";
    expectCleanSession(runKeyboardSession("added heard", false, "1600x1000", "keys_heard_session.py"));
}

// Edits confirmed aloud, with Orca listening: in the play queue, stored with a track in it twice
// and the player stopped, Delete on the track's first row leaves the keyboard on the row that took
// its place, not on the other copy, Ctrl+X on the copy on the row after it, and Ctrl+V on the row
// pasted; Orca says each of those rows, title and artist, and never the track the stopped player
// shows; every row then chosen and deleted, Orca says "No tracks", and Ctrl+Z brings them back;
// the queue stored is the one edited. A playlist renamed by F2 is said by its new name,
// and Delete on its row deletes it once the question is answered, the keyboard on a playlists row,
// which Orca then says, not the playlists' tree alone.
TEST(KeyboardProgram, QueueEditsAndARenameAreHeardWithTheRowsTheyLeave)
{
    if (toolsMissing() || runCommand("command -v orca && command -v speech-dispatcher") != 0)
        FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, python3-dbus, metaflac, orca, speech-dispatcher or the "
                        "accessibility bus launcher missing";
    const Session session = runKeyboardSession("edits heard", false, "1600x1000", "keys_heard_session.py");
    expectCleanSession(session);
    EXPECT_EQ(session.storedQueue, "song2 song1 song3\n") << session.log;
}

}  // namespace TestFile_app_KeyboardProgramTest
