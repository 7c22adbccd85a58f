// SPDX-License-Identifier: GPL-3.0-or-later
#include "renderers/cast/ReceiverHttps.h"

#include "foundation/log/Log.h"
#include "platform/curl/HttpExchange.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/openssl/TlsStream.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace Corvelane::Chromecast {

namespace {

std::string receiverHostPart(const std::string& address)
{
    if (address.find(':') == std::string::npos) return address;
    // A zone inside a URL is written "%25" (RFC 6874).
    std::string host = address;
    if (const auto percent = host.find('%'); percent != std::string::npos) host.replace(percent, 1, "%25");
    return "[" + host + "]";
}

// Connects once to learn the key the receiver presents; empty when it could not be reached.
std::string receiverPresentedKey(const std::string& address, int port)
{
    struct Wait {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::string> key;
    };
    auto wait = std::make_shared<Wait>();
    Platform::TlsStream::Events events;
    events.opened = [wait](const Platform::TlsPeer& peer) {
        std::lock_guard lock(wait->mutex);
        wait->key = peer.publicKeySha256;
        wait->done.notify_all();
    };
    events.ended = [wait](const std::string&, bool) {
        std::lock_guard lock(wait->mutex);
        if (!wait->key) wait->key = std::string();
        wait->done.notify_all();
    };
    std::shared_ptr<Platform::TlsStream> stream;
    try {
        stream = Platform::TlsStream::connect(address, port, std::move(events));
    } catch (const std::exception&) {
        return {};
    }
    std::unique_lock lock(wait->mutex);
    wait->done.wait_for(lock, std::chrono::seconds(12), [&] { return wait->key.has_value(); });
    std::string key = wait->key.value_or(std::string());
    lock.unlock();
    stream->close();
    return key;
}

}  // namespace

std::string receiverHttpsUrl(const Networking::DiscoveredDevice& device, const std::string& pathAndQuery)
{
    return "https://" + receiverHostPart(device.address) + ":8443" + pathAndQuery;
}

void receiverHttpsGet(const Networking::DiscoveredDevice& device, const std::string& pathAndQuery,
                      std::shared_ptr<ReceiverPins> pins, std::function<void(ReceiverReply)> done, int port)
{
    Dispatch::runAsync([device, pathAndQuery, pins = std::move(pins), done = std::move(done), port] {
        ReceiverReply reply;
        const std::string presented = receiverPresentedKey(device.address, port);
        if (presented.empty()) {
            done(reply);
            return;
        }
        const std::string pinKey = device.id + ":https";
        if (pins) {
            if (const auto pinned = pins->pinned(pinKey); pinned && *pinned != presented) {
                logMessage("Chromecast: the HTTPS certificate of device " + device.friendlyName +
                               " is not the one it presented before; request refused",
                           Util::LogError);
                done(reply);
                return;
            }
        }
        Platform::HttpRequest request;
        request.url = "https://" + receiverHostPart(device.address) + ":" + std::to_string(port) + pathAndQuery;
        request.pinnedPublicKey = "sha256//" + presented;
        request.maxRedirects = 0;
        request.maxReplyBytes = 1u << 20;
        request.totalTimeout = std::chrono::seconds(20);
        try {
            const Platform::HttpResponse response = Platform::performHttpRequest(request);
            reply.ok = true;
            reply.status = response.status;
            reply.body.assign(response.body.begin(), response.body.end());
            if (pins) pins->remember(pinKey, presented);
        } catch (const std::exception& error) {
            logMessage(std::string("Chromecast: request to device ") + device.friendlyName + " failed: " + error.what(),
                       Util::LogWarning);
            reply.ok = false;
        }
        done(std::move(reply));
    });
}

}  // namespace Corvelane::Chromecast
