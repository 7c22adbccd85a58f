// SPDX-License-Identifier: GPL-3.0-or-later
// The pages' "more" menu over small playlists-panel trees: which playlists are offered and in
// which order, what each entry does with the list it acts on (also once the tree it was built
// from is gone), and which list that is on the page presenter shown.

#include "presenters/pages/PageMoreMenu.h"

#include "controller/lists/ItemlessListModel.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/playlists/PlaylistsPanelPresenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TestFile_presenters_pages_PageMoreMenuTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Data::PlaylistType;
using Playlists::PlaylistTreeNode;
using Streaming::Service;

namespace {

// Writes down every operation a menu entry asks of it.
class RecordingList final : public ItemlessListModel {
public:
    // The explicit kind lets one test build lists of two different kinds, 38 and 10; tests that
    // only look at the recorded calls take the default.
    explicit RecordingList(int kind = 38) : ItemlessListModel(nullptr, ListModelMode::RemoteRequest), m_kind(kind) {}
    int contentKind() const override { return m_kind; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return false; }
    void reload(bool) override {}
    void writePageJson(std::size_t, std::size_t, PageReply, bool) override {}
    bool playNext(const std::vector<std::size_t>& rows) override { return note("next", rows); }
    bool addToPlayQueue(const std::vector<std::size_t>& rows) override { return note("queue", rows); }
    bool addToPlaylist(std::int64_t id, const std::vector<std::size_t>& rows) override
    {
        // The target id becomes part of the text, so one comparison of string lists checks both
        // the order of the calls and the playlist each was aimed at: id 4 for the whole list gives
        // "playlist 4".
        return note("playlist " + std::to_string(id), rows);
    }
    bool addToStreamingPlaylist(Service service, const std::string& id, const std::vector<std::size_t>& rows) override
    {
        // The service is written as its enum number, which is why an entry for the Qobuz playlist
        // x1 is expected as "streaming 0 x1".
        return note("streaming " + std::to_string(static_cast<int>(service)) + " " + id, rows);
    }

    std::vector<std::string> calls;

private:
    bool note(std::string call, const std::vector<std::size_t>& rows)
    {
        // An empty row list stands for the whole list.
        if (!rows.empty()) call += " (rows)";
        calls.push_back(std::move(call));
        // Every operation reports success, so a menu entry never meets a refusal here.
        return true;
    }
    int m_kind;
};

PlaylistTreeNode row(PlaylistType type, std::string name, std::int64_t id, std::vector<PlaylistTreeNode> children = {})
{
    PlaylistTreeNode node;
    // The braces take the library id, the streaming id, the service, the streaming flag and the
    // iTunes flag. With both flags false the service is a mere filler.
    node.ref = PlaylistRef{id, "", Service::Qobuz, false, false};
    node.name = std::move(name);
    node.type = type;
    node.children = std::move(children);
    return node;
}

PlaylistTreeNode serviceRow(Service service, PlaylistType type, std::string name, std::string id = "")
{
    PlaylistTreeNode node;
    node.ref = makeStreamingPlaylistRef(service, id);
    node.name = std::move(name);
    node.type = type;
    return node;
}

PlaylistTreeNode serviceGroup(Service service, std::vector<PlaylistTreeNode> children)
{
    auto node = serviceRow(service, PlaylistType::sourceGroup, std::string(Streaming::serviceDisplayName(service)));
    node.children = std::move(children);
    return node;
}

// The library group: A, B, folder F holding C, folder G holding only a smart playlist, folder
// H holding only A's twin D; then the iTunes root, Qobuz with X, Y and a shared one, TIDAL with Z.
std::vector<PlaylistTreeNode> panelTree()
{
    auto itunes = row(PlaylistType::iTunesRoot, "Music", -1, {row(PlaylistType::normal, "I", 90)});
    // row() leaves the iTunes flag false, so it is raised by hand before the node is copied into
    // the tree.
    itunes.ref.isItunes = true;
    // The order of the roots is relied on elsewhere: the cases pick tree[1] for iTunes, tree[2]
    // for Qobuz and tree[3] for TIDAL, and children[2] of the first root is folder F.
    return {row(PlaylistType::sourceGroup, "My Playlists", -1,
                {row(PlaylistType::normal, "A", 1), row(PlaylistType::normal, "B", 2),
                 row(PlaylistType::folder, "F", 3, {row(PlaylistType::normal, "C", 4)}),
                 row(PlaylistType::folder, "G", 5, {row(PlaylistType::smart, "S", 6)}),
                 row(PlaylistType::folder, "H", 7, {row(PlaylistType::normal, "D", 8)})}),
            itunes,
            serviceGroup(Service::Qobuz, {serviceRow(Service::Qobuz, PlaylistType::streamingNormal, "X", "x1"),
                                          serviceRow(Service::Qobuz, PlaylistType::streamingNormal, "Y", "y1"),
                                          serviceRow(Service::Qobuz, PlaylistType::streamingShared, "Shared", "s1")}),
            serviceGroup(Service::TIDAL, {serviceRow(Service::TIDAL, PlaylistType::streamingNormal, "Z", "z1")})};
}

// The menu as text: titles, submenus in braces, "*" for an entry with an action.
std::string shape(const std::vector<MenuItem>& items)
{
    // B followed by a folder F holding C comes out as "B* F{C*}": the blank is put before each
    // item but the first of its level, and a folder without an action has no star.
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += ' ';
        out += item.title;
        if (item.action) out += '*';
        if (!item.children.empty()) out += "{" + shape(item.children) + "}";
    }
    return out;
}

// Every action in menu order, depth first.
void collectActions(const std::vector<MenuItem>& items, std::vector<std::function<void()>>& actions)
{
    for (const auto& item : items) {
        // The action is copied out, so it can be run after the menu it came from is destroyed. An
        // item's own action goes in before those of its children.
        if (item.action) actions.push_back(item.action);
        collectActions(item.children, actions);
    }
}

class StaticPage final : public StackPage {
public:
    Data::NavViewType viewType() const override { return Data::NavViewType::playlistDetails; }
    PageHeaderType headerType() const override { return PageHeaderType::playlist; }
    void buildSections(std::function<void()> completion) override
    {
        // Three sections, the middle one marked with kind 7 so that the test's list maker can
        // answer null for it. The completion runs inside this call, so no queue has to be emptied.
        sections.assign(3, Data::StackSection{});
        sections[1].kind = 7;
        completion();
    }
};

}  // namespace

TEST(PageMoreMenu, OffersThePanelsPlaylistsLeavingOutTheSelectionAndEmptyFolders)
{
    const auto next = Util::localizedString("MoreMenuPlayNext");
    const auto queue = Util::localizedString("MoreMenuAddToPlayQueue");
    const auto add = Util::localizedString("MoreMenuAddToPlaylist");
    // The maker ignores the operation and returns an empty lambda, which is still a callable
    // action: the text shows a star wherever the menu asked for one.
    const SectionActionMaker maker = [](SectionOperation) { return [] {}; };
    const auto tree = panelTree();
    const auto local = [](std::int64_t id) { return PlaylistRef{id, "", Service::Qobuz, false, false}; };
    struct Case {
        const char* name;
        std::vector<PlaylistTreeNode> roots;
        std::optional<PlaylistRef> selection;
        std::optional<Service> service;
        std::string menu;
    };
    // In the second case the selection is D, the sole child of H, so H would be empty and goes
    // with it. G holds only a smart playlist, is empty for this menu in each case and never
    // appears.
    const std::vector<Case> cases = {
        {"a library page, A shown", tree, local(1), std::nullopt,
         next + "* " + queue + "* " + add + "{B* F{C*} H{D*}}"},
        {"a folder holding only the shown playlist goes", tree, local(8), std::nullopt,
         next + "* " + queue + "* " + add + "{A* B* F{C*}}"},
        {"a Qobuz page, Y shown", tree, makeStreamingPlaylistRef(Service::Qobuz, "y1"), Service::Qobuz,
         next + "* " + queue + "* " + add + "{A* B* F{C*} H{D*} Qobuz{X*}}"},
        {"a selection of another service skips nothing", tree, makeStreamingPlaylistRef(Service::TIDAL, "x1"),
         Service::Qobuz, next + "* " + queue + "* " + add + "{A* B* F{C*} H{D*} Qobuz{X* Y*}}"},
        {"a service without a group in the panel", tree, std::nullopt, Service::HRA,
         next + "* " + queue + "* " + add + "{A* B* F{C*} H{D*}}"},
        {"no library group: the service alone", {tree[2]}, std::nullopt, Service::Qobuz,
         next + "* " + queue + "* " + add + "{Qobuz{X* Y*}}"},
        {"nothing to add to", {tree[1], tree[3]}, std::nullopt, Service::Qobuz, next + "* " + queue + "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shape(pageMoreMenu(&c.roots, c.selection, c.service, maker)), c.menu);
    }
    // Without a panel only the two play entries.
    EXPECT_EQ(shape(pageMoreMenu(nullptr, std::nullopt, Service::Qobuz, maker)), next + "* " + queue + "*");
    // A folder given: its own rows only.
    EXPECT_EQ(shape(addToPlaylistSubmenu(tree, std::nullopt, &tree[0].children[2], maker)), "C*");
}

TEST(PageMoreMenu, EachEntryKeepsWhatItDoesAfterTheTreeAndTheMakerAreGone)
{
    // Shared, because each action made below holds the list for itself.
    auto list = std::make_shared<RecordingList>();
    std::vector<std::function<void()>> actions;
    {
        // Tree and maker live on the heap and die with this block. An entry that kept a reference
        // into either would read freed memory when it is run afterwards.
        auto tree = std::make_unique<std::vector<PlaylistTreeNode>>(panelTree());
        auto maker = std::make_unique<SectionActionMaker>([list](SectionOperation operation) {
            return [list, operation] { operation(*list); };
        });
        // The selection is B, id 2, and the service Qobuz: hence neither "playlist 2" nor TIDAL's
        // z1 is among the expected calls.
        const auto menu = pageMoreMenu(tree.get(), PlaylistRef{2, "", Service::Qobuz, false, false}, Service::Qobuz,
                                       *maker);
        collectActions(menu, actions);
    }
    for (const auto& action : actions) action();
    EXPECT_EQ(list->calls, (std::vector<std::string>{"next", "queue", "playlist 1", "playlist 4", "playlist 8",
                                                     "streaming 0 x1", "streaming 0 y1"}));
}

TEST(PageMoreMenu, EntriesActOnTheActiveSectionOfAShownPageOfTheirKindOnly)
{
    auto first = std::make_shared<RecordingList>(38);
    auto third = std::make_shared<RecordingList>(10);
    auto page = std::make_shared<StaticPage>();
    // Counts the lists handed out: the first request gets `first`, a later one `third`. The
    // section of kind 7 returns before the count moves.
    int made = 0;
    const auto presenter = std::make_shared<MainStackPresenter>(
        Data::NavViewType::playlistDetails, page,
        [&](const Data::StackSection& section) -> std::shared_ptr<ListModel> {
            // The second section has no list; the third is entry 2 all the same.
            if (section.kind == 7) return nullptr;
            return made++ == 0 ? first : third;
        },
        nullptr);
    // After this call the presenter holds the page's sections; the assertion guards the index
    // checks that follow.
    presenter->clearStacks(true);
    ASSERT_EQ(presenter->sections().size(), 3u);

    const auto kind = Data::NavViewType::playlistDetails;
    EXPECT_EQ(activeSectionList(presenter.get(), kind), nullptr) << "no active section yet";
    // playAllItem is an index into the sections, not into the lists: 0 finds the first list, 1 the
    // section without one, 2 the third section's list, and 3 lies past the end and gives null.
    page->playAllItem = 0;
    EXPECT_EQ(activeSectionList(presenter.get(), kind), first);
    // The same page, asked for under another kind, yields nothing although its active section has
    // a list.
    EXPECT_EQ(activeSectionList(presenter.get(), Data::NavViewType::artistDetails), nullptr);
    page->playAllItem = 1;
    EXPECT_EQ(activeSectionList(presenter.get(), kind), nullptr) << "a section without a list";
    page->playAllItem = 2;
    EXPECT_EQ(activeSectionList(presenter.get(), kind), third);
    page->playAllItem = 3;
    EXPECT_EQ(activeSectionList(presenter.get(), kind), nullptr);
    EXPECT_EQ(activeSectionList(nullptr, kind), nullptr);

    // Without an application showing pages an entry does nothing, and once its page is gone too.
    auto action = activeSectionAction(page, kind, [](ListModel& list) { list.playNext({}); });
    action();
    // Index 0 has a recording list behind it, so an action that did reach the page would leave
    // "next" in its calls.
    page->playAllItem = 0;
    action();
    EXPECT_TRUE(first->calls.empty());
}

TEST(PageMoreMenu, PlaylistIdentityComparesTheIdsOfOneKindOfPlaylist)
{
    const PlaylistRef local{4, "", Service::Qobuz, false, false};
    // Two library playlists are the same when their library ids agree; the differing text id and
    // service are ignored.
    EXPECT_TRUE(samePlaylistIdentity(local, PlaylistRef{4, "ignored", Service::TIDAL, false, false}));
    EXPECT_FALSE(samePlaylistIdentity(local, PlaylistRef{5, "", Service::Qobuz, false, false}));
    // Equal ids, but one is an iTunes playlist: the kinds differ, so the identities do.
    EXPECT_FALSE(samePlaylistIdentity(local, PlaylistRef{4, "", Service::Qobuz, false, true}));
    const auto streaming = makeStreamingPlaylistRef(Service::TIDAL, "4");
    // For streaming playlists the service and the text id decide, and the library id of -7 plays
    // no part.
    EXPECT_TRUE(samePlaylistIdentity(streaming, PlaylistRef{-7, "4", Service::TIDAL, true, false}));
    EXPECT_FALSE(samePlaylistIdentity(streaming, makeStreamingPlaylistRef(Service::Qobuz, "4")));
    // Text id and service agree, yet the streaming flag is off on one side, so this is a library
    // playlist and a different one.
    EXPECT_FALSE(samePlaylistIdentity(streaming, PlaylistRef{4, "4", Service::TIDAL, false, false}));
}

}  // namespace TestFile_presenters_pages_PageMoreMenuTest
