// SPDX-License-Identifier: GPL-3.0-or-later
// The booklet view draws the pages of a real PDF off the main thread, one page or two side by
// side, continuous or a row at a time, with a progress bar while a booklet arrives; poppler's
// own pdftoppm is the peer for a page's size.

#include "ui/booklet/BookletLayout.h"
#include "ui/booklet/BookletView.h"
#include "ui/booklet/PdfDocument.h"

#include "platform/dispatch/Dispatch.h"
#include "presenters/theme/Palette.h"
#include "tests/support/OffscreenWidgets.h"
#include "tests/support/TempDir.h"
#include "tests/ui/GridTestSupport.h"

#include <QPainter>
#include <QPdfWriter>
#include <QKeyEvent>
#include <QPageSize>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace TestFile_ui_BookletViewTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

const QColor kPageColours[] = {QColor(200, 30, 30), QColor(30, 160, 30), QColor(30, 30, 200)};

// A booklet of `pages` A5 pages, each filled with its own colour, written by Qt's PDF writer.
std::string writeBooklet(const Testing::TempDir& dir, int pages)
{
    const std::string path = dir.file("booklet.pdf");
    QPdfWriter writer(QString::fromStdString(path));
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) writer.newPage();
        painter.fillRect(QRect(0, 0, 2000, 2000), kPageColours[page % 3]);
    }
    painter.end();
    return path;
}

QImage shown(BookletView& view)
{
    return view.viewport()->grab().toImage();
}

void keepShot(QWidget& widget, const std::string& name)
{
    const std::filesystem::path shots = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(widget.grab().save(QString::fromStdString((shots / name).string())));
}

}  // namespace

TEST(BookletLayout, RowsFollowTheDisplayMode)
{
    const std::vector<QSizeF> sizes(3, QSizeF(100, 200));
    struct Case {
        const char* name;
        int mode;
        std::vector<std::vector<int>> rows;
        double secondRowTop;
    };
    const std::vector<Case> cases{
        {"single page: a row a page, each from the top", 0, {{0}, {1}, {2}}, 10},
        {"continuous: stacked", 1, {{0}, {1}, {2}}, 220},
        {"two pages: side by side, a row at a time", 2, {{0, 1}, {2}}, 10},
        {"two pages continuous", 3, {{0, 1}, {2}}, 220},
        {"an unknown mode is a single page", 7, {{0}, {1}, {2}}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = bookletRows(sizes, c.mode, 1.0, 400);
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r].pages, c.rows[r]);
        EXPECT_EQ(rows[1].frames.front().top(), c.secondRowTop);
    }
    // Centred in the width; two pages keep a margin between them.
    const auto two = bookletRows(sizes, 2, 1.0, 400);
    EXPECT_EQ(two[0].frames[0], QRectF(95, 10, 100, 200));
    EXPECT_EQ(two[0].frames[1], QRectF(205, 10, 100, 200));
    EXPECT_EQ(bookletRows(sizes, 0, 2.0, 100)[0].frames[0], QRectF(10, 10, 200, 400)) << "wider than the view";
}

// Bytes that are no PDF, a missing file and an empty one give no document; a page is as large
// as poppler's own pdftoppm draws it at the same resolution.
TEST(PdfDocument, OpensOnlyPdfsAndDrawsPagesAtTheirSize)
{
    Testing::offscreenApplication();
    Testing::TempDir dir;
    const std::string booklet = writeBooklet(dir, 2);
    std::ofstream(dir.file("page.html")) << "<html>Not found</html>";
    std::ofstream(dir.file("empty.pdf"));
    EXPECT_FALSE(PdfDocument::open(dir.file("page.html")));
    EXPECT_FALSE(PdfDocument::open(dir.file("empty.pdf")));
    EXPECT_FALSE(PdfDocument::open(dir.file("missing.pdf")));
    EXPECT_FALSE(PdfDocument::open(dir.path().string())) << "a folder";
    const auto document = PdfDocument::open(booklet);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 2);
    const QImage page = document->render(1, 1.0);
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(Testing::nearColour(page.pixelColor(page.width() / 2, page.height() / 2), kPageColours[1], 3));
    EXPECT_TRUE(document->render(2, 1.0).isNull());
    EXPECT_TRUE(document->render(0, 1000.0).isNull()) << "beyond the pixel bound";

    std::string peer;
    ASSERT_EQ(Testing::runCommand("pdftoppm -r 72 -f 2 -l 2 -png '" + booklet + "' '" + dir.file("peer") +
                                      "' && identify -format '%w %h' '" + dir.file("peer") + "-2.png'",
                                  &peer),
              0);
    EXPECT_EQ(peer, std::to_string(page.width()) + " " + std::to_string(page.height()));
}

TEST(BookletView, DrawsPagesInEachModeAndShowsProgress)
{
    Testing::offscreenApplication();
    Dispatch::MainQueue::instance().bindToCurrentThread();
    Testing::TempDir dir;
    const std::string booklet = writeBooklet(dir, 3);

    for (const bool dark : {false, true}) {
        Theme::setDarkModeEnabled(dark);
        BookletView view;
        view.resize(900, 700);
        view.show();
        view.showProgress(std::nullopt);
        EXPECT_TRUE(view.progressShown());
        EXPECT_EQ(view.progressValue(), std::nullopt) << "no length: indeterminate";
        view.showProgress(50.0);
        EXPECT_EQ(view.progressValue(), std::optional<int>(50));

        view.setDisplayMode(0);
        view.setScale(1.0);
        view.showDocument(booklet);
        ASSERT_TRUE(Testing::pumpGridUntil([&] { return view.drawnPages().count(0) == 1; }));
        EXPECT_FALSE(view.progressShown());
        EXPECT_EQ(view.pageCount(), 3);
        EXPECT_EQ(view.drawnPages(), std::set<int>{0}) << "only the page in view is drawn";
        QImage image = shown(view);
        EXPECT_TRUE(Testing::nearColour(image.pixelColor(450, 200), kPageColours[0], 3));
        keepShot(view, std::string("booklet-single-") + (dark ? "dark" : "light") + ".png");

        // A page down shows the next page alone.
        QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &pageDown);
        EXPECT_EQ(view.currentRow(), 1);
        ASSERT_TRUE(Testing::pumpGridUntil([&] { return view.drawnPages().count(1) == 1; }));
        image = shown(view);
        EXPECT_TRUE(Testing::nearColour(image.pixelColor(450, 200), kPageColours[1], 3));

        // Two pages: the row holding that page, its two pages side by side.
        view.setDisplayMode(2);
        view.setScale(0.8);
        EXPECT_EQ(view.currentRow(), 0);
        ASSERT_TRUE(Testing::pumpGridUntil([&] { return view.drawnPages() == std::set<int>{0, 1}; }));
        image = shown(view);
        EXPECT_TRUE(Testing::nearColour(image.pixelColor(300, 200), kPageColours[0], 3));
        EXPECT_TRUE(Testing::nearColour(image.pixelColor(600, 200), kPageColours[1], 3));
        const QColor background = dark ? image.pixelColor(5, 5) : QColor(Qt::white);
        EXPECT_TRUE(Testing::nearColour(image.pixelColor(5, 5), background));
        keepShot(view, std::string("booklet-two-pages-") + (dark ? "dark" : "light") + ".png");

        // Ctrl and the wheel zoom and report the new scale.
        std::optional<double> zoomed;
        view.onZoom = [&](double scale) { zoomed = scale; };
        QWheelEvent wheel(QPointF(100, 100), view.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &wheel);
        ASSERT_TRUE(zoomed);
        EXPECT_NEAR(*zoomed, 0.88, 1e-9);
        EXPECT_EQ(view.scale(), *zoomed);
    }
    Theme::setDarkModeEnabled(false);
}

// A file that is no PDF (an error page saved as the booklet) shows an empty view and no bar.
TEST(BookletView, BytesThatAreNoPdfShowNothing)
{
    Testing::offscreenApplication();
    Dispatch::MainQueue::instance().bindToCurrentThread();
    Testing::TempDir dir;
    std::ofstream(dir.file("error.pdf")) << "<html>Service unavailable</html>";
    BookletView view;
    view.resize(400, 300);
    int changes = 0;
    view.onChange = [&] { ++changes; };
    view.showProgress(20.0);
    view.showDocument(dir.file("error.pdf"));
    ASSERT_TRUE(Testing::pumpGridUntil([&] { return changes >= 2; }));
    EXPECT_EQ(view.pageCount(), 0);
    EXPECT_FALSE(view.progressShown());
}

}  // namespace TestFile_ui_BookletViewTest
