// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's pages and navigation: the menus' state, a page toggled and shown, the header
// following the page, the zoom, and the popup layer over the content.
#include "ui/main/MainWindowParts.h"

namespace Corvelane::Ui {

MenuState MainWindow::Impl::menuState() const
{
    MenuState s;
    s.transportBits = host.transportBits();
    s.hasPlayer = true;
    s.backEnabled = host.backEnabled();
    s.forwardEnabled = host.forwardEnabled();
    if (const auto* target = EditTarget::focused()) {
        s.canCut = target->canEdit(EditTarget::Command::Cut);
        s.canCopy = target->canEdit(EditTarget::Command::Copy);
        s.canPaste = target->canEdit(EditTarget::Command::Paste);
        s.canRemove = target->canEdit(EditTarget::Command::Remove);
    }
    return s;
}

namespace {

// The keyboard left on a control turned off while a page opened goes on to the next stop, as
// it would have at once.
void keyboardOffTurnedOffControl(ShellWindow& window)
{
    window.pageTakesKeyboard = false;
    const QWidget* focus = window.focusWidget();
    if (!focus || focus->isEnabled() || !window.tabCycle) return;
    if (QWidget* next = nextTabStop(window.tabCycle(), focus, true)) focusByTab(*next, true);
}

// The keyboard's wait for the controls of a page that showed without them: once they show,
// the page takes it, unless it moved meanwhile (the user took it elsewhere).
class KeyboardAwaitsControls final : public QObject {
public:
    KeyboardAwaitsControls(QWidget& page, QWidget& window, std::function<bool()> take)
        : QObject(&page), m_window(&window), m_from(window.focusWidget()), m_take(std::move(take))
    {
        page.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != pageControlsShownEvent() || m_queued) return false;
        m_queued = true;
        // Once the layouts the new controls asked for have run: their places give the order.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_queued = false;
                if (!m_window || m_window->focusWidget() != m_from || m_take()) deleteLater();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_from;
    std::function<bool()> m_take;
    bool m_queued = false;
};

}  // namespace

// A header button that opens a page; pressed again on its own page, it goes back.
void MainWindow::Impl::togglePage(int viewType)
{
    if (host.currentViewType() == viewType) {
        host.navigateBack();
    } else {
        // The page takes the keyboard once shown: a header control it turns off on the way
        // keeps it until then.
        window->pageTakesKeyboard = true;
        host.openPage(viewType);
    }
    refresh();
}

// "Undo <name>" and "Redo <name>", the bare word when there is nothing to name.
void MainWindow::Impl::renameUndoItems()
{
    const auto title = [](const char* key, const std::string& name, const char* bare) {
        return name.empty() ? text(bare)
                            : QString::fromStdString(Util::fillPlaceholders(Util::localizedString(key), {name}));
    };
    undoAction->setText(title("UndoUndoPrefix", host.undoName(), "Undo"));
    redoAction->setText(title("UndoRedoPrefix", host.redoName(), "Redo"));
}

void MainWindow::Impl::refresh()
{
    menus.revalidate();
    renameUndoItems();
    const MenuState s = menuState();
    back->setEnabled(s.backEnabled);
    forward->setEnabled(s.forwardEnabled);
    const int page = host.currentViewType();
    playQueue->setChecked(page == kPlayQueuePage);
    history->setChecked(page == kHistoryPage);
    settings->setChecked(page == kSettingsPage);
    if (panels) panels->setCovered(SidePanelHost::Cover::settingsPage, page == kSettingsPage);
    searchBackground->setActive(page == kGlobalSearchPage);
    updateHeaderToolbar();
    // The slider shows the page's tile size, but not under a dragging pointer.
    if (const auto fraction = host.pageZoomFraction(); fraction && zoom && !zoom->isSliderDown()) {
        const QSignalBlocker quiet(zoom);
        zoom->setValue(int(std::lround(std::clamp(*fraction, 0.0, 1.0) * 1000)));
    }
}

// The page controls follow the shown page; the panel toggles show whether their panel is
// out.
void MainWindow::Impl::updateHeaderToolbar()
{
    const HeaderToolbarState t =
        headerToolbarState(host.pageCapabilities(), Util::UserDefaults::getInteger("EnableDebugLogs") != 0);
    vignettesButton->setEnabled(t.displaySwitchEnabled);
    listButton->setEnabled(t.displaySwitchEnabled);
    vignettesButton->setChecked(t.vignettesOn);
    listButton->setChecked(t.listOn);
    zoom->setEnabled(t.zoomEnabled);
    sortButton->setEnabled(t.sortEnabled);
    filterButton->setEnabled(t.filterEnabled);
    filterButton->setActiveFilters(std::uint32_t(std::max(0, t.filterBadge)));
    metadataButton->setEnabled(t.metadataEnabled);
    metadataButton->setToolTip(helpText(t.metadataTooltipKey.c_str()));
    // A red that reads at 4.5:1 on the header in the appearance of the moment.
    const QString red = Theme::darkModeEnabled() ? text("color: rgb(255, 96, 96);") : text("color: rgb(200, 30, 30);");
    if (debugLogsMark->styleSheet() != red) debugLogsMark->setStyleSheet(red);
    debugLogsMark->setVisible(t.debugLogsShown);
    sortButton->setChecked(host.sortEditorOpen());
    filterButton->setChecked(host.filtersPanelShown());
    playlistsButton->setChecked(host.playlistsPanelShown());
    metadataButton->setChecked(host.metadataPanelOpen());
    if (metadataAction) {
        metadataAction->setEnabled(t.metadataEnabled);
        metadataAction->setChecked(host.metadataPanelOpen());
    }
}

// The slider applies the zoom live at every move, and as final only once it settles:
// the final zoom fetches pictures, which must not happen at every mouse move.
void MainWindow::Impl::zoomChanged(int value)
{
    host.zoom(value / 1000.0, true);
    if (zoom->isSliderDown()) {
        zoomEnd.cancel();
        return;
    }
    zoomEnd.schedule(kZoomSettle, [this] { zoomEnded(); });
}

void MainWindow::Impl::zoomEnded()
{
    zoomEnd.cancel();
    host.zoom(zoom->value() / 1000.0, false);
}

namespace {

constexpr int kPageToldDelayMs = 1000;

}  // namespace

void MainWindow::showPage(QWidget* page)
{
    auto& d = *m_impl;
    if (!page) return;
    if (!d.content) {
        d.pendingPage = page;
        return;
    }
    d.pendingPage = nullptr;
    if (d.content->indexOf(page) < 0) d.content->addWidget(page);
    // The keyboard goes to the new page's first control, once its parts are laid out: from the
    // page that went (the stack hands it to the new page itself, which takes no keys), from
    // nowhere, and from a shortcut or a header button, but not from the sidebar's or a panel's
    // rows, which go on from page to page, nor from the search field to the results page its
    // typing opened, as the typing goes on into the field.
    const QWidget* before = d.window->focusWidget();
    const auto inPanel = [&d](const QWidget* widget) {
        if (!d.panels) return false;
        const auto shown = d.panels->shownPanels();
        return std::any_of(shown.begin(), shown.end(), [widget](const QWidget* panel) { return panel->isAncestorOf(widget); });
    };
    const bool browsing = before && before->isVisible() && (d.sidebar->isAncestorOf(before) || inPanel(before));
    d.content->setCurrentWidget(page);
    // A reader is told the new page by its title: the keyboard stays in the sidebar, or goes to
    // a control of the page, and neither says which page opened. A moment later, once the
    // keyboard moved and the flood of events a page's opening sends is over (a reader drops
    // what comes in it); not for a page already left.
    QTimer::singleShot(kPageToldDelayMs, d.window, [&d, shown = QPointer<QWidget>(page)] {
        if (!shown || d.content->currentWidget() != shown || !d.window->isVisible()) return;
        announceToReader(*d.window, shown->property("readerTitle").toString());
    });
    delete d.keyboardAwaitsControls.data();
    if (browsing) return;
    d.window->pageTakesKeyboard = true;
    // Whether the keyboard's move is settled: false while the page shows no control yet.
    auto toPage = [&d, shown = QPointer<QWidget>(page)] {
        if (!shown || d.content->currentWidget() != shown || keyboardHolder(*d.central)) return true;
        const QWidget* focus = d.window->focusWidget();
        if (focus && shown->isAncestorOf(focus) && (focus->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) return true;
        // The keyboard went into a docked panel meanwhile (the name of the playlist the File
        // menu just made, offered for typing in its row): it stays there, where taking it
        // committed the name untyped.
        if (focus && d.panels) {
            const auto panels = d.panels->shownPanels();
            if (std::any_of(panels.begin(), panels.end(), [focus](const QWidget* panel) { return panel->isAncestorOf(focus); }))
                return true;
        }
        // Keys typed after the one that opened the results page are still on their way to the
        // field: on a busy machine the page has results to take the keyboard to first. Another
        // page opened while the field has the keyboard takes it.
        if (focus && focus == d.search && d.host.currentViewType() == kGlobalSearchPage) return true;
        const auto stops = tabStops(*shown, ReadingOrder::downFirst);
        if (stops.empty()) return false;
        focusByTab(*stops.front(), true);
        return true;
    };
    QMetaObject::invokeMethod(
        d.window,
        [&d, page = QPointer<QWidget>(page), toPage] {
            // A page put on screen before its record came shows its controls once it has: the
            // keyboard waits for them, however late, where it would otherwise stay nowhere.
            if (!toPage() && page) d.keyboardAwaitsControls = new KeyboardAwaitsControls(*page, *d.window, toPage);
            keyboardOffTurnedOffControl(*d.window);
        },
        Qt::QueuedConnection);
}

QWidget* MainWindow::popupLayer()
{
    auto& d = *m_impl;
    if (!d.popupLayer) d.popupLayer = new PopupLayer(d.central);
    d.popupLayer->setGeometry(d.central->rect());
    d.popupLayer->show();
    d.popupLayer->raise();
    if (d.panels) d.panels->setCovered(SidePanelHost::Cover::popup, true);
    return d.popupLayer;
}

void MainWindow::hidePopupLayer()
{
    if (m_impl->popupLayer) m_impl->popupLayer->hide();
    if (m_impl->panels) m_impl->panels->setCovered(SidePanelHost::Cover::popup, false);
}

}  // namespace Corvelane::Ui
