// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/AudioOptionsPanel.h"

#include "presenters/theme/Palette.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/controls/HelpButton.h"
#include "ui/controls/SettingsBox.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ThemeAdapters.h"

#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace Corvelane::Ui {

// Shows a borrowed settings widget in a frameless tool window with its own title, close and help
// buttons, centred over the anchor's window. Opening content first hands back whatever was held,
// then takes the new widget as a child, sizes the panel around it and shows it; closing hides the
// panel and returns the widget to its home parent. The content pointer is set only while a widget
// is on loan. Dragging moves the window, and each resize places the drawn panel and buttons again.
QPoint centredPanelPlace(const QRect& frame, const QSize& size)
{
    return {frame.x() + (frame.width() - size.width()) / 2, frame.y() + (frame.height() - size.height()) / 2};
}

AudioOptionsPanel::AudioOptionsPanel(QWidget* home)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), m_home(home)
{
    exposeAccessibleDialog(*this);
    // The panel and its header band are drawn under everything else; the title sits in the band.
    m_view = new SettingsPopupView(this);
    m_view->setObjectName(QStringLiteral("settingsPopupView"));
    m_view->lower();
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("settingsPopupTitle"));
    m_title->move(kMargin + 4, 10);
    m_close = new ArtworkButton(ArtworkKind::settingsClose, this);
    m_close->setObjectName(QStringLiteral("settingsPopupCloseButton"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setToolTip(QStringLiteral("Close"));
    connect(m_close, &QAbstractButton::clicked, this, [this] { closePanel(); });
    m_close->resize(20, 20);
    m_help = new HelpButton(this);
    m_help->setObjectName(QStringLiteral("settingsPopupHelpButton"));
    m_help->setAccessibleName(QStringLiteral("Help"));
    // Looked up at each call, because showContent can move the panel to another parent window.
    m_help->mainWindow = [this] { return parentWidget() ? parentWidget()->window() : nullptr; };
    m_help->resize(m_help->sizeHint());
    m_help->hide();
}

// Null content leaves the panel as it is. Content already on show is only brought to the front:
// its title, help, size and position stay unchanged and onShown is not called again.
void AudioOptionsPanel::showContent(QWidget* content, const QString& title, const std::string& helpResource,
                                    bool largeFont, QWidget* anchor)
{
    if (!content) return;
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (window && parentWidget() != window) {
        // A tool window of the main window stays above it and goes with it.
        const bool shown = isVisible();
        // Changing the parent hides a widget, so a panel that was visible has to be shown again.
        setParent(window, Qt::Tool | Qt::FramelessWindowHint);
        if (shown) show();
    }
    const bool same = content == m_content && isVisible();
    if (same) {
        raise();
        activateWindow();
        return;
    }
    // Must run before m_content is overwritten, or the previous widget would stay a child of this
    // panel.
    m_giveBack();
    m_content = content;
    content->setParent(this);
    QFont font(QStringLiteral("Rubik"));
    font.setPointSizeF(largeFont ? 12 : 9);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3.0);
    m_title->setFont(font);
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, qColor(Theme::Colour::secondaryText));
    m_title->setPalette(palette);
    m_title->setText(title.toUpper());
    setWindowTitle(title);
    m_title->adjustSize();
    m_title->move(kMargin + 4, 8 + (25 - m_title->height()) / 2);
    m_help->closePopup();
    m_help->helpResource = helpResource;
    m_help->setVisible(!helpResource.empty());
    content->adjustSize();
    const QSize inner = content->sizeHint().expandedTo(content->minimumSizeHint());
    // The wider of content and title decides; the extra 30 leaves space beside the title for the
    // buttons.
    const QSize size(std::max(inner.width() + 2 * kMargin, m_title->width() + 2 * kMargin + 30),
                     inner.height() + kTopMargin + kMargin);
    // Uses the panel's width, so content narrower than a long title is stretched to fill it.
    content->setGeometry(kMargin, kTopMargin, size.width() - 2 * kMargin, inner.height());
    content->show();
    resize(size);
    move(centredPanelPlace(window ? window->frameGeometry() : QRect(), size));
    show();
    raise();
    activateWindow();
    // Runs once control is back in the event loop, and is dropped if the panel is destroyed first.
    QTimer::singleShot(0, this, [this] { onShown(); });
}

void AudioOptionsPanel::closePanel()
{
    hide();
    m_giveBack();
    onClosed();
}

// Does nothing when no content is held, so repeated calls are harmless.
void AudioOptionsPanel::m_giveBack()
{
    if (!m_content) return;
    m_content->hide();
    m_content->setParent(m_home);
    m_content = nullptr;
}

void AudioOptionsPanel::mousePressEvent(QMouseEvent* event)
{
    // Keeps the pointer's offset within the panel: a press at (510, 320) on a panel at (500, 300)
    // stores (10, 20), and dragging to (600, 400) then moves it to (590, 380).
    m_grab = event->globalPosition().toPoint() - pos();
    event->accept();
}

void AudioOptionsPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - m_grab);
}

void AudioOptionsPanel::paintEvent(QPaintEvent*)
{
    // Around the drawn panel: the page's own background (a tool window is opaque here).
    QPainter(this).fillRect(rect(), qColor(Theme::Colour::mainViewBackground));
}

void AudioOptionsPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
    // In the header band's right end, clear of the panel's rounded corner.
    m_close->move(width() - 8 - 4 - m_close->width(), 8 + (25 - m_close->height()) / 2);
    // Placed from the close button's new x, so that button must be moved first.
    m_help->move(m_close->x() - 6 - m_help->width(), 8 + (25 - m_help->height()) / 2);
}

}  // namespace Corvelane::Ui
