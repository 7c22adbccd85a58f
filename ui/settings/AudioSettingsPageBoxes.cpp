// SPDX-License-Identifier: GPL-3.0-or-later
// The audio settings page's boxes: each stage's box with its gear and options, the settings boxes,
// the computer and device boxes, and the controls of the settings table built.
#include "ui/settings/AudioSettingsPage.h"
#include "ui/settings/AudioSettingsPageParts.h"

namespace Corvelane::Ui::AudioSettingsPages {

// ---- Building ----
QLabel* AudioSettingsPage::m_label(QWidget* parent, const QString& text, SettingsRole role, const QString& name)
{
    auto* label = new QLabel(text, parent);
    if (!name.isEmpty()) label->setObjectName(name);
    m_roles.emplace_back(label, role);
    return label;
}

StageBox AudioSettingsPage::m_stageBox(Stage stage)
{
    const auto& info = kStages[int(stage)];
    const QString stem = QString::fromLatin1(info.name);
    StageBox s;
    QHBoxLayout* row = nullptr;
    auto* left = new QVBoxLayout;
    if (stage == Stage::computer) {
        // The computer is a settings box: its title and help in the header band.
        QBoxLayout* body = nullptr;
        s.box = m_settingsBox(QStringLiteral("computerBox"), info.titleKey, info.help,
                              QStringLiteral("computerHelpButton"), s.title, body);
        row = new QHBoxLayout;
        body->addLayout(row);
    } else {
        auto* frame = new QFrame(m_root);
        frame->setObjectName(stem + QStringLiteral("Stage"));
        frame->setFrameShape(QFrame::StyledPanel);
        // A stage of the path, heard as one by its title, as the settings boxes are.
        frame->setAccessibleName(oneLineAudioText(info.titleKey));
        exposeAccessiblePanel(*frame);
        s.box = frame;
        row = new QHBoxLayout(s.box);
        s.title = m_label(s.box, oneLineAudioText(info.titleKey), SettingsRole::title, audioName(stem, "titleLabel"));
        left->addWidget(s.title);
    }
    s.state = m_label(s.box, {}, SettingsRole::label, audioName(stem, "stateLabel"));
    s.state->setWordWrap(true);
    left->addWidget(s.state);
    s.left = left;
    row->addLayout(left, 3);
    s.triangle = new ArtworkView(ArtworkKind::settingsTriangle, s.box);
    s.triangle->setObjectName(audioName(stem, "signalTriangle"));
    s.triangle->setFixedSize(16, 16);
    row->addWidget(s.triangle);
    s.signal = m_label(s.box, {}, SettingsRole::subtitle, audioName(stem, "signalLabel"));
    s.signal->setWordWrap(true);
    s.signal->setAlignment(Qt::AlignCenter);
    row->addWidget(s.signal, 2);
    s.gear = new SettingsOpenButton(s.box);
    s.gear->setObjectName(QString::fromLatin1(info.gear));
    s.gear->setAccessibleName(oneLineAudioText(info.panelKey));
    s.gear->setFixedSize(s.gear->sizeHint());
    QObject::connect(s.gear, &QAbstractButton::clicked, s.gear, [this, stage] { m_openOptions(stage); });
    row->addWidget(s.gear);
    // The stage's controls live in the options panel while it shows them.
    s.options = new QWidget(m_root);
    s.options->setObjectName(stem + QStringLiteral("Options"));
    s.options->hide();
    s.grid = new QGridLayout(s.options);
    return s;
}

// A box of the page: `name`, its upper-cased title and its help button (shown while the
// pointer is over the header band) above `body`.
SettingsBox* AudioSettingsPage::m_settingsBox(const QString& name, const char* titleKey, const char* help, const QString& helpName,
                           QLabel*& title, QBoxLayout*& body)
{
    auto* box = new SettingsBox(m_root);
    box->setObjectName(name);
    box->setAccessibleName(oneLineAudioText(titleKey));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    // The band has no mouse tracking of its own: the box follows the pointer over it.
    auto* band = new QWidget(box);
    band->setFixedHeight(30);
    auto* header = new QHBoxLayout(band);
    header->setContentsMargins(10, 0, 6, 0);
    title = new QLabel(oneLineAudioText(titleKey).toUpper(), band);
    title->setObjectName(name + QStringLiteral("Title"));
    auto* helpButton = new HelpButton(band);
    helpButton->setObjectName(helpName);
    helpButton->helpResource = help;
    helpButton->mainWindow = [this] { return m_root ? m_root->window() : nullptr; };
    helpButton->setAccessibleName(QStringLiteral("Help"));
    helpButton->setFixedSize(helpButton->sizeHint());
    // Shown and hidden under the pointer: the title does not move when it comes and goes.
    QSizePolicy keep = helpButton->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    helpButton->setSizePolicy(keep);
    helpButton->installEventFilter(m_helpWatch);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(helpButton);
    column->addWidget(band);
    body = new QVBoxLayout;
    body->setContentsMargins(10, 6, 10, 8);
    column->addLayout(body, 1);
    box->setHelpButton(helpButton);
    m_boxes.push_back({box, title});
    return box;
}

// The boxes' look: their colours, their kerned upper-case titles and their sizes, in the
// font size the user chose.
void AudioSettingsPage::m_styleBoxes()
{
    const bool large = Theme::largeFontEnabled();
    QFont font = faceFont("Rubik-Regular", large ? 13.5 : 10);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 3.0);
    for (auto& [box, title] : m_boxes) {
        if (!box) continue;
        box->borderColor = qColor(Theme::Colour::separatorLine);
        box->setHeaderBackgroundColor(qColor(Theme::Colour::panelHeaderBackground));
        title->setFont(font);
        setTextColour(title, Theme::Colour::tertiaryText);
        // At least the sizes of the design; they take the page's width like the rows below,
        // so that a long device name or rate list is never cut.
        if (box->objectName() == QLatin1String("computerBox"))
            box->setMinimumWidth(int(std::ceil(large ? 556.8 : 464)));
        else
            box->setMinimumSize(int(std::ceil(large ? 408 : 340)), int(std::ceil(large ? 184.8 : 154)));
    }
}

QWidget* AudioSettingsPage::m_deviceBox()
{
    QLabel* title = nullptr;
    QBoxLayout* body = nullptr;
    auto* box = m_settingsBox(QStringLiteral("audioDeviceBox"), "SettingsAudioOutputDeviceTitle",
                              "InAppHelp_AudioSettings_Output_Device", QStringLiteral("audioDeviceHelpButton"), title,
                              body);
    auto* grid = new QGridLayout;
    // The texts and buttons of a row stand apart: without spacing of its own the grid took
    // its box's none, and "Nothing is playing" ran into the analyser's button.
    grid->setHorizontalSpacing(10);
    body->addLayout(grid);
    // A button drawn like a pop-up: the choice it opens is the device chooser's.
    m_deviceButton = new CustPopupButton({}, box);
    m_deviceButton->setObjectName(QStringLiteral("activeDeviceButton"));
    m_deviceButton->setMinimumWidth(160);
    m_roles.emplace_back(m_deviceButton, SettingsRole::popup);
    QObject::connect(m_deviceButton, &QAbstractButton::clicked, m_deviceButton, [this] {
        const auto model = m_model.lock();
        if (!model || !model->appController) return;
        // The chooser opens under this button.
        auto* app = model->appController;
        app->showAudioSettings(true);
        if (app->audioDeviceSelection) app->audioDeviceSelection->beginForButton();
    });
    m_link = m_label(box, {}, SettingsRole::label, QStringLiteral("outputLinkLabel"));
    // A certified device's drawn plays-with badge, which offers its models again; its title is
    // what a reader hears of it.
    m_certified = new ArtworkButton(ArtworkKind::playsWithSmall, box);
    m_certified->setObjectName(QStringLiteral("activeDeviceZovButton"));
    m_certified->setAccessibleName(audioText("SettingsCertDevTitle"));
    m_certified->setToolTip(audioText("SettingsCertDevTitle"));
    m_certified->setFixedSize(35, 35);
    QObject::connect(m_certified, &QAbstractButton::clicked, m_certified, [this] {
        if (const auto settings = m_settings.lock()) settings->proposeCertifiedDeviceModel();
    });
    m_pcmRates = m_label(box, {}, SettingsRole::label, QStringLiteral("activeDevPcmRatesLabel"));
    m_pcmRates->setTextFormat(Qt::RichText);
    m_dsdRates = m_label(box, {}, SettingsRole::label, QStringLiteral("activeDevDsdRatesLabel"));
    m_dsdRates->setTextFormat(Qt::RichText);
    // The rows of rates are a picture of the device's rates, every rate shown and the ones it
    // takes lit: a reader entering the box read all seventeen before the device's name, lit or
    // not. To a reader the rates it takes are the device button's description instead.
    exposeAccessibleLayout(*m_pcmRates);
    exposeAccessibleLayout(*m_dsdRates);
    m_channels = m_label(box, {}, SettingsRole::label, QStringLiteral("activeDevChannelsLabel"));
    m_mqa = m_label(box, {}, SettingsRole::label, QStringLiteral("activeDevMqaLabel"));
    grid->addWidget(m_deviceButton, 0, 0);
    grid->addWidget(m_link, 0, 1);
    m_certifiedTick = new CertifiedTickView(box);
    m_certifiedTick->setObjectName(QStringLiteral("certifiedTickView"));
    m_certifiedTick->setAccessibleName(audioText("SettingsCertDevTitle"));
    auto* certified = new QHBoxLayout;
    certified->addWidget(m_certifiedTick);
    certified->addWidget(m_certified);
    certified->addStretch(1);
    grid->addLayout(certified, 0, 2);
    grid->addWidget(m_pcmRates, 1, 0, 1, 3);
    grid->addWidget(m_dsdRates, 2, 0, 1, 3);
    grid->addWidget(m_channels, 3, 0);
    grid->addWidget(m_mqa, 3, 1, 1, 2);
    // The lock row: while the output plays, its button stops playback.
    m_lockButton = new ArtworkButton(ArtworkKind::settingsLock, box);
    m_lockButton->setObjectName(QStringLiteral("audioLockedButton"));
    m_lockButton->setCheckable(true);
    m_lockButton->setFixedSize(22, 22);
    QObject::connect(m_lockButton, &QAbstractButton::clicked, m_lockButton, [this] {
        if (const auto settings = m_settings.lock()) settings->onSettingsLockedWarningAnswer(0, false);
    });
    m_lockLabel = m_label(box, {}, SettingsRole::label, QStringLiteral("audioLockedLabel"));
    m_analyser = new PushButton(audioText("AudioFileHdAnalyzerStartAnalysis"), ButtonType::momentaryPush, box);
    m_analyser->setObjectName(QStringLiteral("showHdAnalyzerButton"));
    m_analyser->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_roles.emplace_back(m_analyser, SettingsRole::button);
    // While the output plays: the mini player's technical page, where the playing file is
    // analysed.
    QObject::connect(m_analyser, &QAbstractButton::clicked, m_analyser, [this] {
        if (showAnalyser) showAnalyser();
    });
    grid->addWidget(m_lockButton, 4, 0);
    grid->addWidget(m_lockLabel, 4, 1);
    grid->addWidget(m_analyser, 4, 2);
    return box;
}

void AudioSettingsPage::m_buildComputer()
{
    auto& s = m_stages[int(Stage::computer)];
    auto* lines = new QGridLayout;
    m_os = m_label(s.box, {}, SettingsRole::label, QStringLiteral("computerOSLabel"));
    m_ram = m_label(s.box, {}, SettingsRole::label, QStringLiteral("computerRAMLabel"));
    m_cpu = m_label(s.box, audioText("SettingsAudioComputerCpuLoad"), SettingsRole::label,
                    QStringLiteral("computerCPULabel"));
    const auto gauge = [&s](const char* name) {
        auto* bar = new QProgressBar(s.box);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setRange(0, 1000);
        bar->setTextVisible(false);
        bar->setMaximumHeight(8);
        // The text beside it says the load: a reader passes the gauge by, where a progress
        // bar would be read out at each of its changes, every second.
        exposeAccessibleLayout(*bar);
        return bar;
    };
    m_cpuGauge = gauge("computerCPULoad");
    m_ramGauge = gauge("computerRAMLevel");
    m_cpuText = m_label(s.box, {}, SettingsRole::label, QStringLiteral("computerCPULoadLabel"));
    m_ramText = m_label(s.box, {}, SettingsRole::label, QStringLiteral("computerRAMLevelLabel"));
    lines->addWidget(m_os, 0, 0, 1, 3);
    lines->addWidget(m_cpu, 1, 0);
    lines->addWidget(m_cpuGauge, 1, 1);
    lines->addWidget(m_cpuText, 1, 2);
    lines->addWidget(m_ram, 2, 0);
    lines->addWidget(m_ramGauge, 2, 1);
    lines->addWidget(m_ramText, 2, 2);
    s.left->addLayout(lines);
}

void AudioSettingsPage::m_buildControls()
{
    const auto& rows = Settings::audioSettingsRows();
    m_controls.resize(rows.size());
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const auto& row = rows[n];
        auto& c = m_controls[n];
        c.row = &row;
        c.index = n;
        auto& stage = m_stages[int(stageOf(row))];
        QWidget* parent = stage.options;
        const QString name = audioQs(std::string(row.control));
        const int line = stage.grid->rowCount();
        if (!row.titleKey.empty()) {
            c.title = m_label(parent, audioText(row.titleKey), SettingsRole::label, name + QStringLiteral("Title"));
            stage.grid->addWidget(c.title, line, 0);
        }
        switch (row.kind) {
        case AudioRowKind::toggle: {
            auto* box = new ArtworkButton(ArtworkKind::settingsOnOff, parent);
            box->setCheckable(true);
            QObject::connect(box, &QAbstractButton::clicked, box, [this, n](bool on) { m_apply(n, on ? 1 : 0); });
            c.widget = box;
            break;
        }
        case AudioRowKind::menu: {
            auto* popup = new SettingsPopUpButton(parent);
            c.items = new QStandardItemModel(popup);
            popup->setModel(c.items);
            for (const auto key : row.menuKeys) c.items->appendRow(new QStandardItem(audioText(key)));
            QObject::connect(popup, &QComboBox::activated, popup, [this, n](int index) { m_apply(n, index); });
            c.widget = popup;
            break;
        }
        case AudioRowKind::slider:
        case AudioRowKind::sliderWithField: {
            auto* slider = new SettingsSlider(parent);
            const int scale = sliderScale(row);
            slider->setRange(int(std::lround(row.minimum * scale)), int(std::lround(row.maximum * scale)));
            slider->setMinimumWidth(200);
            // A click on the groove or a key moves it at once; a drag writes when let go.
            QObject::connect(slider, &QAbstractSlider::actionTriggered, slider, [this, n, slider, scale](int action) {
                if (action != QAbstractSlider::SliderMove) m_apply(n, double(slider->sliderPosition()) / scale);
            });
            QObject::connect(slider, &QAbstractSlider::sliderReleased, slider,
                             [this, n, slider, scale] { m_apply(n, double(slider->sliderPosition()) / scale); });
            QObject::connect(slider, &QAbstractSlider::sliderMoved, slider,
                             [this, n, scale](int position) { m_showFigure(n, double(position) / scale); });
            c.widget = slider;
            if (row.kind == AudioRowKind::sliderWithField) {
                c.field = new QLineEdit(parent);
                c.field->setObjectName(name + QStringLiteral("Field"));
                c.field->setMaximumWidth(80);
                QObject::connect(c.field, &QLineEdit::editingFinished, c.field, [this, n] {
                    auto& c = m_controls[n];
                    if (m_filling || !c.field->isModified()) return;
                    c.field->setModified(false);
                    m_applyText(n, c.field->text().toStdString());
                });
            } else {
                c.valueText = m_label(parent, {}, SettingsRole::label, name + QStringLiteral("Text"));
            }
            break;
        }
        case AudioRowKind::stepper: {
            auto* box = new QWidget(parent);
            auto* line = new QHBoxLayout(box);
            line->setContentsMargins(0, 0, 0, 0);
            // The artwork's settings minus and plus buttons on either side of the step.
            auto* down = new ArtworkButton(ArtworkKind::settingsPlus, box);
            down->values.isMinus = true;
            down->setFixedSize(20, 20);
            down->setObjectName(QStringLiteral("volumeStepsDecreaseButton"));
            down->setAccessibleName(audioText("AudioSettingsVolumeStepOption") + QStringLiteral(" \u2212"));
            c.valueText = m_label(box, {}, SettingsRole::label, name + QStringLiteral("Text"));
            auto* up = new ArtworkButton(ArtworkKind::settingsPlus, box);
            up->setFixedSize(20, 20);
            up->setObjectName(QStringLiteral("volumeStepsIncreaseButton"));
            up->setAccessibleName(audioText("AudioSettingsVolumeStepOption") + QStringLiteral(" +"));
            line->addWidget(down);
            line->addWidget(c.valueText);
            line->addWidget(up);
            QObject::connect(down, &QAbstractButton::clicked, down, [this] { m_step(false); });
            QObject::connect(up, &QAbstractButton::clicked, up, [this] { m_step(true); });
            c.widget = box;
            break;
        }
        case AudioRowKind::button: {
            auto* button =
                new PushButton(row.titleKey.empty() ? QString() : audioText(row.titleKey), ButtonType::momentaryPush, parent);
            m_roles.emplace_back(button, SettingsRole::button);
            QObject::connect(button, &QAbstractButton::clicked, button, [this, n] { m_apply(n, 1); });
            c.widget = button;
            break;
        }
        }
        c.widget->setObjectName(name);
        if (!c.title) c.widget->setAccessibleName(name);
        const int column = c.title ? 1 : 0;
        stage.grid->addWidget(c.widget, line, column, 1, c.title ? 1 : 2);
        if (c.field) stage.grid->addWidget(c.field, line, 2);
        if (c.valueText && row.kind != AudioRowKind::stepper) stage.grid->addWidget(c.valueText, line, 2);
        if (row.control == "audioBufferSlider") {
            // A page of the buffer's slider is 256 MB; the time the buffer plays shows under it.
            static_cast<QSlider*>(c.widget)->setPageStep(256);
            m_bufferTime = m_label(parent, {}, SettingsRole::subtitle, QStringLiteral("audioBufferTimeLabel"));
            stage.grid->addWidget(m_bufferTime, line + 1, 1, 1, 2);
        }
    }
}

Control* AudioSettingsPage::m_control(std::string_view name)
{
    for (auto& c : m_controls)
        if (c.row->control == name) return &c;
    return nullptr;
}

// ---- Signal path and device section ----
void AudioSettingsPage::m_stageLook(Stage stage, bool on, bool signal, const std::string& state, const std::string& signalText)
{
    auto& s = m_stages[int(stage)];
    const bool dim = !on || (m_locked && !signal);
    setTextColour(s.title, dim ? Theme::Colour::tertiaryText : Theme::Colour::text);
    setTextColour(s.state, dim ? Theme::Colour::tertiaryText : Theme::Colour::secondaryText);
    s.state->setText(audioQs(state));
    const bool active = on && signal;
    s.triangle->values.isInactive = !active;
    s.triangle->setProperty("inactive", !active);
    s.triangle->update();
    setTextColour(s.signal, active ? Theme::Colour::text : Theme::Colour::tertiaryText);
    s.signal->setText(audioQs(signalText));
}

}  // namespace Corvelane::Ui::AudioSettingsPages
