// SPDX-License-Identifier: GPL-3.0-or-later
#include "controller/lists/ListModel.h"

#include "controller/app/AppController.h"
#include "controller/app/Services.h"
#include "controller/playback/PlaybackController.h"
#include "platform/dispatch/Dispatch.h"
#include "remote/core/RemoteControl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Corvelane::Controller {

ListModel::ListModel(AppController* appController, ListModelMode mode) : appController(appController), mode(mode)
{
    const auto* services = appController ? appController->services.get() : nullptr;
    const auto* playback = services ? services->playbackController.get() : nullptr;
    paused = playback && playback->audioOutput && playback->playbackState() == 2;
}

bool ListModel::playOrPause(std::size_t index)
{
    const auto player = appController && appController->services ? appController->services->playbackController : nullptr;
    // Playing (1) or paused (2): the item's track is in the player.
    if (player && playingItemIndex == index && (player->playbackState() == 1 || player->playbackState() == 2)) {
        player->playPause();
        return true;
    }
    return playFrom(index, true);
}

ListModel::~ListModel() = default;

void ListModel::open(double requestedItemSize)
{
    // Runs before the size is worked out, so an aspect ratio set by an override counts: at 1.5, a
    // requested 190 becomes 237.5.
    prepare();
    // Landscape images get larger tiles.
    itemSize = imageAspectRatio > 1.0 ? requestedItemSize * 1.25 : requestedItemSize;
    if (mode == ListModelMode::App) createView();
}

void ListModel::close(bool)
{
    if (mode == ListModelMode::App) destroyView();
}

void ListModel::setItemSize(bool, double size)
{
    if (view) itemSize = size;
}

std::string ListModel::cut()
{
    if (!canDelete()) return {};
    std::string text = copy();
    // Nothing leaves the list unless it reached the pasteboard's text first.
    if (text.empty()) return {};
    deleteSelection(true);
    return text;
}

void ListModel::selectNext()
{
    // Moves on from the lowest selected index and collapses the selection to one item: {2, 5}
    // becomes {3}. The default canSelectNext() also rules out an empty selection, on which front()
    // would be undefined.
    if (canSelectNext()) setSelectedIndexes({m_selection.front() + 1});
}

void ListModel::selectPrevious()
{
    if (canSelectPrevious()) setSelectedIndexes({m_selection.front() - 1});
}

void ListModel::setSelectedIndexes(const std::vector<std::size_t>& indexes)
{
    // Sorted and without duplicates, so that front() is the lowest index, which the select methods
    // rely on: {5, 2, 5} is kept as {2, 5}.
    m_selection = indexes;
    std::sort(m_selection.begin(), m_selection.end());
    m_selection.erase(std::unique(m_selection.begin(), m_selection.end()), m_selection.end());
    selectionDidChange();
}

bool ListModel::m_deferPageUntilLoaded(bool loaded, std::size_t offset, std::size_t limit, const PageReply& reply)
{
    // Requests already waiting mean a reload for fresh items runs: this one waits with them
    // rather than being answered from the items being replaced.
    if (loaded && !reloadNeeded && pendingPageRequests.empty()) return false;
    // Remembered before the flag is cleared: clearing it keeps the next request from asking for
    // yet another reload, while the copy still forces this one even during a running fetch.
    const bool stale = reloadNeeded;
    reloadNeeded = false;
    std::weak_ptr<ListModel> weak = weak_from_this();
    // Queued before reload(), because a fetch may answer inline and would then find nothing
    // waiting. On failure the page is written with reset, which drops the items first.
    pendingPageRequests.push_back([weak, offset, limit, reply](bool ok) {
        if (auto self = weak.lock()) self->writePageJson(offset, limit, reply, !ok);
    });
    // A first load under way answers this request too; a list whose sort or source changed
    // needs a fetch of its own (after the running one, when one runs).
    if (!loading || stale) reload(false);
    return true;
}

namespace {

// The completion handed to a family's fetch: the first call counts, and one never made
// counts as a failure once the last copy is gone.
struct FetchCompletion {
    std::function<void(bool)> publish;
    std::atomic<bool> answered{false};

    void answer(bool ok)
    {
        // The atomic exchange lets one caller through even when two threads answer at the same
        // moment.
        if (answered.exchange(true)) return;
        // publish is copied because the queued call may run after this object is gone, as it does
        // when the destructor answers from another thread.
        auto run = [publish = publish, ok] { publish(ok); };
        if (Dispatch::isMainThread()) run();
        else Dispatch::runOnMain(run);
    }
    ~FetchCompletion()
    {
        // A completion already answered returns at once from here. An exception leaving a
        // destructor would end the program, hence the catch.
        try {
            answer(false);
        } catch (...) {
            // Nothing to tell when even the main queue cannot take the failure.
        }
    }
};

}  // namespace

std::function<void(bool)> ListModel::m_answerOnceOnMain(std::function<void(bool)> publish)
{
    auto completion = std::make_shared<FetchCompletion>();
    completion->publish = std::move(publish);
    return [completion](bool ok) { completion->answer(ok); };
}

void ListModel::m_reloadWith(const std::function<void(std::function<void(bool)>)>& fetch,
                             std::function<void(bool ok)> shown)
{
    // Reloads asked for during a fetch collapse into one flag, so a single further fetch serves
    // them together.
    if (loading.exchange(true)) {
        reloadAgain = true;
        return;
    }
    const std::uint64_t generation = ++m_fetchGeneration;
    std::weak_ptr<ListModel> weak = weak_from_this();
    auto completion = std::make_shared<FetchCompletion>();
    // The weak pointer lets the model be destroyed while a fetch runs. A reply of an older
    // generation returns without clearing `loading`, which then belongs to a newer fetch.
    completion->publish = [weak, generation, shown = std::move(shown)](bool ok) {
        auto self = weak.lock();
        if (!self || self->m_fetchGeneration != generation) return;
        self->m_loaded = true;
        if (self->reloadAgain) {
            // What was just published is already out of date: the waiting requests are
            // answered by the next fetch.
            self->reloadAgain = false;
            // Cleared before reload(), which would otherwise just set reloadAgain again and wait
            // for a fetch that no longer runs.
            self->loading = false;
            self->reload(false);
            return;
        }
        // The list is emptied before the requests run: m_deferPageUntilLoaded() holds a page back
        // while others wait, so a continuation would otherwise queue itself again.
        auto waiting = std::move(self->pendingPageRequests);
        self->pendingPageRequests.clear();
        if (!waiting.empty()) {
            self->computeIndexLetters();
            // Cleared before the continuations, so that one reaching past the held items can start
            // a next-page fetch instead of getting a short page.
            self->loading = false;
            for (auto& continuation : waiting) continuation(ok);
            return;
        }
        self->loading = false;
        if (self->mode == ListModelMode::RemoteClient && self->appController)
            sendRemoteViewUpdate(self->remoteViewId, self->appController->remoteControl.get());
        else if (self->mode == ListModelMode::App && shown)
            shown(ok);
    };
    try {
        fetch([completion](bool ok) { completion->answer(ok); });
    } catch (const std::exception&) {
        // The completion's last copy answers the failure.
    }
}

void ListModel::m_fetchNextPageWith(const std::function<void(std::function<void(bool)>)>& fetch,
                                    std::function<void(bool)> then)
{
    // Set without a check: the caller must have seen that no fetch runs, as
    // m_writePageOrFetchNext() does.
    loading = true;
    std::weak_ptr<ListModel> weak = weak_from_this();
    auto done = m_answerOnceOnMain([weak, then = std::move(then)](bool ok) {
        auto self = weak.lock();
        if (!self) return;
        self->loading = false;
        then(ok);
        // `then` may have started another fetch; in that case the pending reload is left to that
        // fetch's completion.
        if (self->reloadAgain && !self->loading) {
            self->reloadAgain = false;
            self->reload(false);
        }
    });
    try {
        fetch(done);
    } catch (const std::exception&) {
        done(false);
    }
}

bool ListModel::m_pageNeedsNextPage(std::size_t offset, std::size_t limit, std::size_t held, std::int64_t requested,
                                    std::int64_t total)
{
    const auto wanted = limit > SIZE_MAX - offset ? SIZE_MAX : offset + limit;
    const auto end = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(total, 0)), wanted);
    // With offset 20, limit 50 and total 60 the page ends at 60: holding 40 items with 40
    // requested needs a fetch. With 55 held and 60 requested it does not, since that range was
    // already asked for.
    return end > held && end > static_cast<std::uint64_t>(std::max<std::int64_t>(requested, 0));
}

void ListModel::m_writePageOrFetchNext(std::size_t offset, std::size_t limit, std::int64_t requested,
                                       std::int64_t total, const PageReply& reply,
                                       const std::function<std::size_t(const ListModel&)>& heldNow,
                                       const std::function<void(std::function<void(bool)>)>& fetchNext,
                                       std::function<void(ListModel&, std::size_t, std::size_t, const PageReply&)> write)
{
    const std::size_t held = heldNow(*this);
    if (loading || !m_pageNeedsNextPage(offset, limit, held, requested, total)) return write(*this, offset, limit, reply);
    std::weak_ptr<ListModel> weak = weak_from_this();
    m_fetchNextPageWith(fetchNext, [weak, held, offset, limit, reply, heldNow, write = std::move(write)](bool ok) {
        auto self = weak.lock();
        if (!self) return;
        // A page that brought nothing, or failed, still gets its one answer: an empty page.
        if (ok && heldNow(*self) > held) write(*self, offset, limit, reply);
        else write(*self, 0, 0, reply);
    });
}

void ListModel::sendRemoteViewUpdate(std::int64_t viewId, Remote::RemoteControl* remoteControl)
{
    if (!remoteControl || viewId < 0) return;
    remoteControl->sendViewUpdate(viewId);
}

std::int64_t ListModel::indexLetterCountForHeight(double barHeight, double letterHeight)
{
    if (!(letterHeight > 0.0)) return 0;
    // A bar of 400 with letters of 16 gives 360 / 16 = 22.5, so 22 letters; a bar of 30 gives -1,
    // which becomes 0.
    const double count = std::floor((barHeight - 40.0) / letterHeight);
    return count > 0.0 ? static_cast<std::int64_t>(count) : 0;
}

std::vector<IndexLetter> ListModel::indexLettersForHeight(std::int64_t count) const
{
    const auto n = static_cast<std::uint64_t>(indexLetters.size());
    if (count < 0 || static_cast<std::uint64_t>(count) >= n) return indexLetters;
    std::vector<IndexLetter> result;
    result.reserve(static_cast<std::size_t>(count));
    const auto wanted = static_cast<std::uint64_t>(count);
    // `wanted` is below n here, so the picks are distinct: 26 letters cut to 5 take the indexes 0,
    // 5, 10, 15 and 20. A `wanted` of 0 skips the loop and with it the division.
    for (std::uint64_t i = 0; i < wanted; ++i) result.push_back(indexLetters[i * n / wanted]);
    return result;
}

}  // namespace Corvelane::Controller
