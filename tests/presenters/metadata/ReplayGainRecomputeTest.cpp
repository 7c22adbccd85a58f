// SPDX-License-Identifier: GPL-3.0-or-later
// The ReplayGain recompute of the track and album panels, driven by a fake analyzer that
// reports what the real one reports: the button's titles, the album offer and the track count
// taken at the answer.

#include "presenters/metadata/ReplayGainRecompute.h"

#include "controller/app/UndoStack.h"
#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/metadata/AlbumDetailsModel.h"
#include "presenters/metadata/MetadataEditorHost.h"
#include "tests/library/db/LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_metadata_ReplayGainRecomputeTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using namespace Corvelane::Testing;

TEST(ReplayGainRecompute, ButtonTitles)
{
    EXPECT_EQ(replayGainButtonState(true, 0.5f).title, Util::localizedString("MetadataRecomputeRG"));
    EXPECT_TRUE(replayGainButtonState(true, 0).enabled);
    const ReplayGainButtonState busy = replayGainButtonState(false, 0);
    EXPECT_EQ(busy.title, "Computing...");
    EXPECT_FALSE(busy.enabled);
    EXPECT_FALSE(busy.dimsWhenDisabled);
    EXPECT_EQ(replayGainButtonState(false, 0.25f).title, "Computing... 25%");
    EXPECT_EQ(replayGainButtonState(false, 0.999f).title, "Computing... 99%");
    EXPECT_EQ(replayGainButtonState(false, 7.0f).title, "Computing... 100%");
}

struct RgFixture {
    LibraryFile file;
    std::shared_ptr<Data::LibraryDatabase> owner = std::move(file.db);
    Data::LibraryDatabase& db = *owner;
    std::int64_t album = insertAlbum(db, "Twelve");
    std::vector<std::int64_t> ids;
    std::vector<std::string> titles;
    std::vector<std::string> asked;
    std::function<void(int)> answer;
    Audio::ReplayGainCallback albumProgress;
    int trackRuns = 0;

    RgFixture(int tracks)
    {
        Dispatch::MainQueue::instance().bindToCurrentThread();
        for (int i = 0; i < tracks; ++i) ids.push_back(insertTrack(db, "t" + std::to_string(i), album));
    }
    ReplayGainServices services()
    {
        ReplayGainServices s;
        s.analyzeTrack = [this](Data::Track, Data::LibraryDatabase*, Audio::TrackAnalysisCallback done) {
            ++trackRuns;
            done(true);
        };
        s.analyzeAlbum = [this](const Data::Album&, Data::LibraryDatabase*, Audio::ReplayGainCallback progress) {
            albumProgress = progress;
            progress(false, 0, nullptr, 0);
        };
        s.ask = [this](const std::string& title, const std::string&, const std::vector<std::string>& buttons,
                       std::function<void(int)> onAnswer) {
            asked = buttons;
            asked.insert(asked.begin(), title);
            answer = std::move(onAnswer);
        };
        s.showButton = [this](const ReplayGainButtonState& state) { titles.push_back(state.title); };
        return s;
    }
    std::shared_ptr<TrackMetadataPresenter> open()
    {
        return TrackMetadataPresenter::create(db, {Data::Track::loadById(&db, ids[0], true)});
    }
};

TEST(ReplayGainRecompute, AlbumOfTwelveOffersTheAlbumAndReportsItsProgress)
{
    RgFixture f(12);
    auto presenter = f.open();
    recomputeReplayGain(presenter, f.owner, f.services());
    ASSERT_TRUE(f.answer);
    ASSERT_EQ(f.asked.size(), 3u);
    EXPECT_EQ(f.asked[1], Util::localizedString("TrackReplayGainAlbumButton"));
    EXPECT_TRUE(f.titles.empty());
    f.answer(0);
    ASSERT_TRUE(f.albumProgress);
    f.albumProgress(false, 3, nullptr, 0);
    f.albumProgress(true, 12, nullptr, 0);
    EXPECT_EQ(f.titles, (std::vector<std::string>{"Computing...", "Computing... 25%",
                                                  Util::localizedString("MetadataRecomputeRG")}));
    // Once the panel is gone, later reports do nothing.
    presenter.reset();
    f.albumProgress(false, 6, nullptr, 0);
    EXPECT_EQ(f.titles.size(), 3u);
}

TEST(ReplayGainRecompute, TrackOnlyAnswerAndAlbumOfOneAnalyseTheTrack)
{
    RgFixture one(1);
    auto single = one.open();
    recomputeReplayGain(single, one.owner, one.services());
    EXPECT_FALSE(one.answer);
    EXPECT_EQ(one.trackRuns, 1);
    EXPECT_EQ(one.titles, (std::vector<std::string>{"Computing...", Util::localizedString("MetadataRecomputeRG")}));

    RgFixture two(2);
    auto presenter = two.open();
    recomputeReplayGain(presenter, two.owner, two.services());
    ASSERT_TRUE(two.answer);
    two.answer(1);
    EXPECT_EQ(two.trackRuns, 1);
    EXPECT_FALSE(two.albumProgress);
}

TEST(ReplayGainRecompute, TracksRemovedBeforeTheAnswerGiveNoDivisionByZero)
{
    RgFixture f(3);
    auto presenter = f.open();
    recomputeReplayGain(presenter, f.owner, f.services());
    ASSERT_TRUE(f.answer);
    execSql(f.db, "DELETE FROM tracks");
    f.answer(0);
    ASSERT_TRUE(f.albumProgress);
    f.albumProgress(false, 1, nullptr, 0);
    EXPECT_EQ(f.titles.back(), "Computing... 100%");
}

// The question may stay open while the library it was asked about closes: the answer then
// does nothing. A running album analysis keeps its library open until its last report.
TEST(ReplayGainRecompute, TheQuestionHoldsTheLibraryWeaklyAndTheAnalysisByOwner)
{
    RgFixture f(3);
    auto presenter = f.open();
    // The libraries the button is pressed for, apart from the one the panel reads: copies of
    // its album and tracks, under the same ids, each owned by the test alone.
    RgFixture first(3), second(3);
    auto pressedFor = std::exchange(first.owner, nullptr);
    recomputeReplayGain(presenter, pressedFor, f.services());
    ASSERT_TRUE(f.answer);
    pressedFor.reset();
    f.answer(0);
    EXPECT_FALSE(f.albumProgress);
    EXPECT_TRUE(f.titles.empty());

    pressedFor = std::exchange(second.owner, nullptr);
    const std::weak_ptr<Data::LibraryDatabase> watched = pressedFor;
    recomputeReplayGain(presenter, pressedFor, f.services());
    f.answer(0);
    ASSERT_TRUE(f.albumProgress);
    pressedFor.reset();
    EXPECT_FALSE(watched.expired()) << "the analysis still reports into it";
    f.albumProgress(true, 3, nullptr, 0);
    EXPECT_EQ(f.titles.back(), Util::localizedString("MetadataRecomputeRG"));
    f.albumProgress = nullptr;
    EXPECT_TRUE(watched.expired());
}

// The button as the panel's host wires it: the question in the window's popup, the real
// analyzer, and the button's states in the panel's view (a track whose file is missing ends
// at once, idle again).
TEST(ReplayGainRecompute, ThePanelsButtonAsksThroughTheHostAndShowsItsStates)
{
    struct ButtonView : TrackPanelView {
        void showSaveButtons(bool, int) override {}
        void showSaveProgress(std::optional<float>) override {}
        void showMessage(const std::string&) override {}
        void fill(const TrackPanelContents&) override {}
        void showReplayGainButton(const ReplayGainButtonState& state) override { states.push_back(state); }
        std::vector<ReplayGainButtonState> states;
    };
    RgFixture f(2);
    execSql(f.db, "UPDATE tracks SET location_rel_path = 'gone/t0.flac'");
    UndoStack undo;
    std::vector<std::string> asked;
    std::function<void(int)> answer;
    Editor::MetadataEditorHost::Links links;
    links.database = [&f] { return f.owner; };
    links.undoStack = &undo;
    links.ask = [&](const std::string& title, const std::string&, const std::vector<std::string>& buttons,
                    std::function<void(int)> onAnswer) {
        asked = buttons;
        asked.insert(asked.begin(), title);
        answer = std::move(onAnswer);
    };
    Editor::MetadataEditorHost host(std::move(links));
    auto editor = std::dynamic_pointer_cast<TrackMetadataPresenter>(
        host.makeTrackEditor({Data::Track::loadById(&f.db, f.ids[0], true)}));
    ASSERT_TRUE(editor);
    ButtonView view;
    editor->setView(&view);
    ASSERT_TRUE(editor->recomputeReplayGain);
    editor->recomputeReplayGain();
    ASSERT_TRUE(answer);
    EXPECT_EQ(asked, (std::vector<std::string>{Util::localizedString("TrackReplayGainProposeAlbumTitle"),
                                               Util::localizedString("TrackReplayGainAlbumButton"),
                                               Util::localizedString("TrackReplayGainTrackOnlyButton")}));
    view.states.clear();
    answer(1);
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return view.states.size() >= 2; },
                                                         std::chrono::seconds(60)));
    EXPECT_EQ(view.states[0], replayGainButtonState(false, 0));
    EXPECT_EQ(view.states[1], replayGainButtonState(true, 0));
    // A new selection shows the button idle.
    editor->refillTracks({Data::Track::loadById(&f.db, f.ids[1], true)});
    EXPECT_EQ(view.states.back(), replayGainButtonState(true, 0));
    editor->setView(nullptr);
}

// The album panel's button, as the track panel's: busy with the share of the album's tracks
// done from the analyzer's first report, idle at its last, and nothing once the panel is gone.
TEST(ReplayGainRecompute, TheAlbumPanelsButtonShowsTheAlbumsProgress)
{
    EXPECT_EQ(albumReplayGainButtonState(true, 0).title, Util::localizedString("MetadataRecomputeRG"));
    EXPECT_EQ(albumReplayGainButtonState(false, 0).title, "Computing... 0%");
    EXPECT_EQ(albumReplayGainButtonState(false, 0.999f).title, "Computing... 99%");
    EXPECT_FALSE(albumReplayGainButtonState(false, 0.5f).enabled);

    RgFixture f(4);
    auto owner = std::make_shared<int>(0);
    recomputeAlbumReplayGain(owner, Data::Album(&f.db, f.album), f.owner, f.services());
    ASSERT_TRUE(f.albumProgress);
    EXPECT_TRUE(f.asked.empty()) << "the album panel asks nothing";
    f.albumProgress(false, 1, nullptr, 0);
    f.albumProgress(true, 4, nullptr, 0);
    EXPECT_EQ(f.titles, (std::vector<std::string>{"Computing... 0%", "Computing... 25%",
                                                  Util::localizedString("MetadataRecomputeRG")}));
    owner.reset();
    f.albumProgress(false, 2, nullptr, 0);
    EXPECT_EQ(f.titles.size(), 3u);
}

// Through the host, with the real analyzer over tracks whose files are gone: the model's
// button goes busy and comes back idle; another album shows it idle; a radio album hides it.
TEST(ReplayGainRecompute, TheAlbumEditorsButtonRunsTheAlbumsAnalysis)
{
    RgFixture f(2);
    execSql(f.db, "UPDATE tracks SET location_rel_path = 'gone/' || track_id || '.flac'");
    UndoStack undo;
    Editor::MetadataEditorHost::Links links;
    links.database = [&f] { return f.owner; };
    links.undoStack = &undo;
    Editor::MetadataEditorHost host(std::move(links));
    auto editor = std::dynamic_pointer_cast<Editor::AlbumDetailsModel>(host.makeAlbumEditor(Data::Album(&f.db, f.album)));
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->replayGainButtonHidden());
    EXPECT_TRUE(editor->replayGainButton().enabled);
    std::vector<ReplayGainButtonState> states;
    editor->onReplayGainButton = [&states](const ReplayGainButtonState& state) { states.push_back(state); };
    ASSERT_TRUE(editor->recomputeReplayGain);
    editor->recomputeReplayGain();
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !states.empty() && states.back().enabled; },
                                                         std::chrono::seconds(60)));
    EXPECT_EQ(states.front(), albumReplayGainButtonState(false, 0));
    EXPECT_EQ(states.back(), albumReplayGainButtonState(true, 0));
    EXPECT_EQ(editor->replayGainButton(), albumReplayGainButtonState(true, 0));

    Data::Album radio(&f.db);
    radio.title = "Radio";
    radio.objectSource = Data::ObjectSource::radio;
    states.clear();
    editor->refillAlbum(radio);
    EXPECT_EQ(states, (std::vector<ReplayGainButtonState>{albumReplayGainButtonState(true, 0)}));
    EXPECT_TRUE(editor->replayGainButtonHidden());
    editor->onReplayGainButton = nullptr;
}

}  // namespace TestFile_presenters_metadata_ReplayGainRecomputeTest
