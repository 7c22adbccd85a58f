// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the application controller needs of the online services: the streaming clients, the
// radio directory, the Last.fm client and the registry that holds them. Completions may be
// called on any thread; the controller only posts a step to the main queue from them.

#include "foundation/records/SourceListItem.h"
#include "foundation/records/StreamingService.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

// (ok, message); the message is the service's own text, empty when it has none.
using OnlineCompletion = std::function<void(bool ok, const std::string& message)>;

class StreamingServiceClient {
public:
    virtual ~StreamingServiceClient() = default;
    // With an empty password the client signs in on its own (web sign-in). Any thread.
    virtual void login(const std::string& userName, const std::string& password, OnlineCompletion completion) = 0;
    virtual void logout(bool revoke, OnlineCompletion completion) = 0;
    virtual bool isLoggedIn() const = 0;
    virtual void setStreamingQuality(int quality) = 0;
    // The service's entries of the sidebar section.
    virtual std::vector<Data::SourceListItem> homeSources() = 0;
    // Each completion is called once, when its refresh ends.
    virtual void refreshUserLibrary(std::function<void(bool)> libraryDone, std::function<void(bool)> playlistsDone) = 0;
};

class LastfmClient {
public:
    virtual ~LastfmClient() = default;
    virtual bool isLoggedIn() const = 0;
    // A non-empty first text asks the account service for the key; empty starts the web
    // authorization.
    virtual void login(const std::string& first, const std::string& second, OnlineCompletion completion) = 0;
    virtual void logout(bool revoke, OnlineCompletion completion) = 0;
};

class RadioDirectoryClient {
public:
    virtual ~RadioDirectoryClient() = default;
    // The sign-in; the start-up one passes 1 (one more try after "too many requests").
    virtual void request(int retries, OnlineCompletion completion) = 0;
    virtual void refreshFavoriteRadios(std::function<void(bool)> completion) = 0;
};

class StreamingServiceRegistry {
public:
    virtual ~StreamingServiceRegistry() = default;
    virtual std::shared_ptr<StreamingServiceClient> client(Streaming::Service service) = 0;
    virtual std::shared_ptr<RadioDirectoryClient> radioDirectory() = 0;
    virtual std::shared_ptr<LastfmClient> lastfmClient() = 0;
    virtual bool hasCredentials(Streaming::Service service) const = 0;
    virtual std::optional<std::string> storedUserName(Streaming::Service service) const = 0;
    virtual bool lastfmAuthorized() const = 0;
    // The account service's authorizations; false at once when offline.
    virtual void fetchAuthorizationStatus(std::function<void(bool)> completion) = 0;
    // The shared web client is offline: every request fails at once.
    virtual bool isOffline() const = 0;
    // Forget the service's stored user name when the sign-in fails, then forward.
    virtual OnlineCompletion signInFailureWrapper(Streaming::Service service, OnlineCompletion completion) = 0;
    // Clear the Last.fm authorization when the sign-in fails, then forward.
    virtual OnlineCompletion lastfmFailureWrapper(OnlineCompletion completion) = 0;
    // The clients' settings changed: each is signed out, its stored credentials kept, and made
    // again on its next use. Main thread.
    virtual void replaceClients() {}
};

}  // namespace Corvelane::Controller
