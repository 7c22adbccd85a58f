// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/client/UnavailableServiceClient.h"

#include "streaming/utilities/ServiceLogos.h"

namespace Corvelane::Streaming {

namespace {

// Answers for a streaming service that cannot be reached, going by the service alone: its
// constants are picked by comparing m_service, and the sign-in requests call back with failure and
// this text before they return. The one value that changes is m_quality, an atomic holding the
// service's own code. setStreamingQuality turns a list index into that code and streamingQuality
// turns it back, both in the order of qualityNames.
const char* const kUnavailable = "This service cannot be reached from this version";

}  // namespace

// A service other than these two starts at 0, a value that streamingQuality ignores for it.
UnavailableServiceClient::UnavailableServiceClient(Service service)
    : m_service(service), m_quality(service == Service::TIDAL ? 8 : service == Service::Qobuz ? 27 : 0)
{
}

bool UnavailableServiceClient::usesOAuthLogin() const
{
    return m_service != Service::HRA;
}

void UnavailableServiceClient::requestOAuthLoginUrl(LoginUrlCallback callback)
{
    callback(false, kUnavailable, std::string());
}

void UnavailableServiceClient::completeOAuthLogin(const std::string&, MessageCallback callback)
{
    callback(false, kUnavailable);
}

void UnavailableServiceClient::login(const std::string&, const std::string&, MessageCallback callback)
{
    callback(false, kUnavailable);
}

void UnavailableServiceClient::logout(bool, ResultCallback callback)
{
    // Runs before the callback, so the caller hears of the logout only after this call has
    // returned.
    forgetCachedUserPlaylists();
    callback(true);
}

std::int32_t UnavailableServiceClient::defaultPageSize(bool large) const
{
    // Tested first, so HRA gets 25 even when large is true. For the small size Qobuz gets 20 and
    // TIDAL 25.
    if (m_service == Service::HRA) return 25;
    if (large) return 100;
    return m_service == Service::Qobuz ? 20 : 25;
}

std::int32_t UnavailableServiceClient::pageSize() const
{
    return m_service == Service::Qobuz ? 100 : 50;
}

std::int32_t UnavailableServiceClient::maxItemCount() const
{
    return m_service == Service::Qobuz ? 10000 : 9999;
}

double UnavailableServiceClient::playlistImageAspectRatio() const
{
    return m_service == Service::TIDAL ? 1.0 : 2.0;
}

std::string UnavailableServiceClient::logoPngBase64(bool darkMode) const
{
    return serviceLogoBase64(m_service, darkMode);
}

bool UnavailableServiceClient::hasSession() const
{
    // HRA has a session only while signed in.
    return m_service != Service::HRA;
}

std::vector<std::string> UnavailableServiceClient::qualityNames() const
{
    // A name's position is the index the two methods below work with: for TIDAL, index 2 is "High
    // (Lossless)" and is stored as 4.
    switch (m_service) {
    case Service::Qobuz: return {"Lossy", "Lossless", "HiRes 96kHz", "HiRes 192kHz"};
    case Service::TIDAL: return {"Low 96kbps", "Low 320kbps", "High (Lossless)", "Max (HiRes)"};
    default: return {};
    }
}

std::int32_t UnavailableServiceClient::streamingQuality() const
{
    const std::int32_t value = m_quality.load();
    switch (m_service) {
    // Inverse of setStreamingQuality: 6 gives 1, and a value outside 5, 6 and 7, such as the
    // initial 27, gives 3.
    case Service::Qobuz: return value == 5 ? 0 : value == 6 ? 1 : value == 7 ? 2 : 3;
    case Service::TIDAL: return value == 1 ? 0 : value == 2 ? 1 : value == 4 ? 2 : 3;
    default: return 0;
    }
}

void UnavailableServiceClient::setStreamingQuality(std::uint32_t index)
{
    static constexpr std::int32_t qobuzFormats[] = {5, 6, 7};
    static constexpr std::int32_t tidalCodes[] = {1, 2, 4};
    switch (m_service) {
    // The bound is tested before the array is read. An index of 3 or more, which includes a
    // negative number converted to unsigned, selects the last quality.
    case Service::Qobuz: m_quality = index < 3 ? qobuzFormats[index] : 27; break;
    case Service::TIDAL: m_quality = index < 3 ? tidalCodes[index] : 8; break;
    default: break;
    }
}

std::uint32_t UnavailableServiceClient::purchaseKinds() const
{
    return m_service == Service::HRA ? PurchasedAlbums : PurchasedTracks | PurchasedAlbums;
}

void UnavailableServiceClient::refreshUserLibrary(ResultCallback favoritesDone, ResultCallback playlistsDone)
{
    // Both callbacks run, favourites first, so a caller that waits for the two of them is not left
    // waiting.
    favoritesDone(false);
    playlistsDone(false);
}

bool UnavailableServiceClient::getAlbumByUpc(const std::string&, AlbumCallback callback)
{
    // False means the callback is not called at all. With true it has already run by the time the
    // caller sees the result.
    if (m_service != Service::TIDAL) return false;
    callback(false, std::nullopt);
    return true;
}

std::int32_t UnavailableServiceClient::capabilityBits() const
{
    // In binary 1011 against 1111: HRA differs only in lacking the bit of value 4.
    return m_service == Service::HRA ? 11 : 15;
}

std::vector<std::int32_t> UnavailableServiceClient::favoriteAlbumSortKeys() const
{
    if (m_service == Service::Qobuz) return {};
    return {0, 1, 2, 3};
}

std::vector<std::int32_t> UnavailableServiceClient::favoriteTrackSortKeys() const
{
    switch (m_service) {
    case Service::HRA: return {0, 1, 2};
    case Service::TIDAL: return {0, 1, 2, 3};
    default: return {};
    }
}

std::vector<std::int32_t> UnavailableServiceClient::favoriteArtistSortKeys() const
{
    if (m_service == Service::TIDAL) return {0, 1};
    return {};
}

std::vector<std::int32_t> UnavailableServiceClient::artistAlbumTypes() const
{
    switch (m_service) {
    case Service::Qobuz: return {0, 2, 3, 4, 5};
    case Service::TIDAL: return {0, 2};
    default: return {};
    }
}

bool UnavailableServiceClient::supportsAutoplay() const
{
    return m_service != Service::HRA;
}

bool UnavailableServiceClient::reportsStreamingEvents() const
{
    return m_service == Service::Qobuz;
}

void UnavailableServiceClient::reportStreamingStart(const std::string&, std::uint32_t, std::uint32_t, bool, bool,
                                                    std::int64_t, RawReply callback)
{
    // Static, so the empty map is built once and stays valid after the call, even for a callback
    // that keeps its address.
    static const std::map<std::string, std::string> noHeaders;
    callback(false, 0, 0, nullptr, noHeaders);
}

}  // namespace Corvelane::Streaming
