// SPDX-License-Identifier: GPL-3.0-or-later
// The audio settings as the remote shows them: the overview object and the seven step pages,
// written from the presenter's mirror on the main thread.

#include "presenters/settings/AudioSettingsPresenter.h"
#include "presenters/settings/AudioStatusTexts.h"

#include "audio/output/AudioDeviceDescription.h"
#include "controller/playback/PlayingTexts.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/util/Strings.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/AudioSettingsTexts.h"
#include "presenters/settings/BufferDurationText.h"
#include "presenters/settings/SettingsPageWriter.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <cstdio>

namespace Corvelane::Settings {

namespace {

using Util::localizedString;

// Turns the presenter's members into JSON for a remote client: an overview of the device, the
// computer and the processing steps, or the page of controls of a single step. pageJson is the
// entry and brings the work to the main thread; buildAudioPageJson writes the overview with a
// rapidjson writer and the step pages through SettingsPageWriter. setSignalPath and setDeviceInput
// store the formats, and refreshStatusTexts renews the summaries, so the overview finds both ready
// to print. One table of steps gives the overview its ids and titles and the pages their headers.
struct AudioPageStep {
    const char* word;
    const char* titleKey;
    const char* helpKey;
};

// The index is the page number a client asks for, so 4 is the software volume page. The overview's
// array of summaries and formats runs parallel to this table: a step moved here must move there
// and in the page switch too.
constexpr std::array<AudioPageStep, 7> kAudioPageSteps = {{
    {"loading", "SettingsLoadLoadingTitle", "InAppHelp_AudioSettings_Loading_Decoding"},
    {"processing", "SettingsLoadProcessingTitle", "InAppHelp_AudioSettings_Processing"},
    {"upsampling", "SettingsLoadUpsamplingTitle", "InAppHelp_AudioSettings_Oversampling"},
    {"volumeLevelling", "SettingsLoadVolLevellingTitle", "InAppHelp_AudioSettings_Replay_Gain"},
    {"swVolume", "SettingsLoadSwVolTitle", "InAppHelp_AudioSettings_Internal_Volume"},
    {"dacVolume", "SettingsDacVolCtrl", "InAppHelp_AudioSettings_Volume_of_the_output_device"},
    {"dacInput", "SettingsDacInput", "InAppHelp_AudioSettings_DAC"},
}};

// Looks the keys up in the order given. The position of a text is the value an enumeration reports
// as selected, so reordering keys changes what a stored setting appears to be.
std::vector<std::string> audioPageTexts(std::initializer_list<const char*> keys)
{
    std::vector<std::string> texts;
    for (const char* key : keys)
        texts.push_back(localizedString(key));
    return texts;
}

// These words are not localised. An unknown kind gives an empty text, which the overview and the
// device page then write as it is.
const char* audioPageKindWord(int kind)
{
    switch (kind) {
    case 0: return "Local";
    case 1: return "UPnP";
    case 2: return "Chromecast";
    default: return "";
    }
}

// "%.1f" with a point whatever the locale: the JSON reader of the client expects one.
std::string audioPageDecibels(double value)
{
    // Example: 0.5 becomes "0.5dB", also where the C locale prints "0,5".
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    for (char* c = text; *c; ++c)
        if (*c == ',') *c = '.';
    return std::string(text) + "dB";
}

// Localised titles may span lines, which a header cannot use: "A\r\nB" becomes "A / B", with the
// carriage return dropped and the line feed replaced.
void audioPageTitle(SettingsPageWriter& page, const AudioPageStep& step)
{
    std::string name;
    for (const char c : localizedString(step.titleKey)) {
        if (c == '\r') continue;
        if (c == '\n') name += " / ";
        else name += c;
    }
    page.pageHeader(name, localizedString(step.helpKey, true));
}

}  // namespace

// Returns 0 both when there is no engine or selected device and when asking for it throws, so
// callers need no error handling of their own.
std::uint32_t AudioSettingsPresenter::currentDeviceMaxSampleRate() const
{
    try {
        const auto device = m_links.engine ? m_links.engine->selectedDevice() : std::nullopt;
        return device ? device->maxSupportedSampleRate() : 0;
    } catch (const std::exception&) {
        return 0;  // no audio system or no device: the pages fall back
    }
}

// The shift by 20 turns mebibytes into bytes: 16384 becomes 17179869184. The resulting size text
// fills the placeholder of the localised title.
std::string AudioSettingsPresenter::ramUsageText() const
{
    const std::string number = audioMemorySizeText(physicalMemoryMebibytes() << 20);
    return Util::utf8Prefix(Util::fillPlaceholders(localizedString("SettingsAudioComputerRamTitle"), {number}), 255);
}

// Rate and bit depth stay 0 when no device can be asked, and the bit depth also when the device
// lists no streams. Only the first stream counts for the depth.
std::string AudioSettingsPresenter::bufferDurationText() const
{
    std::uint32_t rate = 0;
    std::uint32_t bitDepth = 0;
    try {
        if (const auto device = m_links.engine ? m_links.engine->selectedDevice() : std::nullopt) {
            rate = device->maxSupportedSampleRate();
            if (!device->streams.empty()) bitDepth = device->streams.front().maxValidBits();
        }
    } catch (const std::exception&) {
        // the figures fall back to 96 kHz and 16 bits
    }
    return loadingBufferDurationText(maxAudioBufferSize, channelCount, rate, bitDepth);
}

// Copies the members into a plain input record, lets refreshAudioStatusTexts work on it and copies
// the summaries back. A member added to the inputs must be copied here, or the texts are made from
// the record's default.
void AudioSettingsPresenter::refreshStatusTexts(int part)
{
    AudioStatusInputs in;
    in.hostTunerState = static_cast<int>(hostTunerState);
    in.noScreenSleep = noScreenSleep;
    in.effectsEnabled = effectsEnabled;
    in.effectsRealtime = effectsRealtime;
    in.effectSlots = effectSlots;
    // Only the names are passed on; the second half of each entry is not needed for the texts.
    for (const auto& effect : effectList) in.effectNames.push_back(effect.first);
    in.upsamplingAlgorithm = upsamplingAlgorithm;
    in.forcedUpsampling = forcedUpsampling;
    in.dsdUpsamplingTarget = dsdUpsamplingTarget;
    in.volumeLevelling = volumeLevelling;
    in.processingActive = processingActive;
    in.replayGainDb = replayGainDb;
    in.hogMode = hogMode;
    in.integerMode = integerMode;
    in.integerPcmFormatAvailable = integerPcmFormatAvailable;
    in.maxSampleRateLimit = maxSampleRateLimit;
    in.maxAudioBufferSize = maxAudioBufferSize;
    in.globalPolarityInversion = globalPolarityInversion;
    in.perTrackPolarityActive = perTrackPolarityActive;
    in.softwareVolume = softwareVolume;
    in.swVolumeDb = swVolumeDb;
    in.dacHasVolume = dacHasVolume;
    in.dacVolumeDb = dacVolumeDb;
    in.volumeMaxLevel = volumeMaxLevel;
    // The present summaries go in first because all seven are copied back afterwards: a text that
    // the call for this `part` leaves alone keeps its value instead of becoming empty.
    AudioStatusTexts texts;
    texts.processingSummary = processingSummary;
    texts.upsamplingSummary = upsamplingSummary;
    texts.levellingSummary = levellingSummary;
    texts.dacInputSummary = dacInputSummary;
    texts.loadingSummary = loadingSummary;
    texts.swVolumeSummary = swVolumeSummary;
    texts.dacVolumeSummary = dacVolumeSummary;
    refreshAudioStatusTexts(in, part, texts);
    processingSummary = texts.processingSummary;
    upsamplingSummary = texts.upsamplingSummary;
    levellingSummary = texts.levellingSummary;
    dacInputSummary = texts.dacInputSummary;
    loadingSummary = texts.loadingSummary;
    swVolumeSummary = texts.swVolumeSummary;
    dacVolumeSummary = texts.dacVolumeSummary;
}

// The new values are stored before refreshStatusTexts, which reads processingActive,
// perTrackPolarityActive and replayGainDb from the members. Notifying comes last, so that
// listeners find the formats and summaries in step with each other.
void AudioSettingsPresenter::setSignalPath(const Controller::SignalPathTexts& path, bool perTrackPolarity,
                                           double replayGain)
{
    // One active stage out of the three is enough: volume levelling alone makes the whole path
    // count as processing.
    processingActive = path.processingActive || path.upsamplingActive || path.volumeLevellingActive;
    perTrackPolarityActive = perTrackPolarity;
    replayGainDb = replayGain;
    loadingFormat = path.loading;
    processingFormat = path.processing;
    upsamplingFormat = path.upsampling;
    levellingFormat = path.volumeLevelling;
    swVolumeFormat = path.volumeControl;
    refreshStatusTexts(0);
    notifyChanged(0);
}

// The formats of the last two steps, the device's volume and input, arrive here and not with the
// signal path. No summary is recomputed, only the device's listeners are told.
void AudioSettingsPresenter::setDeviceInput(const std::string& signal, const std::string& input)
{
    dacVolumeFormat = signal;
    dacInputFormat = input;
    notifyDacChanged(0);
}

// Only the text is handed on. The success flag of the pair is dropped, so a caller recognises an
// unknown page by the error object in the text.
std::string AudioSettingsPresenter::pageJson(std::optional<int> page)
{
    // On the main thread the page is built directly, because waiting there for the main queue
    // would be waiting for itself.
    if (Dispatch::isMainThread()) return buildAudioPageJson(page).second;
    // The members belong to the main thread: the page is built there.
    std::string text;
    // The wait is what lets the lambda use `text` and `page` by reference. A caller must not hold
    // a lock that the main thread may need meanwhile.
    Dispatch::runOnMainAndWait([&] { text = buildAudioPageJson(page).second; });
    return text;
}

// Without a page number the overview is written, with 0 to 6 the controls of that step. The flag
// is false only for a number outside that range. Reads the members without a lock, hence main
// thread only.
std::pair<bool, std::string> AudioSettingsPresenter::buildAudioPageJson(std::optional<int> page)
{
    // The range check also guards the table lookup for the page header, which has seven entries
    // and no check of its own.
    if (page && (*page < 0 || *page > 6)) return {false, "{\"error\":\"unknown page requested\"}"};
    // Controls are still written while the settings are locked, only disabled, so the client can
    // show their values.
    const bool enabled = !settingsLocked;
    const auto L = [](const char* key) { return localizedString(key); };
    if (!page) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> json(buffer);
        // Passes the length along, so that rapidjson does not have to look for a terminating zero.
        const auto text = [&json](const char* key, const std::string& value) {
            json.Key(key);
            json.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
        };
        // Asked from the engine itself, while `enabled` comes from the presenter's settingsLocked
        // member. An exception leaves it false, and the overview is still written.
        bool started = false;
        try {
            started = m_links.engine && m_links.engine->deviceStarted();
        } catch (const std::exception&) {
        }
        json.StartObject();
        json.Key("settingsLocked");
        json.Bool(started);
        // The "exclusiveAccess" object exists only while the device is started; a client has to
        // test for its presence.
        if (started) {
            json.Key("exclusiveAccess");
            json.StartObject();
            text("title", L("SettingsAudioLowLevelHogMode"));
            text("unlockButtonicon", "unlockButton");
            text("informativeText", L("SettingsAudioDisabledOnPlayback"));
            json.EndObject();
        }
        json.Key("audioDevice");
        json.StartObject();
        text("title", L("SettingsAudioOutputDeviceTitle"));
        text("name", dacName);
        text("type", audioPageKindWord(deviceKind));
        // The key is left out for other devices and not written as an empty text.
        if (manufacturerCertified) text("certifiedIcon", "playsWithCorvelane");
        json.EndObject();
        json.Key("computer");
        json.StartObject();
        text("title", L("SettingsAudioComputerTitle"));
        text("osVersion", Util::osVersionText());
        text("cpuLabel", L("SettingsAudioComputerCpuLoad"));
        text("ramLabel", ramUsageText());
        json.EndObject();
        json.Key("processingPath");
        json.StartObject();
        text("title", L("SettingsAudioProcessingPath"));
        json.Key("enabled");
        json.Bool(enabled);
        json.Key("steps");
        json.StartArray();
        // Pointers to the members avoid copying fourteen strings. They are read before the
        // function returns, on the same thread that changes them.
        const std::array<std::pair<const std::string*, const std::string*>, 7> steps = {{
            {&loadingSummary, &loadingFormat},
            {&processingSummary, &processingFormat},
            {&upsamplingSummary, &upsamplingFormat},
            {&levellingSummary, &levellingFormat},
            {&swVolumeSummary, &swVolumeFormat},
            {&dacVolumeSummary, &dacVolumeFormat},
            {&dacInputSummary, &dacInputFormat},
        }};
        // Writes one titled group with the steps from `first` up to but not including `last`.
        const auto group = [&](const std::string& title, std::size_t first, std::size_t last) {
            json.StartObject();
            text("title", title);
            json.Key("steps");
            json.StartArray();
            for (std::size_t n = first; n < last; ++n) {
                json.StartObject();
                text("id", kAudioPageSteps[n].word);
                text("title", L(kAudioPageSteps[n].titleKey));
                text("summary", *steps[n].first);
                text("format", *steps[n].second);
                json.EndObject();
            }
            json.EndArray();
            json.EndObject();
        };
        // Steps 0 to 4 run in the computer and steps 5 and 6 belong to the output device. The two
        // ranges must meet, or a step would be missing or appear twice.
        group(L("SettingsAudioComputerTitle"), 0, 5);
        group(L("SettingsAudioOutputDeviceTitle") + " - " + dacName, 5, 7);
        json.EndArray();
        json.EndObject();
        json.EndObject();
        // The string is copied out of the buffer, which ends with this block.
        return {true, {buffer.GetString(), buffer.GetSize()}};
    }

    SettingsPageWriter items;
    audioPageTitle(items, kAudioPageSteps[static_cast<std::size_t>(*page)]);
    switch (*page) {
    case 0:
        items.title(L("SettingsAudioLowLevelBuffer"));
        // The upper end is derived from the machine's memory, so the same setting can sit at
        // different places on different computers.
        items.slider("audioLoadingBufferMaxSize", true, "MB", enabled, 256,
                     static_cast<double>(audioBufferSliderMaximum(physicalMemoryMebibytes())),
                     static_cast<double>(maxAudioBufferSize));
        items.subtitle(L("SettingsLoadingDurationBuffer"));
        // Computed at each request from the buffer size, the channel count and the selected
        // device, not taken from a stored text.
        items.info(bufferDurationText());
        items.title(L("SettingsAudioPolarityTitle"));
        items.boolean(L("SettingsAudioPolarityGlobal"), "audioGlobalPolarityInversion", globalPolarityInversion, enabled);
        items.boolean(L("SettingsAudioPolarityPerTrack"), "audioPerTrackPolarityInversion", perTrackPolarityInversion,
                      enabled);
        break;
    case 1: {
        items.boolean(L("SettingsAudioAUUse"), "audioIsUsingEffectFilters", effectsEnabled, enabled);
        // With effects switched on but none found, a note takes the place of the slot choices; the
        // main switch stays, so effects can be turned off again.
        if (effectsEnabled && effectList.empty()) items.info(L("VSTSettingsNoneAvail"));
        if (effectsEnabled && !effectList.empty()) {
            // Entry 0 means no effect, which moves every effect one place down the list.
            std::vector<std::string> choices{L("SettingsAudioVSTNoEffect")};
            for (const auto& [name, position] : effectList)
                choices.push_back(name);
            static const char* const slotKeys[] = {"SettingsAudioAUFx1", "SettingsAudioAUFx2", "SettingsAudioAUFx3",
                                                   "SettingsAudioAUFx4"};
            // An empty slot selects 0, and a slot holding 2 selects 3, the third effect of
            // effectList. The ids count from 1, so slot 0 is written as "audioEffectFilterIdx1".
            for (std::size_t slot = 0; slot < effectSlots.size(); ++slot)
                items.enumeration(L(slotKeys[slot]), "audioEffectFilterIdx" + std::to_string(slot + 1), choices,
                                  effectSlots[slot] ? static_cast<int>(*effectSlots[slot] + 1) : 0, enabled);
            items.boolean(L("SettingsAudioAUVSTRealtime"), "audioEffectFilterRealtime", effectsRealtime, enabled);
            items.info(L("SettingsAudioAUVSTNoRealtimeOnRemote"));
        }
        // Stands outside the block above, so it is offered even when the effect list is empty.
        if (effectsEnabled) items.boolean(L("SettingsAudioAUNewAPI"), "audioEffectAuV3", effectsAuV3, enabled);
        break;
    }
    case 2: {
        // The order follows the values of forcedUpsampling, which serves directly as the selected
        // index.
        auto types = audioPageTexts({"SettingsAudioUpsplTypeNone", "SettingsAudioUpsplTypePowerTwo",
                                     "SettingsAudioUpsplTypeMax", "SettingsAudioUpsplTypeX2",
                                     "SettingsAudioUpsplTypeCustom"});
        // Conversion to DSD is offered when the device has DSD rates, and also when it is already
        // chosen: without the entry, the selected index 5 would point past the end of the list.
        if (forcedUpsampling == 5 || !supportedDsdRates.empty()) types.push_back(L("SettingsAudioUpsplTypeToDsd"));
        items.enumeration(L("SettingsAudioUpsplTypeName"), "audioForcedUpsampling", types,
                          forcedUpsampling < 6 ? static_cast<int>(forcedUpsampling) : 0, enabled);
        if (forcedUpsampling == 5) {
            std::vector<std::string> targets;
            for (const auto& [multiple, key] : {std::pair{64u, "SampleRateDSD64"}, {128u, "SampleRateDSD128"},
                                                {256u, "SampleRateDSD256"}, {512u, "SampleRateDSD512"},
                                                {1024u, "SampleRateDSD1024"}})
                if (std::find(supportedDsdRates.begin(), supportedDsdRates.end(), multiple) != supportedDsdRates.end())
                    targets.push_back(L(key));
            items.enumeration(L("SettingsAudioUpsplDsdTargetName"), "audioUpsamplingDsdTarget", targets,
                              dsdUpsamplingTarget < 5 ? static_cast<int>(dsdUpsamplingTarget) : 0, enabled);
        }
        // With upsampling off, the algorithm and its parameters have no effect and are left out of
        // the page.
        if (forcedUpsampling != 0) {
            // The stored algorithm numbers start at 2 and the list at 0: 2 selects the first entry
            // and 3 the second.
            items.enumeration(L("SettingsAudioUpsplAlgoTitle"), "audioUpsamplingAlgorithm",
                              audioPageTexts({"SettingsAudioUpsplAlgoSox", "SettingsAudioUpsplAlgoR8brain"}),
                              upsamplingAlgorithm == 2 || upsamplingAlgorithm == 3 ? static_cast<int>(upsamplingAlgorithm) - 2
                                                                                   : 0,
                              enabled);
            // The two algorithms share no parameters, so only the controls of one of them are
            // written.
            if (upsamplingAlgorithm == 2) {
                items.subtitle(L("SettingsAudioUpsplSoxBandwidthName"));
                items.slider("audioSoxBandwidth", false, "%", enabled, 74, 99.5, soxBandwidth);
                items.subtitle(L("SettingsAudioUpsplSoxFilterLenName"));
                items.slider("audioSoxFilterLength", true, "", enabled, 100, 30000, soxFilterLength);
                items.subtitle(L("SettingsAudioUpsplSoxFilterAAName"));
                items.slider("audioSoxAntiAliasing", false, "%", enabled, 85, 100, soxAntiAliasing);
                items.subtitle(L("SettingsAudioUpsplSoxFilterPhaseName"));
                items.slider("audioSoxPhase", false, "%", enabled, 0, 100, soxPhase);
            } else {
                items.subtitle(L("SettingsAudioUpsplR8bBandwidthName"));
                items.slider("audioR8bBandwidth", false, "", enabled, 55, 99.5, r8bBandwidth);
                items.subtitle(L("UpsamplingR8bStopBandAttn"));
                items.slider("audioR8bStopBandAttn", false, "", enabled, 49, 218, r8bStopBandAttn);
                items.boolean(L("SettingsAudioUpsplR8bPhaseName"), "audioR8bPhaseLinear", r8bPhaseLinear, enabled);
            }
        }
        // Value 4 is the custom type, where each source rate has a target of its own.
        if (forcedUpsampling == 4) {
            items.title(L("SettingsAudioUpsplCustomSection"));
            // Built once and used for all the source rates below, so that an index means the same
            // rate in each row.
            std::vector<std::string> targets;
            for (const auto rate : upsamplingTargetRates)
                targets.push_back(audioTargetRateText(rate));
            static const struct {
                const char* key;
                const char* id;
                std::uint32_t rate;
            } sources[] = {{"SettingsAudioUpsplCustomFrom44_1", "audioUpsampling44_1Target", 44100},
                           {"SettingsAudioUpsplCustomFrom48", "audioUpsampling48Target", 48000},
                           {"SettingsAudioUpsplCustomFrom88_2", "audioUpsampling88_2Target", 88200},
                           {"SettingsAudioUpsplCustomFrom96", "audioUpsampling96Target", 96000},
                           {"SettingsAudioUpsplCustomFrom176_4", "audioUpsampling176_4Target", 176400},
                           {"SettingsAudioUpsplCustomFrom192", "audioUpsampling192Target", 192000},
                           {"SettingsAudioUpsplCustomFrom352_8", "audioUpsampling352_8Target", 352800},
                           {"SettingsAudioUpsplCustomFrom384", "audioUpsampling384Target", 384000}};
            // The rate in the table is only the key for finding the stored target; the client sees
            // the localised label and the id.
            for (const auto& source : sources)
                items.enumeration(L(source.key), source.id, targets,
                                  static_cast<int>(customUpsamplingTargetIndex(source.rate)), enabled);
        }
        // The modulator filter and the volume reduction matter for conversion to DSD alone, the
        // value tested here. A filter number of 11 or more is shown as the first entry.
        if (forcedUpsampling == 5) {
            items.enumeration(L("SettingsAudioUpsplDsdSdmTypeName"), "audioUpsamplingDsdSdmFilter",
                              audioPageTexts({"SettingsAudioUpsplDsdA4", "SettingsAudioUpsplDsdA5",
                                              "SettingsAudioUpsplDsdA6", "SettingsAudioUpsplDsdA7",
                                              "SettingsAudioUpsplDsdA8", "SettingsAudioUpsplDsdB4",
                                              "SettingsAudioUpsplDsdB5", "SettingsAudioUpsplDsdB6",
                                              "SettingsAudioUpsplDsdB7", "SettingsAudioUpsplDsdB8",
                                              "SettingsAudioUpsplDsdC"}),
                              dsdSdmFilter < 11 ? static_cast<int>(dsdSdmFilter) : 0, enabled);
            items.enumeration(L("SettingsAudioUpsplDsdSafeVolumeReduction"), "audioUpsamplingDsdSafeVolumeReduction",
                              audioPageTexts({"SettingsAudioUpsplDsdVolNone", "SettingsAudioUpsplDsdVolm1",
                                              "SettingsAudioUpsplDsdVolm2", "SettingsAudioUpsplDsdVolm3",
                                              "SettingsAudioUpsplDsdVolm4", "SettingsAudioUpsplDsdVolm5",
                                              "SettingsAudioUpsplDsdVolm6"}),
                              dsdSafeVolumeReduction, enabled);
        }
        break;
    }
    case 3:
        // volumeLevelling can be negative, so both ends are tested; anything outside 0 to 2 is
        // shown as no levelling.
        items.enumeration(L("SettingsAudioVolumeLevelingType"), "audioVolumeLevellingType",
                          audioPageTexts({"SettingsAudioVolumeLevellingNone", "SettingsAudioVolumeLevellingByAlbum",
                                          "SettingsAudioVolumeLevellingByTrack"}),
                          volumeLevelling >= 0 && volumeLevelling < 3 ? volumeLevelling : 0, enabled);
        items.title(L("SettingsAudioVolumeBatchReplayGain"));
        items.action(L("SettingsAudioVolumeRGStart"), "show:audioBatchReplayGain", "", enabled);
        break;
    case 4:
        // The switch needs a device that allows volume control besides unlocked settings; the
        // other rows of this page need only the latter.
        items.boolean(L("SettingsAudioVolumeUseSwControl"), "audioSwVolume", softwareVolume,
                      volumeControlAvailable && enabled);
        items.title(L("AudioSettingsVolumeStepOption"));
        // A stepper sends one of two actions and no value. The text between them is the present
        // step, such as "0.5dB".
        items.stepper("action:audioVolumeStepDecrease", "action:audioVolumeStepIncrease",
                      audioPageDecibels(volumeStepDb), enabled);
        items.title(L("SettingsAudioVolumeMaxLevelPercent"));
        // The device volume page has a slider with the same id and the same member, so a limit set
        // on one page appears on the other.
        items.slider("audioVolumeMaxLevel", true, "%", enabled, 0, 100, volumeMaxLevel);
        break;
    case 5:
        items.title(L("SettingsAudioVolumeMaxLevelPercent"));
        items.slider("audioVolumeMaxLevel", true, "%", enabled, 0, 100, volumeMaxLevel);
        items.boolean(L("SettingsAudioDisableMaxVolumeAlert"), "audioVolumeDisableMaxAlert", volumeDisableMaxAlert,
                      enabled);
        break;
    case 6: {
        items.title(L("SettingsAudioOutputDeviceTitle"));
        // The device's name is the label and its kind the value; the id leads to the choice of a
        // device.
        items.action(dacName, "show:audioDeviceSelection", audioPageKindWord(deviceKind), enabled);
        // The maximum rate may be 0 when no device can be asked, in which case the summary has
        // only the list of rates to go by.
        items.info(audioPcmRateSummary(supportedPcmRates, currentDeviceMaxSampleRate()));
        if (!supportedDsdRates.empty()) items.info(audioDsdRateSummary(supportedDsdRates));
        items.info(channelsText);
        // Starts from the lock and can only become stricter: the certified case below adds a
        // condition and never lifts the lock.
        bool deviceEditable = enabled;
        // The override switch itself depends on the lock alone, or it could never be turned on.
        // With unlocked settings and the override off, the rows that use `editable` are shown but
        // disabled; with it on they can be changed.
        if (manufacturerCertified) {
            items.boolean(L("SettingsAudioDacOverrideMfr"), "audioDacOverrideMfr", overrideManufacturerSettings, enabled);
            deviceEditable = overrideManufacturerSettings && enabled;
        }
        const bool editable = deviceEditable;
        // The kind numbers are those of audioPageKindWord. An unknown kind gets none of the rows
        // special to a kind but still the common ones further down.
        if (deviceKind == 2)
            items.boolean(L("SettingsAudioCharChromecastForceHires"), "audioDeviceChromecastForceHires",
                          chromecastForceHires, editable);
        if (deviceKind == 1) {
            items.enumeration(L("SettingsAudioCharUpnpPcmMax"), "audioDeviceUPnpMaxPcm",
                              audioPageTexts({"SampleRate44_1", "SampleRate48", "SampleRate96", "SampleRate192",
                                              "SampleRate384", "SampleRate768"}),
                              static_cast<int>(upnpMaxPcmRateIndex), editable);
            items.enumeration(L("SettingsAudioCharUpnpPcmBitdepth"), "audioDeviceUpnpMaxBitdepth",
                              audioPageTexts({"BitDepth16", "BitDepth20", "BitDepth24", "BitDepth32"}),
                              static_cast<int>(upnpMaxBitdepthIndex), editable);
            items.boolean(L("SettingsAudioCharUpnpAvoidRawPcm"), "audioDeviceUpnpAvoidRawPcm", upnpAvoidRawPcm, editable);
            items.boolean(L("SettingsAudioCharUpnpGaplessWorkaround"), "audioDeviceUpnpGaplessWrk", upnpGaplessWorkaround,
                          editable);
            items.boolean(L("SettingsAudioCharUpnpBufferCutWorkaround"), "audioDeviceUpnpBufferCutWrk",
                          upnpBufferCutWorkaround, editable);
            items.enumeration(L("SettingsAudioCharUpnpDsdMax"), "audioDeviceUpnpDsdMax",
                              audioPageTexts({"SettingsDSDNoDSD", "SampleRateDSD64", "SampleRateDSD128",
                                              "SampleRateDSD256", "SampleRateDSD512", "SampleRateDSD1024"}),
                              static_cast<int>(upnpMaxDsdRateIndex), editable);
        }
        // Reducing to stereo is a choice only for a device with more channels, so other devices do
        // not get the row.
        if (multichannelDevice)
            items.boolean(L("SettingsAudioCharStereoOnly"), "audioDeviceStereoOnly", stereoOnly, editable);
        // Exclusive access, integer mode and direct mode are written for local devices only, as
        // they concern how the computer's own audio system is driven.
        if (deviceKind == 0) {
            items.title(L("SettingsAudioLowLevelTitle"));
            items.boolean(L("SettingsAudioLowLevelHogMode"), "audioDeviceHogMode", hogMode, editable);
            if (integerPcmFormatAvailable)
                items.boolean(L("SettingsAudioLowLevelIntMode"), "audioDeviceIntMode", integerMode, editable);
            if (directModeAvailable)
                items.boolean(L("SettingsAudioLowLevelDirectMode"), "audioDeviceDirectMode", directMode, editable);
            // The type of integer mode has a meaning only when direct and integer mode are both
            // on, so turning either off removes the row from the next page built.
            if (directMode && integerMode)
                items.enumeration(L("SettingsAudioLowLevelIntModeType"), "audioDeviceIntModeType",
                                  audioPageTexts({"SettingsAudioLowLevelIntModeType1", "SettingsAudioLowLevelIntModeType2"}),
                                  audioEngine, editable);
            // Hidden only when direct mode is both available and on; a stored directMode on a
            // device without it does not hide the row.
            if (!directModeAvailable || !directMode)
                items.boolean(L("SettingsAudioLowLevelLargeCoreIo"), "audioDeviceCoreAudioLargeIoBuf", largeIoBuffer,
                              editable);
        }
        items.title(L("SettingsAudioMqaSectionTitle"));
        items.boolean(L("SettingsAudioCharMqaAuto"), "audioDeviceAutodetectMqa", mqaAutodetect, editable);
        // With mqaNotDetected set the user names the role by hand, and a stored value of 3 or more
        // is shown as the first entry. Otherwise the role is plain text: mqaRoleText holds a
        // localisation key, not the words themselves.
        if (mqaNotDetected)
            items.enumeration(L("SettingsAudioCharMqa"), "audioDeviceMqaOverride",
                              audioPageTexts({"SettingsAudioMqaNot", "SettingsAudioMqaRenderer", "SettingsAudioMqaDecoder"}),
                              mqaOverride < 3 ? static_cast<int>(mqaOverride) : 0, editable);
        else
            items.info(L(mqaRoleText.c_str()));
        // The manual choice of DSD transport appears only when the device's own capability is not
        // known.
        if (dsdCapabilityUndetected) {
            items.title(L("SettingsAudioDsdSectionTitle"));
            items.enumeration(L("SettingsAudioCharNativeDsd"), "audioDeviceDop",
                              audioPageTexts({"SettingsAudioCharNativeDsdNone", "SettingsAudioCharNativeDsdDoP1_0",
                                              "SettingsAudioCharNativeDsdDOP1_1"}),
                              dopMode < 3 ? static_cast<int>(dopMode) : 0, editable);
            // The gain belongs to DSD that is converted to PCM, so it is offered only while no DoP
            // transport is selected.
            if (dopMode == 0) {
                // The entries run from "0 dB" to "6 dB", which makes the index equal to the gain:
                // a stored 3 selects "3 dB".
                std::vector<std::string> gains;
                for (int n = 0; n <= 6; ++n)
                    gains.push_back(std::to_string(n) + " dB");
                items.enumeration(L("SettingsAudioCharDsdBoost"), "audioDeviceDsdPcmBoost", gains, dsdToPcmBoostGain,
                                  editable);
            }
        }
        items.title(L("SettingsAudioBridgeTitle"));
        // The setting is an index into this list, not a rate: 0 is no limit and 4 is the entry for
        // 96 kHz. Values from 9 up are shown as no limit.
        items.enumeration(L("SettingsAudioBridgeMaxSplRate"), "audioDeviceBridgeMaxSplRate",
                          audioPageTexts({"SampleRateNoLimit", "SampleRate44_1", "SampleRate48", "SampleRate88_2",
                                          "SampleRate96", "SampleRate176_4", "SampleRate192", "SampleRate352_8",
                                          "SampleRate384"}),
                          maxSampleRateLimit < 9 ? static_cast<int>(maxSampleRateLimit) : 0, editable);
        // Also an index, and the steps are uneven: 2 selects the entry for 1 and 5 the entry for
        // 3.
        items.enumeration(L("SettingsAudioBridgeLatency"), "audioDeviceBridgeSplChgLatency",
                          audioPageTexts({"SampleRateLatencyNone", "SampleRateLatency0_5", "SampleRateLatency1",
                                          "SampleRateLatency1_5", "SampleRateLatency2", "SampleRateLatency3",
                                          "SampleRateLatency4", "SampleRateLatency5"}),
                          sampleRateSwitchingLatency < 8 ? static_cast<int>(sampleRateSwitchingLatency) : 0, editable);
        // The row depends on the device offering the limit, while the muting switch after it is
        // written for each device.
        if (offers24BitLimit)
            items.boolean(L("SettingsAudioBridgeMaxBitdepth"), "audioDeviceBridgeMax24bit", maxBitDepth24, editable);
        items.boolean(L("SettingsAudioLowLevelMute"), "audioDeviceSplChgMute", muteDuringRateChange, editable);
        break;
    }
    // Cannot be reached, as the range check at the top has already answered other numbers.
    default: break;
    }
    // Takes the finished document out of the writer, so nothing may be added to `items` after
    // this.
    return {true, items.takeDocument()};
}

}  // namespace Corvelane::Settings
