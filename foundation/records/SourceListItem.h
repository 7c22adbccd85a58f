// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An entry of the sidebar and the page it opens.

#include "foundation/records/NavItem.h"
#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Corvelane::Data {

// Stored by name in JSON and, as the thousands of a SourceListItemKey, in preferences.
enum class SourceListKind : int {
    playQueue = 0,
    history = 1,
    myMusic = 2,
    radios = 3,
    podcasts = 4,
    streaming = 5,
    localLibrary = 6,
};

enum class SourceListSpecialType : int { none = 0, playlistShortcut = 1, newlyCreatedPlaylist = 2 };
enum class SourceListIcon : int { none = 0, playQueue = 1, history = 2, favorite = 3, playlists = 4 };
enum class SourceListAccessoryButton : int { none = 0, plus = 1, explorer = 2 };

std::string_view sourceListKindName(SourceListKind kind);
std::optional<SourceListKind> sourceListKindFromName(std::string_view name);
std::string_view sourceListSpecialTypeName(SourceListSpecialType type);
std::optional<SourceListSpecialType> sourceListSpecialTypeFromName(std::string_view name);
std::string_view sourceListIconName(SourceListIcon icon);
std::optional<SourceListIcon> sourceListIconFromName(std::string_view name);
std::string_view sourceListAccessoryButtonName(SourceListAccessoryButton button);
std::optional<SourceListAccessoryButton> sourceListAccessoryButtonFromName(std::string_view name);

// A sidebar entry's key: kind × 1000 + sub-id, the sub-id naming the service of a streaming
// entry and 0 otherwise. Saved sidebar state, search sources and root names use it.
using SourceListItemKey = int32_t;

constexpr SourceListItemKey sourceListItemKey(SourceListKind kind, int subId = 0)
{
    return static_cast<SourceListItemKey>(kind) * 1000 + subId;
}

// The browse and search presenters extend this record with the sidebar's own state; the
// JSON form covers display name, kind, service, expanded flag, page, special type, icon and
// accessory button.
struct SourceListItem {
    std::string displayName;
    std::string tooltip;
    std::string searchTooltip;
    SourceListKind type = SourceListKind::myMusic;
    std::optional<Streaming::Service> service;
    bool expanded = false;
    NavItem navItem;
    SourceListSpecialType specialType = SourceListSpecialType::none;
    SourceListIcon icon = SourceListIcon::none;
    SourceListAccessoryButton accessoryButton = SourceListAccessoryButton::none;
    // What the accessory button does; nothing by default.
    std::function<void()> accessoryAction;
    // The accessory button's tooltip; on a playlist shortcut, the shortcut mark's.
    std::string accessoryToolTip;
    // What a click on the entry does besides opening its page; nothing by default.
    std::function<void()> action;
    std::vector<SourceListItem> children;
};

}  // namespace Corvelane::Data
