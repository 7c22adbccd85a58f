// SPDX-License-Identifier: GPL-3.0-or-later
// The hosts of network shares that come and go on the network: their watched folders start
// when the host is back and its share is mounted, and stop when the host is gone and the
// folder cannot be reached.

#include "library/sync/LocalLibraryMediaSync.h"

#include "foundation/util/Strings.h"
#include "foundation/volumes/Bookmark.h"
#include "library/sync/WatchedFolder.h"
#include "platform/avahi/ServiceBrowser.h"
#include "platform/dispatch/Dispatch.h"

#include <sys/stat.h>

#include <algorithm>

namespace Corvelane::Data {

namespace {

constexpr const char* kShareSuffix = "._smb._tcp.local/";

std::string asciiLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Where the folder is now, when it can be reached without mounting anything.
bool locationReachable(const WatchedFolder& folder)
{
    std::string path;
    bool stale = false;
    return Util::resolveVolumePath(folder.location_bookmark, path, stale, false) && exists(path);
}

}  // namespace

std::string LocalLibraryMediaSync::shareKey(const std::string& serviceName)
{
    return Util::percentEncode(serviceName) + kShareSuffix;
}

bool LocalLibraryMediaSync::isOnShareHost(const std::string& deviceId, const std::string& key)
{
    // "//[user@]host/share": the host is what lies between the last "@" and the next "/".
    if (deviceId.rfind("//", 0) != 0 || key.empty() || key.back() != '/')
        return false;
    const auto end = deviceId.find('/', 2);
    std::string host = deviceId.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    if (const auto at = host.rfind('@'); at != std::string::npos)
        host.erase(0, at + 1);
    const std::string keyHost = key.substr(0, key.size() - 1);
    // Mount tools write the host as typed, escaped or not; host names ignore case.
    return asciiLower(Util::percentDecode(host)) == asciiLower(Util::percentDecode(keyHost));
}

void LocalLibraryMediaSync::m_startShareBrowser()
{
    if (m_shareBrowser)
        return;
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    Platform::ServiceBrowser::Handlers handlers;
    handlers.found = [weak](const std::string& name, bool moreComing) {
        auto self = weak.lock();
        if (!self)
            return;
        Dispatch::runAsync(
            [weak, key = shareKey(name)] {
                if (auto sync = weak.lock())
                    sync->onShareFound(key);
            },
            Dispatch::Priority::Low);
        if (!moreComing)
            self->sharesListed.exchange(true);
    };
    handlers.removed = [weak](const std::string& name) {
        if (!weak.lock())
            return;
        Dispatch::runAsync(
            [weak, key = shareKey(name)] {
                if (auto sync = weak.lock())
                    sync->onShareRemoved(key);
            },
            Dispatch::Priority::Low);
    };
    // The first listing is in, or there will be none: the tasks may look at the folders.
    const auto listed = [weak] {
        if (auto self = weak.lock())
            self->sharesListed.exchange(true);
    };
    handlers.listed = listed;
    handlers.failed = listed;
    m_shareBrowser = std::make_unique<Platform::ServiceBrowser>("_smb._tcp", std::move(handlers));
}

void LocalLibraryMediaSync::onShareFound(const std::string& key)
{
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    if (sharesListed.load() && database) {
        const auto available = availableDeviceIds();
        for (auto& folder : WatchedFolders::load(database)) {
            // A folder already running is left alone: starting it again would double its
            // stream and its scans.
            if (!isOnShareHost(folder.device_uuid, key) || available.count(folder.device_uuid)
                || isMonitored(folder.device_uuid, folder.relative_path) || !locationReachable(folder))
                continue;
            Dispatch::runOnMain([weak, folder] {
                if (auto self = weak.lock()) {
                    self->m_startShareFolder(folder);
                    self->onSyncStateChanged();
                }
            });
        }
    }
    {
        std::lock_guard lock(availableDevicesMutex);
        m_shareKeys.insert(key);
        availableDevices.insert(key);
    }
    Dispatch::runOnMain([weak] {
        if (auto self = weak.lock())
            self->onVolumesChanged();
    });
}

void LocalLibraryMediaSync::onShareRemoved(const std::string& key)
{
    std::weak_ptr<LocalLibraryMediaSync> weak = weak_from_this();
    if (sharesListed.load() && database) {
        const auto available = availableDeviceIds();
        for (const auto& folder : WatchedFolders::load(database)) {
            if (!isOnShareHost(folder.device_uuid, key)
                || (!available.count(folder.device_uuid) && !isMonitored(folder.device_uuid, folder.relative_path)))
                continue;
            // A share that stays mounted keeps its folder watched.
            if (locationReachable(folder))
                continue;
            Dispatch::runOnMain([weak, device = folder.device_uuid, rel = folder.relative_path] {
                if (auto self = weak.lock())
                    self->stopFolderMonitoring(device, rel);
            });
        }
    }
    {
        std::lock_guard lock(availableDevicesMutex);
        m_shareKeys.erase(key);
        if (!availableDevices.erase(key)) {
            // A share mounted after the start is listed by its mounted-from name instead.
            const std::string marker = "@" + key;
            auto it = std::find_if(availableDevices.begin(), availableDevices.end(),
                                   [&](const std::string& id) { return id.find(marker) != std::string::npos; });
            if (it != availableDevices.end())
                availableDevices.erase(it);
        }
    }
    Dispatch::runOnMain([weak] {
        if (auto self = weak.lock()) {
            self->onSyncStateChanged();
            self->onVolumesChanged();
        }
    });
}

}  // namespace Corvelane::Data
