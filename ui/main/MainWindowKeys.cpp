// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's keys and focus: the keyboard taken into a panel, passed between the window's
// parts and out of a view, and the search field's keys and its suggestions.
#include "ui/main/MainWindowParts.h"

namespace Corvelane::Ui {

void MainWindow::Impl::focusPanelWhenShown(SidePanel panel)
{
    QMetaObject::invokeMethod(
        window, [this, panel] { if (panels) panels->focusPanel(panel); }, Qt::QueuedConnection);
}

// F6 and Shift+F6: the keyboard to the next (previous) part of the window, the open panels
// among them, at the part's first control.
void MainWindow::Impl::focusNextPart(bool forward)
{
    // A sheet or popup keeps the keyboard: its parts are its own stops, a list among them one.
    if (keyboardHolder(*central)) return leaveView(forward);
    std::vector<QWidget*> parts{window->findChild<QWidget*>(text("header")), sidebar, content};
    if (panels)
        for (QWidget* panel : panels->shownPanels()) parts.push_back(panel);
    parts.push_back(transport);
    // Not from the player windows, which are windows of their own with their own keys.
    const QWidget* active = QApplication::activeWindow();
    if (std::none_of(parts.begin(), parts.end(), [active](const QWidget* part) { return part && part->window() == active; }))
        return;
    std::vector<std::pair<QWidget*, QWidget*>> reachable;
    for (QWidget* part : parts) {
        if (!part || !part->isVisible()) continue;
        // The docked panels lie inside the split view beside the page, not in it.
        const auto stops = tabStops(*part, ReadingOrder::downFirst);
        if (!stops.empty()) reachable.emplace_back(part, stops.front());
    }
    if (reachable.empty()) return;
    const QWidget* focus = QApplication::focusWidget();
    // A floating panel's window counts as the panel: what lies over the panel there (a filter's
    // values) goes on from the panel's place, not from the window's first part.
    const auto holds = [this, focus](const QWidget* part) {
        return part == focus || part->isAncestorOf(focus) || (part->window() != window && part->window() == focus->window());
    };
    std::ptrdiff_t at = -1;
    for (std::size_t i = 0; i < reachable.size(); ++i)
        if (focus && holds(reachable[i].first)) at = std::ptrdiff_t(i);
    const auto count = std::ptrdiff_t(reachable.size());
    const std::ptrdiff_t next = at < 0 ? (forward ? 0 : count - 1) : ((at + (forward ? 1 : -1)) % count + count) % count;
    QWidget* to = reachable[std::size_t(next)].second;
    if (to->window() != QApplication::activeWindow()) {
        to->window()->raise();
        to->window()->activateWindow();
    }
    focusByTab(*to, forward);
    if (window->tabbed) window->tabbed(to);
}

// Ctrl+Tab and Ctrl+Shift+Tab: the keyboard to the next (previous) stop outside the list or
// table that has it, whose own keys may keep Tab among its rows.
void MainWindow::Impl::leaveView(bool forward)
{
    if (!window->tabCycle || QApplication::activeWindow() != window) return;
    if (QWidget* to = nextStopOutside(window->tabCycle(), QApplication::focusWidget(), forward)) {
        focusByTab(*to, forward);
        if (window->tabbed) window->tabbed(to);
    }
}

void MainWindow::Impl::startSearch()
{
    if (host.currentViewType() != kGlobalSearchPage) host.showSearchResults(search->text().toStdString());
    skipNextSuggestion = false;
    updateSuggestions();
    refresh();
}

void MainWindow::Impl::searchTextChanged(const QString& t)
{
    host.showSearchResults(t.toStdString());
    if (skipNextSuggestion && !t.isEmpty())
        closeSuggestions();
    else
        updateSuggestions();
    skipNextSuggestion = false;
    refresh();
}

// True when the key was taken here.
bool MainWindow::Impl::searchKey(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        closeSuggestions();
        search->clearFocus();
        host.navigateBack();
        refresh();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: takeSuggestion(); return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!suggestions->isVisible() || suggestions->count() == 0) return true;
        const int step = key == Qt::Key_Up ? -1 : 1;
        const int row = std::clamp(suggestions->currentRow() + step, 0, suggestions->count() - 1);
        suggestions->setCurrentRow(row);
        return true;
    }
    case Qt::Key_Backspace:
    case Qt::Key_Delete: skipNextSuggestion = true; return false;
    default: return false;
    }
}

void MainWindow::Impl::updateSuggestions()
{
    const std::string t = search->text().toStdString();
    suggestions->clear();
    for (const auto& q : searchSuggestions(t, host.searchHistory()))
        suggestions->addItem(QString::fromStdString(q));
    suggestions->setCurrentRow(t.empty() || suggestions->count() == 0 ? -1 : 0);
    if (suggestions->count() == 0) {
        suggestionsWindow->hide();
        return;
    }
    const QPoint below = search->mapToGlobal(QPoint(0, search->height()));
    suggestionsWindow->setGeometry(below.x(), below.y(), search->width(),
                                   std::min(8, suggestions->count()) * (suggestions->sizeHintForRow(0) + 2) + 4);
    // Shown without taking the keyboard from the field: a window that is never activated,
    // not a pop-up (which grabs the keyboard).
    suggestionsWindow->show();
    suggestionsWindow->raise();
}

void MainWindow::Impl::takeSuggestion()
{
    if (suggestions->isVisible() && suggestions->currentRow() >= 0) {
        const QString name = suggestions->currentItem()->text();
        search->setText(name);
        search->setCursorPosition(int(name.size()));
        if (name.isEmpty()) search->clearFocus();
        host.showSearchResults(name.toStdString());
    }
    closeSuggestions();
    refresh();
}

}  // namespace Corvelane::Ui
