// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/queue/PlayQueueJobs.h"

#include "foundation/strings/LocalizedString.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace Corvelane::Remote {

namespace {

// Positions mapped to stored indexes once, before anything moves, each index once and in
// the order first listed: a repeated or unsorted position can then never hit a neighbour.
std::vector<std::size_t> mappedIndexes(const RemotePlayQueue& queue, const std::vector<std::uint64_t>& positions)
{
    const std::size_t count = queue.trackCount();
    std::vector<std::size_t> indexes;
    std::vector<bool> seen(count, false);
    for (const auto position : positions) {
        // The range is tested on the 64-bit value before the cast, so a huge position cannot
        // shrink into a valid one where size_t is narrower.
        if (position >= count) continue;
        const std::size_t index = queue.queueIndexAt(static_cast<std::size_t>(position));
        // The range test must come first, because index is the subscript into seen. With tracks
        // stored in playing order and a count of 4, positions 2, 9, 2, 0 give 2, 0.
        if (index >= count || seen[index]) continue;
        seen[index] = true;
        indexes.push_back(index);
    }
    return indexes;
}

// Which stored indexes are listed; one pass, however long the queue and the list.
std::vector<bool> listedIndexes(std::size_t count, const std::vector<std::size_t>& indexes)
{
    std::vector<bool> listed(count, false);
    // Nothing is bounds-checked here: every index must be below count, which mappedIndexes
    // guarantees for both callers.
    for (const auto index : indexes) listed[index] = true;
    return listed;
}

// On false the reply has already been given, so a caller must return without replying again.
bool usable(const RemotePlayQueue* queue, const ReplyCallback& reply)
{
    if (queue && !queue->isMirror()) return true;
    reply(false);
    return false;
}

}  // namespace

std::vector<std::size_t> reorderedTrackOrder(const RemotePlayQueue& queue, const std::vector<std::uint64_t>& positions,
                                             std::uint64_t to)
{
    const std::size_t count = queue.trackCount();
    const std::vector<std::size_t> moved = mappedIndexes(queue, positions);
    // Like the listed positions, `to` counts in playing order and has to be turned into a stored
    // index; anything past the end becomes count, which stands for the end.
    std::size_t destination = to < count ? queue.queueIndexAt(static_cast<std::size_t>(to)) : count;
    destination = std::min(destination, count);
    const std::vector<bool> listed = listedIndexes(count, moved);
    std::vector<std::size_t> order;
    std::size_t insertAt = 0;
    for (std::size_t index = 0; index < count; ++index) {
        // The insertion point is the length of the list built so far, not destination itself,
        // because listed tracks ahead of it have been left out. It is noted before the listed
        // test, so it also holds when the destination track is one of those being moved.
        if (index == destination) insertAt = order.size();
        if (!listed[index]) order.push_back(index);
    }
    // The loop never reaches an index equal to count, so a move to the end gets its insertion
    // point here.
    if (destination >= count) insertAt = order.size();
    // Five tracks stored in playing order, positions 0 and 1, to 3: the loop leaves 2, 3, 4 with
    // insertAt 1, and the result is 2, 0, 1, 3, 4.
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(insertAt), moved.begin(), moved.end());
    return order;
}

std::vector<std::size_t> trackOrderWithout(const RemotePlayQueue& queue, const std::vector<std::uint64_t>& positions)
{
    // The flags cover the whole queue, so their size is also the track count the loop below runs
    // to.
    const std::vector<bool> removed = listedIndexes(queue.trackCount(), mappedIndexes(queue, positions));
    std::vector<std::size_t> order;
    for (std::size_t index = 0; index < removed.size(); ++index)
        if (!removed[index]) order.push_back(index);
    return order;
}

void reorderPlayQueue(RemotePlayQueue* queue, const std::vector<std::uint64_t>& positions, std::uint64_t to,
                      const ReplyCallback& reply)
{
    if (!usable(queue, reply)) return;
    // The whole order is computed before the queue changes, since its indexes refer to the list as
    // it stands before the edit.
    queue->setTrackOrder(reorderedTrackOrder(*queue, positions, to), Util::localizedString("PlayQueueReorder"));
    reply(true);
}

void deletePlayQueueTracks(RemotePlayQueue* queue, const std::vector<std::uint64_t>& positions,
                           const ReplyCallback& reply)
{
    if (!usable(queue, reply)) return;
    queue->setTrackOrder(trackOrderWithout(*queue, positions), Util::localizedString("PlayQueueDeleteTracks"));
    reply(true);
}

void prunePlayQueue(RemotePlayQueue* queue, const ReplyCallback& reply)
{
    if (!usable(queue, reply)) return;
    queue->prune();
    reply(true);
}

void insertResolvedTracks(RemotePlayQueue* queue, std::vector<Data::Track> tracks, InsertAction action,
                          std::optional<std::size_t> firstTrack, const ReplyCallback& reply)
{
    if (!usable(queue, reply)) return;
    queue->insertTracks(std::move(tracks), action, firstTrack);
    reply(true);
}

std::optional<InsertAction> readInsertAction(const std::optional<std::string>& word)
{
    // An empty optional compares unequal to every word, so a missing field falls through to
    // nullopt without a test of its own.
    if (word == "replace") return InsertAction::replace;
    if (word == "playNext") return InsertAction::playNext;
    if (word == "addToEnd") return InsertAction::addToEnd;
    return std::nullopt;
}

void addViewItemToPlayQueue(RemoteNavigation& navigation, const RemoteClient& client,
                            const RemoteViewSection& section, InsertAction action,
                            std::optional<std::uint64_t> itemIndex, bool shuffle,
                            const std::function<bool()>& setShuffle, ReplyCallback reply)
{
    // Everything is captured by value, because act may run from the fetch callback long after this
    // function has returned.
    auto act = [action, itemIndex, shuffle, setShuffle, reply](const std::shared_ptr<RemoteListModel>& model) {
        // Without a player there is no shuffle to switch on: the request fails instead of
        // waiting for ever.
        if (shuffle && (!setShuffle || !setShuffle())) {
            reply(false);
            return;
        }
        const std::vector<std::uint64_t> items = itemIndex ? std::vector<std::uint64_t>{*itemIndex}
                                                           : std::vector<std::uint64_t>{};
        switch (action) {
        // Replacing hands over the optional index itself; the other two actions take the list,
        // which is empty when no single item was named.
        case InsertAction::replace: reply(model->playFrom(itemIndex)); break;
        case InsertAction::playNext: reply(model->playNext(items)); break;
        case InsertAction::addToEnd: reply(model->addToPlayQueue(items)); break;
        }
    };
    if (navigation.hasView(client.token, section)) {
        act(navigation.viewModel(client, section));
        return;
    }
    // A view never opened: its first page must come first, as when the client shows it.
    navigation.fetchViewItems(client, section, 0, 10,
                              [weak = navigation.weak_from_this(), client, section, act, reply](bool success,
                                                                                              const std::string&) {
                                  // The callback holds the navigation weakly, so a pending fetch
                                  // does not keep it alive. If it is gone, no view is left to act
                                  // on and nothing is called.
                                  const auto self = weak.lock();
                                  if (!self) return;
                                  // A successful fetch is not taken as proof that the view exists:
                                  // it is looked up again before its model is asked for.
                                  if (!success || !self->hasView(client.token, section)) {
                                      reply(false);
                                      return;
                                  }
                                  act(self->viewModel(client, section));
                              });
}

namespace {

// The standard conversion's reading: blanks, a sign, digits up to the first other character.
template <class Number, class Convert>
std::optional<Number> readLeadingNumber(const std::string& text, Convert convert)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // The conversion sets errno on overflow but never clears it, so a value left by an earlier
    // call would otherwise pass for an overflow.
    errno = 0;
    const auto value = convert(begin, &end, 10);
    // An end still at the beginning means no digits were read, which tells an empty text from a
    // real 0. "12abc" gives 12, "abc" gives nothing.
    if (end == begin || errno == ERANGE) return std::nullopt;
    return static_cast<Number>(value);
}

}  // namespace

std::optional<std::uint64_t> readPosition(const std::string& text)
{
    return readLeadingNumber<std::uint64_t>(text, std::strtoull);
}

std::optional<std::int64_t> readSignedNumber(const std::string& text)
{
    return readLeadingNumber<std::int64_t>(text, std::strtoll);
}

std::vector<std::uint64_t> readPositionList(const std::string& text)
{
    std::vector<std::uint64_t> positions;
    std::size_t start = 0;
    // The bound is inclusive so that the piece after the last comma is visited even when empty.
    // "3,,5" is cut into "3", "" and "5" and gives 3 and 5.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (const auto position = readPosition(text.substr(start, comma - start))) positions.push_back(*position);
        // For the last piece comma equals the text's size, so this steps one past it and ends the
        // loop.
        start = comma + 1;
    }
    return positions;
}

}  // namespace Corvelane::Remote
