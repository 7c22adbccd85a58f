// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/records/SourceListItem.h"

#include "foundation/records/EnumNames.h"

namespace Corvelane::Data {

namespace {
// Translates four enumerations of the sidebar into the names used in JSON and back. Each
// enumeration has one constant table, and its pair of functions consults that table alone, so
// writing and reading cannot drift apart. Nothing here changes at run time, so the functions can
// be called in any order.
constexpr EnumNames<SourceListKind, 7> kKinds({{
    {SourceListKind::playQueue, "playQueue"},
    {SourceListKind::history, "history"},
    {SourceListKind::myMusic, "myMusic"},
    {SourceListKind::radios, "radios"},
    {SourceListKind::podcasts, "podcasts"},
    {SourceListKind::streaming, "streaming"},
    {SourceListKind::localLibrary, "localLibrary"},
}});
// Saved JSON holds these words, so changing one here leaves earlier data with a name that no
// longer matches.
constexpr EnumNames<SourceListSpecialType, 3> kSpecialTypes({{
    {SourceListSpecialType::none, "none"},
    {SourceListSpecialType::playlistShortcut, "playlistShortcut"},
    {SourceListSpecialType::newlyCreatedPlaylist, "newlyCreatedPlaylist"},
}});
// "none" is a row of its own, so an entry without an icon still has a name to write.
constexpr EnumNames<SourceListIcon, 5> kIcons({{
    {SourceListIcon::none, "none"},
    {SourceListIcon::playQueue, "playQueue"},
    {SourceListIcon::history, "history"},
    {SourceListIcon::favorite, "favorite"},
    {SourceListIcon::playlists, "playlists"},
}});
// The 3 is the number of rows and has to change along with them.
constexpr EnumNames<SourceListAccessoryButton, 3> kButtons({{
    {SourceListAccessoryButton::none, "none"},
    {SourceListAccessoryButton::plus, "plus"},
    {SourceListAccessoryButton::explorer, "explorer"},
}});
}  // namespace

std::string_view sourceListKindName(SourceListKind kind)
{
    return kKinds.name(kind);
}
// Some words occur in several tables: "history" is kind 1 here but icon 2 in
// sourceListIconFromName, so the function must fit the field being read.
std::optional<SourceListKind> sourceListKindFromName(std::string_view name)
{
    return kKinds.value(name);
}
std::string_view sourceListSpecialTypeName(SourceListSpecialType type)
{
    return kSpecialTypes.name(type);
}
std::optional<SourceListSpecialType> sourceListSpecialTypeFromName(std::string_view name)
{
    return kSpecialTypes.value(name);
}
std::string_view sourceListIconName(SourceListIcon icon)
{
    return kIcons.name(icon);
}
std::optional<SourceListIcon> sourceListIconFromName(std::string_view name)
{
    return kIcons.value(name);
}
std::string_view sourceListAccessoryButtonName(SourceListAccessoryButton button)
{
    return kButtons.name(button);
}
std::optional<SourceListAccessoryButton> sourceListAccessoryButtonFromName(std::string_view name)
{
    return kButtons.value(name);
}

}  // namespace Corvelane::Data
