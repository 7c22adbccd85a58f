// SPDX-License-Identifier: GPL-3.0-or-later
// An ALSA PCM plugin for the playback benchmarks: a sink that takes frames at the rate it was
// opened at, as a sound card does, and drops them. ALSA's "null" takes every write at once, so
// a player writing into it runs as fast as it can decode, which no CPU figure of real playback
// can be read from; a sound server's null sink paces but takes no DSD. This one offers the
// native DSD formats beside the usual PCM ones, so two players given it each choose what they
// would of a DAC that takes both. With "log" it appends one line per opening to that file:
// the format, the rate, the channels and the bytes per second it takes.
//
//   pcm_type.cvl_paced { lib "<folder>/libasound_module_pcm_cvl_paced.so" }
//   pcm.paced { type cvl_paced log "<file>" }
//
// Built by the script that uses it: cc -shared -fPIC -DPIC -O2 -o <that .so> paced-pcm.c -lasound
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

typedef struct {
    snd_pcm_ioplug_t io;
    // Frames written since the last prepare, and frames the "card" has played of them; both
    // only grow (the plugin reports its pointer past the buffer's end, ALSA wraps it).
    snd_pcm_uframes_t written;
    snd_pcm_uframes_t played;
    // When playing started, moved on whenever the writer fell behind, so the card waits for
    // frames rather than counting time it had none to play.
    double startedAt;
    int running;
    int timer;
    char* log;
} Sink;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void advance(Sink* s)
{
    if (!s->running)
        return;
    const double t = now();
    double due = (t - s->startedAt) * s->io.rate;
    if (due > (double)s->written) {
        s->startedAt = t - (double)s->written / s->io.rate;
        due = (double)s->written;
    }
    s->played = (snd_pcm_uframes_t)due;
}

static void arm(Sink* s)
{
    // Once a period, at most a thousand times a second.
    double period = s->io.rate ? (double)s->io.period_size / s->io.rate : 0.01;
    if (period < 0.001)
        period = 0.001;
    struct itimerspec spec;
    spec.it_interval.tv_sec = (time_t)period;
    spec.it_interval.tv_nsec = (long)((period - (double)(time_t)period) * 1e9);
    spec.it_value = spec.it_interval;
    timerfd_settime(s->timer, 0, &spec, NULL);
}

static int start(snd_pcm_ioplug_t* io)
{
    Sink* s = io->private_data;
    s->startedAt = now();
    s->running = 1;
    return 0;
}

static int stop(snd_pcm_ioplug_t* io)
{
    Sink* s = io->private_data;
    advance(s);
    s->running = 0;
    return 0;
}

static int prepare(snd_pcm_ioplug_t* io)
{
    Sink* s = io->private_data;
    s->written = 0;
    s->played = 0;
    s->running = 0;
    arm(s);
    return 0;
}

static int hwParams(snd_pcm_ioplug_t* io, snd_pcm_hw_params_t* params)
{
    (void)params;
    Sink* s = io->private_data;
    if (s->log) {
        FILE* f = fopen(s->log, "a");
        if (f) {
            const ssize_t frameBytes = snd_pcm_format_size(io->format, io->channels);
            fprintf(f, "%s %u Hz %u channels %lld bytes/s\n", snd_pcm_format_name(io->format), io->rate,
                    io->channels, (long long)frameBytes * io->rate);
            fclose(f);
        }
    }
    return 0;
}

static snd_pcm_sframes_t pointer(snd_pcm_ioplug_t* io)
{
    Sink* s = io->private_data;
    advance(s);
    return (snd_pcm_sframes_t)s->played;
}

static snd_pcm_sframes_t transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                  snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    (void)areas;
    (void)offset;
    Sink* s = io->private_data;
    s->written += size;
    return (snd_pcm_sframes_t)size;
}

static int pollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds, unsigned short* revents)
{
    (void)pfd;
    (void)nfds;
    Sink* s = io->private_data;
    unsigned long long expirations;
    while (read(s->timer, &expirations, sizeof expirations) > 0) {
    }
    advance(s);
    const snd_pcm_uframes_t queued = s->written - s->played;
    *revents = io->buffer_size - queued >= io->period_size ? POLLOUT : 0;
    return 0;
}

static int closeSink(snd_pcm_ioplug_t* io)
{
    Sink* s = io->private_data;
    close(s->timer);
    free(s->log);
    free(s);
    return 0;
}

static const snd_pcm_ioplug_callback_t callbacks = {
    .start = start,
    .stop = stop,
    .pointer = pointer,
    .transfer = transfer,
    .close = closeSink,
    .hw_params = hwParams,
    .prepare = prepare,
    .poll_revents = pollRevents,
};

static int constrain(snd_pcm_ioplug_t* io)
{
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int formats[] = {
        SND_PCM_FORMAT_DSD_U8,     SND_PCM_FORMAT_DSD_U16_LE, SND_PCM_FORMAT_DSD_U16_BE, SND_PCM_FORMAT_DSD_U32_LE,
        SND_PCM_FORMAT_DSD_U32_BE, SND_PCM_FORMAT_S16_LE,     SND_PCM_FORMAT_S24_3LE,    SND_PCM_FORMAT_S24_LE,
        SND_PCM_FORMAT_S32_LE,     SND_PCM_FORMAT_FLOAT_LE,
    };
    int err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, sizeof formats / sizeof formats[0], formats);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 8);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 24576000);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 1024);
    return err;
}

SND_PCM_PLUGIN_DEFINE_FUNC(cvl_paced)
{
    (void)root;
    const char* log = NULL;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = NULL;
        if (snd_config_get_id(entry, &id) < 0)
            continue;
        if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0)
            continue;
        if (strcmp(id, "log") == 0 && snd_config_get_string(entry, &log) >= 0)
            continue;
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (stream != SND_PCM_STREAM_PLAYBACK)
        return -EINVAL;
    Sink* s = calloc(1, sizeof *s);
    if (!s)
        return -ENOMEM;
    s->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (s->timer < 0) {
        free(s);
        return -errno;
    }
    s->log = log ? strdup(log) : NULL;
    s->io.version = SND_PCM_IOPLUG_VERSION;
    s->io.name = "paced sink";
    s->io.callback = &callbacks;
    s->io.private_data = s;
    s->io.poll_fd = s->timer;
    s->io.poll_events = POLLIN;
    s->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
    int err = snd_pcm_ioplug_create(&s->io, name, stream, mode);
    if (err < 0) {
        close(s->timer);
        free(s->log);
        free(s);
        return err;
    }
    err = constrain(&s->io);
    if (err < 0) {
        snd_pcm_ioplug_delete(&s->io);
        return err;
    }
    *pcmp = s->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(cvl_paced);
