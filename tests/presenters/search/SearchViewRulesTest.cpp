// SPDX-License-Identifier: GPL-3.0-or-later
// What the search view shows: a result cell's decorations, logo and badge; the order of the
// result blocks; the selection of a suggestions list under the keys and the mouse.

#include "foundation/records/SuggestionItem.h"
#include "presenters/search/SearchViewRules.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace TestFile_presenters_search_SearchViewRulesTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Data::ObjectSource;
using Data::SearchResultType;
using Streaming::Service;

// Builds one result per case and compares every field of the cell. The result's type alone settles
// the subtitle, its service or source the logo, its quality flags the badge, and the top row
// affects only the decoration.
TEST(SearchResultCell, DecorationSubtitleLogoAndBadgeFollowTheResult)
{
    struct Case {
        const char* behaviour;
        SearchResultType type;
        ObjectSource source;
        std::optional<Service> service;
        bool mqa;
        bool hires;
        bool inTopRow;
        bool subtitleShown;
        SearchResultLogo logo;
        SearchResultBadge badge;
    };
    using L = SearchResultLogo;
    using B = SearchResultBadge;
    // A service, when present, decides the logo before the source is looked at, so a library track
    // with Qobuz set shows the service's logo. A catalogue source with no service has no icon to
    // fall back on and shows none.
    const Case cases[] = {
        {"a library track outside the top row", SearchResultType::track, ObjectSource::library, std::nullopt, false,
         false, false, true, L::libraryFile, B::none},
        {"a catalogue album in the top row", SearchResultType::album, ObjectSource::streamingTemp, Service::TIDAL,
         false, true, true, true, L::service, B::hiRes},
        {"MQA wins over hi-res", SearchResultType::track, ObjectSource::streamingTemp, Service::Qobuz, true, true,
         false, true, L::service, B::mqa},
        {"an artist has no subtitle", SearchResultType::artist, ObjectSource::library, std::nullopt, false, false,
         true, false, L::libraryFile, B::none},
        {"a playlist has no subtitle", SearchResultType::playlist, ObjectSource::streamingTemp, Service::HRA, false,
         false, false, false, L::service, B::none},
        {"a file outside the library", SearchResultType::track, ObjectSource::fileTemp, std::nullopt, false, false,
         false, true, L::temporaryFile, B::none},
        {"a radio", SearchResultType::track, ObjectSource::radio, std::nullopt, false, false, false, true, L::radios,
         B::none},
        {"a podcast", SearchResultType::album, ObjectSource::podcast, std::nullopt, false, false, false, true,
         L::podcasts, B::none},
        {"a catalogue item without its service shows no logo", SearchResultType::track, ObjectSource::streamingTemp,
         std::nullopt, false, false, false, true, L::none, B::none},
        {"a service's logo wins over the source's icon", SearchResultType::track, ObjectSource::library,
         Service::Qobuz, false, false, false, true, L::service, B::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Data::SearchResultItem result;
        result.type = c.type;
        result.objectSource = c.source;
        result.streamingService = c.service;
        result.isMqa = c.mqa;
        result.isHires = c.hires;
        const auto shown = cellDisplay(result, c.inTopRow);
        EXPECT_EQ(shown.topResultDecoration, c.inTopRow);
        EXPECT_EQ(shown.subtitleShown, c.subtitleShown);
        EXPECT_EQ(shown.logo, c.logo);
        // The service is passed on only together with the service logo; for the other logos it
        // must be empty, so a view cannot draw a stale one.
        EXPECT_EQ(shown.logoService, c.logo == L::service ? c.service : std::nullopt);
        // There is room for one badge: with both flags set the result is mqa, and hiRes appears
        // only when the MQA flag is off.
        EXPECT_EQ(shown.badge, c.badge);
    }
}

// The function asks for a count per category and returns those to show, in its own fixed order.
// The map keeps its keys sorted, so the order in which a case writes its counts has no influence
// on the answer.
TEST(SearchResultBlocks, NonEmptyCategoriesInDisplayOrderWithAlbumsFirst)
{
    using C = SearchResultCategory;
    struct Case {
        const char* behaviour;
        std::map<C, std::size_t> counts;
        std::vector<C> expected;
    };
    // History and top results are left out even with counts of 4 and 2, so a count above zero is
    // needed but not sufficient for a block.
    const Case cases[] = {
        {"albums come before tracks", {{C::tracks, 3}, {C::albums, 1}}, {C::albums, C::tracks}},
        {"no results, no blocks", {}, {}},
        {"every category",
         {{C::podcasts, 1}, {C::radios, 1}, {C::playlists, 1}, {C::composers, 1}, {C::artists, 1}, {C::albums, 1},
          {C::tracks, 1}},
         {C::albums, C::tracks, C::artists, C::composers, C::playlists, C::radios, C::podcasts}},
        {"empty categories leave gaps out", {{C::artists, 0}, {C::radios, 2}, {C::tracks, 0}}, {C::radios}},
        {"history and top results are no blocks", {{C::history, 4}, {C::topResults, 2}, {C::composers, 1}},
         {C::composers}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // A category absent from the map counts as zero, the same as one listed with 0. Using
        // find() also leaves the const map untouched, where the index operator would not compile.
        const auto active = activeSearchCategories([&](C category) {
            const auto found = c.counts.find(category);
            return found == c.counts.end() ? std::size_t{0} : found->second;
        });
        EXPECT_EQ(active, c.expected);
    }
}

// Plays short scripts of steps against one selection and records the highlight after each, so a
// case checks the whole path and not just where it ends.
TEST(SuggestionSelection, KeysAndMouseMoveTheHighlightAndSayWhenToTellTheTarget)
{
    // Steps: "u" up, "d" down, "e<n>" mouse entered row n, "x" mouse left, "s<n>" set index.
    // Each answer is the highlighted row ("-" for none) and "!" when the target is told.
    struct Case {
        const char* behaviour;
        std::size_t rows;
        std::vector<std::string> steps;
        std::vector<std::string> expected;
    };
    // The target is told only when the highlight really changes through a key or the mouse. With
    // three rows, a fourth "d" stays on row 2 and gives "2" without the mark. Entering row 7 of
    // two clears the highlight and tells the target, while setting index 5 changes nothing.
    const Case cases[] = {
        {"no rows: down does nothing", 0, {"d", "u"}, {"-", "-"}},
        {"down selects the first row, then the next", 3, {"d", "d", "d", "d"}, {"0!", "1!", "2!", "2"}},
        {"up without a selection does nothing, up on the first row keeps it", 3, {"u", "d", "u"}, {"-", "0!", "0"}},
        {"up moves back", 3, {"s2", "u", "u", "u"}, {"2", "1!", "0!", "0"}},
        {"leaving the rows clears the selection and tells the target", 2, {"e1", "x", "u"}, {"1!", "-!", "-"}},
        {"an index past the rows is ignored by set and clears on enter", 2, {"s1", "s5", "e7"}, {"1", "1", "-!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        SuggestionSelection selection;
        // An index is set before any rows are laid out, so the assertion after reset() checks that
        // a new layout begins with no highlight.
        selection.setSelectedIndex(0);
        selection.reset(c.rows);
        ASSERT_FALSE(selection.selected());
        std::vector<std::string> answers;
        for (const auto& step : c.steps) {
            // Starts as false for each step, and setting an index never changes it, so "s" steps
            // are recorded without the mark even when the highlight moves.
            bool told = false;
            // Digits after the letter are the row, so "e7" gives 7. The one-letter steps get 0,
            // which they do not use.
            const std::size_t row = step.size() > 1 ? std::stoul(step.substr(1)) : 0;
            switch (step[0]) {
            case 'u': told = selection.moveUp(); break;
            case 'd': told = selection.moveDown(); break;
            case 'e': told = selection.mouseEntered(row); break;
            case 'x': told = selection.mouseExited(); break;
            case 's': selection.setSelectedIndex(row); break;
            }
            const auto selected = selection.selected();
            answers.push_back((selected ? std::to_string(*selected) : "-") + (told ? "!" : ""));
        }
        EXPECT_EQ(answers, c.expected);
    }
}

// The selection holds a row index, not an item, so the list is passed in on each lookup and must
// be the one the rows were laid out from.
TEST(SuggestionSelection, TheSelectedItemIsACopyOfItsRowAndNoneAfterALayout)
{
    std::vector<Controller::Editor::SuggestionItem> items(2);
    items[0].name = "Abbey Road";
    items[1].name = "Revolver";
    SuggestionSelection selection;
    selection.reset(items.size());
    EXPECT_FALSE(selection.selectedItem(items));
    // The first move goes from no selection to row 0 and the second to row 1, which is Revolver.
    selection.moveDown();
    selection.moveDown();
    auto chosen = selection.selectedItem(items);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "Revolver");
    // Changing the returned item must leave the list alone, so a caller may keep or edit its
    // choice freely.
    chosen->name = "changed";
    EXPECT_EQ(items[1].name, "Revolver");
    // The rows were laid out again from a shorter list: the old row is gone.
    items.pop_back();
    // One row is left, so the old index 1 would lie past the end. reset() has to follow each
    // change of the list, and it drops the highlight instead of moving it to a remaining row.
    selection.reset(items.size());
    EXPECT_FALSE(selection.selectedItem(items));
}

}  // namespace TestFile_presenters_search_SearchViewRulesTest
