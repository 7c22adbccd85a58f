// SPDX-License-Identifier: GPL-3.0-or-later
#include "audio/devices/MfrAudioDevice.h"

#include "audio/devices/DeviceRowQuery.h"
#include "foundation/log/Log.h"
#include "foundation/strings/DateText.h"
#include "library/db/LibraryDatabase.h"
#include "library/tracks/TrackSql.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace Corvelane::Audio {

using namespace Data::TrackSql;

namespace {

// Reads, stores and applies manufacturers' device records. A record comes either from JSON through
// fromJson, which throws on malformed input, or from its database row through loadFromDatabase,
// which returns false; both build their models with modelFromValue. saveToDatabase writes the row,
// stamps it with the current time and trims the table to the newest records. userRecordForChoice
// turns the user's pick into a user record and leaves saving it to the caller. The selected index
// is kept even when it names no model, so it has to pass isModelIndex before it is used on the
// model list.
const char* const kRecordError = "UserAudioDevice JSON error";
const char* const kModelError = "MfrAudioDevice::DeviceModel JSON error";

// Searches the names given by audioDeviceTypeName, the same function saveToDatabase writes with,
// so both directions agree. Unknown text gives nothing, and the callers treat that as an invalid
// record.
std::optional<AudioDeviceType> typeFromText(std::string_view text)
{
    for (auto type : {AudioDeviceType::local, AudioDeviceType::upnp, AudioDeviceType::chromecast})
        if (audioDeviceTypeName(type) == text)
            return type;
    return std::nullopt;
}

// AudioDeviceSettings reads JSON text, not a parsed value, so the nested settings object is turned
// back into text for it.
std::string serialize(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// A missing key, a value of another type and an empty string all give false. The value passed in
// must be a JSON object, since FindMember requires one.
bool nonEmptyString(const rapidjson::Value& object, const char* key)
{
    auto it = object.FindMember(key);
    return it != object.MemberEnd() && it->value.IsString() && it->value.GetStringLength() > 0;
}

// Leaves the target untouched when the key is missing or not a string, so optional fields keep
// their defaults.
void takeString(const rapidjson::Value& object, const char* key, std::string& into)
{
    auto it = object.FindMember(key);
    if (it != object.MemberEnd() && it->value.IsString())
        into.assign(it->value.GetString(), it->value.GetStringLength());
}

MfrAudioDevice::DeviceModel modelFromValue(const rapidjson::Value& value)
{
    // The object test comes first because the member lookups after it need an object. Name, image
    // and settings are required; a missing one throws and no partial model is returned.
    if (!value.IsObject() || !nonEmptyString(value, "modelName") || !nonEmptyString(value, "imageUrl"))
        throw std::runtime_error(kModelError);
    auto settings = value.FindMember("settings");
    if (settings == value.MemberEnd() || !settings->value.IsObject())
        throw std::runtime_error(kModelError);
    MfrAudioDevice::DeviceModel model;
    takeString(value, "modelName", model.modelName);
    takeString(value, "imageUrl", model.imageUrl);
    model.settings = AudioDeviceSettings::fromJson(serialize(settings->value));
    // An explicit boolean wins. When it is missing or of another type, the presence of
    // "processing" in the settings decides, so settings with that key and no flag give true.
    auto processing = value.FindMember("hasProcessingSettings");
    if (processing != value.MemberEnd() && processing->value.IsBool())
        model.hasProcessingSettings = processing->value.GetBool();
    else
        model.hasProcessingSettings = settings->value.HasMember("processing");
    return model;
}

// A missing selection means the only model when there is just one.
std::optional<std::int64_t> defaultSelection(std::size_t models)
{
    return models == 1 ? std::optional<std::int64_t>(0) : std::nullopt;
}

// Produces the array text that loadFromDatabase reads back: "[]" for no models, otherwise objects
// joined by commas. The processing flag is always written, so reading it back does not fall to the
// derived value.
std::string modelsJson(const MfrAudioDevice& device)
{
    std::string text = "[";
    for (std::size_t i = 0; i < device.deviceModels.size(); ++i) {
        const auto& model = device.deviceModels[i];
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("modelName");
        writer.String(model.modelName.c_str(), static_cast<rapidjson::SizeType>(model.modelName.size()));
        writer.Key("imageUrl");
        writer.String(model.imageUrl.c_str(), static_cast<rapidjson::SizeType>(model.imageUrl.size()));
        writer.Key("settings");
        const std::string settings = model.settings.toJson(device.deviceType);
        // The settings are already JSON text; RawValue inserts them as an object, where String
        // would quote and escape them.
        writer.RawValue(settings.c_str(), settings.size(), rapidjson::kObjectType);
        writer.Key("hasProcessingSettings");
        writer.Bool(model.hasProcessingSettings);
        writer.EndObject();
        if (i > 0)
            text += ',';
        text.append(buffer.GetString(), buffer.GetSize());
    }
    return text + "]";
}

// A NULL column reads as an empty string, the counterpart of saveToDatabase binding NULL for some
// empty fields.
std::string columnText(const SqliteStatement& s, int i) { return s.columnIsNull(i) ? std::string() : s.columnText(i); }

}  // namespace

// Text that does not parse and a model that lacks a required field throw the same error, so a
// caller has one case to handle.
MfrAudioDevice::DeviceModel MfrAudioDevice::DeviceModel::fromJson(std::string_view jsonObject)
{
    rapidjson::Document document;
    Platform::parseJsonText(document, jsonObject);
    if (document.HasParseError())
        throw std::runtime_error(kModelError);
    return modelFromValue(document);
}

// The pointer leads into deviceModels and is valid only until that vector changes.
const MfrAudioDevice::DeviceModel* MfrAudioDevice::selectedDeviceModel() const
{
    if (!selectedModel || !isModelIndex(*selectedModel))
        return nullptr;
    return &deviceModels[static_cast<std::size_t>(*selectedModel)];
}

// With 2 models, 0 and 1 pass while -1 and 2 fail. Negative values are ruled out before the cast
// to unsigned.
bool MfrAudioDevice::isModelIndex(std::int64_t index) const
{
    return index >= 0 && static_cast<std::uint64_t>(index) < deviceModels.size();
}

// Returns nothing when the pick changes nothing: the same model and no request to apply. Otherwise
// the result is the stored record, or a new one, updated for the pick; neither this object nor the
// database is changed.
std::optional<UserAudioDevice> MfrAudioDevice::userRecordForChoice(std::int64_t index, bool apply,
                                                                   const std::optional<UserAudioDevice>& stored,
                                                                   std::int64_t now) const
{
    // Without a selection this is false for every index, -1 included, so such a call goes on to
    // build a record even when apply is off.
    const bool same = selectedModel && *selectedModel == index;
    if (!apply && same)
        return std::nullopt;
    UserAudioDevice user = stored ? *stored : UserAudioDevice{};
    // Both switches are the user's own choice. They are set aside here because the settings are
    // replaced as a whole below, and put back at the end.
    const bool keepVolumeControl = user.settings.disableVolumeControl;
    const bool keepMaxVolumeAlert = user.settings.disableMaxVolumeAlert;
    const DeviceModel* model = isModelIndex(index) ? &deviceModels[static_cast<std::size_t>(index)] : nullptr;
    // Getting here with the same model means apply was requested. Only the settings change; the
    // names and dates of the stored record stay as they were.
    if (stored && same) {
        if (model && model->hasProcessingSettings)
            user.settings = model->settings;
    } else {
        // A stored record keeps its own model id; only a new one takes the id of this record.
        if (!stored)
            user.modelId = modelId;
        // The preferences form the base. They remain in force when the index names no model, and
        // they supply the processing part for a model that brings none.
        user.settings.fromPreferences(deviceType);
        user.deviceType = deviceType;
        user.manufacturer = manufacturer;
        user.modelName = model ? model->modelName : std::string();
        user.cloudLastModified = cloudLastModified;
        user.localLastModified = now;
        user.settings.manufacturerCertified = true;
        if (model) {
            // Copied before the next line overwrites all settings, since a model without
            // processing settings must not replace the processing taken from the preferences.
            const auto processing = user.settings.processing;
            user.settings = model->settings;
            if (!model->hasProcessingSettings)
                user.settings.processing = processing;
        }
    }
    user.settings.disableVolumeControl = keepVolumeControl;
    user.settings.disableMaxVolumeAlert = keepMaxVolumeAlert;
    return user;
}

// Checks the required top-level fields before filling the record: a non-empty modelId, a known
// deviceType and a deviceModels array. Other fields are optional, but a single malformed model
// still throws and rejects the whole record.
MfrAudioDevice MfrAudioDevice::fromJson(std::string_view jsonObject, Data::LibraryDatabase* db)
{
    rapidjson::Document document;
    Platform::parseJsonText(document, jsonObject);
    if (document.HasParseError() || !document.IsObject() || !nonEmptyString(document, "modelId"))
        throw std::runtime_error(kRecordError);
    auto type = document.FindMember("deviceType");
    auto models = document.FindMember("deviceModels");
    if (type == document.MemberEnd() || !type->value.IsString() || models == document.MemberEnd() ||
        !models->value.IsArray())
        throw std::runtime_error(kRecordError);
    const auto deviceType = typeFromText(std::string_view(type->value.GetString(), type->value.GetStringLength()));
    if (!deviceType)
        throw std::runtime_error(kRecordError);

    MfrAudioDevice device;
    device.database = db;
    takeString(document, "modelId", device.modelId);
    device.deviceType = *deviceType;
    takeString(document, "manufacturer", device.manufacturer);
    takeString(document, "manufacturerNameOverride", device.manufacturerNameOverride);
    takeString(document, "manufacturerPageUrl", device.manufacturerPageUrl);
    std::string modified;
    takeString(document, "cloudLastModified", modified);
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // All six numbers must be read or the date keeps its default. The tm fields count years from
    // 1900 and months from 0: "2024-03-05T10:20:30Z" gives year 124 and month 2.
    if (!modified.empty() &&
        std::sscanf(modified.c_str(), "%04u-%02u-%02uT%02u:%02u:%02uZ", &y, &mo, &d, &h, &mi, &s) == 6) {
        std::tm date{};
        date.tm_year = static_cast<int>(y) - 1900;
        date.tm_mon = static_cast<int>(mo) - 1;
        date.tm_mday = static_cast<int>(d);
        device.cloudLastModified = Util::epochFromDate(date);
    }
    device.deviceModels.reserve(models->value.Size());
    for (const auto& element : models->value.GetArray())
        device.deviceModels.push_back(modelFromValue(element));
    auto selected = document.FindMember("selectedModel");
    // Null, negative and fractional values fail this test like a missing key and take the default:
    // index 0 for a single model, no selection otherwise.
    if (selected != document.MemberEnd() && selected->value.IsUint64()) {
        const std::uint64_t index = selected->value.GetUint64();
        // Kept as given; an index past the models or the int64 range selects nothing.
        device.selectedModel = index <= static_cast<std::uint64_t>(INT64_MAX)
                                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(index))
                                   : std::nullopt;
    } else {
        device.selectedModel = defaultSelection(device.deviceModels.size());
    }
    takeString(document, "brandImageUrl", device.brandImageUrl);
    device.localAddedDate = static_cast<std::int64_t>(std::time(nullptr));
    return device;
}

// The whole read runs inside runSync, and its result is returned to the caller. Once the row is
// found, fields are overwritten one after another, so a false result can leave the record partly
// changed.
bool MfrAudioDevice::loadFromDatabase(const std::string& id)
{
    if (!database)
        return false;
    return database->runSync([&] {
        // The column numbers used below follow the order of this SELECT, starting at 0; a column
        // added in the middle shifts all later ones.
        auto s = deviceRowById(database->connection(),
                               "SELECT device_type, manufacturer, manufacturer_name_override, manufacturer_page_url, "
                               "cloud_last_modified_date, local_added_date, device_models, selected_model, "
                               "brand_image_url, cached_image FROM MFR_AUDIO_DEVICES WHERE model_id = ?",
                               id);
        if (!s)
            return false;
        modelId = id;
        // Becomes true only for a known device type; a NULL model column or a malformed model sets
        // it back to false, while the remaining columns are still read.
        bool ok = false;
        if (!s->columnIsNull(0))
            if (auto type = typeFromText(s->columnText(0))) {
                deviceType = *type;
                ok = true;
            }
        manufacturer = columnText(*s, 1);
        manufacturerNameOverride = columnText(*s, 2);
        manufacturerPageUrl = columnText(*s, 3);
        // Both dates are stored as Julian days and converted here to whole seconds, which drops
        // the fraction saveToDatabase writes.
        cloudLastModified = julianToWholeSeconds(s->columnDouble(4));
        localAddedDate = julianToWholeSeconds(s->columnDouble(5));
        if (s->columnIsNull(6)) {
            ok = false;
        } else {
            const std::string text = s->columnText(6);
            rapidjson::Document document;
            Platform::parseJsonText(document, text);
            if (!document.HasParseError() && document.IsArray()) {
                deviceModels.clear();
                for (const auto& element : document.GetArray()) {
                    // A malformed model ends the loop and keeps those read before it. Catching the
                    // error here makes it a false result instead of an exception out of the
                    // database call.
                    try {
                        deviceModels.push_back(modelFromValue(element));
                    } catch (const std::runtime_error&) {
                        ok = false;
                        break;
                    }
                }
            }
        }
        // Must follow the reading of the models, because the default depends on their number. A
        // stored index is taken without a range check; selectedDeviceModel makes that check later.
        selectedModel = s->columnIsNull(7) ? defaultSelection(deviceModels.size())
                                           : std::optional<std::int64_t>(s->columnInt64(7));
        brandImageUrl = columnText(*s, 8);
        cachedImage = s->columnIsNull(9) ? std::string() : s->columnBlob(9);
        return ok;
    });
}

// Uses the connection directly on the calling thread, unlike loadFromDatabase, so it has to be
// called where the connection may be used.
bool MfrAudioDevice::saveToDatabase()
{
    if (!database)
        return false;
    Platform::SqliteConnection& c = database->connection();
    auto s = prepare(c, "INSERT OR REPLACE INTO MFR_AUDIO_DEVICES (model_id, device_type, manufacturer, "
                        "manufacturer_name_override, manufacturer_page_url, cloud_last_modified_date, local_added_date, "
                        "device_models, selected_model, brand_image_url, cached_image) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bool ok = false;
    if (s) {
        // Parameters count from 1 in the order of the column list above, whereas result columns
        // count from 0.
        s->bindText(1, modelId);
        s->bindText(2, audioDeviceTypeName(deviceType));
        s->bindText(3, manufacturer);
        if (manufacturerNameOverride.empty())
            s->bindNull(4);
        else
            s->bindText(4, manufacturerNameOverride);
        if (manufacturerPageUrl.empty())
            s->bindNull(5);
        else
            s->bindText(5, manufacturerPageUrl);
        s->bindDouble(6, toJulian(static_cast<double>(cloudLastModified)));
        // Fractions of a second keep saves made in the same second in their order.
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const double seconds = static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
        // The member keeps whole seconds while the row gets the fraction too, so the two can
        // differ by less than a second.
        localAddedDate = now.tv_sec;
        s->bindDouble(7, toJulian(seconds));
        s->bindText(8, modelsJson(*this));
        bindOptional(*s, 9, selectedModel);
        s->bindText(10, brandImageUrl);
        if (cachedImage.empty())
            s->bindNull(11);
        else
            s->bindBlob(11, cachedImage);
        ok = s->stepResult() == Code::Done;
    }
    // Covers a statement that did not compile as well as one that failed to run; both leave the
    // table untrimmed.
    if (!ok) {
        logMessage("Save for MfrAudioDevice " + modelId + " failed with error " + c.errorMessage(), Util::LogError);
        return false;
    }
    std::vector<std::string> ids;
    // Newest first, so the entries from position kKeptRecords onward are the oldest and are the
    // ones deleted below.
    if (auto order = prepare(c, "SELECT model_id, local_added_date FROM MFR_AUDIO_DEVICES ORDER BY local_added_date DESC"))
        while (order->stepResult() == Code::Row)
            ids.push_back(order->columnText(0));
    if (ids.size() <= kKeptRecords)
        return true;
    auto remove = prepare(c, "DELETE FROM MFR_AUDIO_DEVICES WHERE model_id = ?");
    if (!remove)
        return false;
    for (std::size_t i = kKeptRecords; i < ids.size(); ++i) {
        remove->bindText(1, ids[i]);
        const bool done = remove->stepResult() == Code::Done;
        // The statement is reused for the next id, and SQLite accepts new bindings only after a
        // reset, so this comes before the result is examined.
        remove->reset();
        // False here means the trimming stopped early; the record itself has already been written.
        if (!done)
            return false;
    }
    return true;
}

}  // namespace Corvelane::Audio
