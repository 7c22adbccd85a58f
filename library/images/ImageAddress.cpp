// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/images/ImageAddress.h"

#include "foundation/images/ImageConversion.h"
#include "foundation/util/Strings.h"
#include "library/artists/Artist.h"
#include "library/images/ImageRecord.h"
#include "library/images/PictureSource.h"
#include "library/playlists/Playlist.h"
#include "library/preferences/PreferenceText.h"
#include "platform/dispatch/Dispatch.h"

#include <mutex>
#include <string_view>
#include <vector>

namespace Corvelane::Data {

namespace {

// Turns the text of a picture address into encoded picture bytes. resolveImageUrl picks a resolver
// by the address's prefix: one for a row of the images table, one for a library playlist and one
// for a list of URLs, while a single web address goes straight to the registry. Where several
// pictures form one mosaic, their answers meet in a shared MosaicState, which outlives the
// resolver's own call, and the last answer composes the result. Two sizes travel together:
// `requested`, 0 when the caller named none, and `effective`, which then falls back to
// kDefaultSize.
constexpr std::uint32_t kDefaultSize = 600;
constexpr float kScaleQuality = 0.8f;
constexpr float kMosaicQuality = 0.9f;

bool hasPrefix(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of a shorter text, so a text shorter than the prefix compares
    // unequal and needs no length check.
    return text.substr(0, prefix.size()) == prefix;
}

// The answers of the requests of one mosaic; the answer that completes the count composes.
struct MosaicState {
    // `expected` must be at least 1 and equal the number of add calls to come: with fewer calls
    // the mosaic is never delivered. Both resolvers turn away empty lists before they create a
    // state.
    explicit MosaicState(std::size_t expected) : expected(expected) {}
    std::mutex mutex;
    std::vector<ImageBytes> pictures;
    std::size_t answers = 0;
    const std::size_t expected;

    // Records one answer; returns the pictures when it was the last one.
    std::optional<std::vector<ImageBytes>> add(bool success, const ImageBytes& bytes)
    {
        // Web requests may complete on different threads at once, so the list and the count change
        // together under the lock.
        std::lock_guard lock(mutex);
        if (isPicture(success, bytes)) pictures.push_back(bytes);
        // Failures count as answers too. With `expected` 3, the first two calls return nothing and
        // the third returns the pictures that arrived, perhaps none. They stand in order of
        // arrival, not in the order asked for.
        if (++answers < expected) return std::nullopt;
        return pictures;
    }
};

ImageBytes scaled(const ImageBytes& picture, std::uint32_t size)
{
    // The shared bytes are immutable and may have other holders, so scaling works on a private
    // copy. `picture` must not be null; callers check that first.
    std::vector<std::uint8_t> bytes = *picture;
    Util::scaleImageData(bytes, size, kScaleQuality);
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// Forms 1 and 3: a picture that arrived is scaled when a size was asked for.
ImageDataCallback scalingWrapper(ImageDataCallback callback, std::uint32_t requested, std::uint32_t effective)
{
    return [callback = std::move(callback), requested, effective](bool success, ImageBytes bytes) {
        // Without a requested size the bytes pass through untouched, even though `effective` is
        // then 600. Failures also pass through as they came, so the callback still runs.
        if (requested != 0 && isPicture(success, bytes)) {
            callback(true, scaled(bytes, effective));
            return;
        }
        callback(success, std::move(bytes));
    };
}

// Form 2: hands a picture or nothing to the callback on the main queue.
void deliverPlaylistPicture(const ImageDataCallback& callback, ImageBytes picture, std::uint32_t requested,
                            std::uint32_t effective)
{
    // The task may run after the caller has returned, so it holds its own callback and its own
    // share of the bytes. Scaling happens inside the task, thus on the main queue.
    Dispatch::runOnMain([callback, picture = std::move(picture), requested, effective] {
        // The flag is worked out afresh from the bytes: a null mosaic, left when no cover arrived,
        // becomes a plain failure here.
        const bool present = picture && !picture->empty();
        if (present && requested != 0) {
            callback(true, scaled(picture, effective));
            return;
        }
        callback(present, present ? picture : nullptr);
    });
}

ImageBytes mosaic(const std::vector<ImageBytes>& pictures, std::uint32_t width, std::uint32_t height)
{
    if (pictures.empty()) return nullptr;
    Util::SharedImageBytes result;
    Util::coverMosaicImageData(result, pictures, width, height, kMosaicQuality);
    return result;
}

void resolveRow(std::int64_t imageId, LibraryDatabase& database, PictureSource* registry, std::uint32_t requested,
                std::uint32_t effective, ImageDataCallback callback)
{
    ImageRecord record(database);
    if (!record.load(imageId)) {
        callback(false, nullptr);
        return;
    }
    // The same number serves as width and height when a service builds the address. The record is
    // a local that ends with this function, which requestData allows.
    record.requestData(effective, effective, registry, ImageRecord::artistPicture,
                       scalingWrapper(std::move(callback), requested, effective));
}

void resolvePlaylist(std::int64_t playlistId, LibraryDatabase& database, PictureSource* registry,
                     std::uint32_t requested, std::uint32_t effective, const ImageDataCallback& callback)
{
    Playlist playlist(&database);
    // A playlist of type localLibrary is answered as a failure, just like an id that does not
    // load.
    if (!Playlist::load(playlist, playlistId) || playlist.type == PlaylistType::localLibrary) {
        callback(false, nullptr);
        return;
    }
    if (playlist.imageId) {
        ImageRecord record(database);
        // Covers are the fallback only when the image row itself cannot be read. Once the row
        // loads, this branch returns, and a failed fetch of that picture is delivered as a failure
        // without trying the covers.
        if (record.load(*playlist.imageId)) {
            record.requestData(600, 400, registry, ImageRecord::albumCover,
                               [callback, requested, effective](bool success, ImageBytes bytes) {
                                   deliverPlaylistPicture(callback, isPicture(success, bytes) ? bytes : nullptr,
                                                          requested, effective);
                               });
            return;
        }
    }
    std::vector<std::int64_t> ids = playlist.coverImageIds();
    // At most the first six covers take part: ten ids become six, four stay four.
    if (ids.size() > 6) ids.resize(6);
    if (ids.empty()) {
        callback(false, nullptr);
        return;
    }
    // The count is fixed before the first request because stored covers answer at once, inside the
    // loop below. Counting up as requests start would let the first such answer look like the
    // last.
    auto state = std::make_shared<MosaicState>(ids.size());
    auto collect = [state, callback, requested, effective](bool success, ImageBytes bytes) {
        // The mosaic is composed on the thread that brings the last answer; just its delivery
        // moves to the main queue.
        if (auto pictures = state->add(success, bytes))
            deliverPlaylistPicture(callback, mosaic(*pictures, 600, 400), requested, effective);
    };
    for (const std::int64_t id : ids) {
        ImageRecord record(database);
        // A cover whose row is missing must still report a failure, or the count would never be
        // reached and the callback never run.
        if (record.load(id))
            record.requestData(600, 400, registry, ImageRecord::albumCover, collect);
        else
            collect(false, nullptr);
    }
}

void resolveComposedList(std::string_view list, PictureSource* registry, std::uint32_t effective,
                         const ImageDataCallback& callback)
{
    std::vector<std::string> urls;
    std::size_t start = 0;
    while (start < list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? list.size() : comma;
        // Splitting comes before decoding, so a comma inside a URL, written as %2C, does not cut
        // that URL in two.
        urls.push_back(Util::percentDecode(list.substr(start, end - start)));
        if (comma == std::string_view::npos) break;
        // For "a,b," the pieces are "a" and "b": after the second comma `start` equals the length,
        // and the trailing comma adds no piece.
        start = comma + 1;
        // Two commas in a row leave an empty piece, which fails when fetched.
        if (start == list.size()) break;
    }
    if (urls.empty() || !registry) {
        callback(false, nullptr);
        return;
    }
    auto state = std::make_shared<MosaicState>(urls.size());
    for (const auto& url : urls) {
        registry->fetch(url, [state, callback, effective](bool success, ImageBytes bytes) {
            auto pictures = state->add(success, bytes);
            if (!pictures) return;
            // A lone picture is handed on as fetched, neither composed nor scaled, also when
            // several URLs were asked for and the others failed.
            if (pictures->size() == 1) {
                callback(true, pictures->front());
                return;
            }
            // With no picture at all the flag still says success; the absent bytes say none.
            callback(true, mosaic(*pictures, effective, effective * 2 / 3));
        });
    }
}

}  // namespace

void resolveImageUrl(const std::string& address, std::int32_t size, LibraryDatabase& database,
                     PictureSource* registry, ImageDataCallback callback)
{
    // Negative sizes count as no size. For example, -1 and 0 both give requested 0 and effective
    // 600, while 300 gives 300 for both.
    const std::uint32_t requested = size > 0 ? static_cast<std::uint32_t>(size) : 0;
    const std::uint32_t effective = requested != 0 ? requested : kDefaultSize;
    const std::string_view text = address;
    // Call this after the prefix has matched, since substr throws when the prefix is longer than
    // the text.
    auto idAfter = [&](std::string_view prefix) { return PreferenceText::readInt64(text.substr(prefix.size())); };

    constexpr std::string_view imagePrefix = "localdb://image/";
    constexpr std::string_view playlistPrefix = "localdb://playlistimage/";
    constexpr std::string_view artistPrefix = "localdb://artistimage/";
    constexpr std::string_view streamingPrefix = "strmImage://";
    constexpr std::string_view composedPrefix = "composed-http://playlistimage?urls=";
    constexpr std::string_view iTunesPrefix = "localdb://iTunesplaylist/";

    // Branches that start a resolver return at once. An id that cannot be read, or an artist
    // without a picture, drops out of the chain to the single failure at the end.
    if (hasPrefix(text, imagePrefix)) {
        if (const auto id = idAfter(imagePrefix)) return resolveRow(*id, database, registry, requested, effective, callback);
    } else if (hasPrefix(text, playlistPrefix)) {
        if (const auto id = idAfter(playlistPrefix))
            return resolvePlaylist(*id, database, registry, requested, effective, callback);
    } else if (hasPrefix(text, artistPrefix)) {
        if (const auto id = idAfter(artistPrefix)) {
            if (const auto imageId = Artist::imageId(*id, database))
                return resolveRow(*imageId, database, registry, requested, effective, callback);
        }
    } else if (hasPrefix(text, streamingPrefix)) {
        // Streaming pictures are resolved by their service's client.
    } else if (hasPrefix(text, composedPrefix)) {
        // The resolver gets no requested size: the mosaic is composed directly at `effective` wide
        // and two thirds as high, so 600 gives 600 by 400.
        return resolveComposedList(text.substr(composedPrefix.size()), registry, effective, callback);
    } else if (hasPrefix(text, iTunesPrefix)) {
        // No iTunes/Music library to read playlist artwork from on this platform.
    } else if ((hasPrefix(text, "http://") || hasPrefix(text, "https://")) && registry) {
        // `size` plays no part here; a web picture arrives as fetched. On failure the bytes are
        // dropped, so the receiver gets null with a false flag.
        return registry->fetch(address, [callback](bool success, ImageBytes bytes) {
            callback(success, success ? std::move(bytes) : nullptr);
        });
    }
    callback(false, nullptr);
}

}  // namespace Corvelane::Data
