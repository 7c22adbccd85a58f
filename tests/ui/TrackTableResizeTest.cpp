// SPDX-License-Identifier: GPL-3.0-or-later
// The window's track table in a page under Qt's offscreen platform as the window is resized:
// each width draws the rows once, at the columns the resize fitted to it, and what the screen
// shows is what the table draws at that width, its column headers where a reader finds them.

#include "library/tracks/Track.h"
#include "presenters/lists/TrackListColumns.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "tests/support/OffscreenWidgets.h"
#include "tests/ui/TrackTablePage.h"
#include "ui/tracks/TrackTableView.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QHeaderView>
#include <QScrollArea>
#include <QTableView>

#include <string>
#include <vector>

namespace TestFile_ui_TrackTableResizeTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

constexpr int kTitle = static_cast<int>(TrackListColumn::Title);
constexpr int kArtist = static_cast<int>(TrackListColumn::Artist);
constexpr int kDuration = static_cast<int>(TrackListColumn::Duration);

// Twenty tracks of long titles under two wide columns and a narrow one, so that every width
// below their stored ones cuts the wide ones and every width above gives them the room.
class WideTracks final : public TracksListModel {
public:
    WideTracks() : TracksListModel(nullptr, ListModelMode::App, nullptr) {}
    int contentKind() const override { return 38; }
    bool isLocalContent() const override { return true; }
    std::vector<int> availableColumns() const override { return {kTitle, kArtist, kDuration}; }
    std::vector<int> defaultColumns() const override { return {kTitle, kArtist, kDuration}; }
    std::string readColumnsPreference() const override
    {
        return R"([{"id":"Title","visible":true,"width":300.0},{"id":"Artists","visible":true,"width":300.0},)"
               R"({"id":"Duration","visible":true,"width":60.0}])";
    }
    void writeColumnsPreference(const std::string&) override {}
    void fetchTracks(std::function<void(bool)> done) override { done(true); }
    void fill()
    {
        rows.clear();
        for (int i = 0; i < 20; ++i) {
            Data::Track track;
            track.type = Data::TrackType::fileTrack;
            track.title = "A song with a title long enough to be cut " + std::to_string(i);
            track.locationRelPath = track.title + ".flac";
            track.totalTime = 75.0;
            rows.push_back(std::make_shared<const Data::Track>(track));
        }
        totalCount = rows.size();
        reloadView(0, false);
    }
};

// Everything the resize set going, handled: its posted events, the timers it started and the
// paints those asked for.
void settle()
{
    for (int round = 0; round < 6; ++round) QCoreApplication::processEvents();
}

std::vector<int> columnWidths(const QTableView& table)
{
    return {table.columnWidth(1), table.columnWidth(2), table.columnWidth(3)};
}

// Where the table's reader finds each shown column's header: left edge and width, in the
// table's points.
std::vector<std::pair<int, int>> readHeaders(QTableView& table)
{
    std::vector<std::pair<int, int>> found;
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&table);
    if (!reader) return found;
    const QPoint origin = table.mapToGlobal(QPoint(0, 0));
    for (int at = 0; at < reader->childCount(); ++at) {
        QAccessibleInterface* child = reader->child(at);
        if (!child || child->role() != QAccessible::ColumnHeader || child->state().invisible) continue;
        const QRect place = child->rect();
        found.emplace_back(place.x() - origin.x(), place.width());
    }
    return found;
}

std::vector<std::pair<int, int>> drawnHeaders(QTableView& table)
{
    std::vector<std::pair<int, int>> drawn;
    const QHeaderView* header = table.horizontalHeader();
    const int left = header->geometry().x();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical)) continue;
        drawn.emplace_back(left + header->sectionViewportPosition(logical), header->sectionSize(logical));
    }
    return drawn;
}

}  // namespace

// A window made wider and narrower by steps, as a user drags its edge: at each width the
// columns are fitted again and the rows are drawn in one paint, the screen showing the table
// as it draws itself at that width; the reader finds each column header where it is drawn.
TEST(TrackTableResize, EachWidthTheWindowTakesDrawsTheRowsOnceAtItsFittedColumns)
{
    Testing::offscreenApplication();
    QAccessible::setActive(true);
    auto model = std::make_shared<WideTracks>();
    model->viewFactory = Ui::makeWindowListViewFactory();
    model->createView();
    auto* table = qobject_cast<QTableView*>(Ui::trackTableWidget(*model->view->table));
    ASSERT_NE(table, nullptr);
    QScrollArea page;
    Testing::putTableInPage(page, table, QSize(900, 500));
    model->fill();
    settle();
    Testing::PaintCounter rows(table->viewport());
    for (const int width : {1200, 700, 1000, 600, 1400}) {
        SCOPED_TRACE(width);
        const auto before = columnWidths(*table);
        rows.clear();
        page.resize(width, 500);
        settle();
        ASSERT_NE(columnWidths(*table), before) << "the columns are fitted to the new width";
        EXPECT_EQ(rows.paints, 1) << "the rows drawn once for the one resize";
        EXPECT_EQ(Testing::differingPixels(Testing::onScreen(&page), page.grab().toImage()), 0)
            << "the screen shows the table at the new width";
        EXPECT_EQ(readHeaders(*table), drawnHeaders(*table));
    }
    model->destroyView();
}

}  // namespace TestFile_ui_TrackTableResizeTest
