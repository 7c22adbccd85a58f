// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/SidePanelFrame.h"

#include "foundation/strings/LocalizedString.h"
#include "presenters/filters/RulesPanelRules.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/controls/HelpButton.h"
#include "ui/kit/AccessibleViews.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Corvelane::Ui {

SidePanelFrame::SidePanelFrame(Setup setup, QWidget* parent) : QFrame(parent), m_name(std::move(setup.name))
{
    setObjectName(QString::fromStdString(m_name));
    setAutoFillBackground(true);
    // A line around it sets it off from the content beside it and from the screen.
    setFrameShape(QFrame::StyledPanel);
    // A framed widget reads as a window's frame; docked or floating, this is a panel that a
    // reader names as the window it floats in is titled.
    exposeAccessiblePanel(*this);
    connect(this, &QWidget::windowTitleChanged, this, [this](const QString& title) { setAccessibleName(title); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(6);
    m_header = new QHBoxLayout;
    m_header->setSpacing(4);
    m_title = new QLabel(setup.titleKey.empty() ? QString() : QString::fromStdString(Util::localizedString(setup.titleKey)), this);
    m_title->setObjectName(m_childName("title"));
    // The title of the panel window it floats in.
    setWindowTitle(m_title->text());
    if (setup.titleKey.empty()) {
        // No title to show: the room it leaves is only space, which a reader does not meet as
        // a nameless label at the panel's top.
        m_title->hide();
        m_header->addStretch(1);
    } else {
        m_header->addWidget(m_title, 1);
    }
    if (!setup.helpKey.empty()) {
        m_help = new HelpButton(this);
        m_help->setObjectName(m_childName("helpButton"));
        m_help->helpResource = setup.helpKey;
        m_help->mainWindow = [this] { return mainWindow ? mainWindow() : nullptr; };
        m_help->setFixedSize(16, 16);
        m_header->addWidget(m_help);
    }
    if (setup.dockable) {
        // The pane's own docking buttons: each shows its side's arrow, or the pop-out figure
        // while the panel is docked on that side.
        m_dockLeft = m_button("dockLeftButton", ArtworkKind::playlistsPane, QStringLiteral("Dock Left"));
        m_dockRight = m_button("dockRightButton", ArtworkKind::playlistsPane, QStringLiteral("Dock Right"));
        m_dockRight->values.isRight = true;
        m_dockLeft->setCheckable(true);
        m_dockRight->setCheckable(true);
        // Docking and floating are reached from the keyboard too; a click leaves the keyboard
        // where it was.
        m_dockLeft->setFocusPolicy(Qt::TabFocus);
        m_dockRight->setFocusPolicy(Qt::TabFocus);
        const auto dock = [this](bool left) {
            const auto buttons = Controller::dockButtons(m_docking);
            // The click's own toggle is undone: the placement the program settles on decides.
            setPanelDocking(m_docking);
            if (dockRequested) dockRequested(left ? buttons.leftTarget : buttons.rightTarget);
        };
        connect(m_dockLeft, &QAbstractButton::clicked, this, [dock] { dock(true); });
        connect(m_dockRight, &QAbstractButton::clicked, this, [dock] { dock(false); });
        m_header->addWidget(m_dockLeft);
        m_header->addWidget(m_dockRight);
    }
    auto* close = m_button("closeButton", ArtworkKind::playlistsClose, QStringLiteral("Close"));
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (closeRequested) closeRequested();
    });
    m_header->addWidget(close);
    column->addLayout(m_header);
    // The content takes the height below the header, even while it is empty.
    auto* body = new QWidget(this);
    body->setObjectName(m_childName("content"));
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_area = new QVBoxLayout(body);
    m_area->setContentsMargins(0, 0, 0, 0);
    column->addWidget(body, 1);
    setPanelDocking(0);
}

SidePanelFrame::~SidePanelFrame() = default;

// "playlistsPanel" and "dockLeftButton" name "playlistsPanelDockLeftButton".
QString SidePanelFrame::m_childName(const char* part) const
{
    const QString name = QString::fromLatin1(part);
    return QString::fromStdString(m_name) + name.left(1).toUpper() + name.mid(1);
}

ArtworkButton* SidePanelFrame::m_button(const char* part, ArtworkKind kind, const QString& label)
{
    auto* button = makePanelHeaderButton(kind, label, this);
    button->setObjectName(m_childName(part));
    return button;
}

void SidePanelFrame::addHeaderButton(QAbstractButton* button)
{
    button->setParent(this);
    // After the title, before the help, dock and close buttons.
    m_header->insertWidget(1, button);
}

void SidePanelFrame::setContent(QWidget* content)
{
    if (content == m_content) return;
    if (QWidget* old = m_content) {
        m_area->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_content = content;
    if (!content) return;
    // Kept elsewhere until now (the main window's shell holds a content that came before its
    // frame): a reader may have learnt its parents there.
    const bool moved = content->parentWidget() != m_area->parentWidget();
    content->setParent(m_area->parentWidget());
    if (moved) renewAccessibleObjects(*content);
    m_area->addWidget(content, 1);
    content->show();
}

void SidePanelFrame::setPanelDocking(int docking)
{
    m_docking = docking;
    if (!m_dockLeft) return;
    const auto buttons = Controller::dockButtons(docking);
    m_dockLeft->setChecked(buttons.leftDocked);
    m_dockRight->setChecked(buttons.rightDocked);
    m_dockLeft->values.isDocked = buttons.leftDocked;
    m_dockRight->values.isDocked = buttons.rightDocked;
    m_dockLeft->update();
    m_dockRight->update();
    m_dockLeft->setToolTip(QString::fromStdString(Util::localizedString(buttons.leftTooltipKey, true)));
    m_dockRight->setToolTip(QString::fromStdString(Util::localizedString(buttons.rightTooltipKey, true)));
}

}  // namespace Corvelane::Ui
