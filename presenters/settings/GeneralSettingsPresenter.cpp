// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/settings/GeneralSettingsPresenter.h"

#include "controller/app/AppController.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/Languages.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/SettingsPageWriter.h"
#include "presenters/theme/Palette.h"
#include "remote/core/RemoteControl.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <future>
#include <stdexcept>

namespace Corvelane::Settings {

namespace {

// Holds the general settings in memory and keeps storage, the window's page and the companion
// devices in step with them. refresh loads the members from the user defaults, the library
// preferences and the paired devices. A setter stores the new value, updates its member, runs the
// callback that applies it where there is one, and then notifies the side that did not make the
// change. Requests from a companion enter through applySetting and runAction and end in the same
// setters. The page's JSON is written from a copy of the members taken on the main thread.
std::string generalText(const char* key)
{
    return Util::localizedString(key);
}

// The label keys of the sidebar sections the page lists, by kind; kinds 0 and 1 have none.
const char* generalSourceLabelKey(int kind)
{
    // The numbers are Data::SourceListKind values cast to int. Null means the section is not
    // listed, and callers use that to filter: kind 1 is dropped, kind 4 gets the podcasts label.
    switch (kind) {
    case 2: return "SourceListRootMyMusic";
    case 3: return "SourceListRadios";
    case 4: return "SourceListPodcasts";
    case 5: return "SourceListStreaming";
    case 6: return "SourceListLocalLibrary";
    default: return nullptr;
    }
}

// The stored words, in the order of the label keys below. The two arrays are matched by position,
// so an entry must be added or moved in both: index 5 is "lastView" here and the last view's label
// there.
constexpr const char* kGeneralStartupViewWords[] = {"myMusicAlbums", "localAlbums", "localArtists",
                                                    "localTracks",   "myPlaylists", "lastView"};
// One label for each word above; refresh and applySetting also hold the upper limit 5 as a plain
// number.
constexpr const char* kGeneralStartupViewKeys[] = {
    "SettingsAppearanceSourceListStartupViewFavoriteAlbums", "SettingsAppearanceSourceListStartupViewLocalAlbums",
    "SettingsAppearanceSourceListStartupViewLocalArtists",   "SettingsAppearanceSourceListStartupViewLocalTracks",
    "SettingsAppearanceSourceListStartupViewMyPlaylists",    "SettingsAppearanceSourceListStartupViewLastView"};

}  // namespace

// The object is in its shared_ptr before the first refresh, because notices are queued with
// weak_from_this, which would still be empty inside the constructor.
std::shared_ptr<GeneralSettingsPresenter> GeneralSettingsPresenter::create(Links links)
{
    auto presenter = std::shared_ptr<GeneralSettingsPresenter>(new GeneralSettingsPresenter(std::move(links)));
    presenter->refresh();
    return presenter;
}

GeneralSettingsPresenter::GeneralSettingsPresenter(Links links) : m_links(std::move(links)) {}

// Can be called again at any time: the lists are cleared before they are filled, and the members
// are overwritten from storage. It sends a notice only when a count of paired devices that was
// already shown has changed.
void GeneralSettingsPresenter::refresh()
{
    using Util::UserDefaults;
    darkMode = UserDefaults::getInteger("DarkMode") != 0;
    largeFont = UserDefaults::getInteger("UseLargeFont") != 0;

    languageNames.clear();
    languageCodes.clear();
    // Codes and names are pushed in pairs, so one index serves both lists.
    for (const auto& [code, name] : Util::uiLanguageList()) {
        languageCodes.push_back(code);
        languageNames.push_back(name);
    }
    // Exact match only: "fr-CA" selects no entry, so the system entry shows.
    const std::string current = Util::preferredUiLanguage();
    // 0 stays when no code matches.
    languageIndex = 0;
    for (std::size_t i = 0; i < languageCodes.size(); ++i)
        if (languageCodes[i] == current) {
            languageIndex = static_cast<unsigned>(i);
            break;
        }

    const auto& preferences = m_links.preferences;
    // Without preferences the page shows fixed values: covers on, extended local section off, the
    // first startup view and the default section order.
    trackListShowAlbumCovers = preferences ? preferences->getTrackListShowAlbumCovers() : true;
    sourceListShowLocalExtended = preferences ? preferences->getSourceListShowLocalExtended() : false;
    startupViewNames.clear();
    for (const char* key : kGeneralStartupViewKeys) startupViewNames.push_back(generalText(key));
    startupViewIndex = preferences ? preferences->getSourceListStartupView() : 0;
    // Keeps the index inside the six names: a stored -1 or 6 becomes 0. settingValue relies on
    // this when it casts the index to an unsigned type.
    if (startupViewIndex < 0 || startupViewIndex > 5) startupViewIndex = 0;

    sourceOrder.clear();
    const auto kinds = preferences ? preferences->getSourceListSorted()
                                   : std::vector<Data::SourceListKind>{Data::SourceListKind::myMusic, Data::SourceListKind::radios,
                                                                       Data::SourceListKind::podcasts, Data::SourceListKind::streaming,
                                                                       Data::SourceListKind::localLibrary};
    // Kinds without a label are left out, so sourceOrder may be shorter than the stored list.
    for (const auto kind : kinds)
        if (const char* key = generalSourceLabelKey(static_cast<int>(kind)))
            sourceOrder.push_back({static_cast<int>(kind), generalText(key)});

    useMediaKeys = UserDefaults::getInteger("UseMediaKeys") != 0;
    useMediaKeysForVolumeControl = UserDefaults::getInteger("UseMediaKeysForVolumeControl") != 0;
    useAppleRemote = UserDefaults::getInteger("UseAppleRemote") != 0;

    // A device paired or forgotten elsewhere (a companion's pairing ends with a refresh): a
    // page that showed the count is told the new one, the window's and the companions' alike.
    const std::optional<std::uint64_t> shownCount = std::exchange(m_pairedRemoteCount, std::nullopt);

    pairingCodeRequired = UserDefaults::getInteger("PairingCodeRequiredForRemoteDevice") != 0;
    screenSaverDisabled = UserDefaults::getInteger("NoScreenSleep") != 0;
    // The left side is tested first, so a count that was never shown is not read here. With 2
    // shown and 3 paired now, both sides are told; with 2 and still 2, neither is.
    if (shownCount && pairedRemoteCount() != *shownCount) m_bothSides();
}

// Fills the count and its text together on first use. Both are a cache that refresh empties, so
// the device list is read again only when somebody asks after a refresh.
void GeneralSettingsPresenter::m_readPairedRemotes() const
{
    if (m_pairedRemoteCount) return;
    // Without a device source the count is 0 and the text says that no remote is paired.
    const std::uint64_t count = m_links.pairedDevices ? m_links.pairedDevices().size() : 0;
    if (count == 0)
        m_pairedRemotesText = generalText("SettingsAppearanceRemoteNoPairedRemote");
    else if (count == 1)
        m_pairedRemotesText = generalText("SettingsAppearanceRemoteOnePairedRemote");
    else
        m_pairedRemotesText = Util::utf8Prefix(
            Util::fillPlaceholders(generalText("SettingsAppearanceRemoteNbPairedRemotes"), {std::to_string(count)}), 255);
    // Set last, since it marks the cache as filled: if building the text throws, the next call
    // starts over.
    m_pairedRemoteCount = count;
}

std::uint64_t GeneralSettingsPresenter::pairedRemoteCount() const
{
    m_readPairedRemotes();
    // Always holds a value here, because the call above either sets it or throws.
    return *m_pairedRemoteCount;
}

const std::string& GeneralSettingsPresenter::pairedRemotesText() const
{
    m_readPairedRemotes();
    return m_pairedRemotesText;
}

// ---- Notifications ----

void GeneralSettingsPresenter::m_sendRemoteReload() const
{
    if (remoteControl) remoteControl->sendSettingsReload("appearance");
}

void GeneralSettingsPresenter::m_sendSourceListReload() const
{
    if (remoteControl) remoteControl->sendSourceListReload();
}

// Tells the other side of a change. One made at the computer goes to the companions; one made by a
// companion goes to the window's page, on the main thread. The side that made the change is not
// told.
void GeneralSettingsPresenter::notifyChanged(bool fromRemote)
{
    if (!fromRemote) {
        m_sendRemoteReload();
        return;
    }
    Dispatch::runOnMain([weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->onSettingsViewUpdate();
    });
}

// For changes that alter what the page lists, or that neither side has shown yet: the window is
// told through the fromRemote path, the companions directly.
void GeneralSettingsPresenter::m_bothSides()
{
    notifyChanged(true);
    m_sendRemoteReload();
}

void GeneralSettingsPresenter::m_storeFlag(const char* key, bool on) const
{
    // Stored as 1 or 0, which refresh reads back with a test against zero.
    Util::UserDefaults::setInteger(key, on ? 1 : 0);
}

// ---- Setters ----

void GeneralSettingsPresenter::setDarkMode(bool on, bool fromRemote)
{
    m_storeFlag("DarkMode", on);
    darkMode = on;
    // The palette reads the switch at every call: what is drawn next is in the new theme.
    Theme::setDarkModeEnabled(on);
    // Comes after the palette switch, or the redraw would still use the old colours.
    onReloadTheme();
    notifyChanged(fromRemote);
}

void GeneralSettingsPresenter::setLargeFont(bool on, bool fromRemote)
{
    m_storeFlag("UseLargeFont", on);
    largeFont = on;
    // As with dark mode, the theme has to know the new size before the reload draws with it.
    Theme::setLargeFontEnabled(on);
    onReloadTheme();
    notifyChanged(fromRemote);
}

// An index past the list is ignored. The choice is stored at once, and the popup then leads to the
// restart.
void GeneralSettingsPresenter::setLanguage(unsigned index)
{
    if (index >= languageCodes.size()) return;
    languageIndex = index;
    // The system entry's empty code removes the override.
    Util::setPreferredUiLanguage(languageCodes[index]);
    // Queued weakly, so nothing is shown if the presenter is gone by then.
    Dispatch::runOnMain([weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->m_showLanguageRestartPopup();
    });
}

void GeneralSettingsPresenter::m_showLanguageRestartPopup()
{
    // The controller is held weakly too; without it the language stays stored but no restart is
    // offered.
    const auto app = m_links.appController.lock();
    if (!app) return;
    // One button, so its answer is not read; onRestart is reached through the main thread.
    app->showPopup(generalText("SettingsAppearanceLangRestartTitle"), generalText("SettingsAppearanceLangRestartText"),
                   {generalText("OkButton")}, [weak = weak_from_this()](int) {
                       Dispatch::runOnMain([weak] {
                           if (const auto self = weak.lock()) self->onRestart();
                       });
                   });
}

void GeneralSettingsPresenter::setTrackListShowAlbumCovers(bool on, bool fromRemote)
{
    // Library preferences are stored as text, "1" or "0", unlike the integers in the user
    // defaults. Without preferences the change lasts in memory until the next refresh.
    if (m_links.preferences) m_links.preferences->setValue("TrackListShowAlbumCovers", on ? "1" : "0");
    trackListShowAlbumCovers = on;
    notifyChanged(fromRemote);
}

void GeneralSettingsPresenter::setSourceListShowLocalExtended(bool on, bool fromRemote)
{
    if (m_links.preferences) m_links.preferences->setValue("SourceListShowLocalExtended", on ? "1" : "0");
    sourceListShowLocalExtended = on;
    // Runs after the member is set, so a rebuild that reads it finds the new value. The
    // companions' source list has a notice of its own, apart from the settings page's.
    onRebuildLocalSection();
    m_sendSourceListReload();
    notifyChanged(fromRemote);
}

void GeneralSettingsPresenter::setStartupView(unsigned index, bool fromRemote)
{
    // Bounds the index before it reaches the word array; index 3 stores "localTracks", 6 is
    // ignored.
    if (index >= std::size(kGeneralStartupViewWords)) return;
    if (m_links.preferences) m_links.preferences->setValue("SourceListStartupView", kGeneralStartupViewWords[index]);
    startupViewIndex = static_cast<int>(index);
    notifyChanged(fromRemote);
}

// Stores the sections as a JSON array of their names, in the given order: kinds 6 and 2 give the
// local library's name, then my music's.
void GeneralSettingsPresenter::setSourceListOrder(const std::vector<SourceEntry>& order)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const auto& entry : order) {
        const auto word = Data::sourceListKindName(static_cast<Data::SourceListKind>(entry.kind));
        // The length is passed explicitly, so the name needs no terminating zero.
        writer.String(word.data(), static_cast<rapidjson::SizeType>(word.size()));
    }
    writer.EndArray();
    if (m_links.preferences) m_links.preferences->setValue("SourceListSorted", std::string(buffer.GetString(), buffer.GetSize()));
    sourceOrder = order;
    onSourceOrder(order);
    m_sendSourceListReload();
    // Reads the order back from the preferences, so the page shows what was stored. Without
    // preferences nothing was stored, and the default order returns.
    refresh();
    m_bothSides();
}

void GeneralSettingsPresenter::resetAllWarnings()
{
    // "0" is each one's default, so their rows go.
    const auto& preferences = m_links.preferences;
    // The warnings are library preferences, so without a library there is nothing to reset.
    if (!preferences) return;
    preferences->setValue("WarningIgnoreAudioLockedAtPlaybackStart", "0");
    preferences->setValue("WarningIgnoreAudioSettingsLocked", "0");
    preferences->setValue("WarningIgnoreDeleteLocalPlaylist", "0");
    preferences->setValue("WarningIgnoreDeleteLocalTrack", "0");
    preferences->setValue("WarningIgnoreDeletePlaylistTrack", "0");
}

void GeneralSettingsPresenter::setUseMediaKeys(bool on)
{
    m_storeFlag("UseMediaKeys", on);
    useMediaKeys = on;
    // The callback takes both switches; the volume switch keeps its own value while media keys are
    // off.
    onMediaKeys(on, useMediaKeysForVolumeControl);
    // The page shows the volume switch only while media keys are on: both sides reload.
    m_bothSides();
}

void GeneralSettingsPresenter::setUseMediaKeysForVolume(bool on, bool fromRemote)
{
    m_storeFlag("UseMediaKeysForVolumeControl", on);
    useMediaKeysForVolumeControl = on;
    // The same callback as in setUseMediaKeys, here with the media key switch unchanged.
    onMediaKeys(useMediaKeys, on);
    notifyChanged(fromRemote);
}

void GeneralSettingsPresenter::setUseAppleRemote(bool on, bool fromRemote)
{
    m_storeFlag("UseAppleRemote", on);
    useAppleRemote = on;
    onAppleRemote(on);
    notifyChanged(fromRemote);
}

void GeneralSettingsPresenter::removeAllPairedRemotes()
{
    // The devices go with their tokens and event connections, not only their keys.
    if (m_links.forgetPairedDevices) m_links.forgetPairedDevices();
    // The navigation positions saved for the remotes are emptied along with the devices.
    if (m_links.preferences) m_links.preferences->setLibrarySavedRemoteLastNavItem({});
    // Told once, below, whether or not the count was shown.
    m_pairedRemoteCount.reset();
    refresh();
    m_bothSides();
}

// Switches both ways when called from the window; applySetting lets a companion switch it on only.
void GeneralSettingsPresenter::setPairingCodeRequired(bool on, bool fromRemote)
{
    m_storeFlag("PairingCodeRequiredForRemoteDevice", on);
    pairingCodeRequired = on;
    notifyChanged(fromRemote);
}

void GeneralSettingsPresenter::setScreenSaverDisabled(bool on, bool fromRemote)
{
    // The local path stores the flag and tells the companions. The remote path stores nothing
    // itself: it asks through the callback, which leads back into this branch.
    if (!fromRemote) {
        screenSaverDisabled = on;
        m_storeFlag("NoScreenSleep", on);
        m_sendRemoteReload();
        return;
    }
    // The audio settings own the switch; they come back here with fromRemote false.
    if (!onScreenSleepFromRemote(on)) return;
    screenSaverDisabled = on;
    notifyChanged(true);
}

// ---- The page ----

namespace {

// What the general page shows, copied on the main thread where the presenter changes it.
struct GeneralPageValues {
    // generalPageValues fills these fields by position, so their order must match its list. Two
    // neighbouring flags swapped would still compile and show each other's value.
    std::vector<std::string> languageNames;
    unsigned languageIndex = 0;
    bool trackListShowAlbumCovers = true;
    // Whole entries with their labels are copied, so writing the page does not touch the
    // presenter's list.
    std::vector<GeneralSettingsPresenter::SourceEntry> sourceOrder;
    std::vector<std::string> startupViewNames;
    int startupViewIndex = 0;
    bool sourceListShowLocalExtended = false;
    bool useMediaKeys = false;
    bool useMediaKeysForVolumeControl = false;
    bool pairingCodeRequired = false;
    std::string pairedRemotesText;
    // Decides whether the page offers to remove the devices; the text above is for display only.
    std::uint64_t pairedRemoteCount = 0;
    bool useAppleRemote = false;
    bool screenSaverDisabled = false;
};

// Must run on the thread that changes the members. pairedRemotesText fills the cache, and
// pairedRemoteCount, evaluated after it in the braces, reuses it, so text and count agree.
GeneralPageValues generalPageValues(const GeneralSettingsPresenter& p)
{
    return {p.languageNames,        p.languageIndex,       p.trackListShowAlbumCovers,
            p.sourceOrder,          p.startupViewNames,    p.startupViewIndex,
            p.sourceListShowLocalExtended, p.useMediaKeys, p.useMediaKeysForVolumeControl,
            p.pairingCodeRequired,  p.pairedRemotesText(), p.pairedRemoteCount(),
            p.useAppleRemote,       p.screenSaverDisabled};
}

// `folderRecursive`: the library preference, read where the page is written.
std::string writeGeneralPage(const GeneralPageValues& v, bool folderRecursive)
{
    SettingsPageWriter page;
    page.pageHeader(generalText("SettingsAppearancePageTitle"));
    page.title(generalText("SettingsAppearanceThemeTitle"));
    // The only list on this page that also passes a restart text and a button label, the same ones
    // setLanguage's popup uses.
    page.enumeration(generalText("SettingsAppearanceThemeLang"), "appearanceCurrentLanguage", v.languageNames,
                     static_cast<int>(v.languageIndex), true, generalText("SettingsAppearanceLangRestartText"),
                     generalText("OkButton"));
    page.boolean(generalText("SettingsAppearanceTracksListShowCovers"), "appearanceTracksListShowImages",
                 v.trackListShowAlbumCovers);
    page.title(generalText("SettingsAppearanceSourceListTitle"));
    // An item built by hand: an array of type and name objects whose order is the order of the
    // sections. The type is the same word that setSourceListOrder stores.
    page.beginItem("sourcesTable");
    page.key("sources");
    page.beginArray();
    for (const auto& entry : v.sourceOrder) {
        page.beginObject();
        page.key("type");
        page.value(std::string(Data::sourceListKindName(static_cast<Data::SourceListKind>(entry.kind))));
        page.key("name");
        page.value(entry.label);
        page.endObject();
    }
    page.endArray();
    page.endItem();
    page.enumeration(generalText("SettingsAppearanceSourceListStartupViewTitle"), "appearanceStartupView",
                     v.startupViewNames, v.startupViewIndex);
    page.boolean(generalText("SettingsAppearanceSourceListLocalExtended"), "appearanceSourceListShowLocalExtended",
                 v.sourceListShowLocalExtended);

    page.title(generalText("SettingsMiscKeyCtrlTitle"));
    page.boolean(generalText("SettingsMiscMediaKeys"), "appearanceUseMediaKeys", v.useMediaKeys);
    // Left out while media keys are off, so a companion must reload the page when that switch
    // changes; setUseMediaKeys sees to it.
    if (v.useMediaKeys)
        page.boolean(generalText("SettingsMiscMediaKeysVolCtrl"), "appearanceUseMediaKeysForVolumeControl",
                     v.useMediaKeysForVolumeControl);

    page.title(generalText("SettingsAppearanceRemoteTitle"));
    page.boolean(generalText("SettingsAppearanceRemotePairingNeedsCodeTitle"), "appearanceRemotePairingCodeRequired",
                 v.pairingCodeRequired);
    page.info(v.pairedRemotesText);
    // Offered only when there is a device to remove.
    if (v.pairedRemoteCount > 0)
        page.action(generalText("SettingsAppearanceRemoteRemoveAllPaired"), "action:appearanceRemoveAllPairedRemotes");
    page.title(generalText("SettingsAppearanceRemoteAppConnectTitle"));
    page.subtitle(generalText("SettingsAppearanceRemoteAppConnectSubtitle"));
    // Begun and ended with no content, so the item has nothing but its name.
    page.beginItem("preferredServer");
    page.endItem();

    // The companion app keeps these itself; the page offers them with fixed starting values.
    page.title(generalText("SettingsAppearanceRemoteAppSettingsTitle"));
    page.enumeration(generalText("SettingsAppearanceRemoteAppDefaultTapAction"), "remote:defaultTapAction",
                     {generalText("SettingsAppearanceRemoteAppTapPlayNow"), generalText("SettingsAppearanceRemoteAppTapPlayNext"),
                      generalText("SettingsAppearanceRemoteAppTapAddToPlayQueue")},
                     0);
    page.boolean(generalText("SettingsAppearanceRemoteAppAlbumsAsVignettes"), "remote:albumsAsVignettes", true);
    page.boolean(generalText("SettingsAppearanceRemoteAppArtistsAsVignettes"), "remote:artistsAsVignettes", true);
    // Stored by this program: the page shows what is stored, as the setting's own read does.
    page.boolean(generalText("SettingsAppearanceRemoteAppLocalFoldersRecursive"), "folderShowDeepFetchedContents",
                 folderRecursive);
    page.boolean(generalText("SettingsAppearanceRemoteDisplayPlayerWaveform"), "remote:showPlayerWaveform", true);

    page.title(generalText("SettingsAppearanceOthersTitle"));
    page.boolean(generalText("SettingsMiscAppleRemote"), "appearanceUseAppleRemote", v.useAppleRemote);
    page.boolean(generalText("SettingsMiscOthersScreenSleep"), "appearanceScreenSaverDisabled", v.screenSaverDisabled);
    page.action(generalText("SettingsAppearanceResetAllWarnings"), "action:appearanceResetAllWarnings");
    return page.takeDocument();
}

}  // namespace

// Callable from any thread that may block, as long as the caller keeps the presenter alive until
// it returns. On the main thread the page is built directly, with no queue and no wait.
std::string GeneralSettingsPresenter::pageJson()
{
    if (Dispatch::isMainThread()) return buildAppearancePageJson();
    // The main thread changes the members: they are copied there, and the page is written
    // here from that consistent copy, so the main queue only pays for the copy. The library
    // preference is read meanwhile: the page waits for both threads at once, not in turn.
    auto copied = std::make_shared<std::promise<GeneralPageValues>>();
    // The future is taken before the block is queued. The promise is shared because both the block
    // and this function hold it.
    auto values = copied->get_future();
    Dispatch::runOnMain([this, copied] {
        try {
            copied->set_value(generalPageValues(*this));
        } catch (...) {
            // An exception on the main thread is carried over and thrown again by get below;
            // without this the waiting thread would not learn of the failure.
            copied->set_exception(std::current_exception());
        }
    });
    // Used when there are no preferences; buildAppearancePageJson falls back to the same value.
    bool folderRecursive = true;
    try {
        if (m_links.preferences) folderRecursive = m_links.preferences->getFolderShowDeepFetchedContents();
    } catch (...) {
        // The copy still reads this presenter: it must be done before the caller may let go.
        values.wait();
        throw;
    }
    // get waits for the copy if it is not finished yet.
    return writeGeneralPage(values.get(), folderRecursive);
}

// Reads the members in place, so it belongs on the main thread; pageJson calls it only there.
std::string GeneralSettingsPresenter::buildAppearancePageJson() const
{
    return writeGeneralPage(generalPageValues(*this),
                            m_links.preferences ? m_links.preferences->getFolderShowDeepFetchedContents() : true);
}

// ---- Remote routes ----

std::vector<Data::SourceListKind> GeneralSettingsPresenter::sourceListKinds()
{
    std::vector<Data::SourceListKind> kinds;
    // Capturing by reference works because the call returns only after the block has run.
    Dispatch::runOnMainAndWait([&] {
        for (const auto& entry : sourceOrder) kinds.push_back(static_cast<Data::SourceListKind>(entry.kind));
    });
    return kinds;
}

// Converts a companion's section list to entries with this program's own labels. Kinds without a
// label are dropped, then the other overload stores the order and tells both sides.
void GeneralSettingsPresenter::setSourceListOrder(const std::vector<Remote::SourceListSectionEntry>& sections)
{
    std::vector<SourceEntry> order;
    for (const auto& section : sections)
        if (const char* key = generalSourceLabelKey(static_cast<int>(section.kind)))
            order.push_back({static_cast<int>(section.kind), generalText(key)});
    setSourceListOrder(order);
}

Remote::SettingValue GeneralSettingsPresenter::settingValue(Remote::SettingId id)
{
    // at throws std::out_of_range for an id beyond the table. The choice is then made by the row's
    // name, so reordering the rows does not disturb this chain.
    const std::string_view name = Remote::settingRows().at(static_cast<std::size_t>(id)).id;
    if (name == "appearanceDarkMode") return darkMode;
    if (name == "appearanceLargeFont") return largeFont;
    // Widened explicitly, so the result holds an unsigned 64-bit number and not a flag.
    if (name == "appearanceCurrentLanguage") return std::uint64_t{languageIndex};
    if (name == "appearanceTracksListShowImages") return trackListShowAlbumCovers;
    if (name == "appearanceStartupView") return static_cast<std::uint64_t>(startupViewIndex);
    if (name == "appearanceSourceListShowLocalExtended") return sourceListShowLocalExtended;
    if (name == "appearanceUseMediaKeys") return useMediaKeys;
    if (name == "appearanceUseMediaKeysForVolumeControl") return useMediaKeysForVolumeControl;
    if (name == "appearanceUseAppleRemote") return useAppleRemote;
    if (name == "appearanceRemotePairingCodeRequired") return pairingCodeRequired;
    if (name == "appearanceScreenSaverDisabled") return screenSaverDisabled;
    // Reached for settings that belong to another page, whose ids share the same table.
    throw std::runtime_error("Not a general setting");
}

// Routes a companion's change to its setter with fromRemote true, so that the window's page is
// told. Names handled here should match those in settingValue, or a setting could be read but not
// written.
void GeneralSettingsPresenter::applySetting(const Remote::SettingChange& change)
{
    const std::string_view name = Remote::settingRows().at(static_cast<std::size_t>(change.id)).id;
    // Evaluated only in the branch that needs it, since std::get throws when the value holds the
    // other type: a number sent for a switch ends in an exception, not a conversion.
    const auto flag = [&] { return std::get<bool>(change.value); };
    const auto index = [&] { return std::get<std::uint64_t>(change.value); };
    if (name == "appearanceDarkMode") return setDarkMode(flag(), true);
    if (name == "appearanceLargeFont") return setLargeFont(flag(), true);
    if (name == "appearanceCurrentLanguage") {
        // Compared at 64 bits before the cast: 4294967296 would become 0 in a 32-bit unsigned and
        // select the first entry.
        if (index() < languageCodes.size()) setLanguage(static_cast<unsigned>(index()));
        return;
    }
    if (name == "appearanceTracksListShowImages") return setTrackListShowAlbumCovers(flag(), true);
    if (name == "appearanceStartupView") {
        // The limit is checked at full width here too; a larger index is ignored without an error.
        if (index() <= 5) setStartupView(static_cast<unsigned>(index()), true);
        return;
    }
    if (name == "appearanceSourceListShowLocalExtended") return setSourceListShowLocalExtended(flag(), true);
    // Takes no origin, because that setter tells both sides in any case.
    if (name == "appearanceUseMediaKeys") return setUseMediaKeys(flag());
    if (name == "appearanceUseMediaKeysForVolumeControl") return setUseMediaKeysForVolume(flag(), true);
    if (name == "appearanceUseAppleRemote") return setUseAppleRemote(flag(), true);
    if (name == "appearanceRemotePairingCodeRequired") {
        // A paired device may ask for the code, never waive it: that would let any host on
        // the network pair without the user at the computer.
        if (!flag()) throw std::runtime_error("The pairing code is switched off at the computer only");
        return setPairingCodeRequired(true, true);
    }
    if (name == "appearanceScreenSaverDisabled") return setScreenSaverDisabled(flag(), true);
    throw std::runtime_error("Not a general setting");
}

// Actions carry no value and are matched by name like the settings. An unknown one throws a type
// of its own, so callers can tell it from a failed action.
void GeneralSettingsPresenter::runAction(Remote::SettingsActionId action)
{
    const std::string_view name = Remote::settingsActionRows().at(static_cast<std::size_t>(action)).id;
    if (name == "appearanceRemoveAllPairedRemotes") return removeAllPairedRemotes();
    if (name == "appearanceResetAllWarnings") return resetAllWarnings();
    throw Remote::SettingsActionUnavailable("Not a general settings action");
}

}  // namespace Corvelane::Settings
