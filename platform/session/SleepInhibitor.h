#pragma once
// Keeps the machine awake while audio plays: a logind inhibitor lock on the system bus, held
// as a file descriptor for as long as it is wanted.

#include <string>

namespace Corvelane::Platform {

class SleepInhibitor {
public:
    SleepInhibitor() = default;
    ~SleepInhibitor() { release(); }
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    // Takes the lock for "sleep", and for "idle" too when `keepDisplayAwake`; does nothing
    // when it is held already. False (with `lastError`) without a system bus or logind.
    // Blocks until logind answers. Any one thread at a time.
    bool acquire(const std::string& who, const std::string& why, bool keepDisplayAwake);
    void release();
    bool held() const { return m_fd >= 0; }
    const std::string& lastError() const { return m_lastError; }

private:
    int m_fd = -1;
    std::string m_lastError;
};

}  // namespace Corvelane::Platform
