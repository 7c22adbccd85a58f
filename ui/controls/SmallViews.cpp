// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/SmallViews.h"

#include "artwork/stylekit/FaceSelectors.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/Button.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Corvelane::Ui {

using Theme::Colour;

// Paints and configures a handful of small widgets, each independent of the others and drawing
// from its own state. The plain views paint in a space whose y grows upward, with colours looked
// up at paint time so that a theme switch needs only a repaint. The scroll area splits its extra
// painting between two hooks: the area's own paint event for the corner, the viewport's for the
// gradient. The grid filters keys before the list sees them, and the popup pairs a press with
// later moves to drag itself.
void TourMenuView::drawView(QPainter& p)
{
    QPainterPath panel;
    // The half-point inset centres the 1-wide pen inside the bounds; on the bare edge, half of the
    // line would be cut off.
    panel.addRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 4, 4);
    p.fillPath(panel, qColor(Colour::onboardingPanelBackground));
    p.strokePath(panel, QPen(qColor(Colour::separatorLine), 1));
    p.setPen(QPen(qColor(Colour::separatorLine), 1));
    // With y growing upward, a height of 240 puts this line at y 200, which is 40 below the top.
    p.drawLine(QPointF(0, height() - 40), QPointF(width(), height() - 40));
}

CertifiedTickView::CertifiedTickView(QWidget* parent) : View(parent)
{
    setFixedSize(20, 20);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CertifiedTickView::drawView(QPainter& p)
{
    drawFace(p, Artwork::Face{"drawCertifiedTick", boundsOf(*this), {}});
}

DotsLevelIndicator::DotsLevelIndicator(double minimum, double maximum, QWidget* parent)
    : View(parent), m_min(minimum), m_max(maximum)
{
}

// The value is stored as given, not clamped to the range, and read at the next paint.
void DotsLevelIndicator::setValue(double value)
{
    m_value = value;
    update();
}

void DotsLevelIndicator::drawView(QPainter& p)
{
    for (const Artwork::Face& star : Artwork::levelIndicatorStarFaces(boundsOf(*this), m_min, m_max, m_value,
                                                                      Theme::darkModeEnabled(), highlighted))
        drawFace(p, star);
}

// The 5 is fixed text and does not follow the range of a DotsLevelIndicator.
QString starsReaderText(int stars)
{
    return stars == 0 ? QStringLiteral("No rating") : QStringLiteral("%1 of 5 stars").arg(stars);
}


NoWhiteSquareScrollView::NoWhiteSquareScrollView(QWidget* parent) : QScrollArea(parent) {}

QRect NoWhiteSquareScrollView::cornerSquare() const
{
    const QScrollBar* h = horizontalScrollBar();
    const QScrollBar* v = verticalScrollBar();
    if (!h->isVisible() || !v->isVisible()) return {};
    // The bar is mapped to the area because it need not be a direct child of it, so its own
    // position could be relative to another widget. A 385 by 15 bar at (0, 285) beside a 15-wide
    // vertical bar gives the corner (385, 285, 15, 15).
    const QRect hr(h->mapTo(this, QPoint(0, 0)), h->size());
    return {hr.x() + hr.width(), hr.y(), v->width(), hr.height()};
}

bool NoWhiteSquareScrollView::event(QEvent* event)
{
    // The base paints first so that the fill below lands on top of its corner. This hook sees the
    // paint of the area itself; the viewport's paint arrives at paintEvent instead.
    const bool handled = QScrollArea::event(event);
    // The toolkit paints the corner in the style's panel colour: the page's colour instead.
    if (event->type() == QEvent::Paint) {
        const QRect corner = cornerSquare();
        if (!corner.isEmpty()) QPainter(this).fillRect(corner, qColor(Colour::mainViewBackground));
    }
    return handled;
}

void NoWhiteSquareScrollView::setGradientBackground(std::optional<QGradientStops> stops)
{
    m_gradient = std::move(stops);
    viewport()->update();
}

// The gradient goes down before the base paints, so it stays behind. Its painter lives in the
// inner block because a widget can have only one active painter at a time, and the base may open
// its own on the viewport.
void NoWhiteSquareScrollView::paintEvent(QPaintEvent* event)
{
    if (m_gradient) {
        QPainter p(viewport());
        // Bottom to top, as a gradient drawn at 90°.
        QLinearGradient g(0, viewport()->height(), 0, 0);
        g.setStops(*m_gradient);
        p.fillRect(viewport()->rect(), g);
    }
    QScrollArea::paintEvent(event);
}

void TransportInfoLineContainer::drawView(QPainter& p)
{
    QPainterPath box;
    box.addRoundedRect(QRectF(0, 0, width(), height()), 4, 4);
    p.fillPath(box, qColor(Colour::headerBarBg));
}

CollectionView::CollectionView(QWidget* parent) : QListView(parent) {}

namespace {

// Compares the typed text, not the key code, so Shift+Space counts as well, while keys that type
// nothing, such as the arrows, still reach the list.
bool isPlainSpace(const QKeyEvent* e)
{
    return e->text() == QLatin1String(" ");
}

}  // namespace

void CollectionView::keyPressEvent(QKeyEvent* event)
{
    // The window's play key has had its turn already (the grid takes no shortcut override).
    if (isPlainSpace(event)) return event->accept();
    QListView::keyPressEvent(event);
}

// The release is accepted like the press, so the list never sees half of a key stroke and the
// event does not travel on to the parent widget.
void CollectionView::keyReleaseEvent(QKeyEvent* event)
{
    if (isPlainSpace(event)) return event->accept();
    QListView::keyReleaseEvent(event);
}

InAppHelpPopup::InAppHelpPopup(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_text(new QLabel(this)),
      m_close(new ArtworkButton(ArtworkKind::settingsClose, this))
{
    setObjectName(QStringLiteral("CVLInAppHelpPopup"));
    // As the button that opens it is named.
    setWindowTitle(QStringLiteral("Help"));
    exposeAccessibleDialog(*this);
    m_text->setWordWrap(true);
    m_text->setFont(faceFont("Rubik-Regular", Theme::largeFontEnabled() ? 13.5 : 10));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, qColor(Colour::secondaryText));
    m_text->setPalette(palette);
    m_close->setFixedSize(16, 16);
    auto* column = new QVBoxLayout(this);
    column->addWidget(m_close, 0, Qt::AlignRight);
    column->addWidget(m_text, 1);
    // The cast holds because the constructor made this button an ArtworkButton; the member has the
    // wider type only for callers. Capturing this is sound since the button is a child and dies
    // with the popup. Closing only hides the window unless its owner sets WA_DeleteOnClose.
    static_cast<Button*>(m_close)->action = [this](Button&) { close(); };
}

void InAppHelpPopup::mousePressEvent(QMouseEvent* event)
{
    // Keeps the pointer's offset from the window's corner. A press at (510, 320) on a window at
    // (500, 300) stores (10, 20), and a move to (530, 350) then puts the window at (520, 330).
    m_dragFrom = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void InAppHelpPopup::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - m_dragFrom);
    event->accept();
}

}  // namespace Corvelane::Ui
