// SPDX-License-Identifier: GPL-3.0-or-later
// The file-quality window under Qt's offscreen platform, driven by its presenter: the progress
// while a run works, the verdict's texts and the spectrum plot once it ends, nothing new after
// a failed run, one run at a time, a track without a file refused and a file gone since it
// was added told; and one whole run on a FLAC file sox and flac made.

#include "controller/analysis/HdAnalyzer.h"
#include "foundation/util/Paths.h"
#include "foundation/volumes/Bookmark.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/analysis/FileQualityPresenter.h"
#include "presenters/analysis/FileQualityView.h"
#include "presenters/theme/Palette.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/OffscreenWidgets.h"
#include "tests/support/TempDir.h"
#include "ui/analysis/FileQualityWindow.h"
#include "ui/analysis/SpectrumPlotView.h"
#include "ui/kit/ThemeAdapters.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace TestFile_ui_FileQualityWindowTest {

using namespace Corvelane;
using Audio::HdAnalysisRequest;
using Audio::HdAnalyzerResult;

namespace {

Data::Track fileTrack(const std::string& path, const std::string& title)
{
    Data::Track track;
    track.type = Data::TrackType::libraryTrack;
    track.title = title;
    track.locationBookmark = Util::bookmarkForPath(path);
    return track;
}

// A verdict as the runner gives it for a 24-bit 96 kHz file that is really upsampled CD.
HdAnalyzerResult upsampledResult()
{
    HdAnalyzerResult r;
    r.formatText = "24/96 (FLAC)";
    r.equivalentQuality = 7;
    r.bitResolutionOk = true;
    r.effectiveBits = 24;
    r.bitsPerSample = 24;
    r.bandwidth.bandwidthHz = 22050;
    r.bandwidth.issue = 2;
    r.bandwidth.sampleRate = 96000;
    r.bandwidth.analysisSampleRate = 96000;
    for (int i = 0; i < 512; ++i) r.bandwidth.spectrum.push_back({float(i * 93.75), float(-20 - i * 0.2)});
    return r;
}

struct FileQuality : ::testing::Test {
    FileQuality() { presenter->setView(view); }
    ~FileQuality() override { Dispatch::MainQueue::instance().clear(); }
    template <typename T>
    T* child(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    bool shows(const char* name) const
    {
        auto* widget = child<QWidget>(name);
        return widget && widget->isVisibleTo(window);
    }
    QString text(const char* name) const { return child<QLabel>(name)->text(); }
    // Waits for the presenter to have found the file and started run `count`, or to have
    // found none.
    void waitForStart(std::size_t count = 1)
    {
        ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [this, count] { return runs.size() >= count || !presenter->running(); }, std::chrono::seconds(60)));
    }

    // The application comes before the window.
    struct Application {
        Application()
        {
            Testing::offscreenApplication();
            Dispatch::MainQueue::instance().bindToCurrentThread();
        }
    } application;
    Testing::TempDir dir;
    std::vector<HdAnalysisRequest> runs;
    std::shared_ptr<Controller::FileQualityPresenter> presenter =
        Controller::FileQualityPresenter::create([this](HdAnalysisRequest request) { runs.push_back(std::move(request)); });
    std::shared_ptr<Controller::FileQualityView> view = Ui::makeFileQualityWindow(nullptr);
    QWidget* window = Ui::fileQualityWindowWidget(*view);
};

}  // namespace

TEST_F(FileQuality, ARunShowsItsProgressThenTheVerdictAndItsSpectrum)
{
    ASSERT_NE(window, nullptr);
    const std::string file = dir.file("song.flac");
    { std::ofstream(file) << "x"; }
    ASSERT_TRUE(presenter->analyse(fileTrack(file, "Song")));
    waitForStart();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].location, Util::pathToFileUrl(file, true));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowTitle().contains("Song"));
    // One run at a time.
    EXPECT_FALSE(presenter->analyse(fileTrack(file, "Song")));
    runs[0].onProgress(0.25);
    EXPECT_TRUE(shows("analysisProgressIndicator"));
    EXPECT_TRUE(shows("analysisInProgressLabel"));
    EXPECT_FALSE(shows("resultTextView"));
    EXPECT_FALSE(shows("plotView"));
    EXPECT_EQ(child<QProgressBar>("analysisProgressIndicator")->value(), 250);

    runs[0].onDone(true, upsampledResult());
    EXPECT_FALSE(shows("analysisProgressIndicator"));
    EXPECT_FALSE(shows("analysisInProgressLabel"));
    EXPECT_TRUE(shows("resultTextView"));
    EXPECT_TRUE(shows("plotView"));
    const auto display = Audio::makeHdAnalyzerDisplay(upsampledResult());
    EXPECT_EQ(text("expectedLabel").toStdString(), "24/96 (FLAC)");
    EXPECT_EQ(text("detectedLabel").toStdString(), display.detectedQuality);
    EXPECT_EQ(text("bitdepthLabel").toStdString(), "24bit ✓");
    EXPECT_EQ(text("bandwidthLabel").toStdString(), display.bandwidthInfo);
    EXPECT_EQ(text("dcIssuesLabel"), "0");
    // The upsampling comment shows under the results.
    EXPECT_TRUE(shows("detailInfoLabel"));
    EXPECT_EQ(text("detailInfoLabel").toStdString(), display.comment);
    auto* plot = child<Ui::SpectrumPlotView>("plotView");
    EXPECT_EQ(plot->spectrum().size(), 512u);
    EXPECT_EQ(plot->fileSampleRate(), 96000u);
    // A CD file classed CD is confirmed: its text in the highlight colour; the 96 kHz one not.
    EXPECT_NE(child<QLabel>("detectedLabel")->palette().color(QPalette::WindowText), Ui::qColor(Theme::Colour::highlightedText));

    window->resize(560, 560);
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(window->grab().save(QString::fromStdString((shots / "file-quality-window.png").string())));

    // The next run of a confirmed file: highlighted, and without a comment.
    ASSERT_TRUE(presenter->analyse(fileTrack(file, "Song")));
    waitForStart(2);
    ASSERT_EQ(runs.size(), 2u);
    HdAnalyzerResult cd;
    cd.formatText = "16/44.1 (FLAC)";
    cd.bitResolutionOk = true;
    cd.bandwidth.isOk = true;
    cd.bandwidth.bandwidthHz = 22050;
    runs[1].onDone(true, cd);
    EXPECT_EQ(child<QLabel>("detectedLabel")->palette().color(QPalette::WindowText), Ui::qColor(Theme::Colour::highlightedText));
    EXPECT_FALSE(shows("detailInfoLabel"));
    EXPECT_TRUE(plot->spectrum().empty());
}

TEST_F(FileQuality, AFailedRunShowsNoNewVerdict)
{
    const std::string file = dir.file("broken.flac");
    { std::ofstream(file) << "x"; }
    ASSERT_TRUE(presenter->analyse(fileTrack(file, "Broken")));
    waitForStart();
    ASSERT_EQ(runs.size(), 1u);
    runs[0].onProgress(0.5);
    runs[0].onDone(false, HdAnalyzerResult{});
    EXPECT_FALSE(shows("analysisProgressIndicator"));
    EXPECT_FALSE(shows("resultTextView"));
    EXPECT_FALSE(shows("plotView"));
    // The analyzer is free again, and keeps the display of the defaults for remote clients.
    EXPECT_FALSE(presenter->running());
    ASSERT_NE(presenter->analyzer()->lastDisplay(), nullptr);
}

TEST_F(FileQuality, ATrackWithoutAFileOrWhoseFileWentIsNotAnalysed)
{
    struct Case {
        const char* name;
        Data::Track track;
        bool accepted;
    };
    Data::Track streaming;
    streaming.type = Data::TrackType::streamingTrack;
    Data::Track noBookmark;
    noBookmark.type = Data::TrackType::libraryTrack;
    Data::Track radio;
    radio.type = Data::TrackType::radioTrack;
    const std::string gone = dir.file("gone.flac");
    { std::ofstream(gone) << "x"; }
    Data::Track removed = fileTrack(gone, "Gone");
    std::filesystem::remove(gone);
    for (const Case& c : {Case{"streaming", streaming, false}, Case{"no bookmark", noBookmark, false},
                          Case{"radio", radio, false}, Case{"file removed", removed, true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Controller::hasAnalysableFile(c.track), c.accepted);
        EXPECT_EQ(presenter->analyse(c.track), c.accepted);
    }
    waitForStart();
    // The removed file reached no analysis: the window says so.
    EXPECT_TRUE(runs.empty());
    EXPECT_TRUE(shows("missingFileLabel"));
    EXPECT_FALSE(shows("analysisProgressIndicator"));
    EXPECT_FALSE(presenter->running());
}

TEST(FileQualityRun, AFlacFileSoxMadeIsAnalysedToItsSpectrum)
{
    Testing::offscreenApplication();
    Dispatch::MainQueue::instance().bindToCurrentThread();
    Testing::TempDir dir;
    const std::string wav = dir.file("noise.wav");
    const std::string flac = dir.file("noise.flac");
    ASSERT_EQ(Testing::runCommand("sox -D -n -r 44100 -b 16 -c 2 " + Testing::shellQuote(wav) +
                                  " synth 4 pinknoise pinknoise vol 0.5"),
              0);
    ASSERT_EQ(Testing::runCommand("flac -s -f -o " + Testing::shellQuote(flac) + " " + Testing::shellQuote(wav)), 0);
    auto presenter = Controller::FileQualityPresenter::create();
    auto view = Ui::makeFileQualityWindow(nullptr);
    presenter->setView(view);
    QWidget* window = Ui::fileQualityWindowWidget(*view);
    ASSERT_TRUE(presenter->analyse(fileTrack(flac, "Noise")));
    auto* plot = window->findChild<Ui::SpectrumPlotView*>(QStringLiteral("plotView"));
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !presenter->running(); }, std::chrono::seconds(120)));
    EXPECT_TRUE(plot->isVisibleTo(window));
    EXPECT_EQ(plot->spectrum().size(), 512u);
    EXPECT_EQ(plot->fileSampleRate(), 44100u);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("expectedLabel"))->text(), "16/44.1 (FLAC)");
    Dispatch::MainQueue::instance().clear();
}

}  // namespace TestFile_ui_FileQualityWindowTest
