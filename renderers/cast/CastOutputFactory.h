// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Chromecast output as the playback controller makes it: the sender on the gapless
// server, its served files on the UPnP output's web server, its receiver discovery started.

#include "audio/output/AudioOutput.h"

#include <memory>

namespace Corvelane::Audio {
class OutputClient;
}

namespace Corvelane::Renderers {

// Null when `webServer` is not a running UPnP output: receivers fetch the served files from
// that server, so without it nothing could be played. Main thread.
std::shared_ptr<Audio::AudioOutput> makeChromecastRendererOutput(std::weak_ptr<Audio::OutputClient> client,
                                                                 Audio::SlotLoaderFactory loaders,
                                                                 const std::shared_ptr<Audio::AudioOutput>& webServer);

}  // namespace Corvelane::Renderers
