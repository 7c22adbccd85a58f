// SPDX-License-Identifier: GPL-3.0-or-later
// The rules of the credits popover rows and links, the album's credits, the index-letter colour
// and the artist editor header.

#include "presenters/pages/SmallViewRules.h"

#include <gtest/gtest.h>

namespace TestFile_presenters_pages_SmallViewRulesTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

// A row is a pair of credit index and contributor index. The credit index counts the skipped empty
// credits too, so the last row is {2, 0} and can still be used to look up its credit.
TEST(SmallViewRules, CreditRowsSkipEmptyCreditsAndSeparateCredits)
{
    // Three contributors, a credit with none, then one.
    const auto rows = creditRows({3, 0, 1});
    ASSERT_EQ(rows, (std::vector<CreditRow>{{0, 0}, {0, 1}, {0, 2}, {2, 0}}));
    std::string separators, roles;
    // The loop runs one row past the end, which must answer no to both questions instead of
    // reading outside the list. That is the final 0 in each string.
    for (std::size_t row = 0; row < rows.size() + 1; ++row) {
        separators += creditRowDrawsSeparator(rows, row) ? '1' : '0';
        roles += creditRowShowsRole(rows, row) ? '1' : '0';
    }
    EXPECT_EQ(separators, "00100");  // after the last contributor of the first credit only
    // The role shows on the first contributor of each credit, rows 0 and 3, so a role shared by
    // three people is written once.
    EXPECT_EQ(roles, "10010");
    EXPECT_TRUE(creditRows({}).empty());
}

// Each role collects names across the tracks, and a role nobody fills produces no credit. The
// expected lists fix the order of the roles as well as that of the names.
TEST(SmallViewRules, AnAlbumsCreditsGatherEachRolesPeopleOnceInTheOrderTheyCome)
{
    struct Case {
        const char* behaviour;
        std::vector<TrackCredits> tracks;
        std::vector<Streaming::Credit> credits;
    };
    const auto track = [](std::optional<std::string> composer, std::optional<std::string> soloist,
                          std::optional<std::string> conductor, std::optional<std::string> ensemble) {
        TrackCredits made;
        made.composer = std::move(composer);
        made.soloist = std::move(soloist);
        made.conductor = std::move(conductor);
        made.ensemble = std::move(ensemble);
        return made;
    };
    // People without a library artist: no link.
    const auto credit = [](std::string role, std::vector<std::string> names) {
        Streaming::Credit made{std::move(role), {}};
        for (auto& name : names) made.contributors.push_back({std::move(name), std::nullopt});
        return made;
    };
    // These four tracks name the same composer with differing ids. The first two carry none, the
    // third says 12 and the fourth 99. The link must wait for the first usable id and then keep
    // it, so Brahms ends with 12.
    TrackCredits first = track("Brahms", {}, {}, {});
    TrackCredits unknown = track("Brahms", {}, "Abbado", {});
    // An id of 0 is present but must not count, or it would block the 30 that the next track gives
    // for Abbado.
    unknown.conductorId = 0;
    TrackCredits linked = track("Brahms", {}, "Abbado", {});
    linked.composerId = 12;
    linked.conductorId = 30;
    TrackCredits later = track("Brahms", {}, {}, {});
    later.composerId = 99;
    Streaming::Credit composer = credit("tracksListColHeader_Composer", {"Brahms"});
    // A link without a service stands for an artist in the library, which is why the second member
    // is nullopt.
    composer.contributors[0].link = Streaming::CreditLink{12, std::nullopt};
    Streaming::Credit conductor = credit("tracksListColHeader_Conductor", {"Abbado"});
    conductor.contributors[0].link = Streaming::CreditLink{30, std::nullopt};
    const std::vector<Case> cases = {
        {"no track credits anyone", {track({}, {}, {}, {}), track({}, {}, {}, {})}, {}},
        {"no track at all", {}, {}},
        {"roles in their order, each name once, in the order met",
         {track("Brahms", {}, "Abbado", "Berliner Philharmoniker"), track("Schumann", "Argerich", "Abbado", {}),
          track("Brahms", "Kremer", {}, "Berliner Philharmoniker")},
         {credit("tracksListColHeader_Composer", {"Brahms", "Schumann"}),
          credit("tracksListColHeader_Soloist", {"Argerich", "Kremer"}), credit("tracksListColHeader_Conductor", {"Abbado"}),
          credit("tracksListColHeader_Ensemble", {"Berliner Philharmoniker"})}},
        {"an empty or blank name is no one", {track("", " ", {}, "Quartetto Italiano")},
         {credit("tracksListColHeader_Ensemble", {"Quartetto Italiano"})}},
        {"the first library artist a track names links the person; id 0 is none",
         {first, unknown, linked, later}, {composer, conductor}},
    };
    for (const auto& c : cases) EXPECT_EQ(albumCredits(c.tracks), c.credits) << c.behaviour;
}

TEST(SmallViewRules, ACreditsLinkOpensItsArtistOnlyWhenTheContributorHasOne)
{
    // Without a link the name is still carried for display, but the item is disabled and its id
    // stays 0.
    const Data::LinkItem none = creditLinkItem({"Nobody", std::nullopt}, "tracksListColHeader_Soloist");
    EXPECT_FALSE(none.linkEnabled);
    EXPECT_EQ(none.name, "Nobody");
    EXPECT_EQ(none.id, 0);
    const Data::LinkItem library = creditLinkItem({"Abbado", Streaming::CreditLink{30, std::nullopt}}, "tracksListColHeader_Conductor");
    EXPECT_TRUE(library.linkEnabled);
    EXPECT_FALSE(library.isAlbum);
    EXPECT_FALSE(library.isComposer);
    EXPECT_EQ(library.id, 30);
    // The link's service decides the source: none means the library, while a link naming TIDAL, as
    // tested below, makes a temporary streaming object that also carries the service.
    EXPECT_EQ(library.objectSource, Data::ObjectSource::library);
    EXPECT_TRUE(library.stringId.empty());
    const Data::LinkItem streamed = creditLinkItem({"Argerich", Streaming::CreditLink{7, Streaming::Service::TIDAL}}, "Piano");
    EXPECT_EQ(streamed.objectSource, Data::ObjectSource::streamingTemp);
    EXPECT_EQ(streamed.streamingService, Streaming::Service::TIDAL);
    // The artist page the link opens.
    const Data::NavItem page = Data::linkNavItem(library);
    EXPECT_EQ(page.viewType, Data::NavViewType::artistDetails);
    EXPECT_EQ(page.integerId, 30);
    EXPECT_FALSE(page.option) << "a conductor opens as an artist";
    // A composer opens as a composer, as a track's composer link does.
    const Data::LinkItem composer = creditLinkItem({"Brahms", Streaming::CreditLink{12, std::nullopt}},
                                                   "tracksListColHeader_Composer");
    EXPECT_TRUE(composer.isComposer);
    // The composer flag on the link item ends up as the page's option, which is how one artist
    // page type serves both readings.
    EXPECT_TRUE(Data::linkNavItem(composer).option);
}

// The first argument takes precedence: when it is true the second makes no difference, and
// otherwise the second chooses between the normal and the tertiary colour.
TEST(SmallViewRules, IndexLetterColour)
{
    EXPECT_EQ(indexLetterTextColor(true, false), IndexLetterTextColor::highlightedText);
    EXPECT_EQ(indexLetterTextColor(true, true), IndexLetterTextColor::highlightedText);
    EXPECT_EQ(indexLetterTextColor(false, true), IndexLetterTextColor::text);
    EXPECT_EQ(indexLetterTextColor(false, false), IndexLetterTextColor::tertiaryText);
}

TEST(SmallViewRules, ArtistEditorHeader)
{
    using B = ArtistEditorHeaderState::Background;
    struct Case {
        const char* behaviour;
        ArtistEditorHeaderInput input;
        B background;
        bool blur;
    };
    // The later inputs are copies of this one or of a variant of it, each changing what its case
    // is about. A change to this base therefore reaches all the cases.
    ArtistEditorHeaderInput local;
    local.editable = true;
    local.editedName = "Nina";
    ArtistEditorHeaderInput streaming = local;
    streaming.artistFromStreaming = true;
    streaming.imageAddress = "https://img/nina";
    // Clearing the address of the streaming variant turns "unchanged" into the missing picture, so
    // the address alone makes the difference.
    ArtistEditorHeaderInput streamingWithout = streaming;
    streamingWithout.imageAddress.clear();
    // The stored flag without bytes must leave the background alone. Showing the missing picture
    // here would replace it for an artist who does have one.
    ArtistEditorHeaderInput stored = local;
    stored.storedPicture = true;
    ArtistEditorHeaderInput bytes = local;
    bytes.hasPictureBytes = true;
    // This one isn't marked as coming from streaming, yet with edit kind 3 its address is enough
    // to keep the background.
    ArtistEditorHeaderInput kind3 = local;
    kind3.editKind = 3;
    kind3.imageAddress = "https://img/x";
    const std::vector<Case> cases = {
        {"a local artist without picture", local, B::missingPicture, false},
        {"a streaming artist with an address keeps its background", streaming, B::unchanged, false},
        {"a streaming artist without address", streamingWithout, B::missingPicture, false},
        {"a stored picture still loading", stored, B::unchanged, false},
        {"picture bytes", bytes, B::picture, true},
        {"edit kind 3 with an address", kind3, B::unchanged, false},
    };
    for (const Case& c : cases) {
        const auto state = artistEditorHeaderState(c.input);
        EXPECT_EQ(state.background, c.background) << c.behaviour;
        EXPECT_EQ(state.blurShown, c.blur) << c.behaviour;
    }
    // The state starts with the save button hidden and the constraint for that layout at 995.
    // Showing the buttons drops it to 1, so the two values must change together.
    auto state = artistEditorHeaderState(local);
    EXPECT_TRUE(state.saveHidden);
    EXPECT_EQ(state.noSaveConstraintPriority, 995.0f);
    EXPECT_EQ(state.headerName, "Nina");
    EXPECT_TRUE(state.pictureEditable);
    applyArtistEditorButtons(true, state);
    EXPECT_FALSE(state.saveHidden);
    EXPECT_EQ(state.noSaveConstraintPriority, 1.0f);
    ArtistEditorHeaderInput online = local;
    // This flag is separate from artistFromStreaming used above: it governs whether the picture
    // may be edited, not which background is shown.
    online.streamingArtist = true;
    state = artistEditorHeaderState(online);
    EXPECT_FALSE(state.pictureEditable);
    EXPECT_TRUE(state.pictureChangeHidden);
    // Hiding the change button doesn't disable it: the enabled flag stays true while the hidden
    // flag is set.
    EXPECT_TRUE(state.pictureChangeEnabled);
}

}  // namespace TestFile_presenters_pages_SmallViewRulesTest
