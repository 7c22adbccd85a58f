// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Four small pages of the content area, each describing its sections from its navigation
// item: the empty page, the radio selection grid, a TIDAL mix with its header, and one
// streaming genre's playlists, new tracks and new albums. Main thread.

#include "presenters/pages/StackPage.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

// One empty-view section showing the item's text.
class EmptyPage final : public StackPage {
public:
    explicit EmptyPage(const Data::NavItem& item) : stringId(item.stringId) {}

    Data::NavViewType viewType() const override { return Data::NavViewType::empty; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    void buildSections(std::function<void()> completion) override;

    const std::string stringId;
};

// One grid of radio selection tiles.
class RadiosSelectionPage final : public StackPage {
public:
    // The item's number keeps its low 32 bits.
    explicit RadiosSelectionPage(const Data::NavItem& item);

    Data::NavViewType viewType() const override { return Data::NavViewType::radiosSelection; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    // Replaces the sections by the one grid.
    void buildSections(std::function<void()> completion) override;

    const bool option;
    const std::int32_t integerId;
    const std::string stringId;
};

// A TIDAL mix: its title, artists and picture in the header, its tracks in one list.
class TidalMyMixPage final : public StackPage {
public:
    // (ok, title, artists, picture address); may come on any thread.
    using DetailsReply = std::function<void(bool, std::string, std::vector<Data::Artist>, std::string)>;
    // Asks the service for the mix's details; false when there is no client to ask.
    using DetailsRequest = std::function<bool(const std::string& mixId, DetailsReply reply)>;

    TidalMyMixPage(Streaming::Service service, std::string mixId, DetailsRequest requestDetails);

    Data::NavViewType viewType() const override { return Data::NavViewType::tidalMyMix; }
    // The placeholder of a missing playlist cover while the header has no picture.
    PageHeaderType headerType() const override { return PageHeaderType::playlist; }
    bool supportsScrollToPlaying() const { return true; }
    // Fills the header from the service's answer and replaces the sections by the tracks
    // list, expanded. A failed, dropped or signed-out answer keeps the header and still
    // shows the list; each load completes once. Another service completes at once, empty.
    void buildSections(std::function<void()> completion) override;

    const Streaming::Service service;
    const std::string mixId;
    std::optional<std::int64_t> expandedSection;

private:
    DetailsRequest m_requestDetails;
};

// A streaming genre: the sections its service offers for it (none for Qobuz).
class StreamingGenrePage final : public StackPage {
public:
    // TIDAL when the item names no service.
    explicit StreamingGenrePage(const Data::NavItem& item);

    Data::NavViewType viewType() const override { return Data::NavViewType::streamingGenre; }
    PageHeaderType headerType() const override { return PageHeaderType::none; }
    void buildSections(std::function<void()> completion) override;

    const Streaming::Service service;
    const std::string genreId;
    const std::int64_t integerId;
};

}  // namespace Corvelane::Controller
