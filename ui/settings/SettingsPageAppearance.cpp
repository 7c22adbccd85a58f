// SPDX-License-Identifier: GPL-3.0-or-later
// The settings page's appearance and account tabs: their sections built and filled.
#include "ui/settings/SettingsPage.h"
#include "ui/settings/SettingsPageParts.h"

namespace Corvelane::Ui::SettingsPages {

// Builds the widgets of two settings tabs and copies presenter state into them. The two build
// methods create the widgets and keep in members those that change later; the fill methods write
// through these pointers without a null test, so a tab has to be built before it is filled.
// Gestures travel the other way: a handler asks m_general() or m_account() for the presenter at
// the moment of the click, and sends nothing when there is none. Refilling must not look like a
// gesture, so the fills block the signals of popups and check boxes, while the radio buttons
// answer only to clicks.
void SettingsPage::m_buildAppearancePage()
{
    // Pages are picked by position, 3 here and 4 in m_buildAccountPage, so a change in the order
    // of m_pages has to be followed in both places.
    auto& page = m_pages[3];
    m_head(page, "SettingsAppearancePageTitle", nullptr);
    page.column->addWidget(m_text(page.body, tr("SettingsAppearanceThemeTitle"), SettingsRole::title));
    // Each choice is a picture (the theme's swatch, the text size's ring) and its radio text;
    // the pair is exclusive within its own row, not with the other pair.
    const auto choicePair = [this, &page](Button* firstPicture, const char* first, const char* firstName,
                                          Button* secondPicture, const char* second, const char* secondName,
                                          std::function<void(bool)> set) {
        auto* row = new QHBoxLayout;
        auto* a = m_styled(new QRadioButton(tr(first), page.body), SettingsRole::button, firstName);
        auto* b = m_styled(new QRadioButton(tr(second), page.body), SettingsRole::button, secondName);
        // Qt groups auto-exclusive radio buttons by parent, and both pairs have page.body as
        // parent: left on, choosing the large font would uncheck the dark theme. With it off, a
        // click on the checked button unchecks it, and choose() has to check it again.
        a->setAutoExclusive(false);
        b->setAutoExclusive(false);
        // The texts and the pictures beside them are one choice of two, and read as such
        // (a radio button that is not exclusive by itself would read as a check box).
        for (QAbstractButton* choice : {static_cast<QAbstractButton*>(a), static_cast<QAbstractButton*>(b),
                                        static_cast<QAbstractButton*>(firstPicture),
                                        static_cast<QAbstractButton*>(secondPicture)})
            exposeAccessibleButton(*choice, AccessibleButtonRole::radioButton);
        // A picture that arrives with a name keeps it, as the theme swatches do; one without takes
        // the text of its radio button, so that it is never nameless to a screen reader.
        if (firstPicture->accessibleName().isEmpty()) firstPicture->setAccessibleName(a->text());
        if (secondPicture->accessibleName().isEmpty()) secondPicture->setAccessibleName(b->text());
        // One stop per choice, its text: the picture beside it is the same choice again,
        // and Tab would meet each name twice.
        firstPicture->setFocusPolicy(Qt::NoFocus);
        secondPicture->setFocusPolicy(Qt::NoFocus);
        // Brings all four widgets of the pair into step, then reports the choice. For the second
        // choice firstOne is false: a is unchecked, b checked, the pictures get states 0 and 1,
        // and set(false) runs. The captures are copies because the handlers outlive this call; a
        // reference to the local pointers would dangle.
        const auto choose = [set, a, b, firstPicture, secondPicture](bool firstOne) {
            a->setChecked(firstOne);
            b->setChecked(!firstOne);
            firstPicture->setState(firstOne ? 1 : 0);
            secondPicture->setState(firstOne ? 0 : 1);
            set(firstOne);
        };
        // These listen to clicked, which setChecked() does not emit, so choose() can check both
        // radio buttons without starting itself again. The signal's checked argument is dropped,
        // as the button pressed already tells which choice is meant.
        QObject::connect(a, &QRadioButton::clicked, a, [choose] { choose(true); });
        QObject::connect(b, &QRadioButton::clicked, b, [choose] { choose(false); });
        QObject::connect(firstPicture, &QAbstractButton::clicked, firstPicture, [choose] { choose(true); });
        QObject::connect(secondPicture, &QAbstractButton::clicked, secondPicture, [choose] { choose(false); });
        for (QWidget* widget : {static_cast<QWidget*>(firstPicture), static_cast<QWidget*>(a),
                                static_cast<QWidget*>(secondPicture), static_cast<QWidget*>(b)})
            row->addWidget(widget);
        row->addStretch(1);
        page.column->addLayout(row);
        // Only the radio buttons are returned, in the order first, second; the caller holds the
        // pictures already.
        return std::pair{a, b};
    };
    // The swatches must exist and have their names before choicePair runs, since it reads the
    // names and connects the clicks.
    m_darkSwatch = new ThemeSelectImage(page.body);
    m_darkSwatch->setObjectName(QStringLiteral("darkThemeSwatch"));
    m_darkSwatch->setDark(true);
    m_darkSwatch->setAccessibleName(QStringLiteral("Dark Mode toggle button: Dark Mode"));
    m_lightSwatch = new ThemeSelectImage(page.body);
    m_lightSwatch->setObjectName(QStringLiteral("lightThemeSwatch"));
    m_lightSwatch->setDark(false);
    m_lightSwatch->setAccessibleName(QStringLiteral("Dark Mode toggle button: Light Mode"));
    // The order in std::tie has to match the order of the arguments: the first choice is dark, so
    // m_dark receives its button and the callback's true means dark mode on.
    std::tie(m_dark, m_light) =
        choicePair(m_darkSwatch, "SettingsAppearanceThemeDark", "darkThemeButton", m_lightSwatch,
                   "SettingsAppearanceThemeLight", "lightThemeButton", [this](bool dark) {
                       if (const auto general = m_general()) general->setDarkMode(dark, false);
                   });
    // Replaces, for screen readers, the name taken from the visible text, so that a radio button
    // and its swatch carry the same one. It has to wait until choicePair has made the buttons.
    m_dark->setAccessibleName(QStringLiteral("Dark Mode toggle button: Dark Mode"));
    m_light->setAccessibleName(QStringLiteral("Dark Mode toggle button: Light Mode"));
    // The names say the toggle first and the choice after it: each choice's description says in
    // words which appearance it gives the window.
    const QString darkChoice = QString::fromStdString(Util::localizedString("SettingsAppearanceThemeDarkChoice"));
    const QString lightChoice = QString::fromStdString(Util::localizedString("SettingsAppearanceThemeLightChoice"));
    for (QWidget* dark : {static_cast<QWidget*>(m_darkSwatch), static_cast<QWidget*>(m_dark)})
        dark->setAccessibleDescription(darkChoice);
    for (QWidget* light : {static_cast<QWidget*>(m_lightSwatch), static_cast<QWidget*>(m_light)})
        light->setAccessibleDescription(lightChoice);
    m_normalRing = new LargeFontSelectButton(page.body);
    m_normalRing->setObjectName(QStringLiteral("normalFontRing"));
    m_normalRing->setLarge(false);
    m_largeRing = new LargeFontSelectButton(page.body);
    m_largeRing->setObjectName(QStringLiteral("largeFontRing"));
    m_largeRing->setLarge(true);
    // Here the first choice is the normal size, so the flag is turned round for the presenter: a
    // click on the large ring gives normal = false and calls setLargeFont(true, false).
    std::tie(m_normalFont, m_largeFont) =
        choicePair(m_normalRing, "SettingsAppearanceNormalFont", "normalFontButton", m_largeRing,
                   "SettingsAppearanceLargeFont", "largeFontButton", [this](bool normal) {
                       if (const auto general = m_general()) general->setLargeFont(!normal, false);
                   });
    // A combo box uses -1 for no selection. The index >= 0 test comes before the cast, which would
    // turn -1 into 4294967295 with a 32-bit unsigned; the startup view popup below does the same.
    m_language = m_popup(page, "SettingsAppearanceThemeLang", "languageButton", [this](int index) {
        if (const auto general = m_general(); general && index >= 0) general->setLanguage(unsigned(index));
    });
    m_covers = m_check(page, "SettingsAppearanceTracksListShowCovers", "showCoversButton", [this](bool on) {
        if (const auto general = m_general()) general->setTrackListShowAlbumCovers(on, false);
    });

    // Calling an empty std::function throws, so the button is made only when there is something to
    // call. The test is made once, during the build: a function set afterwards would not bring the
    // button in.
    if (m_dialogs.startProductTour) {
        auto* tour = m_row(page, tr("SettingsAppearanceStartProductTour"));
        tour->addWidget(m_button(page.body, tr("SettingsAudioVolumeRGStart"), "appearanceProductTourButton",
                                 [this] { m_dialogs.startProductTour(); }));
    }

    page.column->addWidget(m_text(page.body, tr("SettingsAppearanceSourceListTitle"), SettingsRole::title));
    m_extended = m_check(page, "SettingsAppearanceSourceListLocalExtended", "localExtendedButton", [this](bool on) {
        if (const auto general = m_general()) general->setSourceListShowLocalExtended(on, false);
    });
    page.column->addWidget(m_text(page.body, tr("SettingsAppearanceSourceListDisplayOrder"), SettingsRole::label));
    m_sourceOrder = new SourceOrderTable(page.body);
    m_sourceOrder->setToolTip(QString::fromStdString(
        Util::localizedString("Tooltip_SortingEditor_SortingSection_Grab", true)));
    // The dragged rows and the drop row are positions in general->sourceOrder, from which
    // m_showSourceOrder filled the table one row per entry. Whatever changes that order must
    // refill the table too, or a drag would move other entries than those the user took hold of.
    m_sourceOrder->onDrop = [this](const std::vector<int>& rows, int row) {
        const auto general = m_general();
        if (!general) return;
        // The new order is worked out from the presenter's list, not from the table. When no order
        // comes back, the handler stops here: nothing is stored, and the table and its highlight
        // stay as they are.
        const auto order = Settings::reorderedSources(general->sourceOrder, rows, row);
        if (!order) return;
        general->setSourceListOrder(*order);
        // The table shows the stored order at once: a second drag that came before the page's
        // refill would otherwise move the row the old order had there.
        m_showSourceOrder(*general);
        // The highlight goes with the moved rows rather than staying on the places they left.
        m_sourceOrder->selectRows(Settings::landedSourceRows(order->size(), rows, row));
    };
    page.column->addWidget(m_sourceOrder);
    m_startupView = m_popup(page, "SettingsAppearanceSourceListStartupViewTitle", "startupViewButton", [this](int index) {
        if (const auto general = m_general(); general && index >= 0) general->setStartupView(unsigned(index), false);
    });

    page.column->addWidget(m_text(page.body, tr("SettingsAppearanceRemoteTitle"), SettingsRole::title));
    m_pairingCode = m_check(page, "SettingsAppearanceRemotePairingNeedsCodeTitle", "pairingCodeButton", [this](bool on) {
        if (const auto general = m_general()) general->setPairingCodeRequired(on, false);
    });
    auto* paired = new QHBoxLayout;
    // Made empty; m_fillAppearance writes the text and enables the button beside it. The stretch
    // of 1 gives the line the spare width and leaves the button at the end of the row.
    m_pairedLine = m_text(page.body, QString(), SettingsRole::label, "pairedRemotesLine");
    paired->addWidget(m_pairedLine, 1);
    m_forgetPaired = m_button(page.body, tr("SettingsAppearanceRemoteRemoveAllPaired"), "forgetPairedButton", [this] {
        if (const auto general = m_general()) general->removeAllPairedRemotes();
    });
    paired->addWidget(m_forgetPaired);
    page.column->addLayout(paired);

    page.column->addWidget(m_text(page.body, tr("SettingsMiscKeyCtrlTitle"), SettingsRole::title));
    // This handler only tells the presenter. The volume box below depends on this setting, but it
    // is m_fillAppearance that enables or disables it, so it follows at the next refill.
    m_mediaKeys = m_check(page, "SettingsMiscMediaKeys", "mediaKeysButton", [this](bool on) {
        if (const auto general = m_general()) general->setUseMediaKeys(on);
    });
    m_mediaVolume = m_check(page, "SettingsMiscMediaKeysVolCtrl", "mediaKeysVolumeButton", [this](bool on) {
        if (const auto general = m_general()) general->setUseMediaKeysForVolume(on, false);
    });

    page.column->addWidget(m_text(page.body, tr("SettingsAppearanceOthersTitle"), SettingsRole::title));
    m_appleRemote = m_check(page, "SettingsMiscAppleRemote", "appleRemoteButton", [this](bool on) {
        if (const auto general = m_general()) general->setUseAppleRemote(on, false);
        m_appleRemote->setAccessibleName(QStringLiteral("Enable to use Apple infrared Remote Control: ") +
                                         (on ? QStringLiteral("ON") : QStringLiteral("OFF")));
    });
    auto* reset = m_row(page, tr("SettingsAppearanceResetAllWarnings"));
    reset->addWidget(m_button(page.body, tr("SettingsAppearanceResetAllWarnings"), "resetWarningsButton", [this] {
        if (const auto general = m_general()) general->resetAllWarnings();
    }));
}

// Builds the account tab. The debug log button, the version line and the popup's entries start out
// without content, which m_fillAccount supplies, with or without an account presenter.
void SettingsPage::m_buildAccountPage()
{
    auto& page = m_pages[4];
    m_accountTitle = m_text(page.body, tr("SettingsMyAccountPage"), SettingsRole::title);
    page.column->addWidget(m_accountTitle);
    page.column->addWidget(m_text(page.body, tr("SettingsMyAccountHelpTitle"), SettingsRole::title));
    page.column->addWidget(m_text(page.body, tr("SettingsMyAccountHelpSubtitle"), SettingsRole::subtitle));
    auto* help = new QHBoxLayout;
    help->addWidget(m_button(page.body, tr("SettingsGeneralDebugInfoButton"), "debugInfoButton", [this] { m_showDebugInfo(); }));
    // One button both starts and stops the log. It asks for the opposite of the presenter's
    // current flag and keeps no state of its own: with debugLogActive true, a click calls
    // switchDebugLog(false). Its caption comes from m_fillAccount.
    m_debugLog = m_button(page.body, QString(), "debugLogButton", [this] {
        if (const auto account = m_account()) account->switchDebugLog(!account->debugLogActive);
    });
    help->addWidget(m_debugLog);
    // The path is put together during the click and copied into the task, which may still run
    // after this handler has returned. A failure to show the folder goes to the log as a warning
    // and is not shown to the user.
    help->addWidget(m_button(page.body, tr("SettingsMyAccountDebugLogShowFolder"), "logFolderButton", [] {
        // The bus call may wait for a file manager to start.
        const std::string log = Util::applicationSupportFolder() + "/corvelane_forge.log";
        Dispatch::runAsync([log] {
            if (!Platform::revealInFileManager(log)) logMessage("The log folder could not be shown", Util::LogWarning);
        });
    }));
    help->addStretch(1);
    page.column->addLayout(help);
    page.column->addWidget(m_text(page.body, tr("SettingsMyAccountUpdatesTitle"), SettingsRole::title));
    m_version = m_text(page.body, QString(), SettingsRole::label, "versionLine");
    page.column->addWidget(m_version);
    auto* updates = new QHBoxLayout;
    updates->addWidget(m_button(page.body, tr("SettingsyAccountUpdatesCheckButton"), "checkUpdatesButton", [this] {
        if (const auto account = m_account()) account->checkForUpdateWithPopups();
    }));
    // The credits button is drawn artwork; its title stays what a screen reader says.
    auto* credits = new CreditsButton(page.body);
    credits->setObjectName(QStringLiteral("creditsButton"));
    credits->setText(tr("SettingsGeneralAcknowledgments"));
    credits->setToolTip(credits->text());
    // The text is read again at each click, not held in memory between them. The handler ends
    // without a message when m_app() gives nothing or the text could not be had.
    QObject::connect(credits, &QAbstractButton::clicked, credits, [this] {
        if (!m_app()) return;
        // Without the shipped acknowledgements there is nothing to show.
        const auto text = Util::readSmallFile(Util::resourcesFolder() + "/CREDITS", 4 * 1024 * 1024);
        if (!text) return;
        m_runTextPopup(tr("SettingsGeneralAcknowledgments"), tr("SettingsGeneralAcknowledgments"), qs(*text), false);
    });
    updates->addWidget(credits);
    updates->addStretch(1);
    page.column->addLayout(updates);
    // The same guard against -1 as in the appearance popups, though the index is passed on as a
    // plain int.
    m_updateFrequency = m_popup(page, "SettingsMiscAppUpdatesFreq", "updatesFrequencyButton", [this](int index) {
        if (const auto account = m_account(); account && index >= 0) account->setAutomaticUpdateChecks(index, false);
    });
    // No switch to download updates: the program never downloads one, it says how this copy is
    // updated.
}

// Copies the presenter's state into the appearance tab. Without a presenter it returns at once and
// the widgets keep what they showed last, whereas m_fillAccount empties and disables its own.
void SettingsPage::m_fillAppearance()
{
    const auto general = m_general();
    if (!general) return;
    // Needs no signal blocker: the radio buttons are connected through clicked, which setChecked()
    // does not emit. The picture states, 1 for chosen and 0 for not, are the ones choose() sets on
    // a click.
    const auto setChoice = [](QRadioButton* on, Button* onPicture, QRadioButton* off, Button* offPicture) {
        on->setChecked(true);
        off->setChecked(false);
        onPicture->setState(1);
        offPicture->setState(0);
    };
    // The chosen pair comes first in the arguments. With darkMode false, m_light is checked and
    // its swatch gets 1, while m_dark is unchecked and its swatch gets 0.
    general->darkMode ? setChoice(m_dark, m_darkSwatch, m_light, m_lightSwatch)
                      : setChoice(m_light, m_lightSwatch, m_dark, m_darkSwatch);
    general->largeFont ? setChoice(m_largeFont, m_largeRing, m_normalFont, m_normalRing)
                       : setChoice(m_normalFont, m_normalRing, m_largeFont, m_largeRing);
    // Clearing and refilling a combo box moves its current index, to -1 and then to 0 with the
    // first name added; unblocked, that could reach the presenter as a choice by the user. An
    // index outside the list is ignored: with 3 names and selected = 7, the popup stays on the
    // first name.
    const auto fillPopup = [](QComboBox* popup, const std::vector<std::string>& names, int selected) {
        const QSignalBlocker quiet(popup);
        popup->clear();
        for (const auto& name : names) popup->addItem(qs(name));
        if (selected >= 0 && selected < popup->count()) popup->setCurrentIndex(selected);
    };
    fillPopup(m_language, general->languageNames, int(general->languageIndex));
    fillPopup(m_startupView, general->startupViewNames, general->startupViewIndex);
    // Blocked for the same reason: a value just read from the presenter must not be sent back to
    // it as a change.
    const auto setChecked = [](QAbstractButton* box, bool on) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    };
    setChecked(m_covers, general->trackListShowAlbumCovers);
    setChecked(m_extended, general->sourceListShowLocalExtended);
    setChecked(m_pairingCode, general->pairingCodeRequired);
    setChecked(m_mediaKeys, general->useMediaKeys);
    setChecked(m_appleRemote, general->useAppleRemote);
    setChecked(m_mediaVolume, general->useMediaKeysForVolumeControl);
    // The volume keys are an extension of the media keys, so the box can be used only while those
    // are on. Its tick is set in either case, and a disabled box still shows the stored value.
    m_mediaVolume->setEnabled(general->useMediaKeys);
    // The same method serves the drop handler, so a refill and a drag leave the table in the same
    // form.
    m_showSourceOrder(*general);
    m_pairedLine->setText(qs(general->pairedRemotesText()));
    // With no paired remote there is nothing to forget, and the button is disabled.
    m_forgetPaired->setEnabled(general->pairedRemoteCount() > 0);
}

// Gives the table the labels alone, in stored order: row i is general.sourceOrder[i]. No entry may
// be skipped or sorted here, because the drop handler uses row numbers as positions in that list.
void SettingsPage::m_showSourceOrder(const GeneralSettingsPresenter& general)
{
    std::vector<std::string> sources;
    for (const auto& entry : general.sourceOrder) sources.push_back(entry.label);
    m_sourceOrder->setSources(sources);
}

// Fills the account tab, and also has to work without a presenter: the version line and the popup
// are then emptied, and the log button and the popup disabled, so that nothing stays from an
// account shown before.
void SettingsPage::m_fillAccount()
{
    const auto account = m_account();
    m_debugLog->setEnabled(bool(account));
    // The conditional takes the whole of account && debugLogActive as its test, so a missing
    // account gives the start caption and is never dereferenced.
    m_debugLog->setText(tr(account && account->debugLogActive ? "SettingsMyAccountDebugLogStop"
                                                               : "SettingsMyAccountDebugLogStart"));
    m_version->setText(account ? qs(account->versionText) : QString());
    {
        // Keeps the clearing and refilling from calling setAutomaticUpdateChecks with an index the
        // user did not choose. The inner block ends the silence as soon as the popup is filled.
        const QSignalBlocker quiet(m_updateFrequency);
        m_updateFrequency->clear();
        if (account)
            for (const auto& name : account->updateFrequencyNames) m_updateFrequency->addItem(qs(name));
        // The count is that of the names just added, so an index beyond them leaves the popup on
        // its first entry.
        if (account && account->updateFrequencyIndex >= 0 && account->updateFrequencyIndex < m_updateFrequency->count())
            m_updateFrequency->setCurrentIndex(account->updateFrequencyIndex);
    }
    m_updateFrequency->setEnabled(bool(account));
}

}  // namespace Corvelane::Ui::SettingsPages
