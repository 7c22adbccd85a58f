// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/playback/DeviceSettingsSync.h"

#include "audio/devices/UserAudioDevice.h"
#include "audio/output/AudioDeviceDescription.h"
#include "audio/output/AudioOutput.h"
#include "controller/app/AppController.h"
#include "controller/playback/PlaybackController.h"
#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "foundation/records/OnlineService.h"
#include "foundation/util/Strings.h"
#include "foundation/records/WebRequest.h"
#include "library/db/LibraryDatabase.h"
#include "platform/curl/CurlError.h"
#include "platform/curl/HttpExchange.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace Corvelane::Controller {

namespace {

using Audio::AudioDeviceType;
using Audio::UserAudioDevice;

// Wall-clock time in whole seconds, used both as a row's local change time and as the time of an
// upload, so the two can be compared.
std::int64_t nowSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Reads the type by comparing against the names audioDeviceTypeName writes, so uploads and fetches
// share one spelling. Any other text gives no value, and storeFetchedDeviceSettings then skips the
// element instead of filing it under a wrong type.
std::optional<AudioDeviceType> deviceTypeFromText(std::string_view text)
{
    for (auto type : {AudioDeviceType::local, AudioDeviceType::upnp, AudioDeviceType::chromecast})
        if (Audio::audioDeviceTypeName(type) == text)
            return type;
    return std::nullopt;
}

// What the upload and the fetch have in common. Each caller adds its own part afterwards: the
// upload sets the method, body and tighter time limits, while the fetch sends the request as it is
// built here.
Platform::HttpRequest serviceRequest(const OnlineServiceConnection& connection, std::string url)
{
    Platform::HttpRequest request = Net::webRequest(std::move(url));
    // With no file named, whatever webRequest set up for certificates stays in place.
    if (!connection.caFile.empty())
        request.caFile = connection.caFile;
    if (!connection.accessToken.empty())
        request.sessionHeaders = {"Authorization: Bearer " + connection.accessToken};
    request.totalTimeout = std::chrono::seconds(60);
    // 8 shifted left by 20 bits is 8,388,608 bytes, or 8 MiB, as the limit on the reply's size.
    request.maxReplyBytes = 8u << 20;
    return request;
}

// No value means the model has no row, which callers must keep apart from a row that holds default
// settings.
std::optional<Audio::AudioDeviceSettings> storedSettings(Data::LibraryDatabase& database, const std::string& modelId)
{
    UserAudioDevice row;
    row.database = &database;
    if (!row.loadFromDatabase(modelId))
        return std::nullopt;
    return row.settings;
}

// Step 2 of the sync: the device's row, written only when its settings changed.
void storeDeviceRow(Data::LibraryDatabase& database, const Audio::AudioDeviceDescription& device)
{
    UserAudioDevice row;
    row.database = &database;
    const std::string modelId = device.makeUid();
    if (row.loadFromDatabase(modelId)) {
        // An unchanged device returns before the time stamp below, so letting it go again does not
        // make its row look newly changed.
        if (row.settings == device.settings)
            return;
        row.settings = device.settings;
    } else {
        // Starts from a blank row, so nothing from the failed load can remain. The assignment also
        // clears the database pointer, which is why it is set a second time.
        row = UserAudioDevice();
        row.database = &database;
        row.modelId = modelId;
        row.deviceType = static_cast<AudioDeviceType>(device.kind);
        row.manufacturer = device.manufacturer;
        row.modelName = device.modelName;
        row.cloudLastModified = 0;
        row.settings = device.settings;
    }
    // Reached for a new row and for changed settings alike. An existing row keeps its cloud time
    // here, so the local time moves past it and marks the change as not yet sent.
    row.localLastModified = nowSeconds();
    // Held, not waited for, where a wait would hold the window (a stop, a queue switch made
    // while the start's check holds the file).
    if (!row.modelId.empty())
        row.store();
}

// Builds the JSON array for the upload, one object per row. Every object carries the same
// cloudTime in place of the row's stored one, because that is the time markUploaded writes once
// the service has accepted the rows.
std::string uploadBody(const std::vector<UserAudioDevice>& rows, std::int64_t cloudTime)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    // Passes the length explicitly, since a string_view need not end in a null character.
    const auto str = [&w](std::string_view s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); };
    w.StartArray();
    for (const auto& row : rows) {
        w.StartObject();
        w.Key("modelId");
        str(row.modelId);
        w.Key("deviceType");
        str(Audio::audioDeviceTypeName(row.deviceType));
        w.Key("manufacturer");
        str(row.manufacturer);
        w.Key("modelName");
        str(row.modelName);
        w.Key("cloudLastModified");
        str(Audio::deviceSyncTimeText(cloudTime));
        w.Key("localLastModified");
        str(Audio::deviceSyncTimeText(row.localLastModified));
        w.Key("settings");
        const std::string settings = row.settings.toJson(row.deviceType);
        // The settings are already JSON text, so they go in unescaped as a nested object; writing
        // them as a string would make the service receive quoted text instead.
        w.RawValue(settings.c_str(), settings.size(), rapidjson::kObjectType);
        w.EndObject();
    }
    w.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// After a 2xx reply: each sent row takes the upload time as its cloud time, unless it changed
// locally while the request was out (that change still has to go).
void markUploaded(Data::LibraryDatabase& database, const std::vector<UserAudioDevice>& sent, std::int64_t cloudTime)
{
    for (const auto& row : sent) {
        UserAudioDevice current;
        current.database = &database;
        // A row sent with local time 100 and changed at 130 during the request no longer matches,
        // so it keeps its old cloud time. A row deleted meanwhile is skipped too, rather than
        // created again.
        if (!current.loadFromDatabase(row.modelId) || current.localLastModified != row.localLastModified)
            continue;
        // The freshly loaded row is the one stored, so the cloud time is all that changes in it.
        current.cloudLastModified = cloudTime;
        current.store();
    }
}

}  // namespace

// An address that isWebUrl does not accept counts as offline even when the flag is false, so no
// request is built from it.
bool OnlineServiceConnection::isOffline() const
{
    return offline || !Platform::isWebUrl(serviceUrl);
}

// Uses its own flag and the retrieval address, so the start-up fetch can be off while uploads
// still go out, and the other way round.
bool OnlineServiceConnection::isOfflineAtStartup() const
{
    return startupOffline || !Platform::isWebUrl(retrievalUrl);
}

// The access token and both offline flags keep their defaults. Until a token is filled in,
// serviceRequest adds no Authorization header.
std::shared_ptr<OnlineServiceConnection> OnlineServiceConnection::fromSettings()
{
    auto connection = std::make_shared<OnlineServiceConnection>();
    connection->serviceUrl = Util::UserDefaults::getString(kServiceUrlSetting);
    connection->retrievalUrl = Util::UserDefaults::getString(kRetrievalUrlSetting);
    connection->caFile = Net::trustedCertificateFile();
    return connection;
}

// The lookup holds the library weakly, so an engine that keeps it does not keep the library open.
// Each call locks it for as long as the row is being read.
std::function<std::optional<Audio::AudioDeviceSettings>(const std::string&)> storedDeviceSettingsLookup(
    std::weak_ptr<Data::LibraryDatabase> database)
{
    return [database = std::move(database)](const std::string& modelId) -> std::optional<Audio::AudioDeviceSettings> {
        const auto open = database.lock();
        return open ? storedSettings(*open, modelId) : std::nullopt;
    };
}

void applyStoredDeviceSettings(Data::LibraryDatabase& database, Audio::AudioDeviceDescription& device)
{
    device.applyUserSettings([&database](const std::string& modelId) { return storedSettings(database, modelId); });
}

void syncDeviceSettings(const std::shared_ptr<Data::LibraryDatabase>& database,
                        const std::shared_ptr<const OnlineServiceConnection>& connection,
                        const Audio::AudioDeviceDescription& device, std::function<void()> done)
{
    const auto finish = [&done] {
        if (done)
            done();
    };
    // Without the library (the application is going away) there is nothing to store, but a
    // quit or a queue switch waits for `done`: it must still run.
    if (!database) {
        finish();
        return;
    }
    // Stored before the offline check and before the unsynced rows are loaded: the change is kept
    // without a connection, and with one it can go out in this same upload.
    storeDeviceRow(*database, device);
    if (!connection || connection->isOffline()) {
        finish();
        return;
    }
    auto rows = database->runSync([&] { return UserAudioDevice::loadUnsynced(*database); });
    if (rows.empty()) {
        finish();
        return;
    }
    // Taken once, before the request, so the body and markUploaded use the same value.
    const std::int64_t cloudTime = nowSeconds();
    auto request = serviceRequest(*connection, connection->serviceUrl + OnlineServiceConnection::kUploadPath);
    request.method = "POST";
    request.contentType = "application/json";
    request.body = uploadBody(rows, cloudTime);
    // A redirect is not followed. A 302 therefore ends up as a refused upload below, and its rows
    // stay unsynced.
    request.maxRedirects = 0;
    // A quit and a queue switch wait for `done`: a host that does not answer must not hold
    // them. Rows that did not go out stay unsynced and go with the next upload.
    request.totalTimeout = std::chrono::milliseconds(2000);
    // Connecting may not take longer than the whole request: a limit of 10 seconds would drop to
    // 2, while one of 500 milliseconds would stay.
    request.connectTimeout = std::min(request.connectTimeout, request.totalTimeout);
    // The task owns the library, the request and the sent rows, since this function returns before
    // the reply comes. The rows are also the snapshot markUploaded compares against.
    Dispatch::runAsync([database, request = std::move(request), rows = std::move(rows), cloudTime,
                        done = std::move(done)] {
        // Stays 0 when the request throws. That failure is logged in the handler, so the checks
        // below neither mark rows nor log a second time.
        long status = 0;
        try {
            status = Platform::performHttpRequest(request).status;
        } catch (const Platform::CurlError& error) {
            logMessage(std::string("Audio device settings: upload failed: ") + error.what(), Util::LogError);
        }
        if (status >= 200 && status <= 299)
            markUploaded(*database, rows, cloudTime);
        else if (status != 0)
            logMessage("Audio device settings: upload refused with HTTP " + std::to_string(status), Util::LogError);
        // Posted after the rows are marked, and outside the try block, so a failed transfer
        // reaches `done` as well.
        Dispatch::runOnMain([done] {
            if (done)
                done();
        });
    });
}

// Works element by element, so one bad entry does not cost the others. A body that does not parse,
// or is not an array, writes nothing and returns 0.
std::size_t storeFetchedDeviceSettings(Data::LibraryDatabase& database, std::string_view body)
{
    rapidjson::Document document;
    Platform::parseJsonText(document, body);
    if (document.HasParseError() || !document.IsArray())
        return 0;
    std::size_t written = 0;
    for (const auto& element : document.GetArray()) {
        if (!element.IsObject())
            continue;
        // Gives null for a missing member, because rapidjson's own indexing requires the member to
        // exist.
        const auto member = [&element](const char* name) -> const rapidjson::Value* {
            const auto it = element.FindMember(name);
            return it == element.MemberEnd() ? nullptr : &it->value;
        };
        const auto* id = member("modelId");
        const auto* type = member("deviceType");
        const auto* settings = member("settings");
        // The model id, type and settings are required. The members read further down are
        // optional, and a missing or wrongly typed one leaves the new row's default.
        if (!id || !id->IsString() || id->GetStringLength() == 0 || !type || !type->IsString() || !settings ||
            !settings->IsObject())
            continue;
        const auto deviceType = deviceTypeFromText(std::string_view(type->GetString(), type->GetStringLength()));
        if (!deviceType)
            continue;
        UserAudioDevice row;
        row.database = &database;
        row.modelId.assign(id->GetString(), id->GetStringLength());
        row.deviceType = *deviceType;
        if (const auto* v = member("manufacturer"); v && v->IsString())
            row.manufacturer.assign(v->GetString(), v->GetStringLength());
        if (const auto* v = member("modelName"); v && v->IsString())
            row.modelName.assign(v->GetString(), v->GetStringLength());
        if (const auto* v = member("cloudLastModified"); v && v->IsString())
            row.cloudLastModified = Audio::deviceSyncTimeFromText(v->GetString());
        if (const auto* v = member("localLastModified"); v && v->IsString())
            row.localLastModified = Audio::deviceSyncTimeFromText(v->GetString());
        rapidjson::StringBuffer settingsText;
        rapidjson::Writer<rapidjson::StringBuffer> writer(settingsText);
        // Turned back into text because AudioDeviceSettings::fromJson reads text, not a parsed
        // value.
        settings->Accept(writer);
        row.settings = Audio::AudioDeviceSettings::fromJson(std::string_view(settingsText.GetString(),
                                                                             settingsText.GetSize()));
        // A change made here after the one fetched wins: it goes out with the next upload.
        UserAudioDevice local;
        local.database = &database;
        // With a local time of 200 against a fetched 100, the local row stays. Equal times let the
        // fetched row replace it.
        if (local.loadFromDatabase(row.modelId) && local.localLastModified > row.localLastModified)
            continue;
        // The start's fetch answers while the check may still hold the file: held then, as
        // a write made meanwhile would hold the database thread and the window's reads.
        if (row.store())
            ++written;
    }
    return written;
}

void fetchDeviceSettingsAtStartup(const std::shared_ptr<Data::LibraryDatabase>& database,
                                  const std::shared_ptr<const OnlineServiceConnection>& connection,
                                  std::function<void()> start)
{
    if (!database || !connection || connection->isOfflineAtStartup()) {
        if (start)
            start();
        return;
    }
    // Waits for the database thread, as the address cannot be completed without the newest cloud
    // time.
    const std::string latest = database->runSync([&] { return UserAudioDevice::latestCloudModifiedDate(*database); });
    auto request = serviceRequest(*connection, connection->retrievalUrl + Util::percentEncode(latest));
    Dispatch::runAsync([database, request = std::move(request), start = std::move(start)] {
        try {
            const auto reply = Platform::performHttpRequest(request);
            // Any other status, or an empty body, stores nothing and is not logged; the start goes
            // ahead all the same.
            if (reply.status == 200 && !reply.body.empty()) {
                const std::size_t count = storeFetchedDeviceSettings(
                    *database,
                    std::string_view(reinterpret_cast<const char*>(reply.body.data()), reply.body.size()));
                if (count > 0)
                    logMessage("Audio device settings: retrieved " + std::to_string(count) +
                                   " updated settings from user account",
                               Util::LogInfo);
            }
        } catch (const Platform::CurlError& error) {
            logMessage(std::string("Audio device settings: fetch failed: ") + error.what(), Util::LogError);
        }
        // Comes after the handler, so the audio system's start is posted whether the fetch
        // succeeded or threw a CurlError.
        Dispatch::runOnMain([start] {
            if (start)
                start();
        });
    });
}

// --- PlaybackController's part ----------------------------------------------------------------

void PlaybackController::onDeviceSettingsChanged(Audio::AudioDeviceDescription& device)
{
    // Without the application or its library the device keeps the settings it came with.
    if (const auto app = appController.lock(); app && app->libraryDatabase)
        applyStoredDeviceSettings(*app->libraryDatabase, device);
}

void PlaybackController::fetchOnlineDeviceSettings(std::function<void()> continuation)
{
    const auto app = appController.lock();
    // The fetch can outlast the controller. The continuation is captured separately, so it still
    // runs when the controller is gone.
    std::weak_ptr<PlaybackController> weak = weak_from_this();
    // A null library makes the fetch call back at once, so the missing application needs no branch
    // of its own.
    fetchDeviceSettingsAtStartup(app ? app->libraryDatabase : nullptr, onlineConnection, [weak, continuation] {
        // The device opens while the fetch is out: it takes the rows that came in now, not at
        // its next opening.
        if (const auto self = weak.lock(); self && self->audioOutput)
            self->audioOutput->updateSelectedDevice(
                [&self](Audio::AudioDeviceDescription& device) { self->onDeviceSettingsChanged(device); });
        if (continuation)
            continuation();
    });
}

void PlaybackController::syncOnlineDeviceSettings(const Audio::AudioDeviceDescription& device,
                                                  std::function<void()> done)
{
    // A null library is passed on deliberately: syncDeviceSettings still runs `done`, which a
    // caller may be waiting for.
    const auto app = appController.lock();
    syncDeviceSettings(app ? app->libraryDatabase : nullptr, onlineConnection, device, std::move(done));
}

void PlaybackController::runStopCompletion(std::function<void()> completion)
{
    if (!completion)
        return;
    // With no device selected there are no settings to store, so the completion runs directly on
    // the calling thread.
    if (!audioOutput || !audioOutput->hasSelectedDevice()) {
        completion();
        return;
    }
    syncOnlineDeviceSettings(audioOutput->selectedDevice(), [completion = std::move(completion)] {
        // The sync may call back before returning, on whatever thread asked for the stop, or later
        // on the main queue. This check brings the completion to the main thread in both cases,
        // without a needless extra post when already there.
        if (Dispatch::isMainThread())
            completion();
        else
            Dispatch::runOnMain(completion);
    });
}

}  // namespace Corvelane::Controller
