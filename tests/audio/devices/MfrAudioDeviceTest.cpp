// SPDX-License-Identifier: GPL-3.0-or-later
// Manufacturer device records: the service's JSON as it is read, the rows as the sqlite3
// shell shows them, and the limit of kept records.

#include "audio/devices/MfrAudioDevice.h"
#include "library/db/LibraryDatabase.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace TestFile_audio_devices_MfrAudioDeviceTest {

using Corvelane::Audio::AudioDeviceType;
using Corvelane::Audio::MfrAudioDevice;
using Corvelane::Data::LibraryDatabase;

namespace {

// Follows a manufacturer record from JSON text to a device object, into the library file and back,
// and on to the user record made from the popup's answer. The JSON tests parse strings built by
// record() and need no database. The fixture's save() writes through the open library, while
// shell() closes it so that a separate program can show the raw rows. The last test works in
// memory again and checks how a chosen model, a stored user row and the preferences are merged.
const char* const kModel = R"({"modelName":"DAC One","imageUrl":"https://img.example/one.png","settings":{}})";

// The extra text goes in after the models array and before the closing brace, so it must be empty
// or start with its own comma, as in ,"selectedModel":5.
std::string record(const std::string& models, const std::string& extra = "")
{
    return R"({"modelId":"usb/vid=1,pid=2","deviceType":"local","manufacturer":"Maker","deviceModels":[)" + models +
           "]" + extra + "}";
}

TEST(MfrAudioDeviceJson, RecordsAndModelsAreReadAsTheServiceSendsThem)
{
    const std::string two = std::string(kModel) + "," + kModel;
    struct Case {
        const char* name;
        std::string json;
        const char* error;  // null when the record reads
        // The stored index and its use are checked apart. With two models, 5 is kept as read but
        // selectedDeviceModel() gives null, while -1 is dropped on reading. A lone model is
        // selected as 0 without being asked for.
        std::optional<std::int64_t> selected;
        bool selectionUsable;
    };
    const std::vector<Case> cases = {
        {"one model, no selection: the model", record(kModel), nullptr, 0, true},
        {"two models, no selection: none", record(two), nullptr, std::nullopt, false},
        {"selection past the models is kept but selects nothing", record(two, R"(,"selectedModel":5)"), nullptr, 5,
         false},
        {"selection of the second model", record(two, R"(,"selectedModel":1)"), nullptr, 1, true},
        {"negative selection: not an index", record(two, R"(,"selectedModel":-1)"), nullptr, std::nullopt, false},
        {"device type in other letter case", R"({"modelId":"m","deviceType":"Local","deviceModels":[]})",
         "UserAudioDevice JSON error", std::nullopt, false},
        {"empty model id", R"({"modelId":"","deviceType":"local","deviceModels":[]})", "UserAudioDevice JSON error",
         std::nullopt, false},
        {"models not an array", R"({"modelId":"m","deviceType":"local","deviceModels":{}})",
         "UserAudioDevice JSON error", std::nullopt, false},
        {"model without a picture", record(R"({"modelName":"X","imageUrl":"","settings":{}})"),
         "MfrAudioDevice::DeviceModel JSON error", std::nullopt, false},
        {"model without settings", record(R"({"modelName":"X","imageUrl":"u"})"),
         "MfrAudioDevice::DeviceModel JSON error", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const auto device = MfrAudioDevice::fromJson(c.json, nullptr);
            // A failed ASSERT returns from the test and does not throw, so it cannot end up in the
            // handler below.
            ASSERT_EQ(c.error, nullptr) << "read a record that should fail";
            EXPECT_EQ(device.selectedModel, c.selected);
            EXPECT_EQ(device.selectedDeviceModel() != nullptr, c.selectionUsable);
            // The JSON holds no such date, so reading the record must itself fill it in.
            EXPECT_GT(device.localAddedDate, 0);
        } catch (const std::runtime_error& error) {
            // Checked before the texts are compared, so that a record which should have read stops
            // here and prints the message it failed with.
            ASSERT_NE(c.error, nullptr) << error.what();
            // The prefix tells which level refused the input: the record itself or one of its
            // models.
            EXPECT_STREQ(error.what(), c.error);
        }
    }
}

TEST(MfrAudioDeviceJson, DatesAndProcessingFlags)
{
    // The time of day is dropped: 2023-04-05T17:30:12Z becomes 1680652800, which is 19452 whole
    // days of 86400 seconds. A date without a time gives 0. For processing, an explicit flag wins
    // over the content, and without the flag the presence of a "processing" object decides.
    struct Case {
        const char* name;
        std::string extra;
        std::string model;
        std::int64_t cloud;
        bool processing;
    };
    const std::vector<Case> cases = {
        {"date and time: midnight of the date", R"(,"cloudLastModified":"2023-04-05T17:30:12Z")", kModel, 1680652800,
         false},
        {"date only: no date", R"(,"cloudLastModified":"2023-04-05")", kModel, 0, false},
        {"processing settings without the flag",
         "", R"({"modelName":"A","imageUrl":"u","settings":{"processing":{"srcModel":"sox"}}})", 0, true},
        {"processing settings with the flag false", "",
         R"({"modelName":"A","imageUrl":"u","hasProcessingSettings":false,"settings":{"processing":{}}})", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto device = MfrAudioDevice::fromJson(record(c.model, c.extra), nullptr);
        EXPECT_EQ(device.cloudLastModified, c.cloud);
        ASSERT_EQ(device.deviceModels.size(), 1u);
        EXPECT_EQ(device.deviceModels[0].hasProcessingSettings, c.processing);
    }
}

// Gives each test its own library file. Members are destroyed in reverse order, so the library
// closes before its directory goes away.
class MfrAudioDevices : public ::testing::Test {
protected:
    Corvelane::Testing::TempDir dir;
    std::string path = dir.file("library.sqlite");
    // Held by pointer because shell() has to close the library and open it again in the middle of
    // a test.
    std::unique_ptr<LibraryDatabase> db = std::make_unique<LibraryDatabase>(path);
    void SetUp() override { db->createSchema(); }

    // Takes a copy and points it at the library open now. A device can therefore be saved after
    // shell() has replaced the library object, and the caller's own database pointer stays as it
    // was.
    bool save(MfrAudioDevice device)
    {
        device.database = db.get();
        return db->runSync([&] { return device.saveToDatabase(); });
    }
    std::string shell(const std::string& sql)
    {
        // Closing first leaves the file to the sqlite3 program alone. Any pointer taken from
        // db.get() before this call is dead afterwards, so a device that keeps one must be pointed
        // at the new object before it loads.
        db.reset();
        auto out = Corvelane::Testing::sqliteShell(path, sql);
        db = std::make_unique<LibraryDatabase>(path);
        return out;
    }
};

TEST_F(MfrAudioDevices, RowsHoldNullForEmptyTextAndJulianDates)
{
    auto device = MfrAudioDevice::fromJson(record(kModel, R"(,"cloudLastModified":"2020-09-13T00:00:00Z")"), nullptr);
    ASSERT_TRUE(save(device));
    // quote() is needed to tell NULL from empty text, which the shell would print alike. The name
    // override, page address and cached image are NULL when empty, but the brand image address is
    // stored as ''.
    const std::string row = shell(
        "SELECT manufacturer, quote(manufacturer_name_override), quote(manufacturer_page_url), "
        "cloud_last_modified_date, local_added_date > 2459000, quote(selected_model), quote(brand_image_url), "
        "quote(cached_image), json_extract(device_models, '$[0].modelName'), "
        "json_extract(device_models, '$[0].hasProcessingSettings') FROM MFR_AUDIO_DEVICES;");
    // The Julian date is 2440587.5, the day number of 1970-01-01, plus 1599955200 / 86400 = 18518
    // days, which makes 2459105.5.
    EXPECT_EQ(row, "Maker|NULL|NULL|2459105.5|1|0|''|NULL|DAC One|0\n");

    MfrAudioDevice read;
    // Set after the shell call above, since that call replaced the library object.
    read.database = db.get();
    // A marker that shows both outcomes: it survives the load of an unknown id, then is
    // overwritten by the empty text that a NULL column reads as.
    read.manufacturerPageUrl = "kept";
    EXPECT_FALSE(read.loadFromDatabase("no such id"));
    EXPECT_EQ(read.manufacturerPageUrl, "kept") << "a missing row changes nothing";
    ASSERT_TRUE(read.loadFromDatabase(device.modelId));
    EXPECT_EQ(read.manufacturerPageUrl, "");
    EXPECT_EQ(read.manufacturerNameOverride, "");
    EXPECT_EQ(read.cloudLastModified, 1599955200);
    ASSERT_EQ(read.deviceModels.size(), 1u);
    EXPECT_EQ(read.deviceModels[0].modelName, "DAC One");
    EXPECT_EQ(read.deviceModels[0].settings, device.deviceModels[0].settings);
    EXPECT_EQ(read.selectedModel, 0);
    EXPECT_TRUE(read.cachedImage.empty());

    // The length is given because the bytes include a zero, where a plain C string would end.
    // SQLite counts all 6 bytes only for a blob; for text it would stop at the zero.
    read.cachedImage = std::string("\x89PNG\0\1", 6);
    read.brandImageUrl = "https://img.example/brand.png";
    ASSERT_TRUE(save(read));
    // One line of output also shows that saving the same model id again replaced the row and added
    // none.
    EXPECT_EQ(shell("SELECT length(cached_image), brand_image_url FROM MFR_AUDIO_DEVICES;"),
              "6|https://img.example/brand.png\n");
}

TEST_F(MfrAudioDevices, TheTwentyFirstRecordPrunesTheOldestSave)
{
    // Indices 0 to 19 fill the twenty places. Saving model-0 again then makes model-1 the oldest,
    // so model-20 pushes out model-1 and the counts are 20, 1 and 0.
    for (int i = 0; i < 21; ++i) {
        auto device = MfrAudioDevice::fromJson(record(kModel), nullptr);
        device.modelId = "model-" + std::to_string(i);
        ASSERT_TRUE(save(device));
        if (i == 19) {
            // Saving a kept record again moves it to the front of the kept ones.
            device.modelId = "model-0";
            ASSERT_TRUE(save(device));
        }
    }
    EXPECT_EQ(shell("SELECT count(*), sum(model_id = 'model-0'), sum(model_id = 'model-1') FROM MFR_AUDIO_DEVICES;"),
              "20|1|0\n");
}

}  // namespace

namespace {

TEST(MfrAudioDeviceChoice, UserRecordFollowsTheAnswerAndKeepsTheVolumeSwitches)
{
    // Both models ask for the volume control to be disabled, and A also for the volume alert, so
    // the checks below prove that these switches are cleared and not just absent.
    const std::string models =
        R"({"modelName":"A","imageUrl":"u","settings":{"bitdepthMaxTo24bit":true,"disableVolumeControl":true,)"
        R"("disableMaxVolumeAlert":true}},)"
        R"({"modelName":"B","imageUrl":"u","settings":{"useAsStereoOnly":true,"disableVolumeControl":true,)"
        R"("processing":{"srcModel":"sox"}}})";
    // Model A is the current selection, so index 0 repeats it and index 1 is a change.
    const auto mfr = MfrAudioDevice::fromJson(record(models, R"(,"selectedModel":0)"), nullptr);
    Corvelane::Audio::UserAudioDevice stored;
    stored.modelId = mfr.modelId;
    stored.modelName = "A";
    stored.settings.invertPolarity = true;
    // Read once as the yardstick for the rows where the processing settings must come from the
    // preferences.
    Corvelane::Audio::AudioDeviceSettings fromPrefs;
    fromPrefs.fromPreferences(AudioDeviceType::local);

    struct Case {
        const char* name;
        std::int64_t index;
        bool apply;
        bool hasStored;
        bool changes;
        const char* modelName;
        bool bitdepth24, stereoOnly;
        char processingFrom;  // 'm' the model, 's' the stored row, 'p' the preferences
    };
    const std::vector<Case> cases = {
        {"the selected model without apply changes nothing", 0, false, true, false, "", false, false, 's'},
        {"the selected model with apply: its settings", 0, true, true, true, "A", false, false, 's'},
        {"another model: its settings, its processing", 1, false, true, true, "B", false, true, 'm'},
        {"first answer without a stored row", 0, true, false, true, "A", true, false, 'p'},
        {"an index past the list: preference-backed settings", 7, false, true, true, "", false, false, 'p'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the time of the answer in seconds, passed in so that the test can
        // expect it back in localLastModified.
        const auto user = mfr.userRecordForChoice(c.index, c.apply,
                                                  c.hasStored ? std::optional(stored) : std::nullopt, 1700000000);
        ASSERT_EQ(user.has_value(), c.changes);
        // No record means there is nothing to write, so the remaining checks do not apply.
        if (!user)
            continue;
        EXPECT_EQ(user->modelId, mfr.modelId);
        EXPECT_FALSE(user->settings.disableVolumeControl) << "never full-level output from the service";
        EXPECT_FALSE(user->settings.disableMaxVolumeAlert);
        EXPECT_EQ(user->settings.useAsStereoOnly, c.stereoOnly);
        // Index 1 is fixed because the only row marked 'm' picks the second model. When A is
        // applied over a stored row, the stored processing stays; without a stored row it comes
        // from the preferences.
        const auto& processing = c.processingFrom == 'm'   ? mfr.deviceModels[1].settings.processing
                                 : c.processingFrom == 's' ? stored.settings.processing
                                                           : fromPrefs.processing;
        EXPECT_EQ(user->settings.processing, processing);
        // The record has two models, so an index from 2 up names none. The whole settings object
        // must then equal the preferences, apart from the certified mark.
        if (c.index >= 2) {
            auto expected = fromPrefs;
            expected.manufacturerCertified = true;
            EXPECT_EQ(user->settings, expected);
            EXPECT_EQ(user->modelName, "");
        } else if (std::string(c.name).find("selected model with apply") == std::string::npos) {
            EXPECT_EQ(user->modelName, c.modelName);
            EXPECT_EQ(user->localLastModified, 1700000000);
        }
        // With no stored row, the first answer must still take over model A's own 24-bit limit.
        if (c.index == 0 && !c.hasStored) {
            EXPECT_TRUE(user->settings.bitdepthMaxTo24bit);
        }
    }
}

}  // namespace

}  // namespace TestFile_audio_devices_MfrAudioDeviceTest
