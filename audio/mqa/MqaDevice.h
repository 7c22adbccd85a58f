// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An MQA-capable USB device as the output device records see it: only its current stream
// status. Detection itself is not available on this platform yet, so no device is ever
// matched and records keep a null device.

#include <optional>

namespace Corvelane::MqaDevices {

struct MqaStreamStatus {
    bool valid = false;
    int state = 0;       // passed on as is when 1, 2 or 3
    int indication = 0;  // 2 and 3 are the two MQA kinds the device shows
    int sampleRate = 0;
};

class MqaDevice {
public:
    virtual ~MqaDevice() = default;
    // The device's current stream information; empty when it does not answer. Main thread.
    virtual std::optional<MqaStreamStatus> currentStreamStatus() = 0;
};

}  // namespace Corvelane::MqaDevices
