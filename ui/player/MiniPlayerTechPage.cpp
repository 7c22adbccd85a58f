// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/MiniPlayerTechPage.h"

#include "controller/analysis/HdAnalyzer.h"
#include "controller/playback/PlaybackController.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/MultipleLinksTextField.h"
#include "ui/controls/ScrollingTextField.h"
#include "ui/controls/PositionSlider.h"
#include "ui/controls/SignalAuditButton.h"
#include "ui/controls/VolumeControls.h"
#include "ui/kit/DebugPlaces.h"
#include "ui/kit/Look.h"
#include "ui/player/HdAnalyzerView.h"
#include "ui/player/TransportActions.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace Corvelane::Ui {

// Builds the technical page and keeps it in step with two sources: the player's audio status and
// the file analyzer. Status callbacks store the texts and activity flags, then call colourTexts,
// which derives the dimming from those flags. Analysis results arrive through callbacks set on the
// analyzer, which the page holds weakly because it may outlive the page. Both kinds of callback
// capture the page, so the constructor attaches them after the widgets they write to exist, and
// the destructor detaches them. reloadTheme applies the metrics chosen here and recolours at the
// end.
MiniPlayerTechMetrics miniPlayerTechMetrics(bool large)
{
    // The values are positional and must keep the order of the struct's fields: seven font sizes,
    // then line height, top margin of the artists, total height and slider width. The large set
    // has narrower sliders, 200 against 220, and no top margin for the artists.
    if (large) return {16, 14, 15, 15, 12, 13.5, 16, 23, 0, 670, 200};
    return {12, 10.5, 11, 11, 9, 10, 12, 16, 3, 625, 220};
}

// Shared by all the steps that can be switched off, so that their titles dim alike.
Theme::Colour stepTitleColour(bool active)
{
    return active ? Theme::Colour::text : Theme::Colour::controlDisabled;
}

// An idle step's state text gets a different colour from its title: tertiaryText here,
// controlDisabled there.
Theme::Colour stepStateColour(bool active)
{
    return active ? Theme::Colour::secondaryText : Theme::Colour::tertiaryText;
}

namespace {

QString localized(const char* key)
{
    return QString::fromStdString(Util::localizedString(key));
}

std::string decibelText(double db)
{
    char text[32];
    // One decimal is kept, so -6.04 becomes "-6.0dB". snprintf cuts off what would not fit in the
    // buffer and still ends the text.
    std::snprintf(text, sizeof text, "%.1fdB", db);
    return text;
}

// The sliders show the gain of their dB value, 0 to 1.
double gainOf(double db)
{
    // -20 dB gives 10^(-1) = 0.1, 0 dB gives 1, and +6 dB, about 1.995, is held at 1. A level of
    // minus infinity, which stands for silence, is not finite and gives 0, as does NaN, which
    // clamp would let through.
    return std::isfinite(db) ? std::clamp(std::pow(10.0, db / 20.0), 0.0, 1.0) : 0.0;
}

}  // namespace

// Makes the two labels of one step: the title is returned and the state label is handed back
// through `state`. The state's object name is the title's with "State" added, so "loadingTitle"
// goes with "loadingTitleState". Both start as children of the page and move to the signal path's
// container when they are added to its grid.
QLabel* MiniPlayerTechPage::m_step(const char* name, const char* titleKey, QLabel*& state)
{
    auto* title = new QLabel(localized(titleKey), this);
    title->setObjectName(QString::fromLatin1(name));
    state = new QLabel(this);
    state->setObjectName(QString::fromLatin1(name) + QStringLiteral("State"));
    // State texts come from the player and vary in length; wrapping lets a long one grow downwards
    // instead of widening the page.
    state->setWordWrap(true);
    return title;
}

MiniPlayerTechPage::MiniPlayerTechPage(std::shared_ptr<TransportActions> actions, QWidget* parent)
    : TransportControls(std::move(actions), Theme::Colour::panelBackground, parent)
{
    setObjectName(QStringLiteral("miniPlayerTechPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 20);

    // The track and the transport.
    auto* track = new BackgroundView(Theme::Colour::settingsBackground, this);
    track->setObjectName(QStringLiteral("trackInfoContainer"));
    auto* trackColumn = new QVBoxLayout(track);
    trackColumn->addWidget(m_title);
    trackColumn->addWidget(m_album);
    auto* artistRow = new QHBoxLayout;
    artistRow->addWidget(m_composer);
    artistRow->addWidget(m_separator);
    artistRow->addWidget(m_artists, 1);
    trackColumn->addLayout(artistRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // The favourite button sits in the transport row here, while the normal page puts it beside
    // the title.
    for (QWidget* b : std::initializer_list<QWidget*>{m_shuffle, m_prev, m_playPause, m_next, m_loop, m_favorite})
        buttons->addWidget(b);
    buttons->addStretch(1);
    trackColumn->addLayout(buttons);
    auto* positionRow = new QHBoxLayout;
    positionRow->addWidget(m_position);
    positionRow->addWidget(m_positionSlider, 1);
    positionRow->addWidget(m_duration);
    trackColumn->addLayout(positionRow);
    trackColumn->addWidget(m_infoLine);
    column->addWidget(track);

    // The two volumes.
    auto* sliders = new BackgroundView(Theme::Colour::settingsBackground, this);
    sliders->setObjectName(QStringLiteral("slidersContainer"));
    auto* sliderGrid = new QGridLayout(sliders);
    m_dacSliderTitle = new QLabel(localized("MiniPlayerTechDacVolumeTitle"), sliders);
    m_dacSliderTitle->setObjectName(QStringLiteral("dacVolumeTitleLabel"));
    m_swSliderTitle = new QLabel(localized("MiniPlayerTechSwVolumeTitle"), sliders);
    m_swSliderTitle->setObjectName(QStringLiteral("swVolumeTitleLabel"));
    m_dacSlider = new VolumeSlider(sliders);
    m_dacSlider->setObjectName(QStringLiteral("audioDacVolumeSlider"));
    m_swSlider = new VolumeSlider(sliders);
    m_swSlider->setObjectName(QStringLiteral("audioSwVolumeSlider"));
    m_dacDb = new QLabel(sliders);
    m_dacDb->setObjectName(QStringLiteral("audioDacVolumeDbLabel"));
    m_swDb = new QLabel(sliders);
    m_swDb->setObjectName(QStringLiteral("audioSwVolumeDbLabel"));
    for (QLabel* l : {m_dacDb, m_swDb}) l->setToolTip(QString::fromStdString(Util::localizedString("Tooltip_Player_Volume_Value", true)));
    sliderGrid->addWidget(m_dacSliderTitle, 0, 0);
    sliderGrid->addWidget(m_dacSlider, 0, 1);
    sliderGrid->addWidget(m_dacDb, 0, 2);
    sliderGrid->addWidget(m_swSliderTitle, 1, 0);
    sliderGrid->addWidget(m_swSlider, 1, 1);
    sliderGrid->addWidget(m_swDb, 1, 2);
    // Spans both grid rows, as one mute button serves the two volumes.
    sliderGrid->addWidget(m_mute, 0, 3, 2, 1);
    column->addWidget(sliders);
    // The first argument tells the volumes apart: 1 is sent for the device's slider and 2 for the
    // software slider. `this->` is needed because the constructor's parameter `actions` hides the
    // accessor and has been moved from.
    m_dacSlider->valueChanged = [this](double v) { this->actions().changeScopedVolume(1, v); };
    m_swSlider->valueChanged = [this](double v) { this->actions().changeScopedVolume(2, v); };
    // These copy the handlers assigned just above, so they must come after them. The end of a drag
    // then goes through the same volume change as a movement during it.
    m_dacSlider->trackingEnded = m_dacSlider->valueChanged;
    m_swSlider->trackingEnded = m_swSlider->valueChanged;

    // The signal path, in two kerned sections.
    auto* audit = new BackgroundView(Theme::Colour::settingsBackground, this);
    audit->setObjectName(QStringLiteral("signalAuditContainer"));
    auto* steps = new QGridLayout(audit);
    m_computerTitle = new QLabel(localized("SettingsAudioComputerTitle").toUpper(), audit);
    m_computerTitle->setObjectName(QStringLiteral("computerTitleLabel"));
    m_deviceTitle = new QLabel(localized("SettingsAudioOutputDeviceTitle").toUpper(), audit);
    m_deviceTitle->setObjectName(QStringLiteral("audioDeviceTitleLabel"));
    // The seven steps must be made before the grid is filled below, because the lists there copy
    // the label pointers as they are at that moment.
    m_loadingTitle = m_step("loadingTitle", "SettingsLoadLoadingTitle", m_loadingState);
    m_processingTitle = m_step("processingtitle", "SettingsLoadProcessingTitle", m_processingState);
    m_upsamplingTitle = m_step("upsamplingTitle", "SettingsLoadUpsamplingTitle", m_upsamplingState);
    m_levellingTitle = m_step("replayGainTitle", "SettingsLoadVolLevellingTitle", m_levellingState);
    m_swVolumeTitle = m_step("swVolumeTitle", "SettingsLoadSwVolTitle", m_swVolumeState);
    m_dacVolumeTitle = m_step("dacVolumeTitle", "SettingsDacVolCtrl", m_dacVolumeState);
    m_dacInputTitle = m_step("dacInputTitle", "SettingsDacInput", m_dacInputState);
    // `r` is the next free grid row and moves on after a row's last widget. The computer heading
    // takes row 0, its five steps rows 1 to 5, the device heading row 6, and the device's volume
    // and input rows 7 and 8.
    int r = 0;
    steps->addWidget(m_computerTitle, r++, 0, 1, 2);
    for (auto [title, state] : std::initializer_list<std::pair<QLabel*, QLabel*>>{
             {m_loadingTitle, m_loadingState},
             {m_processingTitle, m_processingState},
             {m_upsamplingTitle, m_upsamplingState},
             {m_levellingTitle, m_levellingState},
             {m_swVolumeTitle, m_swVolumeState}}) {
        steps->addWidget(title, r, 0);
        // The increment belongs to the second column; moving it to the title's line would put a
        // step's two labels on different rows.
        steps->addWidget(state, r++, 1);
    }
    steps->addWidget(m_deviceTitle, r++, 0, 1, 2);
    steps->addWidget(m_dacVolumeTitle, r, 0);
    steps->addWidget(m_dacVolumeState, r++, 1);
    steps->addWidget(m_dacInputTitle, r, 0);
    steps->addWidget(m_dacInputState, r++, 1);
    // The signal path and the file analysis side by side: the page is wider than it is high.
    auto* lower = new QHBoxLayout;
    // The same stretch of 1 is given to the analysis added further down, so the two halves share
    // the width evenly as far as their minimum sizes allow.
    lower->addWidget(audit, 1);
    column->addLayout(lower, 1);

    // The file-quality analysis of the playing file: its results and spectrum, and the button
    // that starts it over them.
    auto* analysis = new BackgroundView(Theme::Colour::settingsBackground, this);
    analysis->setObjectName(QStringLiteral("signalAnalysisContainer"));
    auto* analysisColumn = new QVBoxLayout(analysis);
    m_analyzerTitle = new QLabel(localized("AudioFileHdAnalyzerTitle").toUpper(), analysis);
    m_analyzerTitle->setObjectName(QStringLiteral("hdAnalyzerTitle"));
    analysisColumn->addWidget(m_analyzerTitle);
    auto* spectrum = new QWidget(analysis);
    spectrum->setObjectName(QStringLiteral("spectrumContainerView"));
    auto* spectrumLayout = new QGridLayout(spectrum);
    spectrumLayout->setContentsMargins(0, 0, 0, 0);
    // Shares its grid cell with the start button, which lets the button lie over the plot without
    // any positioning code.
    m_analyzerView = new HdAnalyzerView(spectrum);
    spectrumLayout->addWidget(m_analyzerView, 0, 0);
    m_startAnalysis = new SignalAuditButton(localized("AudioFileHdAnalyzerStartAnalysis"), spectrum);
    m_startAnalysis->setObjectName(QStringLiteral("startHdAnalysisButton"));
    m_startAnalysis->setToolTip(QString::fromStdString(Util::localizedString("Tooltip_MiniPlayerTech_CheckHD_CTA", true)));
    // Over the view, so that it stays on top of the empty plot.
    spectrumLayout->addWidget(m_startAnalysis, 0, 0, Qt::AlignCenter);
    m_startAnalysis->raise();
    QObject::connect(m_startAnalysis, &QPushButton::clicked, m_startAnalysis, [this] { m_startFileAnalysis(); });
    analysisColumn->addWidget(spectrum, 1);
    lower->addWidget(analysis, 1);
    // Needs the view and the button in place: it may disable the button, or show an earlier result
    // at once.
    m_watchAnalyzer();

    finishLayout({{"audioVolumeMuteButton", "Tooltip_Player_Volume_Mute"}});

    // Registered after all labels and sliders have been made, since the callbacks write straight
    // into them. Without a player nothing is registered and m_listener stays 0.
    if (auto player = this->actions().player()) {
        Controller::AudioStatusCallbacks status;
        // The two unnamed arguments are not used on this page; the activity flags it needs are
        // part of `path`.
        status.signalPath = [this](const Controller::SignalPathTexts& path, bool, double) { showSignalPath(path); };
        status.deviceInput = [this](const std::string& signal, const std::string& input) {
            showDeviceInput(signal, input);
        };
        status.volumeStatus = [this](double deviceDb, double softwareDb, bool softwareActive, double) {
            showVolumes(deviceDb, softwareDb, softwareActive);
        };
        // The id is kept for the destructor, which needs it to take these callbacks off the player
        // again.
        m_listener = player->addAudioStatusListener(std::move(status));
    }
}

MiniPlayerTechPage::~MiniPlayerTechPage()
{
    // The callbacks hold a plain pointer to this page, so they must be gone before it is. An id of
    // 0 means none were registered.
    if (auto player = actions().player(); player && m_listener) player->removeAudioStatusListener(m_listener);
    // The analyzer outlives the page: it shows nothing here any more.
    if (const auto analyzer = m_analyzer.lock()) {
        // Reached only if the analyzer still exists, as lock() gives null otherwise. Its callbacks
        // capture `this` and would reach a destroyed page if they were left set.
        analyzer->onDisplay = nullptr;
        analyzer->onProgressShown = nullptr;
    }
}

std::vector<QWidget*> MiniPlayerTechPage::namedControls() const
{
    // The order here is the order in which the controls appear in the logged line.
    return {m_prev, m_playPause, m_next, m_title, m_positionSlider, m_dacSlider, m_swSlider, m_startAnalysis};
}

void MiniPlayerTechPage::showEvent(QShowEvent* event)
{
    TransportControls::showEvent(event);
    if (Util::UserDefaults::getInteger("EnableDebugLogs") == 0) return;
    // A zero timer runs once control is back in the event loop, after the current show handling.
    // With the page as context, the call is dropped if the page is destroyed before then.
    QTimer::singleShot(0, this, [this] {
        // Activating the layouts carries out any pending placement, so that the logged positions
        // are the final ones.
        for (auto* layout : window()->findChildren<QLayout*>()) layout->activate();
        logMessage(placesLine("Technical page controls:", namedControls(), window()), Util::LogDebug);
    });
}

void MiniPlayerTechPage::m_watchAnalyzer()
{
    const auto analyzer = actions().fileAnalyzer();
    // Stored before the null check; with no analyzer the weak pointer is simply empty and the
    // destructor has nothing to detach.
    m_analyzer = analyzer;
    if (!analyzer) {
        // There is nothing to run an analysis, so the button stays visible but cannot be clicked.
        m_startAnalysis->setEnabled(false);
        return;
    }
    // Progress goes directly to the view, while a result goes through m_showAnalysis because it
    // also affects the button.
    analyzer->onProgressShown = [this](double fraction) { m_analyzerView->showProgress(fraction); };
    analyzer->onDisplay = [this](bool ok, const Audio::HdAnalyzerDisplay& display) { m_showAnalysis(ok, display); };
    // What an earlier run found stays shown on a page made after it.
    if (const auto last = analyzer->lastDisplay()) m_showAnalysis(true, *last);
}

void MiniPlayerTechPage::m_startFileAnalysis()
{
    // Disabled before the start, so that a second click cannot ask for another run. After a
    // successful start the button stays off until m_showAnalysis enables it again.
    m_startAnalysis->setEnabled(false);
    // Nothing could be started (no output, no track): the button is offered again.
    if (!actions().startFileAnalysis()) m_startAnalysis->setEnabled(true);
}

void MiniPlayerTechPage::m_showAnalysis(bool ok, const Audio::HdAnalyzerDisplay& display)
{
    m_analyzerView->showDisplay(ok, display);
    // A result hides the button so that it no longer covers the spectrum; a failure brings it back
    // for another try.
    m_startAnalysis->setVisible(!ok);
    // Enabled in both cases, which undoes the disabling done when the analysis was started.
    m_startAnalysis->setEnabled(true);
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        logMessage(ok ? "File analysis shown: " + display.expectedQuality + " | " + display.detectedQuality + " | " +
                            display.computedBitdepth
                      : std::string("File analysis failed"),
                   Util::LogDebug);
}

void MiniPlayerTechPage::showSignalPath(const Controller::SignalPathTexts& path)
{
    // The device's volume and input states are not part of this report; showVolumes and
    // showDeviceInput fill those.
    m_loadingState->setText(QString::fromStdString(path.loading));
    m_processingState->setText(QString::fromStdString(path.processing));
    m_upsamplingState->setText(QString::fromStdString(path.upsampling));
    m_levellingState->setText(QString::fromStdString(path.volumeLevelling));
    m_swVolumeState->setText(QString::fromStdString(path.volumeControl));
    m_processing = path.processingActive;
    m_upsampling = path.upsamplingActive;
    m_levelling = path.volumeLevellingActive;
    // showVolumes sets this flag as well, so the later of the two reports decides how the software
    // volume is coloured. The sliders' enabled state changes only in showVolumes.
    m_softwareVolume = path.softwareVolumeActive;
    // Must follow the flags, because colourTexts reads them to choose the colours.
    colourTexts();
}

void MiniPlayerTechPage::showDeviceInput(const std::string& signal, const std::string& input)
{
    // The input text takes precedence, and the signal text stands in when it is empty.
    m_dacInputState->setText(QString::fromStdString(input.empty() ? signal : input));
}

void MiniPlayerTechPage::showVolumes(double deviceDb, double softwareDb, bool softwareActive)
{
    // A slider with no volume behind it would change nothing: each is enabled exactly while
    // its volume applies (the device's own control, the software volume).
    const auto player = actions().player();
    // Asked anew with each report, as the answer can change with the device. Without a player the
    // device's volume counts as not controllable, and its slider is disabled.
    m_deviceVolume = player && player->deviceVolumeControllable();
    m_softwareVolume = softwareActive;
    m_dacSlider->setEnabled(m_deviceVolume);
    m_swSlider->setEnabled(m_softwareVolume);
    // The slider gets the gain limited to 0 to 1, while the label shows the level as reported: +3
    // dB puts the slider at 1 and reads "3.0dB".
    m_dacSlider->setDoubleValue(gainOf(deviceDb));
    m_dacSlider->setBarValue(gainOf(deviceDb));
    m_swSlider->setDoubleValue(gainOf(softwareDb));
    m_swSlider->setBarValue(gainOf(softwareDb));
    m_dacDb->setText(QString::fromStdString(decibelText(deviceDb)));
    m_swDb->setText(QString::fromStdString(decibelText(softwareDb)));
    // The same device level also appears in the signal path. The software volume's state text
    // there comes from showSignalPath instead.
    m_dacVolumeState->setText(QString::fromStdString(decibelText(deviceDb)));
    colourTexts();
}

void MiniPlayerTechPage::reloadTheme()
{
    BackgroundView::reloadTheme();
    const MiniPlayerTechMetrics m = miniPlayerTechMetrics(Util::UserDefaults::getInteger("UseLargeFont") != 0);
    setFontSize(m_title, m.titleSize);
    for (QWidget* w : std::initializer_list<QWidget*>{m_album, m_composer, m_separator, m_artists}) {
        // Font and fixed height are set together, so that a larger font also gets a taller line:
        // 23 instead of 16.
        setFontSize(w, m.linkSize);
        w->setFixedHeight(m.lineHeight);
    }
    // With the normal font the artists' text starts 3 lower within its line; the large font uses
    // 0.
    m_artists->setContentsMargins(0, m.artistsTop, 0, 0);
    setFontSize(m_position, m.timeSize);
    setFontSize(m_duration, m.timeSize);
    fixTimeTextSizes();
    for (QWidget* w : std::initializer_list<QWidget*>{m_dacSliderTitle, m_swSliderTitle, m_dacDb, m_swDb})
        setFontSize(w, m.volumeSize);
    for (QLabel* section : {m_computerTitle, m_deviceTitle, m_analyzerTitle}) {
        // Works on a copy that is set back afterwards, because the headings need letter spacing
        // besides the size. AbsoluteSpacing adds 3 pixels between letters whatever the font size.
        QFont font = section->font();
        font.setPointSizeF(pointSizeFor(m.sectionSize));
        font.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        section->setFont(font);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_loadingTitle, m_processingTitle, m_upsamplingTitle, m_levellingTitle, m_swVolumeTitle, m_dacVolumeTitle,
             m_dacInputTitle, m_loadingState, m_processingState, m_upsamplingState, m_levellingState, m_swVolumeState,
             m_dacVolumeState, m_dacInputState})
        setFontSize(w, m.stepSize);
    setFontSize(m_startAnalysis, m.stepSize);
    // The view takes care of its own appearance, so a theme change has to be passed on to it.
    m_analyzerView->reloadTheme();
    setFontSize(m_infoLine, m.infoSize);
    m_dacSlider->setFixedWidth(m.sliderWidth);
    m_swSlider->setFixedWidth(m.sliderWidth);
    // The file analysis below the signal path needs room of its own.
    setMinimumHeight(m.totalHeight - 45);
    // Recolours after the fonts are set, using the flags from the last reports, so a theme change
    // does not need a new report from the player.
    colourTexts();
    for (QWidget* w : findChildren<QWidget*>()) w->update();
}

void MiniPlayerTechPage::colourTexts()
{
    using Theme::Colour;
    // Affects the title, composer, separator and artists. The signal path's steps are coloured by
    // their own flags, whether or not the page is active.
    const bool on = active();
    setTextColour(m_title, on ? Colour::text : Colour::tertiaryText);
    setTextColour(m_album, Colour::tertiaryText);
    for (QWidget* w : std::initializer_list<QWidget*>{m_composer, m_separator, m_artists})
        setTextColour(w, on ? Colour::text : Colour::tertiaryText);
    setTextColour(m_position, m_positionColour == Controller::PositionColour::dragging ? Colour::transportText
                                                                                        : Colour::transportPlayPositionText);
    for (QLabel* section : {m_computerTitle, m_deviceTitle}) setTextColour(section, Colour::tertiaryText);
    // Loading and the device's input have no activity flag, so they keep the colours that the two
    // step functions give an active step.
    setTextColour(m_loadingTitle, Colour::text);
    setTextColour(m_dacInputTitle, Colour::text);
    setTextColour(m_loadingState, Colour::secondaryText);
    setTextColour(m_dacInputState, Colour::secondaryText);
    // Ties each flag to its two labels. With m_upsampling false, for example, the upsampling title
    // becomes controlDisabled and its state tertiaryText. A new step that can be idle needs its
    // entry here.
    for (auto [title, state, flag] : std::initializer_list<std::tuple<QLabel*, QLabel*, bool>>{
             {m_processingTitle, m_processingState, m_processing},
             {m_upsamplingTitle, m_upsamplingState, m_upsampling},
             {m_levellingTitle, m_levellingState, m_levelling},
             {m_swVolumeTitle, m_swVolumeState, m_softwareVolume},
             {m_dacVolumeTitle, m_dacVolumeState, m_deviceVolume}}) {
        setTextColour(title, stepTitleColour(flag));
        setTextColour(state, stepStateColour(flag));
    }
    // The software slider's own flag decides its tooltip and its texts' colour.
    m_swSlider->setToolTip(QString::fromStdString(Util::localizedString(
        m_softwareVolume ? "Tooltip_MiniPlayerTech_Volume_Bar_IN_On" : "Tooltip_MiniPlayerTech_Volume_Bar_IN_Off", true)));
    // The labels beside the sliders, titles included, use the state colour, so they change between
    // secondaryText and tertiaryText.
    for (QLabel* l : {m_swSliderTitle, m_swDb}) setTextColour(l, stepStateColour(m_softwareVolume));
    for (QLabel* l : {m_dacSliderTitle, m_dacDb}) setTextColour(l, stepStateColour(m_deviceVolume));
    setTextColour(m_infoLine, Colour::highlightedText);
}

}  // namespace Corvelane::Ui
