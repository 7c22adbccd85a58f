// SPDX-License-Identifier: GPL-3.0-or-later
// The controller's answers to its services (library, output device, playing track, iTunes
// library), the playlists and output-device actions of the main window, and the onboarding.
// Every object a step touches may be missing (no window, no page, no remote clients): that
// part is skipped.

#include "controller/app/AppController.h"
#include "controller/app/NavigationHistory.h"
#include "controller/app/OnboardingPresenter.h"
#include "controller/app/Services.h"
#include "controller/lists/ListModel.h"
#include "controller/playback/PlaybackController.h"
#include "controller/playback/TransportBarBridge.h"
#include "controller/playback/TransportView.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/strings/LocalizedString.h"
#include "library/preferences/LibraryPreferences.h"
#include "remote/core/RemoteControl.h"

#include <algorithm>
#include <utility>

namespace Corvelane::Controller {

namespace {

// Remote content kinds of the library's and the services' favourite tracks.
constexpr int kTracksFavoritesKind = 37;
// The same pair, 37 and 44, stands in the track row of pagesOfKind; a renumbering must change both
// places.
constexpr int kStreamingTracksFavoritesKind = 44;

// Works on its own copy of the page's pointers, so a list stays alive for the caller's whole loop
// even if a reload replaces the page's sections. Null entries are dropped here, which lets callers
// dereference without a check, and with no page the empty result turns their loops into nothing.
std::vector<std::shared_ptr<ListModel>> shownLists(const AppController& controller)
{
    if (!controller.navigation || !controller.navigation->presenter()) return {};
    auto lists = controller.navigation->presenter()->sectionLists();
    std::erase(lists, nullptr);
    return lists;
}

}  // namespace

void AppController::onLibraryChanged()
{
    for (const auto& list : shownLists(*this))
        if (list->isComplete()) list->reload(false);
}

void AppController::onPlayingStateChanged(bool playing)
{
    if (audioSettings) {
        audioSettings->setLockedWhilePlaying(playing);
        // The text is empty when playback ends, so the same calls that show the warning also take
        // it away.
        const std::string warning = playing ? Util::localizedString("SettingsAudioDisabledOnPlayback") : std::string();
        if (audioDeviceSelection && audioDeviceSelection->isWindowOpen())
            audioDeviceSelection->showPlaybackLock(playing, warning);
        if (volumeSettings && volumeSettings->isWindowOpen()) volumeSettings->showPlaybackLock(playing, warning);
        if (remoteControl) remoteControl->sendSettingsReload("audio");
    }
    for (const auto& list : shownLists(*this))
        list->refreshHeader(playing);
}

void AppController::onAudioSystemChanged()
{
    if (audioDeviceSelection) {
        // The list is refreshed before the menu is built, the order showAudioSettings keeps as
        // well.
        audioDeviceSelection->refreshDeviceList();
        audioDeviceSelection->buildDeviceMenu();
    }
    if (audioSettings) audioSettings->refreshFromAudioSystem();
}

void AppController::onPlayingTrackFavoriteChanged(std::optional<Streaming::Service> service, bool favorite)
{
    if (navigation && navigation->presenter()) {
        // On a favourites page the flag decides which rows exist, so the lists are reloaded. Any
        // other page keeps its rows, and just the playing item is given the new flag.
        const auto kind = navigation->presenter()->pageKind();
        const auto lists = shownLists(*this);
        if (kind == Data::NavViewType::tracksFavorites) {
            for (const auto& list : lists)
                list->reload(false);
        } else if (kind == Data::NavViewType::streamingFavorites) {
            // Both absent (library) or the same service.
            if (navigation->currentItem().service == service)
                for (const auto& list : lists)
                    list->reload(false);
        } else {
            for (const auto& list : lists)
                list->updatePlayingItem(favorite);
        }
    }
    if (remoteControl) {
        // The clients are told whatever page the desktop shows and whichever service the track
        // came from, so both track kinds reload.
        remoteControl->server().sendStackViewType(static_cast<int>(Data::FavoriteItemKind::track));
        remoteControl->reloadViewsOfKind(kTracksFavoritesKind);
        remoteControl->reloadViewsOfKind(kStreamingTracksFavoritesKind);
    }
}

void AppController::onPlaybackStateChanged(int state)
{
    for (const auto& list : shownLists(*this))
        list->setPlaybackState(state);
}

void AppController::onPlayingTrackChanged()
{
    // No favourite state is known at this point, so none is passed, unlike in
    // onPlayingTrackFavoriteChanged.
    for (const auto& list : shownLists(*this))
        list->updatePlayingItem(std::nullopt);
}

void AppController::onPlayQueueChanged()
{
    if (!navigation || !navigation->presenter() ||
        navigation->presenter()->pageKind() != Data::NavViewType::tracksPlayQueue)
        return;
    for (const auto& list : shownLists(*this))
        list->reload(false);
}

// Lets a caller name the pages its change affects without knowing which one is shown. If the shown
// page is not among them, or the list of kinds is empty, nothing reloads.
void AppController::reloadShownPageLists(std::initializer_list<Data::NavViewType> kinds)
{
    if (!navigation || !navigation->presenter()) return;
    const auto kind = navigation->presenter()->pageKind();
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) return;
    for (const auto& list : shownLists(*this))
        list->reload(false);
}

void AppController::onITunesLibraryChanged()
{
    if (services && services->playlistsPanel) services->playlistsPanel->buildPlaylistsTree();
}

void AppController::addLibrarySmartPlaylist(const std::string& name, bool asNew)
{
    const auto panel = services ? services->playlistsPanel : nullptr;
    if (!panel) {
        logMessage("No playlists panel to create a playlist in", Util::LogWarning);
        return;
    }
    panel->setDockedState(preferences ? preferences->getPlaylistsPanelDockedState() : 0);
    // The smart kind needs both conditions: asNew with an empty name. asNew with the name "Jazz",
    // or any call without asNew, creates a plain playlist under the given name, even an empty one.
    if (asNew && name.empty())
        panel->createPlaylist(PlaylistsPanelPresenter::kSmartPlaylist, std::string(), true);
    else
        panel->createPlaylist(PlaylistsPanelPresenter::kPlainPlaylist, name, true);
}

void AppController::showAudioSettings(bool fromSettingsPage)
{
    // The model is built on the first call and kept for later ones. It is stored after its window,
    // device list and menu are ready, so a missing factory or a null result leaves the member
    // empty and the next call tries again.
    if (!audioDeviceSelection) {
        if (const auto playback = services ? services->playbackController : nullptr) playback->rereadLocalDevices();
        auto model = makeAudioDeviceSelection ? makeAudioDeviceSelection() : nullptr;
        if (!model) return;
        model->loadWindow();
        model->refreshDeviceList();
        model->buildDeviceMenu();
        audioDeviceSelection = std::move(model);
    }
    const auto model = audioDeviceSelection;
    // The menu is built again when the place it was opened from changes, which can happen right
    // after the first build too.
    if (fromSettingsPage != model->fromSettingsPage()) {
        model->setFromSettingsPage(fromSettingsPage);
        model->buildDeviceMenu();
    }
    // Runs on each call, so a kept model does not show the devices of its last opening.
    model->refreshDeviceList();
    // The popover's window gives the button back when it closes.
    const auto playback = services ? services->playbackController : nullptr;
    if (playback && playback->transportBar && playback->transportBar->viewState.viewController)
        playback->transportBar->viewState.viewController->setDeviceButtonEnabled(false);
    if (!fromSettingsPage) model->beginForButton();
}

// Returns whether a sheet was opened. The count is not lowered here but when the sheet completes,
// so a session that ends with the sheet still open leaves the count as it was.
bool AppController::openOnboardingIfRemaining(std::shared_ptr<OnboardingView> view)
{
    const std::int64_t remaining = Util::UserDefaults::getInteger("RemainingOnboardings");
    if (remaining < 1) return false;
    auto presenter = OnboardingPresenter::create(std::move(view), localLibrarySettings, streamingSettings);
    presenter->followSettings();
    // The presenter is owned by the controller and holds this callback, so a strong pointer here
    // would keep both alive for ever.
    presenter->completion = [weak = weak_from_this(), remaining](bool doNotShowAgain) {
        const auto self = weak.lock();
        if (!self) return;
        // With 3 remaining the count becomes 2, with 1 it becomes 0, and "do not show again" makes
        // it 0 from any value.
        Util::UserDefaults::setInteger("RemainingOnboardings",
                                       doNotShowAgain || remaining < 2 ? 0 : remaining - 1);
        // The member is emptied before close() runs, so whatever close() sets off already finds no
        // sheet open.
        if (auto open = std::exchange(self->onboarding, nullptr)) open->close();
    };
    onboarding = std::move(presenter);
    return true;
}

// The window goes back to its root page even when a sheet is open already; that sheet then stays.
// The tour neither reads nor lowers RemainingOnboardings, so it can be started however often the
// user likes.
void AppController::startProductTour(std::shared_ptr<OnboardingView> view)
{
    if (navigation) navigation->navigateToRoot(true);
    if (onboarding) return;
    auto presenter = OnboardingPresenter::create(std::move(view), localLibrarySettings, streamingSettings);
    presenter->followSettings();
    presenter->completion = [weak = weak_from_this()](bool) {
        const auto self = weak.lock();
        if (!self) return;
        if (auto open = std::exchange(self->onboarding, nullptr)) open->close();
    };
    onboarding = std::move(presenter);
}

}  // namespace Corvelane::Controller
