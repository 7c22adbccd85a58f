// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The short texts that describe what plays: rates in kHz, the device input and the signal
// path of the technical display, the file type with its bit rate and the time texts of the
// transport views. Pure functions; any thread.

#include <cstdint>
#include <functional>
#include <string>

namespace Corvelane::Controller {

// "96" for a multiple of 1000 Hz, else one decimal ("88.2", "176.4").
std::string kiloHertzText(std::uint32_t hz);
// "DSD" followed by the rate in multiples of 44100 Hz ("DSD64" for 2822400).
std::string dsdRateText(std::uint32_t rate);
// A lossy type with its bit rate ("MP3 320 kbps", "AAC LC 256 kbps"); any other type alone.
std::string fileTypeText(const std::string& fileType, int bitrateKbps);

// What the device receives: the signal text (with the output rate) and the input text
// (with the device's own rate).
struct DeviceInputTexts {
    std::string signal;
    std::string input;
};
// `streamFormat` 0 PCM, 1 DSD, 2 and 3 MQA; `mqaStatus` 1 or 2 shows MQA whatever the format.
DeviceInputTexts deviceInputTexts(std::uint32_t outputRate, std::uint32_t deviceRate, int deviceBits,
                                  int streamFormat, int mqaStatus);

// The playing loader's stages, as the technical display reads them.
struct SignalPath {
    bool hasTrack = false;
    int outputKind = 0;  // 1: the output stream is DSD
    int sourceMqaKind = 0;
    std::string fileType;
    int sourceBits = 16;  // 1 means DSD
    std::uint32_t sourceRate = 44100;
    std::uint32_t decodedRate = 44100;
    bool decodedFloat = true;
    int processingBits = 16;
    std::uint32_t upsampledRate = 44100;
    std::uint32_t finalRate = 44100;
    bool processingFloat = false;
    bool softwareVolumeCapable = false;
};

// The user settings that decide which steps show as active.
struct SignalPathSettings {
    bool effectsOn = false;              // "AUUseAudioUnits"
    int deviceUpsamplingType = 0;        // the selected device's; 0 without one
    bool replayGainOn = false;           // "CVLReplayGainNormalization"
    int volumeControlType = 0;           // "VolumeControlType"
};

struct SignalPathTexts {
    std::string loading;
    std::string processing;
    std::string upsampling;
    std::string volumeLevelling;
    std::string volumeControl;
    bool processingActive = false;
    bool upsamplingActive = false;
    bool volumeLevellingActive = false;
    bool softwareVolumeActive = false;
};

// What the player tells the audio settings: the signal path of what plays (a default one
// without a track), with the per-track polarity and the gain applied, and the device input's
// two texts (signal, input). Each may be empty. Called on the main thread.
struct AudioStatusCallbacks {
    std::function<void(const SignalPathTexts& path, bool perTrackPolarity, double replayGainDb)> signalPath;
    std::function<void(const std::string& signal, const std::string& input)> deviceInput;
    // The volume-levelling mode changed (the preferences hold the new one).
    std::function<void()> levellingChanged;
    // The device's and the software volume in dB, whether the software volume acts on the
    // signal, and the volume step in dB.
    std::function<void(double deviceDb, double softwareDb, bool softwareActive, double stepDb)> volumeStatus;
    // The system-optimisation agent: 0 idle, 1 running, 2 stopping.
    std::function<void(std::uint32_t state)> agentState;
};

// Without a track the first text is the localised "SettingsNoTrackPlaying" and the others
// "-- / --".
SignalPathTexts signalPathTexts(const SignalPath& path, const SignalPathSettings& settings);
// The settings as the user defaults hold them; the device's upsampling type is passed in.
SignalPathSettings signalPathSettings(int deviceUpsamplingType);

// "mm:ss" of whole seconds, minutes not wrapped at 60 ("62:05"); "--:--" at a rate of 0.
std::string elapsedTimeText(std::uint64_t frames, std::uint32_t frameRate);
// "-mm:ss" of what remains; "--:--" at a rate of 0. A position past the end counts as 0 left.
std::string remainingTimeText(std::uint64_t durationFrames, std::uint64_t positionFrames, std::uint32_t frameRate);
// What a screen reader says of the position slider from the two time texts the bar shows (the
// second the length or, with a minus, what remains): "01:05 of 04:20"; the elapsed time alone
// when the length is not known, empty when neither is.
std::string positionReadingText(const std::string& elapsed, const std::string& duration);
// The same in the words a listener hears: "6 minutes 33 seconds of 8 minutes 8 seconds" ("1
// minute", "5 seconds", "2 minutes" for whole minutes); empty where the text above is.
std::string positionReadingWords(const std::string& elapsed, const std::string& duration);

}  // namespace Corvelane::Controller
