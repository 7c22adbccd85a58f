// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/devices/AudioDeviceSelectionModel.h"

namespace Corvelane::Audio {

namespace {

// Turns the device lists given by caller-supplied functions into display entries and finds the
// entry of the device in use. refreshDeviceList copies each list once, builds the entries in the
// same order and searches the copied descriptions, so an index found there also fits the entries.
// A source function that is empty counts as an empty list.
std::vector<AudioDeviceDescription> copyOf(const std::function<std::vector<AudioDeviceDescription>()>& source)
{
    return source ? source() : std::vector<AudioDeviceDescription>{};
}

SelectableDevice entryFor(const AudioDeviceDescription& d, std::string name)
{
    return SelectableDevice{d.kind, d.uid, d.modelUid, std::move(name), d.makeUid()};
}

// A device matches on kind and uid together; its name plays no part. No current device, or one
// that is not listed, gives no index.
std::optional<std::size_t> indexOf(const std::vector<AudioDeviceDescription>& list,
                                   const std::optional<AudioDeviceDescription>& current)
{
    if (!current)
        return std::nullopt;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].kind == current->kind && list[i].uid == current->uid)
            return i;
    return std::nullopt;
}

}  // namespace

void AudioDeviceSelectionModel::refreshDeviceList(const Sources& sources)
{
    pendingLocalIndex.reset();
    pendingNetworkIndex.reset();
    localDevices.clear();
    const auto local = copyOf(sources.localDevices);
    localDevices.reserve(local.size());
    for (const auto& d : local)
        localDevices.push_back(entryFor(d, d.manufacturer.empty() ? d.name : d.manufacturer + " " + d.name));

    networkDevices.clear();
    auto network = copyOf(sources.upnpDevices);
    // Taken before the append, this count is the border between the two prefixes: with 2 UPnP
    // devices and 1 Chromecast, indexes 0 and 1 get "[UPnP] " and index 2 gets "[Chromecast] ".
    const std::size_t upnpCount = network.size();
    auto chromecast = copyOf(sources.chromecastDevices);
    network.insert(network.end(), chromecast.begin(), chromecast.end());
    networkDevices.reserve(network.size());
    for (std::size_t i = 0; i < network.size(); ++i)
        networkDevices.push_back(
            entryFor(network[i], (i < upnpCount ? "[UPnP] " : "[Chromecast] ") + network[i].name));

    std::optional<AudioDeviceDescription> current;
    if (sources.currentDevice)
        current = sources.currentDevice();
    selectedLocalIndex = indexOf(local, current);
    selectedNetworkIndex = indexOf(network, current);
    networkError = sources.networkError ? sources.networkError() : std::string();
    // The source is asked only when the list came out empty, so a listed device clears the flag.
    localStillLooked = localDevices.empty() && sources.localStillLooked && sources.localStillLooked();
}

}  // namespace Corvelane::Audio
