// SPDX-License-Identifier: GPL-3.0-or-later
// An ALSA PCM plugin for tests: a sink that takes one sample format only (S16_LE unless its
// "format" says otherwise) and drops what it is given, as "null" does for every format. Put
// under ALSA's "file" plugin it stands for a DAC that plays 16 bits and nothing wider, which
// ALSA's own plugins cannot describe without a sound card.
//
//   pcm_type.cvl_one_format { lib "<build>/tests/libasound_module_pcm_cvl_one_format.so" }
//   pcm.dac16 { type cvl_one_format format "S16_LE" }

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct Sink {
    snd_pcm_ioplug_t io{};
    // Frames taken since the last prepare; it only grows, wrapping at ALSA's boundary.
    snd_pcm_uframes_t taken = 0;
    int pipe[2] = {-1, -1};
};

Sink& sinkOf(snd_pcm_ioplug_t* io) { return *static_cast<Sink*>(io->private_data); }

int start(snd_pcm_ioplug_t*) { return 0; }
int stop(snd_pcm_ioplug_t*) { return 0; }

int prepare(snd_pcm_ioplug_t* io)
{
    sinkOf(io).taken = 0;
    return 0;
}

snd_pcm_sframes_t pointer(snd_pcm_ioplug_t* io)
{
    return static_cast<snd_pcm_sframes_t>(sinkOf(io).taken);
}

// Everything written is played at once: the sink never keeps a writer waiting.
snd_pcm_sframes_t transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t*, snd_pcm_uframes_t,
                           snd_pcm_uframes_t size)
{
    sinkOf(io).taken += size;
    return static_cast<snd_pcm_sframes_t>(size);
}

int close(snd_pcm_ioplug_t* io)
{
    Sink* sink = &sinkOf(io);
    ::close(sink->pipe[0]);
    ::close(sink->pipe[1]);
    delete sink;
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t callbacks{};
    callbacks.start = start;
    callbacks.stop = stop;
    callbacks.prepare = prepare;
    callbacks.pointer = pointer;
    callbacks.transfer = transfer;
    callbacks.close = close;
    return callbacks;
}();

int constrain(snd_pcm_ioplug_t* io, snd_pcm_format_t format)
{
    const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    const unsigned int formats[] = {static_cast<unsigned int>(format)};
    int err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 8);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 768000);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024);
    return err;
}

}  // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(cvl_one_format)
{
    (void)root;
    snd_pcm_format_t format = SND_PCM_FORMAT_S16_LE;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(entry, &id) < 0)
            continue;
        if (std::strcmp(id, "comment") == 0 || std::strcmp(id, "type") == 0 || std::strcmp(id, "hint") == 0)
            continue;
        const char* value = nullptr;
        if (std::strcmp(id, "format") == 0 && snd_config_get_string(entry, &value) >= 0) {
            format = snd_pcm_format_value(value);
            if (format == SND_PCM_FORMAT_UNKNOWN)
                return -EINVAL;
            continue;
        }
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (stream != SND_PCM_STREAM_PLAYBACK)
        return -EINVAL;

    auto* sink = new (std::nothrow) Sink;
    if (!sink)
        return -ENOMEM;
    // A pipe's write end is always ready: a writer that polls before writing goes on at once.
    if (::pipe2(sink->pipe, O_CLOEXEC | O_NONBLOCK) < 0) {
        delete sink;
        return -errno;
    }
    sink->io.version = SND_PCM_IOPLUG_VERSION;
    sink->io.name = "one sample format sink";
    sink->io.callback = &kCallbacks;
    sink->io.private_data = sink;
    sink->io.poll_fd = sink->pipe[1];
    sink->io.poll_events = POLLOUT;
    sink->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
    int err = snd_pcm_ioplug_create(&sink->io, name, stream, mode);
    if (err < 0) {
        ::close(sink->pipe[0]);
        ::close(sink->pipe[1]);
        delete sink;
        return err;
    }
    err = constrain(&sink->io, format);
    if (err < 0) {
        snd_pcm_ioplug_delete(&sink->io);
        return err;
    }
    *pcmp = sink->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(cvl_one_format);
}
