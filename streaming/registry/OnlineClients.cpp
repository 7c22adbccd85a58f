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

}  // namespace Corvelane::Streaming
