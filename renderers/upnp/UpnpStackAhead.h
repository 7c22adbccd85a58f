// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The renderer output's libupnp stack started ahead of the output itself (light to include,
// for the launch code).

#include <functional>

namespace Corvelane::Renderers {

// Starts the libupnp stack the next renderer output takes, on the interface it will choose,
// on a thread of its own (Platform::startLibUpnpAhead): called at the start of a launch, the
// library's own start then passes beside the library database's. Nothing without a network
// interface. Main thread.
void startUpnpRendererStackAhead();
// Calls `ready` once that start has ended (at once when none runs), on any thread. Any thread.
void whenUpnpRendererStackReady(std::function<void()> ready);
// Ends that start when no output took it. Main thread.
void finishUpnpRendererStackAhead();

}  // namespace Corvelane::Renderers
