#include "ui/player/TransportBar.h"

#include "controller/playback/PlaybackController.h"
#include "controller/playback/TransportBarBridge.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/LocalizedString.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/PositionSlider.h"
#include "ui/controls/VolumeControls.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/player/TransportActions.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace Corvelane::Ui {

namespace {

QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

template <class B>
B* drawn(B* button, const char* name, const char* label)
{
    named(button, name);
    button->setText(QString::fromUtf8(label));
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(button->sizeHint());
    return button;
}

// The interface font's digits are all of one width already: the time texts do not jitter.
void setFontSize(QWidget* widget, double designSize)
{
    QFont font = widget->font();
    font.setPointSizeF(pointSizeFor(designSize));
    widget->setFont(font);
}

void setTextColour(QWidget* widget, Theme::Colour colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, qColor(colour));
    palette.setColor(QPalette::ButtonText, qColor(colour));
    widget->setPalette(palette);
}

}  // namespace

TransportBarMetrics transportBarMetrics(bool large)
{
    if (large) return {16, 14, 12.5, 15, 12.5, 13.5, -4, 2, 23, -2, 23, 4};
    return {12, 10.5, 9.5, 11, 9.5, 10, 0, 1, 16, 4, 16, 8};
}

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
    : BackgroundView(Theme::Colour::transportBackground, parent),
      m_actions(actions ? std::move(actions) : std::make_shared<TransportActions>()),
      m_pulse([this](double opacity) {
          if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_lock->graphicsEffect()))
              effect->setOpacity(opacity);
      })
{
    setObjectName(QStringLiteral("transportBar"));
    setMouseTracking(true);
    m_build();
    for (const auto& [control, key] : transportBarTooltips())
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(control)))
            w->setToolTip(qText(Util::localizedString(key, true)));
    reloadTheme();
    for (const char* name : {"trackGrouping", "trackMovement", "fileHiresIcon"}) {
        m_placeholders.push_back(std::make_unique<QLabel>());
        m_placeholders.back()->setObjectName(QString::fromLatin1(name));
    }
    m_applyEnabled();
}

// The bridge holds the bar without owning it (the window does): a bar going away first
// leaves the bridge writing to nothing.
TransportBar::~TransportBar()
{
    auto player = m_actions->player();
    if (player && player->transportBar &&
        player->transportBar->currentView().get() == static_cast<Controller::TransportView*>(this))
        player->transportBar->setView(nullptr);
}

QLabel* TransportBar::placeholder(const char* name) const
{
    for (const auto& label : m_placeholders)
        if (label->objectName() == QLatin1String(name)) return label.get();
    return nullptr;
}

void TransportBar::m_build()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);

    // The track: cover, favourite, the lines.
    m_cover = named(new QLabel(this), "fileCoverArt");
    m_cover->setFixedSize(56, 56);
    m_cover->setScaledContents(true);
    row->addWidget(m_cover);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    m_favorite = drawn(new TransportFavoriteButton(this), "trackFavoriteButton", "Favourite");
    m_title = named(new QLabel(this), "trackTitle");
    titleRow->addWidget(m_favorite);
    titleRow->addWidget(m_title, 1);
    lines->addLayout(titleRow);
    m_album = named(new QLabel(this), "trackAlbum");
    lines->addWidget(m_album);
    auto* artistRow = new QHBoxLayout;
    m_composer = named(new QLabel(this), "trackComposer");
    m_separator = named(new QLabel(QStringLiteral("·"), this), "trackArtistSeparatorLabel");
    m_artists = named(new QLabel(this), "trackArtists");
    artistRow->addWidget(m_composer);
    artistRow->addWidget(m_separator);
    artistRow->addWidget(m_artists, 1);
    lines->addLayout(artistRow);
    auto* techRow = new QHBoxLayout;
    m_sourceIcon = named(new QLabel(this), "fileStrmServiceIcon");
    m_techInfo = named(new QLabel(this), "fileTechInfosLabel");
    techRow->addWidget(m_sourceIcon);
    techRow->addWidget(m_techInfo, 1);
    lines->addLayout(techRow);
    auto* trackBox = new QWidget(this);
    trackBox->setLayout(lines);
    trackBox->setMinimumWidth(200);
    trackBox->setMaximumWidth(360);
    row->addWidget(trackBox, 2);

    // The transport: buttons above the position.
    auto* centre = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_shuffle = drawn(new TransportButton(this), "shuffleButton", "Shuffle");
    m_prev = drawn(new TransportButton(this), "prevButton", "|<");
    m_playPause = drawn(new TransportButton(this), "playPauseButton", ">");
    m_next = drawn(new TransportButton(this), "nextButton", ">|");
    m_loop = drawn(new TransportButton(this), "loopButton", "Repeat");
    m_lock = drawn(new TransportLockButton(this), "lockButton", "[]");
    m_lock->setGraphicsEffect(new QGraphicsOpacityEffect(m_lock));
    m_shuffle->setTransportButtonStyle(6);
    m_prev->setTransportButtonStyle(4);
    m_playPause->setTransportButtonStyle(1);
    m_next->setTransportButtonStyle(5);
    m_loop->setTransportButtonStyle(7);
    for (QWidget* b : std::initializer_list<QWidget*>{m_shuffle, m_prev, m_playPause, m_next, m_loop, m_lock})
        buttons->addWidget(b);
    buttons->addStretch(1);
    centre->addLayout(buttons);
    auto* positionRow = new QHBoxLayout;
    m_position = named(new QLabel(this), "playingPositionLabel");
    m_position->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_position->setMinimumWidth(48);
    m_positionSlider = named(new PositionSlider(this), "playingPositionSlider");
    m_positionSlider->setMinimumSize(200, 20);
    m_positionSlider->setMaximum(0);
    m_positionSlider->setDoubleValue(0);
    m_positionSlider->setEnabled(false);
    m_duration = named(new QPushButton(this), "playingDurationButton");
    m_duration->setFlat(true);
    m_duration->setFocusPolicy(Qt::NoFocus);
    m_duration->setMinimumWidth(56);
    positionRow->addWidget(m_position);
    positionRow->addWidget(m_positionSlider, 1);
    positionRow->addWidget(m_duration);
    centre->addLayout(positionRow);
    row->addLayout(centre, 3);

    // The page buttons and the mini player.
    m_playQueue = drawn(new TransportPlayQueueButton(this), "transportPlayQueueButton", "Queue");
    m_history = drawn(new IconButton("drawTransportHistory", ActiveLook::whenOn, ButtonType::momentaryPush, this),
                      "openHistoryButton", "History");
    m_waveform = drawn(new IconButton("drawToggleWaveform", ActiveLook::whenOn, ButtonType::pushOnPushOff, this),
                       "toggleWaveformButton", "Waveform");
    m_miniPlayer = drawn(new IconButton("drawTransportMiniPlayer", ActiveLook::none, ButtonType::momentaryPush, this),
                         "showMiniPlayerButton", "Mini Player");
    for (QWidget* b : std::initializer_list<QWidget*>{m_playQueue, m_history, m_waveform, m_miniPlayer}) row->addWidget(b);
    m_vline = named(new BackgroundView(Theme::Colour::transportSeparator, this), "audioVLine");
    m_vline->setFixedWidth(1);
    row->addWidget(m_vline);

    // The volume area and the device.
    auto* volumeColumn = new QVBoxLayout;
    auto* volumeRow = new QHBoxLayout;
    m_mute = drawn(new TransportSpeakerButton(this), "audioVolumeMuteButton", "Mute");
    m_minus = drawn(new IconButton("drawVolumeMinusButton", ActiveLook::none, ButtonType::momentaryPush, this),
                    "volumeMinusButton", "-");
    m_volume = named(new VolumeSlider(this), "audioVolumeSlider");
    m_volume->setFixedSize(80, 20);
    m_plus = drawn(new IconButton("drawVolumePlusButton", ActiveLook::none, ButtonType::momentaryPush, this),
                   "volumePlusButton", "+");
    m_volumeText = named(new QLabel(this), "audioVolumeDbLabel");
    m_volumeText->setMinimumWidth(48);
    for (QWidget* w : std::initializer_list<QWidget*>{m_mute, m_minus, m_volume, m_plus, m_volumeText})
        volumeRow->addWidget(w);
    volumeColumn->addLayout(volumeRow);
    auto* deviceRow = new QHBoxLayout;
    m_device = drawn(new IconButton("drawAudioOutputSelection", ActiveLook::none, ButtonType::momentaryPush, this),
                     "dacSelectionButton", "Output");
    m_deviceRate = named(new QLabel(this), "dacSampleRate");
    m_volumeSettings = drawn(new IconButton("drawAudioVolumeSettings", ActiveLook::none, ButtonType::momentaryPush, this),
                             "volumeSettingsButton", "Volume Settings");
    m_volumeSettings->hide();
    deviceRow->addWidget(m_device);
    deviceRow->addWidget(m_deviceRate, 1);
    deviceRow->addWidget(m_volumeSettings);
    volumeColumn->addLayout(deviceRow);
    row->addLayout(volumeColumn);

    auto act = [this](QAbstractButton* b, void (TransportActions::*run)()) {
        connect(b, &QAbstractButton::clicked, this, [this, run] { ((*m_actions).*run)(); });
    };
    act(m_playPause, &TransportActions::playPause);
    act(m_lock, &TransportActions::stop);
    act(m_prev, &TransportActions::seekPrevious);
    act(m_next, &TransportActions::seekNext);
    act(m_shuffle, &TransportActions::switchShuffle);
    act(m_loop, &TransportActions::switchLoopPlayback);
    act(m_favorite, &TransportActions::toggleFavorite);
    act(m_mute, &TransportActions::mute);
    act(m_minus, &TransportActions::decreaseVolume);
    act(m_plus, &TransportActions::increaseVolume);
    act(m_duration, &TransportActions::totalElapsedTimeSwitch);
    act(m_waveform, &TransportActions::toggleWaveformDisplay);
    auto forward = [this](QAbstractButton* b, std::function<void()> TransportActions::*hook) {
        connect(b, &QAbstractButton::clicked, this, [this, hook] { ((*m_actions).*hook)(); });
    };
    forward(m_miniPlayer, &TransportActions::switchToMiniPlayer);
    forward(m_playQueue, &TransportActions::openPlayQueue);
    forward(m_history, &TransportActions::openHistory);
    forward(m_device, &TransportActions::openDeviceSelection);
    forward(m_volumeSettings, &TransportActions::openVolumeSettings);
    // The texts follow the thumb during a drag; the seek happens once, at the release.
    m_positionSlider->valueChanged = [this](double frames) { m_actions->playPositionSliderMoved(frames); };
    m_positionSlider->trackingEnded = [this](double frames) { m_actions->playingSongSeekPosition(frames); };
    m_volume->valueChanged = [this](double value) { m_actions->changeVolume(value); };
    m_volume->trackingEnded = m_volume->valueChanged;
}

std::vector<QWidget*> TransportBar::namedControls() const
{
    return {m_prev,      m_playPause,  m_next,    m_lock,       m_shuffle, m_loop,   m_favorite, m_title,
            m_position,  m_positionSlider, m_duration, m_playQueue, m_history, m_waveform, m_miniPlayer,
            m_mute,      m_volume,     m_volumeText, m_device};
}

void TransportBar::reloadTheme()
{
    BackgroundView::reloadTheme();
    const bool large = Util::UserDefaults::getInteger("UseLargeFont") != 0;
    const TransportBarMetrics m = transportBarMetrics(large);
    setFontSize(m_title, m.titleSize);
    for (QWidget* w : std::initializer_list<QWidget*>{m_album, m_composer, m_separator, m_artists})
        setFontSize(w, m.linkSize);
    setFontSize(m_techInfo, m.techSize);
    setFontSize(m_position, m.timeSize);
    setFontSize(m_duration, m.timeSize);
    setFontSize(m_deviceRate, m.deviceSize);
    setFontSize(m_volumeText, m.volumeSize);
    m_title->setContentsMargins(0, std::max(0, m.titleTop), 0, 0);
    m_favorite->setContentsMargins(0, 0, m.favoriteToTitle, 0);
    m_album->setFixedHeight(m.albumHeight);
    m_artists->setFixedHeight(m.artistsHeight);
    m_composer->setFixedHeight(m.artistsHeight);
    m_separator->setFixedHeight(m.artistsHeight);
    m_techInfo->setContentsMargins(0, std::max(0, m.techTop), 0, 0);
    m_colourTexts();
    for (QWidget* w : findChildren<QWidget*>()) w->update();
}

void TransportBar::m_colourTexts()
{
    using Theme::Colour;
    setTextColour(m_title, m_locked ? Colour::transportText : Colour::transportDisabledText);
    for (QWidget* w : std::initializer_list<QWidget*>{m_album, m_composer, m_separator, m_artists})
        setTextColour(w, m_locked ? Colour::transportSecondaryText : Colour::transportDisabledText);
    setTextColour(m_techInfo, Colour::transportDisabledText);
    setTextColour(m_deviceRate, Colour::transportDisabledText);
    setTextColour(m_volumeText, Colour::transportText);
    setTextColour(m_duration, Colour::transportSecondaryText);
    setTextColour(m_position, m_positionColour == Controller::PositionColour::dragging
                                  ? Colour::transportText
                                  : Colour::transportPlayPositionText);
}

void TransportBar::m_applyEnabled()
{
    m_playPause->setEnabled((m_mask & (2 | 4)) != 0);
    m_prev->setEnabled((m_mask & 8) != 0);
    m_next->setEnabled((m_mask & 16) != 0);
    m_lock->setEnabled(m_locked && (m_mask & 1) != 0);
    m_positionSlider->setEnabled((m_mask & 32) != 0 && m_positionSlider->maximum() > 0);
    m_volume->setEnabled(m_volumeEnabled);
    m_minus->setEnabled(m_volumeSteps);
    m_plus->setEnabled(m_volumeSteps);
}

void TransportBar::showPlayState(int state, int enabledMask)
{
    m_state = state;
    m_playPause->setTransportButtonStyle(state == 1 || state == 3 ? 2 : 1);
    m_playPause->setToolTip(qText(Util::localizedString("Tooltip_Player_Playzone_Play", true)));
    m_mask = enabledMask;
    m_applyEnabled();
    stateChanged();
}

void TransportBar::setTransportEnabled(int mask)
{
    m_mask = mask;
    m_applyEnabled();
    stateChanged();
}

void TransportBar::setLockState(bool locked, bool paused)
{
    const bool colourChange = locked != m_locked;
    m_locked = locked;
    m_lock->setState(locked ? 1 : 0);
    m_lock->setToolTip(qText(Util::localizedString(
        locked ? "Tooltip_Player_Volume_Locker_On" : "Tooltip_Player_Volume_Locker_Off", true)));
    m_pulse.setPaused(locked && paused);
    m_applyEnabled();
    if (colourChange) m_colourTexts();
}

void TransportBar::setShuffle(bool on)
{
    m_shuffle->setState(on ? 1 : 0);
    m_shuffle->setAccessibleName(QString::fromLatin1(on ? "Shuffle: on" : "Shuffle: off"));
}

void TransportBar::setRepeatMode(int mode)
{
    m_loop->setIntegerState(mode);
    m_loop->setState(mode != 0 ? 1 : 0);
    m_loop->setAccessibleName(QString::fromLatin1(mode == 2 ? "Repeat: one" : mode == 1 ? "Repeat: all" : "Repeat: off"));
}

void TransportBar::setPositionText(const std::string& text)
{
    m_position->setText(qText(text));
}

void TransportBar::setDurationText(const std::string& text)
{
    m_duration->setText(qText(text));
}

void TransportBar::setPositionColour(Controller::PositionColour colour)
{
    m_positionColour = colour;
    m_colourTexts();
}

void TransportBar::setSliderMaximum(double frames)
{
    m_positionSlider->setMaximum(frames);
    m_applyEnabled();
}

void TransportBar::setSliderValue(double frames)
{
    m_positionSlider->setDoubleValue(frames);
}

void TransportBar::setWaveformShown(bool on)
{
    m_waveform->setState(on ? 1 : 0);
    m_positionSlider->setDisplayWaveform(on);
}

void TransportBar::setWaveform(std::shared_ptr<const std::vector<std::pair<double, double>>> waveform)
{
    m_positionSlider->setWaveform(std::move(waveform));
}

void TransportBar::setLoadStatus(const Controller::TransportLoadStatus& status)
{
    PositionLoadStatus shown;
    for (int i = 0; i < 2; ++i)
        shown.buffers[i] = {status.buffers[i].first, status.buffers[i].last, status.buffers[i].complete};
    m_positionSlider->displayLoadStatus(shown);
}

void TransportBar::showInfoLine(const std::optional<std::string>& text)
{
    m_infoLine = text.value_or("");
    showWindowInfoLine(m_infoLine);
}

std::string TransportBar::infoLine() const
{
    return m_infoLine;
}

void TransportBar::setTrackTitle(const std::string& title)
{
    m_title->setText(qText(title));
}

void TransportBar::setGrouping(const std::string& text)
{
    placeholder("trackGrouping")->setText(qText(text));
}

void TransportBar::setMovement(const std::string& text)
{
    placeholder("trackMovement")->setText(qText(text));
}

void TransportBar::setAlbumLink(const std::string& text)
{
    m_album->setText(qText(text));
}

void TransportBar::setComposerLink(const std::string& text)
{
    m_composerText = text;
    m_composer->setText(qText(text));
    m_composer->setVisible(!text.empty());
    m_separator->setVisible(!text.empty() && !m_artistText.empty());
}

void TransportBar::setArtistLink(const std::string& text)
{
    m_artistText = text;
    m_artists->setText(qText(text));
    m_separator->setVisible(!text.empty() && !m_composerText.empty());
}

void TransportBar::setCover(std::shared_ptr<const std::vector<std::uint8_t>> picture)
{
    QPixmap pixmap;
    if (picture && !picture->empty())
        pixmap.loadFromData(picture->data(), static_cast<unsigned>(picture->size()));
    m_cover->setPixmap(pixmap);
}

void TransportBar::setFavorite(bool on)
{
    m_favorite->setState(on ? 1 : 0);
    m_favorite->setToolTip(qText(Util::localizedString(
        on ? "Tooltip_Player_Trackinfo_Favorite_on" : "Tooltip_Player_Trackinfo_Favorite_off", true)));
}

void TransportBar::setHiResBadge(Controller::HiResBadge badge)
{
    placeholder("fileHiresIcon")->setText(badge == Controller::HiResBadge::mqa     ? QStringLiteral("MQA")
                                          : badge == Controller::HiResBadge::hiRes ? QStringLiteral("Hi-Res")
                                                                                   : QString());
}

void TransportBar::setTechnicalInfo(const std::string& text)
{
    m_techInfo->setText(qText(text));
}

void TransportBar::setRemainingTracks(std::uint64_t count)
{
    m_playQueue->setRemainingTracks(count);
}

void TransportBar::setVolumeText(const std::string& text)
{
    m_volumeText->setText(qText(text));
}

void TransportBar::setVolumeRange(double minimum, double maximum)
{
    m_volume->setMinimum(minimum);
    m_volume->setMaximum(maximum);
}

void TransportBar::setVolumeValue(double value, double barValue)
{
    m_volume->setDoubleValue(value);
    m_volume->setBarValue(barValue);
}

void TransportBar::setVolumeEnabled(bool enabled)
{
    m_volumeEnabled = enabled;
    m_applyEnabled();
}

void TransportBar::setMuted(bool muted)
{
    m_mute->setActive(!muted);
    m_mute->setAccessibleName(QString::fromLatin1(TransportActions::muteButtonAccessibleText(muted)));
}

void TransportBar::setVolumeStepsEnabled(bool enabled)
{
    m_volumeSteps = enabled;
    m_applyEnabled();
}

void TransportBar::setDeviceRateText(const std::string& text)
{
    m_deviceRate->setText(qText(text));
}

void TransportBar::setDeviceButtonEnabled(bool enabled)
{
    m_device->setEnabled(enabled);
}

void TransportBar::showEvent(QShowEvent* event)
{
    BackgroundView::showEvent(event);
    m_pulse.setVisible(true);
}

void TransportBar::hideEvent(QHideEvent* event)
{
    BackgroundView::hideEvent(event);
    m_pulse.setVisible(false);
}

// The volume settings button shows while the pointer is over the volume slider's band.
void TransportBar::mouseMoveEvent(QMouseEvent* event)
{
    const QRect slider = m_volume->geometry();
    const bool over = event->position().x() >= slider.left() && event->position().x() <= slider.right();
    m_volumeSettings->setVisible(over);
    BackgroundView::mouseMoveEvent(event);
}

void TransportBar::enterEvent(QEnterEvent* event)
{
    BackgroundView::enterEvent(event);
}

void TransportBar::leaveEvent(QEvent* event)
{
    m_volumeSettings->hide();
    BackgroundView::leaveEvent(event);
}

}  // namespace Corvelane::Ui
