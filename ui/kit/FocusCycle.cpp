// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/FocusCycle.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <unordered_set>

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

void focusByTab(QWidget& to, bool forward)
{
    to.setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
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
