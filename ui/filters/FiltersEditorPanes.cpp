// SPDX-License-Identifier: GPL-3.0-or-later
// The filters editor's panes: the rules pane over the filters pane on the panel's ground, the
// divider between them with its button, and the panel's frame.
#include "ui/filters/FiltersEditorParts.h"

#include "artwork/stylekit/FaceSelectors.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/kit/View.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace Corvelane::Ui::FiltersEditorParts {

void FiltersPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    // The straight edge faces the divider: the rounded box reaches past it, clipped.
    const QRectF box(0.5, m_top ? 0.0 : -8.0, width() - 1.0, height() + 8.0);
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    painter.fillPath(path, qColor(Theme::Colour::panelBackground));
}

void FiltersSplitHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const QColor fill = qColor(Theme::Colour::panelBackground);
    // The upper pane's rounded bottom, then the lower pane's rounded top.
    painter.save();
    painter.setClipRect(QRectF(0, 0, w, 5));
    QPainterPath upper;
    upper.addRoundedRect(QRectF(0.5, -7, w - 1, 12), 4, 4);
    painter.fillPath(upper, fill);
    painter.restore();
    painter.save();
    painter.setClipRect(QRectF(0, 15, w, h - 15));
    QPainterPath lower;
    lower.addRoundedRect(QRectF(0.5, 15, w - 1, 12), 4, 4);
    painter.fillPath(lower, fill);
    painter.restore();
    // The button in the middle.
    const QRectF box(w / 2 - 10, h / 2 - 10, 20, 20);
    QPainterPath button;
    button.addRoundedRect(box.adjusted(0.3, 0, -0.3, 0), 2, 2);
    painter.fillPath(button, fill);
    beginUpSpace(painter, h, false);
    drawFace(painter, Artwork::filtersSplitFace({0, 0, w, h}, false, Theme::darkModeEnabled()));
}

FiltersSplit::FiltersSplit(QWidget* parent) : QSplitter(Qt::Vertical, parent)
{
    setObjectName(QStringLiteral("filtersSplit"));
    setChildrenCollapsible(false);
    setHandleWidth(kSplitThickness);
}

void FiltersSplit::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    if (height() <= 0 || !initialRulesHeight || count() < 2) return;
    const int rules = int(*std::exchange(initialRulesHeight, std::nullopt));
    setSizes({rules, std::max(1, height() - rules - handleWidth())});
}

void PanelFrame::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (onShown) onShown();
}

}  // namespace Corvelane::Ui::FiltersEditorParts
