// SPDX-License-Identifier: GPL-3.0-or-later
// The index letters beside the window's track table under Qt's offscreen platform: as many of
// a sorted list's letters as fit the height of rows that shows, and a click on one brings its
// first row to the top, in a table that scrolls itself and in one a page scrolls.

#include "controller/lists/ListModel.h"
#include "library/tracks/Track.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TrackListColumns.h"
#include "presenters/lists/TracksListModel.h"
#include "presenters/lists/ports/TableViewPort.h"
#include "presenters/lists/ports/ViewHandle.h"
#include "tests/support/OffscreenWidgets.h"
#include "tests/ui/TrackTablePage.h"
#include "ui/controls/IndexLetterButton.h"
#include "ui/controls/IndexLetterColumn.h"
#include "ui/pages/PageView.h"
#include "ui/tracks/TrackTableView.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

namespace TestFile_ui_TrackTableLettersTest {

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

constexpr int kTitle = static_cast<int>(TrackListColumn::Title);
constexpr int kRowsPerLetter = 10;

// 120 tracks filed under A to L, ten each, in that order.
class LetteredTracks final : public TracksListModel {
public:
    LetteredTracks() : TracksListModel(nullptr, ListModelMode::App, nullptr) {}
    int contentKind() const override { return 38; }
    bool isLocalContent() const override { return true; }
    bool showsIndexLetters() const override { return true; }
    std::string indexTextOfTrack(const Data::Track& track) const override { return track.title; }
    std::vector<int> availableColumns() const override { return {kTitle}; }
    std::vector<int> defaultColumns() const override { return {kTitle}; }
    void fetchTracks(std::function<void(bool)> done) override
    {
        rows.clear();
        for (char letter = 'A'; letter <= 'L'; ++letter)
            for (int i = 0; i < kRowsPerLetter; ++i) {
                Data::Track track;
                track.type = Data::TrackType::fileTrack;
                track.title = std::string(1, letter) + " song " + std::to_string(i);
                rows.push_back(std::make_shared<const Data::Track>(track));
            }
        totalCount = rows.size();
        done(true);
    }
};

struct TableLetters : ::testing::Test {
    TableLetters()
    {
        Testing::offscreenApplication();
        Dispatch::MainQueue::instance().bindToCurrentThread();
        model->viewFactory = Ui::makeWindowListViewFactory();
        model->createView();
        table = qobject_cast<QTableView*>(Ui::trackTableWidget(*model->view->table));
    }
    ~TableLetters() override
    {
        model->destroyView();
        Dispatch::MainQueue::instance().clear();
    }
    void load()
    {
        model->reload(true);
        Dispatch::MainQueue::instance().runPending();
        ASSERT_EQ(model->indexLetters.size(), 12u);
    }
    std::vector<Ui::IndexLetterButton*> letters() const
    {
        auto found = table->findChildren<Ui::IndexLetterButton*>(QStringLiteral("tableIndexLetter"));
        std::vector<Ui::IndexLetterButton*> shown;
        for (auto* button : found)
            if (button->isVisibleTo(table)) shown.push_back(button);
        return shown;
    }
    Ui::IndexLetterButton* letter(const QString& text) const
    {
        for (auto* button : letters())
            if (button->text() == text) return button;
        return nullptr;
    }

    std::shared_ptr<LetteredTracks> model = std::make_shared<LetteredTracks>();
    QTableView* table = nullptr;
};

}  // namespace

TEST_F(TableLetters, AsManyLettersAsTheRowsHeightHoldsSpreadOverTheList)
{
    ASSERT_NE(table, nullptr);
    load();
    const int line = Ui::IndexLetterColumn::lineHeight();
    ASSERT_GT(line, 9);
    struct Case {
        const char* name;
        int rowsHeight;
        std::size_t shown;
    };
    // 40 points stay free; a column too short for one letter shows none, never all.
    for (const Case& c : {Case{"below 40", 30, 0}, Case{"40", 40, 0}, Case{"room for one", 40 + line, 1},
                          Case{"room for four", 40 + 4 * line + line / 2, 4}, Case{"400, room for all", 400, 12},
                          Case{"shrunk again", 40 + 2 * line, 2}}) {
        SCOPED_TRACE(c.name);
        table->resize(700, c.rowsHeight + table->horizontalHeader()->height() + 2 * table->frameWidth());
        table->show();
        QCoreApplication::processEvents();
        ASSERT_EQ(table->viewport()->height(), c.rowsHeight);
        const auto shown = letters();
        ASSERT_EQ(shown.size(), c.shown);
        if (shown.empty()) continue;
        // The first letter always shows; the others are spread evenly over the twelve.
        EXPECT_EQ(shown.front()->text(), "A");
        const auto expected = model->indexLettersForHeight(static_cast<std::int64_t>(c.shown));
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i]->text().toStdString(), expected[i].letter) << i;
        // Beside the rows, under the header, inside the table's right edge.
        const QRect column = shown.front()->parentWidget()->geometry();
        EXPECT_GE(column.top(), table->horizontalHeader()->geometry().bottom());
        EXPECT_LE(column.right(), table->viewport()->geometry().right());
        EXPECT_LE(column.bottom(), table->viewport()->geometry().bottom());
    }
}

TEST_F(TableLetters, ALetterBringsItsFirstRowToTheTopOfATableThatScrollsItself)
{
    ASSERT_NE(table, nullptr);
    load();
    table->resize(700, 420);
    table->show();
    QCoreApplication::processEvents();
    for (const char* text : {"F", "L", "A"}) {
        SCOPED_TRACE(text);
        Ui::IndexLetterButton* button = letter(QString::fromLatin1(text));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        const std::size_t first = static_cast<std::size_t>(text[0] - 'A') * kRowsPerLetter;
        // The last letter's rows end the list: it scrolls as far as it can.
        if (text[0] == 'L')
            EXPECT_EQ(model->view->table->lastVisibleRow(), std::optional<std::size_t>(119));
        else
            EXPECT_EQ(model->view->table->firstVisibleRow(), std::optional<std::size_t>(first));
    }
}

TEST_F(TableLetters, InAPageTheLetterScrollsThePageAndStaysBesideWhatShows)
{
    ASSERT_NE(table, nullptr);
    QScrollArea page;
    Testing::putTableInPage(page, table, QSize(800, 500));
    load();
    for (int round = 0; round < 10 && page.verticalScrollBar()->maximum() == 0; ++round) QCoreApplication::processEvents();
    ASSERT_GT(page.verticalScrollBar()->maximum(), 3000);
    // The page's height, not the table's 5000 points, decides how many letters fit.
    const auto fits = ListModel::indexLetterCountForHeight(page.viewport()->height() - 35, Ui::IndexLetterColumn::lineHeight());
    ASSERT_EQ(letters().size(), std::min<std::size_t>(12, static_cast<std::size_t>(fits)));
    for (const char* text : {"E", "B"}) {
        SCOPED_TRACE(text);
        Ui::IndexLetterButton* button = letter(QString::fromLatin1(text));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        const std::size_t first = static_cast<std::size_t>(text[0] - 'A') * kRowsPerLetter;
        // The row sits just under the header that stays at the page's top.
        EXPECT_EQ(model->view->table->firstVisibleRow(), std::optional<std::size_t>(first));
        const QPoint rowTop = table->viewport()->mapTo(page.viewport(), QPoint(0, table->rowViewportPosition(int(first))));
        EXPECT_NEAR(rowTop.y(), 35, 2);
        // The letters moved with what shows: still inside the page's view.
        const QPoint letterTop = button->parentWidget()->mapTo(page.viewport(), QPoint(0, 0));
        EXPECT_GE(letterTop.y(), 35);
        EXPECT_LT(letterTop.y(), page.viewport()->height());
    }
}

}  // namespace TestFile_ui_TrackTableLettersTest
