// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A thin handle on the logging library: one named logger writing to standard error and to
// a size-limited rotating file.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace Corvelane::Platform {

class RotatingLog {
public:
    // The library's own levels: 0 trace, 1 debug, 2 info, 3 warning, 4 error, 5 critical.
    // Opens (appending, never rotating at open) or creates the file; throws
    // std::runtime_error when it cannot. The logger becomes the library's default logger.
    static std::shared_ptr<RotatingLog> open(const std::string& name, const std::string& path,
                                             std::size_t maxBytes, std::size_t maxFiles,
                                             const std::string& pattern, int flushLevel,
                                             int minimumLevel);
    // The same logger writing to standard error only, for when the file cannot be opened.
    static std::shared_ptr<RotatingLog> openStandardErrorOnly(const std::string& name, const std::string& pattern,
                                                             int flushLevel, int minimumLevel);
    // Flush every registered logger this often, whatever the level of its lines.
    static void flushEvery(int seconds);
    ~RotatingLog();

    // Any thread. Levels outside 0..5 are the caller's to filter.
    void write(int level, std::string_view message);
    // The same into the file alone, not on standard error (where a log without its file writes
    // it after all). Any thread.
    void writeToFile(int level, std::string_view message);
    // Minimum level of every registered logger and the library's global level.
    static void setAllLevels(int level);
    // Empties the library's registry and releases its default logger.
    static void dropAll();

    struct Impl;
    explicit RotatingLog(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace Corvelane::Platform
