// SPDX-License-Identifier: GPL-3.0-or-later
// The iTunes/Music section of the local library settings: its part of the page after each
// kind of last synchronisation, the jobs' lines in the local library's background list and
// at remote clients, and the two remote actions starting the jobs.

#include "presenters/settings/ITunesSettingsSection.h"

#include "library/itunes/ITunesLibrarySync.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/sync/BackgroundActivity.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/LocalLibrarySettingsPresenter.h"
#include "remote/core/RecordingRemoteControl.h"
#include "remote/settings/SettingsRoutesTable.h"
#include "tests/library/sync/SyncFixtures.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <future>
#include <stdexcept>

namespace Corvelane::Testing {
namespace TestFile_presenters_settings_ITunesSettingsSectionTest {
namespace {

using Settings::ITunesSettingsSection;
using Settings::LocalLibrarySettingsPresenter;

// Puts the iTunes section into a local library presenter over the sync fixture's database. The
// section refers to the library and the library to the section, so the library is made first and
// the section is assigned to it at the end.
struct SectionFixture {
    SectionFixture()
    {
        preferences = std::make_shared<Data::LibraryPreferences>(*f.database);
        LocalLibrarySettingsPresenter::Links links;
        links.database = f.database.get();
        links.preferences = preferences;
        links.folderSync = f.media;
        library = LocalLibrarySettingsPresenter::create(links, true);
        library->remoteControl = remote;
        sync = ITunes::ITunesLibrarySync::create(f.database.get(), preferences);
        section = ITunesSettingsSection::create({sync, preferences, library, {}});
        // Without this link the page built by the library would hold no items of the section.
        library->iTunes = section;
    }
    // The sync fixture has to be idle and its observers stopped while the members still exist;
    // they are destroyed after this body, the last declared first.
    ~SectionFixture()
    {
        f.settle();
        f.media->stopObservers();
    }

    // The page's items of the iTunes section, from its title to the next title: "type:text".
    std::vector<std::string> sectionItems()
    {
        std::string json;
        // The page is built on another thread because the main queue has to run meanwhile: work
        // that pageJson waits for there could not be done if this thread were blocked.
        auto job = std::async(std::launch::async, [&] { json = library->pageJson(); });
        EXPECT_TRUE(Dispatch::MainQueue::instance().runUntil(
            [&] { return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            std::chrono::seconds(20)));
        // Rethrows an exception from the other thread, so a page that failed to build is not taken
        // for an empty one.
        job.get();
        rapidjson::Document page;
        EXPECT_FALSE(page.Parse(json.c_str()).HasParseError()) << json;
        std::vector<std::string> items;
        bool inside = false;
        for (const auto& item : page.GetArray()) {
            const std::string type = item["type"].GetString();
            const std::string name = item.HasMember("name") ? item["name"].GetString() : "";
            // Each title decides anew, so the section ends at the next title with another name.
            // The title itself is not collected.
            if (type == "title") inside = name == "iTunes and Music library";
            if (!inside || type == "title") continue;
            // Actions are known by their identifier, which has "action:" in front already; hence
            // entries such as "action:action:syncItunes".
            items.push_back(type + ":" + (type == "action" ? std::string(item["actionId"].GetString()) : name));
        }
        return items;
    }

    // Runs the main queue until the synchronisation is idle again.
    bool settled()
    {
        // Gives false if the synchronisation is still busy after 20 seconds, so callers wrap it in
        // an ASSERT.
        return Dispatch::MainQueue::instance().runUntil(
            [&] { return sync->state() == ITunes::ITunesSyncState::Idle; }, std::chrono::seconds(20));
    }

    TempHome home;
    SyncFixture f;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    std::shared_ptr<Remote::RecordingRemoteControl> remote = std::make_shared<Remote::RecordingRemoteControl>();
    std::shared_ptr<LocalLibrarySettingsPresenter> library;
    std::shared_ptr<ITunes::ITunesLibrarySync> sync;
    std::shared_ptr<ITunesSettingsSection> section;
};

TEST(ITunesSettingsSection, ThePageOffersWhatTheLastSynchronisationAllows)
{
    struct Case {
        const char* behaviour;
        const char* last;
        const char* ignored;
        std::vector<std::string> items;  // the date line is checked apart
    };
    const std::string ignoredPrefix = "info:Items left out (videos, protected files and other media): ";
    // The date decides first: without a valid one the stored count is not shown and there is no
    // removal. Numbers must be valid to the last character, so "3x" is treated like 0 and leaves
    // an info line without text, while "3" gives the full sentence.
    const std::vector<Case> cases = {
        {"never synchronised", "", "5", {"info:Never synchronised", "action:action:syncItunes"}},
        {"synchronised, three left out", "1700000000", "3",
         {"date", ignoredPrefix + "3", "action:action:syncItunes", "action:action:removeItunes"}},
        {"nothing left out: the line is written empty", "1700000000", "0",
         {"date", "info:", "action:action:syncItunes", "action:action:removeItunes"}},
        {"a count that is no number", "1700000000", "3x",
         {"date", "info:", "action:action:syncItunes", "action:action:removeItunes"}},
        {"a date that is no number counts as never", "soon", "3",
         {"info:Never synchronised", "action:action:syncItunes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        SectionFixture s;
        s.preferences->setValue("LibraryLastiTunesSynchronization", c.last);
        s.preferences->setValue("iTunesSyncTracksIgnored", c.ignored);
        s.section->refresh();
        auto items = s.sectionItems();
        // The text of the date is checked only loosely: something must follow the prefix and the
        // placeholder must have been filled in. A fixed word then takes its place, so that the
        // lists can be compared.
        if (!items.empty() && items[0].rfind("info:Last synchronised on ", 0) == 0) {
            EXPECT_GT(items[0].size(), std::string("info:Last synchronised on ").size());
            EXPECT_EQ(items[0].find("%@"), std::string::npos);
            items[0] = "date";
        }
        EXPECT_EQ(items, c.items);
    }
}

TEST(ITunesSettingsSection, TheJobsLinesGoToTheBackgroundListAndRemoteClients)
{
    SectionFixture s;
    struct Case {
        int kind;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{{ITunes::kImportActivity, "Importing the iTunes library"},
                                           {ITunes::kExportActivity, "Sending changes to iTunes"},
                                           {ITunes::kRemovalActivity, "Removing the iTunes tracks"}}) {
        SCOPED_TRACE(c.text);
        // The second argument is the total, so the 50 reported below give 50 / 200 = 0.25. The
        // returned number names the line in the later calls.
        const std::int64_t line = s.sync->beginActivity(c.kind, 200);
        EXPECT_EQ(s.library->backgroundLine().text, c.text);
        // The line's cancel asks the synchronisation to stop.
        EXPECT_EQ(s.f.media->backgroundMonitor->entries().back().cancel, s.sync->stopSemaphore());
        s.sync->reportActivity(line, 50);
        EXPECT_DOUBLE_EQ(s.library->backgroundLine().fraction, 0.25);
        s.sync->endActivity(line);
        EXPECT_EQ(s.library->backgroundLine().text, "");
    }
    std::vector<std::string> sent;
    for (const auto& event : s.remote->events())
        if (event.kind == "backgroundTask") sent.push_back(event.frame);
    // Three jobs with three messages each: start, progress and end. The indices 0, 3 and 6 below
    // are therefore the starts, and i + 2 is the end of the same job.
    ASSERT_EQ(sent.size(), 9u);
    for (std::size_t i : {0u, 3u, 6u}) {
        EXPECT_NE(sent[i].find("\"percent\":0"), std::string::npos) << sent[i];
        EXPECT_NE(sent[i + 1].find("\"percent\":0.25"), std::string::npos) << sent[i + 1];
        EXPECT_NE(sent[i + 2].find("\"name\":\"\""), std::string::npos) << "no job runs any more: " << sent[i + 2];
    }
    // The progress message carries the job's text along with the fraction.
    EXPECT_NE(sent[1].find("Importing the iTunes library"), std::string::npos) << sent[1];
}

TEST(ITunesSettingsSection, TheRemoteActionsStartTheJobsAndPassTheRestOn)
{
    SectionFixture s;
    std::vector<std::string> states;
    // Notes the state at the moment the page is told to update, 1 while synchronising and 0 when
    // idle, which shows that the state changes before the message goes out.
    s.library->onSettingsViewUpdate = [&] { states.push_back("view " + std::to_string(int(s.sync->state()))); };
    // No second presenter stands behind the section here, so an action that is not its own has
    // nowhere to go and throws.
    auto presenter = Settings::withITunesActions(s.section, nullptr);

    // With no library file configured the pass cannot open it: it starts and ends again.
    presenter->runAction(*Remote::findSettingsAction("syncItunes"));
    // The state changes inside runAction, before the main queue has run.
    EXPECT_EQ(s.sync->state(), ITunes::ITunesSyncState::Synchronising);
    ASSERT_TRUE(s.settled());
    EXPECT_EQ(states, (std::vector<std::string>{"view 1", "view 0"}));

    // Puts a past synchronisation in place, so that the page offers the removal and the test can
    // see the date disappear.
    s.preferences->setValue("LibraryLastiTunesSynchronization", "1700000000");
    s.section->refresh();
    presenter->runAction(*Remote::findSettingsAction("removeItunes"));
    EXPECT_EQ(s.sync->state(), ITunes::ITunesSyncState::RemovingITunesTracks);
    ASSERT_TRUE(s.settled());
    EXPECT_EQ(s.preferences->getLibraryLastiTunesSynchronization(), std::nullopt);
    EXPECT_EQ(s.sectionItems(), (std::vector<std::string>{"info:Never synchronised", "action:action:syncItunes"}))
        << "the page follows the end of the removal";

    // Any other action of the page is not the section's.
    EXPECT_THROW(presenter->runAction(*Remote::findSettingsAction("localMaintenanceReindex")), std::runtime_error);
    // Stands behind the section in the chain and records the actions passed on to it.
    struct Other final : Remote::SettingsPresenter {
        std::vector<Remote::SettingsActionId> actions;
        Remote::SettingValue settingValue(Remote::SettingId) override { throw std::runtime_error("none"); }
        void applySetting(const Remote::SettingChange&) override {}
        void runAction(Remote::SettingsActionId action) override { actions.push_back(action); }
    };
    auto other = std::make_shared<Other>();
    auto both = Settings::withITunesActions(s.section, other);
    both->runAction(*Remote::findSettingsAction("localMaintenanceReindex"));
    both->runAction(*Remote::findSettingsAction("syncItunes"));
    // Only the reindexing arrives here; the section kept "syncItunes" for itself.
    EXPECT_EQ(other->actions, std::vector<Remote::SettingsActionId>{*Remote::findSettingsAction("localMaintenanceReindex")});
    // The second action started a real job, which has to end before the fixture is taken down.
    ASSERT_TRUE(s.settled());
}

}  // namespace
}  // namespace TestFile_presenters_settings_ITunesSettingsSectionTest
}  // namespace Corvelane::Testing
