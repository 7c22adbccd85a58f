/*
 * Reads files ahead of a consumer that takes them one by one in a fixed order. queue() appends
 * slots, startReads() hands the first unstarted ones to pool tasks, and each task, when finished,
 * stores its result and calls startReads() again, so the reading keeps itself going. take()
 * removes a slot from the deque and sleeps until its task has finished. Deque, counters and slot
 * results are guarded by one mutex, while the file reading itself runs outside it.
 */
#include "library/sync/TagReadAhead.h"

#include "library/tags/TrackFileInfo.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>

namespace Corvelane::Data {

TagReadAhead::TagReadAhead(std::size_t reading, std::size_t ahead) : m_state(std::make_shared<State>())
{
    // With zero readers nothing would start and take() would wait without end. The window is
    // raised to the number of readers, so (4, 2) acts as (4, 4) and (0, 0) as (1, 1).
    m_state->reading = std::max<std::size_t>(reading, 1);
    m_state->ahead = std::max(ahead, m_state->reading);
}

TagReadAhead::~TagReadAhead()
{
    std::unique_lock lock(m_state->mutex);
    // Emptied before the wait, so that a finishing task finds no further slot to start and the
    // running count can fall to zero.
    m_state->slots.clear();
    m_state->changed.wait(lock, [this] { return m_state->running == 0; });
}

void TagReadAhead::queue(const std::vector<std::string>& paths)
{
    std::lock_guard lock(m_state->mutex);
    for (const std::string& path : paths) {
        auto slot = std::make_shared<Slot>();
        slot->path = path;
        m_state->slots.push_back(std::move(slot));
    }
    startReads(m_state);
}

std::shared_ptr<Tags::TrackFileInfo> TagReadAhead::take(const std::string& path, bool& read)
{
    std::unique_lock lock(m_state->mutex);
    auto& slots = m_state->slots;
    const auto found = std::find_if(slots.begin(), slots.end(), [&](const auto& s) { return s->path == path; });
    if (found == slots.end())
        return nullptr;
    const std::shared_ptr<Slot> slot = *found;
    slots.erase(slots.begin(), std::next(found));
    // The slot may not have started yet: it was beyond the window until now.
    if (!slot->started) {
        slots.push_front(slot);
        startReads(m_state);
        slots.pop_front();
    } else {
        startReads(m_state);
    }
    m_state->changed.wait(lock, [&] { return slot->done; });
    if (slot->error)
        std::rethrow_exception(slot->error);
    read = slot->read;
    return std::move(slot->record);
}

void TagReadAhead::startReads(const std::shared_ptr<State>& state)
{
    // Started slots still count towards the window until take() removes them; with 8 ahead and 2
    // reading, reading pauses once the first 8 are started.
    const std::size_t window = std::min(state->slots.size(), state->ahead);
    for (std::size_t i = 0; i < window && state->running < state->reading; ++i) {
        const std::shared_ptr<Slot> slot = state->slots[i];
        if (slot->started)
            continue;
        slot->started = true;
        ++state->running;
        Dispatch::runAsync([state, slot] {
            auto record = std::make_shared<Tags::TrackFileInfo>(slot->path);
            bool read = false;
            std::exception_ptr error;
            try {
                read = record->read();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(state->mutex);
            slot->record = std::move(record);
            slot->read = read;
            slot->error = error;
            slot->done = true;
            --state->running;
            startReads(state);
            state->changed.notify_all();
        });
    }
}

}  // namespace Corvelane::Data
