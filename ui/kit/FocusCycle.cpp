// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/FocusCycle.h"

#include "ui/kit/AccessibleViews.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace Corvelane::Ui {

namespace {

constexpr char kHoldsKeyboard[] = "holdsKeyboard";

bool takesTab(const QWidget& widget, const QWidget& area)
{
    return (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget.isEnabled() && widget.isVisibleTo(&area) &&
           !widget.isWindow() && !widget.focusProxy();
}

bool inside(const QWidget& widget, const std::vector<QWidget*>& areas)
{
    return std::any_of(areas.begin(), areas.end(), [&](const QWidget* area) { return area && area->isAncestorOf(&widget); });
}

// Where `widget` lies in `area` as laid out, whatever a page holding it is scrolled to: a
// scrolled page's content counts from its page's top, or a control scrolled up past the header
// above the page would come before it.
QRect laidOutPlace(const QWidget& widget, const QWidget& area)
{
    QPoint at;
    for (const QWidget* up = &widget; up && up != &area; up = up->parentWidget()) {
        const QWidget* holder = up->parentWidget() ? up->parentWidget()->parentWidget() : nullptr;
        const auto* page = qobject_cast<const QScrollArea*>(holder);
        if (!(page && page->widget() == up)) at += up->pos();
    }
    return QRect(at, widget.size());
}

}  // namespace

std::vector<QWidget*> tabStops(QWidget& area, ReadingOrder order, const std::vector<QWidget*>& besides)
{
    struct Stop {
        QWidget* widget;
        QRect place;
    };
    std::vector<Stop> stops;
    const auto children = area.findChildren<QWidget*>();
    for (QWidget* widget : children)
        if (takesTab(*widget, area) && !inside(*widget, besides)) stops.push_back({widget, laidOutPlace(*widget, area)});
    if (order == ReadingOrder::acrossFirst) {
        std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
            return a.place.x() != b.place.x() ? a.place.x() < b.place.x() : a.place.y() < b.place.y();
        });
    } else {
        // Row by row, each row left to right. Controls of one row differ in height and stand
        // centred on it: a control whose middle lies above the bottom of every control of the
        // row so far is in the row. (A page that holds them all is a row's first only.)
        std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.place.y() < b.place.y(); });
        for (auto row = stops.begin(); row != stops.end();) {
            int bottom = row->place.bottom();
            auto end = row + 1;
            for (; end != stops.end() && end->place.center().y() < bottom; ++end)
                bottom = std::min(bottom, end->place.bottom());
            std::stable_sort(row, end, [](const Stop& a, const Stop& b) {
                return a.place.x() != b.place.x() ? a.place.x() < b.place.x() : a.place.y() < b.place.y();
            });
            row = end;
        }
    }
    std::vector<QWidget*> found;
    found.reserve(stops.size() + 1);
    if (takesTab(area, area)) found.push_back(&area);
    for (const Stop& stop : stops) found.push_back(stop.widget);
    return found;
}

std::vector<QWidget*> tabCycle(const std::vector<FocusRegion>& regions)
{
    std::vector<QWidget*> cycle;
    std::unordered_set<const QWidget*> seen;
    for (std::size_t index = 0; index < regions.size(); ++index) {
        const FocusRegion& region = regions[index];
        if (!region.area || !region.area->isVisible()) continue;
        // A region that holds a later one leaves that one's stops to it.
        std::vector<QWidget*> later;
        for (std::size_t next = index + 1; next < regions.size(); ++next)
            if (regions[next].area && region.area->isAncestorOf(regions[next].area)) later.push_back(regions[next].area);
        for (QWidget* stop : tabStops(*region.area, region.order, later))
            if (seen.insert(stop).second) cycle.push_back(stop);
    }
    return cycle;
}

QWidget* nextTabStop(const std::vector<QWidget*>& cycle, const QWidget* current, bool forward)
{
    if (cycle.empty()) return nullptr;
    const auto count = static_cast<std::ptrdiff_t>(cycle.size());
    std::ptrdiff_t at = -1;
    for (const QWidget* up = current; up && at < 0; up = up->parentWidget())
        if (const auto found = std::find(cycle.begin(), cycle.end(), up); found != cycle.end()) at = found - cycle.begin();
    if (at < 0) return forward ? cycle.front() : cycle.back();
    return cycle[static_cast<std::size_t>(((at + (forward ? 1 : -1)) % count + count) % count)];
}

QWidget* nextStopOutside(const std::vector<QWidget*>& cycle, const QWidget* current, bool forward)
{
    const QWidget* view = nullptr;
    for (const QWidget* up = current; up && !up->isWindow(); up = up->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(up)) view = up;
    QWidget* to = nextTabStop(cycle, current, forward);
    for (std::size_t step = 0; view && to && step < cycle.size(); ++step) {
        if (to != view && !view->isAncestorOf(to)) return to;
        to = nextTabStop(cycle, to, forward);
    }
    // Nothing but the view to go to.
    return view ? nullptr : to;
}

namespace {

// The point of `widget` a keyboard's context menu belongs to, in the coordinates of the widget
// that takes the event (a list's viewport): a list's current item, or without one a point on no
// item (the list's menu, not the menu of whatever row shows in its middle), else the text cursor
// of a field, else the widget's middle.
std::pair<QWidget*, QPoint> keyboardMenuPlace(QWidget& widget)
{
    if (auto* view = qobject_cast<QAbstractItemView*>(&widget)) {
        const QModelIndex current = view->currentIndex();
        const QRect cell = current.isValid() ? view->visualRect(current) : QRect();
        return {view->viewport(), cell.isValid() ? cell.center() : QPoint(-1, -1)};
    }
    const QRect cursor = widget.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return {&widget, cursor.isValid() ? cursor.center() : widget.rect().center()};
}

// The item of `widget` that has the keyboard (a table's current cell, a list's or a grid's
// current item) told a reader again; nothing for a widget without items.
void tellCurrentItem(QWidget& widget)
{
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&widget);
    if (!widget.hasFocus() || !read) return;
    // A table's current cell is its focused child, as any list's current item is.
    QAccessibleInterface* item = read->focusChild();
    if (!item || item == read) return;
    QAccessibleEvent told(item, QAccessible::Focus);
    QAccessible::updateAccessibility(&told);
}

// Whether the item that has the keyboard is told after `widget` took it for `reason`. Back from a
// menu, always. A table entered from the keyboard tells the table alone, and a reader said
// "table" with no word of the row the keys act on: its current row is told after it. A tree
// (the sidebar, the playlists) tells its current row first and itself after it, which a reader
// takes: "Sidebar tree", no word of the row; its row is told again after it. A click makes its
// own cell current, which the view tells; a window's activation tells its focus's item by itself.
bool tellsItemOnArrival(const QWidget& widget, Qt::FocusReason reason)
{
    if (reason == Qt::PopupFocusReason) return true;
    if (!qobject_cast<const QTableView*>(&widget) && !qobject_cast<const QTreeView*>(&widget)) return false;
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason ||
           reason == Qt::OtherFocusReason;
}

// The menu's active item told a reader again, on the next turn (after whatever focus the
// toolkit tells on this one), while the menu still shows.
void tellActiveItemLater(QMenu& shown)
{
    if (!QAccessible::isActive()) return;
    QTimer::singleShot(0, &shown, [menu = &shown] {
        if (!menu->isVisible() || !menu->activeAction()) return;
        const int index = int(menu->actions().indexOf(menu->activeAction()));
        if (index < 0) return;
        QAccessibleEvent told(menu, QAccessible::Focus);
        told.setChild(index);
        QAccessible::updateAccessibility(&told);
    });
}

class KeyboardMenus final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: m_fromKeyboard = false; return false;
        case QEvent::WindowActivate:
            // Under a window manager the window under a menu is activated again as the menu
            // grabs the keyboard, and its focus is told after the menu's item: the item is
            // told again last, or a reader reads the row the menu was opened on.
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && watched != menu)
                tellActiveItemLater(*menu);
            return false;
        case QEvent::FocusIn:
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && watched != menu) {
                tellActiveItemLater(*menu);
                return false;
            }
            // Back from a menu, a list or a grid tells a reader it has the keyboard after the
            // item it tells from its own focus-in, and the reader is left on the list: the item
            // the menu was opened on is told after it.
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget && (qobject_cast<QAbstractItemView*>(widget) || dynamic_cast<AccessibleItems*>(widget)) &&
                QAccessible::isActive() && tellsItemOnArrival(*widget, static_cast<QFocusEvent*>(event)->reason()))
                QTimer::singleShot(0, widget, [widget = QPointer<QWidget>(widget)] {
                    if (widget) tellCurrentItem(*widget);
                });
            return false;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A key that reaches a menu opened from the keyboard before its first entry was made
            // active (typed ahead, or held by a busy turn or a reader's bridge) acts from that
            // entry, as it would a moment later: the toolkit's Down on a menu with none active
            // makes the first entry active, and the keyboard stopped a step short.
            if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu == m_openedFromKeyboard) {
                m_openedFromKeyboard = nullptr;
                activateFirstEntry(*menu);
                return false;
            }
            QWidget* focused = QApplication::focusWidget();
            if (!focused || watched != focused) return false;
            // A menu that shows after a key (a button's from Space, a row's from the menu key)
            // was asked for from the keyboard.
            m_fromKeyboard = true;
            if (key->key() != Qt::Key_F10 || key->modifiers() != Qt::ShiftModifier || QApplication::activePopupWidget())
                return false;
            m_open(*focused, key->modifiers());
            return true;
        }
        case QEvent::ContextMenu: {
            auto* asked = static_cast<QContextMenuEvent*>(event);
            // The event sent on to a list's item goes up to its parents where no menu takes
            // it, as a click's does: the list among them is not sent it again.
            if (asked->reason() != QContextMenuEvent::Keyboard || m_sending) return false;
            m_fromKeyboard = true;
            // The menu key's event goes to a list itself, at its text cursor: to its current
            // item instead, through its viewport as a click's does.
            if (auto* view = qobject_cast<QAbstractItemView*>(watched)) {
                m_open(*view, asked->modifiers());
                return true;
            }
            return false;
        }
        case QEvent::Show:
            if (auto* menu = qobject_cast<QMenu*>(watched); menu && m_fromKeyboard) {
                m_fromKeyboard = false;
                m_openedFromKeyboard = menu;
                QTimer::singleShot(0, menu, [this, menu] {
                    if (m_openedFromKeyboard == menu) m_openedFromKeyboard = nullptr;
                    activateFirstEntry(*menu);
                });
            }
            return false;
        default: return false;
        }
    }

private:
    // The menu's first entry made active, unless the menu closed or has an active entry already.
    static void activateFirstEntry(QMenu& menu)
    {
        if (!menu.isVisible() || menu.activeAction()) return;
        for (QAction* entry : menu.actions())
            if (entry->isVisible() && entry->isEnabled() && !entry->isSeparator()) {
                menu.setActiveAction(entry);
                // An item with a submenu (a queue row's Add to Playlist) opens it as it is made
                // active, and the keyboard was in the submenu with nothing told: it is closed
                // again, the keyboard on the item, which Right opens.
                if (QMenu* submenu = entry->menu(); submenu && submenu->isVisible()) {
                    submenu->hide();
                    tellActiveItemLater(menu);
                }
                return;
            }
    }

    void m_open(QWidget& focused, Qt::KeyboardModifiers modifiers)
    {
        const auto [target, at] = keyboardMenuPlace(focused);
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at), modifiers);
        m_fromKeyboard = true;
        const bool sending = std::exchange(m_sending, true);
        QCoreApplication::sendEvent(target, &menu);
        m_sending = sending;
    }

    bool m_fromKeyboard = false;
    bool m_sending = false;
    // A menu opened from the keyboard whose first entry is not made active yet.
    QPointer<QMenu> m_openedFromKeyboard;
};

}  // namespace

namespace {

class LateAltGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::ApplicationDeactivate) {
            m_altUsed = false;
            return false;
        }
        // Only what reaches a widget: the bridge takes the press at the window and hands a
        // copy on later, and that copy is the press the widgets act on.
        if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) ||
            !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Alt) {
            if (type == QEvent::KeyRelease) {
                m_altUsed = false;
                return false;
            }
            // Alt cannot be pressed again before it is let go: held for a key already run,
            // this is that hold's own press.
            return m_altUsed;
        }
        if (type != QEvent::KeyRelease && (key->modifiers() & Qt::AltModifier) && !isModifier(key->key()))
            m_altUsed = true;
        return false;
    }

private:
    static bool isModifier(int key)
    {
        return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_AltGr ||
               key == Qt::Key_Super_L || key == Qt::Key_Super_R;
    }

    // Alt is down and a key held with it came in: its press came before, whenever it arrives.
    bool m_altUsed = false;
};

}  // namespace

QObject* installLateAltGuard()
{
    if (!qApp) return nullptr;
    auto* filter = new LateAltGuard(qApp);
    qApp->installEventFilter(filter);
    return filter;
}

QObject* installKeyboardMenus()
{
    if (!qApp) return nullptr;
    auto* filter = new KeyboardMenus(qApp);
    qApp->installEventFilter(filter);
    return filter;
}

bool isActivationKey(const QKeyEvent& event)
{
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool takesSpace(const QWidget& widget)
{
    return qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const QComboBox*>(&widget);
}

void holdKeyboard(QWidget& layer)
{
    layer.setProperty(kHoldsKeyboard, true);
}

int pageControlsShownEvent()
{
    static const int type = QEvent::registerEventType();
    return type;
}

void tellPageControlsShown(QWidget& page)
{
    QEvent shown(static_cast<QEvent::Type>(pageControlsShownEvent()));
    QCoreApplication::sendEvent(&page, &shown);
}

QWidget* keyboardHolder(const QWidget& over)
{
    // Children are kept in stacking order: the last one shown lies on top.
    const auto& children = over.children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        auto* widget = qobject_cast<QWidget*>(*child);
        if (widget && !widget->isWindow() && widget->isVisible() && widget->property(kHoldsKeyboard).toBool()) return widget;
    }
    return nullptr;
}

namespace {

// A table whose current cell holds a widget (a button in the cell) would show nothing of the
// keyboard it takes: the widget covers the cell's mark. Its current moves to the first cell of
// that row that shows its own content, where the mark is seen.
void currentOnOwnCell(QWidget& widget)
{
    auto* table = qobject_cast<QTableView*>(&widget);
    const QModelIndex current = table ? table->currentIndex() : QModelIndex();
    if (!current.isValid() || !table->indexWidget(current) || !table->selectionModel()) return;
    for (int column = 0; column < table->model()->columnCount(current.parent()); ++column) {
        const QModelIndex cell = current.siblingAtColumn(column);
        if (!table->isColumnHidden(column) && !table->indexWidget(cell) && (cell.flags() & Qt::ItemIsEnabled)) {
            table->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
            return;
        }
    }
}

}  // namespace

void focusByTab(QWidget& to, bool forward)
{
    to.setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // After the focus: a view taking the keyboard takes back the item it kept aside.
    currentOnOwnCell(to);
    for (QWidget* up = to.parentWidget(); up; up = up->parentWidget())
        if (auto* page = qobject_cast<QScrollArea*>(up); page && page->widget() && page->widget()->isAncestorOf(&to))
            page->ensureWidgetVisible(&to, 8, 8);
}

void handKeyboardBack(QWidget* parent)
{
    QWidget* under = parent ? parent->window() : nullptr;
    if (!under) return;
    // Asked once the closed window has gone: while it goes, the toolkit may still count it the
    // active one.
    QTimer::singleShot(0, under, [under] {
        if (QApplication::activeWindow() || !under->isVisible() || !under->windowHandle()) return;
        under->windowHandle()->requestActivate();
        // A window manager has already given the display's keyboard back to the window under
        // the closed one, so the display tells the toolkit nothing new and asking changes
        // nothing there: the toolkit is told the window is the active one itself, or its keys
        // and a reader's focus stay nowhere.
        QApplication::setActiveWindow(under);
    });
}

}  // namespace Corvelane::Ui
