// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/images/ImageRecord.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/util/Base64.h"
#include "library/db/LibraryDatabase.h"
#include "library/images/PictureSource.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <limits>

namespace Corvelane::Data {

namespace SqliteCode = Platform::SqliteCode;
using Platform::SqliteStatement;

namespace {

// Moves one picture row between the database, JSON and the code that wants its bytes. Statements
// run inside runSync, so the connection is used on the database thread while the caller waits,
// which is also why the lambdas can capture by reference. `data` has two meanings, told apart by
// isDataUrl: encoded picture bytes, or the text of an address. requestData acts on that
// difference, while save and the JSON writer store either kind alike. Both JSON routes share one
// writer, so a loaded record and a stored row give the same object.
std::string_view bytesView(const std::vector<std::uint8_t>& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Empty bytes are stored as NULL.
void bindData(SqliteStatement& statement, int index, const std::vector<std::uint8_t>& data)
{
    if (data.empty())
        statement.bindNull(index);
    else
        statement.bindBlob(index, bytesView(data));
}

}  // namespace

ImageRecord::ImageRecord(LibraryDatabase& database) : m_database(&database) {}

bool ImageRecord::load(std::int64_t imageId)
{
    return m_database->runSync([&] {
        auto statement = Platform::tryCachedStatement(
            m_database->connection(), "SELECT data, service_id, service_image_id, isDataUrl FROM images WHERE image_id = ?");
        if (!statement) return false;
        statement->bindInt64(1, imageId);
        // The record's fields are assigned only below this point, which is what leaves it
        // unchanged when the row is missing.
        if (statement->stepResult() != SqliteCode::Row) return false;
        image_id = imageId;
        const std::string blob = statement->columnBlob(0);
        data.assign(blob.begin(), blob.end());
        // SQLite reads a NULL column as the integer 0, so NULL is tested first; otherwise a row
        // without a service would seem to belong to the service numbered 0.
        service_id = statement->columnIsNull(1)
                         ? std::nullopt
                         : std::optional<Streaming::Service>(static_cast<Streaming::Service>(statement->columnInt(1)));
        // NULL and empty text become the same thing here, and save writes empty text as NULL.
        service_image_id = statement->columnIsNull(2) ? std::string() : statement->columnText(2);
        isDataUrl = statement->columnInt64(3) != 0;
        return true;
    });
}

bool ImageRecord::save()
{
    return m_database->runSync([&] {
        // The id alone chooses between update and insert. A record read by fromJson with an
        // "image_id" therefore updates that row.
        if (image_id) {
            auto statement = Platform::tryCachedStatement(
                m_database->connection(),
                "UPDATE images SET data = ?,  service_id = ?, service_image_id = ?, isDataUrl = ? WHERE image_id = ?");
            if (!statement) return false;
            // The update names each column and binds NULL for absent values, so what the row held
            // before is cleared. The indexes follow the order of the question marks, with the id
            // last.
            bindData(*statement, 1, data);
            if (service_id)
                statement->bindInt64(2, static_cast<int>(*service_id));
            else
                statement->bindNull(2);
            if (service_image_id.empty())
                statement->bindNull(3);
            else
                statement->bindText(3, service_image_id);
            statement->bindInt64(4, isDataUrl ? 1 : 0).bindInt64(5, *image_id);
            return statement->stepResult() == SqliteCode::Done;
        }
        // The insert names the two optional columns only when they have values; otherwise the
        // table's own defaults apply. That gives four possible statement texts.
        std::string sql = "INSERT INTO images (data, isDataUrl";
        std::string placeholders = ") VALUES ( ?, ?";
        if (service_id) {
            sql += ", service_id";
            placeholders += ", ?";
        }
        if (!service_image_id.empty()) {
            sql += ", service_image_id";
            placeholders += ", ?";
        }
        auto statement = Platform::tryCachedStatement(m_database->connection(), sql + placeholders + ")");
        if (!statement) return false;
        bindData(*statement, 1, data);
        statement->bindInt64(2, isDataUrl ? 1 : 0);
        // The index follows the columns added above, in the same order. With both present the
        // service binds at 3 and its picture id at 4; without a service the picture id binds at 3.
        int next = 3;
        if (service_id) statement->bindInt64(next++, static_cast<int>(*service_id));
        if (!service_image_id.empty()) statement->bindText(next, service_image_id);
        if (statement->stepResult() != SqliteCode::Done) return false;
        // The row id is read in the same database task as the insert, before another insert on
        // this connection can replace it. From now on save updates this row.
        image_id = m_database->connection().lastInsertRowid();
        return true;
    });
}

namespace {

// The record's object from its parts. The Base64 text is encoded straight into the document:
// it is ASCII with nothing to escape, and a picture's text is hundreds of kilobytes.
void writeImageRecordJson(JsonWriter& writer, std::optional<std::int64_t> imageId, bool isDataUrl, std::string_view bytes,
                          std::optional<Streaming::Service> serviceId, std::string_view serviceImageId)
{
    writer.StartObject();
    if (imageId) {
        writeJsonKey(writer, "image_id");
        writer.Int64(*imageId);
    }
    writeJsonKey(writer, "isDataUrl");
    writer.Bool(isDataUrl);
    // For an address record these bytes are the address text, so "imageData" then holds the Base64
    // of an address and "isDataUrl" tells a reader which it is.
    if (!bytes.empty()) {
        writeJsonKey(writer, "imageData");
        // The encoded size is worked out first because the room for the text is made in the
        // document before the encoder fills it.
        Audio::base64EncodeTo(bytes.data(), bytes.size(),
                              writeJsonPlainText(writer, Audio::base64EncodedSize(bytes.size())));
    }
    if (serviceId) {
        writeJsonKey(writer, "service_id");
        writer.Int(static_cast<int>(*serviceId));
    }
    if (!serviceImageId.empty()) {
        writeJsonKey(writer, "service_image_id");
        writeJsonText(writer, serviceImageId);
    }
    writer.EndObject();
}

}  // namespace

void ImageRecord::toJson(JsonWriter& writer) const
{
    writeImageRecordJson(writer, image_id, isDataUrl, bytesView(data), service_id, service_image_id);
}

bool ImageRecord::writeStoredJson(LibraryDatabase& database, std::int64_t imageId, JsonWriter& writer,
                                  const std::function<void()>& found)
{
    return database.runSync([&] {
        auto statement = Platform::tryCachedStatement(
            database.connection(), "SELECT data, service_id, service_image_id, isDataUrl FROM images WHERE image_id = ?");
        if (!statement) return false;
        statement->bindInt64(1, imageId);
        if (statement->stepResult() != SqliteCode::Row) return false;
        std::optional<Streaming::Service> service;
        if (!statement->columnIsNull(1)) service = static_cast<Streaming::Service>(statement->columnInt(1));
        // This view and the blob view below point into the statement's current row. They hold only
        // until the statement steps or resets, so the object is written before this task ends.
        const std::string_view serviceImageId = statement->columnIsNull(2) ? std::string_view() : statement->columnTextView(2);
        const bool isDataUrl = statement->columnInt64(3) != 0;
        // Running `found` only now lets the caller write its enclosing key without having to take
        // it back when the row does not exist.
        if (found) found();
        writeImageRecordJson(writer, imageId, isDataUrl, statement->columnBlobView(0), service, serviceImageId);
        return true;
    });
}

ImageRecord ImageRecord::fromJson(LibraryDatabase& database, const JsonValue& value)
{
    ImageRecord record(database);
    // The id from the JSON is kept as it stands, without a check that such a row exists.
    record.image_id = jsonInt64(jsonMember(value, "image_id"));
    record.isDataUrl = jsonBool(jsonMember(value, "isDataUrl")).value_or(false);
    if (const auto text = jsonString(jsonMember(value, "imageData"))) {
        const std::string bytes = Audio::base64Decode(std::string(*text));
        record.data.assign(bytes.begin(), bytes.end());
    }
    // The range is checked before narrowing: 4294967297 would otherwise shrink to 1 and name a
    // different service. A number out of range leaves the service absent.
    if (const auto number = jsonInt64(jsonMember(value, "service_id"));
        number && *number >= std::numeric_limits<std::int32_t>::min() && *number <= std::numeric_limits<std::int32_t>::max())
        record.service_id = static_cast<Streaming::Service>(static_cast<std::int32_t>(*number));
    if (const auto text = jsonString(jsonMember(value, "service_image_id"))) record.service_image_id = std::string(*text);
    return record;
}

void ImageRecord::requestData(std::uint32_t width, std::uint32_t height, PictureSource* registry, int pictureKind,
                              ImageDataCallback callback) const
{
    if (!isDataUrl) {
        // The flag is true even when `data` is empty, so receivers test the bytes as well, as
        // isPicture does. The bytes are copied, which lets the record go away at once.
        callback(true, std::make_shared<const std::vector<std::uint8_t>>(data));
        return;
    }
    if (!registry) {
        callback(false, nullptr);
        return;
    }
    std::string address;
    // Maps the picture kind to the registry's numbering: albumCover 0 gives 2, artistPicture 1
    // gives 4.
    if (service_id) address = registry->streamingImageUrl(2 * pictureKind + 2, width, height, *service_id, service_image_id);
    // The stored address is used when there is no service or the service builds no address. If
    // that is empty too, there is nothing to fetch and the request fails at once.
    if (address.empty()) address.assign(data.begin(), data.end());
    if (address.empty()) {
        callback(false, nullptr);
        return;
    }
    registry->fetch(address, std::move(callback));
}

void ImageRecord::setData(const std::string& address)
{
    // The service fields stay as they are, and requestData asks a service first when one is set;
    // this text then serves as the fallback.
    data.assign(address.begin(), address.end());
    isDataUrl = true;
}

}  // namespace Corvelane::Data
