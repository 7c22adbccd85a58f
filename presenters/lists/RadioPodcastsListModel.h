// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The podcasts of a radio station, from the radio and podcast directory in pages of 20. Main
// thread; the directory answers on its own threads.

#include "presenters/lists/VignettesListModel.h"

#include <cstdint>
#include <functional>

namespace Corvelane::Controller {

class RadioPodcastsListModel final : public VignettesListModel {
public:
    static constexpr int kContentKind = 25;
    static constexpr std::int64_t kPageSize = 20;
    // (radio id, offset, answer (ok, total reported, the page's podcasts)); may answer on any
    // thread. Empty: every page fails.
    using Feeds = std::function<void(std::uint64_t radioId, std::uint64_t offset,
                                     std::function<void(bool, std::uint64_t, std::vector<VignetteItem>)>)>;

    RadioPodcastsListModel(AppController* appController, ListModelMode mode, std::int64_t radioId, Feeds feeds);

    int contentKind() const override { return kContentKind; }
    bool isLocalContent() const override { return false; }
    bool isComplete() const override { return false; }
    int vignetteListKind() const override { return 9; }
    void fetchItems(std::function<void(bool)> done) override;
    void fetchNextPage(std::function<void(bool)> done) override;

    const std::int64_t radioId;
    std::uint64_t nextOffset = 0;

private:
    void m_request(std::uint64_t offset, bool first, std::function<void(bool)> done);

    Feeds m_feeds;
};

}  // namespace Corvelane::Controller
