// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/onboarding/TourPopoverView.h"
#include "ui/onboarding/OnboardingColours.h"

#include "artwork/stylekit/FaceSelectors.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"

#include <QPainter>

namespace Corvelane::Ui {

namespace {

// Draws the tour's callout and the pictogram. The setters only store the edge and offset and ask
// for a repaint; drawView then has shape work out the geometry afresh from the current size, so a
// resize leaves nothing stale. shape is static and touches no view, so the same geometry can be
// had for a size before any widget has it.
constexpr double kArrowHalf = 11;
// Distance from the arrow's base on the panel to its apex on the view's edge.
constexpr double kArrowDepth = 14;
// Margin on the two sides next to the arrow's edge; the side opposite the arrow has none.
constexpr double kSide = 7;

}  // namespace

// `alpha`, from 0 clear to 1 solid, replaces the opacity the palette colour came with.
QColor onboardingColour(Theme::Colour colour, double alpha)
{
    QColor c = qColor(colour);
    c.setAlphaF(float(alpha));
    return c;
}

void TourPopoverView::setArrowEdge(int edge)
{
    m_edge = edge;
    update();
}

// Not limited here, so the caller keeps the arrow on the panel. For a left arrow at height 200,
// the base clears the rounded corners while the offset stays within 78 either way: 100 - 11 - 78 =
// 11, which is the margin 7 plus the radius 4.
void TourPopoverView::setArrowOffset(double offset)
{
    m_offset = offset;
    update();
}

// Base and apex shift together, so the arrow keeps its form. With 300 × 200, edge 0 and offset 20,
// the panel starts at (14, 7) and measures 286 × 186, the base runs from y 69 to 91 and the apex
// is at (0, 80).
TourPopoverView::Shape TourPopoverView::shape(double w, double h, int edge, double o)
{
    Shape s;
    s.hasArrow = edge >= 0 && edge <= 3;
    switch (edge) {
    case 0:
        s.panel = {kArrowDepth, kSide, w - kArrowDepth, h - 2 * kSide};
        s.baseStart = {kArrowDepth, h / 2 - kArrowHalf - o};
        s.baseEnd = {kArrowDepth, h / 2 + kArrowHalf - o};
        s.apex = {0, h / 2 - o};
        // In each arrow case the line lies 34 below the panel's top. Here the top is at h - 7,
        // hence 41; an arrow on top lowers it to h - 14, hence 48; with the arrow at the bottom it
        // is h itself.
        s.separator = {kArrowDepth, h - 41, w, h - 41};
        break;
    case 1:
        s.panel = {kSide, 0, w - 2 * kSide, h - kArrowDepth};
        s.baseStart = {w / 2 - kArrowHalf - o, h - kArrowDepth};
        s.baseEnd = {w / 2 + kArrowHalf - o, h - kArrowDepth};
        s.apex = {w / 2 - o, h};
        s.separator = {kSide, h - 48, w - kSide, h - 48};
        break;
    case 2:
        s.panel = {0, kSide, w - kArrowDepth, h - 2 * kSide};
        s.baseStart = {w - kArrowDepth, h / 2 - kArrowHalf - o};
        s.baseEnd = {w - kArrowDepth, h / 2 + kArrowHalf - o};
        s.apex = {w, h / 2 - o};
        s.separator = {0, h - 41, w - kArrowDepth, h - 41};
        break;
    case 3:
        s.panel = {kSide, kArrowDepth, w - 2 * kSide, h - kArrowDepth};
        s.baseStart = {w / 2 - kArrowHalf - o, kArrowDepth};
        s.baseEnd = {w / 2 + kArrowHalf - o, kArrowDepth};
        s.apex = {w / 2 - o, 0};
        s.separator = {kSide, h - 34, w - kSide, h - 34};
        break;
    default:
        s.panel = {0, 0, w, h};
        break;
    }
    return s;
}

void TourPopoverView::drawView(QPainter& painter)
{
    const Shape s = shape(width(), height(), m_edge, m_offset);
    const QColor fill = onboardingColour(Theme::Colour::onboardingPanelBackground);
    const QColor line = onboardingColour(Theme::Colour::separatorLine);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The half-point inset puts the one-point border wholly inside the panel's rectangle.
    panel.addRoundedRect(s.panel.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.fillPath(panel, fill);
    painter.strokePath(panel, QPen(line, 1));
    // Without an arrow the separator is left out too, as shape gives it no position.
    if (!s.hasArrow) return;
    // Along the side edges the base runs vertically, along the others horizontally.
    const bool side = m_edge == 0 || m_edge == 2;
    const QPointF along = side ? QPointF(0, 1) : QPointF(1, 0);
    // The filled arrow reaches one point into the panel to cover its border under the base.
    const QPointF inward = m_edge == 0 ? QPointF(1, 0) : m_edge == 2 ? QPointF(-1, 0) : m_edge == 1 ? QPointF(0, -1)
                                                                                                    : QPointF(0, 1);
    QPainterPath arrow;
    arrow.moveTo(s.baseStart);
    arrow.lineTo(s.apex);
    arrow.lineTo(s.baseEnd);
    arrow.lineTo(s.baseEnd + inward);
    arrow.lineTo(s.baseStart + inward);
    arrow.closeSubpath();
    painter.fillPath(arrow, fill);
    // Stroking in the fill colour widens the arrow by half a point, hiding what is left of the
    // panel's border at the base. The outline must therefore come after it.
    painter.strokePath(arrow, QPen(fill, 1));
    // The base stays open, so arrow and panel read as one piece. The one-point stubs past each end
    // join the outline to the border.
    QPainterPath outline;
    outline.moveTo(s.baseStart);
    outline.lineTo(s.apex);
    outline.lineTo(s.baseEnd);
    outline.lineTo(s.baseEnd + along);
    outline.moveTo(s.baseStart);
    outline.lineTo(s.baseStart - along);
    painter.strokePath(outline, QPen(line, 1));
    painter.setPen(QPen(line, 1));
    painter.drawLine(s.separator);
}

void LogoView::drawView(QPainter& painter)
{
    Artwork::Face face;
    // The drawing is picked by a string, so the compiler cannot catch a misspelt name.
    face.drawing = "drawCorvelanePicto";
    face.frame = {0, 0, double(width()), double(height())};
    face.flags.darkMode = Theme::darkModeEnabled();
    face.flags.enabled = true;
    face.flags.active = true;
    drawFace(painter, face);
}

}  // namespace Corvelane::Ui
