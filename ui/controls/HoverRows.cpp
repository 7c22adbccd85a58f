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
        // With framed numbers the number is the view laid over the cell.
        if (m_rows && m_rows->framedNumbers()) return paintWithoutText(painter, option, index);
        if (!m_rows || index.row() != m_rows->hoveredRow()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        paintWithoutText(painter, option, index);
        const bool enabled = option.state.testFlag(QStyle::State_Enabled);
        drawGrip(*painter, option.rect, qColor(enabled ? Theme::Colour::control : Theme::Colour::controlDisabled));
    }

    // The number's view stands in the cell less a point above and below, clear of the row lines.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (dynamic_cast<TextInEllipse*>(editor)) return editor->setGeometry(option.rect.adjusted(0, 1, 0, -1));
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    }

private:
    // The cell's own ground and selection.
    void paintWithoutText(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        const QWidget* widget = option.widget;
        if (QStyle* style = widget ? widget->style() : nullptr) style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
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
        const auto later = [this] {
            m_placeNumbers();
            m_updateLater();
        };
        connect(model, &QAbstractItemModel::rowsInserted, this, later);
        connect(model, &QAbstractItemModel::rowsRemoved, this, later);
        connect(model, &QAbstractItemModel::rowsMoved, this, later);
        connect(model, &QAbstractItemModel::modelReset, this, later);
        connect(model, &QAbstractItemModel::layoutChanged, this, later);
        // A cell changed in place moves no row under the pointer, but its number may be new.
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { m_placeNumbers(); });
    }
}

void HoverRows::setReorderable(bool on)
{
    if (m_reorderable == on) return;
    m_reorderable = on;
    m_view->viewport()->update();
    m_showHandle();
}

void HoverRows::setFramedNumbers(bool on)
{
    if (m_framed == on) return;
    m_framed = on;
    m_placeNumbers();
    m_view->viewport()->update();
}

// Each numbered row's first cell gets its framed number, a view the pointer passes through to
// the list (which follows it and starts the drags); a cell some other widget covers (the sort
// editor's add row) is left alone. Called again whenever the rows or their cells change.
void HoverRows::m_placeNumbers()
{
    QAbstractItemModel* model = m_view->model();
    if (!model) return;
    const QModelIndex root = m_view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex cell = model->index(row, 0, root);
        const QString number = m_framed ? cell.data(Qt::DisplayRole).toString() : QString();
        QWidget* covering = m_view->indexWidget(cell);
        auto* framed = dynamic_cast<TextInEllipse*>(covering);
        if (covering && !framed) continue;
        if (number.isEmpty()) {
            if (framed) m_view->setIndexWidget(cell, nullptr);
            continue;
        }
        if (!framed) {
            framed = new TextInEllipse;
            framed->setObjectName(QStringLiteral("rowNumber"));
            framed->setAttribute(Qt::WA_TransparentForMouseEvents);
            framed->setFocusPolicy(Qt::NoFocus);
            m_view->setIndexWidget(cell, framed);
        }
        // The number keeps the controls' colour, dimmed with the list.
        QPalette colours = framed->palette();
        colours.setColor(QPalette::Active, QPalette::WindowText, qColor(Theme::Colour::control));
        colours.setColor(QPalette::Inactive, QPalette::WindowText, qColor(Theme::Colour::control));
        colours.setColor(QPalette::Disabled, QPalette::WindowText, qColor(Theme::Colour::controlDisabled));
        framed->setPalette(colours);
        framed->setStringValue(number);
        framed->setAccessibleName(number);
        framed->setIsMovingIndicator(row == hoveredRow());
    }
}

// The hovered row's number turns into the moving handle, every other one back into its number.
void HoverRows::m_showHandle()
{
    QAbstractItemModel* model = m_framed ? m_view->model() : nullptr;
    if (!model) return;
    const QModelIndex root = m_view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row)
        if (auto* framed = dynamic_cast<TextInEllipse*>(m_view->indexWidget(model->index(row, 0, root))))
            framed->setIsMovingIndicator(row == hoveredRow());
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
    m_showHandle();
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
