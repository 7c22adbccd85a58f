// SPDX-License-Identifier: GPL-3.0-or-later
// The real window read the way a screen reader reads it, everywhere a user goes: under a real X
// server and a session bus of its own, with the accessibility bus's registry that a reader starts,
// on a library of eight tracks on two albums whose tracks credit a composer. The popup the window
// opens with, the albums grid, an album's page (its stars a slider the reader sets, the rating
// then stored in the library), its credits popover and a track played from it
// (through the loud start's question), the header's panels (the sort popup and the filters panel,
// with a filter column's values popup, on the first page that enables them), the output device
// chooser, the mini player, every sidebar page, the search results page, every settings tab, a help
// of one and an audio stage's options (through the question a playing device asks first), and a
// streaming service's sign-in: no object that takes the keyboard or a press is unnamed or named by
// a symbol; every window of the program is a window or a dialog named by its title, none a nameless
// pane, and nothing inside one reads as a frame or a nameless panel (a rule is a filler a reader
// passes through, a box of parts a panel named by its title, and a titled panel holds no nameless
// label); popups are dialogs of their titles; the sign-in's fields are named by their labels; the
// appearance's choices are radio buttons; the sidebar's selected row is the page shown's; the
// position slider says its time of the whole; the reader is told each new track.
// And the question a start asks before the library opens, with the splash behind it; and a
// press on an album the reader read before the library changed under the grid.

#include "foundation/defaults/UserDefaults.h"
#include "tests/app/StreamingServiceStub.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/PeerProgram.h"
#include "tests/support/ProgramLibrary.h"
#include "tests/support/SessionSummary.h"
#include "tests/support/SourceTree.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace TestFile_app_ReaderProgramTest {

using namespace Corvelane;
using namespace Corvelane::Testing;

namespace {

bool toolsMissing()
{
    return runCommand("command -v xvfb-run && command -v xdotool && command -v dbus-run-session && command -v gdbus && "
                      "command -v metaflac && "
                      "test -x /usr/libexec/at-spi-bus-launcher && /usr/bin/python3 -c 'import dbus'") != 0;
}

bool orcaMissing()
{
    return runCommand("command -v orca && command -v speech-dispatcher") != 0;
}

struct Session {
    PeerResult run;
    std::string log;
    // Each album's stored rating once the program ended, "title:rating" lines ("-" for none).
    std::string albumRatings;
};

// `script` (reader_session.py) in `mode` under an X server and a session bus of their own, with
// a reader wanted; the program's terminal goes to `terminal`.
Session runReaderScript(const std::string& mode, const std::string& terminal, const std::string& script = "reader_session.py")
{
    ScopedEnv platform("QT_QPA_PLATFORM", std::nullopt);
    // Qt's bridge joins the bus only while the desktop says a screen reader is wanted.
    ScopedEnv wanted("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", std::string("1"));
    Session session;
    session.run = runPeer({sourceDir() + "/tests/support/x-server-run.sh", "-s", "-screen 0 1600x1000x24",
                           "dbus-run-session", "--", "/usr/bin/python3", sourceDir() + "/tests/app/" + script,
                           mode, programPath(), terminal});
    session.log = readFile(terminal);
    return session;
}

// `script` (reader_session.py) in `mode` over eight tracks on two albums.
Session runReaderSession(const std::string& mode, const std::string& script = "reader_session.py")
{
    TempHome home;
    TempDir dir;
    std::vector<std::string> titles;
    std::vector<std::string> albums;
    for (int track = 0; track < 8; ++track) {
        titles.push_back("song" + std::to_string(track + 1));
        albums.push_back(track < 4 ? "Northern Lights" : "Harbour Songs");
    }
    ScopedEnv alsa("ALSA_CONFIG_PATH", nullAlsaConfig(home));
    // Each track credits its composer: an album's page has credits to open.
    const auto credit = [](const std::string& path, std::size_t) -> std::string {
        const std::string command = "metaflac --set-tag=COMPOSER=Brahms " + shellQuote(path);
        return runCommand(command) == 0 ? std::string() : "tagging failed: " + command;
    };
    const std::string made = makeProgramFlacLibrary(home, dir.file("music"), titles, 120, albums, {}, credit);
    if (!made.empty()) {
        Session session;
        session.log = made;
        return session;
    }
    const std::string library = home.dataHome() + "/Corvelane/CorvelaneDatabase.sqlite";
    sqliteShell(library, "INSERT OR REPLACE INTO preferences (name, value) VALUES ('SourceListStartupView', 'localAlbums')");
    Util::UserDefaults::setInteger("EnableDebugLogs", 1);
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    // The player's own volume, at full: the first play of the walk asks whether to play that
    // loud. Orca's session plays at once.
    Util::UserDefaults::setInteger("VolumeControlType", mode == "walk" ? 2 : 0);
    // The walk ends at a service's sign-in, offered only where the service's address is held.
    // Nothing listens there: the radio directory's sign-in at the start fails as it did at an
    // earlier start, which said so already, and adds nothing to the pages the walk reads.
    if (mode == "walk") {
        const std::string base = refusingBase();
        Util::UserDefaults::setString("OnlineServiceBaseUrl", base);
        Util::UserDefaults::setString("RadioDirectoryFaultSaid",
                                      base.substr(std::string("https://").size()) + " connection refused");
    }
    Session session = runReaderScript(mode, dir.file("terminal.out"), script);
    session.albumRatings = sqliteShell(library, "SELECT title || ':' || ifnull(rating, '-') FROM albums ORDER BY title");
    return session;
}

void expectCleanSession(const Session& session)
{
    rapidjson::Document summary;
    ASSERT_TRUE(readSessionSummary(session.run, summary)) << session.run.output << session.log;
    EXPECT_TRUE(summary["exit"].IsInt() && summary["exit"].GetInt() == 0) << session.run.output << session.log;
}

}  // namespace

TEST(ReaderProgram, EveryPlaceAUserReachesReadsInWordsWithItsRolesAndStates)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, metaflac, python3-dbus or the accessibility bus launcher missing";
    const Session session = runReaderSession("walk");
    expectCleanSession(session);
    // The reader set the first album's stars to three: one album holds them, the other none.
    EXPECT_TRUE(session.albumRatings == "Harbour Songs:60\nNorthern Lights:-\n" ||
                session.albumRatings == "Harbour Songs:-\nNorthern Lights:60\n")
        << session.albumRatings;
}

// A start that asks what to do about a library file that is not where it was waits for the
// answer with its splash still up: a reader meets both there, each a window of the program
// named by its title, the splash by the name it shows. A quit signal then ends it with 0.
TEST(ReaderProgram, AStartsQuestionAndTheSplashBehindItReadAsWindowsByTheirTitles)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, metaflac, python3-dbus or the accessibility bus launcher missing";
    TempHome home;
    TempDir dir;
    Util::UserDefaults::setString("DatabaseV4Location", home.dir().file("unplugged/library.sqlite"));
    Util::UserDefaults::setInteger("RemainingOnboardings", 0);
    ScopedEnv alsa("ALSA_CONFIG_PATH", nullAlsaConfig(home));
    expectCleanSession(runReaderScript("start question", dir.file("terminal.out")));
}

// The albums grid read by a reader, then the library changed under it: an album that sorts
// first came into the watched folder and the other album's files went. The reader's press on the
// item it read of the album still there opens that album's page, with that album's tracks; its
// press on the item of the album gone opens nothing and tells it the album is gone.
TEST(ReaderProgram, APressOnAnAlbumReadBeforeTheLibraryChangedOpensThatAlbumOrSaysItIsGone)
{
    expectCleanSession(runReaderSession("refill"));
}

// A reader presses, where a mouse user clicks to open or play, on each page a press reaches (the
// albums grid, a search's results, the sidebar's pages, the genres browser, the artists grid, the
// playlists panel): every object on show that a user presses offers the reader an action, and its
// press opens what a click opens, read from the tree as the reader reads it; a search result read
// before the search was typed further opens its album, and one the search no longer finds tells
// the reader so.
TEST(ReaderProgram, AReadersPressOnEveryPageOpensWhatAClickOpensThroughEachRefill)
{
    expectCleanSession(runReaderSession("presses", "reader_presses_session.py"));
}

// A reader asks a text field for the character, word, sentence and line at, before and after
// the cursor at every key the user moves by: at every offset of a typed search, its end
// included, each question is answered within a tenth of a second, and the program still runs.
TEST(ReaderProgram, EveryOffsetAndBoundaryOfATextFieldAnswersAtOnce)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, metaflac, python3-dbus or the accessibility bus launcher missing";
    expectCleanSession(runReaderSession("text field"));
}

// The screen reader itself, Orca, its debug log as its ear: a track played and the next one
// after the transport's Next are spoken with their titles.
TEST(ReaderProgram, OrcaSpeaksEachNewTracksTitle)
{
    if (toolsMissing() || orcaMissing())
        FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, metaflac, python3-dbus, the accessibility bus launcher, orca or "
                        "speech-dispatcher missing";
    expectCleanSession(runReaderSession("orca"));
}

// Orca listening while the keyboard goes down an album's tracks: Down three times, each row's
// title spoken, and no flood of events (the closed metadata panel's fields filled again for
// each row) made Orca prune its queue meanwhile.
TEST(ReaderProgram, OrcaSpeaksEachRowDownATrackTableWithoutAFlood)
{
    if (toolsMissing() || orcaMissing())
        FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, metaflac, python3-dbus, the accessibility bus launcher, orca or "
                        "speech-dispatcher missing";
    expectCleanSession(runReaderSession("rows heard", "keys_heard_session.py"));
}

// Where a keyboard user reads most, as a reader is told it: a table entered with Tab tells its
// current row each time, and offers as many columns as it shows; the album panel's fields come
// in the order they show, each reached with its whole text selected; a search's results are
// told by their number as the typed text changes, and walked as lists of their sections.
TEST(ReaderProgram, TablesPanelsAndFieldsAreToldAsTheyShow)
{
    if (toolsMissing()) FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, metaflac, python3-dbus or the accessibility bus launcher missing";
    const Session session = runReaderSession("words", "reader_words_session.py");
    expectCleanSession(session);
}

// Orca itself, its debug log as its ear: round the album panel with Tab it says each field's
// whole text, the last letter included, and the audio settings' output device by its name, with
// no run of the device's rates read on the way to it.
TEST(ReaderProgram, OrcaSaysAFieldsWholeTextAndTheDeviceByItsName)
{
    if (toolsMissing() || orcaMissing())
        FAIL() << "xvfb-run, xdotool, dbus-run-session, gdbus, metaflac, python3-dbus, the accessibility bus launcher, orca or "
                        "speech-dispatcher missing";
    expectCleanSession(runReaderSession("orca words", "reader_words_session.py"));
}

}  // namespace TestFile_app_ReaderProgramTest
