// SPDX-License-Identifier: GPL-3.0-or-later
// User audio-device rows in a real library file: round trips, dates as Julian days, the
// rows to send and the latest cloud date.

#include "audio/devices/UserAudioDevice.h"
#include "library/db/LibraryDatabase.h"
#include "platform/sqlite/SqliteConnection.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace TestFile_audio_devices_UserAudioDeviceTest {

using Corvelane::Audio::AudioDeviceType;
using Corvelane::Audio::UserAudioDevice;
using Corvelane::Data::LibraryDatabase;

namespace {

// Saves and loads user device rows in a library file made afresh for each test. Normal rows go in
// through save(), which works on a copy bound to the fixture's library, while exec() plants rows
// by raw SQL that save() would not write. The tests then read them back one by one, as the list
// still to be sent, and as the latest cloud date.
class UserAudioDevices : public ::testing::Test {
protected:
    Corvelane::Testing::TempDir dir;
    LibraryDatabase db{dir.file("library.sqlite")};
    void SetUp() override { db.createSchema(); }

    bool save(UserAudioDevice device)
    {
        device.database = &db;
        return db.runSync([&] { return device.save(); });
    }
    void exec(const std::string& sql)
    {
        db.runSync([&] { db.connection().exec(sql); });
    }
};

}  // namespace

TEST_F(UserAudioDevices, RowsRoundTripWithTheirDates)
{
    UserAudioDevice device;
    device.modelId = "usb:1234";
    device.deviceType = AudioDeviceType::upnp;
    device.manufacturer = "Maker";
    device.modelName = "DAC";
    // Zero is a real date here, 1970-01-01, and must come back as 0.
    device.localLastModified = 0;
    // Has a time of day, so the round trip and the text 2020-09-13T12:26:40Z below show that the
    // Julian day keeps its fraction to the second.
    device.cloudLastModified = 1600000000;
    device.settings.manufacturerNameOverride = "Other";
    ASSERT_TRUE(save(device));

    UserAudioDevice read;
    read.database = &db;
    ASSERT_TRUE(read.loadFromDatabase("usb:1234"));
    EXPECT_EQ(read.deviceType, AudioDeviceType::upnp);
    EXPECT_EQ(read.manufacturer, "Maker");
    EXPECT_EQ(read.localLastModified, 0);
    EXPECT_EQ(read.cloudLastModified, 1600000000);
    EXPECT_EQ(read.settings, device.settings);
    EXPECT_FALSE(read.loadFromDatabase("missing"));

    device.modelName = "DAC 2";
    ASSERT_TRUE(save(device));
    EXPECT_EQ(db.runSync([&] { return UserAudioDevice::latestCloudModifiedDate(db); }), "2020-09-13T12:26:40Z");

    // Outside the known device types, so the save must report failure.
    device.deviceType = static_cast<AudioDeviceType>(7);
    EXPECT_FALSE(save(device));
}

TEST_F(UserAudioDevices, OnlyKnownTypesWithSettingsAndNewerLocalDatesAreSent)
{
    EXPECT_EQ(db.runSync([&] { return UserAudioDevice::latestCloudModifiedDate(db); }), "");
    // The values follow the table's column order, the two dates being local, then cloud. 2440587.5
    // is 1970-01-01 and 2440588.5 a day later. Only 'a' qualifies: 'b' has its type in the wrong
    // letter case, 'c' has no settings, 'd' is not newer than its cloud date and 'e' has settings
    // that do not parse.
    exec("INSERT INTO USER_AUDIO_DEVICES VALUES ('a', 'local', NULL, 'A', 2440588.5, 2440587.5, '{}');"
         "INSERT INTO USER_AUDIO_DEVICES VALUES ('b', 'UPnP', NULL, 'B', 2440588.5, 2440587.5, '{}');"
         "INSERT INTO USER_AUDIO_DEVICES VALUES ('c', 'local', NULL, 'C', 2440588.5, 2440587.5, NULL);"
         "INSERT INTO USER_AUDIO_DEVICES VALUES ('d', 'local', NULL, 'D', 2440587.5, 2440587.5, '{}');"
         "INSERT INTO USER_AUDIO_DEVICES VALUES ('e', 'chromecast', NULL, 'E', 2440588.5, 2440587.5, 'not json');");
    auto rows = db.runSync([&] { return UserAudioDevice::loadUnsynced(db); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].modelId, "a");
    // One day past the epoch: (2440588.5 - 2440587.5) * 86400.
    EXPECT_EQ(rows[0].localLastModified, 86400);
    EXPECT_EQ(rows[0].database, &db);
    EXPECT_EQ(db.runSync([&] { return UserAudioDevice::latestCloudModifiedDate(db); }), "1970-01-01T00:00:00Z");

    UserAudioDevice device;
    device.database = &db;
    EXPECT_FALSE(device.loadFromDatabase("b"));
    // Unlike an unknown id in the manufacturer records, a row that is found but rejected has
    // already filled in some fields, so the object must not be used as loaded after false.
    EXPECT_EQ(device.modelName, "B");
    EXPECT_FALSE(device.loadFromDatabase("c"));
}

}  // namespace TestFile_audio_devices_UserAudioDeviceTest
