// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/log/Log.h"
#include "foundation/log/LogToFile.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/strings/AppDetails.h"
#include "foundation/system/SystemInfo.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/spdlog/RotatingLog.h"

#include <cstdio>

#include <atomic>
#include <memory>
#include <mutex>

namespace Corvelane::Util {

namespace {

constexpr std::size_t kMaxLogBytes = 2'097'152;
constexpr std::size_t kMaxRotatedFiles = 5;
constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e [%l]: %v";
// The library's scale has trace below debug: a facade level is handed over as level + 1.
constexpr int kLibraryDebug = 1;
constexpr int kLibraryInfo = 2;
constexpr int kLibraryWarning = 3;
// Info lines and worse reach the file as they are written, so the log can be followed while
// the program runs; debug lines, which can be many, are flushed at least once a second. The
// flush for debug lines runs on a thread of its own that wakes every interval: it starts only
// once debug lines are wanted, so an idle program without them is never woken by its log.
constexpr int kFlushLevel = kLibraryInfo;
constexpr int kFlushIntervalSeconds = 1;

void flushDebugLinesPeriodically()
{
    static std::once_flag started;
    std::call_once(started, [] { Platform::RotatingLog::flushEvery(kFlushIntervalSeconds); });
}

// Read by every logging thread while set-up or shutdown may swap it: atomic, so a
// writer that loaded the logger keeps it alive until its line is written.
std::atomic<std::shared_ptr<Platform::RotatingLog>> g_logger;
// Guards the set-up: it does nothing while a log is set up, and builds one again after a
// shutdown (tests run the quit sequence, which closes the log, in a process that goes on).
std::mutex g_setUpMutex;

template <class Build>
void setUpUnlessSetUp(Build build)
{
    std::lock_guard lock(g_setUpMutex);
    if (!g_logger.load())
        build();
}
// The facade's own copy of the minimum level: a line below it is dropped before the logger
// slot is touched, so disabled debug lines cost next to nothing on busy threads.
std::atomic<int> g_minimumLevel{LogInfo};

// "EnableDebugLogs" in the user defaults, non-zero meaning on.
bool debugLogsWanted()
{
    return UserDefaults::getInteger("EnableDebugLogs") != 0;
}

// Exceptions that escape a task of the dispatcher are written here, or to standard error
// while the log is not set up.
void reportUnhandledException(const std::string& line)
{
    if (g_logger.load()) {
        logMessage(line, LogError);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

[[maybe_unused]] const bool g_reporterInstalled =
    (Dispatch::setUnhandledExceptionReporter(&reportUnhandledException), true);

}  // namespace

std::string logBannerText()
{
    // The operating system's word where the banner always named it.
    std::string text = "        =============  Started Logging, Corvelane Forge ";
    text += appVersionText();
    text += " Linux  =============        ";
    return text;
}

void setUpLogging()
{
    setUpUnlessSetUp([] {
        std::string path = "corvelane_forge.log";
        const bool debug = debugLogsWanted();
        const int minimum = debug ? kLibraryDebug : kLibraryInfo;
        try {
            path = applicationSupportFolder() + "/corvelane_forge.log";
            auto logger = Platform::RotatingLog::open("corvelane", path, kMaxLogBytes, kMaxRotatedFiles, kPattern,
                                                      kFlushLevel, minimum);
            if (debug) flushDebugLinesPeriodically();
            g_minimumLevel.store(debug ? LogDebug : LogInfo);
            g_logger.store(logger);
            logger->write(kLibraryInfo, logBannerText());
            logPendingUserDefaultsProblems();
            return;
        } catch (const std::exception& error) {
            g_logger.store(nullptr);
            // Without its file the log still has standard error: a read-only disk or folder
            // must not make the program silent.
            try {
                auto logger = Platform::RotatingLog::openStandardErrorOnly("corvelane", kPattern, kFlushLevel, minimum);
                g_minimumLevel.store(debug ? LogDebug : LogInfo);
                g_logger.store(logger);
                logger->write(kLibraryWarning, "Cannot open the log file " + path + ": " + error.what() +
                                                   "; log lines go to standard error only");
                logger->write(kLibraryInfo, logBannerText());
                logPendingUserDefaultsProblems();
            } catch (...) {
                g_logger.store(nullptr);
            }
        } catch (...) {
            g_logger.store(nullptr);
        }
    });
}

void setUpStandardErrorLogging()
{
    setUpUnlessSetUp([] {
        const bool debug = debugLogsWanted();
        try {
            auto logger = Platform::RotatingLog::openStandardErrorOnly("corvelane", kPattern, kFlushLevel,
                                                                      debug ? kLibraryDebug : kLibraryInfo);
            g_minimumLevel.store(debug ? LogDebug : LogInfo);
            g_logger.store(logger);
            logPendingUserDefaultsProblems();
        } catch (...) {
            g_logger.store(nullptr);
        }
    });
}

void setDebugLogging(bool enabled)
{
    if (!g_logger.load()) return;
    if (enabled) flushDebugLinesPeriodically();
    Platform::RotatingLog::setAllLevels(enabled ? kLibraryDebug : kLibraryInfo);
    g_minimumLevel.store(enabled ? LogDebug : LogInfo);
}

bool debugLogging()
{
    return g_minimumLevel.load(std::memory_order_relaxed) == LogDebug;
}

void shutdownLogging()
{
    if (!g_logger.load()) return;
    Platform::RotatingLog::dropAll();
    g_logger.store(nullptr);
    g_minimumLevel.store(LogInfo);
}

bool isLoggingSetUp()
{
    return g_logger.load() != nullptr;
}

}  // namespace Corvelane::Util

namespace {

template <class Write>
void writeLine(int level, Write write)
{
    // The library would write a level past critical under the name "off": drop it here.
    if (level < Corvelane::Util::LogDebug || level > Corvelane::Util::LogCritical) return;
    if (level < Corvelane::Util::g_minimumLevel.load(std::memory_order_relaxed)) return;
    auto logger = Corvelane::Util::g_logger.load();
    if (!logger) return;
    try {
        write(*logger, level + 1);
    } catch (...) {
    }
}

}  // namespace

void logMessage(const std::string& message, int level)
{
    writeLine(level, [&](Corvelane::Platform::RotatingLog& logger, int libraryLevel) { logger.write(libraryLevel, message); });
}

void logMessageToFile(const std::string& message, int level)
{
    writeLine(level, [&](Corvelane::Platform::RotatingLog& logger, int libraryLevel) {
        logger.writeToFile(libraryLevel, message);
    });
}
