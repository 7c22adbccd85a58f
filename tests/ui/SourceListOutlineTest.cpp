// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar outline under Qt's offscreen platform, over a real sidebar presenter: the row
// heights and the selected row as pure rules, clicks that open pages without leaving a native
// selection, the disclosure and the search-source toggles, where dragged tracks may drop (with
// the sections in the user's order), what a dragged shortcut carries, and the drop tint and
// dragged-row mark that must not outlive a drag.

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/lists/Pasteboard.h"
#include "foundation/records/JsonTypes.h"
#include "presenters/lists/DragPasteboard.h"
#include "presenters/lists/GlobalSearchModel.h"
#include "presenters/sidebar/SourceListPresenter.h"
#include "presenters/theme/Palette.h"
#include "tests/controller/RecordingPopupDisplay.h"
#include "tests/support/OffscreenWidgets.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/kit/Look.h"
#include "ui/kit/MimePasteboard.h"
#include "ui/pages/PageView.h"
#include "ui/sidebar/SourceListOutline.h"
#include "ui/sidebar/SourceListRows.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace TestFile_ui_SourceListOutlineTest {

using namespace Corvelane;
using namespace Corvelane::Controller;
using Data::NavViewType;
using Data::SourceListItem;
using Data::SourceListKind;
using Data::SourceListSpecialType;
using Ui::SourceListOutline;
using Ui::SourceListRowRef;

namespace {

SourceListItem entry(const std::string& name, NavViewType page = NavViewType::albumsList, std::int64_t id = -1)
{
    SourceListItem item;
    item.displayName = name;
    item.navItem.name = name;
    item.navItem.viewType = page;
    item.navItem.integerId = id;
    return item;
}

SourceListItem section(SourceListKind kind, std::vector<SourceListItem> children, bool expanded = true)
{
    SourceListItem item;
    item.displayName = std::string(Data::sourceListKindName(kind));
    item.type = kind;
    item.expanded = expanded;
    item.children = std::move(children);
    return item;
}

std::vector<double> childHeights(const Ui::SourceListRows& rows, std::size_t root)
{
    std::vector<double> heights;
    for (const auto& child : rows.items.at(root).children) heights.push_back(child.cellHeight);
    return heights;
}

std::string tracksText()
{
    return R"([{"objectSourceIntId":0,"type":1,"track_id":1,"totalTime":60}])";
}

// A sidebar as the program starts it (My Music, Local Library, Radios, Podcasts), with a
// shortcut and a signed-in streaming service, and the outline attached to it.
struct Sidebar {
    Testing::RecordingPopupDisplay* display = new Testing::RecordingPopupDisplay;
    std::shared_ptr<AppController> app = AppController::create(std::unique_ptr<PopupDisplay>(display), nullptr);
    std::shared_ptr<SourceListPresenter> presenter;
    std::vector<Data::NavItem> opened;
    std::unique_ptr<SourceListOutline> outline;

    Sidebar()
    {
        Testing::ensureOffscreenApplication();
        app->services = std::make_unique<Services>();
        presenter = SourceListPresenter::create(*app, [] { return nullptr; });
        presenter->setShortcutTargets({});
        app->services->sourceList = presenter;
        presenter->setUp();
        app->addRadioAndPodcastSections();
        SourceListItem qobuz = section(SourceListKind::streaming, {entry("Discover", NavViewType::streamingBrowse)});
        qobuz.displayName = "QOBUZ";
        qobuz.service = Streaming::Service::Qobuz;
        presenter->entries.push_back(qobuz);
        presenter->addPlaylistShortcut(entry("Evening", NavViewType::playlistDetails, 7));
        outline = std::make_unique<SourceListOutline>([this](const Data::NavItem& item) { opened.push_back(item); });
        outline->resize(260, 900);
        outline->show();
        presenter->attachView(std::shared_ptr<SourceListView>(outline.get(), [](SourceListView*) {}));
    }
    ~Sidebar()
    {
        outline.reset();
        app->services.reset();
        presenter.reset();
    }
    std::size_t root(SourceListKind kind) const { return *indexOfTopLevelKind(presenter->entries, kind); }
    SourceListRowRef child(SourceListKind kind, NavViewType page) const
    {
        const auto at = root(kind);
        const auto& children = presenter->entries[at].children;
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i].navItem.viewType == page) return {at, i};
        ADD_FAILURE() << "no entry";
        return {};
    }
    SourceListRowRef shortcutRow() const
    {
        const auto at = root(SourceListKind::myMusic);
        const auto& children = presenter->entries[at].children;
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i].specialType == SourceListSpecialType::playlistShortcut) return {at, i};
        ADD_FAILURE() << "no shortcut";
        return {};
    }
    void click(const SourceListRowRef& row, SourceListOutline::Part part = SourceListOutline::Part::title)
    {
        const QRect rect = outline->partRect(row, part);
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // A drag of `data` moved over the row, then dropped there or left; answers whether the
    // move was accepted.
    bool dragOver(const SourceListRowRef& row, const QMimeData& data)
    {
        const QPoint at = outline->rowRect(row).center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(outline->viewport(), &enter);
        if (!enter.isAccepted()) return false;
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(outline->viewport(), &move);
        return move.isAccepted();
    }
    bool drop(const SourceListRowRef& row, const QMimeData& data)
    {
        QDropEvent event(QPointF(outline->rowRect(row).center()), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(outline->viewport(), &event);
        return event.isAccepted();
    }
    void leave()
    {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(outline->viewport(), &event);
    }
};

std::unique_ptr<QMimeData> tracksData(const std::string& text)
{
    auto data = std::make_unique<QMimeData>();
    data->setData(Controller::kDraggedTracksType, QByteArray::fromStdString(text));
    return data;
}

}  // namespace

// --- pure rules -------------------------------------------------------------------------------

TEST(SourceListRows, HeightsFollowEachEntrysKindAndPlace)
{
    using S = SourceListSpecialType;
    struct Case {
        const char* behaviour;
        std::vector<S> children;
        std::vector<double> heights;
    };
    const std::vector<Case> cases = {
        {"a plain entry then three shortcuts: only the first shortcut is spaced", {S::none, S::playlistShortcut,
                                                                                   S::playlistShortcut, S::playlistShortcut},
         {30, 24, 18, 18}},
        {"two plain entries then two shortcuts", {S::none, S::none, S::playlistShortcut, S::playlistShortcut},
         {30, 24, 24, 18}},
        {"a first shortcut takes the first entry's 12, the next still its 6", {S::playlistShortcut, S::playlistShortcut},
         {30, 24}},
        {"newly created playlists count as shortcuts", {S::none, S::newlyCreatedPlaylist, S::newlyCreatedPlaylist},
         {30, 24, 18}},
    };
    for (const auto& c : cases) {
        SourceListItem parent = section(SourceListKind::myMusic, {});
        for (std::size_t i = 0; i < c.children.size(); ++i) {
            auto child = entry("e" + std::to_string(i));
            child.specialType = c.children[i];
            parent.children.push_back(child);
        }
        const std::vector<SourceListItem> entries = {parent, section(SourceListKind::radios, {entry("r")})};
        const auto rows = Ui::buildSourceListRows(entries, std::nullopt);
        EXPECT_EQ(childHeights(rows, 0), c.heights) << c.behaviour;
        EXPECT_EQ(rows.items[0].cellHeight, 52) << c.behaviour;
        EXPECT_EQ(rows.items[1].cellHeight, 48) << c.behaviour;
    }
}

TEST(SourceListRows, TheLargeFontChangesTheTitleBoxNotTheRows)
{
    struct Case {
        bool large;
        double titleBox, section, entry, shortcut;
    };
    for (const Case c : {Case{false, 18, 11.5, 11.5, 11}, Case{true, 23, 15.5, 15.5, 15}}) {
        const auto text = Ui::sourceListRowText(c.large);
        EXPECT_EQ(text.titleBox, c.titleBox);
        EXPECT_EQ(text.sectionSize, c.section);
        EXPECT_EQ(text.entrySize, c.entry);
        EXPECT_EQ(text.shortcutSize, c.shortcut);
    }
}

TEST(SourceListRows, TheShownPageSelectsItsEntryAndTheFoldersBrowserItsSection)
{
    SourceListItem local = section(SourceListKind::localLibrary, {entry("Albums", NavViewType::albumsList),
                                                                   entry("Folders", NavViewType::localFoldersBrowse)});
    local.navItem = local.children[0].navItem;
    SourceListItem queue = entry("Queue", NavViewType::tracksPlayQueue);
    queue.type = SourceListKind::playQueue;
    const std::vector<SourceListItem> entries = {queue, local};
    const auto page = [](NavViewType type) {
        Data::NavItem item;
        item.viewType = type;
        item.name = "any name";  // names do not count
        return std::optional(item);
    };
    struct Case {
        const char* behaviour;
        std::optional<Data::NavItem> current;
        std::optional<SourceListRowRef> selected;
    };
    const std::vector<Case> cases = {
        {"an entry opening the shown page", page(NavViewType::albumsList), SourceListRowRef{1, 0}},
        {"a section without entries opening it", page(NavViewType::tracksPlayQueue), SourceListRowRef{0, std::nullopt}},
        {"the folders browser selects its section, after the entry that matched", page(NavViewType::localFoldersBrowse),
         SourceListRowRef{1, std::nullopt}},
        {"another page selects nothing", page(NavViewType::artistsList), std::nullopt},
        {"no page selects nothing", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Ui::buildSourceListRows(entries, c.current).selected, c.selected) << c.behaviour;
}

TEST(SourceListRows, ADropLandsOnTheRowOnAnEntryOrOnTheLastEntry)
{
    const std::vector<SourceListItem> entries = {section(SourceListKind::myMusic, {entry("a"), entry("b"), entry("c")}),
                                                 section(SourceListKind::radios, {})};
    const auto rows = Ui::buildSourceListRows(entries, std::nullopt).items;
    struct Case {
        const char* behaviour;
        SourceListRowRef proposed;
        int childIndex;
        std::optional<SourceListRowRef> target;
    };
    const std::vector<Case> cases = {
        {"-1: the proposed row itself", {0, std::nullopt}, -1, SourceListRowRef{0, std::nullopt}},
        {"-1 on an entry: that entry", {0, 1}, -1, SourceListRowRef{0, 1}},
        {"an index inside: that entry", {0, std::nullopt}, 1, SourceListRowRef{0, 1}},
        {"an index equal to the count: the last entry", {0, std::nullopt}, 3, SourceListRowRef{0, 2}},
        {"past the count: nothing", {0, std::nullopt}, 4, std::nullopt},
        {"equal to the count of a section without entries: nothing", {1, std::nullopt}, 0, std::nullopt},
        {"an index under an entry: nothing", {0, 1}, 0, std::nullopt},
        {"a row that is gone: nothing", {5, std::nullopt}, -1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ui::sourceListDropTarget(rows, c.proposed, c.childIndex), c.target) << c.behaviour;
}

TEST(SourceListRows, SearchSourceKeysRoundTrip)
{
    EXPECT_EQ(Ui::searchSourceKey(SourceListKind::streaming, Streaming::Service::TIDAL), 5002u);
    EXPECT_EQ(Ui::decodeSearchSourceKey(5002), (Ui::SearchSource{5, 2}));
    EXPECT_EQ(Ui::decodeSearchSourceKey(6000), (Ui::SearchSource{6, std::nullopt}));
    EXPECT_EQ(Ui::decodeSearchSourceKey(5000), (Ui::SearchSource{5, 0}));
}

// --- drops and drags, with the sections in the program's and in the user's order --------------

TEST(SourceListOutline, TheDropVerdictFollowsTheTargetRowWhereverTheUserPutTheSections)
{
    for (const bool reordered : {false, true}) {
        Sidebar sidebar;
        if (reordered) {
            // "SourceListSorted" puts the radios first and My Music last.
            auto& entries = sidebar.presenter->entries;
            std::stable_partition(entries.begin(), entries.end(),
                                  [](const SourceListItem& item) { return item.type == SourceListKind::radios; });
            std::stable_partition(entries.begin(), entries.end(),
                                  [](const SourceListItem& item) { return item.type != SourceListKind::myMusic; });
            sidebar.presenter->reloadOutline();
        }
        auto& presenter = *sidebar.presenter;
        const auto myPlaylists = sidebar.child(SourceListKind::myMusic, NavViewType::playlistsBrowse);
        // The radios' entry at the same place as My Music's playlists entry: entries of every
        // section carry the same default kind, so only the section tells them apart.
        const SourceListRowRef radiosTwin{sidebar.root(SourceListKind::radios), *myPlaylists.child};
        ASSERT_LT(*radiosTwin.child, presenter.entries[radiosTwin.rootIndex].children.size());
        const auto albums = sidebar.child(SourceListKind::myMusic, NavViewType::albumsFavorites);
        struct Case {
            const char* behaviour;
            SourceListRowRef target;
            bool ownRowDragged;
            std::optional<SourceListRowRef> selected;
            int verdict;
        };
        const std::vector<Case> cases = {
            {"My Music's playlists entry takes tracks", myPlaylists, false, std::nullopt, 1},
            {"an album list does not", albums, false, std::nullopt, 0},
            {"another section's entry at the same place does not", radiosTwin, false, std::nullopt, 0},
            {"a section header does not", {sidebar.root(SourceListKind::radios), std::nullopt}, false, std::nullopt, 0},
            {"nothing while one of our rows is dragged", myPlaylists, true, std::nullopt, 0},
            {"nothing on the row shown selected", myPlaylists, false, myPlaylists, 0},
        };
        for (const auto& c : cases)
            EXPECT_EQ(Ui::sourceListDropVerdict(presenter, c.target, c.target, c.selected, c.ownRowDragged, tracksText()),
                      c.verdict)
                << c.behaviour << (reordered ? " (reordered)" : "");
        // A drag out of the shortcut finds My Music by its kind too.
        const auto playlist = Ui::draggedShortcut(presenter.entries, sidebar.shortcutRow());
        ASSERT_TRUE(playlist.has_value()) << reordered;
        EXPECT_EQ(playlist->playlistId, 7);
        EXPECT_FALSE(Ui::draggedShortcut(presenter.entries, albums).has_value());
    }
}

TEST(SourceListOutline, ADraggedShortcutCarriesItsPlaylistAndOtherRowsNothing)
{
    Sidebar sidebar;
    std::unique_ptr<QMimeData> data(sidebar.outline->rowDragData(sidebar.shortcutRow()));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), QStringList{QString(Controller::kDraggedPlaylistType)});
    const Ui::MimePasteboard pasteboard(*data);
    const auto playlist = Controller::readDraggedPlaylist(pasteboard);
    ASSERT_TRUE(playlist.has_value());
    EXPECT_EQ(playlist->type, 0);
    EXPECT_EQ(playlist->playlistId, 7);
    EXPECT_EQ(sidebar.outline->rowDragData(sidebar.child(SourceListKind::myMusic, NavViewType::albumsFavorites)),
              nullptr);
    EXPECT_EQ(sidebar.outline->rowDragData({sidebar.root(SourceListKind::myMusic), std::nullopt}), nullptr);
}

TEST(SourceListOutline, OnlyOurOwnTracksOfABoundedSizeAreTaken)
{
    Sidebar sidebar;
    const auto target = sidebar.child(SourceListKind::myMusic, NavViewType::playlistsBrowse);
    QMimeData foreign;
    foreign.setData("text/plain", QByteArray::fromStdString(tracksText()));
    foreign.setData("application/x-other-tracks", QByteArray::fromStdString(tracksText()));
    EXPECT_FALSE(sidebar.dragOver(target, foreign)) << "another program's type";
    EXPECT_FALSE(sidebar.outline->dropTargetAccepts());
    std::string huge = tracksText();
    huge.resize(Ui::kMaxDroppedTracksText + 1, ' ');
    EXPECT_FALSE(sidebar.dragOver(target, *tracksData(huge))) << "over the size cap";
    EXPECT_FALSE(sidebar.outline->dropTargetAccepts());
    EXPECT_FALSE(sidebar.drop(target, *tracksData(huge)));
    EXPECT_TRUE(sidebar.dragOver(target, *tracksData(tracksText()))) << "our tracks";
}

TEST(SourceListOutline, TheDropTintGoesWhenTheDragLeavesOrDrops)
{
    Sidebar sidebar;
    const auto playlists = sidebar.child(SourceListKind::myMusic, NavViewType::playlistsBrowse);
    const auto radios = SourceListRowRef{sidebar.root(SourceListKind::radios), std::nullopt};
    const auto data = tracksData(tracksText());
    EXPECT_TRUE(sidebar.dragOver(playlists, *data));
    EXPECT_EQ(sidebar.outline->dropTargetRow(), playlists);
    EXPECT_TRUE(sidebar.outline->dropTargetAccepts());
    // Moving on to a header that refuses tints it plainly, the first row untinted.
    EXPECT_FALSE(sidebar.dragOver(radios, *data));
    EXPECT_EQ(sidebar.outline->dropTargetRow(), radios);
    EXPECT_FALSE(sidebar.outline->dropTargetAccepts());
    sidebar.leave();
    EXPECT_EQ(sidebar.outline->dropTargetRow(), std::nullopt);
    EXPECT_TRUE(sidebar.dragOver(playlists, *data));
    sidebar.drop(playlists, *data);
    EXPECT_EQ(sidebar.outline->dropTargetRow(), std::nullopt);
    // The next drag is judged afresh.
    EXPECT_TRUE(sidebar.dragOver(playlists, *data));
}

TEST(SourceListOutline, TheDraggedRowMarkEndsWithItsDrag)
{
    Sidebar sidebar;
    // The offscreen platform ends a drag at once, as a drag dropped nowhere does.
    ASSERT_TRUE(sidebar.outline->startRowDrag(sidebar.shortcutRow()));
    EXPECT_FALSE(sidebar.outline->draggingOwnRow());
    EXPECT_TRUE(sidebar.dragOver(sidebar.child(SourceListKind::myMusic, NavViewType::playlistsBrowse),
                                 *tracksData(tracksText())))
        << "tracks dropped after a shortcut's drag";
    EXPECT_FALSE(sidebar.outline->startRowDrag(sidebar.child(SourceListKind::myMusic, NavViewType::albumsFavorites)));
}

// --- clicks --------------------------------------------------------------------------------------

TEST(SourceListOutline, AClickOpensTheEntrysPageAndLeavesNoNativeSelection)
{
    Sidebar sidebar;
    const auto albums = sidebar.child(SourceListKind::localLibrary, NavViewType::albumsList);
    sidebar.click(albums);
    ASSERT_EQ(sidebar.opened.size(), 1u);
    EXPECT_EQ(sidebar.opened[0], sidebar.presenter->entries[albums.rootIndex].children[*albums.child].navItem);
    EXPECT_EQ(sidebar.outline->rows().selected, albums);
    EXPECT_FALSE(sidebar.outline->selectionModel() && sidebar.outline->selectionModel()->hasSelection());
    // The navigation tells the presenter which page shows; the reload keeps the row selected.
    sidebar.presenter->syncSelection(sidebar.opened[0]);
    EXPECT_EQ(sidebar.outline->rows().selected, albums);
    // A section header opens nothing and keeps the selection.
    sidebar.click({sidebar.root(SourceListKind::radios), std::nullopt});
    EXPECT_EQ(sidebar.opened.size(), 1u);
    EXPECT_EQ(sidebar.outline->rows().selected, albums);
}

// A reader presses each row of the sidebar, as its walk of the tree finds them, before and after
// the sidebar was built again (a shortcut pinned in front of the others): an entry's or a
// shortcut's press opens what a click on it opens; a section's, which a click on its title
// leaves as it is, opens or closes it, as Return does.
TEST(SourceListOutline, AReadersPressOnEachRowOpensWhatAClickOrReturnOpensBeforeAndAfterARefill)
{
    Sidebar sidebar;
    auto& outline = *sidebar.outline;
    // The reader's item of the row in a walk of the tree now: named as it, where it shows (two
    // sections have an entry of the same name).
    const auto readerItem = [&outline](const SourceListRowRef& ref, const std::string& name) -> QAccessibleInterface* {
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&outline);
        const QPoint middle = outline.viewport()->mapToGlobal(outline.rowRect(ref).center());
        for (int index = 0; tree && index < tree->childCount(); ++index)
            if (QAccessibleInterface* child = tree->child(index);
                child && child->text(QAccessible::Name).toStdString() == name && child->rect().contains(middle))
                return child;
        return nullptr;
    };
    // The reader's default action, its first, done on the item; its actions.
    const auto press = [](QAccessibleInterface* item) {
        QStringList actions = item && item->actionInterface() ? item->actionInterface()->actionNames() : QStringList();
        if (!actions.isEmpty()) item->actionInterface()->doAction(actions.front());
        QCoreApplication::processEvents();
        return actions.join(',').toStdString();
    };
    for (const std::string moment : {"as built", "after a refill"}) {
        if (moment == "after a refill") {
            sidebar.presenter->addPlaylistShortcut(entry("Morning", NavViewType::playlistDetails, 8));
            sidebar.presenter->reloadOutline();
        }
        std::vector<SourceListRowRef> rows;
        for (const auto& section : outline.rows().items) {
            rows.push_back(section.ref());
            for (const auto& child : section.children) rows.push_back(child.ref());
        }
        ASSERT_GT(rows.size(), 8u) << moment;
        for (const SourceListRowRef& ref : rows) {
            const auto& row = ref.child ? outline.rows().items[ref.rootIndex].children[*ref.child] : outline.rows().items[ref.rootIndex];
            const std::string where = moment + ", the row " + row.displayName;
            if (ref.child && !outline.rows().items[ref.rootIndex].expanded) continue;
            const bool section = sourceListRowKind(row) == Ui::SourceListRowKind::section;
            sidebar.opened.clear();
            sidebar.click(ref);
            const std::vector<Data::NavItem> clicked = sidebar.opened;
            sidebar.opened.clear();
            const bool wasOpen = sidebar.presenter->entries[ref.rootIndex].expanded;
            QAccessibleInterface* item = readerItem(ref, row.displayName);
            ASSERT_NE(item, nullptr) << where;
            const std::string actions = press(item);
            ASSERT_FALSE(actions.empty()) << where;
            // By name and page first, which a failure prints.
            const auto names = [](const std::vector<Data::NavItem>& items) {
                std::string text;
                for (const auto& item : items) text += item.name + " " + std::to_string(int(item.viewType)) + ";";
                return text;
            };
            EXPECT_EQ(names(sidebar.opened), names(clicked)) << where << " (" << actions << ")";
            EXPECT_EQ(sidebar.opened, clicked) << where;
            if (!section) {
                EXPECT_FALSE(clicked.empty()) << where;
                EXPECT_EQ(outline.rows().selected, ref) << where;
                continue;
            }
            EXPECT_NE(sidebar.presenter->entries[ref.rootIndex].expanded, wasOpen) << where << " (" << actions << ")";
            // Opened again as it was, for the rows after it.
            press(readerItem(ref, row.displayName));
            EXPECT_EQ(sidebar.presenter->entries[ref.rootIndex].expanded, wasOpen) << where;
        }
    }
}

// A reader holds the rows it read of the sidebar while the sidebar is built again with the same
// rows (each page shown selects its row so, a section opened or closed in another window does):
// each row it holds stays that row, and its press opens what a click on the row opens.
TEST(SourceListOutline, TheRowsAReaderHoldsStayTheirsThroughARebuildOfTheSameRows)
{
    Sidebar sidebar;
    auto& outline = *sidebar.outline;
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&outline);
    ASSERT_NE(tree, nullptr);
    struct Held {
        SourceListRowRef ref;
        std::string name;
        QAccessible::Id id;
    };
    std::vector<Held> held;
    for (const auto& section : outline.rows().items)
        for (const auto& child : section.children) {
            const QPoint middle = outline.viewport()->mapToGlobal(outline.rowRect(child.ref()).center());
            for (int index = 0; index < tree->childCount(); ++index)
                if (QAccessibleInterface* item = tree->child(index);
                    item && item->text(QAccessible::Name).toStdString() == child.displayName && item->rect().contains(middle))
                    held.push_back({child.ref(), child.displayName, QAccessible::uniqueId(item)});
        }
    ASSERT_GT(held.size(), 6u);
    for (const Held& row : held) {
        const std::string where = "the row " + row.name + " " + std::to_string(row.ref.rootIndex);
        // Every press shows another page, whose row the sidebar built again selects.
        QAccessibleInterface* item = QAccessible::accessibleInterface(row.id);
        ASSERT_NE(item, nullptr) << where << ": the reader's item went with the rebuild";
        ASSERT_TRUE(item->isValid()) << where;
        EXPECT_EQ(item->text(QAccessible::Name).toStdString(), row.name) << where;
        sidebar.opened.clear();
        item->actionInterface()->doAction(item->actionInterface()->actionNames().front());
        QCoreApplication::processEvents();
        const auto& record = sidebar.presenter->entries[row.ref.rootIndex].children[*row.ref.child];
        ASSERT_EQ(sidebar.opened.size(), 1u) << where;
        EXPECT_EQ(sidebar.opened[0], record.navItem) << where;
        sidebar.presenter->syncSelection(sidebar.opened[0]);
        EXPECT_EQ(outline.rows().selected, row.ref) << where;
        EXPECT_TRUE(item->state().selected) << where;
    }
}

// A row's first letters typed where the sidebar has the keyboard move the keyboard to that row,
// as the arrows do: no page opens, and the selection stays the page shown's.
TEST(SourceListOutline, TypingARowsFirstLettersMovesTheKeyboardThereAndOpensNothing)
{
    for (const char* typed : {"Tr", "Ra", "Di", "Ev"}) {
        Sidebar sidebar;
        auto& outline = *sidebar.outline;
        const auto albums = sidebar.child(SourceListKind::localLibrary, NavViewType::albumsList);
        sidebar.click(albums);
        sidebar.presenter->syncSelection(sidebar.opened.back());
        sidebar.opened.clear();
        outline.setFocus();
        QTest::keyClicks(&outline, typed);
        QCoreApplication::processEvents();
        EXPECT_EQ(outline.currentIndex().data().toString().left(2).toStdString(), typed) << typed;
        EXPECT_TRUE(sidebar.opened.empty()) << typed;
        EXPECT_EQ(outline.rows().selected, albums) << typed;
        const QModelIndexList selected = outline.selectionModel()->selectedIndexes();
        ASSERT_EQ(selected.size(), 1) << typed;
        EXPECT_EQ(selected.front(), outline.model()->index(int(*albums.child), 0, outline.model()->index(int(albums.rootIndex), 0)))
            << typed;
    }
}

// The sidebar as the window's height and its pane's width change: shorter than its rows it
// shows its scroller, which narrows the rows, and taller it hides it again; at each size the
// rows are drawn once, as wide as the view, and the screen shows the sidebar as it draws itself.
TEST(SourceListOutline, EachSizeTheWindowGivesItDrawsTheRowsOnce)
{
    Sidebar sidebar;
    auto& outline = *sidebar.outline;
    for (int round = 0; round < 6; ++round) QCoreApplication::processEvents();
    Testing::PaintCounter rows(outline.viewport());
    struct Step {
        const char* what;
        QSize size;
        bool scroller;
    };
    for (const Step& step : {Step{"short", {260, 200}, true}, Step{"tall again", {260, 900}, false},
                             Step{"short and wider", {320, 220}, true}, Step{"tall and narrower", {240, 880}, false}}) {
        SCOPED_TRACE(step.what);
        rows.clear();
        outline.resize(step.size);
        for (int round = 0; round < 6; ++round) QCoreApplication::processEvents();
        ASSERT_EQ(outline.verticalScrollBar()->isVisible(), step.scroller);
        EXPECT_EQ(outline.header()->sectionSize(0), outline.viewport()->width()) << "the rows span the view";
        EXPECT_EQ(rows.paints, 1) << "the rows drawn once for the one resize";
        EXPECT_EQ(Testing::differingPixels(Testing::onScreen(&outline), outline.grab().toImage()), 0)
            << "the screen shows the sidebar as it draws itself now";
    }
}

TEST(SourceListOutline, TheDisclosureClosesTheSectionOfThatKindAndService)
{
    Sidebar sidebar;
    const auto qobuz = sidebar.presenter->entries.size() - 1;
    ASSERT_EQ(sidebar.presenter->entries[qobuz].service, Streaming::Service::Qobuz);
    ASSERT_TRUE(sidebar.outline->isExpanded(sidebar.outline->model()->index(int(qobuz), 0)));
    sidebar.click({qobuz, std::nullopt}, SourceListOutline::Part::disclosure);
    EXPECT_FALSE(sidebar.presenter->entries[qobuz].expanded);
    EXPECT_FALSE(sidebar.outline->isExpanded(sidebar.outline->model()->index(int(qobuz), 0)));
    EXPECT_TRUE(sidebar.presenter->entries[sidebar.root(SourceListKind::myMusic)].expanded);
    EXPECT_TRUE(sidebar.opened.empty());
    // The next reload keeps it closed.
    sidebar.presenter->reloadOutline();
    EXPECT_FALSE(sidebar.outline->isExpanded(sidebar.outline->model()->index(int(qobuz), 0)));
}

TEST(SourceListOutline, AccessoryButtonsRunTheirActionsWithoutOpeningThePage)
{
    Sidebar sidebar;
    int runs = 0;
    const auto radios = sidebar.root(SourceListKind::radios);
    sidebar.presenter->entries[radios].accessoryAction = [&runs] { ++runs; };
    sidebar.presenter->reloadOutline();
    sidebar.click({radios, std::nullopt}, SourceListOutline::Part::accessory);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(sidebar.opened.empty());
}

TEST(SourceListOutline, TheShortcutsButtonShowsOnHoverAndUnpinsIt)
{
    Sidebar sidebar;
    const auto row = sidebar.shortcutRow();
    QTest::mouseMove(sidebar.outline->viewport(), sidebar.outline->rowRect(row).center());
    EXPECT_EQ(sidebar.outline->hoveredRow(), row);
    sidebar.click(row, SourceListOutline::Part::shortcutButton);
    const auto& children = sidebar.presenter->entries[sidebar.root(SourceListKind::myMusic)].children;
    EXPECT_TRUE(std::none_of(children.begin(), children.end(), [](const SourceListItem& child) {
        return child.specialType == SourceListSpecialType::playlistShortcut;
    }));
    EXPECT_TRUE(sidebar.opened.empty());
}

TEST(SourceListOutline, SearchTogglesShowDuringASearchAndSwitchTheirSources)
{
    Sidebar sidebar;
    const SourceListRowRef local{sidebar.root(SourceListKind::localLibrary), std::nullopt};
    EXPECT_TRUE(sidebar.outline->partRect(local, SourceListOutline::Part::searchToggle).isEmpty());
    sidebar.presenter->showSearchSources({});
    const auto all = sidebar.presenter->activeSearchSources;
    const QRect toggle = sidebar.outline->partRect(local, SourceListOutline::Part::searchToggle);
    ASSERT_FALSE(toggle.isEmpty());
    QTest::mouseClick(sidebar.outline->viewport(), Qt::LeftButton, {}, toggle.center());
    auto active = sidebar.presenter->activeSearchSources;
    EXPECT_EQ(active.size(), all.size() - 1);
    EXPECT_EQ(std::count(active.begin(), active.end(), 6000u), 0);
    EXPECT_TRUE(sidebar.opened.empty());
    // A double click leaves that source alone.
    QTest::mouseDClick(sidebar.outline->viewport(), Qt::LeftButton, {}, toggle.center());
    EXPECT_EQ(sidebar.presenter->activeSearchSources, std::vector<std::uint32_t>{6000u});
    sidebar.presenter->setShowsSearchSources(false);
    EXPECT_TRUE(sidebar.outline->partRect(local, SourceListOutline::Part::searchToggle).isEmpty());
}

TEST(SourceListOutline, TheSearchPagesViewPutsTheSidebarInItsSearchModeForItsLife)
{
    Sidebar sidebar;
    const SourceListRowRef local{sidebar.root(SourceListKind::localLibrary), std::nullopt};
    auto search = std::make_shared<GlobalSearchModel>(sidebar.app.get(), ListModelMode::App, "band",
                                                      std::vector<std::uint32_t>{6000}, GlobalSearchModel::Sources{});
    search->viewFactory = Ui::makeWindowListViewFactory();
    search->createView();
    EXPECT_TRUE(sidebar.presenter->showsSearchSources());
    EXPECT_EQ(sidebar.presenter->activeSearchSources, std::vector<std::uint32_t>{6000u}) << "the page's sources";
    EXPECT_FALSE(sidebar.outline->partRect(local, SourceListOutline::Part::searchToggle).isEmpty());
    search->destroyView();
    EXPECT_FALSE(sidebar.presenter->showsSearchSources());
    EXPECT_TRUE(sidebar.outline->partRect(local, SourceListOutline::Part::searchToggle).isEmpty());
}

// Pictures for people: the sidebar in both fonts and themes, an entry selected, a shortcut
// under the pointer, and the search toggles of a search.
TEST(SourceListOutline, Screenshots)
{
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    for (const bool large : {false, true}) {
        Ui::applyLook(large ? Ui::Appearance::Light : Ui::Appearance::Dark, large);
        Sidebar sidebar;
        const auto albums = sidebar.child(SourceListKind::localLibrary, NavViewType::albumsList);
        sidebar.presenter->syncSelection(sidebar.presenter->entries[albums.rootIndex].children[*albums.child].navItem);
        QTest::mouseMove(sidebar.outline->viewport(), sidebar.outline->rowRect(sidebar.shortcutRow()).center());
        const std::string name = large ? "sidebar-large-light" : "sidebar-dark";
        EXPECT_TRUE(sidebar.outline->grab().save(QString::fromStdString((folder / (name + ".png")).string())));
        sidebar.presenter->showSearchSources({});
        EXPECT_TRUE(sidebar.outline->grab().save(QString::fromStdString((folder / (name + "-search.png")).string())));
    }
    Ui::applyLook(Ui::Appearance::Dark, false);
}

}  // namespace TestFile_ui_SourceListOutlineTest
