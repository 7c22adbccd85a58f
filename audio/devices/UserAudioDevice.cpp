// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/devices/UserAudioDevice.h"

#include "audio/devices/DeviceRowQuery.h"
#include "audio/devices/UserAudioDeviceHeld.h"
#include "foundation/log/Log.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/TrackSql.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>

namespace Corvelane::Audio {

using namespace Data::TrackSql;

namespace {

// An unknown text gives nothing rather than local, the field's default, so that callers can tell a
// damaged row from a real local device.
std::optional<AudioDeviceType> typeFromText(const std::string& text)
{
    if (text == "local")
        return AudioDeviceType::local;
    if (text == "upnp")
        return AudioDeviceType::upnp;
    if (text == "chromecast")
        return AudioDeviceType::chromecast;
    return std::nullopt;
}

// The settings reader keeps defaults for anything it cannot read; a stored text that is not
// a JSON object at all is a damaged row and is reported as such.
std::optional<AudioDeviceSettings> readSettings(const std::string& text)
{
    // This parse only judges the text, and fromJson then reads it again. "{}" passes and yields
    // default settings, while "[]" or a cut-off object gives nothing.
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    if (document.HasParseError() || !document.IsObject())
        return std::nullopt;
    return AudioDeviceSettings::fromJson(text);
}

// NULL reads as empty, so a row without manufacturer or model name still loads.
std::string text(const SqliteStatement& s, int i) { return s.columnIsNull(i) ? std::string() : s.columnText(i); }

}  // namespace

bool UserAudioDevice::loadFromDatabase(const std::string& id)
{
    if (!database)
        return false;
    // A row stored and not yet written is the row.
    if (auto held = heldUserAudioDevice(*database, id)) {
        // The assignment replaces every field, the database pointer included, so the caller's own
        // pointer is put back afterwards.
        auto* library = database;
        *this = std::move(*held);
        database = library;
        return true;
    }
    return database->runSync(
        [&] {
            auto s = deviceRowById(database->connection(),
                                   "SELECT device_type, manufacturer, model_name, local_last_modified_date, "
                                   "cloud_last_modified_date, settings FROM USER_AUDIO_DEVICES WHERE model_id = ?",
                                   id);
            if (!s)
                return false;
            // Fields are filled in place from here on, so a false result can leave the record
            // partly overwritten; callers must not use it then.
            modelId = id;
            const auto type = s->columnIsNull(0) ? std::nullopt : typeFromText(s->columnText(0));
            // An unknown type keeps the previous one and the other columns are still read; the
            // last return then reports the failure.
            if (type)
                deviceType = *type;
            manufacturer = text(*s, 1);
            modelName = text(*s, 2);
            // The date columns hold Julian days, while the record counts whole seconds; save
            // converts the other way. The column order here is local first, then cloud.
            localLastModified = julianToWholeSeconds(s->columnDouble(3));
            cloudLastModified = julianToWholeSeconds(s->columnDouble(4));
            if (s->columnIsNull(5))
                return false;
            auto read = readSettings(s->columnText(5));
            if (!read)
                return false;
            settings = std::move(*read);
            return type.has_value();
        },
        0);
}

// Needs a non-null database, which is not checked here; store checks it before calling. All seven
// columns are written, so the record must be complete: an empty field overwrites what the row
// held.
bool UserAudioDevice::save()
{
    Platform::SqliteConnection& c = database->connection();
    auto s = prepare(c, "INSERT OR REPLACE INTO USER_AUDIO_DEVICES (model_id, device_type, manufacturer, model_name, "
                        "local_last_modified_date, cloud_last_modified_date, settings) VALUES (?, ?, ?, ?, ?, ?, ?)");
    bool ok = false;
    if (s) {
        s->bindText(1, modelId);
        const std::string_view typeName = audioDeviceTypeName(deviceType);
        // A type without a name is stored as NULL. Such a row makes loadFromDatabase return false
        // and is skipped by loadUnsynced.
        if (typeName.empty())
            s->bindNull(2);
        else
            s->bindText(2, typeName);
        s->bindText(3, manufacturer).bindText(4, modelName);
        s->bindDouble(5, toJulian(static_cast<double>(localLastModified)));
        s->bindDouble(6, toJulian(static_cast<double>(cloudLastModified)));
        s->bindText(7, settings.toJson(deviceType));
        // Stays false when the statement could not be prepared, so both kinds of failure share the
        // log line below.
        ok = s->stepResult() == Code::Done;
    }
    if (!ok)
        logMessage("Save for UserAudioDevice " + modelId + " failed with error " + c.errorMessage(), Util::LogError);
    return ok;
}

bool UserAudioDevice::store() const
{
    if (!database || modelId.empty())
        return false;
    auto& db = *database;
    if (db.isClosed())
        return false;
    // A row of the model still held is written after it: this one then goes the same way.
    const bool writeNow = db.isDatabaseThread()
                          || (!Dispatch::isMainThread() && !db.writesWaitForStartCheck()
                              && !heldUserAudioDevice(db, modelId));
    // On the database thread this holds regardless of held rows. The main thread never writes
    // directly, and other threads do so only when no start check is pending and no row of this
    // model is held, since the held write would otherwise land later and put older values back.
    if (writeNow) {
        // save is not const, so it works on a copy. Capturing the copy by reference is fine
        // because runSync returns only after the write.
        UserAudioDevice row = *this;
        try {
            return db.runSync([&row] { return row.save(); });
        } catch (const std::runtime_error&) {
            // The library can close between the test above and this write. That case is an
            // ordinary false; an error while it is still open goes on to the caller.
            if (!db.isClosed())
                throw;
            return false;
        }
    }
    return holdUserAudioDevice(*this);
}

std::vector<UserAudioDevice> UserAudioDevice::loadUnsynced(Data::LibraryDatabase& db)
{
    std::vector<UserAudioDevice> rows;
    auto s = prepare(db.connection(), "SELECT model_id, device_type, manufacturer, model_name, local_last_modified_date, "
                                      "cloud_last_modified_date, settings FROM USER_AUDIO_DEVICES WHERE "
                                      "cloud_last_modified_date < local_last_modified_date");
    if (!s)
        return rows;
    while (s->stepResult() == Code::Row) {
        // Columns 0, 1 and 6 are the id, type and settings, without which a row cannot be
        // exchanged. It is skipped, as is one with unreadable content below, and the remaining
        // rows are still returned.
        if (s->columnIsNull(0) || s->columnIsNull(1) || s->columnIsNull(6))
            continue;
        const auto type = typeFromText(s->columnText(1));
        auto read = readSettings(s->columnText(6));
        if (!type || !read)
            continue;
        UserAudioDevice device;
        device.database = &db;
        device.modelId = s->columnText(0);
        device.deviceType = *type;
        device.manufacturer = text(*s, 2);
        device.modelName = text(*s, 3);
        device.localLastModified = julianToWholeSeconds(s->columnDouble(4));
        device.cloudLastModified = julianToWholeSeconds(s->columnDouble(5));
        device.settings = std::move(*read);
        rows.push_back(std::move(device));
    }
    // A held row replaces its stored one, synced or not.
    for (auto& held : heldUserAudioDevices(db)) {
        // The stored row goes first, even if the held one turns out to be synced. With stored
        // dates local 200, cloud 100 and a held row at 200 for both, the model drops out of the
        // result instead of being sent with old settings.
        std::erase_if(rows, [&held](const UserAudioDevice& row) { return row.modelId == held.modelId; });
        // Equal dates count as synced, matching the strict comparison in the query.
        if (held.cloudLastModified < held.localLastModified) {
            held.database = &db;
            rows.push_back(std::move(held));
        }
    }
    return rows;
}

std::string UserAudioDevice::latestCloudModifiedDate(Data::LibraryDatabase& db)
{
    // Kept optional so that no rows at all, which gives an empty text, differs from a latest date
    // of 0, which gives "1970-01-01T00:00:00Z".
    std::optional<std::int64_t> latest;
    for (const auto& held : heldUserAudioDevices(db))
        latest = std::max(latest.value_or(held.cloudLastModified), held.cloudLastModified);
    auto s = prepare(db.connection(),
                     "SELECT cloud_last_modified_date FROM USER_AUDIO_DEVICES ORDER BY cloud_last_modified_date DESC");
    // Sorted descending, the first row has the latest stored date, so one step is enough. The
    // later of it and the held dates wins: held 300 and stored 500 give 500.
    if (s && s->stepResult() == Code::Row) {
        const std::int64_t stored = julianToWholeSeconds(s->columnDouble(0));
        latest = std::max(latest.value_or(stored), stored);
    }
    if (!latest)
        return {};
    return deviceSyncTimeText(*latest);
}

std::string deviceSyncTimeText(std::int64_t seconds)
{
    const auto t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    // gmtime_r fills the caller's own struct, which lets several threads convert at once. It fails
    // when the year does not fit, and the text is then empty.
    if (!gmtime_r(&t, &utc))
        return {};
    char buffer[128];
    // The struct counts years from 1900 and months from 0, hence the additions: 86400 seconds
    // gives year 70, month 0, day 2, written as "1970-01-02T00:00:00Z".
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02uT%02u:%02u:%02uZ", static_cast<unsigned>(utc.tm_year + 1900),
                  static_cast<unsigned>(utc.tm_mon + 1), static_cast<unsigned>(utc.tm_mday),
                  static_cast<unsigned>(utc.tm_hour), static_cast<unsigned>(utc.tm_min),
                  static_cast<unsigned>(utc.tm_sec));
    return buffer;
}

std::int64_t deviceSyncTimeFromText(const std::string& text)
{
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // sscanf returns the number of fields converted, so a bare date such as "2024-01-02" gives 3
    // and the result is 0. The closing Z is not a field and does not affect the count. A result of
    // 0 can also mean the very start of 1970.
    if (std::sscanf(text.c_str(), "%04u-%02u-%02uT%02u:%02u:%02uZ", &y, &mo, &d, &h, &mi, &s) != 6)
        return 0;
    std::tm date{};
    date.tm_year = static_cast<int>(y) - 1900;
    date.tm_mon = static_cast<int>(mo) - 1;
    date.tm_mday = static_cast<int>(d);
    date.tm_hour = static_cast<int>(h);
    date.tm_min = static_cast<int>(mi);
    date.tm_sec = static_cast<int>(s);
    // timegm reads the fields as UTC, where mktime would apply the machine's time zone. It also
    // normalises out-of-range fields instead of refusing them: month 13 becomes January of the
    // next year.
    return static_cast<std::int64_t>(timegm(&date));
}

}  // namespace Corvelane::Audio
