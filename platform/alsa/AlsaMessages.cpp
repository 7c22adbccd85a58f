// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/alsa/AlsaMessages.h"

#include <alsa/asoundlib.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace Corvelane::Platform {
namespace {

std::mutex g_sinkMutex;
std::function<void(const std::string&)> g_sink;

void forward(const char* file, int line, const char* function, int error, const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::string message = std::string(file ? file : "?") + ":" + std::to_string(line) + ": " +
                          (function ? function : "?") + ": " + text;
    if (error) message += ": " + std::string(snd_strerror(error));
    std::lock_guard lock(g_sinkMutex);
    if (g_sink) g_sink(message);
}

void forwardJack(const char* text)
{
    std::lock_guard lock(g_sinkMutex);
    if (g_sink) g_sink(std::string("JACK: ") + (text ? text : ""));
}

// The JACK client library prints through handlers of its own, which only a caller of the loaded
// library can replace; loaded here (where it is installed) before ALSA's plugin loads it, so the
// plugin's first connection attempt is already routed. It stays loaded, as the plugin would keep it.
void routeJackMessages()
{
    using Handler = void (*)(const char*);
    using SetHandler = void (*)(Handler);
    void* jack = ::dlopen("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!jack) return;
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
        if (auto set = reinterpret_cast<SetHandler>(::dlsym(jack, name))) set(&forwardJack);
}

}  // namespace

void setAlsaMessageSink(std::function<void(const std::string&)> sink)
{
    // Outside the sink's lock: the library may speak while it loads.
    static const bool jackRouted = (routeJackMessages(), true);
    (void)jackRouted;
    std::lock_guard lock(g_sinkMutex);
    const bool routed = static_cast<bool>(sink);
    g_sink = std::move(sink);
    snd_lib_error_set_handler(routed ? &forward : nullptr);
}

}  // namespace Corvelane::Platform
