// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Each output device's own settings, kept per model in USER_AUDIO_DEVICES and mirrored to the
// user's online account: stored when an engine lets a device go, the rows changed since the
// last upload sent to the account, and the rows changed there fetched at start-up before the
// audio system starts.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Audio {
struct AudioDeviceDescription;
struct AudioDeviceSettings;
}

namespace Corvelane::Controller {

// The least connection to the user's online account: its two addresses are settings, and it
// is offline while the address it needs is unset.
struct OnlineServiceConnection {
    static constexpr const char* kServiceUrlSetting = "OnlineServiceBaseUrl";
    static constexpr const char* kRetrievalUrlSetting = "OnlineDeviceSettingsRetrievalUrl";
    static constexpr const char* kUploadPath = "/api/online/device/saveUpdated";

    // Base address of the account service; the upload goes to it followed by kUploadPath.
    std::string serviceUrl;
    // The fetch asks this address followed by the newest cloud time, percent-encoded.
    std::string retrievalUrl;
    // Sent as a bearer token to the service's own origin only; empty: none.
    std::string accessToken;
    // Authorities to trust instead of the system's, as a PEM file ("TrustedCertificateFile");
    // empty: the system's.
    std::string caFile;
    bool offline = false;
    bool startupOffline = false;

    bool isOffline() const;
    bool isOfflineAtStartup() const;
    // The connection the settings describe. Any thread.
    static std::shared_ptr<OnlineServiceConnection> fromSettings();
};

// Applies the stored settings of the device's model to `device`, or the preference ones when
// the model has no row. Any thread but the database thread (blocks on it).
void applyStoredDeviceSettings(Data::LibraryDatabase& database, Audio::AudioDeviceDescription& device);

// The same as an engine's settings lookup: the stored settings of a model, none without a row
// or once the library is closed. Any thread but the database thread.
std::function<std::optional<Audio::AudioDeviceSettings>(const std::string& modelId)> storedDeviceSettingsLookup(
    std::weak_ptr<Data::LibraryDatabase> database);

// Stores the device's settings and sends every row changed since its last upload. `done` runs
// once in every case: at once (before returning) without a database, offline or with nothing
// to send, else on the main queue once the service answered. A row counts as uploaded only on
// a 2xx reply, and only while it has not changed again meanwhile. Any thread but the database
// thread (blocks on it).
void syncDeviceSettings(const std::shared_ptr<Data::LibraryDatabase>& database,
                        const std::shared_ptr<const OnlineServiceConnection>& connection,
                        const Audio::AudioDeviceDescription& device, std::function<void()> done);

// The start-up fetch: asks for the rows changed online since the newest cloud time, stores
// them, then posts `start` to the main queue whatever happened (at once when offline). Main
// thread.
void fetchDeviceSettingsAtStartup(const std::shared_ptr<Data::LibraryDatabase>& database,
                                  const std::shared_ptr<const OnlineServiceConnection>& connection,
                                  std::function<void()> start);

// Stores the rows of a fetch reply; elements that do not read are skipped, and a row whose
// local copy changed later than the fetched one keeps the local copy. The number of rows
// written. Any thread but the database thread.
std::size_t storeFetchedDeviceSettings(Data::LibraryDatabase& database, std::string_view body);

}  // namespace Corvelane::Controller
