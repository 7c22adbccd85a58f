// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sidebar as the controller sees it: its sections in display order and the search
// sources that take part in the global search. The presenter the composition root makes
// stands behind it; without one the sections are plain data and the operations only keep
// them consistent. All main thread.

#include "foundation/records/NavItem.h"
#include "foundation/records/SourceListItem.h"
#include "foundation/records/StreamingService.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Corvelane::Controller {

class AppController;

class SourceListPort {
public:
    virtual ~SourceListPort() = default;

    // The top-level sections, each with its entries as children.
    std::vector<Data::SourceListItem> entries;
    // Keys of the sections searched by the global search; empty means all of them.
    std::vector<std::uint32_t> activeSearchSources;

    // Puts the sections in the order the settings choose; `reload` redraws the sidebar.
    virtual void applySourceOrder(bool) {}
    // Checks the playlist shortcuts against their playlists; `forceReload` redraws even when
    // nothing changed.
    virtual void refreshPlaylistShortcuts(bool) {}
    // Rebuilds the Local Library section (after its extended entries were switched).
    virtual void buildLocalSection(bool) {}
    // The page shown in the main area, or none.
    virtual void syncSelection(const std::optional<Data::NavItem>&) {}
    // Stores the state kept between runs and lets the sidebar view go (at quit).
    virtual void saveStateAndDetachView() {}
    // Removes the section of a service that was signed out.
    virtual void removeServiceSection(Streaming::Service service)
    {
        const auto section = std::find_if(entries.begin(), entries.end(), [&](const Data::SourceListItem& item) {
            return item.type == Data::SourceListKind::streaming && item.service == service;
        });
        if (section != entries.end()) entries.erase(section);
    }
};

// Makes the sidebar once the library, its preferences and the streaming registry exist; the
// services' start calls it once.
using SourceListFactory = std::function<std::shared_ptr<SourceListPort>(AppController& controller)>;

}  // namespace Corvelane::Controller
