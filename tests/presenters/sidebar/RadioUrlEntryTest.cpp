// SPDX-License-Identifier: GPL-3.0-or-later
// The radio entry of the sidebar: the address popup, which typed texts become a queued stream
// and which show the popup again, the FLAC marks, and the undo of each queue change.

#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/sidebar/RadioStreamEntry.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/presenters/sidebar/MirrorQueue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace TestFile_presenters_sidebar_RadioUrlEntryTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Util::localizedString;

namespace {

// Each test drives one whole sidebar through this fixture: show the popup, answer it, then compare
// the queue, the undo stack, the starts and the popup left over. Its callbacks capture `this`, so
// an instance must stay where it was built. Members are made in declaration order, and the later
// ones use the earlier ones.
struct RadioEntry {
    // The app takes ownership through the unique_ptr below; this plain pointer is only for looking
    // in, and must not be used once `app` is reset.
    Testing::RecordingPopupDisplay* display = new Testing::RecordingPopupDisplay;
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<AppController> app =
        AppController::create(std::unique_ptr<PopupDisplay>(display), remote);
    UndoStack undo;
    // The queue records its changes in `undo` through a plain pointer, so `undo` is declared first
    // and outlives it. The fixed seed keeps the order repeatable.
    std::shared_ptr<LocalPlayQueue> queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(1));
    // What the sidebar sees as the play queue. The lambda below reads it on each call, so a test
    // can swap in the mirror midway while `queue` still shows whether the local queue was touched.
    std::shared_ptr<PlayQueue> current = queue;
    std::shared_ptr<SourceListPresenter> sidebar = SourceListPresenter::create(*app, [this] { return current; });
    // The indices playback was asked to start at.
    std::vector<std::size_t> starts;

    RadioEntry()
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        // Put in before the start callback is set, so this first track can leave nothing in
        // `starts`. It also leaves no undo step: the refused cases expect canUndo() to be false.
        queue->setTracks({radioStreamTrack("http://old/")}, 0, false, std::nullopt);
        // Only a start the user asked for plays; the others tell of a moved next track.
        queue->startPlaybackCallback = [this](std::size_t index, std::size_t, bool, bool, bool userStart, bool,
                                              const std::string&) {
            if (userStart) starts.push_back(index);
        };
    }
    ~RadioEntry()
    {
        // The sidebar was built on a reference to the app, so it goes first. The main queue is one
        // instance for the whole process and is cleared last, so nothing left waiting runs in the
        // next test.
        sidebar.reset();
        app.reset();
        Dispatch::MainQueue::instance().clear();
    }
    // Types `text` into the popup shown and presses `button`, as the window would.
    void answer(const std::string& text, int button)
    {
        // A failed ASSERT leaves only this function, not the test that called it. The text goes
        // into the popup itself because the click carries nothing but the button's number.
        ASSERT_TRUE(app->currentPopup);
        app->currentPopup->inputText = text;
        ASSERT_TRUE(display->click);
        // Called through a copy, since a refused text shows the popup again and the display may be
        // given a new click handler while this one is still running.
        auto click = display->click;
        click(button);
        Dispatch::MainQueue::instance().runPending();
    }
    std::string locations()
    {
        std::string text;
        for (std::size_t i = 0; i < queue->count(); ++i)
            text += (text.empty() ? "" : ",") + queue->trackAt(i).locationDevOrStreamingId;
        return text;
    }
};

}  // namespace

TEST(RadioUrlEntry, ThePopupAsksForAnAddressWithThreeButtonsAndIsNotSentToRemoteClients)
{
    RadioEntry entry;
    entry.sidebar->showRadioUrlEntry();
    const auto popup = entry.app->currentPopup;
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->type, ModalPopupType::textInput);
    EXPECT_EQ(popup->title, localizedString("RadioUrlInputTitle"));
    EXPECT_EQ(popup->message, localizedString("RadioUrlInputText"));
    EXPECT_EQ(popup->inputText, "https://");
    EXPECT_EQ(popup->buttons,
              (std::vector<std::string>{localizedString("RadioUrlEnterButton"),
                                        localizedString("RadioUrlPlayNowButton"), localizedString("CancelButton")}));
    EXPECT_TRUE(popup->hasView());
    // Buttons are numbered in the order checked above, so 2 is Cancel. The address is a valid one,
    // which shows that the button alone keeps it out of the queue.
    entry.answer("http://host/live", 2);
    EXPECT_FALSE(entry.app->currentPopup);
    EXPECT_EQ(entry.locations(), "http://old/");
    // Checked after the popup has closed, so it covers the showing and the closing alike.
    EXPECT_TRUE(entry.remote->events().empty()) << "the remote clients were told of a popup they never saw";
}

TEST(RadioUrlEntry, TypedTextAndButtonDecideTheQueueTheMarksAndTheUndo)
{
    // 10 bytes of address and 2,990 of filler make 3,000, well over the limit of 2,048, in a text
    // that is otherwise a valid address.
    const std::string longText = "https://a/" + std::string(2990, 'x');
    struct Case {
        const char* behaviour;
        std::string text;
        int button;
        // Empty when nothing is queued.
        std::string queueAfter;
        std::string fileType;
        int mqa;
        std::string undoName;
        // Kept apart from queueAfter because two outcomes queue nothing: a refused text brings the
        // popup back, while an empty field or Cancel ends quietly.
        bool popupAgain;
    };
    const std::string flacType = "FLAC";
    // Button 0 appends, 1 replaces the queue and plays, 2 cancels. The literal with \x01 is split
    // in two because a hex escape takes every hex digit after it, and "b" is one.
    const Case cases[] = {
        {"a flac address is appended with the FLAC marks", "http://host/x.flac", 0, "http://old/,http://host/x.flac",
         flacType, 1, "AddRadioUrlUndo", false},
        {"an upper-case extension is no FLAC mark", "http://host/x.FLAC", 0, "http://old/,http://host/x.FLAC", "", 0,
         "AddRadioUrlUndo", false},
        {"the query is cut off before the extension is compared", "http://host/x.flac?sid=1&b=.mp3", 1,
         "http://host/x.flac?sid=1&b=.mp3", flacType, 1, "PlayQueueUndoSetTracks", false},
        {"outer blanks are trimmed and play now replaces the queue", " \thttps://a/b ", 1, "https://a/b", "", 0,
         "PlayQueueUndoSetTracks", false},
        {"the scheme is read without case", "HTTPS://Host:8000/live", 0, "http://old/,HTTPS://Host:8000/live", "", 0,
         "AddRadioUrlUndo", false},
        {"a local file is refused", "file:///etc/passwd", 0, "", "", 0, "", true},
        {"a library address is refused", "localdb://1", 1, "", "", 0, "", true},
        {"another scheme is refused", "ftp://host/stream", 0, "", "", 0, "", true},
        {"an address without a host is refused", "https://", 0, "", "", 0, "", true},
        {"a text over 2,048 bytes is refused", longText, 0, "", "", 0, "", true},
        {"a control character is refused", "http://host/a\x01" "b", 1, "", "", 0, "", true},
        {"a line break inside is refused", "http://host/a\nfile:///etc/passwd", 1, "", "", 0, "", true},
        {"an empty field does nothing", "", 0, "", "", 0, "", false},
        {"cancel does nothing whatever the text", "http://host/x.flac", 2, "", "", 0, "", false},
    };
    // A new fixture per row, so no queue change or undo step of one row is seen by the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        RadioEntry entry;
        entry.sidebar->showRadioUrlEntry();
        entry.answer(c.text, c.button);
        if (c.queueAfter.empty()) {
            EXPECT_EQ(entry.locations(), "http://old/");
            EXPECT_FALSE(entry.undo.canUndo());
        } else {
            EXPECT_EQ(entry.locations(), c.queueAfter);
            // The last track is the new one either way: behind the old one after an append, alone
            // in the queue after play now.
            const auto added = entry.queue->trackAt(entry.queue->count() - 1);
            EXPECT_EQ(added.objectSource, Data::ObjectSource::radio);
            EXPECT_EQ(added.type, Data::TrackType::radioTrack);
            EXPECT_EQ(added.locationType, 2);
            EXPECT_EQ(added.locationRelPath, added.locationDevOrStreamingId);
            EXPECT_EQ(added.title, localizedString("RadioUrlTitlePrefix") + added.locationDevOrStreamingId);
            EXPECT_EQ(added.fileType, c.fileType);
            EXPECT_EQ(added.mqa, c.mqa);
            ASSERT_TRUE(added.albumCache);
            EXPECT_EQ(added.albumCache->objectSource, Data::ObjectSource::radio);
            EXPECT_TRUE(added.albumCache->parentDeviceOrStreamingId.empty());
            // Play now must start the replaced queue at its first track; an append must not start
            // anything by the user's wish.
            EXPECT_EQ(entry.starts, c.button == 1 ? std::vector<std::size_t>{0} : std::vector<std::size_t>{});
            EXPECT_EQ(entry.undo.undoName(), localizedString(c.undoName));
            // One undo has to bring back the old queue whole, whether the step added a track or
            // replaced them all.
            EXPECT_TRUE(entry.undo.undo());
            EXPECT_EQ(entry.locations(), "http://old/");
        }
        if (c.popupAgain) {
            ASSERT_TRUE(entry.app->currentPopup);
            EXPECT_EQ(entry.app->currentPopup->type, ModalPopupType::textInput);
            EXPECT_EQ(entry.app->currentPopup->inputText, c.text) << "the user can mend what was typed";
            EXPECT_TRUE(entry.app->currentPopup->hasView());
        } else {
            EXPECT_FALSE(entry.app->currentPopup);
        }
    }
}

TEST(RadioUrlEntry, TheExternalPlayersMirrorTakesNoStream)
{
    RadioEntry entry;
    entry.current = std::make_shared<Testing::MirrorQueue>();
    entry.sidebar->showRadioUrlEntry();
    EXPECT_FALSE(entry.app->currentPopup);
    // An answer that arrives after the mirror took over queues nothing either.
    entry.current = entry.queue;
    // The popup opens while the local queue is current, and the mirror takes over before the
    // answer. The queue must therefore be looked up again when the button is pressed, not
    // remembered from when the popup was shown.
    entry.sidebar->showRadioUrlEntry();
    entry.current = std::make_shared<Testing::MirrorQueue>();
    entry.answer("http://host/live", 0);
    EXPECT_EQ(entry.locations(), "http://old/");
    EXPECT_FALSE(entry.undo.canUndo());
}

TEST(RadioUrlEntry, AnAnswerAfterTheSidebarIsGoneDoesNothing)
{
    RadioEntry entry;
    entry.sidebar->showRadioUrlEntry();
    // The app still holds the open popup, so its button is pressed with no sidebar left behind it.
    // The answer has to notice that, and the popup still has to close.
    entry.sidebar.reset();
    entry.answer("http://host/live", 0);
    EXPECT_EQ(entry.locations(), "http://old/");
    EXPECT_FALSE(entry.app->currentPopup);
}

}  // namespace TestFile_presenters_sidebar_RadioUrlEntryTest
