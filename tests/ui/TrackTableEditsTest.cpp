// SPDX-License-Identifier: GPL-3.0-or-later
// The window's track table under Qt's offscreen platform, over a list of queued entries in which
// a track may stand twice: Delete leaves the keyboard on the row that took the place of its own,
// not on the other copy of its track, and Paste on the first row pasted once the list selects it.

#include "controller/app/AppController.h"
#include "controller/app/TerminalPopupDisplay.h"
#include "controller/lists/ListModel.h"
#include "foundation/strings/LocalizedString.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/DragPasteboard.h"
#include "presenters/lists/TrackListColumns.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "remote/core/RecordingRemoteControl.h"
#include "tests/support/OffscreenWidgets.h"
#include "ui/kit/MimePasteboard.h"
#include "ui/tracks/TrackTableView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace TestFile_ui_TrackTableEditsTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

constexpr int kTitle = static_cast<int>(TrackListColumn::Title);

Data::Track queuedTrack(const std::string& title)
{
    Data::Track track;
    track.type = Data::TrackType::fileTrack;
    track.title = title;
    track.locationRelPath = title + ".flac";
    return track;
}

// Entries as the play queue holds them, its more menu its edits: Delete takes the selected rows by their places, a paste
// puts track "p" after the selection and selects it on the next turn, as the queue does once its
// edit is in; the rows come again with each reload.
class QueuedTracks final : public TracksListModel {
public:
    explicit QueuedTracks(AppController* app) : TracksListModel(app, ListModelMode::App, nullptr) {}
    int contentKind() const override { return 41; }
    bool isLocalContent() const override { return true; }
    std::vector<int> availableColumns() const override { return {kTitle}; }
    std::vector<int> defaultColumns() const override { return {kTitle}; }
    void fetchTracks(std::function<void(bool)> done) override
    {
        rows.clear();
        for (const auto& track : held) rows.push_back(std::make_shared<const Data::Track>(track));
        totalCount = rows.size();
        done(true);
    }
    bool canDelete() const override { return !m_selection.empty(); }
    // The queue's more menu ends with its edits.
    void buildMoreMenu() override
    {
        moreMenu.clear();
        applyMoreMenu();
    }
    void deleteSelection(bool) override
    {
        for (auto row = m_selection.rbegin(); row != m_selection.rend(); ++row)
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(*row));
        setSelectedIndexes({});
        reload(false);
    }
    bool canPaste(const std::string&) const override { return true; }
    void paste(const std::string&) override
    {
        const std::size_t at = m_selection.empty() ? held.size() : m_selection.back() + 1;
        held.insert(held.begin() + static_cast<std::ptrdiff_t>(at), queuedTrack("p"));
        reload(false);
        std::weak_ptr<ListModel> weak = weak_from_this();
        Dispatch::runOnMain([weak, at] {
            auto self = std::static_pointer_cast<QueuedTracks>(weak.lock());
            if (!self) return;
            self->setSelectedIndexes({at});
            if (self->view && self->view->table) self->view->table->selectRows({at});
        });
    }
    std::vector<Data::Track> held;
};

struct TrackTableEdits : ::testing::Test {
    TrackTableEdits()
    {
        Testing::offscreenApplication();
        Dispatch::MainQueue::instance().bindToCurrentThread();
        app->pasteboard = Ui::MimePasteboard::clipboard();
    }
    ~TrackTableEdits() override { Dispatch::MainQueue::instance().clear(); }
    // The table of rows a b a c (a the same track twice) in `window`, with the keyboard on
    // `from` and `selected` chosen.
    QTableView* shown(QueuedTracks& model, QWidget& window, int from, const std::vector<int>& selected)
    {
        model.held = {queuedTrack("a"), queuedTrack("b"), queuedTrack("a"), queuedTrack("c")};
        model.viewFactory = Ui::makeWindowListViewFactory();
        model.createView();
        model.reload(false);
        Dispatch::MainQueue::instance().runPending();
        auto* table = qobject_cast<QTableView*>(Ui::trackTableWidget(*model.view->table));
        if (!table || table->model()->rowCount() != 4) return nullptr;
        (new QVBoxLayout(&window))->addWidget(table);
        window.resize(800, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        table->setFocus();
        for (const int row : selected)
            table->selectionModel()->select(table->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        table->selectionModel()->setCurrentIndex(table->model()->index(from, 0), QItemSelectionModel::NoUpdate);
        return table;
    }
    std::shared_ptr<AppController> app = AppController::create(std::make_unique<TerminalPopupDisplay>(false),
                                                               std::make_shared<Remote::RecordingRemoteControl>());
    static std::string title(QTableView& table, int row)
    {
        return table.model()->data(table.model()->index(row, table.model()->columnCount() - 1), Qt::DisplayRole).toString().toStdString();
    }
};

}  // namespace

TEST_F(TrackTableEdits, DeleteLeavesTheKeyboardOnTheRowThatTookThePlaceOfItsOwnEvenWithItsTrackListedTwice)
{
    struct Case {
        const char* name;
        int from;
        std::vector<int> selected;
        int landed;
        const char* title;
    };
    const Case cases[] = {
        {"the first a: b, not the other a", 0, {0}, 0, "b"},
        {"the second a: c, not the first a", 2, {2}, 2, "c"},
        {"b and the second a: c", 2, {1, 2}, 1, "c"},
        {"the last row: the second a before it", 3, {3}, 2, "a"},
    };
    // Deleted by the key, or from the rows' more menu opened by a right click on the first
    // selected row.
    const QString deleteEntry = QString::fromStdString(Util::localizedString("MoreMenuDelete"));
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions())
            if (action->text() == deleteEntry && action->isEnabled()) action->trigger();
        menu->close();
    });
    for (const bool byMenu : {false, true})
    for (const Case& with : cases) {
        SCOPED_TRACE(std::string(with.name) + (byMenu ? ", from the more menu" : ", by the key"));
        auto model = std::make_shared<QueuedTracks>(app.get());
        QWidget window;
        QTableView* table = shown(*model, window, with.from, with.selected);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(model->selectedIndexes(), std::vector<std::size_t>(with.selected.begin(), with.selected.end()));
        if (byMenu) {
            const QPoint at = table->visualRect(table->model()->index(with.selected.front(), 0)).center();
            QContextMenuEvent click(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
            chooser.start(0);
            QApplication::sendEvent(table->viewport(), &click);
            chooser.stop();
        } else {
            QTest::keyClick(table, Qt::Key_Delete);
        }
        Dispatch::MainQueue::instance().runPending();
        ASSERT_EQ(table->model()->rowCount(), 4 - int(with.selected.size()));
        EXPECT_EQ(table->currentIndex().row(), with.landed);
        EXPECT_EQ(title(*table, table->currentIndex().row()), with.title);
        // Offscreen, no window system gives the window back its keyboard once a menu closes.
        if (!byMenu) {
            EXPECT_TRUE(table->hasFocus());
        }
        model->destroyView();
    }
}

TEST_F(TrackTableEdits, PasteLeavesTheKeyboardOnTheRowPastedOnceTheListSelectsIt)
{
    auto model = std::make_shared<QueuedTracks>(app.get());
    QWidget window;
    QTableView* table = shown(*model, window, 1, {1});
    ASSERT_NE(table, nullptr);
    // Tracks of ours on the desktop's clipboard, which the list's paste reads.
    auto* data = new QMimeData;
    data->setData(QString::fromUtf8(kTracksDocumentType), "tracks");
    QApplication::clipboard()->setMimeData(data);
    QTest::keySequence(table, QKeySequence::Paste);
    Dispatch::MainQueue::instance().runPending();
    ASSERT_EQ(table->model()->rowCount(), 5);
    EXPECT_EQ(table->currentIndex().row(), 2);
    EXPECT_EQ(title(*table, 2), "p");
    // The next Delete takes the row pasted, the keyboard then on the second a after it.
    QTest::keyClick(table, Qt::Key_Delete);
    Dispatch::MainQueue::instance().runPending();
    ASSERT_EQ(table->model()->rowCount(), 4);
    EXPECT_EQ(table->currentIndex().row(), 2);
    EXPECT_EQ(title(*table, 2), "a");
    model->destroyView();
}

}  // namespace TestFile_ui_TrackTableEditsTest
