// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the streaming settings routes need of the streaming side: the settings presenter
// with its per-service states and pages, its settings, and its sign-ins and sign-outs, which
// are the same calls the settings window makes. While the host gives no presenter the routes
// answer as for absent services.

#include "foundation/records/StreamingService.h"

#include <functional>
#include <optional>
#include <string>

namespace Corvelane::Remote {

// (ok, text): the outcome of a sign-in step with its message.
using SignInOutcome = std::function<void(bool ok, const std::string& message)>;
// (true, sign-in page address, redirect address) or (false, message, "").
using WebSignInStart = std::function<void(bool ok, const std::string& first, const std::string& second)>;

class RemoteStreamingSettings {
public:
    // A service's state as of the presenter's last rebuild.
    struct ServiceState {
        int selectedQuality = 0;
        int qualityCount = 0;  // the names the service page lists
        bool autoplay = false;
        bool referenceService = false;
    };
    virtual ~RemoteStreamingSettings() = default;

    // The streaming page (the services and Last.fm). A worker thread.
    virtual std::string pageJson() = 0;
    // A service's page; nothing when the presenter has no state or no client for it. A
    // worker thread.
    virtual std::optional<std::string> servicePageJson(Streaming::Service service) = 0;
    // The Last.fm page; nothing without a Last.fm client. Any thread.
    virtual std::optional<std::string> lastfmPageJson() = 0;
    // Nothing when the presenter holds no state for the service. Any thread.
    virtual std::optional<ServiceState> serviceState(Streaming::Service service) const = 0;

    // Changes from the remote client. Main thread.
    virtual void setQuality(Streaming::Service service, int index, bool fromRemote) = 0;
    virtual void setAutoplay(Streaming::Service service, bool on, bool fromRemote) = 0;
    virtual void setReferenceService(Streaming::Service service) = 0;
    // Sign-ins. `service` nothing: Last.fm. Whether it signs in on a web page; nothing when
    // there is no such client. Any thread.
    virtual std::optional<bool> usesWebSignIn(std::optional<Streaming::Service> service) = 0;
    // The web sign-in's page; `done` once, on any thread. Any thread.
    virtual void requestWebSignIn(std::optional<Streaming::Service> service, WebSignInStart done) = 0;
    // Finishes a web sign-in with the address the browser reached; `done`, success, comes
    // once the new authorizations are in and every view was told. Any thread.
    virtual void completeWebSignIn(std::optional<Streaming::Service> service, const std::string& responseUri,
                                   SignInOutcome done) = 0;
    // Stores the typed credentials and signs the service in with them; a refused password
    // is forgotten, the user name kept. `done` once. Main thread.
    virtual void signInWithPassword(Streaming::Service service, const std::string& userName, const std::string& password,
                                    SignInOutcome done) = 0;
    // Sign-outs; `done` at most once. Main thread.
    virtual void signOut(Streaming::Service service, SignInOutcome done) = 0;
    virtual void signOutLastfm(SignInOutcome done) = 0;
    // Rebuilds the states after a sign-in. Main thread.
    virtual void update() = 0;
};

}  // namespace Corvelane::Remote
