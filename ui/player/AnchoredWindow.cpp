#include "ui/player/AnchoredWindow.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>

namespace Corvelane::Ui {

QRect anchoredWindowPlace(const QRect& button, const QSize& size, const QRect& screen, bool below, bool clampHeight)
{
    QRect place(QPoint(), size);
    if (below) {
        place.moveTopLeft(QPoint(button.left(), button.bottom() + 1 + 2));
        if (clampHeight && place.bottom() > screen.bottom()) place.setBottom(screen.bottom());
    } else {
        // Centred on the button.
        place.moveLeft(button.left() + (button.width() - size.width()) / 2);
        place.moveBottom(button.top() - 1 - 2);
        if (clampHeight && place.top() < screen.top()) place.setTop(screen.top());
    }
    if (place.right() > screen.right()) place.moveRight(screen.right());
    // A button near the left edge would put part of a centred window off the screen.
    if (place.left() < screen.left()) place.moveLeft(screen.left());
    return place;
}

AnchoredWindow::AnchoredWindow() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

AnchoredWindow::~AnchoredWindow()
{
    if (qApp) qApp->removeEventFilter(this);
}

void AnchoredWindow::showBeside(QWidget* button, bool below, bool clampHeight)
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
    adjustSize();
    const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QScreen* screen = button->screen();
    const QRect screenPlace = screen ? screen->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
    setGeometry(anchoredWindowPlace(anchor, sizeHint().expandedTo(minimumSizeHint()), screenPlace, below, clampHeight));
    // Installed once: a second showing replaces nothing.
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    show();
    raise();
}

void AnchoredWindow::closeWindow()
{
    if (m_closing) return;
    m_closing = true;
    qApp->removeEventFilter(this);
    if (m_buttonWindow) m_buttonWindow->removeEventFilter(this);
    hide();
    // Whoever holds the window's model may let it go now: the window goes later, outside the
    // handler that closed it.
    QTimer::singleShot(0, qApp, [closed = onClosed] { closed(); });
    deleteLater();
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
