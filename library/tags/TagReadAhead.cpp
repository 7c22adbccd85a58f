// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/tags/TagReadAhead.h"

#include "platform/process/UsableCores.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace Corvelane::Tags {

TagReadAhead::TagReadAhead(std::size_t window, std::size_t readers)
    : m_window(window == 0 ? 1 : window), m_resumeRoom((m_window + 1) / 2)
{
    for (std::size_t i = 0; i < std::max<std::size_t>(readers, 1); ++i)
        m_threads.emplace_back([this] { run(); });
}

std::size_t TagReadAhead::defaultReaders()
{
    // The pass and the database's thread take a core each; the readers have what is left.
    return Platform::usableCores() > 3 ? 2 : 1;
}

TagReadAhead::~TagReadAhead()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_work.notify_all();
    m_ready.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

TagReadAhead::Read TagReadAhead::readRegularFile(const std::string& path, const Platform::FolderHandle* folder)
{
    Read read{std::make_shared<TrackFileInfo>(path), false, std::nullopt};
    Read::Examined look;
    const Platform::FileInFolder file{path, folder};
    if (file.examine(look.st, false) != 0)
        return read;
    look.isLink = S_ISLNK(look.st.st_mode);
    if (look.isLink && file.examine(look.st, true) != 0)
        return read;
    read.examined = look;
    // Taken before the tags: a file changed after this look is newer than its stored date.
    if (S_ISREG(look.st.st_mode))
        read.ok = read.info->readRegularFile(std::uint64_t(look.st.st_size), folder);
    return read;
}

void TagReadAhead::add(std::vector<std::string> paths, std::shared_ptr<const Platform::FolderHandle> folder)
{
    if (paths.empty())
        return;
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        for (auto& path : paths) {
            Slot& slot = m_slots.emplace_back();
            slot.path = std::move(path);
            slot.folder = folder;
        }
        wake = m_idleReaders > 0 && m_readerMayResume();
    }
    if (wake)
        m_work.notify_all();
}

bool TagReadAhead::m_readerMayResume() const
{
    const std::size_t next = std::max(m_next, m_cursor);
    return next < m_base + m_slots.size() && next + m_resumeRoom <= m_cursor + m_window;
}

void TagReadAhead::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const std::size_t ahead = std::max(m_next, m_cursor);
        if (!m_stopping && !(ahead < m_base + m_slots.size() && ahead < m_cursor + m_window)) {
            ++m_idleReaders;
            m_work.wait(lock, [this] { return m_stopping || m_readerMayResume(); });
            --m_idleReaders;
        }
        if (m_stopping)
            return;
        const std::size_t index = std::max(m_next, m_cursor);
        m_next = index + 1;
        if (m_slots[index - m_base].state != State::queued)
            continue;  // the pass reached it first and reads it itself
        m_readQueued(lock, index);
        const bool wanted = m_slots[index - m_base].wanted;
        dropPassed();
        if (wanted)
            m_ready.notify_one();
    }
}

std::optional<TagReadAhead::Read> TagReadAhead::take(const std::string& path)
{
    std::unique_lock lock(m_mutex);
    std::size_t index = m_cursor;
    const std::size_t end = m_base + m_slots.size();
    while (index < end && m_slots[index - m_base].path != path)
        ++index;
    if (index == end)
        return std::nullopt;
    m_cursor = index + 1;
    Slot& slot = m_slots[index - m_base];
    if (slot.state == State::queued) {
        // Taken by the pass itself: the reader skips it.
        slot.state = State::reading;
        const bool wake = m_idleReaders > 0 && m_readerMayResume();  // the window moved on
        // Held here: the slot is dropped once done, by whichever thread comes first.
        const std::shared_ptr<const Platform::FolderHandle> folder = slot.folder;
        lock.unlock();
        if (wake)
            m_work.notify_all();
        Read read = readRegularFile(path, folder.get());
        lock.lock();
        m_slots[index - m_base].state = State::done;
        dropPassed();
        return read;
    }
    // Kept in place while it is waited for: the reader drops the passed slots it finishes.
    slot.wanted = true;
    if (m_idleReaders > 0 && m_readerMayResume())  // the window moved on
        m_work.notify_all();
    // While its reader is at it, the pass reads a file queued further on in the window rather
    // than sleeping until it is woken: that sleep and wake cost two system calls and two
    // switches of threads, about what a FLAC file's tags cost, at most folders' first file.
    while (m_slots[index - m_base].state != State::done) {
        std::size_t other = index + 1;
        const std::size_t stop = std::min(m_base + m_slots.size(), m_cursor + m_window);
        while (other < stop && m_slots[other - m_base].state != State::queued)
            ++other;
        if (other >= stop) {
            m_ready.wait(lock, [&] { return m_slots[index - m_base].state == State::done; });
            break;
        }
        m_readQueued(lock, other);
    }
    Slot& done = m_slots[index - m_base];
    Read read = std::move(done.read);
    done.wanted = false;
    dropPassed();
    return read;
}

void TagReadAhead::m_readQueued(std::unique_lock<std::mutex>& lock, std::size_t index)
{
    m_slots[index - m_base].state = State::reading;
    // A slot being read is never dropped, nor any after it, so the index still names it, and
    // its path, never written again, is read in place.
    const std::string& path = m_slots[index - m_base].path;
    const Platform::FolderHandle* folder = m_slots[index - m_base].folder.get();
    lock.unlock();
    Read read = readRegularFile(path, folder);
    lock.lock();
    Slot& done = m_slots[index - m_base];
    done.read = std::move(read);
    done.state = State::done;
}

void TagReadAhead::dropPassed()
{
    while (!m_slots.empty() && m_base < m_cursor && m_slots.front().state != State::reading
           && !m_slots.front().wanted) {
        m_slots.pop_front();
        ++m_base;
    }
}

}  // namespace Corvelane::Tags
