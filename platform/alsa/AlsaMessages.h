// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ALSA's library writes its own complaints (a card it cannot open, a configuration it cannot
// parse) straight to standard error, where they reach the user's terminal as raw "ALSA lib"
// lines. This routes them to a sink of the program's choosing instead, and so are those of the
// JACK client library that ALSA's jack plugin loads when the device list opens its PCM (a desktop
// without a JACK server hears "Cannot connect to server socket" at every start otherwise).

#include <functional>
#include <string>

namespace Corvelane::Platform {

// Any thread, once at start-up, before ALSA is first used: every message the library would
// have printed goes to `sink` as one line ("pcm.c:2666: snd_pcm_open_noupdate: Unknown PCM
// hw:9"; JACK's as "JACK: ..."). The sink must be safe to call from any thread. An empty sink
// restores ALSA's own; JACK's stay routed to the sink in force (none: dropped).
void setAlsaMessageSink(std::function<void(const std::string&)> sink);

}  // namespace Corvelane::Platform
