// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/chromaprint/Chromaprint.h"

#include "platform/ffmpeg/FfmpegModule.h"

#include <stdexcept>

namespace Corvelane::Platform {

namespace {

// Wraps one fingerprinting context behind the FFmpeg module's table of entries. The constructor
// looks the table up once and keeps it, so a module that cannot be loaded shows as an exception
// there. One fingerprint takes start, feed as often as needed, then finish, before it is read.
const FfmpegModuleEntries& module()
{
    std::string problem;
    const FfmpegModuleEntries* entries = ffmpegModule(problem);
    if (!entries)
        throw std::runtime_error("chromaprint: " + problem);
    return *entries;
}

}  // namespace

// Relies on m_module being declared before m_context: the context is made through it.
Chromaprint::Chromaprint() : m_module(&module()), m_context(m_module->chromaprintNew())
{
    if (!m_context)
        throw std::runtime_error("chromaprint: no context");
}

Chromaprint::~Chromaprint() { m_module->chromaprintFree(m_context); }

bool Chromaprint::start(int sampleRate, int channels) { return m_module->chromaprintStart(m_context, sampleRate, channels); }

bool Chromaprint::feed(const std::int16_t* samples, std::size_t count)
{
    return m_module->chromaprintFeed(m_context, samples, count);
}

bool Chromaprint::finish() { return m_module->chromaprintFinish(m_context); }

std::optional<std::string> Chromaprint::fingerprint() { return m_module->chromaprintFingerprint(m_context); }

std::vector<std::uint32_t> Chromaprint::rawFingerprint() { return m_module->chromaprintRawFingerprint(m_context); }

std::optional<std::size_t> Chromaprint::itemCount(const std::string& fingerprint)
{
    // Static, so there is no m_module to use; a failed load gives an empty result and the problem
    // text is dropped.
    std::string problem;
    const FfmpegModuleEntries* entries = ffmpegModule(problem);
    return entries ? entries->chromaprintItemCount(fingerprint) : std::nullopt;
}

}  // namespace Corvelane::Platform
