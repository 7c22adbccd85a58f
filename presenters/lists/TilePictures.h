// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pictures of a grid's tiles: each picture fetched once per address and size however many
// tiles show it, kept in the list's bounded cover cache, and handed on the main thread to every
// tile that waited for it. The grid decodes the bytes; nothing here touches a pixel.

#include "library/images/ImageDataCallback.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Data {
class LibraryDatabase;
class PictureSource;
}  // namespace Corvelane::Data

namespace Corvelane::Controller {

class AppController;
class TrackCoverCache;
struct VignetteItem;

// Fetches the picture at `address`, `pixels` wide; the answer may come on any thread and must
// come exactly once.
using TilePictureFetch = std::function<void(const std::string& address, std::uint32_t pixels, Data::ImageDataCallback)>;

// The picture address of a tile: its library picture ("localdb://image/" and the id), else its
// own address, else the picture composed of its playlist's covers; empty for a tile without a
// picture source. Any thread.
std::string vignetteImageAddress(const VignetteItem& item);

// The pixels a tile's picture is asked at: the tile's points at the screen's scale (1 without
// a window), never below 400.
std::uint32_t tilePicturePixels(double itemSize, double backingScaleFactor);

// The library's resolver run on a pool thread (it waits for the database thread), with the
// web pictures through `pictures`; an address it cannot read answers no picture.
TilePictureFetch libraryTilePictureFetch(std::shared_ptr<Data::LibraryDatabase> database,
                                         std::function<std::shared_ptr<Data::PictureSource>()> pictures);

// The same over the controller's library, web pictures through its streaming registry (none
// without a controller).
TilePictureFetch appTilePictureFetch(AppController* appController);

// The cache of a grid's pictures: a picture that could not be had is forgotten as soon as
// `database` (none: never) says a picture, an album or an artist was stored or changed.
// Main thread.
std::shared_ptr<TrackCoverCache> makeTilePictureCache(const std::shared_ptr<Data::LibraryDatabase>& database);

// Tile `index`'s picture under `key`: `show` at once from the cache, else once the one fetch
// for the key answers, on the main thread, for every tile that waited meanwhile. The bytes are
// empty when no picture could be had: such a key shows them from the cache until its back-off
// has passed (or the library's pictures changed), and the first tile shown after that asks
// again, showing the empty bytes meanwhile. `show` must check that the tile still shows the
// key. Main thread.
void requestTilePicture(const std::shared_ptr<TrackCoverCache>& cache, std::size_t index, const std::string& key,
                        const std::function<void(Data::ImageDataCallback)>& fetch,
                        std::function<void(std::size_t index, const Data::ImageBytes& bytes)> show);

}  // namespace Corvelane::Controller
