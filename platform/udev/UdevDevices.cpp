// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/udev/UdevDevices.h"

#include "platform/udev/UdevHandles.h"

namespace Corvelane::Platform {

namespace {

// Takes a snapshot of one subsystem's devices. udevDevices enumerates the matching syspaths, opens
// each one and copies its strings out, then climbs the parent chain and copies what each parent
// says. propertiesOf serves the device and its ancestors alike, and nullable C strings pass
// through the check here, since building a std::string from null is undefined. The result holds no
// libudev pointers, so it stays valid after the handles are released on return.
std::string orEmpty(const char* value) { return value ? value : ""; }

std::map<std::string, std::string> propertiesOf(udev_device* device)
{
    std::map<std::string, std::string> properties;
    for (udev_list_entry* entry = udev_device_get_properties_list_entry(device); entry;
         entry = udev_list_entry_get_next(entry))
        properties[orEmpty(udev_list_entry_get_name(entry))] = orEmpty(udev_list_entry_get_value(entry));
    return properties;
}

}  // namespace

std::vector<UdevDevice> udevDevices(const std::string& subsystem)
{
    std::vector<UdevDevice> devices;
    UdevContext context(udev_new());
    if (!context)
        return devices;
    std::unique_ptr<udev_enumerate, UdevEnumerateFree> enumerate(udev_enumerate_new(context.get()));
    // A failure here gives the same empty list as a subsystem without devices.
    if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), subsystem.c_str()) < 0 ||
        udev_enumerate_scan_devices(enumerate.get()) < 0)
        return devices;
    for (udev_list_entry* entry = udev_enumerate_get_list_entry(enumerate.get()); entry;
         entry = udev_list_entry_get_next(entry)) {
        // A device can be unplugged between the scan and this call; it is left out and the others
        // are still listed.
        UdevDeviceHandle device(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!device)
            continue;
        UdevDevice& made = devices.emplace_back();
        made.sysName = orEmpty(udev_device_get_sysname(device.get()));
        made.devNode = orEmpty(udev_device_get_devnode(device.get()));
        made.properties = propertiesOf(device.get());
        // Parents belong to the child: they are not unreferenced here.
        for (udev_device* parent = udev_device_get_parent(device.get()); parent; parent = udev_device_get_parent(parent))
            made.ancestors.push_back({orEmpty(udev_device_get_subsystem(parent)), propertiesOf(parent)});
    }
    return devices;
}

}  // namespace Corvelane::Platform
