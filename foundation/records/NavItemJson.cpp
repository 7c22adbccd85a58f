// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/NavItemJson.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/strings/LocalizedString.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdexcept>

namespace Corvelane::Data {

namespace {

// Children nest without bound in the text; the reader recurses, so a hostile or damaged
// document must not run the stack out.
constexpr int kMaxChildDepth = 64;

// Writes key and value together or nothing at all, so the caller can call it for an absent service
// in the middle of an object.
void writeService(JsonWriter& writer, const std::optional<Streaming::Service>& service)
{
    if (!service)
        return;
    writeJsonKey(writer, "service");
    writeJsonText(writer, Streaming::serviceWord(*service));
}

std::optional<Streaming::Service> readService(const JsonValue& object)
{
    const auto word = jsonString(jsonMember(object, "service"));
    return word ? Streaming::serviceFromWord(*word) : std::nullopt;
}

// "source" + the name with its first letter in upper case.
std::string sourceIconName(std::string_view name)
{
    // The prefix is six bytes long, so index 6 is the first letter of the name: "abc" becomes
    // "sourceAbc". Only a to z are changed; an empty name gives the bare "source", which callers
    // must rule out if they want no icon.
    std::string text = "source";
    text += name;
    if (text.size() > 6 && text[6] >= 'a' && text[6] <= 'z')
        text[6] = static_cast<char>(text[6] - 'a' + 'A');
    return text;
}

// Checks the four required members first, then reads the optional ones leniently, then calls
// itself for each child with depth + 1. An exception from any level passes through all of them, so
// one bad child discards the whole tree.
SourceListItem readSourceListItem(const JsonValue& object, int depth)
{
    const JsonValue* displayName = jsonMember(object, "displayName");
    const JsonValue* type = jsonMember(object, "type");
    const JsonValue* navItem = jsonMember(object, "navItem");
    const JsonValue* specialType = jsonMember(object, "specialType");
    // These checks must come before the reads below, which dereference the optionals from
    // jsonString and the navItem pointer without testing them again.
    if (!jsonIsString(displayName) || !jsonIsString(type) || !jsonIsObject(navItem) ||
        !jsonIsString(specialType))
        throw std::runtime_error("JSON error");

    SourceListItem item;
    item.displayName = std::string(*jsonString(displayName));
    // Only a missing or non-text type is an error. A name that is not known turns the entry into a
    // playQueue one, and an unknown special type likewise becomes none.
    item.type = sourceListKindFromName(*jsonString(type)).value_or(SourceListKind::playQueue);
    item.navItem = navItemFromJson(*navItem);
    item.specialType =
        sourceListSpecialTypeFromName(*jsonString(specialType)).value_or(SourceListSpecialType::none);

    // An absent or mistyped icon leaves the record's default in place, while a text that names no
    // icon sets none.
    if (const auto icon = jsonString(jsonMember(object, "icon")))
        item.icon = sourceListIconFromName(*icon).value_or(SourceListIcon::none);
    item.expanded = jsonBool(jsonMember(object, "expanded")).value_or(false);
    item.service = readService(object);
    if (const auto button = jsonString(jsonMember(object, "accessoryButton")))
        item.accessoryButton =
            sourceListAccessoryButtonFromName(*button).value_or(SourceListAccessoryButton::none);

    // May be null or something other than an array; the count is then 0, so the loop that
    // dereferences it does not run.
    const JsonValue* children = jsonMember(object, "children");
    const std::size_t count = jsonArraySize(children);
    // The top entry has depth 0, so an entry at depth 64 is still accepted if it has no children,
    // and fails if it has one. That allows 65 levels in all.
    if (count > 0 && depth >= kMaxChildDepth)
        throw std::runtime_error("JSON error");
    item.children.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const JsonValue& child = jsonArrayElement(*children, i);
        if (!child.IsObject())
            throw std::runtime_error("JSON error");
        item.children.push_back(readSourceListItem(child, depth + 1));
    }
    return item;
}

}  // namespace

// The members written without a condition include the six that navItemFromJson requires. Leaving
// one of them out when it is empty or false would make the reader throw on the result.
void navItemToJson(const NavItem& item, JsonWriter& writer)
{
    writer.StartObject();
    writeJsonKey(writer, "isChildOfPrevnavItem");
    writer.Bool(item.isChildOfPrevnavItem);
    writeJsonKey(writer, "name");
    writeJsonText(writer, item.name);
    writeJsonKey(writer, "viewType");
    // A value outside the table is written as an empty name, which navItemFromJson accepts and
    // reads as NavViewType::empty.
    writeJsonText(writer, navViewTypeName(item.viewType));
    writeJsonKey(writer, "integerId");
    writer.Int64(item.integerId);
    writeJsonKey(writer, "stringId");
    writeJsonText(writer, item.stringId);
    writeJsonKey(writer, "otherStringId");
    writeJsonText(writer, item.otherStringId);
    writeJsonKey(writer, "option");
    writer.Bool(item.option);
    if (!item.rootName.empty()) {
        writeJsonKey(writer, "rootName");
        writeJsonText(writer, item.rootName);
    }
    writeService(writer, item.service);
    // Both positions are written or neither, because the reader ignores one without the other.
    if (item.scrollState) {
        writeJsonKey(writer, "expandedItem");
        writer.Int64(item.scrollState->expandedItem);
        writeJsonKey(writer, "firstVisibleItem");
        writer.Int64(item.scrollState->firstVisibleItem);
    }
    writer.EndObject();
}

NavItem navItemFromJson(const JsonValue& object)
{
    const JsonValue* isChild = jsonMember(object, "isChildOfPrevnavItem");
    const JsonValue* name = jsonMember(object, "name");
    const JsonValue* viewType = jsonMember(object, "viewType");
    const JsonValue* integerId = jsonMember(object, "integerId");
    const JsonValue* stringId = jsonMember(object, "stringId");
    const JsonValue* option = jsonMember(object, "option");
    // The dereferences below rely on these checks. The integer id must be written as an integer: 5
    // passes, 5.0 is a double to the parser and is refused.
    if (!jsonIsBool(isChild) || !jsonIsString(name) || !jsonIsString(viewType) ||
        !jsonIsInt64(integerId) || !jsonIsString(stringId) || !jsonIsBool(option))
        throw std::runtime_error("JSON issue");

    NavItem item;
    item.isChildOfPrevnavItem = *jsonBool(isChild);
    item.name = std::string(*jsonString(name));
    // An unknown page name does not fail the read: the item becomes an empty page but keeps its
    // name and ids.
    item.viewType = navViewTypeFromName(*jsonString(viewType)).value_or(NavViewType::empty);
    item.integerId = *jsonInt64(integerId);
    item.stringId = std::string(*jsonString(stringId));
    item.option = *jsonBool(option);

    if (const auto other = jsonString(jsonMember(object, "otherStringId")))
        item.otherStringId = std::string(*other);
    if (const auto rootName = jsonString(jsonMember(object, "rootName")))
        item.rootName = std::string(*rootName);
    item.service = readService(object);
    const auto expanded = jsonInt64(jsonMember(object, "expandedItem"));
    const auto firstVisible = jsonInt64(jsonMember(object, "firstVisibleItem"));
    // The initialiser follows the field order of NavScrollState, first visible item before
    // expanded item. Both are 64-bit integers, so swapping them would still compile and exchange
    // the two positions.
    if (expanded && firstVisible)
        item.scrollState = NavScrollState{*firstVisible, *expanded};
    return item;
}

// An icon set on the entry decides the result alone; only an entry with none goes on to the second
// switch, which chooses by type.
std::string sourceListRemoteIcon(const SourceListItem& item)
{
    switch (item.icon) {
    case SourceListIcon::none:
        break;
    case SourceListIcon::playlists:
        // The remote app's icon set names this picture in the singular.
        return "sourcePlaylist";
    default:
        return sourceIconName(sourceListIconName(item.icon));
    }
    switch (item.type) {
    case SourceListKind::myMusic:
        return "sourceMyMusic";
    case SourceListKind::radios:
        return "sourceRadio";
    case SourceListKind::podcasts:
        return "sourcePodcast";
    case SourceListKind::localLibrary:
        return "sourceLibrary";
    case SourceListKind::streaming:
        // Without the test for an empty word, a service that has none would yield the bare
        // "source" instead of no icon.
        if (item.service && !Streaming::serviceWord(*item.service).empty())
            return sourceIconName(Streaming::serviceWord(*item.service));
        return {};
    default:
        return {};
    }
}

// Because the children are left out, an entry written here and read back with
// sourceListItemFromJson has none; a caller that needs them must write them itself.
void sourceListItemToJson(const SourceListItem& item, JsonWriter& writer)
{
    writer.StartObject();
    writeJsonKey(writer, "displayName");
    writeJsonText(writer, item.displayName);
    writeJsonKey(writer, "type");
    writeJsonText(writer, sourceListKindName(item.type));
    writeService(writer, item.service);
    writeJsonKey(writer, "expanded");
    writer.Bool(item.expanded);
    writeJsonKey(writer, "navItem");
    // Writes a complete object as the value of the key just placed, so nothing may be written
    // between the two calls.
    navItemToJson(item.navItem, writer);
    writeJsonKey(writer, "specialType");
    writeJsonText(writer, sourceListSpecialTypeName(item.specialType));
    if (item.icon != SourceListIcon::none) {
        writeJsonKey(writer, "icon");
        writeJsonText(writer, sourceListIconName(item.icon));
    }
    // Derived from icon, type and service at each write. The reader does not look at this member,
    // so changing it in the JSON has no effect on the entry read back.
    if (const auto remoteIcon = sourceListRemoteIcon(item); !remoteIcon.empty()) {
        writeJsonKey(writer, "remoteIcon");
        writeJsonText(writer, remoteIcon);
    }
    if (item.accessoryButton != SourceListAccessoryButton::none) {
        writeJsonKey(writer, "accessoryButton");
        writeJsonText(writer, sourceListAccessoryButtonName(item.accessoryButton));
    }
    writer.EndObject();
}

SourceListItem sourceListItemFromJson(const JsonValue& object)
{
    // The depth must start at 0 here for the nesting limit to count from the top entry.
    return readSourceListItem(object, 0);
}

std::string sourceListSpecialItemName(uint32_t key)
{
    // A key of 4002 splits into kind 4 and sub-id 2. Sub-ids must stay below 1000, or they would
    // carry into the kind.
    const uint32_t kind = key / 1000;
    const uint32_t subId = key % 1000;
    switch (kind) {
    // For the four local kinds the sub-id is ignored, so each key within the same thousand gives
    // the same name.
    case static_cast<uint32_t>(SourceListKind::myMusic):
        return Util::localizedString("SourceListRootMyMusic");
    case static_cast<uint32_t>(SourceListKind::radios):
        return Util::localizedString("SourceListRadios");
    case static_cast<uint32_t>(SourceListKind::podcasts):
        return Util::localizedString("SourceListPodcasts");
    case static_cast<uint32_t>(SourceListKind::localLibrary):
        return Util::localizedString("SourceListLocalLibrary");
    case static_cast<uint32_t>(SourceListKind::streaming):
        // The services' own names, never translated.
        switch (subId) {
        case static_cast<uint32_t>(Streaming::Service::Qobuz):
            return "Qobuz";
        case static_cast<uint32_t>(Streaming::Service::HRA):
            return "HRA-Streaming";
        case static_cast<uint32_t>(Streaming::Service::TIDAL):
            return "TIDAL";
        // A streaming key whose sub-id matches none of the three services gives empty text, not a
        // general name.
        default:
            return {};
        }
    default:
        return {};
    }
}

}  // namespace Corvelane::Data
