#pragma once
// One section of a content page: what it lists (content kind and identifying values) and how
// it is titled. Sections are compared to find the open list models that show the same
// content, which then reload together.

#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Corvelane::Data {

struct StackSection {
    std::string title;
    // The content kind number (52 local genres browse, ...).
    int viewType = 0;
    std::int64_t integerId = 0;
    std::optional<Streaming::Service> service;
    std::string stringId;
    std::int64_t otherIntegerId = 0;
    std::optional<std::string> streamingArtistId;
    std::string otherStringId;
    int option = 0;
    bool allowCollapsedDisplay = false;
    // Whether a section that may be collapsed starts so; carried to the list model as it
    // stands, never written to the section's JSON.
    bool collapsedDisplayDefault = false;

    // Same content: every field but the title and the two collapsed-display switches. Any thread.
    bool operator==(const StackSection& other) const;
};

}  // namespace Corvelane::Data
