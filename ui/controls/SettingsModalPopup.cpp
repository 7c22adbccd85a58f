// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/controls/SettingsModalPopup.h"

#include "presenters/theme/Palette.h"
#include "ui/controls/TextButtons.h"
#include "ui/kit/ThemeAdapters.h"

#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace Corvelane::Ui {

// Builds a modal dialog of a title line, a read-only text and a close button, and paints its
// background itself. The constructor creates, lays out and styles the children once, so the
// setters have only to fill them. runModal blocks in the dialog's own event loop; the first paint
// inside that loop queues onShown, which is looked up only when the queued call runs.
QRect settingsModalPopupFrame(const QRect& parent)
{
    // Integer division drops remainders: a parent at (100, 50) of 801 × 600 gives a frame at (300,
    // 200) of 400 × 300.
    return {parent.x() + parent.width() / 4, parent.y() + parent.height() / 4, parent.width() / 2, parent.height() / 2};
}

SettingsModalPopup::SettingsModalPopup(QWidget* parent)
    : QDialog(parent), m_titleLabel(new QLabel(this)), m_textView(new QPlainTextEdit(this)),
      m_closeButton(new PushButton(QStringLiteral("Close"), ButtonType::momentaryPush, this))
{
    setObjectName(QStringLiteral("SettingsModalPopup"));
    setModal(true);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_textView->setObjectName(QStringLiteral("textView"));
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_textView->setReadOnly(true);
    m_textView->setTabChangesFocus(true);
    m_textView->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_textView, 1);
    layout->addWidget(m_closeButton, 0, Qt::AlignRight);
    // Closing the window by its frame ends the run as the button does (reject).
    m_closeButton->action = [this](Button&) { reject(); };
    applyFonts();
}

void SettingsModalPopup::applyFonts()
{
    const bool large = Theme::largeFontEnabled();
    const QColor secondary = qColor(Theme::Colour::secondaryText);
    m_titleLabel->setFont(faceFont("Rubik-Regular", large ? 15 : 11));
    QPalette titlePalette = m_titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, secondary);
    m_titleLabel->setPalette(titlePalette);
    m_textView->setFont(faceFont("Rubik-Regular", large ? 13.5 : 10));
    QPalette textPalette = m_textView->palette();
    textPalette.setColor(QPalette::Text, secondary);
    // The transparent base lets the panel colour filled by paintEvent show behind the text.
    textPalette.setColor(QPalette::Base, Qt::transparent);
    m_textView->setPalette(textPalette);
    m_closeButton->setFont(faceFont("Rubik-Regular", large ? 13.5 : 10));
}

void SettingsModalPopup::setTitle(const QString& title)
{
    m_titleLabel->setText(title);
}

void SettingsModalPopup::setText(const QString& text)
{
    m_textView->setPlainText(text);
}

void SettingsModalPopup::runModal()
{
    exec();
}

void SettingsModalPopup::paintEvent(QPaintEvent*)
{
    // The window's own background, in the theme's panel colour whatever the toolkit's palette.
    QPainter(this).fillRect(rect(), qColor(Theme::Colour::panelBackground));
    // Paints repeat, so the flag lets only the first one queue the callback. It is not reset, so a
    // second run of the same dialog does not call onShown again.
    if (m_painted) return;
    m_painted = true;
    // The zero timer puts the callback after this paint event, so it may open windows or change
    // the text without doing so in the middle of painting.
    QTimer::singleShot(0, this, [this] {
        if (onShown) onShown();
    });
}

}  // namespace Corvelane::Ui
