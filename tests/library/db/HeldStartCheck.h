// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The library's start check held by the test, as the program tests hold it through a pipe.

#include "library/db/LibraryDatabase.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Corvelane::Testing {

// The start's check of the library file, held from its start as the program tests hold it: every
// write waits for it, reads do not. Let go by the test, or after `bound` by itself (only a
// caller that waited for a write lets that pass).
class HeldStartCheck {
public:
    HeldStartCheck(Data::LibraryDatabase& database, const std::string& pipe, std::chrono::seconds bound)
        : m_pipe(pipe)
    {
        EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        ScopedEnv hold("CORVELANE_HOLD_START_CHECK", pipe);
        database.checkFileBeforeFirstWrite([answered = m_answered](const std::string&) { *answered = true; });
        m_bound = std::thread([this, bound] {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, bound, [this] { return m_let; });
            m_let = true;
            lock.unlock();
            // The check waits for a writer that opens and closes the pipe.
            const int fd = ::open(m_pipe.c_str(), O_WRONLY);
            if (fd >= 0) ::close(fd);
        });
    }
    ~HeldStartCheck() { letGo(); }
    HeldStartCheck(const HeldStartCheck&) = delete;
    HeldStartCheck& operator=(const HeldStartCheck&) = delete;
    // True while the check has not answered: every write waits for it.
    bool holds() const { return !*m_answered; }
    void letGo()
    {
        {
            std::lock_guard lock(m_mutex);
            m_let = true;
        }
        m_wake.notify_all();
        if (m_bound.joinable()) m_bound.join();
    }

private:
    std::string m_pipe;
    // Told on the database thread, which may outlive this.
    std::shared_ptr<std::atomic<bool>> m_answered = std::make_shared<std::atomic<bool>>(false);
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_let = false;
    std::thread m_bound;
};

}  // namespace Corvelane::Testing
