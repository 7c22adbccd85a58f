// SPDX-License-Identifier: GPL-3.0-or-later
// The file analysis on the mini player's technical page under Qt's offscreen platform, over
// the real analyzer with a runner the test drives: the start button starts one run, its
// progress and then its texts and spectrum show, a failed start offers the button again, a
// page made later shows the last result, and a page that goes leaves the analyzer nothing to
// call. Pictures of the page with a result in both themes and font sizes, for people.

#include "controller/analysis/HdAnalyzer.h"
#include "presenters/analysis/SpectrumPlotGeometry.h"
#include "presenters/theme/Palette.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/kit/Look.h"
#include "ui/analysis/SpectrumPlotView.h"
#include "ui/controls/SignalAuditButton.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/player/HdAnalyzerView.h"
#include "ui/player/MiniPlayerTechPage.h"
#include "ui/player/TransportActions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <filesystem>

namespace Corvelane::Testing {
namespace TestFile_ui_HdAnalyzerViewTest {
namespace {

// A 16-bit / 44.1 kHz file whose content fills its format.
Audio::HdAnalyzerResult cdResult()
{
    Audio::HdAnalyzerResult result;
    result.formatText = "FLAC 16/44.1";
    result.bitResolutionOk = true;
    result.effectiveBits = 16;
    result.bitsPerSample = 16;
    result.bandwidth.isOk = true;
    // Sound at 44100 samples a second can reach 22050 Hz at most, so 21000 nearly fills the range.
    result.bandwidth.bandwidthHz = 21000;
    result.bandwidth.sampleRate = 44100;
    result.bandwidth.analysisSampleRate = 44100;
    // The 512 points lie 43 Hz apart, so the last one is at 511 * 43 = 21973 Hz, just under half
    // the sample rate, while the level falls evenly from -20 to -122.2.
    for (int i = 0; i < 512; ++i)
        result.bandwidth.spectrum.push_back({float(i * 43.0), float(-20.0 - i * 0.2)});
    return result;
}

// Takes the runner's place: a started run is only stored in pending, and the test moves it on by
// calling onProgress and onDone itself. The lambdas capture this, so a fixture must stay where it
// was made and outlive its pages; declare it before them.
struct TechPage {
    TechPage()
    {
        // Widgets need a QApplication, so this comes before a page can be made.
        ensureOffscreenApplication();
        analyzer = Audio::HdAnalyzer::create({}, [this](Audio::HdAnalysisRequest request) {
            ++runs;
            pending = std::move(request);
        });
        actions = std::make_shared<Ui::TransportActions>();
        // Pages of one fixture get the same analyzer, which is how a later page can find an
        // earlier result.
        actions->fileAnalyzer = [this] { return analyzer; };
        actions->startFileAnalysis = [this] {
            if (!trackPlaying) return false;
            bool started = false;
            // The callback writes to a local, so the answer counts only if it comes before
            // startAnalysis returns.
            analyzer->startAnalysis("/music/track.flac", false, [&started](bool ok) { started = ok; });
            return started;
        };
    }
    // The page is shown because isVisible() on a child is true only when its parents are visible
    // too. The caller owns the page, and destroying it is how a test makes it go.
    std::unique_ptr<Ui::MiniPlayerTechPage> makePage()
    {
        auto page = std::make_unique<Ui::MiniPlayerTechPage>(actions);
        page->resize(520, 900);
        page->show();
        QApplication::processEvents();
        return page;
    }
    // Searches the whole tree below the page and gives null when no child has both this name and
    // this type.
    template <class W>
    static W* find(QWidget& page, const char* name)
    {
        return page.findChild<W*>(QString::fromLatin1(name));
    }

    std::shared_ptr<Audio::HdAnalyzer> analyzer;
    std::shared_ptr<Ui::TransportActions> actions;
    // Holds the latest request only, as a new run overwrites it. Use its callbacks after runs has
    // gone up.
    Audio::HdAnalysisRequest pending;
    int runs = 0;
    bool trackPlaying = true;
};

}  // namespace

TEST(HdAnalyzerView, TheStartButtonRunsOneAnalysisWhoseProgressThenResultShow)
{
    TechPage fixture;
    auto page = fixture.makePage();
    auto* start = TechPage::find<QPushButton>(*page, "startHdAnalysisButton");
    EXPECT_NE(dynamic_cast<Ui::SignalAuditButton*>(start), nullptr) << "the analysis button shows the feature's logo";
    auto* progress = TechPage::find<QProgressBar>(*page, "analysisProgressIndicator");
    auto* detected = TechPage::find<QLabel>(*page, "detectedLabel");
    auto* plot = TechPage::find<Ui::SpectrumPlotView>(*page, "plotView");
    // Stops here on a missing child, before the pointers are used.
    ASSERT_TRUE(start && progress && detected && plot);
    EXPECT_TRUE(start->isVisible() && start->isEnabled());
    EXPECT_FALSE(progress->isVisible());

    // Nothing playing: nothing starts, and the button is offered again.
    fixture.trackPlaying = false;
    // The click is delivered before mouseClick returns, so its effect can be checked at once.
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(fixture.runs, 0);
    EXPECT_TRUE(start->isEnabled());

    fixture.trackPlaying = true;
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_EQ(fixture.runs, 1);
    EXPECT_FALSE(start->isEnabled()) << "one run at a time";
    EXPECT_EQ(fixture.pending.location, "/music/track.flac");
    // The bar counts in thousandths: 0.25 shows as 250.
    fixture.pending.onProgress(0.25);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->value(), 250);
    EXPECT_FALSE(plot->isVisible());

    // No events are processed before the checks, so the page has to update within this call.
    fixture.pending.onDone(true, cdResult());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(plot->isVisible());
    EXPECT_EQ(plot->spectrum().size(), 512u);
    EXPECT_FALSE(start->isVisible()) << "a result replaces the button";
    const auto shown = fixture.analyzer->lastDisplay();
    ASSERT_NE(shown, nullptr);
    // Compared with the analyzer's own text, so the wording may change freely; the next check
    // rules out that both are empty.
    EXPECT_EQ(detected->text().toStdString(), shown->detectedQuality);
    EXPECT_FALSE(detected->text().isEmpty());
    EXPECT_EQ(TechPage::find<QLabel>(*page, "expectedLabel")->text(), QStringLiteral("FLAC 16/44.1"));
    EXPECT_EQ(TechPage::find<QLabel>(*page, "dcIssuesLabel")->text(), QStringLiteral("0"));
    // A confirmed quality stands out.
    EXPECT_EQ(detected->palette().color(QPalette::WindowText),
              Ui::qColor(shown->qualityConfirmed ? Theme::Colour::highlightedText : Theme::Colour::secondaryText));
}

TEST(HdAnalyzerView, ALaterPageShowsTheLastResultAndAPageThatWentIsNotCalled)
{
    TechPage fixture;
    {
        // The inner scope destroys the page at its end, while pending still holds the unfinished
        // run.
        auto page = fixture.makePage();
        QTest::mouseClick(TechPage::find<QPushButton>(*page, "startHdAnalysisButton"), Qt::LeftButton);
        ASSERT_EQ(fixture.runs, 1);
    }
    // The page went while the run was in work: its end reaches no page.
    EXPECT_FALSE(fixture.analyzer->onDisplay);
    EXPECT_FALSE(fixture.analyzer->onProgressShown);
    fixture.pending.onProgress(0.5);
    // With no page left, the analyzer alone keeps this result.
    fixture.pending.onDone(true, cdResult());

    // Nothing is clicked here: the new page has to fill itself from the kept result.
    auto page = fixture.makePage();
    EXPECT_EQ(TechPage::find<Ui::SpectrumPlotView>(*page, "plotView")->spectrum().size(), 512u);
    EXPECT_FALSE(TechPage::find<QPushButton>(*page, "startHdAnalysisButton")->isVisible());
    EXPECT_EQ(TechPage::find<QLabel>(*page, "expectedLabel")->text(), QStringLiteral("FLAC 16/44.1"));
}

TEST(HdAnalyzerView, SpectrumAxisFollowsTheFilesRateFamily)
{
    struct Case {
        std::uint64_t rate;
        double range;
    };
    // The range depends on the family, not on the single rate: 44100 and 88200 share 88200, while
    // 48000, 96000 and 192000 share 96000. A rate of 0 falls to 88200.
    for (const auto& c : {Case{44100, 88200}, Case{88200, 88200}, Case{0, 88200}, Case{48000, 96000}, Case{96000, 96000},
                          Case{192000, 96000}})
        EXPECT_DOUBLE_EQ(Controller::spectrumPlotGeometry(420, 220, c.rate, false, 9, 12, {}, "en").frequencyRange, c.range)
            << c.rate;
}

TEST(HdAnalyzerView, PicturesInBothThemesAndFontSizes)
{
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    for (const bool dark : {false, true})
        for (const bool large : {false, true}) {
            Theme::setDarkModeEnabled(dark);
            Theme::setLargeFontEnabled(large);
            // The switches are set and reloaded before the page is made, so it is built in the
            // wanted look.
            Ui::reloadTheme();
            TechPage fixture;
            auto page = fixture.makePage();
            QTest::mouseClick(TechPage::find<QPushButton>(*page, "startHdAnalysisButton"), Qt::LeftButton);
            fixture.pending.onDone(true, cdResult());
            page->reloadTheme();
            // Each combination gets its own name, such as file-analysis-dark-large.png, so the
            // four pictures don't overwrite one another.
            const auto file = shots / (std::string("file-analysis-") + (dark ? "dark-" : "light-") +
                                       (large ? "large" : "normal") + ".png");
            ASSERT_TRUE(page->grab().save(QString::fromStdString(file.string())));
            EXPECT_GT(std::filesystem::file_size(file), 0u);
        }
    // The theme settings outlast this test, so light and normal size are put back for tests that
    // run later in the same process.
    Theme::setDarkModeEnabled(false);
    Theme::setLargeFontEnabled(false);
    Ui::reloadTheme();
}

}  // namespace TestFile_ui_HdAnalyzerViewTest
}  // namespace Corvelane::Testing
