// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/db/LibraryDatabase.h"
#include "library/images/ImageRecord.h"
#include "library/images/PictureSource.h"
#include "platform/sqlite/SqliteConnection.h"
#include "platform/sqlite/SqliteStatement.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace TestFile_library_images_ImageRecordTest {

using namespace Corvelane::Data;
using namespace Corvelane::Testing;
using Corvelane::Streaming::Service;

namespace {

// Records what is asked of the web and answers with fixed bytes.
class RecordingSource : public PictureSource {
public:
    // Runs the callback before returning, so a test can check the result right after the request
    // without waiting or locking.
    void fetch(const std::string& url, ImageDataCallback callback) override
    {
        fetched.push_back(url);
        callback(true, std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3}));
    }
    // Just TIDAL gets a built address; other services get an empty string, which is how the
    // fallback cases below tell the record that no address can be made. Id "p1", kind 4 and size
    // 300 by 200 give a path ending in p1/4/300x200.jpg.
    std::string streamingImageUrl(int kind, std::uint32_t width, std::uint32_t height, Service service,
                                  const std::string& id) const override
    {
        if (service != Service::TIDAL) return {};
        return "https://pictures.example/" + id + "/" + std::to_string(kind) + "/" + std::to_string(width) + "x" +
               std::to_string(height) + ".jpg";
    }
    // Requested addresses in call order. The list grows until a test clears it, so a source shared
    // between cases needs a clear before each one.
    std::vector<std::string> fetched;
};

// Converting char to an unsigned byte wraps modulo 256, so "\xFF" becomes 255 even where char is
// signed.
std::vector<std::uint8_t> bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Serialises through toJson alone and copies the text out before the local buffer goes away.
// Comparisons on the result are exact, so they also pin member order and spacing.
std::string json(const ImageRecord& record)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    record.toJson(writer);
    return buffer.GetString();
}

// GoogleTest builds a new fixture object for each test, so rows and ids from one test don't reach
// another. Cases inside one test do share the database.
class ImageRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_database = std::make_unique<LibraryDatabase>(m_dir.file("library.sqlite"));
        m_database->createSchema();
    }

    // Asks SQLite for the storage class of each column instead of going through ImageRecord,
    // because a loaded record cannot show whether an empty field was stored as NULL or as an empty
    // value. typeof yields the text "null" for NULL, so the concatenation still produces a string
    // such as "blob,null,null,0".
    std::string rowTypes(std::int64_t id)
    {
        return m_database->runSync([&] {
            Corvelane::Platform::SqliteStatement statement(
                m_database->connection(),
                "SELECT typeof(data) || ',' || typeof(service_id) || ',' || typeof(service_image_id) || ',' || "
                "isDataUrl FROM images WHERE image_id = ?");
            statement.bindInt64(1, id);
            return statement.step() ? statement.columnText(0) : std::string("no row");
        });
    }

    // Declared before the database so that it is destroyed after it: members go in reverse order,
    // and the database file lives in this directory.
    TempDir m_dir;
    std::unique_ptr<LibraryDatabase> m_database;
};

}  // namespace

TEST_F(ImageRecordTest, SavesAndLoadsEveryForm)
{
    struct Case {
        const char* name;
        std::function<void(ImageRecord&)> fill;
        // Expected rowTypes result: classes of data, service_id and service_image_id, then the
        // isDataUrl flag.
        const char* types;
    };
    // An address is kept in the same data column as picture bytes, also as a blob; the flag in
    // last place is what tells the two apart.
    const std::vector<Case> cases = {
        {"bytes only", [](ImageRecord& r) { r.data = bytes("\xFF\xD8\xFFjpeg"); }, "blob,null,null,0"},
        {"address", [](ImageRecord& r) { r.setData("https://example.org/a.jpg"); }, "blob,null,null,1"},
        {"service picture",
         [](ImageRecord& r) {
             // The flag is set by hand because setData is not called here. With no address stored,
             // data stays empty and must reach the table as NULL.
             r.service_id = Service::TIDAL;
             r.service_image_id = "abc-def";
             r.isDataUrl = true;
         },
         "null,integer,text,1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageRecord record(*m_database);
        c.fill(record);
        ASSERT_TRUE(record.save());
        // Must stop the test on failure, since the id is dereferenced from the next line on.
        ASSERT_TRUE(record.image_id);
        EXPECT_EQ(rowTypes(*record.image_id), c.types);

        // A separate record, so the comparisons below see what came back from the table and not
        // what was left in memory.
        ImageRecord loaded(*m_database);
        ASSERT_TRUE(loaded.load(*record.image_id));
        EXPECT_EQ(loaded.data, record.data);
        EXPECT_EQ(loaded.isDataUrl, record.isDataUrl);
        EXPECT_EQ(loaded.service_id, record.service_id);
        EXPECT_EQ(loaded.service_image_id, record.service_image_id);

        // A second save updates the same row; emptied fields become NULL.
        const auto id = *record.image_id;
        record.service_id.reset();
        record.service_image_id.clear();
        record.data = bytes("x");
        ASSERT_TRUE(record.save());
        EXPECT_EQ(*record.image_id, id);
        // The first 15 characters are "blob," and twice "null,". The flag after them is cut off
        // because the second save keeps each case's own value, 0 or 1.
        EXPECT_EQ(rowTypes(id).substr(0, 15), "blob,null,null,");
        // A missing row leaves a loaded record as it was.
        EXPECT_FALSE(loaded.load(id + 1000));
        EXPECT_EQ(*loaded.image_id, id);
    }
}

// The stored row written straight from its bytes reads as the loaded record's form, and a
// row that is not there writes nothing, not even the caller's enclosing members.
TEST_F(ImageRecordTest, WritesAStoredRowAsItsLoadedForm)
{
    struct Case {
        std::vector<std::uint8_t> data;
        bool isDataUrl;
        std::optional<Service> service;
        std::string serviceImageId;
    };
    // Data lengths of 33, 1, 2 and 0 bytes cover base64 with no padding, two padding characters,
    // one, and no data. The quotes inside the service image id make the writer escape it.
    const std::vector<Case> cases = {
        {bytes("picture bytes with \"quotes\" and \x01"), false, std::nullopt, ""},
        {bytes("a"), false, std::nullopt, ""},
        {bytes("ab"), true, Service::TIDAL, "id \"7\""},
        {{}, false, Service::Qobuz, "x"},
    };
    for (const auto& c : cases) {
        ImageRecord stored(*m_database);
        stored.data = c.data;
        stored.isDataUrl = c.isDataUrl;
        stored.service_id = c.service;
        stored.service_image_id = c.serviceImageId;
        ASSERT_TRUE(stored.save());
        ImageRecord loaded(*m_database);
        ASSERT_TRUE(loaded.load(*stored.image_id));

        rapidjson::StringBuffer buffer;
        JsonWriter writer(buffer);
        // The enclosing array would reveal output from the missing row as an extra element in the
        // final text.
        writer.StartArray();
        int found = 0;
        // The callback is the caller's chance to write its enclosing members once the row is known
        // to exist. Both calls share the counter, so a total of 1 shows that the missing row did
        // not trigger it.
        ASSERT_TRUE(ImageRecord::writeStoredJson(*m_database, *stored.image_id, writer, [&] { ++found; }));
        EXPECT_FALSE(ImageRecord::writeStoredJson(*m_database, *stored.image_id + 1000, writer, [&] { ++found; }));
        writer.EndArray();
        EXPECT_EQ(found, 1);
        EXPECT_EQ(std::string(buffer.GetString()), "[" + json(loaded) + "]") << c.serviceImageId;
    }
}

TEST_F(ImageRecordTest, WritesAndReadsItsJsonForm)
{
    ImageRecord fresh(*m_database);
    // An unsaved, empty record leaves out its id, data and service members instead of writing
    // null; the flag is written even when false.
    EXPECT_EQ(json(fresh), R"({"isDataUrl":false})");

    ImageRecord stored(*m_database);
    stored.data = bytes("pic");
    ASSERT_TRUE(stored.save());
    const std::string text = json(stored);
    // The three bytes of "pic" encode to "cGlj" without padding.
    EXPECT_EQ(text, R"({"image_id":)" + std::to_string(*stored.image_id) + R"(,"isDataUrl":false,"imageData":"cGlj"})");

    struct Case {
        std::string document;
        std::optional<std::int64_t> id;
        bool isDataUrl;
        std::string data;
        std::optional<Service> service;
        std::string serviceImageId;
    };
    // Members of the wrong type are ignored one by one and keep their defaults: the number 1 is no
    // boolean, the string "7" no id. 4294967296 is 2^32, one more than 32 bits can hold, so it
    // must be dropped and not wrapped to 0. A document that is an array gives an empty record.
    const std::vector<Case> cases = {
        {text, stored.image_id, false, "pic", std::nullopt, ""},
        {R"({"isDataUrl":1,"imageData":"aHR0cDovL3g="})", std::nullopt, false, "http://x", std::nullopt, ""},
        {R"({"isDataUrl":true,"service_id":2,"service_image_id":"p1"})", std::nullopt, true, "", Service::TIDAL, "p1"},
        {R"({"image_id":"7","service_id":"2","service_image_id":5,"imageData":3})", std::nullopt, false, "",
         std::nullopt, ""},
        {R"({"service_id":4294967296})", std::nullopt, false, "", std::nullopt, ""},
        {R"([1,2])", std::nullopt, false, "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        rapidjson::Document document;
        document.Parse(c.document.c_str());
        const ImageRecord record = ImageRecord::fromJson(*m_database, document);
        EXPECT_EQ(record.image_id, c.id);
        EXPECT_EQ(record.isDataUrl, c.isDataUrl);
        EXPECT_EQ(record.data, bytes(c.data));
        EXPECT_EQ(record.service_id, c.service);
        EXPECT_EQ(record.service_image_id, c.serviceImageId);
    }
}

TEST_F(ImageRecordTest, DeliversStoredBytesAtOnceAndFetchesAddresses)
{
    RecordingSource source;
    struct Case {
        const char* name;
        std::function<void(ImageRecord&)> fill;
        // False passes a null source to requestData.
        bool withRegistry;
        bool success;
        std::vector<std::string> fetched;
    };
    // Together these fix the order of choice: without the flag the stored bytes are delivered,
    // even when empty; with it a source is required, an address built from the service is tried
    // first, then the stored one, and with neither the request fails without a fetch.
    const std::vector<Case> cases = {
        {"stored bytes, no registry needed", [](ImageRecord& r) { r.data = bytes("pic"); }, false, true, {}},
        {"empty stored bytes still succeed", [](ImageRecord&) {}, false, true, {}},
        {"address without registry", [](ImageRecord& r) { r.setData("https://x/a.jpg"); }, false, false, {}},
        {"web address", [](ImageRecord& r) { r.setData("https://x/a.jpg"); }, true, true, {"https://x/a.jpg"}},
        {"service picture built for the size",
         [](ImageRecord& r) {
             // Both addresses are present here, so the expected fetch proves that the built one
             // wins.
             r.setData("https://stored/ignored.jpg");
             r.service_id = Service::TIDAL;
             r.service_image_id = "p1";
         },
         true, true, {"https://pictures.example/p1/4/300x200.jpg"}},
        {"service without addresses falls back to the stored one",
         [](ImageRecord& r) {
             r.setData("https://stored/q.jpg");
             r.service_id = Service::Qobuz;
             r.service_image_id = "q1";
         },
         true, true, {"https://stored/q.jpg"}},
        {"nothing to fetch",
         [](ImageRecord& r) {
             r.isDataUrl = true;
             r.service_id = Service::Qobuz;
         },
         true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One source serves all cases; without this the earlier addresses would remain in the
        // comparison.
        source.fetched.clear();
        ImageRecord record(*m_database);
        c.fill(record);
        int calls = 0;
        bool success = false;
        record.requestData(300, 200, c.withRegistry ? &source : nullptr, ImageRecord::artistPicture,
                           [&](bool ok, ImageBytes) {
                               ++calls;
                               success = ok;
                           });
        EXPECT_EQ(calls, 1);  // synchronously here: the recording source answers at once
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(source.fetched, c.fetched);
    }
}

}  // namespace TestFile_library_images_ImageRecordTest
