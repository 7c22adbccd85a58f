#pragma once
// The least form of the radio and podcast directory client, until it is built: signed out,
// and every request fails at once on the calling thread. The Last.fm client is the real one.
// The directory's start-up sign-in is the exception: a directory this version does not offer
// has nothing to sign in to, so the start stays quiet (its favourites still fail, and no radio
// section appears).

#include "streaming/lastfm/LastfmClient.h"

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

}  // namespace Corvelane::Streaming
