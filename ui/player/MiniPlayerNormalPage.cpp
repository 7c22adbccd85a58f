// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/MiniPlayerNormalPage.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/MultipleLinksTextField.h"
#include "ui/controls/ScrollingTextField.h"
#include "ui/controls/PositionSlider.h"
#include "ui/controls/VolumeControls.h"
#include "ui/kit/MenuItems.h"
#include "ui/player/TransportActions.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace Corvelane::Ui {

// Lays out the large-type page of the mini player and keeps its fonts and colours up to date. The
// transport widgets come from the base class; the constructor places them and adds the two buttons
// that open the playlist menu. reloadTheme applies the sizes chosen here by the "UseLargeFont"
// setting and then calls colourTexts, which depends on whether the page is active and whether the
// position is being dragged.
MiniPlayerNormalMetrics miniPlayerNormalMetrics(bool large)
{
    if (large) return {18.5, 17.5, 17.5, 15, 13.5, 16, 23};
    return {14, 13, 13, 11, 10, 12, 16};
}

namespace {

const std::vector<ControlTooltip>& normalPageTooltips()
{
    // Pairs a control's object name with the key of its tooltip, so renaming a control in the
    // constructor means changing its entry here too.
    static const std::vector<ControlTooltip> table = {
        {"moreButton", "Tooltip_MiniPlayer_Trackinfo_3points"},
        {"plusButton", "Tooltip_MiniPlayer_Trackinfo_Plus"},
        {"audioVolumeMuteButton", "Tooltip_Player_Volume_Mute"},
    };
    return table;
}

}  // namespace

MiniPlayerNormalPage::MiniPlayerNormalPage(std::shared_ptr<TransportActions> actions, QWidget* parent)
    : TransportControls(std::move(actions), Theme::Colour::panelBackground, parent)
{
    setObjectName(QStringLiteral("miniPlayerNormalPage"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 20);
    row->setSpacing(20);
    // The cover keeps its size and has no stretch, so the text column beside it takes the width
    // that is left when the window grows.
    m_cover->setFixedSize(300, 300);
    row->addWidget(m_cover, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_favorite);
    // Drawn from the artwork at its design size; "+" stays its accessible text.
    m_plus = new MiniPlayerPlusButton(this);
    m_plus->setObjectName(QStringLiteral("plusButton"));
    m_plus->setText(QStringLiteral("+"));
    m_plus->setAccessibleName(QStringLiteral("Add to Playlist"));
    m_plus->setFocusPolicy(Qt::TabFocus);
    m_plus->setFixedSize(m_plus->sizeHint());
    titleRow->addWidget(m_plus);
    m_more = new QPushButton(QStringLiteral("…"), this);
    m_more->setObjectName(QStringLiteral("moreButton"));
    m_more->setFlat(true);
    m_more->setAccessibleName(QStringLiteral("More"));
    m_more->setFocusPolicy(Qt::TabFocus);
    titleRow->addWidget(m_more);
    column->addLayout(titleRow);
    column->addWidget(m_album);
    auto* artistRow = new QHBoxLayout;
    artistRow->addWidget(m_composer);
    artistRow->addWidget(m_separator);
    artistRow->addWidget(m_artists, 1);
    column->addLayout(artistRow);
    column->addStretch(1);
    column->addWidget(m_infoLine);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // These buttons were made by the base class; the list only sets their order from left to
    // right, and the stretches on both sides keep the group centred.
    for (QWidget* b : std::initializer_list<QWidget*>{m_shuffle, m_prev, m_playPause, m_next, m_loop}) buttons->addWidget(b);
    buttons->addStretch(1);
    column->addLayout(buttons);
    auto* positionRow = new QHBoxLayout;
    positionRow->addWidget(m_position);
    positionRow->addWidget(m_positionSlider, 1);
    positionRow->addWidget(m_duration);
    column->addLayout(positionRow);
    auto* volumeRow = new QHBoxLayout;
    volumeRow->addStretch(1);
    volumeRow->addWidget(m_mute);
    volumeRow->addWidget(m_volume);
    volumeRow->addWidget(m_volumeText);
    column->addLayout(volumeRow);
    row->addLayout(column, 1);
    // Both open the menu that adds the playing track to a playlist.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{m_plus, m_more})
        connect(b, &QAbstractButton::clicked, this, [this] {
            // The menu is built afresh on each click, so it reflects the entries offered at that
            // moment. It can live on the stack because exec() returns only once the menu has
            // closed.
            QMenu menu(this);
            // Inside the constructor the plain name `actions` means the parameter, which has
            // already been moved from; `this->` reaches the accessor instead.
            fillMenu(menu, this->actions().addToPlaylistMenu());
            // Logged before exec(), since the handlers it attaches must be in place when an entry
            // is chosen.
            m_logMenu(menu);
            if (!menu.isEmpty()) menu.exec(QCursor::pos());
        });
    finishLayout(normalPageTooltips());
}

std::vector<QWidget*> MiniPlayerNormalPage::namedControls() const
{
    return {m_prev, m_playPause, m_next, m_title, m_positionSlider, m_volume};
}

// Scripts that drive the window on a display read the menu's entries, and wait for the chosen
// one's work to be done before they look at its result.
void MiniPlayerNormalPage::m_logMenu(QMenu& menu)
{
    // Without the debug setting neither the line is built nor any handler attached.
    if (Util::UserDefaults::getInteger("EnableDebugLogs") == 0) return;
    std::string line = "Mini player playlist menu:";
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) continue;
        line += " \"" + action->text().toStdString() + "\"" + (action->isEnabled() ? "" : " (off)") + ";";
        // Qt runs slots in the order they were connected, so this one follows those attached while
        // the menu was filled. The name is captured by value, and the action as context ends the
        // connection together with the entry.
        connect(action, &QAction::triggered, action, [name = action->text().toStdString()] {
            logMessage("Mini player menu entry done: \"" + name + "\"", Util::LogDebug);
        });
    }
    logMessage(line, Util::LogDebug);
}

void MiniPlayerNormalPage::reloadTheme()
{
    BackgroundView::reloadTheme();
    const MiniPlayerNormalMetrics m = miniPlayerNormalMetrics(Util::UserDefaults::getInteger("UseLargeFont") != 0);
    setFontSize(m_title, m.titleSize);
    setFontSize(m_album, m.albumSize);
    for (QWidget* w : std::initializer_list<QWidget*>{m_composer, m_separator, m_artists}) setFontSize(w, m.artistsSize);
    setFontSize(m_position, m.timeSize);
    setFontSize(m_duration, m.timeSize);
    fixTimeTextSizes();
    setFontSize(m_volumeText, m.volumeSize);
    setFontSize(m_infoLine, m.infoSize);
    // A shared fixed height keeps the album line and the artist line equally tall, whatever text
    // they hold: 16 normally, 23 with the large font.
    for (QWidget* w : std::initializer_list<QWidget*>{m_album, m_composer, m_separator, m_artists})
        w->setFixedHeight(m.lineHeight);
    // Comes after the sizes so that one theme reload refreshes both fonts and colours.
    colourTexts();
    for (QWidget* w : findChildren<QWidget*>()) w->update();
}

void MiniPlayerNormalPage::colourTexts()
{
    using Theme::Colour;
    const bool on = active();
    setTextColour(m_title, on ? Colour::text : Colour::tertiaryText);
    setTextColour(m_album, Colour::tertiaryText);
    for (QWidget* w : std::initializer_list<QWidget*>{m_composer, m_separator, m_artists})
        setTextColour(w, on ? Colour::text : Colour::tertiaryText);
    // The elapsed time follows the drag state and not `on`, so it stays highlighted while the user
    // drags even if the page is inactive.
    setTextColour(m_position, m_positionColour == Controller::PositionColour::dragging ? Colour::transportText
                                                                                        : Colour::transportPlayPositionText);
    setTextColour(m_duration, Colour::transportSecondaryText);
    setTextColour(m_volumeText, Colour::text);
    setTextColour(m_infoLine, Colour::highlightedText);
}

}  // namespace Corvelane::Ui
