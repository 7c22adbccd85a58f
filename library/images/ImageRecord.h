// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One row of the `images` table: a picture kept as its encoded bytes, or as the address of
// a picture held elsewhere (a web URL, or a streaming service's picture id from which the
// service's URL is built at the size asked for). Exchanged as JSON in playlist files and
// library backups.

#include "foundation/records/JsonTypes.h"
#include "foundation/records/StreamingService.h"
#include "library/images/ImageDataCallback.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Data {

class LibraryDatabase;
class PictureSource;

class ImageRecord {
public:
    // 0 album cover, 1 artist picture: which family of sizes a service offers.
    enum PictureKind : int { albumCover = 0, artistPicture = 1 };

    // An empty record bound to the database, which must outlive it.
    explicit ImageRecord(LibraryDatabase& database);

    // Reads row `imageId`; false, and the record unchanged, when there is none. Any thread
    // (waits for the database thread).
    bool load(std::int64_t imageId);
    // Updates the row when the record has an id, else inserts one and takes its id. False
    // when the statement fails. Any thread (waits for the database thread).
    bool save();

    // Writes one complete object: "image_id", "isDataUrl", "imageData" (Base64),
    // "service_id", "service_image_id", leaving out what is absent or empty. Any thread.
    void toJson(JsonWriter& writer) const;
    // Writes row `imageId` as toJson would after load, straight from the stored bytes; false,
    // and nothing written, when there is none. `found` (if any) runs once the row is read,
    // just before its object is written: the caller's enclosing members. Any thread (waits
    // for the database thread, and writes there).
    static bool writeStoredJson(LibraryDatabase& database, std::int64_t imageId, JsonWriter& writer,
                                const std::function<void()>& found = {});
    // Reads what it can; members of the wrong type count as missing. Never fails.
    static ImageRecord fromJson(LibraryDatabase& database, const JsonValue& value);

    // Delivers the picture exactly once: stored bytes at once on the calling thread;
    // an address through `registry` (null: failure at once), the callback then running on
    // the thread that completes the request. The record may go away as soon as this returns.
    void requestData(std::uint32_t width, std::uint32_t height, PictureSource* registry, int pictureKind,
                     ImageDataCallback callback) const;

    // Keeps the text of a picture address in place of picture bytes (not saved until save).
    void setData(const std::string& address);

    std::optional<std::int64_t> image_id;
    bool isDataUrl = false;
    std::optional<Streaming::Service> service_id;
    std::string service_image_id;
    std::vector<std::uint8_t> data;

    LibraryDatabase& database() const { return *m_database; }

private:
    LibraryDatabase* m_database;
};

}  // namespace Corvelane::Data
