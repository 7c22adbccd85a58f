// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the ALSA device layer keeps per device and per run of an output thread; shared by the
// layer and its output thread only.

#include "audio/output/AlsaAudioHardware.h"
#include "platform/alsa/AlsaMixer.h"

#include <atomic>
#include <condition_variable>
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
};

}  // namespace Corvelane::Audio
