#include "controller/lists/ListModel.h"

#include <algorithm>

namespace Corvelane::Controller {

ListModel::~ListModel() = default;

void ListModel::open(double requestedItemSize)
{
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
    if (canSelectNext()) setSelectedIndexes({m_selection.front() + 1});
}

void ListModel::selectPrevious()
{
    if (canSelectPrevious()) setSelectedIndexes({m_selection.front() - 1});
}

void ListModel::setSelectedIndexes(const std::vector<std::size_t>& indexes)
{
    m_selection = indexes;
    std::sort(m_selection.begin(), m_selection.end());
    m_selection.erase(std::unique(m_selection.begin(), m_selection.end()), m_selection.end());
    selectionDidChange();
}

bool ListModel::m_deferPageUntilLoaded(bool loaded, std::size_t offset, std::size_t limit, const PageReply& reply)
{
    if (loaded && !reloadNeeded) return false;
    reloadNeeded = false;
    std::weak_ptr<ListModel> weak = weak_from_this();
    pendingPageRequest = [weak, offset, limit, reply](bool ok) {
        if (auto self = weak.lock()) self->writePageJson(offset, limit, reply, !ok);
    };
    reload(false);
    return true;
}

void ListModel::m_reloadWith(const std::function<void(std::function<void(bool)>)>& fetch)
{
    if (loading.exchange(true)) return;
    std::weak_ptr<ListModel> weak = weak_from_this();
    fetch([weak](bool ok) {
        auto self = weak.lock();
        if (!self) return;
        self->m_loaded = true;
        if (!self->pendingPageRequest) {
            self->loading = false;
            return;
        }
        auto continuation = std::move(*self->pendingPageRequest);
        self->pendingPageRequest.reset();
        self->computeIndexLetters();
        self->loading = false;
        continuation(ok);
    });
}

std::vector<IndexLetter> ListModel::indexLettersForHeight(std::int64_t count) const
{
    const auto n = static_cast<std::uint64_t>(indexLetters.size());
    if (count < 0 || static_cast<std::uint64_t>(count) >= n) return indexLetters;
    std::vector<IndexLetter> result;
    const auto wanted = static_cast<std::uint64_t>(count);
    for (std::uint64_t i = 0; i < wanted; ++i) result.push_back(indexLetters[i * n / wanted]);
    return result;
}

}  // namespace Corvelane::Controller
