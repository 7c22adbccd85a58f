// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/KeyboardItems.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QVariant>

namespace Corvelane::Ui {

namespace {

// The item kept aside, on the view itself: it goes with the view, and a model's reset
// invalidates it as it does the current item.
constexpr const char* kAside = "corvelaneKeyboardItemAside";

QPersistentModelIndex aside(const QAbstractItemView& view)
{
    return view.property(kAside).value<QPersistentModelIndex>();
}

void setCurrentQuietly(QAbstractItemView& view, const QModelIndex& index)
{
    QItemSelectionModel* selection = view.selectionModel();
    if (!selection || selection->currentIndex() == index) return;
    const QSignalBlocker quiet(selection);
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    view.viewport()->update();
}

// A menu over the view acts on its current item: the menu bar's, or a pop-up opened over it
// (a context menu). A pop-up the view itself lies in (a choice's list) is closing when its
// view loses the keyboard.
bool aMenuOpensOver(const QAbstractItemView& view, Qt::FocusReason reason)
{
    if (reason == Qt::MenuBarFocusReason) return true;
    if (reason != Qt::PopupFocusReason) return false;
    const QWidget* popup = QApplication::activePopupWidget();
    return popup && popup != view.window() && !popup->isAncestorOf(&view);
}

// The keyboard went to an editor of the view's own (a row's name being typed): that item is
// still the one worked on.
bool editsInside(const QAbstractItemView& view)
{
    const QWidget* now = QApplication::focusWidget();
    return now && view.isAncestorOf(now);
}

void putAside(QAbstractItemView& view)
{
    const QItemSelectionModel* selection = view.selectionModel();
    if (!selection || !selection->currentIndex().isValid()) return;
    view.setProperty(kAside, QVariant::fromValue(QPersistentModelIndex(selection->currentIndex())));
    setCurrentQuietly(view, QModelIndex());
}

void takeBack(QAbstractItemView& view)
{
    const QPersistentModelIndex kept = aside(view);
    view.setProperty(kAside, QVariant());
    const QItemSelectionModel* selection = view.selectionModel();
    // Set meanwhile by the toolkit (a choice's list as its pop-up opens): that one holds.
    if (!selection || selection->currentIndex().isValid() || !kept.isValid() || kept.model() != view.model()) return;
    setCurrentQuietly(view, kept);
}

// The view whose cell holds `widget`: a control laid over a cell (a table of buttons and
// choices) or an editor, inside the view's drawing area. Null for a widget of no view's.
QAbstractItemView* viewOfCell(QWidget* widget)
{
    for (QWidget* inner = widget; inner && !inner->isWindow(); inner = inner->parentWidget()) {
        QWidget* above = inner->parentWidget();
        auto* view = above ? qobject_cast<QAbstractItemView*>(above->parentWidget()) : nullptr;
        if (view && view->viewport() == above) return view;
    }
    return nullptr;
}

class KeyboardItemsFilter final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* object, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::FocusOut && type != QEvent::FocusIn) return false;
        if (!object->isWidgetType()) return false;
        auto* view = qobject_cast<QAbstractItemView*>(object);
        if (type == QEvent::FocusIn) {
            if (view) takeBack(*view);
            return false;
        }
        // A control over a cell takes the keyboard with the view's current item on its cell
        // (the toolkit makes it current, the view itself never having the keyboard): when the
        // keyboard leaves that control for something outside the view, the cell would go on
        // saying it is focused.
        if (!view) view = viewOfCell(static_cast<QWidget*>(object));
        if (!view || aMenuOpensOver(*view, static_cast<QFocusEvent*>(event)->reason())) return false;
        // Once the change of focus is over: what lost the keyboard may still read its current
        // item in the same turn (a choice's list closing on Return hides itself first, then
        // takes the item chosen from its current one).
        QTimer::singleShot(0, view, [view = QPointer<QAbstractItemView>(view)] {
            if (view && !view->hasFocus() && !editsInside(*view)) putAside(*view);
        });
        return false;
    }
};

QPointer<QCoreApplication>& installedOn()
{
    static QPointer<QCoreApplication> app;
    return app;
}

// Without the filter (a view tested alone) nothing would take a kept item back.
bool installedFilter()
{
    return installedOn() && installedOn() == qApp;
}

}  // namespace

void keepCurrentItemsWithTheKeyboard()
{
    auto* app = qApp;
    // Once per application: a second filter would only do the same again.
    if (!app || installedOn() == app) return;
    installedOn() = app;
    app->installEventFilter(new KeyboardItemsFilter(app));
}

QModelIndex keyboardItem(const QAbstractItemView& view)
{
    const QModelIndex current = view.currentIndex();
    if (current.isValid()) return current;
    const QPersistentModelIndex kept = aside(view);
    return kept.isValid() && kept.model() == view.model() ? QModelIndex(kept) : QModelIndex();
}

void setKeyboardItem(QAbstractItemView& view, const QModelIndex& index)
{
    if (view.hasFocus() || !installedFilter()) {
        view.setProperty(kAside, QVariant());
        setCurrentQuietly(view, index);
        return;
    }
    setCurrentQuietly(view, QModelIndex());
    view.setProperty(kAside, index.isValid() ? QVariant::fromValue(QPersistentModelIndex(index)) : QVariant());
}

}  // namespace Corvelane::Ui
