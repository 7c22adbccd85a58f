#include "streaming/registry/OnlineClients.h"

namespace Corvelane::Streaming {

namespace {
const char* const kUnavailable = "This service cannot be reached from this version";
}

void RadioDirectoryClient::request(int flag, OnlineMessageCallback callback)
{
    if (flag == 1) {
        callback(true, std::string());
        return;
    }
    callback(false, kUnavailable);
}

void RadioDirectoryClient::refreshFavoriteRadios(std::function<void(bool)> callback)
{
    callback(false);
}

void LastfmClient::login(const std::string&, const std::string&, OnlineMessageCallback callback)
{
    callback(false, kUnavailable);
}

void LastfmClient::requestOAuthLoginUrl(
    std::function<void(bool ok, const std::string& url, const std::string& redirectUrl)> callback)
{
    callback(false, kUnavailable, std::string());
}

void LastfmClient::completeOAuthLogin(const std::string&, OnlineMessageCallback callback)
{
    callback(false, kUnavailable);
}

void LastfmClient::logout(bool, OnlineMessageCallback callback)
{
    callback(true, std::string());
}

}  // namespace Corvelane::Streaming
