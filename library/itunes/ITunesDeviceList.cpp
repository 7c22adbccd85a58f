// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/itunes/ITunesDeviceList.h"

#include "foundation/volumes/Bookmark.h"
#include "foundation/volumes/Volumes.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "library/tracks/TrackSql.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <set>

namespace Corvelane::ITunes {

using namespace Data::TrackSql;

// The rows are read in one database task, and the bookmarks are resolved only after it returns, on
// the caller's thread, so that file system work does not hold up the database thread. A failed
// query gives an empty table.
std::vector<ITunesDeviceEntry> rebuildITunesDeviceTable(Data::LibraryDatabase& database)
{
    // Every bookmark of a device is a candidate, not one picked by a grouped query: a single
    // moved or deleted file must not hide a mounted volume.
    struct Row {
        std::string device;
        std::string bookmark;
    };
    const std::vector<Row> rows = database.runSync([&] {
        std::vector<Row> found;
        auto s = prepare(database.connection(), kITunesDeviceRowsSql);
        if (!s) return found;
        while (s->stepResult() == Code::Row) found.push_back({s->columnText(0), s->columnBlob(1)});
        return found;
    });
    std::vector<ITunesDeviceEntry> devices;
    // Holds only devices that already have an entry. The rows come sorted by device and then track
    // id, so the lowest track id whose bookmark resolves decides the mount point: with A/broken,
    // A/good, A/good, B/good, the second row places A, the third is skipped and the fourth places
    // B.
    std::set<std::string> placed;
    for (const auto& row : rows) {
        if (placed.count(row.device)) continue;
        std::string path;
        bool stale = false;
        if (row.bookmark.empty() || !Util::resolveVolumePath(row.bookmark, path, stale, false)) continue;
        devices.push_back({Util::volumeMountPoint(path), row.device});
        placed.insert(row.device);
    }
    return devices;
}

// One device gives [{"MountPath":"/Volumes/Music","UUID":"X"}]. The entries keep the order of the
// vector, so equal tables give equal text, which the save relies on when it compares.
std::string deviceListJson(const std::vector<ITunesDeviceEntry>& devices)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const auto& entry : devices) {
        writer.StartObject();
        writer.Key("MountPath");
        // With the length passed, a NUL inside the text is escaped instead of ending the string
        // early.
        writer.String(entry.mountPath.c_str(), static_cast<rapidjson::SizeType>(entry.mountPath.size()));
        writer.Key("UUID");
        writer.String(entry.uuid.c_str(), static_cast<rapidjson::SizeType>(entry.uuid.size()));
        writer.EndObject();
    }
    writer.EndArray();
    return {buffer.GetString(), buffer.GetSize()};
}

std::vector<ITunesDeviceEntry> parseDeviceListJson(const std::string& text)
{
    std::vector<ITunesDeviceEntry> devices;
    if (text.empty()) return devices;
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    // GetArray may only be called on an array, so this test has to come first.
    if (document.HasParseError() || !document.IsArray()) return devices;
    for (const auto& element : document.GetArray()) {
        if (!element.IsObject()) continue;
        const auto mount = element.FindMember("MountPath");
        const auto uuid = element.FindMember("UUID");
        // FindMember answers MemberEnd for a missing name, and that must be ruled out before the
        // iterator's value is touched.
        if (mount == element.MemberEnd() || uuid == element.MemberEnd() || !mount->value.IsString() ||
            !uuid->value.IsString())
            continue;
        devices.push_back({std::string(mount->value.GetString(), mount->value.GetStringLength()),
                           std::string(uuid->value.GetString(), uuid->value.GetStringLength())});
    }
    return devices;
}

void saveITunesDeviceUuidList(ITunesLibrarySync& sync)
{
    sync.setDeviceTable(rebuildITunesDeviceTable(*sync.database()));
    // The list stored already at nearly every start: left as it is, so that the start writes
    // nothing before its first frame.
    const std::string list = deviceListJson(sync.deviceTable());
    // Compared as text, so the same devices in another order count as a change.
    if (sync.preferences()->getValue("iTunesDevUuidList") != list)
        sync.preferences()->setValue("iTunesDevUuidList", list);
}

void restoreITunesDeviceUuidList(ITunesLibrarySync& sync)
{
    // Must come before the save, which replaces the table and may overwrite the preference read
    // here.
    sync.setDeviceTable(parseDeviceListJson(sync.preferences()->getValue("iTunesDevUuidList")));
    saveITunesDeviceUuidList(sync);
}

}  // namespace Corvelane::ITunes
