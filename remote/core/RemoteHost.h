#pragma once
// What the remote server needs of the rest of the application, given as functions so the
// server can be started and tested without the application controller. Every member may be
// empty: the server then does without it.

#include "remote/navigation/RemoteNavigation.h"
#include "remote/queue/PlayQueueJobs.h"

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Data {
class LibraryDatabase;
class LibraryPreferences;
class PictureSource;
}
namespace Corvelane::Platform {
class SecretStore;
}

namespace Corvelane::Remote {

struct RemoteHost {
    // The library's preferences, or null while the library is closed. Main thread.
    std::function<std::shared_ptr<Data::LibraryPreferences>()> preferences;
    // Where the paired-device table is kept, as one secret; null: the machine's credential
    // store.
    std::shared_ptr<Platform::SecretStore> secrets;
    // A client pressed a button of the popup it was shown; `option` is its "do not show
    // again" box. Main thread.
    std::function<void(int button, bool option)> answerPopup;
    // A client chose a proposed device model in the certified-device popup. Main thread.
    std::function<void(int modelIndex)> selectPopupModel;
    // Whether authenticated clients are connected and whether any wants position events;
    // the player then sends them its state. Main thread.
    std::function<void(bool anyClient, bool anyPositionSubscriber)> clientsChanged;
    // The load monitor is wanted by remote clients, or no longer; called on changes only.
    // A server thread.
    std::function<void(bool subscribed)> loadMonitorSubscribed;
    // Shows the pairing code on this computer only; `cancel` ends the pairing. Main thread.
    std::function<void(const std::string& title, const std::string& text, const std::string& code,
                       std::function<void()> cancel)>
        showPairingAlert;
    // Closes the pairing alert (paired, too many wrong codes, or expired). Main thread.
    std::function<void()> closePairingAlert;
    // A device asks for the display to wake. A server thread.
    std::function<void()> declareUserActivity;
    // The pages, list models and sidebar the navigation routes serve.
    RemoteNavigationHost navigation;
    // The open library, or null while none is open. Main thread.
    std::function<std::shared_ptr<Data::LibraryDatabase>()> libraryDatabase;
    // The play queue the remote edits; null without a player. Main thread.
    std::function<std::shared_ptr<RemotePlayQueue>()> playQueue;
    // Switches shuffle on; false when there is no player. Main thread.
    std::function<bool()> setShuffle;
    // Where web pictures are fetched from; null: none are. Main thread.
    std::function<std::shared_ptr<Data::PictureSource>()> pictureSource;

    // Source list route.
    // The page a client without a saved page of its own opens first; empty: the favourite
    // albums. Main thread.
    std::function<Data::NavItem()> rootLocation;
};

}  // namespace Corvelane::Remote
