// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/TransportControls.h"

#include "controller/playback/PlaybackController.h"
#include "controller/playback/PlayingTexts.h"
#include "controller/playback/TransportBarBridge.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/MultipleLinksTextField.h"
#include "ui/controls/ScrollingTextField.h"
#include "ui/controls/PositionSlider.h"
#include "ui/controls/VolumeControls.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ArtworkIcon.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/player/AnchoredWindow.h"
#include "ui/player/TransportActions.h"
#include "ui/player/TransportPictures.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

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

// A drawn button at its drawing's size; the label stays its accessible text. Tab reaches it, a
// click leaves the keyboard where it was.
template <class B>
B* drawn(B* button, const char* name, const char* label)
{
    named(button, name);
    button->setText(QString::fromUtf8(label));
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedSize(button->sizeHint());
    return button;
}

// One link of a name; none for an empty one.
IconButton* iconButton(const char* drawing, ActiveLook look, ButtonType type, const char* name, const char* label)
{
    return drawn(new IconButton(drawing, look, type), name, label);
}

}  // namespace

void setFontSize(QWidget* widget, double designSize)
{
    QFont font = widget->font();
    font.setPointSizeF(pointSizeFor(designSize));
    widget->setFont(font);
    if (auto* links = dynamic_cast<MultipleLinksTextField*>(widget)) links->setTextFont(font);
}

void setTextColour(QWidget* widget, Theme::Colour colour)
{
    setTextColour(widget, qColor(colour));
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
    if (auto* title = dynamic_cast<ScrollingTextField*>(widget)) title->setTextColor(colour);
    if (auto* links = dynamic_cast<MultipleLinksTextField*>(widget)) links->setTextColor(colour);
}

QString lineText(const QWidget* widget)
{
    if (auto* title = dynamic_cast<const ScrollingTextField*>(widget)) return title->stringValue();
    if (auto* links = dynamic_cast<const MultipleLinksTextField*>(widget)) return links->displayedText();
    if (auto* label = dynamic_cast<const QLabel*>(widget)) return label->text();
    return {};
}

TransportControls::TransportControls(std::shared_ptr<TransportActions> actions, Theme::Colour background,
                                     QWidget* parent)
    : BackgroundView(background, parent),
      m_actions(actions ? std::move(actions) : std::make_shared<TransportActions>()),
      m_pulse([this](double opacity) {
          if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_lock->graphicsEffect()))
              effect->setOpacity(opacity);
      })
{
    // Made without a parent: the view's layouts take those it places.
    m_cover = named(new QLabel, "fileCoverArt");
    m_cover->setScaledContents(true);
    m_favorite = drawn(new TransportFavoriteButton, "trackFavoriteButton", "Favourite");
    m_title = named(new ScrollingTextField, "trackTitle");
    m_grouping = named(new QLabel, "trackGrouping");
    m_movement = named(new QLabel, "trackMovement");
    m_album = named(new MultipleLinksTextField, "trackAlbum");
    m_composer = named(new MultipleLinksTextField, "trackComposer");
    m_separator = named(new QLabel(QStringLiteral("·")), "trackArtistSeparatorLabel");
    m_artists = named(new MultipleLinksTextField, "trackArtists");
    // The lines read as labels unless the view lets them open their pages; a click on a
    // link then opens the album's or the artist's page.
    for (MultipleLinksTextField* f : {m_album, m_composer, m_artists}) {
        f->setActAsLabel(true);
        f->linkTextClicked = [this](const LinkItem* link, MultipleLinksTextField&) {
            if (link) m_actions->openLink(*link);
        };
    }
    m_sourceIcon = named(new QLabel, "fileStrmServiceIcon");
    m_hiRes = named(new QLabel, "fileHiresIcon");
    for (QLabel* picture : {m_sourceIcon, m_hiRes}) picture->setFixedSize(14, 14);
    m_techInfo = named(new QLabel, "fileTechInfosLabel");
    m_shuffle = drawn(new TransportButton, "shuffleButton", "Shuffle");
    m_prev = drawn(new TransportButton, "prevButton", "Previous");
    m_playPause = drawn(new TransportButton, "playPauseButton", "Play");
    m_next = drawn(new TransportButton, "nextButton", "Next");
    m_loop = drawn(new TransportButton, "loopButton", "Repeat");
    m_lock = drawn(new TransportLockButton, "lockButton", "Device Lock");
    m_lock->setGraphicsEffect(new QGraphicsOpacityEffect(m_lock));
    m_shuffle->setTransportButtonStyle(6);
    m_prev->setTransportButtonStyle(4);
    m_playPause->setTransportButtonStyle(1);
    m_next->setTransportButtonStyle(5);
    m_loop->setTransportButtonStyle(7);
    m_position = named(new QLabel, "playingPositionLabel");
    m_position->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_position->setMinimumWidth(48);
    m_positionSlider = named(new PositionSlider, "playingPositionSlider");
    m_positionSlider->setMinimumSize(160, 20);
    m_positionSlider->setMaximum(0);
    m_positionSlider->setDoubleValue(0);
    m_positionSlider->setEnabled(false);
    m_positionSlider->setFocusPolicy(Qt::TabFocus);
    m_positionSlider->setAccessibleName(QStringLiteral("Position"));
    m_positionSlider->valueText = [this](double) {
        return qText(Controller::positionReadingText(m_position->text().toStdString(), m_duration->text().toStdString()));
    };
    m_positionSlider->valueWords = [this](double) {
        return qText(Controller::positionReadingWords(m_position->text().toStdString(), m_duration->text().toStdString()));
    };
    m_duration = named(new QPushButton, "playingDurationButton");
    m_duration->setFlat(true);
    m_duration->setFocusPolicy(Qt::NoFocus);
    m_duration->setMinimumWidth(56);
    m_duration->setAccessibleName(QStringLiteral("Length"));
    keepNameSteady(*m_duration);
    m_playQueue = drawn(new TransportPlayQueueButton, "transportPlayQueueButton", "Play Queue");
    m_history = drawn(new TransportHistoryButton(ButtonType::momentaryPush), "openHistoryButton", "History");
    m_waveform = iconButton("drawToggleWaveform", ActiveLook::whenOn, ButtonType::pushOnPushOff,
                            "toggleWaveformButton", "Show Waveform");
    m_miniPlayer = iconButton("drawTransportMiniPlayer", ActiveLook::none, ButtonType::momentaryPush,
                              "showMiniPlayerButton", "Mini Player");
    m_mute = drawn(new TransportSpeakerButton, "audioVolumeMuteButton", "Mute");
    m_minus = iconButton("drawVolumeMinusButton", ActiveLook::none, ButtonType::momentaryPush, "volumeMinusButton",
                         "Volume Down");
    m_volume = named(new VolumeSlider, "audioVolumeSlider");
    m_volume->setFixedSize(80, 20);
    m_volume->setFocusPolicy(Qt::TabFocus);
    m_volume->setAccessibleName(QStringLiteral("Volume"));
    // The percentage, and the level in dB while the bar shows one.
    m_volume->valueText = [this](double value) {
        const double span = m_volume->maximum() - m_volume->minimum();
        QString reading = QString::number(span > 0 ? std::lround((value - m_volume->minimum()) * 100 / span) : 0) +
                          QStringLiteral(" %");
        const QString level = m_volumeText->text().trimmed();
        if (level.contains(QStringLiteral("dB")) && m_volumeText->isVisible()) reading += QStringLiteral(", ") + level;
        return reading;
    };
    m_plus = iconButton("drawVolumePlusButton", ActiveLook::none, ButtonType::momentaryPush, "volumePlusButton",
                        "Volume Up");
    m_volumeText = named(new QLabel, "audioVolumeDbLabel");
    m_volumeText->setMinimumWidth(48);
    m_device = iconButton("drawAudioOutputSelection", ActiveLook::none, ButtonType::momentaryPush, "dacSelectionButton",
                          "Choose Audio Device");
    m_deviceRate = named(new QLabel, "dacSampleRate");
    m_intMode = named(new QLabel, "dacIntModeLabel");
    m_deviceMqa = named(new QLabel, "dacMqaIcon");
    m_volumeSettings = iconButton("drawAudioVolumeSettings", ActiveLook::none, ButtonType::momentaryPush,
                                  "volumeSettingsButton", "Volume Settings");
    m_infoLine = named(new QLabel, "transportInfoLine");
    m_infoLine->hide();
    // The states' names before the player sets them.
    setShuffle(false);
    setRepeatMode(0);
    m_mute->setAccessibleName(QString::fromLatin1(TransportActions::muteButtonAccessibleText(false)));

    // The buttons that show a state of the player's show it as the bridge sets it: a click
    // takes back the toggle Qt makes of its own, and the player's answer sets the state.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{m_lock, m_shuffle, m_loop, m_favorite, m_waveform})
        b->setCheckable(true);
    auto act = [this](QAbstractButton* b, void (TransportActions::*run)()) {
        connect(b, &QAbstractButton::clicked, this, [this, b, run] {
            if (b->isCheckable()) b->setChecked(!b->isChecked());
            ((*m_actions).*run)();
        });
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

// The bridge holds a view without owning it (its window does): a view going away while it is
// the current one leaves the bridge writing to nothing.
TransportControls::~TransportControls()
{
    auto player = m_actions->player();
    if (player && player->transportBar &&
        player->transportBar->currentView().get() == static_cast<Controller::TransportView*>(this))
        player->transportBar->setView(nullptr);
}

void TransportControls::finishLayout(const std::vector<ControlTooltip>& tooltips)
{
    const std::initializer_list<QWidget*> all{
        m_cover, m_favorite, m_title, m_grouping, m_movement, m_album, m_composer, m_separator, m_artists,
        m_sourceIcon, m_hiRes, m_techInfo, m_shuffle, m_prev, m_playPause, m_next, m_loop, m_lock, m_position,
        m_positionSlider, m_duration, m_playQueue, m_history, m_waveform, m_miniPlayer, m_mute, m_minus, m_volume,
        m_plus, m_volumeText, m_device, m_deviceRate, m_intMode, m_deviceMqa, m_volumeSettings, m_infoLine};
    for (QWidget* control : all)
        if (!control->parentWidget()) m_placeholders.emplace_back(control);
    for (const auto& [control, key] : tooltips)
        for (QWidget* w : all)
            if (w->objectName() == QLatin1String(control)) w->setToolTip(qText(Util::localizedString(key, true)));
    setComposerLinks({});
    reloadTheme();
    m_applyEnabled();
}

void TransportControls::fixTimeTextSizes()
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_position, m_duration}) {
        const QFontMetrics metrics(w->font());
        const int width = metrics.horizontalAdvance(QStringLiteral("-000:00")) + 12;
        w->setFixedSize(std::max(width, w == m_duration ? 56 : 48), metrics.height() + 8);
    }
}

QWidget* TransportControls::placeholder(const char* name) const
{
    for (const auto& control : m_placeholders)
        if (control->objectName() == QLatin1String(name)) return control.get();
    return nullptr;
}

void TransportControls::m_applyEnabled()
{
    m_playPause->setEnabled((m_mask & (2 | 4)) != 0);
    m_prev->setEnabled((m_mask & 8) != 0);
    m_next->setEnabled((m_mask & 16) != 0);
    m_lock->setEnabled(m_locked && (m_mask & 1) != 0);
    // Without a time shown (stopped, played to the end) the slider holds only a count of
    // samples, which a reader would speak: it is no stop until a time shows again.
    m_positionSlider->setEnabled((m_mask & 32) != 0 && m_positionSlider->maximum() > 0 && m_positionReadable);
    m_volume->setEnabled(m_volumeEnabled);
    m_minus->setEnabled(m_volumeSteps);
    m_plus->setEnabled(m_volumeSteps);
}

void TransportControls::showPlayState(int state, int enabledMask)
{
    const bool playing = state == 1 || state == 3;
    m_playPause->setTransportButtonStyle(playing ? 2 : 1);
    m_playPause->setText(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    m_mask = enabledMask;
    m_applyEnabled();
    // A stopped player shows the queue's next track, which an edit of the queue changes; what
    // it shows is news only once it plays.
    const bool started = !m_inPlay && (playing || state == 2);
    m_inPlay = playing || state == 2;
    if (started) m_tellTrack();
}

void TransportControls::setTransportEnabled(int mask)
{
    m_mask = mask;
    m_applyEnabled();
}

void TransportControls::setLockState(bool locked, bool paused)
{
    m_locked = locked;
    m_lock->setState(locked ? 1 : 0);
    m_lock->setToolTip(qText(Util::localizedString(
        locked ? "Tooltip_Player_Volume_Locker_On" : "Tooltip_Player_Volume_Locker_Off", true)));
    m_pulse.setPaused(locked && paused);
    m_applyEnabled();
}

void TransportControls::setTrackActive(bool active)
{
    m_active = active;
    colourTexts();
    showSourceAndBadge();
}

void TransportControls::setShuffle(bool on)
{
    m_shuffle->setState(on ? 1 : 0);
    // Set again at every refresh: a reader hears only a new state.
    setAccessibleText(*m_shuffle,
                      QString::fromLatin1(on ? "Shuffle Playback Button: Active" : "Shuffle Playback Button: Not active"));
}

void TransportControls::setRepeatMode(int mode)
{
    m_loop->setIntegerState(mode);
    m_loop->setState(mode != 0 ? 1 : 0);
    setAccessibleText(*m_loop, QString::fromLatin1(mode == 2   ? "Loop Playback Button: Set to Repeat One"
                                                   : mode == 1 ? "Loop Playback Button: Set to Repeat All"
                                                               : "Loop Playback Button: Not active"));
    m_loop->setToolTip(qText(
        Util::localizedString(mode == 2 ? "Tooltip_Player_Playzone_Repeatsingle" : "Tooltip_Player_Playzone_Repeat", true)));
}

void TransportControls::setPositionText(const std::string& text)
{
    m_position->setText(qText(text));
    const bool readable = !m_positionSlider->accessibleValueWords().isEmpty();
    if (readable == m_positionReadable) return;
    m_positionReadable = readable;
    m_applyEnabled();
}

void TransportControls::setDurationText(const std::string& text)
{
    m_duration->setText(qText(text));
    // The time alone is no name: the name says what the time is, and stays while the time
    // counts (a reader is told of a new name), the time itself its description.
    const bool remaining = !text.empty() && text.front() == '-';
    const QString name = remaining ? QStringLiteral("Time left") : QStringLiteral("Length");
    setAccessibleText(*m_duration, name);
    m_duration->setAccessibleDescription(qText(remaining ? text.substr(1) : text));
}

void TransportControls::setPositionColour(Controller::PositionColour colour)
{
    m_positionColour = colour;
    colourTexts();
}

void TransportControls::setSliderMaximum(double frames)
{
    m_positionSlider->setMaximum(frames);
    m_applyEnabled();
}

void TransportControls::setSliderValue(double frames)
{
    m_positionSlider->setDoubleValue(frames);
}

void TransportControls::setWaveformShown(bool on)
{
    m_waveform->setState(on ? 1 : 0);
    m_positionSlider->setDisplayWaveform(on);
}

void TransportControls::setWaveform(std::shared_ptr<const std::vector<std::pair<double, double>>> waveform)
{
    m_positionSlider->setWaveform(std::move(waveform));
}

void TransportControls::setLoadStatus(const Controller::TransportLoadStatus& status)
{
    PositionLoadStatus shown;
    for (int i = 0; i < 2; ++i)
        shown.buffers[i] = {status.buffers[i].first, status.buffers[i].last, status.buffers[i].complete};
    m_positionSlider->displayLoadStatus(shown);
}

void TransportControls::showInfoLine(const std::optional<std::string>& text)
{
    const std::string line = text.value_or("");
    m_infoLine->setText(qText(line));
    m_infoLine->setVisible(!line.empty());
}

std::string TransportControls::infoLine() const
{
    return m_infoLine->isVisible() || !m_infoLine->parentWidget() ? m_infoLine->text().toStdString() : std::string();
}

namespace {

// How long after a track change its title is told to a reader.
constexpr int kAnnounceDelayMs = 1000;

// The track last told, its item and its words, by whichever player window told it: a view made
// current again (the main window's bar after the mini player) is filled with the track it
// missed, which the other view already told.
std::pair<std::string, QString>& lastToldTrack()
{
    static std::pair<std::string, QString> told;
    return told;
}

}  // namespace

void TransportControls::setTrackItem(const std::string& item)
{
    if (item == m_trackItem) return;
    m_trackItem = item;
    // Another track under the same title and artists is told too: the title alone did not change.
    m_tellTrack();
}

void TransportControls::setTrackTitle(const std::string& title)
{
    const QString text = qText(title);
    const bool changed = m_title->accessibleName() != text;
    m_title->setStringValue(text);
    if (changed) m_tellTrack();
}

void TransportControls::m_tellTrack()
{
    const QString told = m_title->accessibleName();
    if (told.isEmpty()) return;
    // The new track is told once, from the window that shows it, with its artists, which the
    // view is given after its title. A moment later: a reader drops a notification that comes
    // in the flood of events a start (a page shown, the rows and the bar redrawn) sends, and a
    // track already replaced by the next one is not told.
    QTimer::singleShot(kAnnounceDelayMs, this, [this, told, item = m_trackItem] {
        if (m_title->accessibleName() != told || m_trackItem != item || !m_inPlay) return;
        const QString artists = m_artists->displayedText();
        std::pair<std::string, QString> said{item, artists.isEmpty() ? told : told + QStringLiteral(", ") + artists};
        if (said == lastToldTrack() || !window()->isVisible()) return;
        lastToldTrack() = said;
        announceToReader(*window(), said.second);
    });
}

void TransportControls::setGrouping(const std::string& text)
{
    m_grouping->setText(qText(text));
}

void TransportControls::setMovement(const std::string& text)
{
    m_movement->setText(qText(text));
}

namespace {

// A line reacts when one of its names opens something.
void showLinks(MultipleLinksTextField& field, const std::vector<Data::LinkItem>& links)
{
    field.setLinksEnabled(std::any_of(links.begin(), links.end(), [](const auto& link) { return link.linkEnabled; }));
    field.setValues(links);
}

}  // namespace

void TransportControls::setAlbumLinks(const std::vector<Data::LinkItem>& links)
{
    showLinks(*m_album, links);
}

void TransportControls::setComposerLinks(const std::vector<Data::LinkItem>& links)
{
    m_hasComposer = !links.empty();
    showLinks(*m_composer, links);
    if (m_composer->parentWidget()) m_composer->setVisible(m_hasComposer);
    if (m_separator->parentWidget()) m_separator->setVisible(m_hasComposer && m_hasArtists);
}

void TransportControls::setArtistLinks(const std::vector<Data::LinkItem>& links)
{
    m_hasArtists = !links.empty();
    showLinks(*m_artists, links);
    if (m_separator->parentWidget()) m_separator->setVisible(m_hasComposer && m_hasArtists);
}

void TransportControls::letLinksOpenPages()
{
    for (MultipleLinksTextField* f : {m_album, m_composer, m_artists}) f->setActAsLabel(false);
}

void TransportControls::setCover(std::shared_ptr<const std::vector<std::uint8_t>> picture)
{
    QPixmap pixmap;
    if (picture && !picture->empty()) pixmap.loadFromData(picture->data(), static_cast<unsigned>(picture->size()));
    m_cover->setPixmap(pixmap);
}

void TransportControls::setFavorite(bool on)
{
    m_favorite->setState(on ? 1 : 0);
    m_favorite->setToolTip(qText(Util::localizedString(
        on ? "Tooltip_Player_Trackinfo_Favorite_on" : "Tooltip_Player_Trackinfo_Favorite_off", true)));
}

void TransportControls::setSourceIcon(Controller::SourceIconKind kind)
{
    m_sourceKind = kind;
    showSourceAndBadge();
}

void TransportControls::setSourceService(std::int32_t service)
{
    m_sourceService = service;
}

void TransportControls::setHiResBadge(Controller::HiResBadge badge)
{
    m_badge = badge;
    // The badge is a picture: a reader hears its label.
    setAccessibleText(*m_hiRes, badge == Controller::HiResBadge::mqa     ? QStringLiteral("MQA")
                                : badge == Controller::HiResBadge::hiRes ? QStringLiteral("HiRes")
                                                                          : QString());
    showSourceAndBadge();
}

void TransportControls::showSourceAndBadge()
{
    const bool dark = Theme::darkModeEnabled();
    const Artwork::Image source =
        sourceIconImage(m_sourceKind, m_sourceService, m_sourceIcon->width(), m_sourceIcon->height(), dark, m_active);
    const Artwork::Image badge = qualityBadgeImage(m_badge, m_hiRes->width(), m_hiRes->height(), dark, m_active);
    const double opacity = m_active ? 1 : 0.6;
    for (const auto& [view, picture] : {std::pair<QLabel*, const Artwork::Image*>{m_sourceIcon, &source},
                                        std::pair<QLabel*, const Artwork::Image*>{m_hiRes, &badge}}) {
        view->setPixmap(artworkPixmap(*picture, view->devicePixelRatioF(), opacity));
        if (view->parentWidget()) view->setVisible(!picture->isEmpty());
    }
}

void TransportControls::setTechnicalInfo(const std::string& text)
{
    m_techInfo->setText(qText(text));
}

void TransportControls::setRemainingTracks(std::uint64_t count)
{
    m_playQueue->setRemainingTracks(count);
}

void TransportControls::setVolumeText(const std::string& text)
{
    m_volumeText->setText(qText(text));
}

void TransportControls::setVolumeRange(double minimum, double maximum)
{
    m_volume->setMinimum(minimum);
    m_volume->setMaximum(maximum);
}

void TransportControls::setVolumeValue(double value, double barValue)
{
    m_volume->setDoubleValue(value);
    m_volume->setBarValue(barValue);
    if (placesLogged()) {
        // Written without the C locale, which the toolkit sets to the user's.
        const auto fixed = [](double v) {
            char text[32];
            const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 4).ptr;
            return std::string(text, end);
        };
        logMessage("Volume slider in " + objectName().toStdString() + ": " + fixed(value) + " " + fixed(barValue),
                   Util::LogDebug);
    }
}

void TransportControls::setVolumeEnabled(bool enabled)
{
    m_volumeEnabled = enabled;
    m_applyEnabled();
}

void TransportControls::setMuted(bool muted)
{
    m_mute->setActive(!muted);
    setAccessibleText(*m_mute, QString::fromLatin1(TransportActions::muteButtonAccessibleText(muted)));
}

void TransportControls::setVolumeStepsEnabled(bool enabled)
{
    m_volumeSteps = enabled;
    m_applyEnabled();
}

void TransportControls::setVolumeControlsShown(bool shown)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_mute, m_minus, m_volume, m_plus, m_volumeText}) {
        // A control this view does not lay out has no parent: shown, it would become a window.
        if (!w->parentWidget()) continue;
        // Hidden, they keep their room: nothing beside them moves, and the pointer still finds
        // the volume band that shows the volume settings button.
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
        w->setVisible(shown);
    }
    // Scripts that drive the program on a display wait for this.
    if (placesLogged())
        logMessage("Volume controls " + std::string(shown ? "shown" : "hidden") + " in " + objectName().toStdString(),
                   Util::LogDebug);
}

void TransportControls::setDeviceRateText(const std::string& text)
{
    m_deviceRate->setText(qText(text));
}

void TransportControls::setIntegerModeText(const std::string& text, bool on)
{
    m_intMode->setText(qText(text));
    m_intMode->setToolTip(qText(Util::localizedString(on ? "macOSIntegerModeOnToolTip" : "macOSIntegerModeOffToolTip", true)));
}

void TransportControls::setDeviceMqaIcon(bool shown)
{
    m_deviceMqa->setText(shown ? QStringLiteral("MQA") : QString());
}

void TransportControls::setDeviceButtonEnabled(bool enabled)
{
    // Disabled while its chooser shows. Pressed from the keyboard, the chooser takes the
    // keyboard, which the toolkit has handed on from the disabled button by then.
    keepKeyboardOpener(*m_device, !enabled && m_device->hasFocus());
    m_device->setEnabled(enabled);
}

void TransportControls::showEvent(QShowEvent* event)
{
    BackgroundView::showEvent(event);
    m_pulse.setVisible(true);
}

void TransportControls::hideEvent(QHideEvent* event)
{
    BackgroundView::hideEvent(event);
    m_pulse.setVisible(false);
}

}  // namespace Corvelane::Ui
