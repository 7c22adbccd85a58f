// The ReplayGain recompute of the track panel, driven by a fake analyzer that reports what the
// real one reports: the button's titles, the album offer and the track count taken at the
// answer.

#include "presenters/metadata/ReplayGainRecompute.h"

#include "foundation/strings/LocalizedString.h"
#include "platform/dispatch/Dispatch.h"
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
    Data::LibraryDatabase& db = *file.db;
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
    recomputeReplayGain(presenter, f.db, f.services());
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
    recomputeReplayGain(single, one.db, one.services());
    EXPECT_FALSE(one.answer);
    EXPECT_EQ(one.trackRuns, 1);
    EXPECT_EQ(one.titles, (std::vector<std::string>{"Computing...", Util::localizedString("MetadataRecomputeRG")}));

    RgFixture two(2);
    auto presenter = two.open();
    recomputeReplayGain(presenter, two.db, two.services());
    ASSERT_TRUE(two.answer);
    two.answer(1);
    EXPECT_EQ(two.trackRuns, 1);
    EXPECT_FALSE(two.albumProgress);
}

TEST(ReplayGainRecompute, TracksRemovedBeforeTheAnswerGiveNoDivisionByZero)
{
    RgFixture f(3);
    auto presenter = f.open();
    recomputeReplayGain(presenter, f.db, f.services());
    ASSERT_TRUE(f.answer);
    execSql(f.db, "DELETE FROM tracks");
    f.answer(0);
    ASSERT_TRUE(f.albumProgress);
    f.albumProgress(false, 1, nullptr, 0);
    EXPECT_EQ(f.titles.back(), "Computing... 100%");
}

}  // namespace TestFile_presenters_metadata_ReplayGainRecomputeTest
