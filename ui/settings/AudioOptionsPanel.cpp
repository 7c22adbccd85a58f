#include "ui/settings/AudioOptionsPanel.h"

#include "presenters/theme/Palette.h"
#include "ui/kit/ThemeAdapters.h"

#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

namespace Corvelane::Ui {

QPoint centredPanelPlace(const QRect& frame, const QSize& size)
{
    return {frame.x() + (frame.width() - size.width()) / 2, frame.y() + (frame.height() - size.height()) / 2};
}

AudioOptionsPanel::AudioOptionsPanel(QWidget* home)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), m_home(home)
{
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("settingsPopupTitle"));
    m_title->move(kMargin + 4, 10);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("settingsPopupCloseButton"));
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, this, [this] { closePanel(); });
    close->resize(22, 22);
}

void AudioOptionsPanel::showContent(QWidget* content, const QString& title, bool largeFont, QWidget* anchor)
{
    if (!content) return;
    QWidget* window = anchor ? anchor->window() : nullptr;
    if (window && parentWidget() != window) {
        // A tool window of the main window stays above it and goes with it.
        const bool shown = isVisible();
        setParent(window, Qt::Tool | Qt::FramelessWindowHint);
        if (shown) show();
    }
    const bool same = content == m_content && isVisible();
    if (same) {
        raise();
        activateWindow();
        return;
    }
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
    m_title->adjustSize();
    content->adjustSize();
    const QSize inner = content->sizeHint().expandedTo(content->minimumSizeHint());
    const QSize size(std::max(inner.width() + 2 * kMargin, m_title->width() + 2 * kMargin + 30),
                     inner.height() + kTopMargin + kMargin);
    content->setGeometry(kMargin, kTopMargin, size.width() - 2 * kMargin, inner.height());
    content->show();
    resize(size);
    if (auto* close = findChild<QToolButton*>(QStringLiteral("settingsPopupCloseButton")))
        close->move(size.width() - close->width() - 6, 6);
    move(centredPanelPlace(window ? window->frameGeometry() : QRect(), size));
    show();
    raise();
    activateWindow();
    QTimer::singleShot(0, this, [this] { onShown(); });
}

void AudioOptionsPanel::closePanel()
{
    hide();
    m_giveBack();
}

void AudioOptionsPanel::m_giveBack()
{
    if (!m_content) return;
    m_content->hide();
    m_content->setParent(m_home);
    m_content = nullptr;
}

void AudioOptionsPanel::mousePressEvent(QMouseEvent* event)
{
    m_grab = event->globalPosition().toPoint() - pos();
    event->accept();
}

void AudioOptionsPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - m_grab);
}

void AudioOptionsPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(qColor(Theme::Colour::boxBorder));
    painter.setBrush(palette().window());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

}  // namespace Corvelane::Ui
