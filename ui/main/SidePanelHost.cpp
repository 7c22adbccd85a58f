// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/SidePanelHost.h"

#include "ui/kit/AccessibleViews.h"
#include "ui/kit/FocusCycle.h"
#include "ui/kit/SplitView.h"
#include "ui/main/SidePanelOwner.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

namespace Corvelane::Ui {

namespace SidePanelParts {

// A docked pane is never narrower than this.
constexpr int kMinimumPaneWidth = 100;
// What the content keeps beside the floating panels: a column or two of a table, a tile and
// its caption; in a window too narrow for it and a panel, the panel lies over the page.
constexpr int kLeastContentWidth = 160;

const char* panelWindowName(SidePanel panel)
{
    switch (panel) {
    case SidePanel::playlists: return "playlistsPanelWindow";
    case SidePanel::filters: return "filtersPanelWindow";
    case SidePanel::sort: return "sortPanelWindow";
    case SidePanel::metadata: return "metadataPanelWindow";
    }
    return "panelWindow";
}

// The panel window: a tool window over the main window whose close button asks the program
// instead of closing, and which tells when it is resized (its layout may widen it past the
// frame it was given) or moved. A reader lists it among the program's windows by its title,
// the panel's.
class PanelWindow final : public QWidget {
public:
    PanelWindow(QWidget& mainWindow, std::function<void()> closing, std::function<void()> changed)
        : QWidget(&mainWindow, Qt::Tool), m_closing(std::move(closing)), m_changed(std::move(changed))
    {
        exposeAccessibleWindow(*this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // A panel for typing (the metadata panel) keeps every typed character from the main
    // window's shortcuts, the space's Play/Pause among them, also where its fields are
    // disabled and nothing in it takes the key.
    void keepTypedKeys() { m_keepsTypedKeys = true; }
    // Let go by the host (the window waits for its deletion, or outlives the host): it tells
    // nobody any more.
    void forget()
    {
        m_closing = nullptr;
        m_changed = nullptr;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            const bool typed = !text.isEmpty() && text.at(0).isPrint()
                && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            // The main window's shortcuts reach its panel windows too: a focused button, check
            // box or list box presses itself with the space before the window's Play/Pause, as
            // in the main window.
            const QWidget* focused = QApplication::focusWidget();
            const bool pressed = key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && focused &&
                                 isAncestorOf(focused) && takesSpace(*focused);
            if ((m_keepsTypedKeys && typed) || pressed) {
                event->accept();
                return true;
            }
        }
        return QWidget::event(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        // A copy: the call may have the host let go of the window.
        if (const auto closing = m_closing) closing();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (const auto changed = m_changed) changed();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        if (const auto changed = m_changed) changed();
    }

private:
    std::function<void()> m_closing;
    std::function<void()> m_changed;
    bool m_keepsTypedKeys = false;
};

// The keys a panel answers wherever it is, once its own controls let them by: Escape gives the
// keyboard back to where it came from, Return presses the button that has it.
class PanelKeys final : public QObject {
public:
    PanelKeys(QObject* parent, std::function<void()> escape) : QObject(parent), m_escape(std::move(escape)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            m_escape();
            return true;
        }
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (isActivationKey(*key) && button && button->isEnabled()) {
            button->click();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_escape;
};

// Tells each time the main window shows, after its layout placed the sidebar, when it is
// hidden or minimised, and each time it is resized or moved.
class MainWindowWatch final : public QObject {
public:
    MainWindowWatch(QObject* parent, std::function<void()> shown, std::function<void(bool)> away,
                    std::function<void()> changed)
        : QObject(parent), m_shown(std::move(shown)), m_away(std::move(away)), m_changed(std::move(changed))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Show:
            for (auto* layout : window->findChildren<QLayout*>()) layout->activate();
            m_shown();
            m_away(window->isMinimized());
            break;
        case QEvent::Hide: m_away(true); break;
        case QEvent::WindowStateChange: m_away(!window->isVisible() || window->isMinimized()); break;
        case QEvent::Resize:
        case QEvent::Move: m_changed(); break;
        default: break;
        }
        return false;
    }

private:
    std::function<void()> m_shown;
    std::function<void(bool)> m_away;
    std::function<void()> m_changed;
};

// Tells each time the content is to be laid out again: a page shown in it, or one whose least
// width changed.
class PageWatch final : public QObject {
public:
    PageWatch(QObject* parent, std::function<void()> changed) : QObject(parent), m_changed(std::move(changed)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest) m_changed();
        return false;
    }

private:
    std::function<void()> m_changed;
};

}  // namespace SidePanelParts

using SidePanelParts::PanelWindow;
using SidePanelParts::kLeastContentWidth;
using SidePanelParts::kMinimumPaneWidth;

struct SidePanelHost::Slot {
    QPointer<QWidget> widget;
    QPointer<QWidget> window;
    int placement = kPanelHidden;
    // Floated while the main window had not shown yet.
    bool beforeShown = false;
    // When it last floated, to close the latest first where there is no room.
    unsigned floatedAt = 0;
    // Nothing to show on the page: its window is hidden while it floats.
    bool aside = false;
    // The size it would have alone, and the one it was given beside the others: a panel
    // shortened to lie above another keeps its own height for the next time it floats.
    QSize alone, arranged;
};

struct SidePanelHost::State {
    // Hidden, never shown: the parent of every panel that is neither docked nor floating.
    QPointer<QWidget> holder;
    std::array<Slot, 4> entries;
    // The last widget of the main window that had the keyboard, outside every panel.
    QPointer<QWidget> lastFocus;
    QMetaObject::Connection focusWatch;
    QPointer<QObject> mainWindowWatch;
    // Every panel window made, until it is deleted (some wait for their deferred deletion).
    std::vector<QPointer<PanelWindow>> panelWindows;
    unsigned floats = 0;
    // Set while panels are being closed for want of room, against re-entry.
    bool makingRoom = false;
    // The panels are to follow the main window's new frame.
    bool followPending = false;
    // The page's least width when room was last made beside the panels.
    int pageLeast = -1;
    QPointer<QObject> pageWatch;
};

SidePanelHost::SidePanelHost(SidePanelOwner& owner, SplitView& split, QWidget& content)
    : m_owner(owner), m_mainWindow(owner.panelsWindow()), m_split(split), m_content(content),
      m_state(std::make_unique<State>())
{
    m_state->holder = new QWidget(&m_mainWindow);
    m_state->holder->setObjectName(QStringLiteral("sidePanelHolder"));
    m_state->holder->hide();
    m_state->mainWindowWatch = new SidePanelParts::MainWindowWatch(
        m_state->holder, [this] { m_mainWindowShown(); }, [this](bool away) { m_mainWindowAway(away); },
        [this] { m_followMainWindow(); });
    m_mainWindow.installEventFilter(m_state->mainWindowWatch);
    // Another page, or one that needs more or less width now: the panels are arranged again
    // around its least width (the one they were arranged for may have been that of no page).
    m_state->pageWatch = new SidePanelParts::PageWatch(m_state->holder, [this] {
        if (m_pageLeast(0) != m_state->pageLeast) m_followMainWindow();
    });
    m_content.installEventFilter(m_state->pageWatch);
    m_state->focusWatch = QObject::connect(qApp, &QApplication::focusChanged, m_state->holder, [this](QWidget*, QWidget* now) {
        if (now && now->window() == &m_mainWindow && !m_inPanel(now)) m_state->lastFocus = now;
    });
}

SidePanelHost::Slot& SidePanelHost::m_slot(SidePanel panel)
{
    return m_state->entries[std::size_t(panel)];
}

const SidePanelHost::Slot& SidePanelHost::m_slot(SidePanel panel) const
{
    return m_state->entries[std::size_t(panel)];
}

// The panels and their windows are the main window's children and go with it; a panel window
// that is still waiting for its deferred deletion holds no panel.
SidePanelHost::~SidePanelHost()
{
    QObject::disconnect(m_state->focusWatch);
    // A main window that outlives the host (hidden as it goes) tells it nothing any more.
    if (m_state->mainWindowWatch) m_mainWindow.removeEventFilter(m_state->mainWindowWatch);
    if (m_state->pageWatch) m_content.removeEventFilter(m_state->pageWatch);
    for (const QPointer<PanelWindow>& window : m_state->panelWindows)
        if (window) window->forget();
}

void SidePanelHost::setPanel(SidePanel panel, QWidget* widget)
{
    Slot& slot = m_slot(panel);
    if (slot.widget == widget) return;
    const int placement = slot.placement;
    if (placement != kPanelHidden) m_takeAway(panel);
    if (QWidget* old = slot.widget) {
        m_park(old);
        old->deleteLater();
    }
    slot.widget = widget;
    slot.placement = kPanelHidden;
    if (!widget) return;
    widget->installEventFilter(new SidePanelParts::PanelKeys(widget, [this] { giveBackFocus(); }));
    m_park(widget);
    if (placement != kPanelHidden) place(panel, placement);
}

QWidget* SidePanelHost::panel(SidePanel panel) const
{
    return m_slot(panel).widget;
}

int SidePanelHost::placement(SidePanel panel) const
{
    return m_slot(panel).placement;
}

QWidget* SidePanelHost::panelWindow(SidePanel panel) const
{
    return m_slot(panel).window;
}

int SidePanelHost::m_otherPlacement(SidePanel panel) const
{
    if (panel == SidePanel::playlists) return placement(SidePanel::filters);
    if (panel == SidePanel::filters) return placement(SidePanel::playlists);
    return kPanelHidden;
}

bool SidePanelHost::place(SidePanel panel, int placement)
{
    Slot& slot = m_slot(panel);
    const bool dockable = panel == SidePanel::playlists || panel == SidePanel::filters;
    if (placement < kPanelHidden || placement > (dockable ? kPanelDockedRight : kPanelFloating)) return false;
    if (placement == slot.placement || !slot.widget) return false;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const bool keyboardInside = focus && (focus == slot.widget || slot.widget->isAncestorOf(focus));
    const bool windowActive = slot.window && slot.window->isActiveWindow();
    // Taken now: hiding the panel moves the keyboard on by itself.
    const QPointer<QWidget> before = m_state->lastFocus;
    m_takeAway(panel);
    if (placement == kPanelFloating) m_float(panel);
    if (placement == kPanelDockedLeft || placement == kPanelDockedRight) m_dock(panel, placement);
    const bool leftMainWindow = placement == kPanelHidden || placement == kPanelFloating;
    if (placement == kPanelFloating && keyboardInside && qobject_cast<QAbstractButton*>(focus.data()) &&
        focus->isVisible() && slot.window) {
        // Floated by a button of its own pressed from the keyboard (a click leaves a panel's
        // button without it): the keyboard goes with the panel into its window, on that button.
        slot.window->raise();
        slot.window->activateWindow();
        focus->setFocus(Qt::OtherFocusReason);
    } else if (leftMainWindow && (keyboardInside || windowActive)) {
        // A panel window that goes away hands the activation back to the main window too.
        if (windowActive && placement == kPanelHidden) m_mainWindow.activateWindow();
        m_giveBackFocus(before);
    }
    if (!leftMainWindow && windowActive) {
        // Docked from its own window, which had the keyboard: that window is gone, and the
        // display's keyboard with it. The main window takes it, and the keyboard stays in the
        // panel where it was (a dock button pressed), or goes to its first control.
        m_mainWindow.activateWindow();
        if (keyboardInside && focus && focus->isVisible())
            focus->setFocus(Qt::OtherFocusReason);
        else if (const auto stops = tabStops(*slot.widget, ReadingOrder::downFirst); !stops.empty())
            stops.front()->setFocus(Qt::OtherFocusReason);
    }
    m_makeRoom(false);
    m_owner.panelPlaced(panel, placement);
    return true;
}

std::vector<QWidget*> SidePanelHost::shownPanels() const
{
    std::vector<QWidget*> shown;
    for (const Slot& slot : m_state->entries)
        if (slot.widget && slot.placement != kPanelHidden && slot.widget->isVisible()) shown.push_back(slot.widget);
    return shown;
}

bool SidePanelHost::focusPanel(SidePanel panel)
{
    QWidget* widget = m_slot(panel).widget;
    if (!widget || m_slot(panel).placement == kPanelHidden) return false;
    // A panel whose window is off the screen (stepped aside, under a popup or the settings
    // page, its main window away) takes no keyboard: given it, keys went into a window the user
    // could not see, and the main window had no focus at all.
    if (!widget->isVisible()) return false;
    const auto stops = tabStops(*widget, ReadingOrder::downFirst);
    if (stops.empty()) return false;
    QWidget* window = widget->window();
    if (window != &m_mainWindow) {
        window->raise();
        window->activateWindow();
    }
    stops.front()->setFocus(Qt::TabFocusReason);
    return true;
}

void SidePanelHost::giveBackFocus()
{
    if (!m_inPanel(QApplication::focusWidget())) return;
    m_mainWindow.activateWindow();
    m_giveBackFocus(m_state->lastFocus);
}

bool SidePanelHost::m_inPanel(const QWidget* widget) const
{
    for (const Slot& slot : m_state->entries)
        if (slot.widget && (slot.widget == widget || slot.widget->isAncestorOf(widget))) return true;
    return false;
}

void SidePanelHost::m_giveBackFocus(QWidget* target)
{
    const auto usable = [this](const QWidget* w) {
        return w && w->window() == &m_mainWindow && w->isVisible() && w->isEnabled() && !m_inPanel(w);
    };
    if (!usable(target)) {
        target = nullptr;
        for (QWidget* child : m_content.findChildren<QWidget*>())
            if (usable(child) && (child->focusPolicy() & Qt::TabFocus)) {
                target = child;
                break;
            }
    }
    // In a window that is not active, this is where the keyboard goes once it is.
    if (target) target->setFocus(Qt::OtherFocusReason);
}

void SidePanelHost::m_park(QWidget* widget)
{
    QWidget* holder = m_state->holder;
    if (!widget || !holder) return;
    widget->hide();
    if (widget->parentWidget() == holder) return;
    widget->setParent(holder);
    renewAccessibleObjects(*widget);
}

QRect SidePanelHost::m_onScreen(const QWidget& widget) const
{
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

// A floating panel's frame with the size it has of its own: the one it would have alone when
// it still has the size it was given beside the others.
QRect SidePanelHost::m_ownFrame(const Slot& slot) const
{
    QRect frame = slot.window->geometry();
    if (frame.size() == slot.arranged && slot.alone.isValid()) frame.setSize(slot.alone);
    return frame;
}

void SidePanelHost::m_takeAway(SidePanel panel)
{
    Slot& slot = m_slot(panel);
    QWidget* widget = slot.widget;
    const int was = slot.placement;
    slot.placement = kPanelHidden;
    if (!widget) return;
    if (was == kPanelDockedLeft || was == kPanelDockedRight) {
        const int width = m_split.removePane(m_split.widget()->indexOf(widget), &m_content);
        if (width > 0) {
            Data::PreferenceRect frame = m_owner.panelFrame(panel);
            frame.width = width;
            m_owner.setPanelFrame(panel, frame);
        }
    } else if (was == kPanelFloating && slot.window && !m_state->makingRoom) {
        // A panel closed because the window grew too narrow for it keeps the frame it had
        // where it had room: the one of the moment, taken along to a narrow window's right
        // edge, would open it in the middle of the page of a wider one, or leave no room again.
        m_owner.setPanelFrame(panel, storedPanelFrame(m_ownFrame(slot), m_mainWindow.geometry()));
    }
    m_park(widget);
    // The window goes once its own events are over (its close button may be the caller).
    if (QWidget* window = slot.window) {
        static_cast<PanelWindow*>(window)->forget();
        window->hide();
        window->deleteLater();
    }
    slot.window = nullptr;
    // The others close up, each back at its own size where there is room.
    if (was == kPanelFloating) m_arrangeFloating();
}

void SidePanelHost::m_float(SidePanel panel)
{
    Slot& slot = m_slot(panel);
    auto* window = new PanelWindow(
        m_mainWindow, [this, panel] { m_owner.panelWindowClosed(panel); }, [this] { m_makeRoom(false); });
    window->setObjectName(QString::fromLatin1(SidePanelParts::panelWindowName(panel)));
    if (panel == SidePanel::metadata) window->keepTypedKeys();
    std::erase_if(m_state->panelWindows, [](const QPointer<PanelWindow>& made) { return made.isNull(); });
    m_state->panelWindows.emplace_back(window);
    window->setWindowTitle(slot.widget->windowTitle());
    slot.widget->setParent(window);
    renewAccessibleObjects(*slot.widget);
    window->layout()->addWidget(slot.widget);
    slot.widget->show();
    slot.window = window;
    slot.placement = kPanelFloating;
    slot.floatedAt = ++m_state->floats;

    // A panel restored before the main window first showed is placed again once it shows:
    // only then do the window and its sidebar have their places on the screen.
    slot.beforeShown = !m_mainWindow.isVisible();
    slot.alone = QSize();
    window->setGeometry(m_floatingFrame(panel));
    m_arrangeFloating();
    // Shown once even under a popup, so that the panel lays itself out at its size now.
    window->show();
    if (m_covered || m_away || slot.aside) {
        window->hide();
        return;
    }
    // Given again once the panel has laid itself out in the window.
    QMetaObject::invokeMethod(
        window,
        [this, window, panel] {
            if (m_slot(panel).window != window) return;
            // Its size from the stored one again, now that its layout tells what it needs.
            m_slot(panel).alone = QSize();
            m_arrangeFloating();
            if (!m_covered && !m_away && !m_slot(panel).aside) window->raise();
            m_makeRoom(true);
        },
        Qt::QueuedConnection);
}

QRect SidePanelHost::m_floatingFrame(SidePanel panel) const
{
    const Slot& slot = m_slot(panel);
    // A panel floating already keeps the size it has of its own; one just floated takes the
    // stored one.
    Data::PreferenceRect stored = m_owner.panelFrame(panel);
    if (slot.window && slot.alone.isValid()) {
        const QSize own = m_ownFrame(slot).size();
        stored = {0, 0, double(own.width()), double(own.height())};
    }
    QSplitter& splitter = *m_split.widget();
    const QWidget* sourceList = splitter.count() > 0 ? splitter.widget(0) : nullptr;
    const QScreen* screen = m_mainWindow.screen();
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    // As wide as the panel's layout would like (its tables' columns side by side), as high as
    // it must be.
    const QWidget* window = slot.window;
    const QSize least = window ? QSize(std::max(window->sizeHint().width(), window->minimumSizeHint().width()),
                                       window->minimumSizeHint().height())
                                     .expandedTo(window->minimumSize())
                               : QSize();
    // Over the page alone: a panel docked right of it stays in sight.
    QRect free = m_onScreen(splitter);
    free.setRight(std::min(free.right(), m_onScreen(m_content).right()));
    return floatingPanelFrame(stored, m_mainWindow.geometry(), visible, free,
                              sourceList ? m_onScreen(*sourceList) : QRect(), defaultPanelWidth(panel), least);
}

// Every floating panel where it goes beside the others, in the order they floated: a panel
// placed alone at the right edge would lie over the one there already.
void SidePanelHost::m_arrangeFloating()
{
    std::vector<std::size_t> order;
    for (std::size_t at = 0; at < m_state->entries.size(); ++at) {
        const Slot& slot = m_state->entries[at];
        if (slot.window && slot.placement == kPanelFloating && !slot.beforeShown && !slot.aside) order.push_back(at);
    }
    std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return m_state->entries[a].floatedAt < m_state->entries[b].floatedAt;
    });
    std::vector<QRect> alone;
    std::vector<int> leastHeights;
    for (const std::size_t at : order) {
        alone.push_back(m_floatingFrame(SidePanel(at)));
        const QWidget* window = m_state->entries[at].window;
        leastHeights.push_back(std::max(window->minimumSizeHint().height(), window->minimumHeight()));
    }
    const QScreen* screen = m_mainWindow.screen();
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    const QRect split = m_onScreen(*m_split.widget());
    const QRect content = m_onScreen(m_content);
    const QRect room = QRect(QPoint(content.left(), std::max(split.top(), visible.top())),
                             QPoint(std::min(content.right(), visible.right()), std::min(split.bottom(), visible.bottom())));
    const int pageLeast = m_pageLeast(kReadablePageWidth);
    // Every panel pressed shows, the ones opened last beside the others where the room's
    // height has no place for them: the page narrows, or they lie over it.
    const std::vector<QRect> frames = floatingPanelFrames(alone, leastHeights, room, pageLeast);
    const QRect main = m_mainWindow.geometry();
    for (std::size_t at = 0; at < order.size(); ++at) {
        Slot& slot = m_state->entries[order[at]];
        const QRect frame = keptInsideWindow(frames[at], main);
        slot.alone = alone[at].size();
        slot.arranged = frame.size();
        if (slot.window->geometry() != frame) slot.window->setGeometry(frame);
    }
}

// A window resized from either side, or moved, takes its panels along: they stay at the
// content's right edge, so a window made smaller and then larger again leaves no panel in the
// middle of its page; none is left past the window's edges.
void SidePanelHost::m_followMainWindow()
{
    // Once the window's layout has given the split view its new place, which it does after
    // the window is told of its own new size.
    if (m_state->followPending) return;
    m_state->followPending = true;
    QMetaObject::invokeMethod(
        m_state->holder,
        [this] {
            m_state->followPending = false;
            m_arrangeFloating();
            m_makeRoom(true);
        },
        Qt::QueuedConnection);
}

void SidePanelHost::m_mainWindowShown()
{
    for (Slot& slot : m_state->entries)
        if (slot.beforeShown) {
            slot.beforeShown = false;
            slot.alone = QSize();
        }
    m_arrangeFloating();
    m_makeRoom(true);
}

// Hidden (the mini player instead) or minimised, the main window takes its floating panels off
// the desktop; back, it shows them above itself once it is on screen again.
void SidePanelHost::m_mainWindowAway(bool away)
{
    if (away == m_away) return;
    m_away = away;
    m_showFloatingWindows();
}

void SidePanelHost::m_showFloatingWindows()
{
    const bool shown = !m_covered && !m_away;
    for (const Slot& slot : m_state->entries) {
        QWidget* window = slot.window;
        if (!window || slot.placement != kPanelFloating) continue;
        if (!shown || slot.aside) {
            window->hide();
            continue;
        }
        window->show();
        window->raise();
        // Raised again after the main window's own showing is through, which may put it on top.
        QMetaObject::invokeMethod(
            window,
            [this, panel = QPointer<QWidget>(window)] {
                if (panel && panel->isVisible() && !m_covered && !m_away) panel->raise();
            },
            Qt::QueuedConnection);
    }
    m_makeRoom(false);
}

// A page narrower than it can be would run on under the panels: it keeps its least width, or
// `least` where that is more, with the content's own frame around it.
int SidePanelHost::m_pageLeast(int least) const
{
    for (const QWidget* page : m_content.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (page->isVisible() && !page->isWindow())
            least = std::max({least, page->minimumSizeHint().width(), page->minimumWidth()});
    const QMargins given = m_content.contentsMargins();
    return least + m_content.width() - m_content.contentsRect().width() - given.left() - given.right();
}

void SidePanelHost::m_makeRoom(bool closeWhereNone)
{
    if (m_state->makingRoom) return;
    m_state->pageLeast = m_pageLeast(0);
    const QRect content = m_onScreen(m_content);
    const QRect split = m_onScreen(*m_split.widget());
    struct Band {
        SidePanel panel;
        int left = 0, right = 0;
        bool outside = false;
        unsigned floatedAt = 0;
        QRect over;
    };
    std::vector<Band> bands;
    if (!m_covered && m_mainWindow.isVisible())
        for (std::size_t at = 0; at < m_state->entries.size(); ++at) {
            const Slot& slot = m_state->entries[at];
            if (!slot.window || slot.placement != kPanelFloating || slot.beforeShown || !slot.window->isVisible()) continue;
            const QRect frame = slot.window->geometry();
            Band band{SidePanel(at), 0, 0, false, slot.floatedAt, QRect()};
            // Over the header's or the transport's band nothing can make room.
            band.outside = frame.intersects(m_mainWindow.geometry()) &&
                           (frame.top() < split.top() || frame.bottom() > split.bottom());
            band.over = frame.intersected(content);
            if (!band.over.isEmpty()) {
                if (frame.center().x() >= content.center().x())
                    band.right = content.right() - band.over.left() + 1;
                else
                    band.left = band.over.right() - content.left() + 1;
            }
            bands.push_back(band);
        }
    // Panels side by side with the one at the content's right edge make one band with it,
    // however far left the last of them reaches.
    for (bool joined = true; joined;) {
        joined = false;
        int rightStart = content.right() + 1;
        for (const Band& band : bands)
            if (band.right) rightStart = std::min(rightStart, band.over.left());
        for (Band& band : bands)
            if (band.left && band.over.right() + 1 >= rightStart) {
                band.right = content.right() - band.over.left() + 1;
                band.left = 0;
                joined = true;
            }
    }
    int left = 0, right = 0;
    for (const Band& band : bands) {
        left = std::max(left, band.left);
        right = std::max(right, band.right);
    }
    const auto leavesNoRoom = [](const Band& b) { return b.outside; };
    if (closeWhereNone && std::any_of(bands.begin(), bands.end(), leavesNoRoom)) {
        // The latest panel over the header or the transport goes first; the program decides
        // where it goes.
        Band latest{};
        bool found = false;
        for (const Band& band : bands)
            if (leavesNoRoom(band) && (!found || band.floatedAt > latest.floatedAt)) {
                latest = band;
                found = true;
            }
        m_state->makingRoom = true;
        m_owner.panelWindowClosed(latest.panel);
        m_state->makingRoom = false;
        if (placement(latest.panel) != kPanelFloating) return m_makeRoom(true);
    }
    // A window too narrow for the page beside its panels keeps the panels all the same (a
    // press on a header button always opens one): the page keeps its least width and the
    // panels lie over its right part, the band at its left edge given up first.
    const int spare = std::max(0, content.width() - m_pageLeast(kLeastContentWidth));
    if (left + right > spare) {
        right = std::min(right, spare);
        left = std::min(left, spare - right);
    }
    const QMargins margins(left, 0, right, 0);
    if (m_content.contentsMargins() != margins) m_content.setContentsMargins(margins);
}

void SidePanelHost::m_dock(SidePanel panel, int placement)
{
    Slot& slot = m_slot(panel);
    const int index = dockedPaneIndex(panel, placement, m_otherPlacement(panel));
    // The stored width; without one, as wide as the panel's layout would like, as a floating
    // panel opens: the filters editor docked at the default width cut its criteria to a few
    // letters.
    int width = int(std::lround(m_owner.panelFrame(panel).width));
    if (width <= 0) width = std::max(defaultPanelWidth(panel), slot.widget->sizeHint().width());
    slot.widget->setMinimumWidth(kMinimumPaneWidth);
    // Renewed before the pane shows: the reader is told of it showing by its new objects,
    // whose parents it looks up once it reads them, in the splitter by then.
    renewAccessibleObjects(*slot.widget);
    m_split.insertPane(slot.widget, index, std::max(width, kMinimumPaneWidth), &m_content);
    slot.placement = placement;
}

void SidePanelHost::setAside(SidePanel panel, bool aside)
{
    Slot& slot = m_slot(panel);
    if (slot.aside == aside) return;
    slot.aside = aside;
    if (!slot.window || slot.placement != kPanelFloating) return;
    // Placed again beside the others: they closed up while it was away.
    if (!aside) slot.alone = QSize();
    m_arrangeFloating();
    m_showFloatingWindows();
}

void SidePanelHost::setCovered(Cover by, bool on)
{
    m_coveredBy = on ? (m_coveredBy | int(by)) : (m_coveredBy & ~int(by));
    const bool covered = m_coveredBy != 0;
    if (covered == m_covered) return;
    m_covered = covered;
    m_showFloatingWindows();
}

void SidePanelHost::saveFrames()
{
    for (std::size_t at = 0; at < m_state->entries.size(); ++at) {
        const auto panel = SidePanel(at);
        const Slot& slot = m_state->entries[at];
        if (!slot.widget) continue;
        if (slot.placement == kPanelFloating && slot.window) {
            m_owner.setPanelFrame(panel, storedPanelFrame(m_ownFrame(slot), m_mainWindow.geometry()));
        } else if ((slot.placement == kPanelDockedLeft || slot.placement == kPanelDockedRight) &&
                   slot.widget->width() > 0) {
            Data::PreferenceRect frame = m_owner.panelFrame(panel);
            frame.width = slot.widget->width();
            m_owner.setPanelFrame(panel, frame);
        }
    }
}

}  // namespace Corvelane::Ui
