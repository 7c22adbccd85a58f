// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/alsa/AlsaMessages.h"

#include <alsa/asoundlib.h>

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

}  // namespace

void setAlsaMessageSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(g_sinkMutex);
    const bool routed = static_cast<bool>(sink);
    g_sink = std::move(sink);
    snd_lib_error_set_handler(routed ? &forward : nullptr);
}

}  // namespace Corvelane::Platform
