// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The UPnP renderer output as the playback controller makes it: the device on the libupnp
// stack, its control point started. Throws the device's start errors.

#include "audio/output/AudioOutput.h"

#include <memory>

namespace Corvelane::Audio {
class OutputClient;
}

namespace Corvelane::Renderers {

// Main thread.
std::shared_ptr<Audio::AudioOutput> makeUpnpRendererOutput(std::weak_ptr<Audio::OutputClient> client,
                                                           Audio::SlotLoaderFactory loaders);

}  // namespace Corvelane::Renderers
