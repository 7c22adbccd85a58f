// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tags of the files a pass is about to import, read on threads of their own while the pass
// works through the same files in order: reading a file's tags costs more than the rest of
// the pass does with it, so several files are read at once, and the pass finds most records
// ready when it reaches their files.

#include "library/tags/TrackFileInfo.h"
#include "platform/files/FolderHandle.h"

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Corvelane::Tags {

class TagReadAhead {
public:
    struct Read {
        // Made once by the reader and handed on as it is: a record moved costs about what a
        // short file's tags cost to read.
        std::shared_ptr<TrackFileInfo> info;
        // A regular file whose tags were read (TrackFileInfo::read's answer); a FIFO or a
        // device is never opened.
        bool ok = false;
        // What the look before the read found at the path: lstat's answer, or for a
        // symbolic link stat's, with whether it was one. The pass takes the file's kind,
        // date and identity from it rather than looking again. None when the look failed.
        struct Examined {
            struct stat st {};
            bool isLink = false;
        };
        std::optional<Examined> examined;
    };

    // At most `window` records wait ahead of the pass, so files with large covers never
    // pile up in memory; `readers` threads read them.
    explicit TagReadAhead(std::size_t window = 16, std::size_t readers = defaultReaders());
    // Stops the readers after the files they are reading. The owner's thread.
    ~TagReadAhead();
    TagReadAhead(const TagReadAhead&) = delete;
    TagReadAhead& operator=(const TagReadAhead&) = delete;

    // Queues files behind those queued before, in the order the pass will ask for them. With
    // `folder`, the handle of the folder the paths are in, each file is looked at and opened
    // by its name there: the folder the pass listed, even once another lies at its path.
    void add(std::vector<std::string> paths, std::shared_ptr<const Platform::FolderHandle> folder = nullptr);
    // The record of `path`, the next queued file of that path: waited for when the reader
    // has begun it, read here when it has not. Queued files before it that the pass passed
    // over are dropped. Nothing when `path` is not queued: the caller reads it itself.
    std::optional<Read> take(const std::string& path);

    // The same reading, for a file that was not queued (through `folder` as add's).
    static Read readRegularFile(const std::string& path, const Platform::FolderHandle* folder = nullptr);

    // Two readers where the thread may run on four cores or more, else one: the pass and the
    // database's thread take a core each, and a second reader on the third would only take
    // turns with them (the counted cores are those of the thread's affinity, not the
    // machine's).
    static std::size_t defaultReaders();

private:
    enum class State { queued, reading, done };
    struct Slot {
        std::string path;
        // Shared by the slots of one folder; closed with the last of them.
        std::shared_ptr<const Platform::FolderHandle> folder;
        State state = State::queued;
        // The pass waits for this slot's record.
        bool wanted = false;
        Read read;
    };

    void run();
    // Reads the queued slot at `index` into itself, the lock let go meanwhile.
    void m_readQueued(std::unique_lock<std::mutex>& lock, std::size_t index);
    // Drops the taken and passed-over slots at the front that no thread reads or waits for.
    void dropPassed();

    // Whether a reader that stopped has room to go on: a free place in the window is not
    // enough, or the pass would wake a reader for every file it takes, a system call and a
    // switch of threads each that cost more than a FLAC file's tags.
    bool m_readerMayResume() const;

    const std::size_t m_window;
    // Places that must be free in the window before a stopped reader is woken.
    const std::size_t m_resumeRoom;
    std::mutex m_mutex;
    // Readers wait on the first for work, the pass on the second for a record it wants; each
    // is told only when one waits.
    std::condition_variable m_work;
    std::condition_variable m_ready;
    std::size_t m_idleReaders = 0;
    std::deque<Slot> m_slots;
    // Queue indices (counted from the first file ever queued) of m_slots.front(), of the
    // first file the pass has not yet taken or passed, and of the next file for the reader.
    std::size_t m_base = 0;
    std::size_t m_cursor = 0;
    std::size_t m_next = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace Corvelane::Tags
