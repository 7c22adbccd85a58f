// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/booklet/BookletView.h"

#include "artwork/stylekit/StyleKit.h"
#include "foundation/log/Log.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/PdfViewListModel.h"
#include "presenters/lists/ports/BookletViewPort.h"
#include "presenters/theme/Palette.h"
#include "ui/booklet/PdfDocument.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/pages/PageFill.h"
#include "ui/pages/PageView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace Corvelane::Ui {

namespace {

// Limits for setScale, in logical pixels per point: at 1.0 a page 612 points wide takes 612
// pixels.
constexpr double kMinimumScale = 0.1;
constexpr double kMaximumScale = 8.0;
constexpr double kZoomStep = 1.1;

int validMode(int mode)
{
    return mode >= 0 && mode <= 3 ? mode : 0;
}

// Poppler tears its global state down with the last document it has open, and that must never
// run on a worker beside the process's own exit (it crashed there): whichever thread lets the
// document go last, it is deleted on the main thread. At exit a deletion still queued is skipped.
std::shared_ptr<PdfDocument> deletedOnMain(std::unique_ptr<PdfDocument> opened)
{
    // A null `opened` is fine: the shared pointer then tests false, and deleting null does
    // nothing.
    return std::shared_ptr<PdfDocument>(opened.release(), [](PdfDocument* document) {
        if (Dispatch::isMainThread())
            delete document;
        else
            Dispatch::runOnMain([document] { delete document; });
    });
}

}  // namespace

// m_queue runs opening and drawing one job after another, which keeps the document to one thread
// at a time. m_alive lets results that come back to the main thread find out whether the view
// still exists.
BookletView::BookletView(QWidget* parent)
    : QAbstractScrollArea(parent), m_queue(Dispatch::SerialQueue::create()), m_alive(std::make_shared<bool>(true))
{
    setObjectName(QStringLiteral("bookletView"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("bookletProgress"));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setFixedSize(200, 12);
    m_progress->hide();
}

BookletView::~BookletView()
{
    *m_alive = false;
    // The document is let go after any page still being drawn (then deleted on the main thread).
    m_queue->async([document = std::move(m_document)] {});
}

// The previous document stays on show until the new one has been opened on the queue. A file that
// cannot be opened arrives as null and leaves the view with no pages.
void BookletView::showDocument(const std::string& path)
{
    m_progress->hide();
    // Pages of the previous document that are still being drawn carry the older number and are
    // dropped when they arrive.
    ++m_generation;
    std::weak_ptr<bool> alive = m_alive;
    BookletView* self = this;
    const std::uint64_t generation = m_generation;
    m_queue->async([path, alive, self, generation] {
        std::shared_ptr<PdfDocument> document = deletedOnMain(PdfDocument::open(path));
        if (!document) logMessage("The booklet is no PDF that can be shown", Util::LogWarning);
        Dispatch::runOnMain([document, alive, self, generation] {
            const auto live = alive.lock();
            // The flag is cleared and read on the main thread, so the view cannot go away between
            // this test and the lines below. `self` must not be touched before it.
            if (!live || !*live || generation != self->m_generation) return;
            self->m_document = document;
            self->m_pageSizes = document ? document->pageSizes() : std::vector<QSizeF>();
            // Images and requests are keyed by page index alone, so those of the previous document
            // would pass for pages of this one.
            self->m_images.clear();
            self->m_requested.clear();
            self->m_currentRow = 0;
            self->m_relayout();
            self->m_changed();
        });
    });
}

void BookletView::showProgress(std::optional<double> percent)
{
    if (percent) {
        m_progress->setRange(0, 100);
        // The fraction is cut off, so 57.9 shows as 57; values outside 0 to 100 go to the nearer
        // end.
        m_progress->setValue(static_cast<int>(std::clamp(*percent, 0.0, 100.0)));
    } else {
        // No length announced: a bar that only says bytes are coming.
        m_progress->setRange(0, 0);
    }
    m_progress->move((width() - m_progress->width()) / 2, (height() - m_progress->height()) / 2);
    m_progress->show();
    m_changed();
}

bool BookletView::progressShown() const
{
    // isHidden() tells whether the bar itself was hidden; isVisible() would also be false while
    // the window is not shown.
    return !m_progress->isHidden();
}

std::optional<int> BookletView::progressValue() const
{
    if (m_progress->maximum() == 0) return std::nullopt;
    return m_progress->value();
}

std::set<int> BookletView::drawnPages() const
{
    std::set<int> pages;
    for (const auto& [page, image] : m_images)
        if (!image.isNull()) pages.insert(page);
    return pages;
}

// Pages already drawn are kept, since a mode changes where they stand but not their size;
// m_relayout asks for those newly in view.
void BookletView::setDisplayMode(int mode)
{
    mode = validMode(mode);
    if (mode == m_mode) return;
    // The first page of the row in view stays in view.
    const int firstPage = m_currentRow < int(m_rows.size()) && !m_rows[std::size_t(m_currentRow)].pages.empty()
                              ? m_rows[std::size_t(m_currentRow)].pages.front()
                              : 0;
    m_mode = mode;
    // Row 3 of two pages begins with page 6, so it becomes row 6 of single pages. Back from page
    // 7, 7 / 2 gives row 3 again, which holds 6 and 7.
    m_currentRow = (mode == 2 || mode == 3) ? firstPage / 2 : firstPage;
    m_relayout();
}

void BookletView::setScale(double scale)
{
    scale = std::clamp(scale, kMinimumScale, kMaximumScale);
    // Compared after clamping, so zooming on at either limit does not throw the drawn pages away.
    if (scale == m_scale) return;
    m_scale = scale;
    // Pages still being drawn at the old scale are dropped when they arrive; without this they
    // would land among the new ones.
    ++m_generation;
    m_images.clear();
    m_requested.clear();
    m_relayout();
}

// Must follow each change of pages, mode, scale, width or current row: it rebuilds the rows, fits
// the scroll bars to them, then requests and repaints what is in view.
void BookletView::m_relayout()
{
    m_rows = bookletRows(m_pageSizes, m_mode, m_scale, viewport()->width());
    // With no rows this gives 0, which is no valid index, hence the checks on m_rows before each
    // use below.
    m_currentRow = std::clamp(m_currentRow, 0, std::max(0, int(m_rows.size()) - 1));
    double contentHeight = 0;
    double contentWidth = 0;
    if (bookletModeContinuous(m_mode)) {
        // Each row counts both its margins but shares one with the next. Two rows of height 120
        // take 110 + 110 + 10 = 230, matching how bookletRows stacks them.
        for (const auto& row : m_rows) contentHeight += row.height - 10;
        contentHeight += 10;
    } else if (!m_rows.empty()) {
        contentHeight = m_rows[std::size_t(m_currentRow)].height;
    }
    // The widest row counts even when only one is shown, so the horizontal range stays the same
    // while pages are turned.
    for (const auto& row : m_rows)
        for (const auto& frame : row.frames) contentWidth = std::max(contentWidth, frame.right() + 10);
    // Rounded up so that the last partial pixel can be reached: 230.4 in a view of 200 gives a
    // maximum of 31.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentHeight)) - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentWidth)) - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    if (bookletModeContinuous(m_mode) && m_currentRow < int(m_rows.size()) && !m_rows[std::size_t(m_currentRow)].frames.empty())
        verticalScrollBar()->setValue(int(m_rows[std::size_t(m_currentRow)].frames.front().top() - 10));
    // The scroll bars call scrollContentsBy only when a value changes, so a layout that leaves
    // them where they were has to request its pages here.
    m_requestVisiblePages();
    viewport()->update();
}

void BookletView::m_showRow(int row)
{
    row = std::clamp(row, 0, std::max(0, int(m_rows.size()) - 1));
    // Turning past the first or last row ends here, before the scroll position is reset.
    if (row == m_currentRow) return;
    m_currentRow = row;
    m_relayout();
    verticalScrollBar()->setValue(0);
}

// Queues a drawing for each page that meets the visible part and was not asked for yet. Called
// after each layout and each scroll, so m_requested is what keeps a page from being queued twice.
void BookletView::m_requestVisiblePages()
{
    if (!m_document) return;
    const QRectF visible(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                         viewport()->height());
    std::weak_ptr<bool> alive = m_alive;
    BookletView* self = this;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        if (!bookletModeContinuous(m_mode) && int(r) != m_currentRow) continue;
        const auto& row = m_rows[r];
        for (std::size_t i = 0; i < row.pages.size(); ++i) {
            const int page = row.pages[i];
            if (!row.frames[i].intersects(visible) || m_requested.count(page)) continue;
            // Stays set even when the drawing fails, so such a page is not tried again at each
            // scroll, only after a new scale or document.
            m_requested.insert(page);
            // Drawn in device pixels to stay sharp on a scaled screen: scale 1.5 at a ratio of 2
            // asks for 3 pixels per point. paintEvent fits the image back into its frame.
            const double pixels = m_scale * devicePixelRatioF();
            // The job holds its own reference to the document, so it can finish after another one
            // has been opened or the view is gone.
            m_queue->async([document = m_document, page, pixels, alive, self, generation = m_generation] {
                QImage image = document->render(page, pixels);
                Dispatch::runOnMain([image = std::move(image), page, alive, self, generation]() mutable {
                    const auto live = alive.lock();
                    if (!live || !*live || generation != self->m_generation) return;
                    self->m_images[page] = std::move(image);
                    self->viewport()->update();
                    self->m_changed();
                });
            });
        }
    }
}

void BookletView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(),
                     Theme::darkModeEnabled() ? qColor(Artwork::StyleKit::mainViewBg_dark()) : QColor(Qt::white));
    // Frames are in content coordinates; scrolling down by 100 moves them up by 100 on the
    // viewport.
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        if (!bookletModeContinuous(m_mode) && int(r) != m_currentRow) continue;
        const auto& row = m_rows[r];
        for (std::size_t i = 0; i < row.pages.size(); ++i) {
            const QRectF frame = row.frames[i].translated(offset);
            if (!frame.intersects(viewport()->rect())) continue;
            const auto found = m_images.find(row.pages[i]);
            if (found != m_images.end() && !found->second.isNull())
                painter.drawImage(frame, found->second);
            else
                painter.fillRect(frame, Qt::white);
            painter.setPen(QColor(0, 0, 0, 60));
            // Half a pixel outside the frame, so the outline runs around the page rather than over
            // its edge.
            painter.drawRect(frame.adjusted(-0.5, -0.5, 0.5, 0.5));
        }
    }
}

void BookletView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The bar is in no layout, so it has to be centred again by hand, as in showProgress.
    m_progress->move((width() - m_progress->width()) / 2, (height() - m_progress->height()) / 2);
    m_relayout();
}

// Called by the scroll area when a scroll bar's value changes. The base class is not called:
// nothing is shifted, the viewport is painted anew at the new offset.
void BookletView::scrollContentsBy(int, int)
{
    if (bookletModeContinuous(m_mode)) {
        // The row whose bottom is below the top of the view is the one in view.
        const double top = verticalScrollBar()->value();
        for (std::size_t r = 0; r < m_rows.size(); ++r)
            if (!m_rows[r].frames.empty() && m_rows[r].frames.front().top() + m_rows[r].height > top) {
                m_currentRow = int(r);
                break;
            }
    }
    m_requestVisiblePages();
    viewport()->update();
}

void BookletView::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch is 120, positive away from the user. Finer movements divide to 0 and
    // neither zoom nor turn a page.
    const int steps = event->angleDelta().y() / 120;
    if (event->modifiers() & Qt::ControlModifier) {
        if (steps == 0) return;
        // One notch from 1.0 gives 1.1, two at once 1.21; negative steps divide by the same
        // factor.
        setScale(m_scale * std::pow(kZoomStep, steps));
        // Reports m_scale rather than the value asked for, since setScale may have clamped it.
        if (onZoom) onZoom(m_scale);
        event->accept();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // Outside the continuous layouts the wheel turns the page once the row's edge is reached.
    if (!bookletModeContinuous(m_mode) && steps != 0 &&
        ((steps < 0 && bar->value() == bar->maximum()) || (steps > 0 && bar->value() == bar->minimum()))) {
        m_showRow(m_currentRow + (steps < 0 ? 1 : -1));
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void BookletView::keyPressEvent(QKeyEvent* event)
{
    // Unlike the wheel, these keys turn the page at once, even when the row has more to scroll. In
    // the continuous layouts they fall through to the scroll area's own handling.
    if (!bookletModeContinuous(m_mode) && (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_Right)) {
        m_showRow(m_currentRow + 1);
        return;
    }
    if (!bookletModeContinuous(m_mode) && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_Left)) {
        m_showRow(m_currentRow - 1);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void BookletView::m_changed()
{
    if (onChange) onChange();
}

namespace {

// The model's handle on its view: the widget goes into the page's section and is deleted with
// this handle.
class BookletViewHost final : public Controller::BookletViewPort {
public:
    explicit BookletViewHost(Controller::PdfViewListModel& model) : m_model(&model), m_view(new BookletView)
    {
        m_view->onZoom = [this](double scale) {
            if (m_model) m_model->scaleChangedInView(scale);
        };
        m_view->onChange = [this] {
            // m_view is a QPointer, which turns null when the widget is deleted elsewhere, for
            // instance by a Qt parent.
            if (!placesLogged() || !m_view) return;
            logMessage("Booklet view: pages " + std::to_string(m_view->pageCount()) + ", drawn " +
                           std::to_string(m_view->drawnPages().size()) + ", progress " +
                           (m_view->progressShown()
                                ? (m_view->progressValue() ? std::to_string(*m_view->progressValue()) : "indeterminate")
                                : "hidden"),
                       Util::LogInfo);
        };
    }
    // Deleting null does nothing, so a widget that is already gone is no problem here.
    ~BookletViewHost() override { delete m_view.data(); }
    BookletViewHost(const BookletViewHost&) = delete;
    BookletViewHost& operator=(const BookletViewHost&) = delete;

    void showDocument(const std::string& path) override
    {
        if (m_view) m_view->showDocument(path);
    }
    void showProgress(std::optional<double> percent) override
    {
        if (m_view) m_view->showProgress(percent);
    }
    void setDisplayMode(int mode) override
    {
        if (m_view) m_view->setDisplayMode(mode);
    }
    int displayMode() const override { return m_view ? m_view->displayMode() : 0; }
    void setScale(double scale) override
    {
        if (m_view) m_view->setScale(scale);
    }
    void placeIn(std::shared_ptr<Controller::SectionWrapperPort> section) override
    {
        // Kept even when the embedding below does not succeed; holding it keeps the section alive
        // as long as this handle or until another replaces it.
        m_section = std::move(section);
        if (!m_view || !m_section || !embedInSection(m_section.get(), m_view)) return;
        fillScrollingPage(m_view, 300);
        m_view->setFocus(Qt::OtherFocusReason);
    }
    void detach() override
    {
        // After this the view can still be shown and used, but zooming no longer reaches the
        // model. onChange stays, as it only logs.
        m_model = nullptr;
        if (m_view) m_view->onZoom = nullptr;
    }

private:
    Controller::PdfViewListModel* m_model;
    QPointer<BookletView> m_view;
    std::shared_ptr<Controller::SectionWrapperPort> m_section;
};

}  // namespace

std::shared_ptr<Controller::BookletViewPort> makeBookletView(Controller::PdfViewListModel& model)
{
    return std::make_shared<BookletViewHost>(model);
}

}  // namespace Corvelane::Ui
