// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/views/SourceListRoute.h"

#include "foundation/strings/LocalizedString.h"
#include "foundation/records/JsonTypes.h"
#include "foundation/records/NavItemJson.h"
#include "platform/beast/HttpServer.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/routes/ClientJob.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Remote {

using Platform::Web::Request;
using Platform::Web::Response;

std::string sourceListDocument(const std::vector<Data::SourceListItem>& entries, const Data::NavItem& initialItem)
{
    rapidjson::StringBuffer buffer;
    Data::JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("items");
    writer.StartArray();
    // Entries keep the sidebar's order. My Music is dropped here rather than by the caller, so
    // every user of this function gets the same list; with nothing left, "items" is an empty
    // array.
    for (const auto& entry : entries)
        if (entry.type != Data::SourceListKind::myMusic) Data::sourceListItemToJson(entry, writer);
    writer.EndArray();
    writer.Key("initialNavItem");
    Data::navItemToJson(initialItem, writer);
    writer.EndObject();
    // The size is passed explicitly, which spares a search for the terminator.
    return std::string(buffer.GetString(), buffer.GetSize());
}

Data::NavItem defaultRootLocation()
{
    // Only these three fields are set; the rest keep the record's defaults. Both names are looked
    // up on each call.
    Data::NavItem item;
    item.rootName = Util::localizedString("SourceListRootMyMusic");
    item.name = Util::localizedString("SourceListAlbums");
    item.viewType = Data::NavViewType::albumsFavorites;
    return item;
}

void addSourceListRoute(RemoteServer& server)
{
    server.addTokenRoute(
        "GET", "^/sourcelist$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>&, const std::string& token,
                  const RemoteClientEntry& client) {
            // The sidebar belongs to the main thread: the document is written there.
            const auto slot = makeReplySlot(response);
            // Both callables share the slot. When the job cannot run for this client the second
            // one answers 401, unlike the filter routes, which hand on an empty reply.
            runClientJob(
                server, token,
                [slot, uuid = client.uuid](NetworkRemoteControl& control) {
                    try {
                        const auto& host = control.host();
                        // The host may have no sidebar hook. Calling an empty std::function would
                        // throw, so an empty list is used and the reply still names a first page.
                        const auto entries = host.navigation.sidebar ? host.navigation.sidebar()
                                                                     : std::vector<Data::SourceListItem>{};
                        std::optional<Data::NavItem> initial;
                        // A client without a device id has no saved page to look up and goes
                        // straight to the start page.
                        if (!uuid.empty()) {
                            const auto saved = control.lastNavItems();
                            // The item is copied out because `saved` ends with this block.
                            if (const auto found = saved.find(uuid); found != saved.end()) initial = found->second;
                        }
                        if (!initial) initial = host.rootLocation ? host.rootLocation() : defaultRootLocation();
                        // The document is complete before the slot is used, so an exception while
                        // building it still gets a 500.
                        slot->writeJson(200, sourceListDocument(entries, *initial));
                    } catch (...) {
                        slot->write(500);
                    }
                },
                [slot] { slot->write(401); });
        },
        RemoteServer::RouteWork::Quick);
}

}  // namespace Corvelane::Remote
