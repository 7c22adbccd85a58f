// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/AnchoredWindow.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/FocusCycle.h"
#include "ui/kit/ThemeAdapters.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace Corvelane::Ui {

QRect anchoredWindowPlace(const QRect& button, const QSize& size, const QRect& screen, bool below, bool clampHeight,
                          const std::vector<QRect>& keepClear)
{
    QRect place(QPoint(), size);
    if (below) {
        place.moveTopLeft(QPoint(button.left(), button.bottom() + 1 + 2));
    } else {
        // Centred on the button.
        place.moveLeft(button.left() + (button.width() - size.width()) / 2);
        place.moveBottom(button.top() - 1 - 2);
    }
    if (place.right() > screen.right()) place.moveRight(screen.right());
    // A button near the left edge would put part of a centred window off the screen.
    if (place.left() < screen.left()) place.moveLeft(screen.left());
    // Raised over each control it lies on; raised, it may come to lie on a higher one.
    for (bool raised = !below; raised;) {
        raised = false;
        for (const QRect& control : keepClear)
            if (place.intersects(control)) {
                place.moveBottom(control.top() - 1 - 2);
                raised = true;
            }
    }
    if (clampHeight && below && place.bottom() > screen.bottom()) place.setBottom(screen.bottom());
    if (clampHeight && !below && place.top() < screen.top()) place.setTop(screen.top());
    return place;
}

namespace {

const char* const kKeyboardOpener = "anchoredWindowKeyboardOpener";

}  // namespace

void keepKeyboardOpener(QWidget& button, bool hadKeyboard)
{
    button.setProperty(kKeyboardOpener, hadKeyboard);
}

AnchoredWindow::AnchoredWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    exposeAccessibleDialog(*this);
}

void AnchoredWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Without a frame of its own the window has an edge only where its ground meets another:
    // in the light appearance its ground is the transport's, and it ran into the bar it opens
    // over. A line of the controls' border colour draws its edge in both.
    QPainter painter(this);
    painter.setPen(QPen(qColor(Theme::Colour::controlBorder), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

AnchoredWindow::~AnchoredWindow()
{
    if (qApp) qApp->removeEventFilter(this);
}

void AnchoredWindow::showBeside(QWidget* button, bool below, bool clampHeight, QWidget* keyboardStart)
{
    if (!button || m_closing) return;
    m_button = button;
    QWidget* window = button->window();
    if (window != m_buttonWindow) {
        if (m_buttonWindow) m_buttonWindow->removeEventFilter(this);
        m_buttonWindow = window;
        // A tool window of the button's window stays above it.
        setParent(window, Qt::Tool | Qt::FramelessWindowHint);
        window->installEventFilter(this);
    }
    m_below = below;
    m_clampHeight = clampHeight;
    m_place();
    // Installed once: a second showing replaces nothing.
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    m_fromKeyboard = button->hasFocus() || button->property(kKeyboardOpener).toBool() || (m_fromKeyboard && isVisible());
    show();
    raise();
    if (!m_fromKeyboard) return;
    const auto stops = tabStops(*this, ReadingOrder::downFirst);
    if (stops.empty()) return;
    activateWindow();
    QWidget* start = keyboardStart && isAncestorOf(keyboardStart) && keyboardStart->isEnabled() ? keyboardStart : stops.front();
    start->setFocus(Qt::TabFocusReason);
}

void AnchoredWindow::fitToContent()
{
    if (!isVisible() || !m_button || m_closing) return;
    m_place();
}

void AnchoredWindow::m_place()
{
    m_placing = true;
    // Rows just made are in the layout only once it has run: sized before, the window would
    // be measured without them.
    if (layout()) layout()->activate();
    adjustSize();
    const QSize size = sizeHint().expandedTo(minimumSizeHint()).expandedTo(minimumSize());
    setGeometry(m_placeFor(size));
    m_placing = false;
}

QRect AnchoredWindow::m_placeFor(const QSize& size) const
{
    const QRect anchor(m_button->mapToGlobal(QPoint(0, 0)), m_button->size());
    const QScreen* screen = m_button->screen();
    const QRect screenPlace = screen ? screen->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
    // The controls of the button's bar, which the window leaves to the pointer.
    std::vector<QRect> controls;
    if (QWidget* bar = m_button->parentWidget())
        for (QWidget* control : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (control == m_button || !control->isVisible()) continue;
            if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QAbstractSlider*>(control) &&
                !qobject_cast<QComboBox*>(control))
                continue;
            controls.emplace_back(control->mapToGlobal(QPoint(0, 0)), control->size());
        }
    return anchoredWindowPlace(anchor, size, screenPlace, m_below, m_clampHeight, controls);
}

// However the window changes size (its layout growing with new rows, a longer text), it keeps
// its place by its button: Qt grows a window from its top left, which would lay the window
// over the button it opened from.
void AnchoredWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_placing || !isVisible() || !m_button || m_closing) return;
    const QRect place = m_placeFor(size());
    if (place.topLeft() != pos()) move(place.topLeft());
}

void AnchoredWindow::logPlaces(const std::string& prefix) const
{
    if (Util::UserDefaults::getInteger("EnableDebugLogs") == 0) return;
    std::string line = prefix + placeText("window", geometry());
    if (m_button) line += placeText("anchor", QRect(m_button->mapToGlobal(QPoint(0, 0)), m_button->size()));
    for (auto* widget : findChildren<QWidget*>()) {
        if (widget->objectName().isEmpty() || !widget->isVisible()) continue;
        if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QAbstractSlider*>(widget) &&
            !qobject_cast<QComboBox*>(widget))
            continue;
        line += placeText(widget->objectName().toStdString(), QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
    }
    logMessage(line, Util::LogDebug);
}

void AnchoredWindow::closeWindow(bool keyboardBack)
{
    if (m_closing) return;
    m_closing = true;
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        logMessage("Anchored window closed: " + objectName().toStdString(), Util::LogDebug);
    qApp->removeEventFilter(this);
    if (m_buttonWindow) m_buttonWindow->removeEventFilter(this);
    hide();
    // Whoever holds the window's model may let it go now: the window goes later, outside the
    // handler that closed it.
    const QPointer<QWidget> button = keyboardBack ? m_button.data() : nullptr;
    QTimer::singleShot(0, qApp, [closed = onClosed, button] {
        closed();
        // The button works again only now: a disabled one takes no keyboard.
        if (button && button->isVisible() && button->isEnabled()) {
            button->window()->activateWindow();
            button->setFocus(Qt::OtherFocusReason);
        }
    });
    deleteLater();
}

void AnchoredWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) return QWidget::keyPressEvent(event);
    // The button that opened it has the keyboard again, in its own window, where no window
    // manager hands the keyboard on.
    closeWindow(true);
}

bool AnchoredWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_closing) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A press in another of the program's windows closes this one and goes on to its target.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() != this) closeWindow();
        break;
    }
    case QEvent::Expose:
        // The activation asked as it showed can come before the display maps the window, and
        // be lost there: asked again once it is on the screen, after the event in hand.
        if (m_fromKeyboard && watched == static_cast<QObject*>(windowHandle()) && !isActiveWindow())
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_closing && isVisible() && !isActiveWindow()) activateWindow();
                },
                Qt::QueuedConnection);
        break;
    case QEvent::WindowDeactivate:
        if (watched == m_buttonWindow)
            QTimer::singleShot(0, this, [this] {
                QWidget* active = QApplication::activeWindow();
                if (!m_closing && active != this && active != m_buttonWindow) closeWindow();
            });
        break;
    default:
        break;
    }
    return false;
}

}  // namespace Corvelane::Ui
