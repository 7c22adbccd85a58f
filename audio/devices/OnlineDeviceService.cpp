// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/devices/OnlineDeviceService.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/util/Strings.h"
#include "foundation/records/WebRequest.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/PictureSignature.h"
#include "platform/curl/CurlError.h"
#include "platform/curl/HttpExchange.h"
#include "platform/dispatch/Dispatch.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace Corvelane::Audio {

namespace {

// The host of an absolute URL, without user, port or IPv6 brackets; empty when none.
std::string hostOf(const std::string& url)
{
    // The steps peel the address from the outside in: scheme, then path, then user, then port. So
    // "user@host:8080" after the scheme ends up as "host".
    const auto scheme = url.find("://");
    if (scheme == std::string::npos)
        return {};
    // Without a path, query or fragment the end is npos, and the huge count that results simply
    // takes the rest of the text.
    std::string authority = url.substr(scheme + 3, url.find_first_of("/?#", scheme + 3) - (scheme + 3));
    if (const auto at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    // Brackets are handled before the port, because an IPv6 literal contains colons itself:
    // "[::1]:8080" gives "::1", while cutting at the first colon would leave only "[". An unclosed
    // bracket gives no host.
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        return close == std::string::npos ? std::string() : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

// Takes the address in host byte order and compares leading bits only. For 0xAC140101 and the
// 12-bit range 0xAC100000, both shifted right by 20 give 0xAC1, so it is refused; 0xAC200001 gives
// 0xAC2 and passes this range. The bit count must stay between 1 and 31, as a shift by 32 is
// undefined.
bool isPublicV4(std::uint32_t a)
{
    const auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return !(in(0x00000000, 8) || in(0x0A000000, 8) || in(0x7F000000, 8) || in(0xA9FE0000, 16) ||
             in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0x64400000, 10) || in(0xE0000000, 4) ||
             in(0xF0000000, 4));
}

// Families other than IPv4 and IPv6 are refused.
bool isPublicAddress(const sockaddr* address)
{
    if (address->sa_family == AF_INET)
        return isPublicV4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    if (address->sa_family != AF_INET6)
        return false;
    const auto& a6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    const std::uint8_t* b = a6.s6_addr;
    // An IPv4 address wrapped in IPv6 is judged by its last four bytes under the IPv4 rules; the
    // IPv6 tests below would let a wrapped loopback address through.
    if (IN6_IS_ADDR_V4MAPPED(&a6))
        return isPublicV4((std::uint32_t(b[12]) << 24) | (std::uint32_t(b[13]) << 16) | (std::uint32_t(b[14]) << 8) | b[15]);
    static const std::uint8_t zero[16] = {};
    if (IN6_IS_ADDR_LOOPBACK(&a6) || std::memcmp(b, zero, 16) == 0 || IN6_IS_ADDR_LINKLOCAL(&a6) ||
        IN6_IS_ADDR_MULTICAST(&a6))
        return false;
    // The mask drops the lowest bit, so 0xFC and 0xFD both compare equal to 0xFC.
    return (b[0] & 0xFE) != 0xFC;  // unique local fc00::/7
}

}  // namespace

bool isAllowedPictureUrl(const std::string& url)
{
    // The prefix test is case-sensitive, so a scheme written in capitals is refused too.
    if (url.rfind("https://", 0) != 0 || !Platform::isWebUrl(url))
        return false;
    const std::string host = hostOf(url);
    // These names are refused before any lookup. The suffix is 10 characters long, so the size
    // test asks for at least one character in front of it and keeps the subtraction from wrapping.
    if (host.empty() || host == "localhost" ||
        (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0))
        return false;
    // The family stays unspecified, so the lookup returns IPv4 and IPv6 addresses alike; the
    // socket type keeps each address from being listed once per type.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    // One address that is not public refuses the whole host, even beside public ones. The loop
    // ends through its condition rather than a return, so the list is freed either way.
    bool allowed = true;
    for (const addrinfo* a = found; a && allowed; a = a->ai_next)
        allowed = isPublicAddress(a->ai_addr);
    freeaddrinfo(found);
    return allowed;
}

OnlineDeviceService OnlineDeviceService::fromSettings()
{
    Options options;
    options.baseUrl = Util::UserDefaults::getString(kBaseUrlSetting);
    return OnlineDeviceService(std::move(options));
}

std::string OnlineDeviceService::recordUrl(const std::string& modelId) const
{
    // Trailing slashes are dropped so that the setting works with or without them and the path
    // never starts with a double slash.
    std::string base = m_options.baseUrl;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + "/device-models/" + Util::percentEncode(modelId);
}

std::string OnlineDeviceService::fetchPicture(const std::string& url) const
{
    // The exception needs both the option and this exact prefix; otherwise the address goes
    // through the normal check.
    const bool loopbackTest = m_options.allowLoopbackPicturesForTesting && url.rfind("http://127.0.0.1:", 0) == 0;
    if (url.empty())
        return {};
    if (!loopbackTest && !isAllowedPictureUrl(url)) {
        // The address comes from the service's reply and can be of any length, so the log line
        // takes at most 200 characters of it.
        logMessage("Device picture refused (https to a public host only): " + url.substr(0, 200), Util::LogError);
        return {};
    }
    Platform::HttpRequest request = Net::webRequest(url);
    request.headers = {"Accept: image/*"};
    request.maxReplyBytes = m_options.maxPictureBytes;
    if (!m_options.caFile.empty())
        request.caFile = m_options.caFile;
    request.totalTimeout = std::chrono::seconds(60);
    // A redirect could lead to a host the check above refuses.
    request.maxRedirects = 0;
    try {
        auto response = Platform::performHttpRequest(request);
        // A status outside 200 to 299, or a body that does not begin like a picture, falls through
        // to the empty result without a log line.
        if (response.status >= 200 && response.status <= 299 &&
            Data::hasPictureSignature(response.body.data(), response.body.size()))
            return std::string(response.body.begin(), response.body.end());
    } catch (const Platform::CurlError& error) {
        logMessage(std::string("Device picture fetch failed: ") + error.what(), Util::LogError);
    }
    return {};
}

std::optional<MfrAudioDevice> OnlineDeviceService::fetchAndStore(const std::string& modelId,
                                                                  Data::LibraryDatabase& database,
                                                                  const MfrAudioDevice* previous) const
{
    // Without an id or a usable base address there is nothing to ask, so this returns before any
    // network access and without a log line.
    if (modelId.empty() || !Platform::isWebUrl(m_options.baseUrl))
        return std::nullopt;
    Platform::HttpRequest request = Net::webRequest(recordUrl(modelId));
    request.headers = {"Accept: application/json"};
    request.maxReplyBytes = m_options.maxRecordBytes;
    if (!m_options.caFile.empty())
        request.caFile = m_options.caFile;
    request.totalTimeout = std::chrono::seconds(30);
    std::optional<MfrAudioDevice> device;
    try {
        auto response = Platform::performHttpRequest(request);
        if (response.status != 200) {
            logMessage("Device service: no record for " + modelId + " (HTTP " + std::to_string(response.status) + ")",
                       Util::LogDebug);
            return std::nullopt;
        }
        device = MfrAudioDevice::fromJson(std::string_view(reinterpret_cast<const char*>(response.body.data()),
                                                           response.body.size()),
                                          &database);
    } catch (const Platform::CurlError& error) {
        logMessage(std::string("Device service: ") + error.what(), Util::LogError);
        return std::nullopt;
    } catch (const std::runtime_error& error) {
        logMessage("Device service: record of " + modelId + " unreadable: " + error.what(), Util::LogError);
        return std::nullopt;
    }
    // The service answers for the id asked, whatever the reply names.
    device->modelId = modelId;
    // The dates are compared for equality, not order, so a reply with an older date replaces the
    // record as well.
    if (previous && previous->cloudLastModified == device->cloudLastModified)
        return *previous;
    // The choice is carried over by name because positions can shift: if "B" was model 1 and the
    // new list is B, A, C, the selection becomes 0. Without a match the service's own selection
    // stays, and with duplicate names the first one wins.
    if (const auto* chosen = previous && previous->cloudLastModified > 0 ? previous->selectedDeviceModel() : nullptr) {
        for (std::size_t index = 0; index < device->deviceModels.size(); ++index)
            if (device->deviceModels[index].modelName == chosen->modelName) {
                device->selectedModel = static_cast<std::int64_t>(index);
                break;
            }
    }
    // Read only after the choice is carried over, so that the picture belongs to the model finally
    // selected. A failed picture leaves the cached image empty and the record is still saved.
    const auto* model = device->selectedDeviceModel();
    device->cachedImage = fetchPicture(model ? model->imageUrl : device->brandImageUrl);
    // A record that could not be saved is not handed out, so a returned new record is also in the
    // table.
    if (!database.runSync([&] { return device->saveToDatabase(); }))
        return std::nullopt;
    return device;
}

void OnlineDeviceService::fetchAndStoreAsync(const std::string& modelId, Data::LibraryDatabase* database,
                                             std::function<void(std::optional<MfrAudioDevice>)> done,
                                             std::optional<MfrAudioDevice> previous) const
{
    // The task works on its own copies of the service and the previous record, so neither has to
    // outlive this call. The database is captured as a bare pointer and must stay alive until the
    // task ends.
    Dispatch::runAsync([self = *this, modelId, database, done = std::move(done), previous = std::move(previous)] {
        auto device = database ? self.fetchAndStore(modelId, *database, previous ? &*previous : nullptr) : std::nullopt;
        // The callback also runs when there is no result, including for a null database, so
        // callers can end their waiting state there.
        Dispatch::runOnMain([device = std::move(device), done] {
            if (done)
                done(device);
        });
    });
}

}  // namespace Corvelane::Audio
