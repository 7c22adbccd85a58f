// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/spdlog/RotatingLog.h"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace Corvelane::Platform {

struct RotatingLog::Impl {
    std::shared_ptr<spdlog::logger> logger;
    // Over the file's sink alone; none for a log on standard error only.
    std::shared_ptr<spdlog::logger> fileOnly;
};

RotatingLog::RotatingLog(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
RotatingLog::~RotatingLog() = default;

namespace {

// The log holds what the program saw of the user's devices and accounts: each file is the
// owner's alone, whether this run creates it, rotation starts a new one or an older run
// left it readable to others.
spdlog::file_event_handlers ownerOnlyFiles()
{
    spdlog::file_event_handlers handlers;
    handlers.before_open = [](const spdlog::filename_t& path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    };
    handlers.after_open = [](const spdlog::filename_t&, std::FILE* file) {
        if (file) ::fchmod(::fileno(file), 0600);
    };
    return handlers;
}

// Makes the logger over `sinks` the default one, with the pattern and levels given.
std::shared_ptr<spdlog::logger> installDefault(const std::string& name, spdlog::sinks_init_list sinks,
                                               const std::string& pattern, int flushLevel, int minimumLevel)
{
    auto logger = std::make_shared<spdlog::logger>(name, sinks);
    spdlog::drop(name);
    spdlog::set_default_logger(logger);
    spdlog::set_pattern(pattern, spdlog::pattern_time_type::local);
    spdlog::flush_on(static_cast<spdlog::level::level_enum>(flushLevel));
    spdlog::set_level(static_cast<spdlog::level::level_enum>(minimumLevel));
    return logger;
}

}  // namespace

std::shared_ptr<RotatingLog> RotatingLog::open(const std::string& name, const std::string& path,
                                               std::size_t maxBytes, std::size_t maxFiles,
                                               const std::string& pattern, int flushLevel,
                                               int minimumLevel)
{
    try {
        auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, maxBytes, maxFiles,
                                                                           /*rotate_on_open=*/false, ownerOnlyFiles());
        auto impl = std::make_unique<Impl>();
        impl->logger = installDefault(name, {console, file}, pattern, flushLevel, minimumLevel);
        // Not registered with the library: it shares the file's sink, and what it writes is
        // filtered by the default logger's level (writeToFile), which setAllLevels changes.
        impl->fileOnly = std::make_shared<spdlog::logger>(name + "-file", file);
        impl->fileOnly->set_pattern(pattern, spdlog::pattern_time_type::local);
        impl->fileOnly->flush_on(static_cast<spdlog::level::level_enum>(flushLevel));
        impl->fileOnly->set_level(spdlog::level::trace);
        return std::make_shared<RotatingLog>(std::move(impl));
    } catch (const spdlog::spdlog_ex& e) {
        throw std::runtime_error(e.what());
    }
}

std::shared_ptr<RotatingLog> RotatingLog::openStandardErrorOnly(const std::string& name, const std::string& pattern,
                                                                int flushLevel, int minimumLevel)
{
    try {
        auto console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        auto impl = std::make_unique<Impl>();
        impl->logger = installDefault(name, {console}, pattern, flushLevel, minimumLevel);
        return std::make_shared<RotatingLog>(std::move(impl));
    } catch (const spdlog::spdlog_ex& e) {
        throw std::runtime_error(e.what());
    }
}

void RotatingLog::flushEvery(int seconds)
{
    spdlog::flush_every(std::chrono::seconds(seconds));
}

void RotatingLog::write(int level, std::string_view message)
{
    m_impl->logger->log(static_cast<spdlog::level::level_enum>(level), message);
}

void RotatingLog::writeToFile(int level, std::string_view message)
{
    const auto wanted = static_cast<spdlog::level::level_enum>(level);
    if (!m_impl->fileOnly) {
        m_impl->logger->log(wanted, message);
        return;
    }
    if (m_impl->logger->should_log(wanted)) m_impl->fileOnly->log(wanted, message);
}

void RotatingLog::setAllLevels(int level)
{
    spdlog::set_level(static_cast<spdlog::level::level_enum>(level));
}

void RotatingLog::dropAll()
{
    spdlog::drop_all();
    spdlog::set_default_logger(nullptr);
}

}  // namespace Corvelane::Platform
