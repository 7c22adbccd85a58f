// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TilePictures.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "foundation/log/Log.h"
#include "library/images/ImageAddress.h"
#include "library/images/PictureSource.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TrackCoverCache.h"
#include "presenters/lists/VignetteItem.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Corvelane::Controller {

std::string vignetteImageAddress(const VignetteItem& item)
{
    if (item.imageId) return "localdb://image/" + std::to_string(*item.imageId);
    if (!item.imageUri.empty()) return item.imageUri;
    if (!item.imageUrls.empty()) return composedImageAddress(item.imageUrls);
    return {};
}

std::uint32_t tilePicturePixels(double itemSize, double backingScaleFactor)
{
    const double scale = backingScaleFactor > 0 ? backingScaleFactor : 1.0;
    const double pixels = std::ceil(std::max(0.0, itemSize) * scale);
    return static_cast<std::uint32_t>(std::clamp(pixels, 400.0, 8192.0));
}

TilePictureFetch libraryTilePictureFetch(std::shared_ptr<Data::LibraryDatabase> database,
                                         std::function<std::shared_ptr<Data::PictureSource>()> pictures)
{
    return [database = std::move(database), pictures = std::move(pictures)](
               const std::string& address, std::uint32_t pixels, Data::ImageDataCallback done) {
        if (!database) return done(false, nullptr);
        Dispatch::runAsync([database, pictures, address, pixels, done = std::move(done)] {
            // The resolver answers once; a throw before it did still owes the tile its answer.
            auto answered = std::make_shared<std::atomic<bool>>(false);
            auto once = [answered, done](bool ok, Data::ImageBytes bytes) {
                if (!answered->exchange(true)) done(ok, std::move(bytes));
            };
            try {
                const auto source = pictures ? pictures() : nullptr;
                Data::resolveImageUrl(address, static_cast<std::int32_t>(pixels), *database, source.get(), once);
            } catch (const std::exception& error) {
                logMessage(std::string("A tile picture failed: ") + error.what(), Util::LogWarning);
                once(false, nullptr);
            }
        });
    };
}

TilePictureFetch appTilePictureFetch(AppController* appController)
{
    std::weak_ptr<Streaming::StreamingServiceRegistry> registry;
    if (appController && appController->services) registry = appController->services->streamingRegistry;
    return libraryTilePictureFetch(appController ? appController->libraryDatabase : nullptr,
                                   [registry]() -> std::shared_ptr<Data::PictureSource> { return registry.lock(); });
}

void requestTilePicture(const std::shared_ptr<TrackCoverCache>& cache, std::size_t index, const std::string& key,
                        const std::function<void(Data::ImageDataCallback)>& fetch,
                        std::function<void(std::size_t, const Data::ImageBytes&)> show)
{
    if (auto image = cache->cached(key)) return show(index, *image);
    // A fetch for this picture is under way: it serves this tile too.
    if (!cache->wait(key, index)) return;
    fetch([cache, key, show = std::move(show)](bool ok, Data::ImageBytes bytes) {
        if (!Data::isPicture(ok, bytes)) bytes = std::make_shared<const std::vector<std::uint8_t>>();
        cache->store(key, bytes);
        Dispatch::runOnMain([cache, key, show, bytes] {
            for (std::size_t waiting : cache->takeWaiting(key)) show(waiting, bytes);
        });
    });
}

}  // namespace Corvelane::Controller
