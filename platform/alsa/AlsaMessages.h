// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ALSA's library writes its own complaints (a card it cannot open, a configuration it cannot
// parse) straight to standard error, where they reach the user's terminal as raw "ALSA lib"
// lines. This routes them to a sink of the program's choosing instead.

#include <functional>
#include <string>

namespace Corvelane::Platform {

// Any thread, once at start-up, before ALSA is first used: every message the library would
// have printed goes to `sink` as one line ("pcm.c:2666: snd_pcm_open_noupdate: Unknown PCM
// hw:9"). The sink must be safe to call from any thread. An empty sink restores ALSA's own.
void setAlsaMessageSink(std::function<void(const std::string&)> sink);

}  // namespace Corvelane::Platform
