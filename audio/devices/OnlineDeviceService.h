// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The online device service: the manufacturer's record for the model id of the device in
// use, fetched over the web, kept with its picture in MFR_AUDIO_DEVICES.
//
// The record of a model id is at <base address>/device-models/<model id, percent-encoded>;
// the base address is the setting "DeviceServiceBaseUrl" (an https address in use).

#include "audio/devices/MfrAudioDevice.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace Corvelane::Data {
class LibraryDatabase;
}

namespace Corvelane::Audio {

class OnlineDeviceService {
public:
    static constexpr const char* kBaseUrlSetting = "DeviceServiceBaseUrl";

    struct Options {
        std::string baseUrl;
        std::size_t maxRecordBytes = 1u << 20;
        std::size_t maxPictureBytes = 4u << 20;
        // Authorities to trust instead of the system's, as a PEM file; empty: the system's.
        std::string caFile;
        // Tests serve pictures from 127.0.0.1 over http; the program never sets this.
        bool allowLoopbackPicturesForTesting = false;
    };

    explicit OnlineDeviceService(Options options) : m_options(std::move(options)) {}
    // The service with the base address of the setting. Any thread.
    static OnlineDeviceService fromSettings();

    std::string recordUrl(const std::string& modelId) const;
    // Fetches and reads the record of `modelId`, caches the picture of its selected model
    // (else the brand picture) when the address may be fetched, and saves the record.
    // Nothing, with a log line, when the service has no record or sends an unreadable one.
    // `previous` is the record kept so far: a reply of the same date gives it back untouched
    // (nothing fetched or stored), and a newer one keeps its chosen model when a model of the
    // same name is still listed.
    // Any thread but the main and database threads (it blocks on both network and
    // database).
    std::optional<MfrAudioDevice> fetchAndStore(const std::string& modelId, Data::LibraryDatabase& database,
                                                const MfrAudioDevice* previous = nullptr) const;
    // The same on the global pool; `done` runs on the main queue. Main thread.
    void fetchAndStoreAsync(const std::string& modelId, Data::LibraryDatabase* database,
                            std::function<void(std::optional<MfrAudioDevice>)> done,
                            std::optional<MfrAudioDevice> previous = std::nullopt) const;
    // A picture's bytes (signature checked, size capped, no redirects), empty when the
    // address is refused or the fetch fails. Any thread; blocks.
    std::string fetchPicture(const std::string& url) const;

private:
    Options m_options;
};

// Picture addresses from the service are fetched only as https, from a host that is not
// loopback, private, link-local or unspecified (checked on the literal and on every address
// it resolves to). Any thread; may resolve the host name.
bool isAllowedPictureUrl(const std::string& url);

}  // namespace Corvelane::Audio
