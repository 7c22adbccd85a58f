// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The threads on which a scripted service client answers, as a network reply would come:
// each answer runs on a thread of its own, and all are joined when the client goes (the one
// that may be releasing the client's last owner is let go instead), or on request once no
// answer is still starting others.

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Corvelane::Testing {

class AnswerThreads {
public:
    AnswerThreads() = default;
    AnswerThreads(const AnswerThreads&) = delete;
    AnswerThreads& operator=(const AnswerThreads&) = delete;
    ~AnswerThreads()
    {
        for (auto& thread : m_threads) {
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
        }
    }

    template <typename F>
    void run(F answer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.emplace_back(std::move(answer));
    }

    // Joins every answer, also those that answers started meanwhile. Not on an answer's thread.
    void joinAll()
    {
        for (;;) {
            std::vector<std::thread> running;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                running.swap(m_threads);
            }
            if (running.empty()) return;
            for (auto& thread : running) thread.join();
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
};

}  // namespace Corvelane::Testing
