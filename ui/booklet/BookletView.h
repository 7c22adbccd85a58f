// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The booklet page's document: the pages of one PDF drawn off the main thread into a scroll
// area of our own, one page or two side by side, continuous or a row at a time, with a
// progress bar while a web booklet arrives. Ctrl and the wheel zoom. Main thread.

#include "ui/booklet/BookletLayout.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QProgressBar;

namespace Corvelane::Dispatch {
class SerialQueue;
}
namespace Corvelane::Controller {
class BookletViewPort;
class PdfViewListModel;
}

namespace Corvelane::Ui {

class PdfDocument;

class BookletView final : public QAbstractScrollArea {
public:
    explicit BookletView(QWidget* parent = nullptr);
    ~BookletView() override;

    // Opens the file on the document's own thread; the pages follow as they are drawn.
    void showDocument(const std::string& path);
    void showProgress(std::optional<double> percent);
    void setDisplayMode(int mode);
    int displayMode() const { return m_mode; }
    void setScale(double scale);
    double scale() const { return m_scale; }

    // What tests and scripts read.
    int pageCount() const { return static_cast<int>(m_pageSizes.size()); }
    // The row shown at the top (the only one outside the continuous layouts).
    int currentRow() const { return m_currentRow; }
    bool progressShown() const;
    // The indicator's value in percent; none while it shows only that something happens.
    std::optional<int> progressValue() const;
    std::set<int> drawnPages() const;
    // After a document opened (or failed to) and after each page drawn.
    std::function<void()> onChange;
    // The reader zoomed (Ctrl and the wheel).
    std::function<void(double scale)> onZoom;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void m_relayout();
    void m_requestVisiblePages();
    void m_showRow(int row);
    void m_changed();

    std::shared_ptr<Dispatch::SerialQueue> m_queue;
    std::shared_ptr<PdfDocument> m_document;
    std::vector<QSizeF> m_pageSizes;
    std::vector<BookletRow> m_rows;
    int m_mode = 0;
    double m_scale = 1.0;
    int m_currentRow = 0;
    // Pages drawn at the current scale; a new scale or document starts a new generation.
    std::map<int, QImage> m_images;
    std::set<int> m_requested;
    std::uint64_t m_generation = 0;
    QProgressBar* m_progress = nullptr;
    std::shared_ptr<bool> m_alive;
};

// The window's view of a booklet model.
std::shared_ptr<Controller::BookletViewPort> makeBookletView(Controller::PdfViewListModel& model);

}  // namespace Corvelane::Ui
