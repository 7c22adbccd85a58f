// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/player/AudioDeviceChooser.h"

#include "controller/app/PresenterPorts.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/settings/AudioDeviceMenu.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/AlertButton.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/player/AnchoredWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace Corvelane::Ui {

namespace {

QString chooserText(const char* key)
{
    return QString::fromStdString(Util::localizedString(key));
}

class AudioDeviceChooser final : public Controller::AudioDeviceSelectionModel,
                                 public std::enable_shared_from_this<AudioDeviceChooser> {
public:
    explicit AudioDeviceChooser(AudioDeviceChooserLinks links) : m_links(std::move(links)) {}
    ~AudioDeviceChooser() override
    {
        // Let go already: nobody is to be told.
        if (m_window) {
            m_window->onClosed = [] {};
            m_window->closeWindow();
        }
    }

    // ---- Controller::AudioDeviceSelectionModel ----
    void loadWindow() override
    {
        if (m_window) return;
        m_window = new AnchoredWindow;
        m_window->setObjectName(QStringLiteral("audioDeviceChooser"));
        m_window->setWindowTitle(chooserText("SettingsAudioOutputDeviceTitle"));
        m_window->setMinimumWidth(300);
        // The controller's reference goes then; the chooser may end with it.
        m_window->onClosed = m_links.closed;
        m_column = new QVBoxLayout(m_window);
    }
    void refreshDeviceList() override
    {
        m_model.refreshDeviceList(m_links.sources ? m_links.sources() : Audio::AudioDeviceSelectionModel::Sources{});
    }
    void buildDeviceMenu() override { m_fill(); }
    bool fromSettingsPage() const override { return m_model.hideSettingsButtons; }
    void setFromSettingsPage(bool fromSettingsPage) override { m_model.hideSettingsButtons = fromSettingsPage; }
    void beginForButton() override
    {
        const bool below = fromSettingsPage();
        QWidget* button = m_links.button(below);
        if (!m_window || !button) {
            m_close();
            return;
        }
        m_fill();
        m_window->showBeside(button, below, true);
        m_window->logPlaces("Audio device chooser:");
    }
    bool isWindowOpen() const override { return m_window && m_window->isVisible(); }
    void showPlaybackLock(bool, const std::string&) override { m_fill(); }

private:
    void m_close()
    {
        if (m_window)
            m_window->closeWindow();
        else
            m_links.closed();
    }

    void m_fill()
    {
        if (!m_window || m_window->closing()) return;
        const bool large = Theme::largeFontEnabled();
        m_interfaces = m_links.interfaces();
        const auto menu = Settings::buildAudioDeviceMenu(m_model, m_links.playing(), m_interfaces,
                                                         Util::UserDefaults::getString("UPnpNetworkInterface"), large);
        // The rows are made again: nothing of the old ones is read after this.
        while (QLayoutItem* item = m_column->takeAt(0)) {
            // Later: the click that refills may be a row's own. Unnamed and hidden until then.
            if (QWidget* widget = item->widget()) {
                widget->setObjectName(QString());
                widget->hide();
                widget->deleteLater();
            }
            delete item;
        }
        const QColor current = qColor(Theme::Colour::text);
        const QColor other = qColor(Theme::Colour::secondaryText);
        int shown = 0;
        bool networkHead = false;
        // Without any sound device the list would hold the network players alone, and Play
        // nothing to play on here: the list says so first.
        if (m_model.localDevices.empty()) {
            auto* none = new QLabel(chooserText("AudioDeviceChooserNoLocalDevice"), m_window);
            none->setObjectName(QStringLiteral("noLocalDeviceLabel"));
            QPalette palette = none->palette();
            palette.setColor(QPalette::WindowText, current);
            none->setPalette(palette);
            m_column->addWidget(none);
        }
        for (const auto& row : menu.rows) {
            if (row.network && !networkHead) {
                networkHead = true;
                m_networkHeading(menu);
            }
            auto* button = new QPushButton(QString::fromStdString(row.title) + (row.selecting ? QStringLiteral("  …") : QString()),
                                           m_window);
            button->setObjectName(QStringLiteral("audioDeviceRow%1").arg(shown++));
            button->setCheckable(true);
            button->setChecked(row.on);
            button->setEnabled(row.enabled);
            button->setFlat(true);
            button->setStyleSheet(QStringLiteral("text-align:left; padding:4px;"));
            QFont font = button->font();
            font.setPointSizeF(row.fontSize);
            button->setFont(font);
            QPalette palette = button->palette();
            palette.setColor(QPalette::ButtonText, row.highlighted ? current : other);
            button->setPalette(palette);
            button->setAccessibleName(QString::fromStdString(row.title));
            QObject::connect(button, &QPushButton::clicked, button,
                             [this, device = row.device, network = row.network, index = row.index] {
                                 m_pick(device, network, index);
                             });
            m_column->addWidget(button);
        }
        if (!networkHead && (!menu.networkLabelHidden || !menu.alertHidden)) m_networkHeading(menu);
        if (!menu.warningText.empty()) {
            auto* warning = new QLabel(QString::fromStdString(menu.warningText), m_window);
            warning->setObjectName(QStringLiteral("playingWarningLabel"));
            QPalette palette = warning->palette();
            palette.setColor(QPalette::WindowText, qColor(Theme::Colour::highlightedText));
            warning->setPalette(palette);
            m_column->addWidget(warning);
        }
        if (!menu.settingsButtonsHidden) {
            auto* settings = new QPushButton(chooserText("AudioSettingsChangeSettings"), m_window);
            settings->setObjectName(QStringLiteral("settingsOpenButton"));
            settings->setFlat(true);
            QObject::connect(settings, &QPushButton::clicked, settings, [this] {
                const auto open = m_links.openSettings;
                m_close();
                open();
            });
            m_column->addWidget(settings);
        }
        m_window->fitToContent();
    }

    void m_networkHeading(const Settings::AudioDeviceMenuState& menu)
    {
        if (!menu.separatorHidden) {
            auto* line = new QFrame(m_window);
            line->setFrameShape(QFrame::HLine);
            // The network heading below it says where the devices of the network begin.
            exposeAccessibleLayout(*line);
            m_column->addWidget(line);
        }
        if (!menu.networkLabelHidden) {
            auto* label = new QLabel(chooserText("AudioSettingsNetworkSection"), m_window);
            label->setObjectName(QStringLiteral("networkLabel"));
            m_column->addWidget(label);
        }
        if (!menu.interfacesButtonHidden) {
            auto* popup = new QComboBox(m_window);
            popup->setObjectName(QStringLiteral("networkInterfacesButton"));
            popup->setAccessibleName(chooserText("SettingsAudioSelectNetworkTitle"));
            for (const auto& item : menu.interfaceItems) popup->addItem(QString::fromStdString(item));
            popup->setCurrentIndex(menu.selectedInterface);
            QObject::connect(popup, &QComboBox::activated, popup, [this](int index) { m_chooseInterface(index); });
            m_column->addWidget(popup);
        }
        auto* rescan = new QPushButton(chooserText("SettingsAudioUpnpRescan"), m_window);
        rescan->setObjectName(QStringLiteral("rescanUpnpButton"));
        rescan->setEnabled(!m_links.playing());
        QObject::connect(rescan, &QPushButton::clicked, rescan, [this] { m_links.rescan(); });
        m_column->addWidget(rescan);
        if (!menu.alertHidden) {
            // Said in the list itself, not only behind the button: the renderers are missing
            // because the search never started. The alert button beside the words gives the
            // reason.
            auto* line = new QWidget(m_window);
            auto* row = new QHBoxLayout(line);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(6);
            auto* alert = new AlertButton(chooserText("UpnpInitErrorTitle"), line);
            alert->setObjectName(QStringLiteral("networkErrorButton"));
            auto* words = new QLabel(chooserText("UpnpInitErrorTitle"), line);
            words->setObjectName(QStringLiteral("networkErrorLabel"));
            words->setWordWrap(true);
            row->addWidget(alert, 0, Qt::AlignVCenter);
            row->addWidget(words, 1);
            QObject::connect(alert, &QAbstractButton::clicked, alert, [this] {
                // Copied before the chooser closes: closing may end it.
                const std::string error = m_model.networkError;
                const auto show = m_links.showError;
                m_close();
                show(Util::localizedString("UpnpInitErrorTitle"), error);
            });
            m_column->addWidget(line);
        }
    }

    // The row's device is a copy: the refill below makes the rows again.
    void m_pick(Audio::SelectableDevice picked, bool network, std::size_t index)
    {
        if (m_links.playing()) return;
        const auto& current = network ? m_model.selectedNetworkIndex : m_model.selectedLocalIndex;
        const auto& list = network ? m_model.networkDevices : m_model.localDevices;
        if (current && *current < list.size() && list[*current].uid == picked.uid &&
            (!network || list[*current].consolidatedModelId == picked.consolidatedModelId)) {
            m_fill();
            return;
        }
        (network ? m_model.pendingNetworkIndex : m_model.pendingLocalIndex) = index;
        m_fill();
        if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
            logMessage("Output device picked in the chooser: " + picked.name, Util::LogDebug);
        const std::weak_ptr<AudioDeviceChooser> weak = weak_from_this();
        const bool chosen = m_links.choose(picked, [weak] {
            if (const auto self = weak.lock()) {
                self->refreshDeviceList();
                self->m_fill();
            }
        });
        if (!chosen) {
            // The device stays as it was, and the user hears why.
            (network ? m_model.pendingNetworkIndex : m_model.pendingLocalIndex).reset();
            m_fill();
            m_links.showError(Util::localizedString("AudioDeviceErrorTitle"),
                              Util::localizedString("SettingsAudioDisabledOnPlayback"));
        }
    }

    void m_chooseInterface(int index)
    {
        if (index < 0 || std::size_t(index) >= m_interfaces.size()) return;
        m_links.chooseInterface(m_interfaces[std::size_t(index)].id);
        refreshDeviceList();
        m_fill();
    }

    AudioDeviceChooserLinks m_links;
    Audio::AudioDeviceSelectionModel m_model;
    std::vector<Remote::NetworkInterface> m_interfaces;
    QPointer<AnchoredWindow> m_window;
    QVBoxLayout* m_column = nullptr;
};

}  // namespace

QWidget* findShownWidget(const char* objectName)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QWidget* widget : top->findChildren<QWidget*>(QString::fromLatin1(objectName)))
            if (widget->isVisible()) return widget;
    return nullptr;
}

std::shared_ptr<Controller::AudioDeviceSelectionModel> makeAudioDeviceChooser(AudioDeviceChooserLinks links)
{
    return std::make_shared<AudioDeviceChooser>(std::move(links));
}

}  // namespace Corvelane::Ui
