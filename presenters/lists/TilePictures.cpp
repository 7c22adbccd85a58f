// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/TilePictures.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "foundation/log/Log.h"
#include "library/db/DbChangeSet.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/ImageAddress.h"
#include "library/images/PictureSignature.h"
#include "library/images/PictureSource.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/TrackCoverCache.h"
#include "presenters/lists/VignetteItem.h"
#include "streaming/registry/StreamingServiceRegistry.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Corvelane::Controller {

// Gets tile pictures from an address to the screen. A tile's address and pixel size are worked out
// first, a TilePictureFetch then resolves the address on a background thread, and
// requestTilePicture ties that fetch to a TrackCoverCache shared by the tiles. The cache holds the
// pictures, the failures and the tiles waiting for each key; an answer is stored there before the
// waiting tiles are served on the main thread. Database changes that touch pictures clear the
// failures, so that those tiles can ask again.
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
    // A tile of 180 points at scale 2 needs 360 pixels and is raised to 400; one of 250.5 points
    // gives 501. The upper bound also keeps the value within range for both this cast and the
    // later one to a signed 32-bit integer.
    return static_cast<std::uint32_t>(std::clamp(pixels, 400.0, 8192.0));
}

TilePictureFetch libraryTilePictureFetch(std::shared_ptr<Data::LibraryDatabase> database,
                                         std::function<std::shared_ptr<Data::PictureSource>()> pictures)
{
    return [database = std::move(database), pictures = std::move(pictures)](
               const std::string& address, std::uint32_t pixels, Data::ImageDataCallback done) {
        // Without a database the answer comes at once, on the caller's thread.
        if (!database) return done(false, nullptr);
        Dispatch::runAsync([database, pictures, address, pixels, done = std::move(done)] {
            // The resolver answers once; a throw before it did still owes the tile its answer.
            auto answered = std::make_shared<std::atomic<bool>>(false);
            // The exchange returns the previous value, so only the first call gets through, even
            // if the resolver and the catch block below both answer.
            auto once = [answered, done](bool ok, Data::ImageBytes bytes) {
                if (!answered->exchange(true)) done(ok, std::move(bytes));
            };
            try {
                // The source is looked up when the task runs, not when the fetch is created, and
                // this local pointer keeps it alive while the resolver is being called with the
                // raw one.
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
    // Held weakly, so a fetch kept by a grid does not prolong the registry's life; the database,
    // by contrast, is shared with the fetch.
    std::weak_ptr<Streaming::StreamingServiceRegistry> registry;
    if (appController && appController->services) registry = appController->services->streamingRegistry;
    return libraryTilePictureFetch(appController ? appController->libraryDatabase : nullptr,
                                   [registry]() -> std::shared_ptr<Data::PictureSource> { return registry.lock(); });
}

std::shared_ptr<TrackCoverCache> makeTilePictureCache(const std::shared_ptr<Data::LibraryDatabase>& database)
{
    auto cache = std::make_shared<TrackCoverCache>();
    if (!database) return cache;
    // The listener must not own the cache: the cache's artworkWatch is what removes the listener,
    // so a strong pointer here would keep both alive for as long as the listener stays registered.
    std::weak_ptr<TrackCoverCache> weak = cache;
    // A picture stored, replaced or given to an album or artist may be one a tile could not
    // have before.
    const std::uint64_t handle = database->addChangeListener([weak](const Data::DbChangeSet& changes) {
        const auto touchesPictures = [](const std::vector<Data::DbChange>& rows) {
            return std::any_of(rows.begin(), rows.end(), [](const Data::DbChange& row) {
                return Data::isChangedTable(row.table, "images") || Data::isChangedTable(row.table, "albums")
                    || Data::isChangedTable(row.table, "artists");
            });
        };
        // Deleted rows are not looked at, since a removal cannot supply a picture that was
        // missing.
        if (!touchesPictures(changes.inserted) && !touchesPictures(changes.updated)) return;
        if (const auto self = weak.lock()) self->forgetFailures();
    });
    std::weak_ptr<Data::LibraryDatabase> library = database;
    // A shared_ptr runs its deleter even for a null pointer, so this one serves purely as a scope
    // guard: when its last copy goes, normally with the cache, the listener is removed. The weak
    // database pointer makes that a no-op once the database is gone.
    cache->artworkWatch = std::shared_ptr<void>(nullptr, [library, handle](void*) {
        if (const auto database = library.lock()) database->removeChangeListener(handle);
    });
    return cache;
}

void requestTilePicture(const std::shared_ptr<TrackCoverCache>& cache, std::size_t index, const std::string& key,
                        const std::function<void(Data::ImageDataCallback)>& fetch,
                        std::function<void(std::size_t, const Data::ImageBytes&)> show)
{
    if (auto image = cache->cached(key)) {
        // A picture that could not be had shows the missing cover, and is asked again only
        // once its back-off has passed: a paint of the tile is no reason to ask.
        const bool failed = !*image || (*image)->empty();
        if (!failed || !cache->failureDue(key)) return show(index, *image);
        show(index, *image);
    }
    // A fetch for this picture is under way: it serves this tile too.
    if (!cache->wait(key, index)) return;
    // The asking tile is already on the key's waiting list, so it gets its picture through
    // takeWaiting like the others. The callback owns the cache, which therefore outlives the grid
    // if the answer comes late.
    fetch([cache, key, show = std::move(show)](bool ok, Data::ImageBytes bytes) {
        // Bytes that carry no picture's signature (a stored picture gone bad) are no picture.
        if (Data::isPicture(ok, bytes) && Data::hasPictureSignature(bytes->data(), bytes->size())) {
            cache->store(key, bytes);
        } else {
            // Replaces null or unusable bytes with an empty vector, so show can dereference what
            // it is given here.
            bytes = std::make_shared<const std::vector<std::uint8_t>>();
            cache->storeFailure(key);
        }
        // Storing happens before this hop, so a tile painted in between already finds the result
        // in the cache. If tiles 3, 8 and 12 asked for one key, a single fetch ends in three show
        // calls here.
        Dispatch::runOnMain([cache, key, show, bytes] {
            for (std::size_t waiting : cache->takeWaiting(key)) show(waiting, bytes);
        });
    });
}

}  // namespace Corvelane::Controller
