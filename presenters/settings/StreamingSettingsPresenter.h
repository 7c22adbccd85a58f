// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The model behind every view of the streaming-service settings: the settings window's
// streaming section, the onboarding's streaming step and the remote app's streaming pages.
// It keeps a snapshot of each service's state and of Last.fm's, rebuilt from the registry,
// the clients and the library preferences; it applies the quality, autoplay and reference
// service settings, and signs services and Last.fm in and out through the application
// controller. State changes on the main thread; every deferred step holds the presenter
// weakly and does nothing once it is gone.

#include "controller/app/PresenterPorts.h"
#include "foundation/records/StreamingService.h"
#include "remote/settings/RemoteStreamingSettings.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {
class AppController;
class ModalPopupPresenter;
}

namespace Corvelane::Data {
class LibraryPreferences;
}

namespace Corvelane::Remote {
class RemoteControl;
}

namespace Corvelane::Streaming {
class StreamingServiceRegistry;
}

namespace Corvelane::Settings {

// `format` with its placeholder filled with `name`, never used as a printf format (a
// translation with other conversions cannot do harm), cut to at most `maxBytes` bytes
// without splitting a character. Any thread.
std::string formatWithName(const std::string& format, const std::string& name, std::size_t maxBytes);

class StreamingSettingsPresenter final : public Controller::StreamingSettingsPresenter,
                                         public Remote::RemoteStreamingSettings,
                                         public std::enable_shared_from_this<StreamingSettingsPresenter> {
public:
    using Service = Streaming::Service;
    // (ok, body): the page, or the error document.
    using Reply = std::function<void(bool ok, const std::string& body)>;
    // (ok, message): the end of a sign-out. Must be callable.
    using Done = std::function<void(bool ok, const std::string& message)>;

    // One service as the last rebuild saw it.
    struct ServiceState {
        std::string name;         // the service's display name
        std::string accountName;  // the stored user name; empty when there is none
        bool isLoggedIn = false;  // credentials, and the client is signed in
        // Signed in: the client's subscription; credentials but signed out: the login-failed
        // text; else empty.
        std::string subscription;
        std::vector<std::string> qualityChoices;
        int selectedQuality = 0;  // the client's index while signed in, else 0
        bool canAutoplay = false;
        bool autoplayActive = false;
        bool canEditorialReference = false;  // the number of signed-in services is not one
        bool isEditorialReferenceOne = false;
        // While a setting the service needs is missing: the text that names it; else empty.
        std::string notSetUp;
        Service service = Service::Qobuz;
    };
    // What a rebuild publishes; never changed once published, so a page writer on another
    // thread reads a whole one while the next is built.
    struct Snapshot {
        std::vector<ServiceState> services;  // in the services' display order
        bool lastfmConnected = false;        // Last.fm authorised and its client signed in
        std::string lastfmUserName;          // while connected, else empty
        // While a setting Last.fm's sign-in needs is missing: the text that names it; else empty.
        std::string lastfmNotSetUp;
    };

    // The registry is held weakly: the services own it. Main thread.
    static std::shared_ptr<StreamingSettingsPresenter> create(std::weak_ptr<Controller::AppController> appController,
                                                              std::weak_ptr<Streaming::StreamingServiceRegistry> registry);

    // Called after every rebuild, the settings window's first; never empty. Main thread.
    std::function<void()> settingsWindowListener = [] {};
    std::function<void()> onboardingListener = [] {};
    // The settings page shows that a service's partner offer is being fetched; a no-op while
    // the page is closed. Main thread.
    std::function<void(Service)> onVoucherRetrieving = [](Service) {};
    // Remote clients hear of changes once it is set; its server may be absent. Main thread.
    std::shared_ptr<Remote::RemoteControl> remoteControl;

    // The last rebuild's states. Any thread.
    std::shared_ptr<const Snapshot> snapshot() const;

    // Rebuilds the snapshot, then calls both listeners. Main thread.
    void update() override;
    // A change from the window (false): remote clients reload the streaming page. From the
    // remote (true): the local views are told on a later turn of the main queue.
    void notifyChanged(bool fromRemote);

    // The settings; from another thread the whole operation moves to the main queue.
    void setQuality(Service service, int index, bool fromRemote) override;
    void setAutoplay(Service service, bool on, bool fromRemote) override;
    void setReferenceService(Service service) override;

    // The remote pages, from the snapshot and the clients' live sign-in answers. Any thread.
    void writeServicesPage(const Reply& reply) const;
    void writeServicePage(Service service, const Reply& reply) const;

    // Sign-in and sign-out. connect and connectLastfm: main thread; disconnect and
    // disconnectLastfm: any thread (the work moves to the main queue).
    void connect(Service service);
    void disconnect(Service service, Done done);
    void connectLastfm();
    void disconnectLastfm(Done done);

    // The onboarding's listener. Main thread.
    void setChangeCallback(std::function<void()> callback) override;

    // The remote routes' side.
    std::string pageJson() override;
    std::optional<std::string> servicePageJson(Service service) override;
    std::optional<std::string> lastfmPageJson() override;
    std::optional<Remote::RemoteStreamingSettings::ServiceState> serviceState(Service service) const override;
    std::optional<bool> usesWebSignIn(std::optional<Service> service) override;
    void requestWebSignIn(std::optional<Service> service, Remote::WebSignInStart done) override;
    void completeWebSignIn(std::optional<Service> service, const std::string& responseUri,
                           Remote::SignInOutcome done) override;
    // From another thread the whole operation moves to the main queue.
    void signInWithPassword(Service service, const std::string& userName, const std::string& password,
                            Remote::SignInOutcome done) override;
    void signOut(Service service, Remote::SignInOutcome done) override { disconnect(service, std::move(done)); }
    void signOutLastfm(Remote::SignInOutcome done) override { disconnectLastfm(std::move(done)); }

private:
    StreamingSettingsPresenter(std::weak_ptr<Controller::AppController> appController,
                               std::weak_ptr<Streaming::StreamingServiceRegistry> registry);

    // update, then the remote reload.
    void m_refresh();
    void m_sendRemoteReload();
    void m_closeSignInPopup();
    // Signs the service in with what is stored; `done` once, on the main thread.
    void m_signInStored(Service service, bool forgetRefusedPassword, Remote::SignInOutcome done);
    // The popup's answer: Connect with what was typed, or Cancel.
    void m_answerSignIn(Service service, bool confirmed, const std::string& userName, const std::string& password);
    // A sign-in failed and the controller has shown its error popup.
    void m_afterFailedSignIn();
    // Asks for a fresh authorization status; `then` runs on the main queue once it arrived.
    void m_afterAuthorizationStatus(std::function<void(StreamingSettingsPresenter&)> then);
    // Runs `step` on the main queue while the presenter exists.
    void m_onMain(std::function<void(StreamingSettingsPresenter&)> step);
    // Stores (an empty text removes) a service's user name and password; a store that cannot
    // be written is logged.
    void m_storeUserName(Service service, const std::string& userName);
    void m_storePassword(Service service, const std::string& password);
    std::shared_ptr<Data::LibraryPreferences> m_preferences() const;

    const std::weak_ptr<Controller::AppController> m_appController;
    const std::weak_ptr<Streaming::StreamingServiceRegistry> m_registry;
    // The password form while it may be open. Main thread.
    std::weak_ptr<Controller::ModalPopupPresenter> m_signInPopup;
    mutable std::mutex m_snapshotMutex;
    std::shared_ptr<const Snapshot> m_snapshot;
};

}  // namespace Corvelane::Settings
