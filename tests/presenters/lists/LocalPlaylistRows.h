// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Library playlists written for a test: a title, a kind, an optional parent folder and rule.

#include "library/playlists/Playlist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Corvelane::Testing {

inline std::int64_t saveLocalPlaylist(Data::LibraryDatabase& database, const std::string& title,
                                      Data::PlaylistType type, std::optional<std::int64_t> parent = std::nullopt,
                                      std::optional<std::string> rule = std::nullopt)
{
    Data::Playlist made(&database);
    made.title = title;
    made.type = type;
    made.parentId = parent;
    made.predicateText = std::move(rule);
    EXPECT_TRUE(made.save());
    return made.playlistId.value_or(-1);
}

}  // namespace Corvelane::Testing
