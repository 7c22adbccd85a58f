// SPDX-License-Identifier: GPL-3.0-or-later
// The settings page's streaming tab: the services' blocks built and filled, their choices, the
// services and the scrobbling switched on and off, the online service's settings.
#include "ui/settings/SettingsPage.h"
#include "ui/settings/SettingsPageParts.h"

namespace Corvelane::Ui::SettingsPages {

// Builds the streaming page's widgets and keeps them in step with the presenter's snapshot. The
// build leaves an empty box for the service blocks; the refill creates them there when the list of
// services differs from the one shown before, then writes names, states and choices into them. It
// also records which accounts are signed in, and the toggles read those records to choose between
// connecting and disconnecting. The online service's fields go the other way, into the stored
// settings, when the user applies them. The build has to run before a refill, which writes through
// the widget pointers set here.
void SettingsPage::m_buildStreamingPage()
{
    auto& page = m_pages[2];
    page.column->addWidget(m_text(page.body, tr("SettingsStreamingPageTitle"), SettingsRole::title));
    auto* line = m_line(page);
    page.column->addWidget(line);
    // Kept as a member because the blocks come later, from m_fillStreaming. Adding the empty
    // layout now fixes their place between the separator and the Last.fm heading.
    m_blocksBox = new QVBoxLayout;
    page.column->addLayout(m_blocksBox);
    auto* lastfmHead = new QHBoxLayout;
    m_lastfmLogo = new QLabel(page.body);
    m_lastfmLogo->setObjectName(QStringLiteral("lastfmLogo"));
    m_lastfmLogo->setFixedSize(59, 20);
    m_lastfmLogo->setAccessibleName(QStringLiteral("Last.fm"));
    lastfmHead->addWidget(m_lastfmLogo);
    lastfmHead->addWidget(m_text(page.body, tr("SettingsStreamingLastfmTitle"), SettingsRole::title), 1);
    page.column->addLayout(lastfmHead);
    page.column->addWidget(m_text(page.body, tr("SettingsStreamingLastfmSubtitle"), SettingsRole::subtitle));
    auto* row = new QHBoxLayout;
    // Left without text here: m_fillStreaming writes this line and the button's caption, as both
    // depend on the account's state.
    m_lastfmState = m_text(page.body, QString(), SettingsRole::label, "lastfmState");
    row->addWidget(m_lastfmState, 1);
    m_lastfmButton = m_button(page.body, QString(), "lastfmButton", [this] { m_toggleLastfm(); });
    row->addWidget(m_lastfmButton);
    page.column->addLayout(row);

    // The account service every service signs in through, and whom its requests trust.
    page.column->addWidget(m_text(page.body, tr("SettingsOnlineServiceTitle"), SettingsRole::title));
    page.column->addWidget(m_text(page.body, tr("SettingsOnlineServiceSubtitle"), SettingsRole::subtitle));
    // One entry describes a whole field: the key of its label, the setting it edits and its object
    // name. The loop below, the apply step and the refill all work from these entries, so a
    // further field needs only another line here.
    const struct {
        const char* label;
        const char* setting;
        const char* name;
    } fields[] = {
        {"SettingsOnlineServiceUrl", Net::kOnlineServiceUrlSetting, "onlineServiceUrlField"},
        {"SettingsOnlineServiceCertificates", Net::kTrustedCertificateSetting, "trustedCertificateField"},
        {"SettingsOnlineServiceTidalImages", Controller::kTidalImageHostSetting, "tidalImageHostField"},
    };
    for (const auto& field : fields) {
        auto* edit = m_styled(new QLineEdit(page.body), SettingsRole::popup, field.name);
        edit->setMinimumWidth(360);
        edit->setAccessibleName(tr(field.label));
        m_row(page, tr(field.label))->addWidget(edit);
        m_onlineFields.push_back({edit, field.setting});
    }
    // An empty label keeps the button's row in line with the fields above, and the stretch pushes
    // the button to the right.
    auto* apply = m_row(page, QString());
    apply->addStretch(1);
    apply->addWidget(m_button(page.body, tr("SettingsOnlineServiceApply"), "onlineServiceApplyButton",
                              [this] { m_applyOnlineService(); }));
}

// Stores every field first and tells the app once at the end, so the app finds the new values
// together and not a mix of old and new.
void SettingsPage::m_applyOnlineService()
{
    auto* app = m_app();
    // Without the app nothing is stored, and the fields stay marked as modified, so a refill does
    // not overwrite what was typed.
    if (!app) return;
    // An emptied field is stored empty: the part that needs it goes offline, as at start.
    for (auto& [edit, setting] : m_onlineFields) {
        // Blanks around a pasted value are dropped: "  host " is stored as "host". The field
        // itself shows the trimmed text from the next refill on.
        Util::UserDefaults::setString(setting, edit->text().trimmed().toStdString());
        // The text now equals an applied value and no longer counts as typing. Left marked, the
        // field would be passed over by each later refill.
        edit->setModified(false);
    }
    app->applyOnlineServiceSettingsChange();
}

// Works in two steps: the blocks are rebuilt if the list of services changed, then every block and
// the Last.fm row are written from the same snapshot. Without a presenter or a snapshot the list
// is empty, so the blocks go away and Last.fm reads as not connected.
void SettingsPage::m_fillStreaming()
{
    const auto streaming = m_streaming();
    const auto snapshot = streaming ? streaming->snapshot() : nullptr;
    // Kept in the snapshot's order, which is also the order of m_blocks: the fill loop below pairs
    // the two by index.
    std::vector<Streaming::Service> services;
    if (snapshot)
        for (const auto& state : snapshot->services) services.push_back(state.service);
    // The blocks stay while the services do: what is open in one survives a refill.
    if (services != m_blockServices) {
        // Deleting the box deletes the labels and controls inside it, and their connections. The
        // blocks hold plain pointers to them, so the list is cleared straight after.
        for (auto& block : m_blocks) delete block.box;
        m_blocks.clear();
        auto& page = m_pages[2];
        for (const auto service : services) {
            Block block;
            block.box = new QWidget(page.body);
            block.box->setObjectName(QStringLiteral("streamingBlock"));
            // The service's enum value ends the object names: a value of 1 gives "signInButton1".
            // m_toggleService finds a block by this ending, so the two must change together.
            const QString number = QString::number(int(service));
            auto* column = new QVBoxLayout(block.box);
            auto* layout = new QHBoxLayout;
            column->addLayout(layout);
            block.logo = new QLabel(block.box);
            block.logo->setObjectName(QStringLiteral("serviceLogo") + number);
            block.logo->setFixedSize(20, 20);
            block.service = std::int32_t(service);
            block.name = m_styled(new QLabel(block.box), SettingsRole::title);
            block.state = m_styled(new QLabel(block.box), SettingsRole::label);
            block.state->setWordWrap(true);
            block.button = m_styled(new PushButton(QString(), ButtonType::momentaryPush, block.box), SettingsRole::button);
            block.button->setObjectName(QStringLiteral("signInButton") + number);
            // Captures the service by value and not the block, which is a local that is copied
            // into m_blocks later.
            QObject::connect(block.button, &QAbstractButton::clicked, block.button, [this, service] { m_toggleService(service); });
            layout->addWidget(block.logo);
            layout->addWidget(block.name);
            layout->addWidget(block.state, 1);
            layout->addWidget(block.button);
            // The rows of a signed-in service; only the user's own gestures reach the presenter,
            // so a refill that sets them writes nothing.
            const auto row = [&](QWidget* label, QWidget* control) {
                // A widget of its own for each line lets m_fillBlockChoices hide label and control
                // together. Both are made without a parent and get one here, so they are deleted
                // with the block's box.
                auto* line = new QWidget(block.box);
                auto* lineLayout = new QHBoxLayout(line);
                lineLayout->setContentsMargins(0, 0, 0, 0);
                label->setParent(line);
                control->setParent(line);
                lineLayout->addWidget(label, 1);
                lineLayout->addWidget(control);
                column->addWidget(line);
                return line;
            };
            block.qualityLabel = m_styled(new QLabel(tr("SettingsStrmQualLabel")), SettingsRole::label);
            block.quality = m_popupButton(nullptr, tr("SettingsStrmQualLabel"), nullptr);
            block.quality->setObjectName(QStringLiteral("qualityPopup") + number);
            block.qualityRow = row(block.qualityLabel, block.quality);
            // The activated signal comes from a user's choice alone; currentIndexChanged would
            // also fire when the refill selects an entry. The presenter is fetched at the time of
            // the choice, and without one the choice is dropped.
            QObject::connect(block.quality, &QComboBox::activated, block.quality, [this, service](int index) {
                if (const auto streaming = m_streaming()) streaming->setQuality(service, index, false);
            });
            block.autoplayLabel = m_styled(new QLabel(tr("SettingsStreamingAutoplay")), SettingsRole::label);
            block.autoplay = m_checkButton(nullptr, tr("SettingsStreamingAutoplay"), nullptr);
            block.autoplay->setObjectName(QStringLiteral("autoplayCheck") + number);
            block.autoplayRow = row(block.autoplayLabel, block.autoplay);
            // The clicked signal is not sent by setChecked, where toggled would be, so filling the
            // box does not write the setting back.
            QObject::connect(block.autoplay, &QAbstractButton::clicked, block.autoplay, [this, service](bool on) {
                if (const auto streaming = m_streaming()) streaming->setAutoplay(service, on, false);
            });
            block.editorialLabel = m_styled(new QLabel, SettingsRole::label);
            block.editorial = m_checkButton(nullptr, QString(), nullptr);
            block.editorial->setObjectName(QStringLiteral("editorialCheck") + number);
            block.editorialRow = row(block.editorialLabel, block.editorial);
            QObject::connect(block.editorial, &QAbstractButton::clicked, block.editorial, [this, service](bool on) {
                // One service always stays the reference: turning it off is no choice.
                if (!on) return;
                if (const auto streaming = m_streaming()) streaming->setReferenceService(service);
            });
            m_blocksBox->addWidget(block.box);
            m_blocks.push_back(block);
        }
        // Remembered so that the next refill with the same services in the same order skips the
        // rebuild.
        m_blockServices = services;
        // Called once the new blocks are in m_blocks: their logos have a size but no picture so
        // far.
        m_applyTheme();
    }
    // The snapshot is tested first. With one, m_blocks has as many entries as its services,
    // because the list was just compared or rebuilt.
    for (std::size_t i = 0; snapshot && i < m_blocks.size(); ++i) {
        const auto& state = snapshot->services[i];
        m_blocks[i].name->setText(qs(state.name));
        // The account line is cut on a character, never inside one.
        std::string line = state.isLoggedIn ? Settings::formatWithName(Util::localizedString("SettingsStrmConnectedAs"),
                                                                      state.accountName, 511)
                                            : Settings::formatWithName(Util::localizedString("SettingsStrmNotConnected"),
                                                                      state.name, 511);
        // The addition comes after the name was formatted, so the line is cut again below: 511
        // bytes plus the 5 of the spaced dash and 6 of a plan's name make 522, brought back to 511
        // at most.
        if (!state.subscription.empty()) line += " — " + state.subscription;
        // A service that cannot sign in says which setting it waits for.
        if (!state.isLoggedIn && !state.notSetUp.empty()) line = state.notSetUp;
        m_blocks[i].state->setText(qs(Util::utf8Prefix(line, 511)));
        m_blocks[i].button->setText(tr(state.isLoggedIn ? "SettingsStrmDisconnect" : "SettingsStrmConnect"));
        // Nothing can connect before the settings it waits for are there; a sign-out still can.
        m_blocks[i].button->setEnabled(state.isLoggedIn || state.notSetUp.empty());
        // Every service's button reads the same: a reader hears which service it signs in to.
        setAccessibleText(*m_blocks[i].button, itemAccessibleName(m_blocks[i].button->text(), qs(state.name)));
        // m_toggleService goes by this record, so a click does what the button's caption said at
        // the last refill.
        m_blocks[i].loggedIn = state.isLoggedIn;
        m_fillBlockChoices(i, state);
    }
    // True only with a snapshot, which is why the connected case below can read the user name
    // without testing the pointer again.
    const bool lastfm = snapshot && snapshot->lastfmConnected;
    m_lastfmConnected = lastfm;
    const std::string lastfmNotSetUp = snapshot ? snapshot->lastfmNotSetUp : std::string();
    // The first case that holds wins: the connected account, then the message about a missing
    // setting, then the plain "not connected" text.
    m_lastfmState->setText(lastfm                    ? qs(Settings::formatWithName(Util::localizedString("SettingsStrmConnectedAs"),
                                                                                   snapshot->lastfmUserName, 511))
                           : !lastfmNotSetUp.empty() ? qs(Util::utf8Prefix(lastfmNotSetUp, 511))
                                                     : tr("SettingsStreamingLastfmNotConnected"));
    m_lastfmButton->setText(tr(lastfm ? "SettingsStrmDisconnect" : "SettingsStrmConnect"));
    // Reads the caption back from the button, so it has to follow the line that sets it.
    setAccessibleText(*m_lastfmButton, itemAccessibleName(m_lastfmButton->text(), tr("SettingsStreamingLastfmTitle")));
    // With a presenter, a connected account can be signed out even while a setting is missing; an
    // unconnected one needs that message to be empty.
    m_lastfmButton->setEnabled(bool(streaming) && (lastfm || lastfmNotSetUp.empty()));
    // What the user is typing stays; the rest shows what is stored.
    for (auto& [edit, setting] : m_onlineFields)
        if (!edit->isModified()) edit->setText(qs(Util::UserDefaults::getString(setting)));
}

// The quality, autoplay and editorial rows of one block, as the snapshot has them.
void SettingsPage::m_fillBlockChoices(std::size_t index, const StreamingSettingsPresenter::ServiceState& state)
{
    auto& block = m_blocks[index];
    // All three conditions are needed for the row to show. Otherwise the popup is hidden and keeps
    // its former entries until the row is wanted again.
    const bool quality = state.isLoggedIn && state.service != Streaming::Service::HRA && !state.qualityChoices.empty();
    block.qualityRow->setVisible(quality);
    if (quality) {
        const QSignalBlocker quiet(block.quality);
        QStringList names;
        for (const auto& name : state.qualityChoices) names << qs(name);
        QStringList shown;
        // The entries are replaced only when the names differ, so an ordinary refill leaves the
        // popup's list alone.
        for (int i = 0; i < block.quality->count(); ++i) shown << block.quality->itemText(i);
        if (shown != names) {
            block.quality->clear();
            block.quality->addItems(names);
        }
        // An index outside the list selects nothing: with three names, 2 picks the last, while 3
        // or -1 leaves the popup without a choice.
        block.quality->setCurrentIndex(state.selectedQuality >= 0 && state.selectedQuality < names.size()
                                           ? state.selectedQuality
                                           : -1);
    }
    block.autoplayRow->setVisible(state.isLoggedIn && state.canAutoplay);
    {
        const QSignalBlocker quiet(block.autoplay);
        block.autoplay->setChecked(state.autoplayActive);
    }
    block.editorialRow->setVisible(state.isLoggedIn && state.canEditorialReference);
    const QString editorial = qs(Settings::formatWithName(Util::localizedString("SettingsStreamingEditorialPrefix"),
                                                          state.name, 511));
    // Set at each refill and not at the build, since the text contains the service's name. The box
    // has no caption of its own, so a screen reader gets the same text as its name.
    block.editorialLabel->setText(editorial);
    block.editorial->setAccessibleName(editorial);
    {
        const QSignalBlocker quiet(block.editorial);
        block.editorial->setChecked(state.isEditorialReferenceOne);
    }
    // The reference service's box stays on: another service's box moves the reference.
    block.editorial->setEnabled(!state.isEditorialReferenceOne);
}

// Signs out if the service's block was recorded as signed in, and signs in otherwise, also when no
// block matches.
void SettingsPage::m_toggleService(Streaming::Service service)
{
    const auto streaming = m_streaming();
    if (!streaming) return;
    for (const auto& block : m_blocks)
        if (block.loggedIn && block.button && block.button->objectName().endsWith(QString::number(int(service)))) {
            // The outcome is not used here: the block's caption and state line are written by
            // m_fillStreaming from a later snapshot.
            streaming->disconnect(service, [](bool, const std::string&) {});
            return;
        }
    streaming->connect(service);
}

// Chooses by the state recorded at the last refill, the one the button's caption shows.
void SettingsPage::m_toggleLastfm()
{
    const auto streaming = m_streaming();
    if (!streaming) return;
    if (m_lastfmConnected)
        streaming->disconnectLastfm([](bool, const std::string&) {});
    else
        streaming->connectLastfm();
}

}  // namespace Corvelane::Ui::SettingsPages
