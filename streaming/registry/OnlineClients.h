#pragma once
// The least forms of the radio and podcast directory client and of the Last.fm client, until
// those clients are built: signed out, and every request fails at once on the calling thread.
// The directory's start-up sign-in is the exception: a directory this version does not offer
// has nothing to sign in to, so the start stays quiet (its favourites still fail, and no radio
// section appears).

#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Data {
class FavoritesIndex;
}

namespace Corvelane::Net {
class HttpClient;
}

namespace Corvelane::Streaming {

using OnlineMessageCallback = std::function<void(bool ok, const std::string& message)>;

class RadioDirectoryClient {
public:
    std::string region = "World";
    void* applicationContext = nullptr;
    std::shared_ptr<Data::FavoritesIndex> favoritesIndex;
    std::shared_ptr<Net::HttpClient> httpClient;

    // Flag 1: the start-up sign-in.
    void request(int flag, OnlineMessageCallback callback);
    void refreshFavoriteRadios(std::function<void(bool ok)> callback);
};

class LastfmClient {
public:
    virtual ~LastfmClient() = default;
    std::shared_ptr<Net::HttpClient> httpClient;

    virtual bool isLoggedIn() const { return false; }
    virtual std::string userName() const { return {}; }
    // Last.fm signs in on its own web page.
    virtual bool usesOAuthLogin() const { return true; }
    // (ok, the sign-in address or the error text, the redirect address).
    virtual void requestOAuthLoginUrl(std::function<void(bool ok, const std::string& url, const std::string& redirectUrl)> callback);
    virtual void completeOAuthLogin(const std::string& redirectQuery, OnlineMessageCallback callback);
    virtual void login(const std::string& first, const std::string& second, OnlineMessageCallback callback);
    virtual void logout(bool revoke, OnlineMessageCallback callback);
};

}  // namespace Corvelane::Streaming
