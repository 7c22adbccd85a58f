#pragma once
// Tags of the files a scan is about to import, read ahead of it on the global pool (private
// to library/sync). Reading a file's tags is most of the scan's own work; a few files read
// at once keep the scan ahead of the database thread. The scan still takes the records one
// by one in its own order, so its rows, ids and published changes stay as without it.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Corvelane::Tags {
struct TrackFileInfo;
}

namespace Corvelane::Data {

class TagReadAhead {
public:
    // At most `reading` files are read at once, and at most `ahead` records wait, read or
    // not, so files with large pictures never pile up in memory.
    TagReadAhead(std::size_t reading, std::size_t ahead);
    // Waits for the reads under way; files not started are never read.
    ~TagReadAhead();
    TagReadAhead(const TagReadAhead&) = delete;
    TagReadAhead& operator=(const TagReadAhead&) = delete;

    // Appends files in the order the scan will take them. The scan's thread.
    void queue(const std::vector<std::string>& paths);
    // The record of `path` with what its read() returned, once read; the files queued before
    // it are dropped (the scan passed them by). Nothing when `path` is not queued: the caller
    // reads it itself. What the read threw is thrown here. The scan's thread.
    std::shared_ptr<Tags::TrackFileInfo> take(const std::string& path, bool& read);

private:
    struct Slot {
        std::string path;
        std::shared_ptr<Tags::TrackFileInfo> record;
        bool read = false;
        std::exception_ptr error;
        bool started = false;
        bool done = false;
    };
    // Shared with the pool's tasks, which may finish after the scan has let go of a slot.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::shared_ptr<Slot>> slots;
        std::size_t running = 0;
        std::size_t reading = 1;
        std::size_t ahead = 1;
    };
    // Starts reads of the first waiting slots while there is room. Under the state's lock.
    static void startReads(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};

}  // namespace Corvelane::Data
