// SPDX-License-Identifier: GPL-3.0-or-later
// Sections to models: which sections get none, which need their service, what a model built
// for a section reports; and a section's way to the remote and back.

#include "presenters/lists/ListModelFactory.h"
#include "presenters/navigation/RemoteNavigationAdapter.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_lists_ListModelFactoryTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Streaming::Service;

namespace {

// Checks how a section is turned into a list model and how it travels to the remote form and back.
// The helper builds sections from the few fields that matter here, and two tables run them through
// the service check and then through the factory, each row stating its expected outcome. Some
// kinds are decided by the kind alone, others also by the service, the artist or an id. The last
// test sends a fully filled section through remoteSection and stackSectionOf and compares what
// returns.
Data::StackSection section(Data::StackContentKind kind, std::optional<Service> service = std::nullopt,
                           std::int64_t integerId = 0, std::optional<std::int64_t> artist = std::nullopt,
                           std::string otherStringId = {})
{
    Data::StackSection s;
    s.kind = kind;
    s.service = service;
    s.integerId = integerId;
    s.streamingArtistId = artist;
    s.otherStringId = std::move(otherStringId);
    return s;
}

}  // namespace

TEST(ListModelFactory, StreamingKindsNeedTheirServiceAndSomeTheirArtist)
{
    struct Case {
        const char* why;
        // The member has the same name as the helper function, but hides it only inside this
        // struct; the table below still calls the helper.
        Data::StackSection section;
        bool lacks;
    };
    // Two kinds depend on more than their number. Kind 14 goes by integerId: 5 needs no service,
    // while -1 does. Kind 35 goes by otherStringId: "library" needs none, while "streamingTemp"
    // does. Kinds 19 and 43 lack something even with a service as long as the artist is not given.
    const std::vector<Case> cases = {
        {"a library kind needs nothing", section(51), false},
        {"purchased albums without a service", section(17), true},
        {"purchased albums of TIDAL", section(17, Service::TIDAL), false},
        {"every streaming kind", section(48), true},
        {"a streaming artist's albums without the artist", section(19, Service::Qobuz), true},
        {"a streaming artist's albums", section(19, Service::Qobuz, 0, 5), false},
        {"top tracks without the artist", section(43, Service::HRA), true},
        {"a library artist's other albums", section(14, std::nullopt, 5), false},
        {"a streaming artist's other albums", section(14, std::nullopt, -1), true},
        {"a library album's tracks", section(35, std::nullopt, 3, std::nullopt, "library"), false},
        {"a streaming album's tracks", section(35, std::nullopt, 3, std::nullopt, "streamingTemp"), true},
    };
    // A failing row prints its reason and the loop goes on, so one run shows each wrong row.
    for (const auto& c : cases) EXPECT_EQ(sectionLacksRequiredService(c.section), c.lacks) << c.why;
}

TEST(ListModelFactory, SectionsGiveTheirModelOrNone)
{
    struct Case {
        const char* why;
        Data::StackSection section;
        bool built;
        // The service the built model should report; empty braces mean none. It is not consulted
        // for kind 14 with an integerId of 0 or more, which is compared with Qobuz instead.
        std::optional<Service> service;
    };
    // Several kinds appear both with and without what they need, so the refusal and the built
    // model are checked side by side. Kinds -1 and 55 stand just outside the range that gives
    // models, and kinds 3 and 34 lie within it but have no list of their own.
    const std::vector<Case> cases = {
        {"a kind below 0", section(-1), false, {}},
        {"detailed audio settings live only inside the general settings", section(3), false, {}},
        {"similar streaming artists have no list", section(34), false, {}},
        {"a kind beyond the table", section(55), false, {}},
        {"the empty view", section(0), true, {}},
        {"the settings page", section(2), true, {}},
        {"the albums of a streaming playlist need the service", section(21), false, {}},
        {"the albums of a TIDAL playlist", section(21, Service::TIDAL), true, Service::TIDAL},
        {"a streaming artist's albums need the artist", section(19, Service::Qobuz), false, {}},
        {"a streaming artist's albums", section(19, Service::Qobuz, 0, 5), true, Service::Qobuz},
        {"a library artist's other albums", section(14, std::nullopt, 5), true, {}},
        {"a streaming artist's other albums need the service", section(14, std::nullopt, -1), false, {}},
        {"a streaming artist's other albums", section(14, Service::HRA, -1), true, Service::HRA},
        {"found playlists", section(22), true, {}},
        {"streaming favourite tracks need the service", section(44), false, {}},
        {"TIDAL's favourite tracks", section(44, Service::TIDAL), true, Service::TIDAL},
        {"a TIDAL mix's tracks", section(48, Service::TIDAL), true, Service::TIDAL},
        {"a booklet", section(1), true, {}},
        {"an iTunes playlist's albums", section(11), true, {}},
        {"a library artist's albums need the library", section(12), false, {}},
        {"a library playlist's tracks need the library", section(38), false, {}},
        {"favourite artists", section(31), true, {}},
        {"favourite tracks", section(37), true, {}},
        {"the play queue", section(41), true, {}},
        {"the play history", section(42), true, {}},
        {"a folder's albums", section(51), true, {}},
        {"a genre's albums", section(54), true, {}},
    };
    for (const auto& c : cases) {
        // The first argument is null for each row. Kinds 12 and 38 give no model under that
        // condition, while kinds such as 51 and 54 are still built.
        auto model = makeListModel(nullptr, ListModelMode::RemoteRequest, c.section);
        // An ASSERT, so a wrong outcome ends the test here. Past it, a null model is an expected
        // one, and the next line skips the checks that would dereference it.
        ASSERT_EQ(model != nullptr, c.built) << c.why;
        if (!model) continue;
        EXPECT_EQ(model->contentKind(), c.section.kind) << c.why;
        // A library artist's other albums keep service 0 until the section names one.
        if (c.section.kind == 14 && c.section.integerId >= 0) EXPECT_EQ(model->service, Service::Qobuz) << c.why;
        else EXPECT_EQ(model->service, c.service) << c.why;
        // The mode must come through as it was passed in, whatever the kind of section.
        EXPECT_EQ(model->mode, ListModelMode::RemoteRequest) << c.why;
        EXPECT_DOUBLE_EQ(model->imageAspectRatio, 1.0) << c.why;
    }
}

TEST(ListModelFactory, ASectionReachesTheRemoteAndComesBackWithoutThePageWiring)
{
    // The values are given by position, so the order of the section's fields matters. The numbers
    // 43, 5, 6 and 7 all differ, so two fields mixed up on the way would show in the comparison.
    Data::StackSection full{"Top", 43, 5, Service::TIDAL, "s", 6, 7, "o", true, false};
    // These four describe where the section sits on its page. They are set away from what the
    // returned section should hold, so that their loss on the way can be seen.
    full.showsBreadcrumb = true;
    full.breadcrumbIndex = 2;
    full.breadcrumbAtIndex = true;
    full.showsSummary = true;
    const Remote::RemoteViewSection view = remoteSection(full);
    EXPECT_EQ(view.viewType, 43);
    EXPECT_EQ(view.streamingArtistId, std::optional<std::int64_t>(7));
    EXPECT_TRUE(view.option);
    EXPECT_FALSE(view.allowCollapsedDisplay);
    const Data::StackSection back = stackSectionOf(view);
    // Passes although full has showsBreadcrumb true and back has it false, so comparing sections
    // leaves the page wiring out. That is why the wiring needs the checks of its own below.
    EXPECT_EQ(back, full);
    EXPECT_EQ(back.title, "Top");
    // Joined with "or", so a single flag that survived the trip is enough to fail the check.
    EXPECT_FALSE(back.showsBreadcrumb || back.breadcrumbAtIndex || back.showsSummary);
    EXPECT_EQ(back.breadcrumbIndex, 0);

    // A bare section carries nothing optional: its JSON has the six members that are always
    // written.
    const Remote::RemoteViewSection bare = remoteSection(Data::StackSection{});
    // A default section must give absent optionals and empty strings, not a service or artist id
    // of zero, which would read as a real value.
    EXPECT_FALSE(bare.service || bare.streamingArtistId);
    EXPECT_TRUE(bare.stringId.empty() && bare.otherStringId.empty());
}

}  // namespace TestFile_presenters_lists_ListModelFactoryTest
