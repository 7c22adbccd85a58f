// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/metadata/NoSelectionView.h"

#include "foundation/strings/LocalizedString.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/BackgroundView.h"
#include "ui/controls/IconButtons.h"
#include "ui/kit/ThemeAdapters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Corvelane::Ui {

// Lays out a header strip with a close button over a body holding one message, and passes the
// button's click to the owner's callback. The constructor makes the widgets and layouts once, then
// calls reloadTheme, which sets the message's font, colour and text and can run again later. The
// header and body must stay declared before the button and label, which take them as parents while
// the members are initialised.
NoSelectionView::NoSelectionView(QWidget* parent)
    : QWidget(parent),
      m_header(new BackgroundView(Theme::Colour::panelHeaderBackground, this)),
      m_body(new BackgroundView(Theme::Colour::panelBackground, this)),
      m_close(new IconButton("drawSettingsClose", ActiveLook::none, ButtonType::momentaryPush, m_header)),
      m_message(new QLabel(m_body))
{
    setObjectName(QStringLiteral("metadataNoSelectionView"));
    m_header->setObjectName(QStringLiteral("metadataHeader"));
    m_close->setObjectName(QStringLiteral("metadataCloseButton"));
    m_close->setText(QStringLiteral("Close"));
    // Tab reaches the button; a click leaves the keyboard where it was.
    m_close->setFocusPolicy(Qt::TabFocus);
    m_close->setFixedSize(18, 18);
    m_close->setToolTip(QString::fromStdString(Util::localizedString("Tooltip_MetadataEditor_Toolbar_Close", true)));
    m_message->setObjectName(QStringLiteral("metadataNoSelectionLabel"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // The callback is looked up at each click, so the owner may set it after construction; calling
    // an empty one would throw.
    QObject::connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (closeRequested) closeRequested();
    });
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(8, 6, 8, 6);
    headerRow->addWidget(m_close);
    headerRow->addStretch(1);
    auto* bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(16, 16, 16, 16);
    bodyColumn->addWidget(m_message, 0, Qt::AlignTop);
    bodyColumn->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_body, 1);
    reloadTheme();
}

void NoSelectionView::reloadTheme()
{
    m_message->setFont(faceFont("Rubik-Regular", Theme::largeFontEnabled() ? 16 : 12));
    // Starting from the label's own palette leaves its other colours as they are.
    QPalette colours = m_message->palette();
    colours.setColor(QPalette::WindowText, qColor(Theme::Colour::secondaryText));
    m_message->setPalette(colours);
    // The label has no text before the first run of this line.
    m_message->setText(QString::fromStdString(Util::localizedString("MetadataNoSelectionView")));
    m_header->update();
    m_body->update();
}

}  // namespace Corvelane::Ui
