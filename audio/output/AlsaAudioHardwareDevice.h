// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the ALSA device layer keeps per device and per run of an output thread; shared by the
// layer and its output thread only.

#include "audio/output/AlsaAudioHardware.h"
#include "audio/output/AlsaDeviceCalls.h"
#include "platform/alsa/AlsaMixer.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <vector>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <thread>

namespace Corvelane::Audio {

struct AlsaAudioHardware::Candidate {
    std::string pcmName;
    std::string uid;
    std::string name;
    std::string modelUid;
    std::string manufacturer;
    int cardIndex = -1;
    int device = 0;
    bool usb = false;
    bool card = false;
    bool shared = false;
};

// The device's PCM as its own thread holds it (callsOnWorker): only that thread touches it.
struct AlsaAudioHardware::PcmSlot {
    std::shared_ptr<Platform::AlsaPcm> pcm;
};

// The render function as the output thread calls it: closed by a stop on the main thread,
// after which it is never called again and the thread writes the device's idle signal.
struct AlsaAudioHardware::RenderGate {
    std::mutex mutex;
    RenderFunction render;
    std::uint8_t idleByte = 0;
    int operator()(DeviceBufferList& buffers)
    {
        std::lock_guard lock(mutex);
        if (render) return render(buffers);
        for (std::uint32_t i = 0; i < buffers.count; ++i)
            if (buffers.buffers[i].data) std::memset(buffers.buffers[i].data, idleByte, buffers.buffers[i].bytes);
        return 0;
    }
    void close()
    {
        std::lock_guard lock(mutex);
        render = nullptr;
    }
};

// The hardware parameters a device is set up with.
struct AlsaAudioHardware::Settings {
    Platform::AlsaSampleFormat format{};
    std::uint32_t channels = 2;
    std::uint32_t rate = 44100;
    std::uint32_t periodFrames = 0;
    std::uint32_t bufferFrames = 0;
    bool mmap = false;
    bool resample = false;
};

// Shared by a device and its output threads; outlives a thread that never came back.
struct OutputCounterWords {
    std::atomic<std::uint64_t> underruns{0};
    std::atomic<std::uint64_t> resumes{0};
    std::atomic<bool> realtime{false};
};

struct AlsaAudioHardware::Device {
    std::uint32_t id = 0;
    Candidate candidate;
    std::string pcmName;
    int cardIndex = -1;
    int alsaDevice = 0;
    AudioDeviceDescription description;
    bool probed = false;
    std::shared_ptr<Platform::AlsaPcm> pcm;
    std::shared_ptr<Platform::AlsaMixer> mixer;
    bool mixerTried = false;
    bool isHardware = false;
    // Opened through the shared PCM in place of the card's own "hw:" device.
    bool openedShared = false;
    // Asked for by this program alone: the hold is kept from track to track.
    bool openedExclusive = false;
    // The card's own format, given back when the shared PCM closes.
    StreamFormat formatBeforeShared;
    // The PCM format the device ran before a DSD rate took its native DSD format.
    std::optional<StreamFormat> formatBeforeDsd;
    StreamFormat format;
    std::uint32_t rate = 44100;
    std::uint32_t bufferFrames = 512;
    std::uint32_t totalBufferFrames = 0;
    RenderFunction render;
    std::thread thread;
    std::shared_ptr<Writer> writer;
    std::shared_ptr<OutputCounterWords> words = std::make_shared<OutputCounterWords>();
    std::uint64_t underrunsSeen = 0;
    std::uint64_t burstFrom = 0;
    bool inBurst = false;
    std::uint64_t burstsLogged = 0;
    bool present = true;
    bool configured = false;
    // A rate the running format cannot take waits for its format (a DSD rate before the
    // DSD format); the output resumes once both are in place.
    RenderFunction waitingRender;
    // The device's own thread and what it holds (callsOnWorker).
    std::shared_ptr<AlsaDeviceCalls> calls;
    std::shared_ptr<PcmSlot> slot = std::make_shared<PcmSlot>();
    // What is known of the PCM its thread holds: it is open, a kernel device, a sound
    // server's client.
    bool opened = false;
    bool pcmHardware = false;
    bool pcmSoundServer = false;
    // The output is started, or asked to start, on the device's thread.
    bool running = false;
    // An open asked of the device's thread, and who waits for its end.
    std::uint64_t openNumber = 0;
    std::vector<std::function<void(DeviceOpenResult)>> openWaiters;
    // Who waits for a close asked of the device's thread.
    std::vector<std::function<void()>> closeWaiters;
    // The calls asked and not answered yet, by number: the step each is, and the PCM it asks.
    std::map<std::uint64_t, std::pair<std::string, std::string>> awaited;
    std::uint64_t callNumber = 0;
    // The thread given up on while a call of it hangs, and the PCM it hangs in.
    std::shared_ptr<AlsaDeviceCalls> stuckCalls;
    std::string stuckName;
};

// One run of the output thread: what it writes with, and how the main thread stops it.
struct AlsaAudioHardware::Writer {
    std::shared_ptr<Platform::AlsaPcm> pcm;
    std::shared_ptr<OutputCounterWords> words;
    RenderFunction render;
    std::uint32_t channels = 2;
    std::uint32_t frameBytes = 4;
    std::uint32_t frames = 512;
    double framesPerSecond = 44100;
    bool paced = false;
    // How far a paced writer may run ahead of real time, in frames: the device's buffer.
    std::uint32_t leadFrames = 0;
    // How much of the lead is left when a paced writer wakes to fill it again: a quarter for a
    // plugin that takes data as fast as it comes, three quarters through a sound server, whose
    // stream runs dry (and is silent until started again) when the writer is held up longer
    // than what is left.
    double wakeShare = 0.25;
    // Byte of an idle frame, for the Direct Mode loop's lead-in.
    std::uint8_t idleByte = 0;
    std::string pcmName;
    std::atomic<bool> stop{false};
    // True while the output thread is inside a write to the PCM: a stop drops the PCM only
    // under a write that does not return.
    std::atomic<bool> inWrite{false};
    // Taken once when the thread ends, never inside a cycle.
    std::mutex mutex;
    std::condition_variable condition;
    bool finished = false;
    // The thread was started (callsOnWorker: on the device's thread, after its set-up).
    std::atomic<bool> started{false};
    std::shared_ptr<RenderGate> gate;
};

}  // namespace Corvelane::Audio
