// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One section of a content page: what it lists (content kind and identifying values), how it
// is titled and what of the page it feeds (breadcrumb, summary). Sections are compared to find
// the open list models that show the same content, which then reload together.

#include "foundation/records/StackContentKind.h"
#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Corvelane::Data {

class Playlist;

struct StackSection {
    std::string title;
    // The content kind (52 local genres browse, ...); written as its name ("viewType").
    StackContentKind kind = 0;
    std::int64_t integerId = 0;
    std::optional<Streaming::Service> service;
    std::string stringId;
    std::int64_t otherIntegerId = 0;
    std::optional<std::int64_t> streamingArtistId;
    std::string otherStringId;
    bool option = false;
    bool allowCollapsedDisplay = false;
    // How the page wires the model; never written to the section's JSON and not part of the
    // section's identity.
    bool showsBreadcrumb = false;
    std::int64_t breadcrumbIndex = 0;
    // true: the section fills only the breadcrumb entry at breadcrumbIndex; false: it replaces
    // the whole breadcrumb.
    bool breadcrumbAtIndex = false;
    bool showsSummary = false;
    // The library playlist's record as the page read it while building the section: the
    // section's list takes it rather than waiting for the database thread to read it again
    // (its own fetch reads it there anyway). Absent for a section from elsewhere (a remote
    // client's); not part of the section's identity.
    std::shared_ptr<const Playlist> record = nullptr;

    // Same content: every field but the title, allowCollapsedDisplay and the page wiring.
    // Any thread.
    bool operator==(const StackSection& other) const;
};

// A section of `kind` as pages build it unless they say otherwise: no integer ids (-1), no
// service, empty texts, option off, collapsed display allowed, no page wiring. Any thread.
StackSection pageSection(StackContentKind kind);

}  // namespace Corvelane::Data
