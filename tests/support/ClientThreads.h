#pragma once
// The threads a scripted client answers on: each answer runs on a thread of its own, started
// under the lock, and joining goes on until no answer has started another.

#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Corvelane::Testing {

class ClientThreads {
public:
    ClientThreads() = default;
    ClientThreads(const ClientThreads&) = delete;
    ClientThreads& operator=(const ClientThreads&) = delete;
    // Owners join in their own destructor, before the members the threads use are gone.
    ~ClientThreads() { joinAll(); }

    void start(std::function<void()> work)
    {
        std::lock_guard lock(mutex);
        threads.emplace_back(std::move(work));
    }
    void joinAll()
    {
        for (;;) {
            std::vector<std::thread> running;
            {
                std::lock_guard lock(mutex);
                running.swap(threads);
            }
            if (running.empty()) return;
            for (auto& thread : running) thread.join();
        }
    }

    std::mutex mutex;
    std::vector<std::thread> threads;
};

}  // namespace Corvelane::Testing
