/*
 * Runs the shared part of a list's life: open prepares the model, sizes its items and creates a
 * view in App mode only, close takes that view down, and cut copies the selection before it
 * deletes it.
 */
#include "presenters/lists/ListModel.h"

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

std::vector<IndexLetter> ListModel::indexLettersForHeight(std::int64_t count) const
{
    const auto n = static_cast<std::uint64_t>(indexLetters.size());
    if (count < 0 || static_cast<std::uint64_t>(count) >= n) return indexLetters;
    std::vector<IndexLetter> result;
    const auto wanted = static_cast<std::uint64_t>(count);
    // Spreads the picks evenly over the letters: 27 letters for a count of 9 give indexes 0, 3, 6
    // and so on to 24. A count of 0 gives none.
    for (std::uint64_t i = 0; i < wanted; ++i) result.push_back(indexLetters[i * n / wanted]);
    return result;
}

}  // namespace Corvelane::Controller
