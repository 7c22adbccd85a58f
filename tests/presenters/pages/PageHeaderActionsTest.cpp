// SPDX-License-Identifier: GPL-3.0-or-later
// The header's links and actions: links in header texts read into pages or web addresses
// (scheme without regard to case, host exactly), the artist links of each header, the stored
// rating of a star count, and the presenter's actions (links, breadcrumb, booklet, play all,
// close see-all) reaching the hooks a host sets.

#include "foundation/strings/LocalizedString.h"
#include "library/artists/Artist.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/pages/PageViewSpecs.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

namespace TestFile_presenters_pages_PageHeaderActionsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Data::NavViewType;

namespace {

class PlayingList final : public ListModel {
public:
    PlayingList() : ListModel(nullptr, ListModelMode::RemoteRequest) {}
    int contentKind() const override { return 10; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return false; }
    void reload(bool) override {}
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}
    bool playFrom(std::size_t index, bool start) override
    {
        // The entry is the index, with " start" added when the flag is set: playFrom(0, false)
        // leaves "0" and playFrom(0, true) leaves "0 start". Comparing the whole vector thus
        // checks index, flag and number of calls together.
        plays.push_back(std::to_string(index) + (start ? " start" : ""));
        return true;
    }
    std::vector<std::string> plays;
};

// A page with two sections of different kinds. The play-all test supplies a list for kind 10 and
// none for kind 11, so index 0 can be played and index 1 is a real section with nothing to play.
class AlbumPage final : public StackPage {
public:
    Data::NavViewType viewType() const override { return NavViewType::albumDetails; }
    PageHeaderType headerType() const override { return PageHeaderType::album; }
    void buildSections(std::function<void()> completion) override
    {
        Data::StackSection first;
        first.kind = 10;
        Data::StackSection second;
        second.kind = 11;
        sections = {first, second};
        // Completion runs before buildSections returns, so the tests need no waiting. The sections
        // have to be assigned first, since whoever is called back may read them at once.
        completion();
    }
};

// A page that keeps what the header asked of it: favourite answers come when the test says.
class RatedPage final : public StackPage {
public:
    Data::NavViewType viewType() const override { return NavViewType::albumDetails; }
    PageHeaderType headerType() const override { return PageHeaderType::album; }
    void buildSections(std::function<void()> completion) override { completion(); }
    // Asking and answering are separate steps: the request is recorded here, while isFavorite and
    // the callback wait until the test runs answer. A second request replaces an answer that has
    // not been run.
    void setFavorite(bool favorite, std::function<void(bool)> done) override
    {
        asked.push_back(favorite);
        // The closure holds a plain pointer to the page, so the page must outlive every copy of
        // it. The callback is moved in and stays callable after setFavorite has returned.
        answer = [this, favorite, done = std::move(done)] {
            isFavorite = favorite;
            done(true);
        };
    }
    // The value is recorded even when keepsRatings is false, so a refused rating can still be told
    // from one that was never passed on.
    bool setRating(std::optional<std::int32_t> value) override
    {
        ratings.push_back(value);
        return keepsRatings;
    }
    std::vector<bool> asked;
    std::function<void()> answer;
    std::vector<std::optional<std::int32_t>> ratings;
    bool keepsRatings = true;
};

// Builds an artist with two separate ids: the one at the service and the optional artist_id.
// Header links choose between them, so the tests give them different values.
Data::Artist artist(std::optional<Streaming::Service> service, std::int64_t streamingId, std::optional<std::int64_t> id,
                    const std::string& name)
{
    Data::Artist made;
    made.service = service;
    made.streamingId = streamingId;
    made.artist_id = id;
    made.name = name;
    return made;
}

}  // namespace

TEST(PageHeaderActions, HeaderLinksLeadToPagesWebPagesOrNowhere)
{
    // One link and what parsing it should give. An empty page means that the link leads to no
    // page; then web alone is compared and the remaining fields are ignored.
    struct Case {
        std::string link;
        std::optional<NavViewType> page;
        std::optional<Streaming::Service> service;
        std::int64_t integerId;
        std::string stringId, name, rootName, otherStringId, web;
    };
    // The root name is localized, so it is looked up the same way here instead of being written
    // out as fixed text.
    const std::string library = Util::localizedString("SourceListLocalLibrary");
    // An id is kept as text and also as a number where it fits: "123" gives 123, while "x9z" and
    // the twenty-digit id, which exceeds the 64-bit range, give -1 and keep their text. A third
    // path part becomes the name after percent decoding. Albums carry "streamingTemp" or "library"
    // in otherStringId, artists leave it empty. A web address with nothing after the host's slash
    // leads nowhere.
    const std::vector<Case> cases = {
        {"albumid://qobuz/123/Kind%20of%20Blue", NavViewType::albumDetails, Streaming::Service::Qobuz, 123, "123",
         "Kind of Blue", "Qobuz", "streamingTemp", ""},
        {"albumid://library/123", NavViewType::albumDetails, std::nullopt, 123, "123", "", library, "library", ""},
        {"ARTISTID://tidal/77", NavViewType::artistDetails, Streaming::Service::TIDAL, 77, "77", "", "TIDAL", "", ""},
        // The host is compared exactly: in capitals it names no service.
        {"artistid://TIDAL/77", NavViewType::artistDetails, std::nullopt, 77, "77", "", library, "", ""},
        {"albumid://hrastreaming/x9z", NavViewType::albumDetails, Streaming::Service::HRA, -1, "x9z", "",
         "HRA-Streaming", "streamingTemp", ""},
        {"albumid://qobuz/99999999999999999999", NavViewType::albumDetails, Streaming::Service::Qobuz, -1,
         "99999999999999999999", "", "Qobuz", "streamingTemp", ""},
        {"https://example.org/", std::nullopt, std::nullopt, 0, "", "", "", "", ""},
        {"https://example.org/page", std::nullopt, std::nullopt, 0, "", "", "", "", "https://example.org/page"},
        {"file:///etc/passwd", std::nullopt, std::nullopt, 0, "", "", "", "", ""},
        {"javascript://x/alert", std::nullopt, std::nullopt, 0, "", "", "", "", ""},
        {"ab", std::nullopt, std::nullopt, 0, "", "", "", "", ""},
        {"albumid:/qobuz/1", std::nullopt, std::nullopt, 0, "", "", "", "", ""},
        // Ids reach library and service requests: only letters, digits, '_' and '-', at most 64.
        {"albumid://library/../x", std::nullopt, std::nullopt, 0, "", "", "", "", ""},
        {"albumid://qobuz/a?b", std::nullopt, std::nullopt, 0, "", "", "", "", ""},
        {"artistid://tidal/a%2Fb", std::nullopt, std::nullopt, 0, "", "", "", "", ""},
        {"albumid://qobuz/" + std::string(65, 'a'), std::nullopt, std::nullopt, 0, "", "", "", "", ""},
        {"albumid://qobuz/" + std::string(64, 'a'), NavViewType::albumDetails, Streaming::Service::Qobuz, -1,
         std::string(64, 'a'), "", "Qobuz", "streamingTemp", ""},
        {"artistid://library/ab_c-9", NavViewType::artistDetails, std::nullopt, -1, "ab_c-9", "", library, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const auto target = parseHeaderLink(c.link);
        EXPECT_EQ(target.webAddress, c.web);
        // A mismatch has to end the test here, because the lines below dereference both optionals.
        ASSERT_EQ(target.page.has_value(), c.page.has_value());
        if (!c.page) continue;
        EXPECT_EQ(target.page->viewType, *c.page);
        EXPECT_EQ(target.page->service, c.service);
        EXPECT_EQ(target.page->integerId, c.integerId);
        EXPECT_EQ(target.page->stringId, c.stringId);
        EXPECT_EQ(target.page->name, c.name);
        EXPECT_EQ(target.page->rootName, c.rootName);
        EXPECT_EQ(target.page->otherStringId, c.otherStringId);
    }
}

TEST(PageHeaderActions, ArtistLinksUseTheServiceIdExceptHraInAlbumHeaders)
{
    const std::vector<Data::Artist> artists = {
        artist(Streaming::Service::HRA, 5, std::nullopt, "Hra\r\nOnly"),
        artist(Streaming::Service::HRA, 6, 60, "Hra Local"),
        artist(Streaming::Service::Qobuz, 7, 70, "Qobuz"),
        artist(std::nullopt, 0, std::nullopt, "Nobody"),
    };
    // In an album header the HRA artists use artist_id: 60 is linked although the service id is 6,
    // and the artist without one gets 0 and no link. The Qobuz artist keeps 7, not 70. Carriage
    // return and line feed each become a space, hence the two spaces in the name.
    EXPECT_EQ(headerArtistLinks(artists, true),
              (std::vector<HeaderArtistLink>{{0, "Hra  Only", false}, {60, "Hra Local", true}, {7, "Qobuz", true},
                                             {0, "Nobody", false}}));
    // Outside album headers the same HRA artists link by service id, 5 and 6. An artist with no
    // service stays unlinked in both cases.
    EXPECT_EQ(headerArtistLinks(artists, false),
              (std::vector<HeaderArtistLink>{{5, "Hra  Only", true}, {6, "Hra Local", true}, {7, "Qobuz", true},
                                             {0, "Nobody", false}}));
    // A star is worth 20. Zero stars and counts outside 0 to 5 both give an empty rating, so a
    // caller must check the range itself to tell clearing a rating from a bad count.
    for (const auto& [stars, rating] : std::vector<std::pair<int, std::optional<std::int32_t>>>{
             {0, std::nullopt}, {1, 20}, {3, 60}, {5, 100}, {6, std::nullopt}, {-1, std::nullopt}})
        EXPECT_EQ(ratingOfStars(stars), rating) << stars;
}

// The rating controls' levels and back: clamped both ways (a level of 7 stores 100, not 140).
TEST(PageHeaderActions, RatingLevelsAndTheirStoredRatings)
{
    // The level is the rating divided by 20 and rounded down, then held within 0 to 5: 99 gives 4,
    // and 140 would give 7 but becomes 5.
    for (const auto& [rating, level] : std::vector<std::pair<std::int64_t, int>>{
             {0, 0}, {19, 0}, {20, 1}, {99, 4}, {100, 5}, {140, 5}, {250, 5}, {-5, 0}, {INT64_MIN, 0}})
        EXPECT_EQ(ratingLevel(rating), level) << rating;
    EXPECT_EQ(ratingLevel(std::nullopt), std::nullopt);
    // Level 0 stores 0 here, unlike zero stars, which store no rating. INT64_MAX must be clamped
    // before it is multiplied by 20, or the product would overflow.
    for (const auto& [level, rating] : std::vector<std::pair<std::int64_t, std::int32_t>>{
             {0, 0}, {3, 60}, {5, 100}, {7, 100}, {-1, 0}, {INT64_MAX, 100}})
        EXPECT_EQ(ratingOfLevel(level), rating) << level;
    EXPECT_EQ(ratingOfLevel(std::nullopt), std::nullopt);
    // A control's text value goes through its leading integer.
    EXPECT_EQ(ratingLevelOfText(" 80 stars"), 4);
    EXPECT_EQ(ratingOfLevelText("3"), 60);
    // Digits beyond the 64-bit range still count as a very large level and end at 100; they are
    // not treated as missing text.
    EXPECT_EQ(ratingOfLevelText("99999999999999999999"), 100);
    // Text without a leading integer must throw, and the message is checked too, which is why the
    // exception is caught by hand. The failure line reports a call that returns normally.
    try {
        ratingLevelOfText("many");
        ADD_FAILURE() << "no integer, no level";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Value (many) does not respond to -intValue.");
    }
}

TEST(PageHeaderActions, ThePresentersActionsReachTheHostsHooks)
{
    auto page = std::make_shared<AlbumPage>();
    auto list = std::make_shared<PlayingList>();
    // The list factory answers for kind 10 and returns null for kind 11, which leaves the second
    // section without a list.
    auto presenter = std::make_shared<MainStackPresenter>(
        NavViewType::albumDetails, page,
        [list](const Data::StackSection& section) -> std::shared_ptr<ListModel> { return section.kind == 10 ? list : nullptr; },
        nullptr);
    // The hooks below write into these locals by reference, so they may be called only while this
    // test body is running.
    std::vector<Data::NavItem> pages;
    std::vector<std::uint64_t> backs;
    std::vector<std::string> web;
    int shuffles = 0;
    presenter->navigate = [&pages](const Data::NavItem& item) { pages.push_back(item); };
    presenter->navigateBack = [&backs](std::uint64_t steps) { backs.push_back(steps); };
    presenter->openInBrowser = [&web](const std::string& address) { web.push_back(address); };
    presenter->shuffleOn = [&shuffles] { ++shuffles; };
    presenter->clearStacks(true);

    presenter->hyperLinkClicked("artistid://qobuz/5");
    presenter->hyperLinkClicked("http://example.org/x");
    // This scheme is neither a page link nor a web address, so neither hook may be called; the
    // counts checked below would show an extra entry.
    presenter->hyperLinkClicked("mailto://x/y");
    presenter->breadcrumbLinkClicked(2);
    // Without a booklet path this must open nothing. The second call, made once the path is set,
    // adds the single pdfViewer page.
    presenter->openBooklet();
    page->bookletPath = "/music/booklet.pdf";
    presenter->openBooklet();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].viewType, NavViewType::artistDetails);
    EXPECT_EQ(pages[1].viewType, NavViewType::pdfViewer);
    EXPECT_EQ(pages[1].stringId, "/music/booklet.pdf");
    EXPECT_EQ(web, std::vector<std::string>{"http://example.org/x"});
    EXPECT_EQ(backs, std::vector<std::uint64_t>{2});

    // Play all: only a section of the page that has a list.
    EXPECT_FALSE(presenter->playAllItems(false));
    // Index 1 exists but has no list, and index 7 lies beyond the two sections. Both are refused,
    // as is the unset index before them.
    page->playAllItem = 1;
    EXPECT_FALSE(presenter->playAllItems(false));
    page->playAllItem = 7;
    EXPECT_FALSE(presenter->playAllItems(false));
    page->playAllItem = 0;
    EXPECT_TRUE(presenter->playAllItems(true));
    // The true passed to playAllItems shows up as one shuffleOn call, not as the start flag: the
    // entry is "0", without " start". The refused attempts left no entries.
    EXPECT_EQ(list->plays, std::vector<std::string>{"0"});
    EXPECT_EQ(shuffles, 1);

    // Close see-all collapses the expanded section and stores index 0.
    presenter->seeAllOfItem(1);
    EXPECT_TRUE(presenter->hasExpandedSection);
    presenter->closeSeeAll();
    EXPECT_FALSE(presenter->hasExpandedSection);
    EXPECT_EQ(presenter->expandedSectionIndex, 0u);
    // Closing again with nothing expanded must simply return.
    presenter->closeSeeAll();
}

}  // namespace TestFile_presenters_pages_PageHeaderActionsTest

namespace TestFile_presenters_pages_PageHeaderActionsTest {

TEST(PageHeaderActions, TheFavouriteButtonAsksForTheOtherStateAndTheStarsForTheirRating)
{
    auto page = std::make_shared<RatedPage>();
    auto presenter = std::make_shared<MainStackPresenter>(NavViewType::albumDetails, page, nullptr, nullptr);
    presenter->favoriteStack();
    ASSERT_EQ(page->asked, std::vector<bool>{true});
    // The answer may come after the presenter went: nothing is touched then.
    page->answer();
    // The first answer has set isFavorite to true, so this press asks for false. Without running
    // that answer, the state to reverse would still be the old one.
    presenter->favoriteStack();
    EXPECT_EQ(page->asked, (std::vector<bool>{true, false}));
    const auto answer = page->answer;
    // The presenter goes while a request is open, and its callback then runs anyway. The test
    // still holds the page, so the page's own change to false goes through.
    presenter.reset();
    answer();
    EXPECT_FALSE(page->isFavorite);

    auto rated = std::make_shared<RatedPage>();
    presenter = std::make_shared<MainStackPresenter>(NavViewType::albumDetails, rated, nullptr, nullptr);
    // Level 0 is a valid request that passes an empty rating to clear it, while 6 and -1 are
    // refused before the page is called. In between, the level times 20 is passed, so 4 gives 80.
    const struct {
        int level;
        bool asked;
        std::optional<std::int32_t> stored;
    } cases[] = {{0, true, std::nullopt}, {1, true, 20}, {4, true, 80}, {5, true, 100}, {6, false, {}}, {-1, false, {}}};
    for (const auto& c : cases) {
        // Emptied for each case, so that the comparison sees just the call made by this level.
        rated->ratings.clear();
        EXPECT_EQ(presenter->setRating(c.level), c.asked) << c.level;
        if (c.asked) EXPECT_EQ(rated->ratings, std::vector<std::optional<std::int32_t>>{c.stored}) << c.level;
        else EXPECT_TRUE(rated->ratings.empty()) << c.level;
    }
    // Level 3 is in range, so the false result here comes from the page's own refusal, which the
    // presenter hands back.
    rated->keepsRatings = false;
    EXPECT_FALSE(presenter->setRating(3));
}

}  // namespace TestFile_presenters_pages_PageHeaderActionsTest
