// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/navigation/StackDocuments.h"

#include "foundation/records/JsonAccess.h"
#include "foundation/records/NavItemJson.h"
#include "foundation/strings/LocalizedString.h"
#include "foundation/util/Strings.h"
#include "remote/events/EventJson.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>

namespace Corvelane::Remote {

namespace {

using Data::JsonWriter;
using Data::NavViewType;

// Page texts come from tags and services: the records' writer keeps them valid UTF-8.
void text(JsonWriter& writer, std::string_view value)
{
    Data::writeJsonText(writer, value);
}

void member(JsonWriter& writer, const char* name)
{
    // Starts one member of the open object. Exactly one value, array or object has to follow
    // before the next call, or the document is no longer valid JSON, so optional members are
    // tested before their name is written, not after.
    Data::writeJsonKey(writer, name);
}

// The name is shown to the user and may be localized, so it goes through text(). The type is what
// a client can tell tabs apart by in any language; callers pass fixed literals, which can be
// written as they are.
void tab(JsonWriter& writer, const std::string& name, const char* type)
{
    writer.StartObject();
    member(writer, "name");
    text(writer, name);
    member(writer, "type");
    writer.String(type);
    writer.EndObject();
}

void artists(JsonWriter& writer, const char* name, const std::vector<Data::Artist>& list)
{
    // An empty list leaves out the member altogether instead of writing an empty array. The test
    // has to precede the name, since a name without a value would break the enclosing object.
    if (list.empty()) return;
    member(writer, name);
    writer.StartArray();
    for (const auto& artist : list) artist.toJson(writer, true);
    writer.EndArray();
}

// Maps the numbers of RemotePageHeader::headerKind. Any other number reads as "none", which
// matches the header's switch, where such kinds get no tabs and no members of their own.
const char* headerKindName(int kind)
{
    switch (kind) {
    case 1: return "artist";
    case 2: return "album";
    case 3: return "playlist";
    default: return "none";
    }
}

const char* viewTypeName(int itemsViewType)
{
    // Only 1 means rows; 0 and any unexpected number give vignettes, so the member always holds
    // one of the two names.
    return itemsViewType == 1 ? "rows" : "vignettes";
}

const char* sortKindName(int kind)
{
    switch (kind) {
    case 1: return "always";
    case 2: return "optional";
    case 3: return "optionalBakeable";
    default: return "none";
    }
}

const char* serviceName(const std::optional<Streaming::Service>& service)
{
    // The caller must have checked that a service is present, because the optional is dereferenced
    // here without a test. The names hang on the numeric values of the enumerators, so renumbering
    // the enum would change what clients receive.
    switch (static_cast<int>(*service)) {
    case 0: return "qobuz";
    case 1: return "hrastreaming";
    case 2: return "tidal";
    default: return "";
    }
}

// The booklet travels as "file://" and its path percent-encoded whole, slashes included.
std::string bookletAddress(const std::string& location)
{
    static constexpr std::string_view scheme = "file://";
    if (location.compare(0, scheme.size(), scheme) != 0) return location;
    return std::string(scheme) + Util::percentEncode(std::string_view(location).substr(scheme.size()));
}

// Sidebar entries and requested pages are the same place when these agree; names and
// scroll state do not count.
bool sameLocation(const Data::NavItem& a, const Data::NavItem& b)
{
    // The service may be absent: two absent ones agree, but an absent one never equals a present
    // one.
    return a.viewType == b.viewType && a.service == b.service && a.integerId == b.integerId &&
           a.stringId == b.stringId && a.otherStringId == b.otherStringId && a.option == b.option;
}

std::string finish(const rapidjson::StringBuffer& buffer)
{
    // Copies the text out, so the result outlives the buffer, which is a local of each calling
    // function.
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

bool sameView(const RemoteViewSection& a, const RemoteViewSection& b)
{
    // Unlike sameLocation, this also compares otherIntegerId and streamingArtistId. For the
    // optional fields absence counts as a value of its own: a view without streamingArtistId
    // differs from one where it is 0.
    return a.viewType == b.viewType && a.service == b.service && a.integerId == b.integerId &&
           a.stringId == b.stringId && a.otherIntegerId == b.otherIntegerId &&
           a.streamingArtistId == b.streamingArtistId && a.otherStringId == b.otherStringId && a.option == b.option;
}

std::string_view stackContentKindName(int kind)
{
    // The Data qualifier is needed: an unqualified call would find this very function and recurse
    // without end.
    return Data::stackContentKindName(kind);
}

void writeStackHeaderJson(const RemotePageEntry& entry, JsonWriter& writer)
{
    // The page is asked once and everything below reads that copy, so the members agree with each
    // other. The id and the completion flag come from the entry instead, so whoever tracks the
    // page's loading must update isComplete before calling this.
    const RemotePageHeader page = entry.page->header();
    writer.StartObject();
    member(writer, "id");
    writer.Int64(entry.id);
    member(writer, "isComplete");
    writer.Bool(entry.isComplete);
    member(writer, "type");
    writer.String(headerKindName(page.headerKind));
    member(writer, "objectSource");
    text(writer, Data::objectSourceName(page.objectSource));
    // Written for every header kind. Playlist headers repeat the same value further down as
    // itemsViewType.
    member(writer, "vignettesViewType");
    writer.String(viewTypeName(page.itemsViewType));

    // Members that exist only for one kind of header. Each kind has at least the "main" tab; the
    // others appear only when there is content for them, so an artist without text gets one tab
    // and an album with text and a booklet gets three.
    switch (page.headerKind) {
    case 1:
        member(writer, "tabs");
        writer.StartArray();
        tab(writer, Util::localizedString("RemoteStackArtistHeaderMusic"), "main");
        if (!page.text.empty()) tab(writer, Util::localizedString("RemoteStackArtistHeaderBiography"), "description");
        writer.EndArray();
        member(writer, "favorite");
        // Artists always carry the flag, with an unknown state sent as false. Albums and playlists
        // leave the member out when the state is unknown.
        writer.Bool(page.favorite.value_or(false));
        break;
    case 2:
        member(writer, "tabs");
        writer.StartArray();
        tab(writer, Util::localizedString("RemoteStackAlbumHeaderMusic"), "main");
        if (!page.text.empty()) tab(writer, Util::localizedString("RemoteStackAlbumHeaderDescription"), "description");
        if (!page.bookletLocation.empty()) tab(writer, Util::localizedString("RemoteStackAlbumHeaderBooklet"), "booklet");
        writer.EndArray();
        artists(writer, "albumArtists", page.albumArtists);
        if (!page.label.empty()) {
            member(writer, "albumLabel");
            text(writer, page.label);
        }
        if (page.releaseDate) {
            member(writer, "albumReleaseDate");
            writer.Int64(*page.releaseDate);
        }
        // Tested for presence, not for its value, so a rating of 0 is still sent and differs from
        // having no rating.
        if (page.rating) {
            member(writer, "albumRating");
            writer.Int(*page.rating);
        }
        if (page.favorite) {
            member(writer, "favorite");
            writer.Bool(*page.favorite);
        }
        member(writer, "hires");
        writer.Bool(page.hires);
        member(writer, "mqa");
        writer.Bool(page.mqa);
        member(writer, "techSpecs");
        text(writer, page.techSpecs);
        break;
    case 3:
        member(writer, "tabs");
        writer.StartArray();
        tab(writer, "Music", "main");
        if (!page.text.empty()) tab(writer, "Description", "description");
        writer.EndArray();
        if (page.playlistFromItunes) {
            member(writer, "playlistFromItunes");
            writer.Bool(true);
        }
        member(writer, "playlistType");
        writer.String(Data::playlistTypeName(page.playlistType));
        member(writer, "itemsViewType");
        writer.String(viewTypeName(page.itemsViewType));
        if (page.favorite) {
            member(writer, "favorite");
            writer.Bool(*page.favorite);
        }
        break;
    default:
        break;
    }

    member(writer, "title");
    text(writer, page.title);
    member(writer, "secondaryInfoLine");
    text(writer, page.secondaryInfoLine);
    member(writer, "image");
    text(writer, page.image);
    artists(writer, "similarArtists", page.similarArtists);
    member(writer, "imageShallAspectFill");
    writer.Bool(page.imageShallAspectFill);
    member(writer, "text");
    text(writer, page.text);
    // Depends only on the location, not on the header kind, whereas the booklet tab is offered for
    // albums alone.
    if (!page.bookletLocation.empty()) {
        member(writer, "bookletURL");
        text(writer, bookletAddress(page.bookletLocation));
    }
    // Presence decides here too: an item of 0 is written, and only a missing one leaves the member
    // out.
    if (page.playAllItem) {
        member(writer, "playAllItem");
        writer.Uint64(*page.playAllItem);
    }
    // A plain yes or no here, while the sort options document uses the same member name for the
    // kind as text. Sort kind 2 gives true in the header and "optional" there.
    member(writer, "canSortView");
    writer.Bool(page.sortKind != 0);
    member(writer, "canFilterView");
    writer.Bool(page.canFilter);
    member(writer, "nbActiveFilters");
    writer.Uint(page.activeFilters);
    writer.EndObject();
}

std::string stackHeaderJson(const RemotePageEntry& entry)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writeStackHeaderJson(entry, writer);
    return finish(buffer);
}

void writeSortOptionsJson(const RemoteStackPage& page, JsonWriter& writer)
{
    // One copy serves the whole object, so the criteria and the names they index come from the
    // same moment.
    const RemoteSortOptions sort = page.sortOptions();
    writer.StartObject();
    member(writer, "canSortView");
    writer.String(sortKindName(sort.sortKind));
    member(writer, "sortCategoryTitle");
    text(writer, sort.categoryTitle);
    // Only the two optional kinds have a sort that can be switched on and off; for "none" and
    // "always" both members are left out.
    if (sort.sortKind == 2 || sort.sortKind == 3) {
        member(writer, "sortOptionalString");
        text(writer, sort.optionalString);
        member(writer, "sortOptionActive");
        writer.Bool(sort.optionActive);
    }
    member(writer, "canSortGrouping");
    writer.Bool(sort.canSortGrouping);
    if (sort.canSortGrouping) {
        member(writer, "sortGroupingActive");
        writer.Bool(sort.groupingActive);
        if (!sort.criteria.empty()) {
            // An index past the names falls back to the first name, and to nothing when
            // the page offers no criteria at all.
            const auto index = sort.criteria.front().criterionIndex;
            // The tests run in this order so that front() is never called on an empty list. With
            // the names {A, B}, index 1 gives B and index 2 falls back to A; with no names the
            // placeholder is filled with an empty text.
            const std::string name = index < sort.availableCriteria.size() ? sort.availableCriteria[index]
                                     : sort.availableCriteria.empty()      ? std::string()
                                                                           : sort.availableCriteria.front();
            member(writer, "sortGroupingOptionTitle");
            // The cut comes after the placeholder is filled, so the limit covers the whole title
            // and a long criterion name cannot exceed it.
            text(writer, cutUtf8(Util::fillPlaceholders(Util::localizedString("SettingsSortAlbumsGroupTitle"), {name}),
                                 255));
        }
    }
    member(writer, "sortAvailableCriterias");
    writer.StartArray();
    for (const auto& name : sort.availableCriteria) text(writer, name);
    writer.EndArray();
    member(writer, "sortSingleCriteriaOnly");
    writer.Bool(sort.singleCriterionOnly);
    member(writer, "sortCriterias");
    writer.StartArray();
    // The order is kept, and it matters: the first criterion is the one named in the grouping
    // title above. criteriaIndex counts from 0 into sortAvailableCriterias.
    for (const auto& criterion : sort.criteria) {
        writer.StartObject();
        member(writer, "criteriaIndex");
        writer.Uint64(criterion.criterionIndex);
        member(writer, "ascending");
        writer.Bool(criterion.ascending);
        writer.EndObject();
    }
    writer.EndArray();
    member(writer, "canRevertCriterias");
    writer.Bool(sort.canRevert);
    // Pairs of JSON member and localization key. The titles are sent whatever the page allows;
    // whether a button applies follows from other members, such as canRevertCriterias.
    const std::pair<const char*, const char*> buttons[] = {{"saveForAllButtonTitle", "SettingsSortSaveForAllButton"},
                                                           {"revertButtonTitle", "SettingsSortRevertButton"},
                                                           {"bakeButtonTitle", "SettingsSortReorderButton"},
                                                           {"addCriteriaButtonTitle", "SettingsSortAddCriteria"}};
    for (const auto& [name, key] : buttons) {
        member(writer, name);
        text(writer, Util::localizedString(key));
    }
    writer.EndObject();
}

std::string sortOptionsJson(const RemoteStackPage& page)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writeSortOptionsJson(page, writer);
    return finish(buffer);
}

std::optional<std::vector<Data::NavItem>> navigationTabs(const Data::NavItem& requested,
                                                         const std::vector<Data::SourceListItem>& sidebar, bool genres)
{
    // Returns before the sidebar is searched, so a playlist gets no tabs even when a sidebar entry
    // leads to it.
    if (requested.viewType == NavViewType::playlistDetails) return std::nullopt;
    const Data::SourceListItem* group = nullptr;
    // The first entry that is the requested place, or has it among its direct children, supplies
    // the tabs; later matches are ignored. The pointer refers into the caller's vector and is used
    // only during this call.
    for (const auto& entry : sidebar) {
        bool holds = sameLocation(entry.navItem, requested);
        for (const auto& child : entry.children) holds = holds || sameLocation(child.navItem, requested);
        if (holds) {
            group = &entry;
            break;
        }
    }
    if (!group) return std::nullopt;
    std::vector<Data::NavItem> candidates;
    // The requested page is not taken out, so it can appear among its own tabs. The group's own
    // entry is never a tab, only its children are.
    for (const auto& child : group->children)
        if (child.navItem.viewType != NavViewType::playlistsBrowse &&
            child.specialType == Data::SourceListSpecialType::none)
            candidates.push_back(child.navItem);
    // Tested before genre pages are removed, which keeps two results apart. A group whose only
    // usable child is the local genres page gives an empty list when genres is false, while a
    // group with no usable child gives nothing.
    if (candidates.empty()) return std::nullopt;
    std::vector<Data::NavItem> tabs;
    for (auto& item : candidates)
        if (genres || item.viewType != NavViewType::localGenresBrowse) tabs.push_back(std::move(item));
    return tabs;
}

std::string stackDocumentJson(const Data::NavItem& requested, const std::optional<std::vector<Data::NavItem>>& tabs,
                              const RemotePageEntry& entry)
{
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    member(writer, "navigationItem");
    Data::navItemToJson(requested, writer);
    // Nothing leaves the member out, whereas an empty list is written as an empty array.
    if (tabs) {
        member(writer, "navigationTabs");
        writer.StartArray();
        for (const auto& item : *tabs) Data::navItemToJson(item, writer);
        writer.EndArray();
    }
    // Both stay null unless the switch below sets them, and a null one is not written. An albums
    // list gets "localLibrary" and "sourceList", album favorites get only a tab bar item, and view
    // types not listed get neither.
    const char* sourceListType = nullptr;
    const char* tabBarItem = nullptr;
    switch (requested.viewType) {
    case NavViewType::albumsList:
    case NavViewType::artistsList:
    case NavViewType::tracksList: sourceListType = "localLibrary"; tabBarItem = "sourceList"; break;
    case NavViewType::albumsFavorites:
    case NavViewType::artistsFavorites:
    case NavViewType::tracksFavorites: tabBarItem = "favorites"; break;
    case NavViewType::playlistDetails: tabBarItem = "playlists"; break;
    case NavViewType::streamingBrowseSelection:
    case NavViewType::streamingBrowse:
    case NavViewType::streamingFavorites:
    case NavViewType::streamingPurchased:
    case NavViewType::streamingGenresSelection:
    case NavViewType::streamingGenre: sourceListType = "streaming"; tabBarItem = "sourceList"; break;
    case NavViewType::radiosBrowse: sourceListType = "radios"; tabBarItem = "sourceList"; break;
    default: break;
    }
    if (sourceListType) {
        member(writer, "sourceListType");
        writer.String(sourceListType);
    }
    if (tabBarItem) {
        member(writer, "tabBarItem");
        writer.String(tabBarItem);
    }
    member(writer, "header");
    // Writes a complete object as the value of the name just written; the same function produces
    // the header sent on its own, so both have the same form.
    writeStackHeaderJson(entry, writer);
    member(writer, "views");
    writer.StartArray();
    // The page must have built its views by now, since build() is what fills the sections; earlier
    // the array could come out empty. The order is the page's own.
    for (const auto& section : entry.page->sections()) {
        writer.StartObject();
        member(writer, "title");
        text(writer, section.title);
        member(writer, "viewType");
        text(writer, stackContentKindName(section.viewType));
        // The integer ids are always written, even at their default of -1, while empty strings and
        // absent optionals are left out. Every field that sameView compares is covered here, so a
        // new field in that comparison needs a member here as well for clients to tell such views
        // apart.
        member(writer, "integerId");
        writer.Int64(section.integerId);
        if (section.service) {
            member(writer, "service");
            // The surrounding test meets serviceName's requirement that a service is present.
            writer.String(serviceName(section.service));
        }
        if (!section.stringId.empty()) {
            member(writer, "stringId");
            text(writer, section.stringId);
        }
        member(writer, "otherIntegerId");
        writer.Int64(section.otherIntegerId);
        if (section.streamingArtistId) {
            member(writer, "streamingArtistId");
            writer.Int64(*section.streamingArtistId);
        }
        if (!section.otherStringId.empty()) {
            member(writer, "otherStringId");
            text(writer, section.otherStringId);
        }
        member(writer, "option");
        writer.Bool(section.option);
        member(writer, "allowCollapsedDisplay");
        writer.Bool(section.allowCollapsedDisplay);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
    return finish(buffer);
}

}  // namespace Corvelane::Remote
