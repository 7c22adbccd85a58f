// SPDX-License-Identifier: GPL-3.0-or-later
// Which of the toolkit's events a reader is told, and as what: the filter every reader event
// passes (a page built out of sight, a hidden panel's changes, a counting text, an idle caret, a
// cell under its control, a tab row's focus, a table's cell by its shown column), and the focus
// told again once a window's activation is over. Main thread.
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/AccessibleTable.h"
#include "ui/kit/ReaderInterfaces.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace Corvelane::Ui {

namespace ReaderInterfaces {

namespace {

// A window's activation is told to a reader after the focus it brings: the toolkit gives the
// keyboard back to a window's control (a menu or a dialog over it closed) and says the window is
// active once the display has activated it, which under a window manager comes after. A reader
// drops a focus told in a window that is not yet active and speaks the window's title alone, so
// the focus is told again once the activation's own events are over. The activation is seen
// where every reader event passes, the toolkit's update handler (a menu that closed activates
// the window again for the reader with no activation event of the widgets' own); each event
// goes on to the reader by the toolkit's own path first, this handler put aside meanwhile.
// There too, what a page does while built out of sight stays untold (keepQuietUntilShown), and
// a tab row's focus is told as its chosen tab's.
void tellFocusOf(QWidget* window)
{
    QWidget* focused = QApplication::focusWidget();
    if (!QAccessible::isActive() || !window || !window->isActiveWindow() || !focused || focused->window() != window) return;
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(focused);
    if (!read) return;
    QAccessibleInterface* item = read->focusChild();
    QAccessibleEvent told(item ? item : read, QAccessible::Focus);
    QAccessible::updateAccessibility(&told);
}

// The roots being built out of sight, until each first shows.
std::vector<QPointer<const QWidget>>& quietRoots()
{
    static std::vector<QPointer<const QWidget>> roots;
    return roots;
}

bool builtOutOfSight(const QObject* object)
{
    auto& roots = quietRoots();
    if (roots.empty() || !object || !object->isWidgetType()) return false;
    // Shown or gone, a root is told as any other.
    const auto told = [](const QPointer<const QWidget>& root) { return !root || root->isVisible(); };
    roots.erase(std::remove_if(roots.begin(), roots.end(), told), roots.end());
    const auto* widget = static_cast<const QWidget*>(object);
    if (widget->isVisible()) return false;
    return std::any_of(roots.begin(), roots.end(), [widget](const QPointer<const QWidget>& root) {
        return root.data() == widget || root->isAncestorOf(widget);
    });
}

// The roots that tell nothing while they are hidden.
std::vector<QPointer<const QWidget>>& hiddenQuietRoots()
{
    static std::vector<QPointer<const QWidget>> roots;
    return roots;
}

// Whether `event` is of an object inside a hidden root of those: what it does there (fields
// filled again for each row chosen elsewhere) a reader cannot see. Its coming and going is
// told all the same.
bool changedOutOfSight(const QAccessibleEvent& event)
{
    auto& roots = hiddenQuietRoots();
    const QObject* object = event.object();
    if (roots.empty() || !object || !object->isWidgetType()) return false;
    switch (event.type()) {
    case QAccessible::ObjectCreated:
    case QAccessible::ObjectDestroyed:
    case QAccessible::ObjectShow:
    case QAccessible::ObjectHide:
    case QAccessible::ParentChanged:
        return false;
    default:
        break;
    }
    roots.erase(std::remove_if(roots.begin(), roots.end(), [](const QPointer<const QWidget>& root) { return !root; }),
                roots.end());
    const auto* widget = static_cast<const QWidget*>(object);
    if (widget->isVisible()) return false;
    return std::any_of(roots.begin(), roots.end(), [widget](const QPointer<const QWidget>& root) {
        return !root->isVisible() && (root.data() == widget || root->isAncestorOf(widget));
    });
}

// The widgets whose name stays while their text counts, with the name last told.
std::unordered_map<const QObject*, QString>& steadyNames()
{
    static std::unordered_map<const QObject*, QString> names;
    return names;
}

// Whether `event` is the counting text of such a widget: its name as a reader knows it is
// unchanged, and its description is read when asked.
bool countingText(const QAccessibleEvent& event)
{
    const auto found = steadyNames().find(event.object());
    if (found == steadyNames().end()) return false;
    if (event.type() == QAccessible::DescriptionChanged) return true;
    if (event.type() != QAccessible::NameChanged) return false;
    const QString name = static_cast<const QWidget*>(event.object())->accessibleName();
    if (name == found->second) return true;
    found->second = name;
    return false;
}

// A row of page tabs taking the keyboard, told as its chosen tab, which a reader says by name:
// told as the row, it was heard as a tab list and no tab. Null for any other focus.
QAccessibleInterface* chosenTabOf(const QAccessibleEvent& event)
{
    QObject* object = event.object();
    if (event.type() != QAccessible::Focus || !object || !object->isWidgetType() || event.child() >= 0) return nullptr;
    auto* view = static_cast<QWidget*>(object);
    const AccessibleItems* items = itemsOf(view);
    if (!items || items->accessibleItemRole() != AccessibleItemRole::pageTab || !view->hasFocus()) return nullptr;
    return itemChild(view, items->accessibleCurrentItem());
}

// Whether `event` is a caret or selection change of a line of text that tells a reader nothing:
// an empty line's (its caret can only be at its start, nothing can be selected), or the
// selection a line drops as the keyboard leaves it. Tab onto an empty field gave its caret's
// event ahead of its focus: a reader took the field as its focus on the caret's event without a
// word and then heard the focus as nothing new, so the field's name was never said; and the
// selection the field before dropped was said as "unselected" in its place.
bool idleTextChange(const QAccessibleEvent& event)
{
    if (event.type() != QAccessible::TextCaretMoved && event.type() != QAccessible::TextSelectionChanged) return false;
    const auto* line = qobject_cast<const QLineEdit*>(event.object());
    if (!line) return false;
    return line->text().isEmpty() || (event.type() == QAccessible::TextSelectionChanged && !line->hasFocus());
}

// Whether `event` is a table's focus on its current cell while the keyboard is in a control laid
// over that cell: the control's own focus follows, and a reader told of the cell first could
// stop there, on a cell with no text, and say nothing of the field the keyboard is in.
bool cellUnderFocusedControl(const QAccessibleEvent& event)
{
    if (event.type() != QAccessible::Focus || event.child() < 0) return false;
    const auto* view = qobject_cast<const QTableView*>(event.object());
    QWidget* focused = QApplication::focusWidget();
    if (!view || !focused) return false;
    const QWidget* control = tableCellWidget(*view, view->currentIndex());
    return control && (control == focused || control->isAncestorOf(focused));
}

}  // namespace

void followActivations(QAccessibleEvent* event)
{
    if (builtOutOfSight(event->object()) || changedOutOfSight(*event) || countingText(*event) ||
        idleTextChange(*event) || cellUnderFocusedControl(*event))
        return;
    if (QAccessibleInterface* tab = chosenTabOf(*event)) {
        QAccessibleEvent told(tab, QAccessible::Focus);
        return followActivations(&told);
    }
    // A table's cell, told by the toolkit's own index of it, is told as the cell the table's
    // interface gives: the index counts the hidden columns too.
    if (QAccessibleInterface* cell = tableEventTarget(*event)) {
        QAccessibleEvent told(cell, event->type());
        return followActivations(&told);
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    // A choice's new item is told as its description's change, which a reader speaks: the
    // bridge tells a choice's new value as a change of its name, which is its label.
    if (event->type() == QAccessible::ValueChanged && qobject_cast<QComboBox*>(event->object())) {
        QAccessibleEvent described(event->object(), QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
    }
    QAccessible::installUpdateHandler(followActivations);
    if (event->type() != QAccessible::StateChanged || !static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().active)
        return;
    QAccessibleInterface* read = event->accessibleInterface();
    auto* window = read ? qobject_cast<QWidget*>(read->object()) : nullptr;
    if (!window || !window->isWindow() || !read->state().active) return;
    QTimer::singleShot(0, window, [window = QPointer<QWidget>(window)] { tellFocusOf(window); });
}

}  // namespace ReaderInterfaces

using namespace ReaderInterfaces;

void keepQuietUntilShown(QWidget& root)
{
    installFactory();
    quietRoots().emplace_back(&root);
}

void keepNameSteady(QWidget& widget)
{
    installFactory();
    if (!steadyNames().emplace(&widget, widget.accessibleName()).second) return;
    QObject::connect(&widget, &QObject::destroyed, [key = static_cast<const QObject*>(&widget)] { steadyNames().erase(key); });
}

void keepQuietWhileHidden(QWidget& root)
{
    installFactory();
    hiddenQuietRoots().emplace_back(&root);
}

}  // namespace Corvelane::Ui
