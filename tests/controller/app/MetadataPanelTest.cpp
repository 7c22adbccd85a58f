// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/app/AppController.h"
#include "controller/app/MetadataPanel.h"
#include "controller/app/PopupDisplay.h"
#include "controller/startup/PopupState.h"
#include "library/albums/Album.h"
#include "library/artists/Artist.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RecordingRemoteControl.h"

#include <gtest/gtest.h>

namespace TestFile_controller_app_MetadataPanelTest {

using namespace Corvelane;
using Controller::MetadataPanelContent;

namespace {

// Both fakes write here, so one list holds the order of calls across editor and host. It points at
// the running fixture's log between SetUp and TearDown; the fakes use it without a null check, so
// they may only be called in that span.
std::vector<std::string>* g_log = nullptr;

class FakeEditor final : public MetadataPanelContent {
public:
    // The parameter hides the member of the same name: the initializer moves the parameter into
    // the member, and the body could not reach the member without this->.
    FakeEditor(int kind, std::string label) : m_kind(kind), label(std::move(label)) {}
    int editorKind() const override { return m_kind; }
    // The save only begins here. Nothing resets the flag or calls afterSave, so a test decides
    // itself when the save has finished by running that hook.
    void save() override
    {
        saving = true;
        g_log->push_back("save " + label);
    }
    void reloadView(bool) override { g_log->push_back("reload " + label); }
    // The label stays as it was made, so an editor built for "A" still logs as "album:A" after
    // taking album "B". That is how the tests tell a refilled editor from a new one.
    void refillAlbum(const Data::Album& album) override
    {
        // Keeps editedAlbumId() in step with the album now held; with the old id the panel would
        // compare the next album with the wrong one.
        albumId = album.albumId;
        g_log->push_back("refill " + label + " " + album.title);
    }
    std::optional<std::int64_t> editedAlbumId() const override { return albumId; }
    void refillArtist(const Data::Artist& artist) override { g_log->push_back("refill " + label + " " + artist.name); }
    void refillTracks(const std::vector<Data::Track>& tracks) override
    {
        // front() needs a non-empty list, so the panel must never refill an editor with no tracks.
        g_log->push_back("refill " + label + " " + tracks.front().title);
    }

private:
    int m_kind;

public:
    std::string label;
    std::optional<std::int64_t> albumId;
};

class FakeHost final : public Controller::MetadataPanelHost {
public:
    std::optional<Data::Track> playing;
    std::shared_ptr<MetadataPanelContent> makePlaceholder() override { return make(0, "placeholder"); }
    std::shared_ptr<MetadataPanelContent> makeAlbumEditor(const Data::Album& album) override
    {
        auto editor = make(1, "album:" + album.title);
        // make() returns the base type and takes no id, so the id is set afterwards. The cast
        // holds because make() builds nothing but FakeEditor.
        static_cast<FakeEditor&>(*editor).albumId = album.albumId;
        return editor;
    }
    std::shared_ptr<MetadataPanelContent> makeArtistEditor(const Data::Artist& artist) override
    {
        return make(2, "artist:" + artist.name);
    }
    std::shared_ptr<MetadataPanelContent> makeTrackEditor(const std::vector<Data::Track>& tracks) override
    {
        return make(3, "tracks:" + tracks.front().title);
    }
    std::optional<Data::Track> playingTrack() override { return playing; }
    void setEditedSection(std::optional<std::int64_t> section) override
    {
        g_log->push_back("section " + (section ? std::to_string(*section) : std::string("none")));
    }
    void setPanelOpen(bool open) override { g_log->push_back(open ? "panel open" : "panel closed"); }
    void showMetadataPanel() override { g_log->push_back("show panel"); }

private:
    // The log entry is written before the editor exists, so "new ..." comes ahead of whatever the
    // panel then calls on that editor.
    std::shared_ptr<MetadataPanelContent> make(int kind, const std::string& label)
    {
        g_log->push_back("new " + label);
        return std::make_shared<FakeEditor>(kind, label);
    }
};

// Valid only for editors made by FakeHost, as the cast is unchecked; a panel without an editor
// reads as "none".
std::string label(const std::shared_ptr<MetadataPanelContent>& editor)
{
    return editor ? static_cast<FakeEditor&>(*editor).label : "none";
}

// Leaving out the id stands for an album without a library row.
Data::Album album(const std::string& title, std::optional<std::int64_t> id = std::nullopt)
{
    Data::Album a;
    a.title = title;
    a.albumId = id;
    return a;
}

Data::Track track(const std::string& title)
{
    Data::Track t;
    t.title = title;
    return t;
}

class MetadataPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests run queued work themselves with runPending(), so the queue has to belong to
        // the test's own thread.
        Dispatch::MainQueue::instance().bindToCurrentThread();
        g_log = &log;
    }
    void TearDown() override
    {
        // The queue is a single instance shared by all tests; work left in it would otherwise run
        // during a later one.
        Dispatch::MainQueue::instance().clear();
        g_log = nullptr;
    }
    // The album editor "A" with unsaved edits, the log cleared.
    void editAlbum()
    {
        panel->openAlbum(album("A"));
        panel->editor()->modified = true;
        // Opening the album has logged its own calls; dropping them lets a test compare the log
        // with just what follows the edit.
        log.clear();
    }

    std::vector<std::string> log;
    // The declaration order below matters: the controller is built from the remote, and the panel
    // from the controller and the host. Destruction runs the other way, so the panel goes before
    // the controller it was given by reference.
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<Controller::AppController> controller = Controller::AppController::create(nullptr, remote);
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<Controller::MetadataPanel> panel = Controller::MetadataPanel::create(*controller, host);
};

}  // namespace

TEST_F(MetadataPanelTest, DiscardQuestionByAnswer)
{
    struct Case {
        const char* name;
        // Index of the button in the question: 0 cancels, 1 saves, 2 discards.
        int answer;
        std::vector<std::string> logAfterAnswer;
        std::string editorAfterAnswer;
        std::string editorAfterSave;
    };
    const std::vector<Case> cases = {
        {"Cancel keeps the editor", 0, {}, "album:A", "album:A"},
        {"Save replaces the editor once the save has finished", 1, {"save album:A"}, "album:A", "artist:B"},
        {"Discard replaces the editor at once", 2,
         {"section none", "new artist:B", "reload artist:B", "show panel"}, "artist:B", "artist:B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new panel for each row, since the previous row may have left an artist editor in it.
        // The controller is shared, so each row must also end with its popup closed.
        panel = Controller::MetadataPanel::create(*controller, host);
        editAlbum();
        // Held here because the panel may let go of this editor, and its hook is looked at after
        // that.
        const auto edited = panel->editor();
        panel->openArtist(Data::Artist("B", "B"));
        ASSERT_TRUE(controller->popup) << "the question is asked";
        EXPECT_EQ(controller->popup->buttons.size(), 3u);
        // Asking must have no side effect: neither a new section nor a new editor before the
        // answer is known.
        EXPECT_TRUE(log.empty());
        controller->closePopupFromRemote(c.answer);
        EXPECT_FALSE(controller->popup);
        EXPECT_EQ(log, c.logAfterAnswer);
        EXPECT_EQ(label(panel->editor()), c.editorAfterAnswer);
        // In the Save row the editor is still "album:A" at this point, and only the hook leads on
        // to "artist:B". The other rows expect the same editor before and after this step.
        if (edited->afterSave) {
            // The hook is called through a copy because the member is cleared in the course of
            // running it, and a std::function must not be destroyed while its own call is under
            // way.
            const auto hook = edited->afterSave;
            hook();
            Dispatch::MainQueue::instance().runPending();
            EXPECT_FALSE(edited->afterSave) << "the hook is cleared after it ran";
        }
        EXPECT_EQ(label(panel->editor()), c.editorAfterSave);
    }
}

TEST_F(MetadataPanelTest, NoQuestionWithoutEditsOrWhileSaving)
{
    panel->openAlbum(album("A"));
    panel->editor()->modified = true;
    // Both flags are set on purpose: the edits alone would bring up the question, but a save
    // already under way has them in hand, so the track editor takes over at once.
    panel->editor()->saving = true;
    panel->showTracks({track("T")}, 2);
    EXPECT_FALSE(controller->popup);
    EXPECT_EQ(label(panel->editor()), "tracks:T");
    EXPECT_EQ(log.back(), "show panel");
    EXPECT_NE(std::find(log.begin(), log.end(), "section 2"), log.end());
}

// The album page shows its album in the panel again whenever the library changes under it (a
// folder pass rescanning its files, the watcher, a rename): an editor holding unsaved edits of
// that very album keeps them and asks nothing, so that its Save is still there to be pressed;
// another album, or one the panel cannot tell is the same, is asked about.
TEST_F(MetadataPanelTest, TheEditedAlbumShownAgainKeepsItsEditsWithNoQuestion)
{
    struct Case {
        const char* name;
        Data::Album edited;
        Data::Album shownAgain;
        bool asked;
        std::vector<std::string> log;
    };
    // The id decides, not the title: 7 and 7 match even when the title has become "Renamed". Two
    // missing ids must not count as a match, although two empty optionals compare equal, so a
    // plain == on the ids would fail the fourth row.
    const std::vector<Case> cases = {
        {"the same album, as the library now holds it", album("A", 7), album("A", 7), false, {"reload album:A"}},
        {"the same album, renamed by the library", album("A", 7), album("Renamed", 7), false, {"reload album:A"}},
        {"another album", album("A", 7), album("B", 8), true, {}},
        {"albums without a library row", album("A"), album("A"), true, {}},
        {"an album of the library after one without a row", album("A"), album("A", 7), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel = Controller::MetadataPanel::create(*controller, host);
        panel->openAlbum(c.edited);
        const auto edited = panel->editor();
        edited->modified = true;
        log.clear();
        panel->openAlbum(c.shownAgain);
        EXPECT_EQ(bool(controller->popup), c.asked);
        EXPECT_EQ(log, c.log);
        // Holds in the asked rows too, because the question is still unanswered and nothing may be
        // replaced before that.
        EXPECT_EQ(panel->editor(), edited);
        EXPECT_TRUE(edited->modified) << "the edits stay";
        // Cancel closes the question; left open, it would still be on the shared controller when
        // the next row checks for one.
        if (controller->popup) controller->closePopupFromRemote(0);
    }
}

TEST_F(MetadataPanelTest, SelectionChoosesOrRefillsTheEditor)
{
    panel->openAlbum(album("A"));
    log.clear();
    panel->openAlbum(album("B"));  // the same editor takes the new album
    EXPECT_EQ(log, (std::vector<std::string>{"refill album:A B", "reload album:A"}));
    // The save is working on the album the editor holds, so handing it "C" now would mix two
    // albums.
    panel->editor()->saving = true;
    log.clear();
    panel->openAlbum(album("C"));  // a saving editor is not refilled, only redrawn
    EXPECT_EQ(log, (std::vector<std::string>{"reload album:A"}));

    log.clear();
    // The section passed is 1, yet "section none" is expected: with no tracks to step through, the
    // list does not matter.
    panel->showTracks({}, 1);  // nothing selected, nothing playing: the placeholder
    EXPECT_EQ(log, (std::vector<std::string>{"section none", "new placeholder", "show panel"}));
    // The playing track is read from the host when the panel chooses its content, so setting it
    // changes nothing until the next call.
    host->playing = track("P");
    panel->showNoSelection();
    EXPECT_EQ(label(panel->editor()), "tracks:P") << "the playing track instead of the placeholder";

    panel->closePanel();
    EXPECT_EQ(log.back(), "panel closed");
}

TEST_F(MetadataPanelTest, ATrackEditorRefilledFromAnotherSectionStepsThroughThatSection)
{
    panel->showTracks({track("T")}, 1);
    log.clear();
    panel->showTracks({track("U")}, 3);
    // The section must be set before the refill is logged, hence front() and not a search through
    // the log.
    EXPECT_EQ(log.front(), "section 3") << "the buttons follow the list the new tracks came from";
    panel->editor()->saving = true;
    log.clear();
    panel->showTracks({track("V")}, 4);
    // Moving the buttons to section 4 while the editor still holds "U" from section 3 would make
    // them step through a list its track is not in.
    EXPECT_EQ(std::count(log.begin(), log.end(), "section 4"), 0) << "a saving editor keeps its tracks and list";
}

TEST_F(MetadataPanelTest, AnAnswerAfterThePanelIsGoneDoesNothing)
{
    editAlbum();
    bool proceeded = false;
    // The callback only raises the flag, so its argument does not matter: any call at all fails
    // the test.
    panel->confirmDiscardChanges([&](bool) { proceeded = true; });
    // The question outlives the panel here, as the controller holds the popup. Its answer must
    // therefore find out that the panel is gone before touching it.
    panel.reset();
    // Discard is the answer that would go ahead, so it is the one that shows the callback is
    // withheld.
    controller->closePopupFromRemote(2);
    EXPECT_FALSE(proceeded);
}

}  // namespace TestFile_controller_app_MetadataPanelTest
