// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/utilities/StreamingUtilities.h"

#include <mutex>
#include <span>
#include <utility>

namespace Corvelane::Streaming {

namespace {

// Builds image addresses for a requested size and cleans search text; the image host is the one
// piece of mutable state, guarded by this mutex. streamingImageUrl picks a listed size and hands
// it to tidalImageUrl, which reads the host through tidalImageHost.
std::mutex g_hostMutex;
std::string g_tidalImageHost;

struct Size {
    std::uint64_t width, height;
};

constexpr Size kAlbumSizes[] = {{80, 80},   {160, 160}, {320, 320},   {640, 640},
                                {750, 750}, {1080, 1080}, {1280, 1280}};
constexpr Size kArtistSizes[] = {{160, 107}, {320, 214}, {320, 320}, {480, 480},
                                 {640, 428}, {750, 500}, {750, 750}, {1080, 720}};
constexpr Size kPlaylistSizes[] = {{160, 160}, {320, 320},   {480, 480},  {640, 640},
                                   {750, 750}, {1080, 1080}, {1500, 1500}};

// The square of a difference of sizes, as a wide signed number: requests can be huge.
long double squared(std::uint64_t a, std::uint64_t b)
{
    // Both values are converted before the subtraction, since 80 - 160 in std::uint64_t would wrap
    // to a huge number.
    const long double d = static_cast<long double>(a) - static_cast<long double>(b);
    return d * d;
}

}  // namespace

void setTidalImageHost(const std::string& baseUrl)
{
    std::lock_guard lock(g_hostMutex);
    g_tidalImageHost = baseUrl;
}

std::string tidalImageHost()
{
    std::lock_guard lock(g_hostMutex);
    return g_tidalImageHost;
}

std::string tidalImageUrl(const std::string& imageId, const std::string& size)
{
    // One copy serves both the empty check and the result, so a concurrent setTidalImageHost
    // cannot change the host in between.
    const std::string host = tidalImageHost();
    if (host.empty()) return {};
    std::string path = imageId;
    for (char& c : path)
        if (c == '-') c = '/';
    return host + "/images/" + path + "/" + size + ".jpg";
}

std::string streamingImageUrl(std::int32_t kind, std::uint64_t width, std::uint64_t height, Service service,
                              const std::string& imageId)
{
    if (service != Service::TIDAL) return {};
    std::span<const Size> table;
    switch (kind) {
    case AlbumImage: table = kAlbumSizes; break;
    case ArtistImage: table = kArtistSizes; break;
    case PlaylistImage: table = kPlaylistSizes; break;
    default: return {};
    }
    Size best = table.back();
    // The last entry stays chosen unless a distance falls below 1e9. For a 40000 x 40000 album
    // even 1280 x 1280 is 2 * 38720^2, about 3.0e9, away, so that last entry is kept.
    long double bestDistance = 1e9L;
    for (const Size& entry : table) {
        long double distance;
        if (kind == PlaylistImage) {
            // Playlist images are square: the requested width decides.
            distance = squared(entry.width, width) + squared(entry.height, width);
        } else if (width == height) {
            // A square request takes square entries only. For a 200 x 200 artist image, 160 x 107
            // would win with 1600 + 8649 = 10249, but it is skipped and 320 x 320 is chosen at
            // 28800.
            if (entry.width != entry.height) continue;
            distance = 2 * squared(entry.width, width);
        } else {
            distance = squared(entry.width, width) + squared(entry.height, height);
        }
        // The strict comparison keeps the earlier entry on a tie: a 120 x 120 album is equally far
        // from 80 and 160 and gets 80 x 80.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = entry;
        }
    }
    return tidalImageUrl(imageId, std::to_string(best.width) + "x" + std::to_string(best.height));
}

std::string sanitizeSearchText(std::string text)
{
    for (char& c : text) {
        switch (c) {
        // Each match becomes one space, so the length is unchanged and runs are not collapsed.
        // UTF-8 builds multi-byte characters from bytes of 0x80 and above, so these ASCII cases
        // cannot split one.
        case '\0': case '!': case '&': case '\'': case '+': case ',': case '-': case '.':
        case ':': case ';': case '<': case '=': case '>': case '?': c = ' '; break;
        default: break;
        }
    }
    return text;
}

}  // namespace Corvelane::Streaming
