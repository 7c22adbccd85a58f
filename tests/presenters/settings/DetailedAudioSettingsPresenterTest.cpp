// SPDX-License-Identifier: GPL-3.0-or-later
// The detailed audio settings section (content kind 3): its answers as an empty list that
// is never empty, the load display it starts with a reload and stops at close, and a model
// that nobody owns any more.

#include "presenters/settings/DetailedAudioSettingsPresenter.h"

#include "foundation/defaults/UserDefaults.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/AudioSettingsPresenter.h"
#include "tests/presenters/settings/AudioSettingsFakes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_DetailedAudioSettingsPresenterTest {
namespace {

using Controller::DetailedAudioSettingsPresenter;
using Controller::ListModelMode;

// A recording view stands in for the page, and a fixture builds the model over a fake engine and a
// load monitor that reads prepared files. A reload refreshes the page parts in order and, when
// passed true, subscribes the model to the monitor. Samples then arrive through the main queue,
// which the tests must run by hand, until close ends the subscription. The last test shows that
// this needs a model owned by a shared_ptr.
class RecordingPageView final : public Controller::DetailedAudioSettingsView {
public:
    void reloadView() override { calls.push_back("view"); }
    void reloadSignalPath(bool) override { calls.push_back("signal"); }
    void reloadDacSection(bool) override { calls.push_back("dac"); }
    void showLoad(double, const std::string& cpuText, double, const std::string& ramText) override
    {
        loads.push_back(cpuText + " " + ramText);
    }
    std::vector<std::string> calls;
    std::vector<std::string> loads;
};

struct DetailedFixture {
    DetailedFixture()
    {
        Util::registerUserDefaults();
        // Both files are written and closed, as the temporary streams end with their statements,
        // before the presenter that reads them is created.
        std::ofstream(root.file("stat")) << "cpu  10 0 10 80 0 0 0 0 0 0\n";
        std::ofstream(root.file("meminfo"))
            << "MemTotal: 1000 kB\nMemFree: 100 kB\nActive: 300 kB\nInactive: 200 kB\n";
        Settings::AudioSettingsPresenter::Links links;
        links.engine = std::make_shared<AudioSettingsFakes::FakeEngine>();
        // Points the monitor at the prepared files instead of the machine's own figures, so the
        // percentages are fixed; the short period keeps the wait for a sample brief.
        links.loadMonitor.procRoot = root.path();
        links.loadMonitor.period = std::chrono::milliseconds(1);
        settings = Settings::AudioSettingsPresenter::create(std::move(links));
        model = std::make_shared<DetailedAudioSettingsPresenter>(nullptr, ListModelMode::App, settings);
        model->pageView = view;
    }
    ~DetailedFixture()
    {
        // The model goes before the settings it was given. Running the queue last uses up work
        // already posted, which would otherwise run in a later test, while the view and the
        // directory still exist.
        model.reset();
        settings.reset();
        Dispatch::MainQueue::instance().runPending();
    }

    TempHome home;
    TempDir root;
    std::shared_ptr<Settings::AudioSettingsPresenter> settings;
    std::shared_ptr<RecordingPageView> view = std::make_shared<RecordingPageView>();
    std::shared_ptr<DetailedAudioSettingsPresenter> model;
};

TEST(DetailedAudioSettingsPresenter, AnswersAsOneTallSectionWithoutItems)
{
    DetailedFixture fixture;
    auto& model = *fixture.model;
    EXPECT_EQ(model.contentKind(), 3);
    EXPECT_DOUBLE_EQ(model.viewHeight(), 400);
    EXPECT_FALSE(model.isEmpty());
    EXPECT_FALSE(model.isComplete());
    EXPECT_FALSE(model.hasSelection());
    EXPECT_FALSE(model.canSelectNext());
    // The section has no items, so a selection is ignored rather than stored.
    model.setSelectedIndexes({0, 1});
    EXPECT_TRUE(model.selectedIndexes().empty());
    std::vector<std::string> pages;
    model.writePageJson(0, 50, [&](const std::string& page) { pages.push_back(page); }, true);
    // The writer is called once with an empty page, not left uncalled.
    EXPECT_EQ(pages, (std::vector<std::string>{""}));
    model.reload(false);
    EXPECT_EQ(fixture.view->calls, (std::vector<std::string>{"view", "signal", "dac"}));
    EXPECT_FALSE(model.reloading());
    // Passing false refreshes the page without starting the load display.
    EXPECT_FALSE(fixture.settings->loadMonitor().started());
}

TEST(DetailedAudioSettingsPresenter, TheLoadDisplayRunsFromReloadUntilClose)
{
    DetailedFixture fixture;
    auto& monitor = fixture.settings->loadMonitor();
    fixture.model->reload(true);
    // A second reload must not subscribe again, or the single close below would leave the monitor
    // running.
    fixture.model->reload(true);
    EXPECT_EQ(monitor.subscriberCount(), 1);
    EXPECT_TRUE(monitor.started());
    // Stops the test if no sample comes within the limit, since front() on an empty vector is
    // undefined.
    ASSERT_TRUE(Dispatch::MainQueue::instance().runUntil([&] { return !fixture.view->loads.empty(); },
                                                         std::chrono::seconds(30)));
    // The first sample has no earlier reading: no cpu load yet; memory (1000 − 100 − 200) / 1000.
    EXPECT_EQ(fixture.view->loads.front(), "0.0% 70.0%");

    fixture.model->close(false);
    EXPECT_EQ(monitor.subscriberCount(), 0);
    EXPECT_FALSE(monitor.started());
    // Samples taken before the stop find the do-nothing callback.
    const auto shown = fixture.view->loads.size();
    // Delivers what was queued before close; the count taken just above must not grow.
    Dispatch::MainQueue::instance().runPending();
    EXPECT_EQ(fixture.view->loads.size(), shown);
}

TEST(DetailedAudioSettingsPresenter, AModelNobodyOwnsAnswersNothing)
{
    DetailedFixture fixture;
    // Lives on the stack with no shared_ptr owning it, a state in which shared_from_this would
    // throw std::bad_weak_ptr. The reload has to return quietly, with no view call and no
    // subscription.
    DetailedAudioSettingsPresenter unowned(nullptr, ListModelMode::App, fixture.settings);
    auto view = std::make_shared<RecordingPageView>();
    unowned.pageView = view;
    EXPECT_NO_THROW(unowned.reload(true));
    EXPECT_TRUE(view->calls.empty());
    EXPECT_FALSE(fixture.settings->loadMonitor().started());
}

}  // namespace
}  // namespace TestFile_presenters_settings_DetailedAudioSettingsPresenterTest
}  // namespace Corvelane::Testing
