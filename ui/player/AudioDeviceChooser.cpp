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
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace Corvelane::Ui {

namespace {

QString chooserText(const char* key)
{
    return QString::fromStdString(Util::localizedString(key));
}

// The keys of the chooser's rows, handed to the chooser.
class RowKeys final : public QObject {
public:
    explicit RowKeys(std::function<bool(QObject*, QEvent*)> keys) : m_keys(std::move(keys)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override { return m_keys(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_keys;
};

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
        // From the keyboard, as a choice's list opens: on the device in use.
        m_window->showBeside(button, below, true, m_currentRow());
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
        // The control with the keyboard is made again too: its namesake has it afterwards.
        QWidget* focused = QApplication::focusWidget();
        const QString keyboardOn = focused && m_window->isAncestorOf(focused) ? focused->objectName() : QString();
        // The rows are made again: nothing of the old ones is read after this.
        while (QLayoutItem* item = m_column->takeAt(0)) {
            // Later: the click that refills may be a row's own. Unnamed and hidden until then.
            if (QWidget* widget = item->widget()) {
                widget->setObjectName(QString());
                for (QWidget* inside : widget->findChildren<QWidget*>()) inside->setObjectName(QString());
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
            auto* none = new QLabel(chooserText(m_model.localStillLooked ? "AudioDeviceChooserLookingForDevices"
                                                                         : "AudioDeviceChooserNoLocalDevice"),
                                    m_window);
            none->setObjectName(QStringLiteral("noLocalDeviceLabel"));
            QPalette palette = none->palette();
            palette.setColor(QPalette::WindowText, current);
            none->setPalette(palette);
            m_column->addWidget(none);
        }
        // The devices of each part are a list to a reader, its rows the items.
        QVBoxLayout* list = nullptr;
        const auto startList = [this, &list](const QString& name) {
            auto* holder = new QWidget(m_window);
            holder->setAccessibleName(name);
            exposeAccessibleWidgetList(*holder);
            list = new QVBoxLayout(holder);
            list->setContentsMargins(0, 0, 0, 0);
            list->setSpacing(m_column->spacing());
            m_column->addWidget(holder);
        };
        for (const auto& row : menu.rows)
            if (row.on && !row.selecting) m_sayOnButtons(row.title);
        for (const auto& row : menu.rows) {
            if (row.network && !networkHead) {
                networkHead = true;
                m_networkHeading(menu);
                list = nullptr;
            }
            if (!list) startList(chooserText(row.network ? "AudioSettingsNetworkSection" : "SettingsAudioOutputDeviceTitle"));
            // An item of the list to choose from, named by the device alone, the one in use
            // selected (made so before its text is set, which makes the toolkit's own
            // interface); Return picks it as a click does, the arrows go on to the next.
            auto* button = new QPushButton(list->parentWidget());
            exposeAccessibleButton(*button, AccessibleButtonRole::listItem);
            button->setText(QString::fromStdString(row.title) + (row.selecting ? QStringLiteral("  …") : QString()));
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
            button->setAutoDefault(true);
            button->installEventFilter(&m_rowKeys);
            QObject::connect(button, &QPushButton::clicked, button,
                             [this, device = row.device, network = row.network, index = row.index] {
                                 m_pick(device, network, index, std::exchange(m_keyed, false));
                             });
            list->addWidget(button);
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
        if (!keyboardOn.isEmpty())
            if (auto* again = m_window->findChild<QWidget*>(keyboardOn); again && again->isEnabled())
                again->setFocus(Qt::OtherFocusReason);
    }

    // The row of the device in use, else the first row; null without rows.
    QWidget* m_currentRow() const
    {
        if (!m_window) return nullptr;
        QAbstractButton* first = nullptr;
        for (auto* row : m_rows()) {
            if (row->isChecked() && row->isEnabled()) return row;
            if (!first && row->isEnabled()) first = row;
        }
        return first;
    }

    std::vector<QAbstractButton*> m_rows() const
    {
        // The rows being let go are nameless.
        std::vector<QAbstractButton*> rows;
        while (auto* row = m_window->findChild<QAbstractButton*>(QStringLiteral("audioDeviceRow%1").arg(rows.size())))
            rows.push_back(row);
        return rows;
    }

    // Down and Up on a row go on to the next and the previous row, as in a list: they stop at
    // either end.
    bool m_rowKey(QObject* watched, QEvent* event)
    {
        if (event->type() == QEvent::MouseButtonPress) m_keyed = false;
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The click that follows is the keyboard's.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) m_keyed = true;
        if (key->modifiers() != Qt::NoModifier || (key->key() != Qt::Key_Down && key->key() != Qt::Key_Up)) return false;
        const auto rows = m_rows();
        const auto at = std::find(rows.begin(), rows.end(), watched);
        if (at == rows.end()) return false;
        const bool down = key->key() == Qt::Key_Down;
        for (auto next = at; down ? ++next != rows.end() : next != rows.begin();) {
            if (!down) --next;
            if ((*next)->isEnabled()) {
                (*next)->setFocus(down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                break;
            }
        }
        return true;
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

    // The row's device is a copy: the refill below makes the rows again. Picked from the
    // keyboard, the chooser closes once the pick is taken, as a choice's list does, and its
    // button has the keyboard again.
    void m_pick(Audio::SelectableDevice picked, bool network, std::size_t index, bool fromKeyboard)
    {
        if (m_links.playing()) return;
        const auto& current = network ? m_model.selectedNetworkIndex : m_model.selectedLocalIndex;
        const auto& list = network ? m_model.networkDevices : m_model.localDevices;
        if (current && *current < list.size() && list[*current].uid == picked.uid &&
            (!network || list[*current].consolidatedModelId == picked.consolidatedModelId)) {
            if (fromKeyboard && m_window) return m_window->closeWindow(true);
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
            return;
        }
        m_sayOnButtons(picked.name);
        if (fromKeyboard && m_window) m_window->closeWindow(true);
    }

    // The buttons that open the chooser say the device taken, after their own names: a
    // reader back on one hears what it now plays on.
    void m_sayOnButtons(const std::string& device)
    {
        for (const bool fromSettings : {false, true})
            if (QWidget* button = m_links.button(fromSettings); button && button->objectName() == QLatin1String("dacSelectionButton"))
                button->setAccessibleDescription(QString::fromStdString(device));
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
    // The row's click came from its keys, not the pointer.
    bool m_keyed = false;
    RowKeys m_rowKeys{[this](QObject* watched, QEvent* event) { return m_rowKey(watched, event); }};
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
