// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/HoverRows.h"

#include "ui/controls/TextViews.h"
#include "ui/kit/ThemeAdapters.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace Corvelane::Ui {

namespace {

// The first column's cells: the hovered row's grip replaces its text.
class GripDelegate final : public QStyledItemDelegate {
public:
    GripDelegate(HoverRows* rows, QObject* parent) : QStyledItemDelegate(parent), m_rows(rows) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (m_rows && m_rows->framedNumbers()) return paintFramed(painter, option, index);
        if (!m_rows || index.row() != m_rows->hoveredRow()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (style) style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
        const bool enabled = option.state.testFlag(QStyle::State_Enabled);
        drawGrip(*painter, option.rect, qColor(enabled ? Theme::Colour::control : Theme::Colour::controlDisabled));
    }

private:
    void paintFramed(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        const QString text = plain.text;
        // A row without a number (the sort editor's add row) is no criterion: nothing framed.
        if (text.isEmpty()) return QStyledItemDelegate::paint(painter, option, index);
        plain.text.clear();
        const QWidget* widget = option.widget;
        if (QStyle* style = widget ? widget->style() : nullptr) style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
        const bool enabled = option.state.testFlag(QStyle::State_Enabled);
        TextInEllipseLook look;
        look.text = text;
        look.font = option.font;
        look.textColour = qColor(enabled ? Theme::Colour::control : Theme::Colour::controlDisabled);
        look.moving = index.row() == m_rows->hoveredRow();
        look.enabled = enabled;
        paintTextInEllipse(*painter, QRectF(option.rect).adjusted(0, 1, 0, -1), look);
    }

    QPointer<HoverRows> m_rows;
};

}  // namespace

HoverRows::HoverRows(QAbstractItemView* view)
    : QObject(view), m_view(view), m_viewWidget(view), m_viewport(view->viewport())
{
    setObjectName(QStringLiteral("hoverRows"));
    view->setItemDelegateForColumn(0, new GripDelegate(this, view));
    view->setMouseTracking(true);
    view->viewport()->setMouseTracking(true);
    m_viewport->installEventFilter(this);
    for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] { updateTracking(); });
    if (QAbstractItemModel* model = view->model()) {
        const auto later = [this] { m_updateLater(); };
        connect(model, &QAbstractItemModel::rowsInserted, this, later);
        connect(model, &QAbstractItemModel::rowsRemoved, this, later);
        connect(model, &QAbstractItemModel::rowsMoved, this, later);
        connect(model, &QAbstractItemModel::modelReset, this, later);
        connect(model, &QAbstractItemModel::layoutChanged, this, later);
    }
}

void HoverRows::setReorderable(bool on)
{
    if (m_reorderable == on) return;
    m_reorderable = on;
    m_view->viewport()->update();
}

void HoverRows::setFramedNumbers(bool on)
{
    if (m_framed == on) return;
    m_framed = on;
    m_view->viewport()->update();
}

void HoverRows::updateTracking()
{
    m_updateQueued = false;
    if (!m_viewAlive()) return;
    QWidget* port = m_view->viewport();
    const QPoint point = port->mapFromGlobal(QCursor::pos());
    m_testPoint(point, port->isVisible() && port->rect().contains(point));
}

// False once the view's own destruction has begun below the item view: its rows, model and
// scrolling are gone then, and nothing may be asked of them.
bool HoverRows::m_viewAlive() const
{
    return qobject_cast<const QAbstractItemView*>(m_viewWidget) != nullptr;
}

bool HoverRows::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_viewport || !m_viewAlive()) return false;
    switch (event->type()) {
    case QEvent::MouseMove: m_testPoint(static_cast<QMouseEvent*>(event)->position().toPoint(), true); break;
    case QEvent::Enter: updateTracking(); break;
    case QEvent::Leave: m_testPoint({}, false); break;
    // The rows under the pointer change without the pointer moving; the view lays them out
    // before its next paint, so the test waits for the event loop.
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::LayoutRequest: m_updateLater(); break;
    default: break;
    }
    return false;
}

void HoverRows::m_updateLater()
{
    if (m_updateQueued) return;
    m_updateQueued = true;
    QMetaObject::invokeMethod(this, [this] { updateTracking(); }, Qt::QueuedConnection);
}

void HoverRows::m_testPoint(const QPoint& viewportPoint, bool inside)
{
    const QModelIndex index = inside ? m_view->indexAt(viewportPoint) : QModelIndex();
    const int row = index.isValid() ? index.row() : -1;
    if (row == m_hovered) return;
    const int before = m_hovered;
    m_hovered = row;
    // Both rows redraw: the one that lost the grip and the one that gained it.
    QAbstractItemModel* model = m_view->model();
    for (const int changed : {before, row}) {
        if (changed < 0 || !model || changed >= model->rowCount(m_view->rootIndex())) continue;
        const QRect cell = m_view->visualRect(model->index(changed, 0, m_view->rootIndex()));
        m_view->viewport()->update(QRect(0, cell.top(), m_view->viewport()->width(), cell.height()));
    }
}

void drawGrip(QPainter& painter, const QRectF& cell, const QColor& colour)
{
    constexpr double kLength = 10, kGap = 3;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(colour);
    pen.setWidthF(1.2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QPointF centre = cell.center();
    for (int line = -1; line <= 1; ++line) {
        const double y = centre.y() + line * kGap;
        painter.drawLine(QPointF(centre.x() - kLength / 2, y), QPointF(centre.x() + kLength / 2, y));
    }
    painter.restore();
}

}  // namespace Corvelane::Ui
