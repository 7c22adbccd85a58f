// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/TransportBar.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/MultipleLinksTextField.h"
#include "ui/controls/ScrollingTextField.h"
#include "ui/controls/PositionSlider.h"
#include "ui/controls/SmallViews.h"
#include "ui/controls/VolumeControls.h"
#include "ui/kit/DebugPlaces.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace Corvelane::Ui {

// Lays out the main window's transport bar and keeps its fonts, colours and heights in step with
// the theme, the large-font setting and the play state. The base class owns the shared behaviour
// of the controls; the overrides here call it and then add what this bar needs, such as debug
// lines. Two parts move after construction: the volume settings button, shown by pointer or
// keyboard focus, and the info line's box, which is handed to another parent and placed again
// whenever the bar, the slider or the area it lies over moves or changes size.
TransportBarMetrics transportBarMetrics(bool large)
{
    // The values fill the struct by position, so their order must follow its members, and both
    // rows have to change together.
    if (large) return {16, 14, 12.5, 15, 12.5, 13.5, -4, 2, 23, -2, 23, 4};
    return {12, 10.5, 9.5, 11, 9.5, 10, 0, 1, 16, 4, 16, 8};
}

// Pairs a control's object name with the key of its help text. Built at the first call and kept
// for the program's life, so the returned reference stays valid.
const std::vector<ControlTooltip>& transportBarTooltips()
{
    static const std::vector<ControlTooltip> table = {
        {"fileCoverArt", "Tooltip_Player_Trackinfo_Cover"},
        {"playPauseButton", "Tooltip_Player_Playzone_Play"},
        {"lockButton", "Tooltip_Player_Volume_Locker_Off"},
        {"nextButton", "Tooltip_Player_Playzone_Next"},
        {"prevButton", "Tooltip_Player_Playzone_Previous"},
        {"shuffleButton", "Tooltip_Player_Playzone_Shuffle"},
        {"playingPositionLabel", "Tooltip_Player_Playzone_TimeLeft"},
        {"playingDurationButton", "Tooltip_Player_Playzone_TimeRight"},
        {"transportPlayQueueButton", "Tooltip_Player_Playzone_PlayQueue"},
        {"openHistoryButton", "Tooltip_Player_Playzone_History"},
        {"toggleWaveformButton", "Tooltip_Player_Playzone_Waveform"},
        {"showMiniPlayerButton", "Tooltip_Player_Playzone_Miniplayer"},
        {"audioVolumeDbLabel", "Tooltip_Player_Volume_Value"},
        {"volumeMinusButton", "Tooltip_Player_Volume_Minus"},
        {"volumePlusButton", "Tooltip_Player_Volume_Plus"},
        {"audioVolumeMuteButton", "Tooltip_Player_Volume_Mute"},
        {"dacSelectionButton", "Tooltip_Player_Volume_Speakericon"},
        {"volumeSettingsButton", "Tooltip_Player_Volume_Settings"},
    };
    return table;
}

TransportBar::TransportBar(std::shared_ptr<TransportActions> actions, QWidget* parent)
    : TransportControls(std::move(actions), Theme::Colour::transportBackground, parent)
{
    setObjectName(QStringLiteral("transportBar"));
    // Without tracking, Qt sends move events only while a button is held, and the volume settings
    // button would not appear under a passing pointer.
    setMouseTracking(true);
    // Read once: switching debug logs on later doesn't start the title, position and link lines of
    // this bar, while mouseMoveEvent() reads the setting afresh.
    m_logTexts = Util::UserDefaults::getInteger("EnableDebugLogs") != 0;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);

    // The track: cover, favourite and the lines.
    m_cover->setFixedSize(56, 56);
    row->addWidget(m_cover);
    auto* trackBox = new QWidget(this);
    auto* lines = new QVBoxLayout(trackBox);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(m_favorite);
    titleRow->addWidget(m_title, 1);
    lines->addLayout(titleRow);
    lines->addWidget(m_album);
    auto* artistRow = new QHBoxLayout;
    artistRow->addWidget(m_composer);
    artistRow->addWidget(m_separator);
    artistRow->addWidget(m_artists, 1);
    lines->addLayout(artistRow);
    auto* techRow = new QHBoxLayout;
    techRow->addWidget(m_sourceIcon);
    techRow->addWidget(m_techInfo, 1);
    lines->addLayout(techRow);
    // Of one width whatever the track: the transport's controls keep their places.
    trackBox->setFixedWidth(300);
    row->addWidget(trackBox);

    // The transport: the buttons above the position. Stopping is the lock's click.
    auto* centre = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    // This stretch and its twin after the loop share the spare width equally, which keeps the
    // buttons centred above the position row.
    buttons->addStretch(1);
    for (QWidget* b : std::initializer_list<QWidget*>{m_shuffle, m_prev, m_playPause, m_next, m_loop, m_lock})
        buttons->addWidget(b);
    buttons->addStretch(1);
    centre->addLayout(buttons);
    auto* positionRow = new QHBoxLayout;
    positionRow->addWidget(m_position);
    // Narrow enough that the window takes half of a 1920-point screen.
    m_positionSlider->setMinimumWidth(100);
    positionRow->addWidget(m_positionSlider, 1);
    positionRow->addWidget(m_duration);
    centre->addLayout(positionRow);
    row->addLayout(centre, 3);

    for (QWidget* b : std::initializer_list<QWidget*>{m_playQueue, m_history, m_waveform, m_miniPlayer}) row->addWidget(b);
    auto* vline = new BackgroundView(Theme::Colour::transportSeparator, this);
    vline->setObjectName(QStringLiteral("audioVLine"));
    vline->setFixedWidth(1);
    row->addWidget(vline);

    // The volume area and the device; the volume settings show while the pointer is over the
    // volume slider's band.
    auto* volumeColumn = new QVBoxLayout;
    auto* volumeRow = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{m_mute, m_minus, m_volume, m_plus, m_volumeText})
        volumeRow->addWidget(w);
    volumeColumn->addLayout(volumeRow);
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(m_device);
    deviceRow->addWidget(m_deviceRate, 1);
    deviceRow->addWidget(m_volumeSettings);
    m_volumeSettings->hide();
    volumeColumn->addLayout(deviceRow);
    row->addLayout(volumeColumn);
    // Moving to another window (the settings it opened) keeps the button for the keyboard's
    // way back.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus going nowhere, as when the program loses the keyboard, changes nothing. Focus
        // moving elsewhere in this window does count: leaving the bar hides the button unless the
        // pointer is over the slider's band.
        if (now && now->window() == window()) m_showVolumeSettings();
    });
    // The info line wraps, centred, 10 in from each side of its box.
    m_infoBox = new TransportInfoLineContainer(this);
    m_infoBox->setObjectName(QStringLiteral("transportInfoLineContainer"));
    m_infoBox->hide();
    auto* infoColumn = new QVBoxLayout(m_infoBox);
    // m_placeInfoLine() counts these margins as 20 in width and in height; change them together.
    infoColumn->setContentsMargins(10, 10, 10, 10);
    m_infoLine->setWordWrap(true);
    m_infoLine->setAlignment(Qt::AlignCenter);
    infoColumn->addWidget(m_infoLine);
    finishLayout(transportBarTooltips());
    letLinksOpenPages();
}

std::vector<QWidget*> TransportBar::namedControls() const
{
    return {m_prev,     m_playPause, m_next,     m_lock,     m_shuffle,    m_loop,  m_favorite,
            m_title,    m_position,  m_positionSlider, m_duration, m_playQueue, m_history, m_waveform,
            m_miniPlayer, m_mute,    m_volume,   m_volumeText, m_device};
}

// Applies fonts, then sizes, then colours. The info line is placed last because the height of its
// wrapped text depends on the font set here.
void TransportBar::reloadTheme()
{
    BackgroundView::reloadTheme();
    showSourceAndBadge();
    const TransportBarMetrics m = transportBarMetrics(Util::UserDefaults::getInteger("UseLargeFont") != 0);
    setFontSize(m_title, m.titleSize);
    for (QWidget* w : std::initializer_list<QWidget*>{m_album, m_composer, m_separator, m_artists})
        setFontSize(w, m.linkSize);
    setFontSize(m_techInfo, m.techSize);
    setFontSize(m_position, m.timeSize);
    setFontSize(m_duration, m.timeSize);
    fixTimeTextSizes();
    setFontSize(m_deviceRate, m.deviceSize);
    setFontSize(m_volumeText, m.volumeSize);
    setFontSize(m_infoLine, Util::UserDefaults::getInteger("UseLargeFont") != 0 ? 16 : 12);
    // Negative offsets of the design pull a line up into the one above: here they only take
    // the line's own margin away.
    m_title->setContentsMargins(0, std::max(0, m.titleTop), 0, 0);
    m_favorite->setContentsMargins(0, 0, m.favoriteToTitle, 0);
    m_album->setFixedHeight(m.albumHeight);
    for (QWidget* w : std::initializer_list<QWidget*>{m_composer, m_separator, m_artists})
        w->setFixedHeight(m.artistsHeight);
    m_artists->setContentsMargins(0, std::max(0, m.artistsTop), 0, 0);
    m_techInfo->setContentsMargins(0, std::max(0, m.techTop), 0, 0);
    // One height whatever the lines show: nothing above it moves when a track starts.
    setFixedHeight(Util::UserDefaults::getInteger("UseLargeFont") != 0 ? 104 : 84);
    colourTexts();
    // A child whose size and text stay the same would not be repainted by the layout, so each
    // descendant is asked for it; update() only queues the painting.
    for (QWidget* w : findChildren<QWidget*>()) w->update();
    m_placeInfoLine();
}

void TransportBar::colourTexts()
{
    using Theme::Colour;
    // Only the title and the link lines dim when the bar is inactive; the other texts keep their
    // colours, apart from the position, which changes while it is dragged.
    const bool on = active();
    setTextColour(m_title, on ? Colour::transportText : Colour::transportDisabledText);
    for (QWidget* w : std::initializer_list<QWidget*>{m_album, m_composer, m_separator, m_artists})
        setTextColour(w, on ? Colour::transportSecondaryText : Colour::transportDisabledText);
    setTextColour(m_techInfo, Colour::transportDisabledText);
    setTextColour(m_deviceRate, Colour::transportDisabledText);
    setTextColour(m_volumeText, Colour::transportText);
    setTextColour(m_infoLine, Colour::highlightedText);
    setTextColour(m_duration, Colour::transportSecondaryText);
    setTextColour(m_position, m_positionColour == Controller::PositionColour::dragging ? Colour::transportText
                                                                                        : Colour::transportPlayPositionText);
}

void TransportBar::showPlayState(int state, int enabledMask)
{
    // The base takes the new state first, so that stateChanged() runs after it.
    TransportControls::showPlayState(state, enabledMask);
    stateChanged();
}

void TransportBar::setTransportEnabled(int mask)
{
    TransportControls::setTransportEnabled(mask);
    stateChanged();
}

void TransportBar::setTrackTitle(const std::string& title)
{
    TransportControls::setTrackTitle(title);
    if (m_logTexts) logMessage("Transport bar title: " + title, Util::LogDebug);
}

void TransportBar::setPositionText(const std::string& text)
{
    TransportControls::setPositionText(text);
    if (m_logTexts) logMessage("Transport bar position: " + text, Util::LogDebug);
}

void TransportBar::setArtistLinks(const std::vector<Data::LinkItem>& links)
{
    TransportControls::setArtistLinks(links);
    if (!m_logTexts) return;
    QWidget* top = window();
    // Layouts work lazily: without this the line below would log the places the links had before
    // their new texts.
    for (auto* layout : top->findChildren<QLayout*>()) layout->activate();
    logMessage(placesLine("Transport bar links:", {m_album, m_composer, m_artists}, top), Util::LogDebug);
}

void TransportBar::showInfoLine(const std::optional<std::string>& text)
{
    TransportControls::showInfoLine(text);
    // isHidden() tells the line's own state. isVisible() would also be false because the box
    // around it is hidden, and the box could then never open. Until an area is set the box stays
    // closed.
    m_infoBox->setVisible(m_infoArea && !m_infoLine->isHidden());
    m_placeInfoLine();
}

std::string TransportBar::infoLine() const
{
    // The label may still hold an old text while hidden; that one is not reported.
    return m_infoLine->isHidden() ? std::string() : m_infoLine->text().toStdString();
}

// `area` must not be null, and its parent must also contain this bar, or the box is never placed.
// The box becomes a child of that parent because a widget is clipped to its own parent and could
// not be drawn outside the bar.
void TransportBar::placeInfoLineAbove(QWidget* area)
{
    m_infoArea = area;
    m_infoBox->setParent(area->parentWidget());
    for (QWidget* moving : std::initializer_list<QWidget*>{area, this, m_positionSlider}) moving->installEventFilter(this);
    // setParent() hides a widget, so the box is shown again here, and before the placing, which
    // skips a hidden box.
    m_infoBox->setVisible(!m_infoLine->isHidden());
    m_placeInfoLine();
}

bool TransportBar::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends these events after the widget has its new geometry, so the placing reads current
    // values. The box itself isn't watched, so moving it doesn't call this again. The event still
    // goes on to the base.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) m_placeInfoLine();
    return TransportControls::eventFilter(watched, event);
}

// Puts the box over the slider's columns, its lower edge 10 above the area's. With the slider at x
// 400 and 320 wide, the text wraps in 300; if that needs 32, the box is 52 high, and with the area
// ending at 600 it runs from 538 to 590.
void TransportBar::m_placeInfoLine()
{
    QWidget* over = m_infoBox->parentWidget();
    // mapTo() needs a real ancestor of the widget, so nothing is placed until the box's parent
    // holds the slider too.
    if (!m_infoArea || m_infoBox->isHidden() || !over || !over->isAncestorOf(m_positionSlider)) return;
    const int left = m_positionSlider->mapTo(over, QPoint(0, 0)).x();
    const int width = m_positionSlider->width();
    // heightForWidth() gives -1 where a widget has no such height; the box then keeps just its
    // margins.
    const int height = std::max(0, m_infoLine->heightForWidth(width - 20)) + 20;
    const int bottom = m_infoArea->mapTo(over, QPoint(0, m_infoArea->height())).y() - 10;
    m_infoBox->setGeometry(left, bottom - height, width, height);
    // The area may be a sibling that would otherwise cover the box.
    m_infoBox->raise();
}

void TransportBar::mouseMoveEvent(QMouseEvent* event)
{
    const QRect slider = m_volume->geometry();
    const double x = event->position().x();
    const bool wasShown = m_volumeSettings->isVisible();
    // Only x counts, so the whole height of the bar in the slider's columns shows the button.
    // QRect::right() is the last column inside: a slider at 700, 120 wide, covers 700 to 819.
    m_pointerOverVolume = x >= slider.left() && x <= slider.right();
    m_showVolumeSettings();
    // Scripts that drive the bar on a display click the button where this says.
    if (!wasShown && m_volumeSettings->isVisible() && Util::UserDefaults::getInteger("EnableDebugLogs") != 0) {
        // A button just shown has no place until the layout runs; the logged position would be a
        // stale one.
        if (QLayout* rows = this->layout()) rows->activate();
        const QPoint at = m_volumeSettings->mapToGlobal(QPoint(0, 0));
        logMessage("Main window volume settings button: " + std::to_string(at.x()) + "," + std::to_string(at.y()) +
                       " " + std::to_string(m_volumeSettings->width()) + "x" + std::to_string(m_volumeSettings->height()),
                   Util::LogDebug);
    }
    TransportControls::mouseMoveEvent(event);
}

void TransportBar::leaveEvent(QEvent* event)
{
    m_pointerOverVolume = false;
    // The button stays after the pointer has left if the keyboard is in the bar.
    m_showVolumeSettings();
    TransportControls::leaveEvent(event);
}

void TransportBar::m_showVolumeSettings()
{
    // The button lies in the bar itself, so it can't vanish while it has the keyboard.
    m_volumeSettings->setVisible(m_pointerOverVolume || m_keyboardInBar());
}

bool TransportBar::m_keyboardInBar() const
{
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf() is false for the bar itself: only focus on something inside it counts.
    return focus && isAncestorOf(focus);
}

}  // namespace Corvelane::Ui
