// SPDX-License-Identifier: GPL-3.0-or-later
// The settings page's building blocks: a tab's scrolled page, and the headings, rows, lines,
// texts, buttons, checks, popups and help buttons its sections are made of.
#include "ui/settings/SettingsPage.h"
#include "ui/settings/SettingsPageParts.h"

namespace Corvelane::Ui::SettingsPages {

// ---- Building ----
Page SettingsPage::m_newPage()
{
    Page page;
    page.scroll = new QScrollArea(m_stack);
    page.scroll->setWidgetResizable(true);
    page.scroll->setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own, where the keyboard would show on nothing: Tab goes from the tabs
    // to the page's controls, and the page scrolls to the one that has the keyboard.
    page.scroll->setFocusPolicy(Qt::NoFocus);
    page.body = new QWidget;
    page.column = new QVBoxLayout(page.body);
    page.column->setAlignment(Qt::AlignTop);
    page.scroll->setWidget(page.body);
    m_stack->addWidget(page.scroll);
    // Scrolled, the controls are elsewhere in the window: the scripts read them again.
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        QObject::connect(page.scroll->verticalScrollBar(), &QScrollBar::valueChanged, page.scroll, [this] {
            if (!m_scrollLogPending) {
                m_scrollLogPending = true;
                QTimer::singleShot(0, m_root, [this] {
                    m_scrollLogPending = false;
                    m_logPlaces();
                });
            }
        });
    return page;
}

QLabel* SettingsPage::m_text(QWidget* parent, const QString& text, SettingsRole role, const char* name)
{
    auto* label = m_styled(new QLabel(text, parent), role, name);
    label->setWordWrap(role == SettingsRole::subtitle);
    return label;
}

// The rule under a page's title. Only drawn: a reader goes from the title to the settings.
QFrame* SettingsPage::m_line(Page& page)
{
    auto* line = new QFrame(page.body);
    line->setFrameShape(QFrame::HLine);
    exposeAccessibleLayout(*line);
    m_lines.push_back(line);
    return line;
}

void SettingsPage::m_head(Page& page, const char* titleKey, const char* subtitleKey)
{
    page.column->addWidget(m_text(page.body, tr(titleKey), SettingsRole::title));
    if (subtitleKey) page.column->addWidget(m_text(page.body, tr(subtitleKey), SettingsRole::subtitle));
    auto* line = m_line(page);
    page.column->addWidget(line);
}

QHBoxLayout* SettingsPage::m_row(Page& page, const QString& label)
{
    auto* row = new QHBoxLayout;
    // A row's words wrap beside its control: on one line, a long one made the page wider than
    // a narrow window and pushed the controls and the table under it off the window's edge.
    if (!label.isEmpty()) {
        QLabel* words = m_text(page.body, label, SettingsRole::label);
        words->setWordWrap(true);
        row->addWidget(words, 1);
    }
    page.column->addLayout(row);
    return row;
}

PushButton* SettingsPage::m_button(QWidget* parent, const QString& title, const char* name, std::function<void()> run)
{
    auto* button = m_styled(new PushButton(title, ButtonType::momentaryPush, parent), SettingsRole::button, name);
    QObject::connect(button, &QAbstractButton::clicked, button, [run = std::move(run)] { run(); });
    return button;
}

// The box draws no title of its own: the row's label names it for a screen reader.
CheckButton* SettingsPage::m_checkButton(QWidget* parent, const QString& label, const char* name)
{
    auto* box = m_styled(new CheckButton(QString(), parent), SettingsRole::button, name);
    box->setAccessibleName(label);
    return box;
}

CheckButton* SettingsPage::m_check(Page& page, const char* key, const char* name, std::function<void(bool)> set)
{
    auto* row = m_row(page, tr(key));
    auto* box = m_checkButton(page.body, tr(key), name);
    QObject::connect(box, &QAbstractButton::toggled, box, [set = std::move(set)](bool on) { set(on); });
    row->addWidget(box);
    return box;
}

SettingsPopupButton* SettingsPage::m_popupButton(QWidget* parent, const QString& label, const char* name)
{
    auto* popup = m_styled(new SettingsPopupButton(parent), SettingsRole::popup, name);
    popup->setAccessibleName(label);
    return popup;
}

SettingsPopupButton* SettingsPage::m_popup(Page& page, const char* key, const char* name, std::function<void(int)> choose)
{
    auto* row = m_row(page, tr(key));
    auto* popup = m_popupButton(page.body, tr(key), name);
    QObject::connect(popup, &QComboBox::activated, popup, [choose = std::move(choose)](int index) { choose(index); });
    row->addWidget(popup);
    return popup;
}

HelpButton* SettingsPage::m_help(QWidget* parent, const char* resource, const char* name)
{
    auto* help = new HelpButton(parent);
    help->setObjectName(QString::fromLatin1(name));
    help->helpResource = resource;
    help->mainWindow = [this] { return m_root ? m_root->window() : nullptr; };
    help->setAccessibleName(QStringLiteral("Help"));
    help->setFixedSize(help->sizeHint());
    return help;
}

// A button of the folders table: the table's rows are low, so the frame is the small one.
PushButton* SettingsPage::m_cellButton(const QString& title)
{
    auto* button = new PushButton(title);
    button->smallFrame = true;
    const auto style = settingsRoleStyle(SettingsRole::button, Theme::largeFontEnabled());
    button->setFont(faceFont(style.face, style.size));
    return button;
}

}  // namespace Corvelane::Ui::SettingsPages
