// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/output/AudioDeviceSettings.h"

#include "audio/output/PreferenceReader.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <limits>

namespace Corvelane::Audio {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Names indexed from the enumeration's first value.
template <typename Enum, std::size_t N>
struct EnumNames {
    // The number of the enumerator that names[0] stands for. The names have to follow the
    // enumerators in order and without gaps, since both directions only add or subtract this
    // offset.
    std::int32_t first;
    std::array<const char*, N> names;
    // Has to be one of the named values: name() uses it as an index without a second range check.
    Enum fallback;

    // Gives a name for any number, so a value cast from a preference can be written without a
    // check. In kSrcModel, which starts at 2, value 3 is index 1, "r8brain"; value 0 is index -2
    // and becomes the fallback. The subtraction is done in 64 bits so that it can't overflow.
    const char* name(Enum value) const
    {
        auto index = static_cast<std::int64_t>(value) - first;
        if (index < 0 || index >= static_cast<std::int64_t>(N))
            index = static_cast<std::int64_t>(fallback) - first;
        return names[static_cast<std::size_t>(index)];
    }
    // Matches the exact text, case included. On an unknown name `out` keeps its value, which is
    // how the default survives in readEnum().
    bool parse(std::string_view text, Enum& out) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (text == names[i]) {
                out = static_cast<Enum>(first + static_cast<std::int32_t>(i));
                return true;
            }
        }
        return false;
    }
};

// The names in these tables are the stored format. Renaming one makes fromJson() ignore the
// settings already saved under the old name, and inserting one shifts the numbers of those after
// it.
const EnumNames<MqaOverride, 3> kMqa{0, {"notMqa", "renderer", "decoder"}, MqaOverride::notMqa};
const EnumNames<NativeDsdCapability, 5> kNativeDsd{
    0, {"autoDetection", "dsdToPcmConversion", "olddCSMethod", "doP_1_0", "doP_1_1"},
    NativeDsdCapability::autoDetection};
const EnumNames<MaxPcmSampleRate, 9> kMaxRate{
    0, {"noLimit", "max44_1", "max48", "max88_2", "max96", "max176_4", "max192", "max352_8", "max384"},
    MaxPcmSampleRate::noLimit};
const EnumNames<SampleRateSwitchingLatency, 8> kLatency{
    0, {"none", "latency0_5s", "latency1s", "latency1_5s", "latency2s", "latency3s", "latency4s", "latency5s"},
    SampleRateSwitchingLatency::none};
const EnumNames<BufferLatency, 3> kBufferLatency{
    0, {"lowLatency", "mediumLatency", "largeLatency"}, BufferLatency::largeLatency};
// The only table that doesn't start at 0. Its fallback is r8brain, while fromPreferences() takes
// sox for every index but 3.
const EnumNames<SrcModel, 2> kSrcModel{2, {"sox", "r8brain"}, SrcModel::r8brain};
const EnumNames<UpsamplingForceType, 6> kForceType{
    0, {"none", "oversamplingOnly", "maxUpsampling", "oversampling2xOnly", "custom", "toDsd"},
    UpsamplingForceType::none};
const EnumNames<DsdUpsamplingTarget, 5> kDsdTarget{
    0, {"dsd64", "dsd128", "dsd256", "dsd512", "dsd1024"}, DsdUpsamplingTarget::dsd64};
const EnumNames<SdmFilterType, 11> kSdmFilter{
    0, {"a4th", "a5th", "a6th", "a7th", "a8th", "b4th", "b5th", "b6th", "b7th", "b8th", "c"},
    SdmFilterType::b7th};

template <typename Enum, std::size_t N>
void writeEnum(Writer& writer, const char* key, const EnumNames<Enum, N>& names, Enum value)
{
    writer.Key(key);
    // Through name() the text written is one that parse() can read back, even for a value out of
    // range.
    writer.String(names.name(value));
}

void writeBool(Writer& writer, const char* key, bool value)
{
    writer.Key(key);
    writer.Bool(value);
}

void writeUint(Writer& writer, const char* key, std::uint32_t value)
{
    writer.Key(key);
    writer.Uint(value);
}

void writeDouble(Writer& writer, const char* key, double value)
{
    writer.Key(key);
    writer.Double(value);
}

// Like the other readers here, it changes the field only if the key exists with the right type, so
// the field's earlier value acts as the default. A number 1 is not accepted for true.
void readBool(const rapidjson::Value& object, const char* key, bool& field)
{
    auto member = object.FindMember(key);
    if (member != object.MemberEnd() && member->value.IsBool())
        field = member->value.GetBool();
}

void readString(const rapidjson::Value& object, const char* key, std::string& field)
{
    auto member = object.FindMember(key);
    // The length is passed because a JSON string may hold a zero character, at which a plain C
    // string would end.
    if (member != object.MemberEnd() && member->value.IsString())
        field.assign(member->value.GetString(), member->value.GetStringLength());
}

void readUint(const rapidjson::Value& object, const char* key, std::uint32_t& field)
{
    auto member = object.FindMember(key);
    // IsUint() turns away negative numbers, fractions and anything above 32 bits: -1, 44100.5 and
    // 5000000000 all leave the field as it was.
    if (member != object.MemberEnd() && member->value.IsUint())
        field = member->value.GetUint();
}

void readDouble(const rapidjson::Value& object, const char* key, double& field)
{
    auto member = object.FindMember(key);
    // Takes integers too, so a bandwidth stored as 95 reads the same as 95.0.
    if (member != object.MemberEnd() && member->value.IsNumber())
        field = member->value.GetDouble();
}

template <typename Enum, std::size_t N>
void readEnum(const rapidjson::Value& object, const char* key, const EnumNames<Enum, N>& names, Enum& field)
{
    auto member = object.FindMember(key);
    if (member == object.MemberEnd() || !member->value.IsString())
        return;
    // The result is dropped on purpose: a name this table doesn't know leaves the field at its
    // default and the rest of the settings is still read.
    names.parse(std::string_view(member->value.GetString(), member->value.GetStringLength()), field);
}

// The pointer returned leads into the parsed document, so it is valid only while that document
// lives unchanged. A missing key and a value that is no object both give null, and the caller
// skips the section.
const rapidjson::Value* objectMember(const rapidjson::Value& object, const char* key)
{
    auto member = object.FindMember(key);
    if (member == object.MemberEnd() || !member->value.IsObject())
        return nullptr;
    return &member->value;
}

}  // namespace

std::string_view audioDeviceTypeName(AudioDeviceType type)
{
    switch (type) {
    case AudioDeviceType::local: return "local";
    case AudioDeviceType::upnp: return "upnp";
    case AudioDeviceType::chromecast: return "chromecast";
    }
    // Reached only by a number outside the enumeration; the view is then empty.
    return {};
}

double switchingLatencySeconds(SampleRateSwitchingLatency latency)
{
    static constexpr double kSeconds[] = {0.0, 0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 5.0};
    auto code = static_cast<std::int32_t>(latency);
    // The steps are not even, hence the table: code 3 is 1.5 s, code 4 is 2 s, code 5 is 3 s. Code
    // 0 and anything out of range mean no wait.
    return code >= 1 && code <= 7 ? kSeconds[code] : 0.0;
}

// Writes the settings as compact JSON for one device type. Several keys are left out when they
// hold the usual value, which relies on fromJson() starting from a new AudioDeviceSettings: a
// default changed there also changes what saved texts without the key mean.
std::string AudioDeviceSettings::toJson(AudioDeviceType type) const
{
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    writeBool(writer, "manufacturerCertified", manufacturerCertified);
    // An empty override is not written; on reading, a missing key leaves the field as a new object
    // has it.
    if (!manufacturerNameOverride.empty()) {
        writer.Key("manufacturerNameOverride");
        writer.String(manufacturerNameOverride.data(), static_cast<rapidjson::SizeType>(manufacturerNameOverride.size()));
    }
    if (!modelNameOverride.empty()) {
        writer.Key("modelNameOverride");
        writer.String(modelNameOverride.data(), static_cast<rapidjson::SizeType>(modelNameOverride.size()));
    }
    writeBool(writer, "overrideManufacturerSettings", overrideManufacturerSettings);
    writeEnum(writer, "mqaOverride", kMqa, mqaOverride);
    writeEnum(writer, "nativeDsdCapability", kNativeDsd, nativeDsdCapability);
    // An out-of-range value is written as the default, so it also counts as "not set" here.
    if (std::string_view(kMaxRate.name(maxPcmSampleRate)) != "noLimit")
        writeEnum(writer, "maxPcmSampleRate", kMaxRate, maxPcmSampleRate);
    // These flags are written only when true, so their absence has to mean false.
    if (muteDuringSampleRateChange)
        writeBool(writer, "muteDuringSampleRateChange", true);
    if (std::string_view(kLatency.name(sampleRateSwitchingLatency)) != "none")
        writeEnum(writer, "sampleRateSwitchingLatency", kLatency, sampleRateSwitchingLatency);
    if (bitdepthMaxTo24bit) writeBool(writer, "bitdepthMaxTo24bit", true);
    if (useAsStereoOnly) writeBool(writer, "useAsStereoOnly", true);
    if (disableVolumeControl) writeBool(writer, "disableVolumeControl", true);
    if (disableMaxVolumeAlert) writeBool(writer, "disableMaxVolumeAlert", true);
    if (invertPolarity) writeBool(writer, "invertPolarity", true);

    // Only the section of the given type is written. Values held for the other two types don't
    // survive a save and load, and a wrong type here loses the device's own section.
    switch (type) {
    case AudioDeviceType::chromecast:
        writer.Key("chromecast");
        writer.StartObject();
        writeBool(writer, "forceHires", chromecast.forceHires);
        writer.EndObject();
        break;
    case AudioDeviceType::upnp:
        writer.Key("upnp");
        writer.StartObject();
        writeUint(writer, "maxPcmRate", upnp.maxPcmRate);
        writeUint(writer, "maxPcmBitdepth", upnp.maxPcmBitdepth);
        writeUint(writer, "maxDsdRate", upnp.maxDsdRate);
        writeUint(writer, "audioChannels", upnp.audioChannels);
        writeBool(writer, "avoidRawPcm", upnp.avoidRawPcm);
        writeBool(writer, "gaplessWorkaround", upnp.gaplessWorkaround);
        writeBool(writer, "bufferCutWorkaround", upnp.bufferCutWorkaround);
        writeBool(writer, "setVolumeNeedsSenderId", upnp.setVolumeNeedsSenderId);
        writer.EndObject();
        break;
    case AudioDeviceType::local:
        writer.Key("local");
        writer.StartObject();
        writeBool(writer, "wasapiUseMaxIoBufferSize", local.wasapiUseMaxIoBufferSize);
        writeEnum(writer, "kernelStreamingDesiredBufferSize", kBufferLatency, local.kernelStreamingDesiredBufferSize);
        writeBool(writer, "asioUseMaxIoBufferSize", local.asioUseMaxIoBufferSize);
        writeBool(writer, "coreAudioExclusiveAccess", local.coreAudioExclusiveAccess);
        writeBool(writer, "coreAudioIntegerMode", local.coreAudioIntegerMode);
        writeBool(writer, "coreAudioUseMaxBufferSize", local.coreAudioUseMaxBufferSize);
        writeEnum(writer, "alsaDesiredBufferSize", kBufferLatency, local.alsaDesiredBufferSize);
        writer.EndObject();
        break;
    }

    writer.Key("processing");
    writer.StartObject();
    // The model is brought into range first, so that the "srcModel" name and the section that
    // follows belong together. A value of 0 gives "r8brain" and the r8brain section.
    const SrcModel model = std::string_view(kSrcModel.name(processing.srcModel)) == "sox" ? SrcModel::sox : SrcModel::r8brain;
    writeEnum(writer, "srcModel", kSrcModel, model);
    // Only the chosen converter's parameters are kept; after loading, the other converter is back
    // at its defaults.
    if (model == SrcModel::sox) {
        writer.Key("sox");
        writer.StartObject();
        writeDouble(writer, "bandwidth", processing.sox.bandwidth);
        writeUint(writer, "filterLength", processing.sox.filterLength);
        writeDouble(writer, "antiAliasing", processing.sox.antiAliasing);
        writeUint(writer, "phase", processing.sox.phase);
        writer.EndObject();
    } else {
        writer.Key("r8brain");
        writer.StartObject();
        writeDouble(writer, "bandwidth", processing.r8brain.bandwidth);
        writeDouble(writer, "stopBandAttenuation", processing.r8brain.stopBandAttenuation);
        writeBool(writer, "isPhaseLinear", processing.r8brain.isPhaseLinear);
        writer.EndObject();
    }
    writeEnum(writer, "upsamplingForceType", kForceType, processing.upsamplingForceType);
    // Compared by name and not by value, so a number out of range counts as "none", just as it was
    // written on the line before, and neither extra part follows.
    const std::string_view force = kForceType.name(processing.upsamplingForceType);
    if (force == "toDsd") {
        writeEnum(writer, "upsamplingDsdTarget", kDsdTarget, processing.upsamplingDsdTarget);
        writeEnum(writer, "upsamplingDsdSdmFilterType", kSdmFilter, processing.upsamplingDsdSdmFilterType);
    } else if (force == "custom") {
        writer.Key("upsamplingCustomTarget");
        writer.StartArray();
        // Pairs in an array keep both rates as numbers, which JSON object keys can't be. An entry
        // from 44100 to 88200 becomes [44100,88200].
        for (const auto& [source, target] : processing.upsamplingCustomTarget) {
            writer.StartArray();
            writer.Uint(source);
            writer.Uint(target);
            writer.EndArray();
        }
        writer.EndArray();
    }
    writer.EndObject();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Never reports a failure: text that doesn't parse, or whose root is no object, gives default
// settings, and a single bad value costs only its own field. A caller can't tell defaults from a
// failed read.
AudioDeviceSettings AudioDeviceSettings::fromJson(std::string_view jsonText)
{
    AudioDeviceSettings s;
    rapidjson::Document document;
    Platform::parseJsonText(document, jsonText);
    if (document.HasParseError() || !document.IsObject())
        return s;
    const rapidjson::Value& root = document;
    readBool(root, "manufacturerCertified", s.manufacturerCertified);
    readString(root, "manufacturerNameOverride", s.manufacturerNameOverride);
    readString(root, "modelNameOverride", s.modelNameOverride);
    readBool(root, "overrideManufacturerSettings", s.overrideManufacturerSettings);
    readEnum(root, "mqaOverride", kMqa, s.mqaOverride);
    readEnum(root, "nativeDsdCapability", kNativeDsd, s.nativeDsdCapability);
    readEnum(root, "maxPcmSampleRate", kMaxRate, s.maxPcmSampleRate);
    readBool(root, "muteDuringSampleRateChange", s.muteDuringSampleRateChange);
    readEnum(root, "sampleRateSwitchingLatency", kLatency, s.sampleRateSwitchingLatency);
    readBool(root, "bitdepthMaxTo24bit", s.bitdepthMaxTo24bit);
    readBool(root, "useAsStereoOnly", s.useAsStereoOnly);
    readBool(root, "disableVolumeControl", s.disableVolumeControl);
    readBool(root, "disableMaxVolumeAlert", s.disableMaxVolumeAlert);
    readBool(root, "invertPolarity", s.invertPolarity);

    // Every section found is read, whatever the device type; it is toJson() that limits a text to
    // one of them.
    if (const auto* local = objectMember(root, "local")) {
        readBool(*local, "wasapiUseMaxIoBufferSize", s.local.wasapiUseMaxIoBufferSize);
        readEnum(*local, "kernelStreamingDesiredBufferSize", kBufferLatency, s.local.kernelStreamingDesiredBufferSize);
        readBool(*local, "asioUseMaxIoBufferSize", s.local.asioUseMaxIoBufferSize);
        readBool(*local, "coreAudioExclusiveAccess", s.local.coreAudioExclusiveAccess);
        readBool(*local, "coreAudioIntegerMode", s.local.coreAudioIntegerMode);
        readBool(*local, "coreAudioUseMaxBufferSize", s.local.coreAudioUseMaxBufferSize);
        readEnum(*local, "alsaDesiredBufferSize", kBufferLatency, s.local.alsaDesiredBufferSize);
    }
    if (const auto* upnp = objectMember(root, "upnp")) {
        readUint(*upnp, "maxPcmRate", s.upnp.maxPcmRate);
        readUint(*upnp, "maxPcmBitdepth", s.upnp.maxPcmBitdepth);
        readUint(*upnp, "maxDsdRate", s.upnp.maxDsdRate);
        readUint(*upnp, "audioChannels", s.upnp.audioChannels);
        readBool(*upnp, "avoidRawPcm", s.upnp.avoidRawPcm);
        readBool(*upnp, "gaplessWorkaround", s.upnp.gaplessWorkaround);
        readBool(*upnp, "bufferCutWorkaround", s.upnp.bufferCutWorkaround);
        readBool(*upnp, "setVolumeNeedsSenderId", s.upnp.setVolumeNeedsSenderId);
    }
    if (const auto* cast = objectMember(root, "chromecast"))
        readBool(*cast, "forceHires", s.chromecast.forceHires);
    if (const auto* proc = objectMember(root, "processing")) {
        readEnum(*proc, "srcModel", kSrcModel, s.processing.srcModel);
        // Both converters' sections are read if present, whichever "srcModel" names, and the order
        // of keys in the text doesn't matter.
        if (const auto* sox = objectMember(*proc, "sox")) {
            readDouble(*sox, "bandwidth", s.processing.sox.bandwidth);
            readUint(*sox, "filterLength", s.processing.sox.filterLength);
            readDouble(*sox, "antiAliasing", s.processing.sox.antiAliasing);
            readUint(*sox, "phase", s.processing.sox.phase);
        }
        if (const auto* r8b = objectMember(*proc, "r8brain")) {
            readDouble(*r8b, "bandwidth", s.processing.r8brain.bandwidth);
            readDouble(*r8b, "stopBandAttenuation", s.processing.r8brain.stopBandAttenuation);
            readBool(*r8b, "isPhaseLinear", s.processing.r8brain.isPhaseLinear);
        }
        readEnum(*proc, "upsamplingForceType", kForceType, s.processing.upsamplingForceType);
        auto targets = proc->FindMember("upsamplingCustomTarget");
        if (targets != proc->MemberEnd() && targets->value.IsArray()) {
            // A malformed pair is skipped by itself: [44100] or [44100,-1] is dropped while its
            // neighbours are kept. If a source rate comes twice, the later pair wins.
            for (const auto& pair : targets->value.GetArray()) {
                if (pair.IsArray() && pair.Size() == 2 && pair[0].IsUint() && pair[1].IsUint())
                    s.processing.upsamplingCustomTarget[pair[0].GetUint()] = pair[1].GetUint();
            }
        }
        readEnum(*proc, "upsamplingDsdTarget", kDsdTarget, s.processing.upsamplingDsdTarget);
        readEnum(*proc, "upsamplingDsdSdmFilterType", kSdmFilter, s.processing.upsamplingDsdSdmFilterType);
    }
    return s;
}

// Overwrites only the fields that have a preference. The name overrides, disableVolumeControl,
// disableMaxVolumeAlert and upnp.audioChannels, among others, keep what the object held, so a
// caller wanting pure defaults has to start from a new object.
void AudioDeviceSettings::fromPreferences(AudioDeviceType type)
{
    const PreferenceReader& prefs = preferences();
    auto integer = [&](const char* key) { return prefs.getInteger(key); };
    // Narrows to the 32-bit numbers that the enumeration casts below take.
    auto number = [&](const char* key) { return static_cast<std::int32_t>(prefs.getInteger(key)); };
    auto flag = [&](const char* key) { return prefs.getInteger(key) != 0; };

    // Only the section of the given type is filled; the common and processing fields after it are
    // set for all types.
    if (type == AudioDeviceType::chromecast)
        chromecast.forceHires = flag("ChromecastForceHires");
    if (type == AudioDeviceType::upnp) {
        upnp.maxPcmRate = static_cast<std::uint32_t>(integer("UpnpMaxPcmRate"));
        upnp.maxPcmBitdepth = static_cast<std::uint32_t>(integer("UpnpMaxPcmBitdepth"));
        upnp.maxDsdRate = static_cast<std::uint32_t>(integer("UpnpMaxDsdRate"));
        upnp.avoidRawPcm = flag("UpnpAvoidRawPcm");
    }
    if (type == AudioDeviceType::local) {
        local.coreAudioExclusiveAccess = flag("HogMode");
        local.coreAudioIntegerMode = flag("IntegerMode");
        local.coreAudioUseMaxBufferSize = flag("CoreAudioIOBufferSize");
    }
    // The casts in this method don't check the range, so a field can hold a number without an
    // enumerator until toJson() writes the table's fallback. A MaxSampleRateLimitIndex of 12, for
    // one, is saved as no limit. Code that switches on these fields needs a default path.
    mqaOverride = static_cast<MqaOverride>(number("MqaDeviceOverrideSetting"));
    nativeDsdCapability = static_cast<NativeDsdCapability>(number("NativeDSDCapabilityOverride"));
    maxPcmSampleRate = static_cast<MaxPcmSampleRate>(number("MaxSampleRateLimitIndex"));
    muteDuringSampleRateChange = flag("MuteDuringSplRateChange");
    sampleRateSwitchingLatency = static_cast<SampleRateSwitchingLatency>(number("SampleRateSwitchingLatencyIndex"));
    bitdepthMaxTo24bit = flag("MaxBitdepth24bit");
    useAsStereoOnly = flag("UseChannelsStereoOnly");
    invertPolarity = flag("InvertPolarity");
    // Index 3 alone selects r8brain; any other number, including 0, selects sox.
    processing.srcModel = integer("SampleRateConverterModelIndex") == 3 ? SrcModel::r8brain : SrcModel::sox;
    processing.sox.bandwidth = prefs.getDouble("Sox0dbBandwidth");
    processing.sox.filterLength = static_cast<std::uint32_t>(integer("SoxFilterLength"));
    processing.sox.antiAliasing = prefs.getDouble("SoxAntiAliasing");
    processing.sox.phase = static_cast<std::uint32_t>(integer("SoxPhase"));
    processing.r8brain.bandwidth = prefs.getDouble("R8bBandwidth");
    processing.r8brain.stopBandAttenuation = prefs.getDouble("R8bStopBandAttn");
    processing.r8brain.isPhaseLinear = flag("R8bPhaseLinear");
    processing.upsamplingForceType = static_cast<UpsamplingForceType>(number("ForceUpsamplingType"));
    // Walks both rate families side by side by doubling: 44100, 88200, 176400, 352800 and 48000,
    // 96000, 192000, 384000. The limit looks at the first family only and sits just above 352800,
    // so the fourth pass still runs and the fifth, at 705600, doesn't. The eight entries are
    // filled even if the force type is not "custom".
    for (std::uint32_t rate = 44100, other = 48000; rate < 352801; rate *= 2, other *= 2) {
        processing.upsamplingCustomTarget[rate] = customUpsamplingTarget(rate);
        processing.upsamplingCustomTarget[other] = customUpsamplingTarget(other);
    }
    processing.upsamplingDsdTarget = static_cast<DsdUpsamplingTarget>(number("DSDUpsamplingTarget"));
    processing.upsamplingDsdSdmFilterType = static_cast<SdmFilterType>(number("SRCDSDSDMFilterType"));
}

}  // namespace Corvelane::Audio
