// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/HelpButton.h"

#include "foundation/strings/LocalizedString.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/SmallViews.h"
#include "ui/kit/StyleKitCalls.h"
#include "ui/kit/ThemeAdapters.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScreen>

namespace Corvelane::Ui {

HelpPlacement placeHelpPopup(bool screenCentred, const QRect& window, const QRect& visible, int mainWindowWidth,
                             const std::function<QSize(int width, std::optional<int> textHeightCap)>& layout)
{
    HelpPlacement placed;
    if (screenCentred) {
        const int width = visible.width() / 4;
        QSize size = layout(width, std::nullopt);
        if (size.height() > visible.height()) {
            placed.textHeightCap = visible.height() - 100;
            size = layout(width, placed.textHeightCap);
        }
        placed.frame = QRect(visible.x() + (visible.width() - size.width()) / 2,
                             visible.y() + (visible.height() - size.height()) / 2, size.width(), size.height());
        return placed;
    }
    const int width = mainWindowWidth / 4;
    QSize size = layout(width, std::nullopt);
    const int centreY = window.y() + window.height() / 2;
    int y = centreY - size.height() / 2;
    if (y + size.height() > visible.y() + visible.height() || y < visible.y()) {
        // As tall as the room between the window's centre and the nearer screen edge allows.
        const int room = std::min(visible.y() + visible.height() - centreY, centreY - visible.y());
        placed.textHeightCap = 2 * room - 100;
        size = layout(width, placed.textHeightCap);
        y = centreY - size.height() / 2;
    }
    int x = window.x() + window.width();
    // Pushed left over the window rather than off the screen.
    if (x + size.width() > visible.x() + visible.width()) x = visible.x() + visible.width() - size.width();
    placed.frame = QRect(x, y, size.width(), size.height());
    return placed;
}

HelpButton::HelpButton(QWidget* parent) : Button(ButtonType::momentaryPush, parent)
{
    setObjectName(QStringLiteral("helpButton"));
    // Its "?" is drawn: a reader hears what it does.
    setAccessibleName(QStringLiteral("Help"));
    // Tab reaches it; a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { openPopup(); });
}

HelpButton::~HelpButton()
{
    popupClosed = nullptr;
    closePopup();
}

void HelpButton::closePopup()
{
    if (!m_popup) return;
    QWidget* popup = m_popup;
    m_popup = nullptr;
    popup->hide();
    popup->deleteLater();
    if (popupClosed) popupClosed();
}

bool HelpButton::openPopup()
{
    if (m_popup && m_popup->isVisible()) return false;
    if (helpResource.empty()) return false;
    const std::string text = Util::localizedString(helpResource, true);
    // The help table answers with the key itself when it has no text.
    if (text.empty() || text == helpResource) return false;
    closePopup();
    // The settings' floating help: its text, its drawn close button, dragged by its background.
    auto* popup = new InAppHelpPopup(nullptr);
    popup->setObjectName(QStringLiteral("helpPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setAutoFillBackground(true);
    QPalette p = popup->palette();
    p.setColor(QPalette::Window, qColor(Theme::Colour::panelBackground));
    popup->setPalette(p);
    QLabel* label = popup->textView();
    label->setText(QString::fromStdString(text));
    label->setObjectName(QStringLiteral("helpText"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* close = static_cast<Button*>(popup->closeButton());
    close->setObjectName(QStringLiteral("helpCloseButton"));
    close->setAccessibleName(QStringLiteral("Close"));
    // The button knows its popup is gone.
    close->action = [this](Button&) { closePopup(); };
    m_popup = popup;

    QWidget* holder = window();
    QScreen* screen = holder && holder->screen() ? holder->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    QWidget* main = mainWindow ? mainWindow() : nullptr;
    const auto layout = [popup, label](int width, std::optional<int> cap) {
        label->setMaximumHeight(cap ? *cap : QWIDGETSIZE_MAX);
        popup->setFixedWidth(std::max(width, 1));
        popup->layout()->activate();
        return QSize(std::max(width, 1), popup->layout()->totalHeightForWidth(width));
    };
    const HelpPlacement placed =
        placeHelpPopup(popupScreenCentred, holder ? holder->frameGeometry() : QRect(), visible, main ? main->width() : 0, layout);
    popup->setGeometry(placed.frame);
    popup->show();
    popup->raise();
    popup->activateWindow();
    // The popup never outlives the window that holds the button.
    if (holder != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = holder;
        if (holder) holder->installEventFilter(this);
    }
    return true;
}

bool HelpButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && (event->type() == QEvent::Close || event->type() == QEvent::Hide)) closePopup();
    return false;
}

void HelpButton::hideEvent(QHideEvent* event)
{
    if (!popupScreenCentred) closePopup();
    Button::hideEvent(event);
}

// The ring with its information sign, in its enabled and held-down looks.
void HelpButton::drawButton(QPainter& painter)
{
    drawFace(painter, {"drawSettingsHelp", boundsOf(*this), {Theme::darkModeEnabled(), isEnabled(), isHighlighted()}});
}

}  // namespace Corvelane::Ui
